// The out-of-line half of the stream: creation, refill, seek, the
// big-endian field readers and skipping.
#include "stream/stream.h"

#include "stream/host_file.h"

namespace macwp {

namespace {

// Past the end of the data every byte read lowers bytesLeft by one.  Once
// it is this far below zero the overshoot moves into bytesPastEnd, long
// before the signed 16-bit count could wrap.
constexpr int16_t kFoldPastEnd = -0x4000;

}  // namespace

Stream *CreateStream(HostFile *file) {
    HGLOBAL handle = GlobalAlloc(GMEM_ZEROINIT, sizeof(Stream));
    if (handle == nullptr) return nullptr;
    auto *stream = static_cast<Stream *>(GlobalLock(handle));
    stream->memHandle = handle;
    stream->bytesLeft = 0;
    stream->bytesInBuffer = 0;
    stream->bufferStart = 0;
    stream->cursor = stream->buffer;
    stream->hostFile = file;
    stream->bytesPastEnd = 0;
    return stream;
}

HostFile *DestroyStream(Stream *stream) {
    HostFile *file = stream->hostFile;
    HGLOBAL handle = stream->memHandle;
    GlobalUnlock(handle);
    GlobalFree(handle);
    return file;
}

uint16_t FillStream(Stream *stream) {
    HostFile *file = stream->hostFile;
    stream->bufferStart += stream->bytesInBuffer;

    // The file may have been moved by someone else since the last fill.
    uint32_t where = 0;
    if (HostTell(file, &where) != 0 || where != stream->bufferStart) {
        HostSeek(file, stream->bufferStart);
    }

    uint32_t stored = 0;
    if (HostRead(file, stream->buffer, kBufferSize, &stored) != 0) {
        stored = 0;  // a failed read delivers nothing, whatever it stored
    }
    if (stored > kBufferSize) stored = kBufferSize;  // never trust past it
    // No buffer reaches kLastPosition: the data ends there at the latest.
    if (stored > kLastPosition - stream->bufferStart) stored = kLastPosition - stream->bufferStart;
    stream->bytesInBuffer = stored;

    if (stored == 0) {
        // bytesLeft keeps its negative value: the position goes on rising
        // by one for every byte read past the end.
        if (stream->bytesLeft < kFoldPastEnd) {
            // Held at kLastPosition, as the position is.
            uint32_t fold = static_cast<uint32_t>(-static_cast<int32_t>(stream->bytesLeft));
            uint32_t room = kLastPosition - stream->bytesPastEnd;
            stream->bytesPastEnd += fold < room ? fold : room;
            stream->bytesLeft = 0;
        }
        return kEndOfData;
    }
    stream->bytesPastEnd = 0;
    stream->bytesLeft = static_cast<int16_t>(stored - 1);
    stream->cursor = stream->buffer + 1;
    return stream->buffer[0];
}

uint16_t SeekStream(Stream *stream, uint32_t offset, uint32_t origin) {
    uint32_t target = offset;
    if (origin == 1) {
        // Forward from the position, held at kLastPosition: never round to 0.
        uint64_t sum = static_cast<uint64_t>(TellStream(stream)) + offset;
        target = sum < kLastPosition ? static_cast<uint32_t>(sum) : kLastPosition;
    }

    if (target >= stream->bufferStart &&
        target - stream->bufferStart < stream->bytesInBuffer) {
        uint32_t inside = target - stream->bufferStart;
        stream->bytesLeft = static_cast<int16_t>(stream->bytesInBuffer - inside);
        stream->cursor = stream->buffer + inside;
        stream->bytesPastEnd = 0;
        return 0;
    }

    stream->bytesLeft = 0;
    stream->bytesInBuffer = 0;
    stream->bytesPastEnd = 0;
    stream->cursor = stream->buffer;
    uint32_t result = HostSeek(stream->hostFile, target);
    stream->bufferStart = target;  // whatever the seek answered
    return result == 0 ? 0 : 0xFFFF;
}

uint32_t ReadBE32(Stream *stream) {
    // A missing byte enters as all ones, so a field cut off at its last
    // byte reads as 0xFFFFFFFF.
    auto widen = [](uint16_t byte) -> uint32_t {
        return byte == kEndOfData ? 0xFFFFFFFFu : byte;
    };
    uint32_t value = widen(ReadStreamByte(stream));
    for (int i = 0; i < 3; ++i) {
        value = (value << 8) | widen(ReadStreamByte(stream));
    }
    return value;
}

uint16_t ReadBE16(Stream *stream) {
    // 16-bit arithmetic throughout: a missing byte enters as 0xFFFF.
    uint16_t first = ReadStreamByte(stream);
    uint16_t second = ReadStreamByte(stream);
    return static_cast<uint16_t>(first * 256u + second);
}

uint16_t ReadBE16Twips(Stream *stream) {
    // Points to twips, keeping the low 16 bits of the product.
    return static_cast<uint16_t>(ReadBE16(stream) * 20u);
}

void SkipStreamRefill(Stream *stream, uint16_t count) {
    uint32_t left = count;
    while (left > 0) {
        if (stream->bytesLeft > 0) {
            // Step over what the buffer holds without touching the bytes.
            uint32_t step = static_cast<uint32_t>(stream->bytesLeft);
            if (step > left) step = left;
            stream->bytesLeft = static_cast<int16_t>(stream->bytesLeft - step);
            stream->cursor += step;
            left -= step;
        } else {
            ReadStreamByte(stream);  // refills, or counts a byte past the end
            --left;
        }
    }
}

}  // namespace macwp
