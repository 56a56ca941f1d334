// Character codes to UTF-8.  Codes 0x20 to 0x7E are ASCII; 0x80 to 0xFF are
// Mac Roman, converted by the system (iconv's MACINTOSH on Linux, the Mac
// code page 10000 on Windows) once, into a table kept for the process.  No
// I/O; safe from any thread.
#ifndef MACWP_HOST_CHARSET_H
#define MACWP_HOST_CHARSET_H

#include <cstdint>
#include <string_view>

namespace macwp::host {

// The UTF-8 form of a character code, or "" for a code without text
// (controls, 0x7F, anything above 0xFF).  A Mac Roman byte the system
// cannot convert gives U+FFFD.
std::string_view CharToUtf8(uint32_t code);

}  // namespace macwp::host

#endif
