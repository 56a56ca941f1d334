// The buffered input stream: a 2048-byte buffer over the host's file.
//
// The stream position, the absolute position in the host file of the next
// byte delivered, is always bufferStart + bytesInBuffer - bytesLeft +
// bytesPastEnd, with bytesLeft signed.  While bytesLeft is 0 or more,
// cursor addresses byte bytesInBuffer - bytesLeft of buffer.
//
// Reads past the end of the data give 0xFFFF and raise the position by one
// each.  bytesLeft goes negative there; before it could wrap round to a
// positive count (and hand out stale buffer bytes) FillStream moves the
// overshoot into bytesPastEnd, which every seek clears.
//
// The position is a 32-bit number that never wraps: it stops at
// kLastPosition, which is always past the end of the data (no buffer holds
// a byte there).  Telling, reading past the end and relative seeks all stop
// there, so the position never moves back to bytes already decoded.
#ifndef MACWP_STREAM_STREAM_H
#define MACWP_STREAM_STREAM_H

#include <cstdint>

#include "macwp/macwp.h"
#include "platform/global_memory.h"

struct Stream {
    int16_t bytesLeft;       // bytes not yet delivered; negative past the end
    uint32_t bytesInBuffer;  // bytes the last fill stored, 0 to 2048
    uint32_t bufferStart;    // file position of buffer[0]
    uint8_t buffer[2048];    // the data read from the file
    uint8_t *cursor;         // next byte to deliver
    HostFile *hostFile;      // the host's file object
    HGLOBAL memHandle;       // this block's own allocation
    uint32_t bytesPastEnd;   // reads past the end folded out of bytesLeft
};

namespace macwp {

constexpr uint32_t kBufferSize = 2048;
constexpr uint16_t kEndOfData = 0xFFFF;
constexpr uint32_t kLastPosition = 0xFFFFFFFFu;

Stream *CreateStream(HostFile *file);
HostFile *DestroyStream(Stream *stream);
uint16_t FillStream(Stream *stream);
uint16_t SeekStream(Stream *stream, uint32_t offset, uint32_t origin);
uint32_t ReadBE32(Stream *stream);
uint16_t ReadBE16Twips(Stream *stream);
uint16_t ReadBE16(Stream *stream);
void SkipStreamRefill(Stream *stream, uint16_t count);

// The innermost step of the decoder: a decrement, a sign test and a load
// while the buffer holds data; the refill is out of line.
inline uint16_t ReadStreamByte(Stream *stream) {
    if (--stream->bytesLeft < 0) return FillStream(stream);
    return *stream->cursor++;
}

// Passes over count bytes.  Within the buffer that only moves the cursor;
// a skip that reaches the buffer's end goes on out of line.
inline void SkipStream(Stream *stream, uint16_t count) {
    if (stream->bytesLeft >= count) {
        stream->bytesLeft = static_cast<int16_t>(stream->bytesLeft - count);
        stream->cursor += count;
        return;
    }
    SkipStreamRefill(stream, count);
}

// A relative seek of count bytes: SeekStream(stream, count, 1).  A target
// inside the buffer (short of its end: one at the end seeks the file) only
// moves the cursor, in place; bytesLeft above 0 means no byte has been read
// past the end, so bytesPastEnd is 0 already.
inline void SeekStreamForward(Stream *stream, uint32_t count) {
    if (stream->bytesLeft > 0 && count < static_cast<uint32_t>(stream->bytesLeft)) {
        stream->bytesLeft = static_cast<int16_t>(stream->bytesLeft - static_cast<int32_t>(count));
        stream->cursor += count;
        return;
    }
    SeekStream(stream, count, 1);
}

// The position, worked out in 64 bits and held at kLastPosition.
inline uint32_t TellStream(const Stream *stream) {
    int64_t position = static_cast<int64_t>(stream->bufferStart) + stream->bytesInBuffer -
                       stream->bytesLeft + stream->bytesPastEnd;
    return position < kLastPosition ? static_cast<uint32_t>(position) : kLastPosition;
}

}  // namespace macwp

#endif
