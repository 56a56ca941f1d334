// The check that ends the process on a broken invariant, and the reader
// that takes a harness's steering values from the fuzz input.
#ifndef MACWP_FUZZ_FUZZ_CHECK_H
#define MACWP_FUZZ_FUZZ_CHECK_H

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace macwp::fuzz {

// Prints what broke and aborts, so that libFuzzer and the replay both
// report the input.
[[noreturn]] void Fail(const char *what, const char *file, int line);
#define FUZZ_CHECK(cond, what) \
    do {                                                    \
        if (!(cond)) ::macwp::fuzz::Fail(what, __FILE__, __LINE__); \
    } while (0)

// Valid UTF-8: no stray continuation byte, no overlong form, no surrogate,
// nothing above U+10FFFF, nothing cut off.
bool IsUtf8(std::string_view s);

// A C0 control character other than tab and line feed, or DEL.
bool IsControl(char c);

// Reads the fuzz input front to back; past its end every byte is 0.
class InputReader {
public:
    InputReader(const uint8_t *data, size_t size) : data_(data), size_(size) {}
    uint8_t Byte() { return pos_ < size_ ? data_[pos_++] : 0; }
    uint32_t U32() {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(Byte()) << (8 * i);
        return v;
    }
    bool AtEnd() const { return pos_ >= size_; }
    // Whatever is left.
    std::vector<uint8_t> Rest() {
        std::vector<uint8_t> out(data_ + (pos_ < size_ ? pos_ : size_), data_ + size_);
        pos_ = size_;
        return out;
    }

private:
    const uint8_t *data_;
    size_t size_;
    size_t pos_ = 0;
};

}  // namespace macwp::fuzz

#endif
