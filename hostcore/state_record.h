// The 200-byte state record as a host holds it: the bytes KfGetData copies
// out, read and written through the field offsets of the public header.
#ifndef MACWP_HOSTCORE_STATE_RECORD_H
#define MACWP_HOSTCORE_STATE_RECORD_H

#include <array>
#include <cstdint>
#include <cstring>

#include "macwp/macwp.h"

namespace macwp::hostcore {

struct StateRecord {
    std::array<uint8_t, KF_STATE_SIZE> bytes{};

    template <typename T>
    T Get(uint32_t offset) const {
        T value;
        std::memcpy(&value, bytes.data() + offset, sizeof value);
        return value;
    }
    template <typename T>
    void Put(uint32_t offset, T value) {
        std::memcpy(bytes.data() + offset, &value, sizeof value);
    }
    uint8_t *data() { return bytes.data(); }
    const uint8_t *data() const { return bytes.data(); }
    bool operator==(const StateRecord &) const = default;
};

// The filter's paragraph-end steps after a break at which it went on, made
// on a copy of the record taken during the break call: the break's count
// taken off regionUsed again, the column advance of a 0x8C break while
// columns are on (`breakCode` is the break's byte), then the end of the
// paragraph's indents and one-line alignment.  This is
// the host's one mirror of those steps: a checkpoint taken during a break
// call with them applied resumes to exactly what an uninterrupted decode
// gives after the break.
void ApplyParagraphEnd(StateRecord &record, uint8_t breakCode);

}  // namespace macwp::hostcore

#endif
