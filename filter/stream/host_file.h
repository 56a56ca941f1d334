// The three calls the filter makes on the host's file object.  Every call
// goes through one of these wrappers, so there is one place that knows the
// object's layout.
#ifndef MACWP_STREAM_HOST_FILE_H
#define MACWP_STREAM_HOST_FILE_H

#include <cstdint>

#include "macwp/macwp.h"

namespace macwp {

inline uint32_t HostRead(HostFile *file, void *buffer, uint32_t count,
                         uint32_t *stored) {
    return file->read(file, buffer, count, stored);
}

inline uint32_t HostSeek(HostFile *file, uint32_t position) {
    return file->seek(file, 0, position);
}

inline uint32_t HostTell(HostFile *file, uint32_t *position) {
    return file->tell(file, position);
}

}  // namespace macwp

#endif
