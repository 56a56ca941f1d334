// XXH3-128 (libxxhash; header-only where a build has no library), as 32
// lowercase hex digits of its canonical (big-endian) form: the index's
// block hashes and checksums.  A hash against damage and a changed
// document, fast enough to take of every byte a decode reads; not a
// signature.
#ifndef MACWP_FEATURES_HASHING_XXH128_H
#define MACWP_FEATURES_HASHING_XXH128_H

#include <cstddef>
#include <string>
#include <string_view>

namespace macwp::writers {

inline constexpr size_t kXxh128Digits = 32;

// `count` bytes as lowercase hex digits, two a byte, appended to `out`:
// the form of the hashes, and of the records an index holds.
void AppendLowerHex(std::string &out, const unsigned char *bytes, size_t count);

std::string Xxh128Hex(const void *data, size_t size);
inline std::string Xxh128Hex(std::string_view s) { return Xxh128Hex(s.data(), s.size()); }
// The same appended to `out`.
void AppendXxh128Hex(std::string &out, std::string_view s);

// A hash taken piece by piece.
class Xxh128 {
public:
    Xxh128();
    ~Xxh128();
    Xxh128(const Xxh128 &) = delete;
    Xxh128 &operator=(const Xxh128 &) = delete;

    void Update(const void *data, size_t size);
    // The hash of everything since the start or the last Finish, which
    // starts a new one.
    std::string FinishHex();

private:
    void *state_;  // the library's XXH3 state
};

}  // namespace macwp::writers

#endif
