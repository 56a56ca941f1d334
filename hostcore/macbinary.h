// The 128-byte MacBinary header in front of a document, as the host reads
// it.  The filter only steps over such a header (bytes 0 and 74 both 0);
// the host, which owns the file, reads its fields and tells its version.
//
//   offset  bytes  field
//   ------  -----  --------------------------------------------------
//      0      1    0 (the old version number)
//      1      1    length of the file name, 1 to 63
//      2     63    the file name, Mac Roman
//     65      4    type code
//     69      4    creator code
//     73      1    Finder flags, high byte
//     74      1    0
//     75      6    position in the window, folder
//     81      1    protected flag
//     82      1    0
//     83      4    data fork length
//     87      4    resource fork length
//     91      4    creation date, seconds since 1904-01-01 00:00
//     95      4    modification date, likewise
//     99      2    Get Info comment length                  (II and III)
//    101      1    Finder flags, low byte                   (II and III)
//    102      4    "mBIN"                                   (III)
//    106      1    script of the file name                  (III)
//    107      1    extended Finder flags                    (III)
//    116      4    total length when unpacked               (II and III)
//    120      2    length of a secondary header             (II and III)
//    122      1    version that wrote it: 129 (II), 130 (III)
//    123      1    version needed to read it: 129
//    124      2    CRC-16/XMODEM of bytes 0 to 123          (II and III)
//
// Numbers are big-endian.  The forks follow the header, each padded to a
// multiple of 128 bytes (after a secondary header, likewise padded).
#ifndef MACWP_HOSTCORE_MACBINARY_H
#define MACWP_HOSTCORE_MACBINARY_H

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace macwp::hostcore {

inline constexpr uint32_t kMacBinaryHeaderSize = 128;

enum class MacBinaryVersion { kNone, kI, kII, kIII };

struct MacBinaryHeader {
    MacBinaryVersion version = MacBinaryVersion::kNone;
    std::string name;                // UTF-8
    std::string type, creator;       // the four bytes as they stand (Mac Roman, UTF-8)
    uint16_t finderFlags = 0;        // high byte 73, low byte 101 (0 for version I)
    uint8_t nameLength = 0;          // byte 1 as it stands
    uint32_t dataLength = 0, resourceLength = 0;
    uint32_t created = 0, modified = 0;  // seconds since 1904-01-01 00:00
    uint16_t secondaryHeaderLength = 0;
    // The CRC of versions II and III: stored at 124, computed over 0 to 123.
    bool hasCrc = false;
    uint16_t crcStored = 0, crcComputed = 0;
    bool crcMatches() const { return crcStored == crcComputed; }
    // The header, secondary header and forks, padded, fit in the file.
    // When the file's size is not known (standard input read only as far
    // as needed), nothing is known against them: true, with sizeKnown false.
    bool forksFit = false;
    bool sizeKnown = true;
    // What is wrong with a header of a known version: a bad CRC, a name
    // length out of range, forks longer than the file.  Empty when sound.
    std::vector<std::string> problems;
    bool sound() const { return version != MacBinaryVersion::kNone && problems.empty(); }
};

// The header's fields from the file's first bytes (fewer than 128 when the
// file is shorter) and the file's size.  Version kNone, and nothing else
// filled in, when bytes 0, 74 and 82 are not all 0, when bytes 122 and 123
// fit no version, or when the file is shorter than a header.  Without
// `sizeKnown`, `fileSize` is only what is known to be there, and the forks
// are not checked against it.
MacBinaryHeader ReadMacBinary(std::span<const uint8_t> first, uint64_t fileSize, bool sizeKnown = true);

// Where the data fork ends behind a header the host trusts for it: version
// I by its checks (the zero bytes, no version bytes, a name of 1 to 63
// bytes), II and III with their CRC matching; the fork follows the header
// and a secondary header, each padded to 128 bytes.  None for another
// header or none.  The end may lie past the file's end (a cut file).
std::optional<uint64_t> DataForkEnd(const MacBinaryHeader &header);

// "I", "II", "III", "" for kNone.
std::string_view MacBinaryVersionName(MacBinaryVersion version);

// CRC-16/XMODEM: polynomial 0x1021, initial value 0, no reflection.
uint16_t Crc16Xmodem(std::span<const uint8_t> bytes);

// A Mac date (seconds since 1904-01-01 00:00, no zone) as ISO 8601,
// "1904-01-01T00:00:00"; the largest, 0xFFFFFFFF, is 2040-02-06T06:28:15.
std::string MacDateIso(uint32_t seconds);

// Four type or creator bytes as text: Mac Roman in UTF-8, a control byte
// as \xNN.
std::string MacCode(std::span<const uint8_t, 4> bytes);

}  // namespace macwp::hostcore

#endif
