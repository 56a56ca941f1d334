// XML text for every writer of XML parts (DOCX, ODT): character data and
// attribute values escaped, and the text made what an XML 1.0 parser
// accepts whatever came in: a byte that is not well-formed UTF-8 becomes
// U+FFFD, and the characters XML cannot hold (control characters other
// than tab, line feed and carriage return; U+FFFE, U+FFFF) are dropped.
#ifndef MACWP_COMMON_XML_TEXT_H
#define MACWP_COMMON_XML_TEXT_H

#include <string>
#include <string_view>

namespace macwp::writers {

// Appends `utf8` to `out` escaped for character data and for attribute
// values in double or single quotes.
void AppendXmlEscaped(std::string &out, std::string_view utf8);
std::string XmlEscaped(std::string_view utf8);

// The length of the well-formed UTF-8 sequence at the start of `text`
// (1 to 4), or 0 when it does not start with one.
size_t Utf8SequenceAt(std::string_view text);

}  // namespace macwp::writers

#endif
