/*
 * Computes 128-bit XXH3 hashes as lowercase hex, either in one call or piece by piece through a
 * library state that the object owns from constructor to destructor.
 */
#include "xxh128.h"

#include <new>

// MACWP_XXHASH_INLINE: the build has the header and no library.
#if defined(MACWP_XXHASH_INLINE)
#define XXH_INLINE_ALL
#endif
#include <xxhash.h>

namespace macwp::converter {
namespace {

std::string Hex(XXH128_hash_t hash) {
    static const char digits[] = "0123456789abcdef";
    // The canonical form has a fixed byte order, so the text is the same on every machine. Its 16
    // bytes fill 32 characters of out.
    XXH128_canonical_t canonical;
    XXH128_canonicalFromHash(&canonical, hash);
    std::string out(kXxh128Digits, '0');
    for (size_t i = 0; i < sizeof canonical.digest; ++i) {
        out[2 * i] = digits[canonical.digest[i] >> 4];
        out[2 * i + 1] = digits[canonical.digest[i] & 15];
    }
    return out;
}

XXH3_state_t *State(void *state) { return static_cast<XXH3_state_t *>(state); }

}  // namespace

std::string Xxh128Hex(const void *data, size_t size) { return Hex(XXH3_128bits(data, size)); }

Xxh128::Xxh128() : state_(XXH3_createState()) {
    if (state_ == nullptr) throw std::bad_alloc();
    XXH3_128bits_reset(State(state_));
}

Xxh128::~Xxh128() { XXH3_freeState(State(state_)); }

void Xxh128::Update(const void *data, size_t size) {
    if (size > 0) XXH3_128bits_update(State(state_), data, size);
}

std::string Xxh128::FinishHex() {
    std::string hex = Hex(XXH3_128bits_digest(State(state_)));
    // Taking the digest leaves the state as it was; without this reset the next hash would still
    // include the old data.
    XXH3_128bits_reset(State(state_));
    return hex;
}

}  // namespace macwp::converter
