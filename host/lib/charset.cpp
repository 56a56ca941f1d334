// Mac Roman through the system's converter, once per process.
#include "charset.h"

#include <array>
#include <string>

#if defined(_WIN32)
#include <windows.h>
#else
#include <iconv.h>
#endif

namespace macwp::host {
namespace {

// U+FFFD in UTF-8. Each failure path in ConvertHigh returns it, so no entry from 0x80 up is left
// empty.
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

std::string ConvertHigh(unsigned char byte) {
#if defined(_WIN32)
    wchar_t wide[4];
    char in = static_cast<char>(byte);
    // Goes through UTF-16 because Windows converts between code pages that way. Explicit lengths
    // mean no terminator is counted in n or m.
    int n = MultiByteToWideChar(10000, MB_ERR_INVALID_CHARS, &in, 1, wide, 4);
    if (n <= 0) return std::string(kReplacement);
    char out[16];
    int m = WideCharToMultiByte(CP_UTF8, 0, wide, n, out, sizeof out, nullptr, nullptr);
    if (m <= 0) return std::string(kReplacement);
    return std::string(out, static_cast<size_t>(m));
#else
    iconv_t cd = iconv_open("UTF-8", "MACINTOSH");
    // iconv_open signals failure with -1, not null.
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::string(kReplacement);
    char in[1] = {static_cast<char>(byte)};
    char out[16];
    char *inp = in;
    char *outp = out;
    size_t inLeft = 1, outLeft = sizeof out;
    // iconv advances outp past what it wrote, so outp - out is the length: 0x8E (é) gives C3 A9, 2
    // bytes.
    size_t r = iconv(cd, &inp, &inLeft, &outp, &outLeft);
    iconv_close(cd);
    if (r == static_cast<size_t>(-1) || inLeft != 0 || outp == out) return std::string(kReplacement);
    return std::string(out, static_cast<size_t>(outp - out));
#endif
}

struct Table {
    std::array<std::string, 256> utf8;
    Table() {
        // Entries 0x00 to 0x1F and 0x7F keep their default empty string, which marks a code
        // without text.
        for (unsigned c = 0x20; c < 0x7F; ++c) utf8[c] = std::string(1, static_cast<char>(c));
        for (unsigned c = 0x80; c <= 0xFF; ++c) utf8[c] = ConvertHigh(static_cast<unsigned char>(c));
    }
};

}  // namespace

// The view points into the static table, so callers need not copy it. The range check must precede
// the index, as 0x100 is already past the end.
std::string_view CharToUtf8(uint32_t code) {
    static const Table table;  // built once, thread-safe
    if (code > 0xFF) return {};
    return table.utf8[code];
}

}  // namespace macwp::host
