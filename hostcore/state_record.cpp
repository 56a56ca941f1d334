#include "hostcore/state_record.h"

namespace macwp::hostcore {

void ApplyParagraphEnd(StateRecord &record, uint8_t breakCode) {
    // The break's count, which the record holds during the call, is taken
    // off again.
    record.Put<int32_t>(KF_RECORD_REGION_USED,
                        static_cast<int32_t>(record.Get<uint32_t>(KF_RECORD_REGION_USED) - 1u));
    const uint8_t column = record.Get<uint8_t>(KF_RECORD_COLUMN_INDEX);
    if (breakCode == 0x8C && column != 0) {
        // The next column is never 0: up to the column count, then back to 1.
        const unsigned next = column + 1u;
        const uint8_t count = record.Get<uint8_t>(KF_RECORD_COLUMN_COUNT);
        record.Put<uint8_t>(KF_RECORD_COLUMN_INDEX, static_cast<uint8_t>(next > count ? 1 : next));
    }
    record.Put<int32_t>(KF_RECORD_LEFT_INDENT, 0);
    record.Put<int32_t>(KF_RECORD_RIGHT_INDENT, 0);
    record.Put<int32_t>(KF_RECORD_FIRST_LINE_INDENT, 0);
    record.Put<uint8_t>(KF_RECORD_ALIGNMENT_PENDING, 0);
}

}  // namespace macwp::hostcore
