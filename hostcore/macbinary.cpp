// The MacBinary header: versions, fields, CRC and dates.
#include "hostcore/macbinary.h"

#include <cstdio>
#include <cstring>

#include "hostcore/mac_roman.h"

namespace macwp::hostcore {

namespace {

// Byte offsets into the header. kCrc serves twice: as the place of the stored checksum and as the
// count of bytes the checksum covers. kType and kCreator are used as template arguments of
// subspan, so they must stay compile-time constants.
constexpr uint32_t kNameLength = 1, kName = 2, kType = 65, kCreator = 69, kFlagsHigh = 73, kZero74 = 74,
                   kZero82 = 82, kDataLength = 83, kResourceLength = 87, kCreated = 91, kModified = 95,
                   kFlagsLow = 101, kSignature = 102, kSecondaryLength = 120, kWriterVersion = 122,
                   kReaderVersion = 123, kCrc = 124;
constexpr uint32_t kMaxName = 63;
constexpr uint8_t kVersionII = 129;  // III writes 130 at 122 and is told by its signature

// Neither reader checks bounds; callers pass the full 128-byte header. Widening before the shift
// keeps a byte of 0x80 or more out of the sign bit of an int.
uint32_t BE32(std::span<const uint8_t> b, uint32_t at) {
    return uint32_t{b[at]} << 24 | uint32_t{b[at + 1]} << 16 | uint32_t{b[at + 2]} << 8 | b[at + 3];
}
uint16_t BE16(std::span<const uint8_t> b, uint32_t at) { return static_cast<uint16_t>(b[at] << 8 | b[at + 1]); }

// Rounds up to a multiple of 128: 0 stays 0, 1 gives 128, 129 gives 256. The 64-bit type keeps a
// fork length near 4 GiB from wrapping.
uint64_t Padded(uint64_t length) { return (length + 127) / 128 * 128; }

}  // namespace

// Works bit by bit, highest bit first, and the casts drop what is shifted past 16 bits. The single
// byte 0x01 becomes 0x0100, reaches 0x8000 after seven shifts, and the eighth leaves 0x1021. Empty
// input gives 0.
uint16_t Crc16Xmodem(std::span<const uint8_t> bytes) {
    uint16_t crc = 0;
    for (uint8_t byte : bytes) {
        crc = static_cast<uint16_t>(crc ^ (byte << 8));
        for (int bit = 0; bit < 8; ++bit)
            crc = static_cast<uint16_t>(crc & 0x8000 ? (crc << 1) ^ 0x1021 : crc << 1);
    }
    return crc;
}

std::string MacDateIso(uint32_t seconds) {
    // Days from 1904-01-01 to 1970-01-01: 66 years, 17 of them leap years.
    const int64_t days = int64_t{seconds / 86400} - 24107;
    const uint32_t rest = seconds % 86400;
    // The civil date of a day count from 1970-01-01 (proleptic Gregorian).
    const int64_t z = days + 719468;
    // z counts days from 1 March of year 0, so a leap day falls at the end of its year. An era is
    // 400 years, or 146097 days; the subtraction would make the division round down for a negative
    // z.
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    // The corrections take the leap days out of the count, so that dividing by 365 gives the year
    // within the era.
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // From March on, five months make 153 days, so mp is 0 for March and 11 for February. Seconds
    // 0 gives doy 306, mp 10, day 1, month 1.
    const int64_t mp = (5 * doy + 2) / 153;
    const int64_t day = doy - (153 * mp + 2) / 5 + 1;
    const int64_t month = mp < 10 ? mp + 3 : mp - 9;
    // January and February still belong to the year that began the March before: for seconds 0,
    // 303 + 1600 + 1 is 1904.
    const int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
    char out[128];  // room for any value the compiler may assume of the fields
    std::snprintf(out, sizeof out, "%04lld-%02lld-%02lldT%02u:%02u:%02u", static_cast<long long>(year),
                  static_cast<long long>(month), static_cast<long long>(day), rest / 3600, rest / 60 % 60,
                  rest % 60);
    return out;
}

std::string MacCode(std::span<const uint8_t, 4> bytes) {
    std::string out;
    for (uint8_t b : bytes) {
        // The Mac Roman table gives no text for control codes, so without the escape they would
        // vanish from the code.
        if (b < 0x20 || b == 0x7F) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", b);
            out += hex;
        } else {
            out += hostcore::MacRomanToUtf8(b);
        }
    }
    return out;
}

std::string_view MacBinaryVersionName(MacBinaryVersion version) {
    switch (version) {
        case MacBinaryVersion::kI: return "I";
        case MacBinaryVersion::kII: return "II";
        case MacBinaryVersion::kIII: return "III";
        case MacBinaryVersion::kNone: break;
    }
    return "";
}

std::optional<uint64_t> DataForkEnd(const MacBinaryHeader &h) {
    switch (h.version) {
        case MacBinaryVersion::kNone: return std::nullopt;
        case MacBinaryVersion::kI:
            if (h.nameLength < 1 || h.nameLength > kMaxName) return std::nullopt;
            break;
        case MacBinaryVersion::kII:
        case MacBinaryVersion::kIII:
            if (!h.hasCrc || !h.crcMatches()) return std::nullopt;
            break;
    }
    return kMacBinaryHeaderSize + Padded(h.secondaryHeaderLength) + uint64_t{h.dataLength};
}

MacBinaryHeader ReadMacBinary(std::span<const uint8_t> first, uint64_t fileSize, bool sizeKnown) {
    MacBinaryHeader h;
    if (first.size() < kMacBinaryHeaderSize || fileSize < kMacBinaryHeaderSize) return h;
    std::span<const uint8_t> b = first.first(kMacBinaryHeaderSize);
    if (b[0] != 0 || b[kZero74] != 0 || b[kZero82] != 0) return h;
    // The signature comes first because a version III header, with 130 and 129 in its version
    // bytes, would also pass the test for II.
    if (std::memcmp(&b[kSignature], "mBIN", 4) == 0) {
        h.version = MacBinaryVersion::kIII;
    } else if (b[kWriterVersion] >= kVersionII && b[kReaderVersion] == kVersionII) {
        h.version = MacBinaryVersion::kII;
    } else if (b[kWriterVersion] == 0 && b[kReaderVersion] == 0) {
        h.version = MacBinaryVersion::kI;
    } else {
        return h;
    }
    const bool later = h.version != MacBinaryVersion::kI;

    const uint32_t nameLength = b[kNameLength];
    h.nameLength = b[kNameLength];
    // The length is capped so that a bad one cannot read into the type code at 65; h.nameLength
    // keeps the raw value for the checks.
    std::string_view name(reinterpret_cast<const char *>(&b[kName]), std::min(nameLength, kMaxName));
    hostcore::AppendMacRoman(h.name, name);
    h.type = MacCode(b.subspan<kType, 4>());
    h.creator = MacCode(b.subspan<kCreator, 4>());
    h.finderFlags = static_cast<uint16_t>(b[kFlagsHigh] << 8 | (later ? b[kFlagsLow] : 0));
    h.dataLength = BE32(b, kDataLength);
    h.resourceLength = BE32(b, kResourceLength);
    h.created = BE32(b, kCreated);
    h.modified = BE32(b, kModified);
    if (later) {
        h.secondaryHeaderLength = BE16(b, kSecondaryLength);
        h.hasCrc = true;
        h.crcStored = BE16(b, kCrc);
        h.crcComputed = Crc16Xmodem(b.first(kCrc));
    }

    // The last fork present need not be padded.
    const uint64_t forks = h.resourceLength != 0 ? Padded(h.dataLength) + h.resourceLength : h.dataLength;
    // With forks of 300 and 50 bytes and no secondary header this is 128 + 384 + 50 = 562; without
    // the resource fork, 428.
    const uint64_t needed = kMacBinaryHeaderSize + Padded(h.secondaryHeaderLength) + forks;
    h.sizeKnown = sizeKnown;
    h.forksFit = !sizeKnown || needed <= fileSize;

    char text[128];
    if (h.hasCrc && !h.crcMatches()) {
        std::snprintf(text, sizeof text, "CRC 0x%04X stored, 0x%04X computed", h.crcStored, h.crcComputed);
        h.problems.emplace_back(text);
    }
    if (nameLength < 1 || nameLength > kMaxName) {
        std::snprintf(text, sizeof text, "file name length %u is not 1 to 63", nameLength);
        h.problems.emplace_back(text);
    }
    if (!sizeKnown) {
        // Nothing is known of what follows the bytes read.
    } else if (!h.forksFit) {
        std::snprintf(text, sizeof text, "the forks need %llu bytes, the file has %llu",
                      static_cast<unsigned long long>(needed), static_cast<unsigned long long>(fileSize));
        h.problems.emplace_back(text);
    } else if (fileSize > Padded(needed)) {
        // Padding after the last fork is accepted: with 562 bytes needed, only what lies beyond
        // 640 is reported.
        std::snprintf(text, sizeof text, "%llu bytes follow the forks",
                      static_cast<unsigned long long>(fileSize - Padded(needed)));
        h.problems.emplace_back(text);
    }
    return h;
}

}  // namespace macwp::hostcore
