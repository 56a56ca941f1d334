// The constant table of the file types this filter reads.
#ifndef MACWP_DECODER_FILE_TYPES_H
#define MACWP_DECODER_FILE_TYPES_H

#include <array>
#include <cstdint>

#include "macwp/macwp.h"

namespace macwp {

struct FileType {
    uint16_t code;           // the host's file-type code
    uint8_t descType;        // 0x78, the number open writes as descType
    char formatName[20];     // zero-terminated
};

inline constexpr std::array<FileType, 1> kFileTypes{{
    {KF_FILE_TYPE, 0x78, KF_FORMAT_NAME},
}};

}  // namespace macwp

#endif
