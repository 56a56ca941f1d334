// Filter information, state transfer and positioning: what a host needs to
// learn about the filter, keep a place in a document and go back to it.
#include <cstdint>
#include <cstring>

#include "decoder/file_types.h"
#include "interface/export.h"
#include "interface/proc.h"
#include "stream/stream.h"

namespace {

// The build date and time, "Mmm dd yyyy" and "hh:mm:ss", from the
// compiler; a build with SOURCE_DATE_EPOCH set passes in the texts of that
// moment, so such builds are reproducible with every compiler.
#if defined(MACWP_BUILD_DATE) && defined(MACWP_BUILD_TIME)
constexpr char kBuildDate[] = MACWP_BUILD_DATE;
constexpr char kBuildTime[] = MACWP_BUILD_TIME;
#else
constexpr char kBuildDate[] = __DATE__;
constexpr char kBuildTime[] = __TIME__;
#endif
static_assert(sizeof(kBuildDate) == 12);
static_assert(sizeof(kBuildTime) == 9);

void Put16(void *buffer, uint16_t value) {
    std::memcpy(buffer, &value, sizeof value);
}

void Put32(void *buffer, uint32_t value) {
    std::memcpy(buffer, &value, sizeof value);
}

}  // namespace

KF_EXPORT uint32_t KF_CALL KfGetInfo(void *buffer, uint32_t item) {
    switch (static_cast<uint16_t>(item)) {
        case KF_INFO_STATE_SIZE: Put16(buffer, sizeof(macwp::DocState)); return 1;
        case KF_INFO_2: Put16(buffer, 400); return 1;
        case KF_INFO_3: Put16(buffer, 0); return 1;
        case KF_INFO_4: Put16(buffer, 400); return 1;
        case KF_INFO_5: Put16(buffer, 440); return 1;
        case KF_INFO_FILE_TYPE_COUNT:
            Put16(buffer, static_cast<uint16_t>(macwp::kFileTypes.size()));
            return 1;
        case KF_INFO_FILE_TYPES: {
            auto *out = static_cast<unsigned char *>(buffer);
            for (const macwp::FileType &type : macwp::kFileTypes) {
                Put16(out, type.code);
                out += 2;
            }
            return 1;
        }
        case KF_INFO_BUILD_DATE:
            std::memcpy(buffer, kBuildDate, sizeof kBuildDate);
            return 1;
        case KF_INFO_BUILD_TIME:
            std::memcpy(buffer, kBuildTime, sizeof kBuildTime);
            return 1;
        case KF_INFO_10: Put16(buffer, 0); return 1;
        case KF_INFO_11: Put16(buffer, 0); return 1;
        case KF_INFO_MARKER: Put32(buffer, KF_FILTER_MARKER); return 1;
        case KF_INFO_13: Put32(buffer, 0); return 1;
        default: return 0;
    }
}

KF_EXPORT void KF_CALL KfGetData(void *buffer, Proc *proc) {
    std::memcpy(buffer, &proc->state, sizeof proc->state);
}

KF_EXPORT void KF_CALL KfSetData(void *buffer, Proc *proc) {
    std::memcpy(&proc->state, buffer, sizeof proc->state);
}

KF_EXPORT uint32_t KF_CALL KfStreamTell(Stream *stream, Proc *proc) {
    proc->state.resumePos = macwp::TellStream(stream);
    return 0;
}

KF_EXPORT uint32_t KF_CALL KfStreamSeek(Stream *stream, Proc *proc) {
    return macwp::SeekStream(stream, proc->state.resumePos, 0);
}

KF_EXPORT uint32_t KF_CALL KfStreamSection(Stream * /*stream*/, Proc *proc) {
    macwp::EmitSectionKind(proc);
    return 0;
}
