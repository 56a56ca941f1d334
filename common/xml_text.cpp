/*
 * Turns any bytes into text that can stand in XML character data or a quoted attribute.
 * AppendXmlEscaped goes through the input once: it copies runs of plain ASCII whole, and where a
 * run stops it asks Utf8SequenceAt what begins there, then copies, escapes, replaces or drops it.
 * XmlEscaped does the same into a new string. No state is kept between calls.
 */
#include "common/xml_text.h"

namespace macwp::writers {

size_t Utf8SequenceAt(std::string_view text) {
    if (text.empty()) return 0;
    auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    auto continuation = [&](size_t i) { return i < text.size() && (byte(i) & 0xC0) == 0x80; };
    const unsigned char b = byte(0);
    if (b < 0x80) return 1;
    // 0xC0 and 0xC1 could only begin overlong forms of ASCII, so they fall through to the final 0,
    // as stray continuation bytes do.
    if (b >= 0xC2 && b <= 0xDF) return continuation(1) ? 2 : 0;
    if (b >= 0xE0 && b <= 0xEF) {
        if (!continuation(1) || !continuation(2)) return 0;
        if (b == 0xE0 && byte(1) < 0xA0) return 0;   // overlong
        if (b == 0xED && byte(1) >= 0xA0) return 0;  // surrogates
        return 3;
    }
    if (b >= 0xF0 && b <= 0xF4) {
        if (!continuation(1) || !continuation(2) || !continuation(3)) return 0;
        if (b == 0xF0 && byte(1) < 0x90) return 0;   // overlong
        if (b == 0xF4 && byte(1) >= 0x90) return 0;  // past U+10FFFF
        return 4;
    }
    return 0;
}

void AppendXmlEscaped(std::string &out, std::string_view text) {
    size_t i = 0;
    while (i < text.size()) {
        // Plain bytes go in one piece.
        size_t plain = i;
        while (plain < text.size()) {
            const unsigned char b = static_cast<unsigned char>(text[plain]);
            if (b >= 0x80 || b < 0x20 || b == '&' || b == '<' || b == '>' || b == '"' || b == '\'' || b == 0x7F)
                break;
            ++plain;
        }
        out.append(text.substr(i, plain - i));
        i = plain;
        if (i >= text.size()) break;
        const size_t n = Utf8SequenceAt(text.substr(i));
        if (n == 0) {
            out += "\uFFFD";
            // Only one byte is passed over, so good text after a broken sequence survives: E2 82
            // 41 gives two U+FFFD and then "A".
            ++i;
            continue;
        }
        if (n > 1) {
            // U+FFFE and U+FFFF are not XML characters.
            if (!(n == 3 && text[i] == '\xEF' && text[i + 1] == '\xBF' &&
                  (text[i + 2] == '\xBE' || text[i + 2] == '\xBF')))
                out.append(text.substr(i, n));
            i += n;
            continue;
        }
        const char c = text[i++];
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&apos;"; break;
            case '\t': out += c; break;
            case '\n': out += c; break;
            // A parser turns a literal carriage return into a line feed; written as a reference it
            // is kept.
            case '\r': out += "&#13;"; break;
            default: break;  // control characters and DEL
        }
    }
}

std::string XmlEscaped(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    AppendXmlEscaped(out, utf8);
    return out;
}

}  // namespace macwp::writers
