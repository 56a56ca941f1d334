/*
 * Computes 128-bit XXH3 hashes as 32 lowercase hex digits, either in one call or piece by piece
 * through Xxh128. Both ways end in AppendHex, so equal bytes give equal text. AppendLowerHex is
 * also what the SHA-256 code writes its digests with.
 */
#include "features/hashing/xxh128.h"

#include <new>

// MACWP_XXHASH_INLINE: the build has the header and no library.
#if defined(MACWP_XXHASH_INLINE)
#define XXH_INLINE_ALL
#endif
#include <xxhash.h>
// MACWP_XXHASH_DISPATCH: the library chooses SSE2, AVX2 or AVX-512 as the
// processor has them (the plain names are SSE2 on x86-64).
#if defined(MACWP_XXHASH_DISPATCH)
#include <xxh_x86dispatch.h>
#endif

namespace macwp::writers {
namespace {

// The canonical form has a fixed byte order, so the text is the same on little-endian and
// big-endian machines.
void AppendHex(std::string &out, XXH128_hash_t hash) {
    XXH128_canonical_t canonical;
    XXH128_canonicalFromHash(&canonical, hash);
    AppendLowerHex(out, canonical.digest, sizeof canonical.digest);
}

std::string Hex(XXH128_hash_t hash) {
    std::string out;
    AppendHex(out, hash);
    return out;
}

XXH3_state_t *State(void *state) { return static_cast<XXH3_state_t *>(state); }

}  // namespace

// Keeps what out already holds and grows it once; the high four bits come first, so byte 0x3f adds
// "3f".
void AppendLowerHex(std::string &out, const unsigned char *bytes, size_t count) {
    static const char digits[] = "0123456789abcdef";
    const size_t at = out.size();
    out.resize(at + 2 * count);
    char *to = out.data() + at;
    for (size_t i = 0; i < count; ++i) {
        to[2 * i] = digits[bytes[i] >> 4];
        to[2 * i + 1] = digits[bytes[i] & 15];
    }
}

std::string Xxh128Hex(const void *data, size_t size) { return Hex(XXH3_128bits(data, size)); }

void AppendXxh128Hex(std::string &out, std::string_view s) { AppendHex(out, XXH3_128bits(s.data(), s.size())); }

Xxh128::Xxh128() : state_(XXH3_createState()) {
    if (state_ == nullptr) throw std::bad_alloc();
    XXH3_128bits_reset(State(state_));
}

Xxh128::~Xxh128() { XXH3_freeState(State(state_)); }

void Xxh128::Update(const void *data, size_t size) {
    // An empty piece never reaches the library, so its pointer may be null.
    if (size > 0) XXH3_128bits_update(State(state_), data, size);
}

std::string Xxh128::FinishHex() {
    std::string hex = Hex(XXH3_128bits_digest(State(state_)));
    // Starts the state afresh, so the object can take another hash.
    XXH3_128bits_reset(State(state_));
    return hex;
}

}  // namespace macwp::writers
