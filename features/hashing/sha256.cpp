/*
 * Computes SHA-256 through the platform's library, chosen at compile time: each branch defines its
 * own State and the methods over it. Sha256Hex and HashFile sit above both and run the same
 * sequence of construction, Update and one FinishHex. An object is spent after FinishHex, since
 * the two libraries leave their state differently.
 */
#include "features/hashing/sha256.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <vector>

#include "features/hashing/xxh128.h"
#include "hostcore/errors.h"
#include "hostcore/paths.h"

#if defined(_WIN32)
#include <windows.h>
#include <bcrypt.h>
#else
#include <nettle/sha2.h>
#endif

namespace macwp::writers {

#if defined(_WIN32)

struct Sha256::State {
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    BCRYPT_HASH_HANDLE hash = nullptr;
};

Sha256::Sha256() : state_(std::make_unique<State>()) {
    if (BCryptOpenAlgorithmProvider(&state_->algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0) != 0 ||
        BCryptCreateHash(state_->algorithm, &state_->hash, nullptr, 0, nullptr, 0, 0) != 0)
        throw hostcore::EnvironmentError("the system's SHA-256 (BCrypt) cannot be had");
}

Sha256::~Sha256() {
    // The hash goes before the provider it was created from.
    if (state_->hash != nullptr) BCryptDestroyHash(state_->hash);
    if (state_->algorithm != nullptr) BCryptCloseAlgorithmProvider(state_->algorithm, 0);
}

void Sha256::Update(const void *data, size_t size) {
    // BCrypt takes at most 4 GiB a call.
    const auto *p = static_cast<const unsigned char *>(data);
    while (size > 0) {
        // ULONG has 32 bits, so a larger size must be split; pieces are at most 1 GiB, and 2.5 GiB
        // goes in as 1, 1 and 0.5.
        const ULONG n = size > 0x40000000u ? 0x40000000u : static_cast<ULONG>(size);
        BCryptHashData(state_->hash, const_cast<PUCHAR>(p), n, 0);
        p += n;
        size -= n;
    }
}

std::string Sha256::FinishHex() {
    unsigned char digest[32];
    BCryptFinishHash(state_->hash, digest, sizeof digest, 0);
    std::string hex;
    AppendLowerHex(hex, digest, sizeof digest);
    return hex;
}

#else

struct Sha256::State {
    sha256_ctx context;
};

Sha256::Sha256() : state_(std::make_unique<State>()) { sha256_init(&state_->context); }
Sha256::~Sha256() = default;

void Sha256::Update(const void *data, size_t size) {
    sha256_update(&state_->context, size, static_cast<const uint8_t *>(data));
}

std::string Sha256::FinishHex() {
    uint8_t digest[SHA256_DIGEST_SIZE];
    sha256_digest(&state_->context, sizeof digest, digest);
    std::string hex;
    AppendLowerHex(hex, digest, sizeof digest);
    return hex;
}

#endif

std::string Sha256Hex(std::string_view bytes) {
    Sha256 h;
    h.Update(bytes.data(), bytes.size());
    return h.FinishHex();
}

FileHash HashFile(const std::string &path) {
    std::ifstream in(hostcore::PathFromUtf8(path), std::ios::binary);
    if (!in) throw hostcore::EnvironmentError(path + ": " + std::strerror(errno));
    Sha256 h;
    FileHash out;
    std::vector<char> buffer(1 << 16);
    // The last read usually comes up short and sets the fail bit, yet its bytes are hashed and
    // counted before the loop tests the stream again. A file of 150000 bytes is taken as 65536,
    // 65536 and 18928; an empty one gives size 0 and the hash of no bytes.
    while (in) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        const auto n = static_cast<size_t>(in.gcount());
        h.Update(buffer.data(), n);
        out.size += n;
    }
    // Reaching the end sets only the eof and fail bits; bad means a read error, where the hash
    // would cover just part of the file.
    if (in.bad()) throw hostcore::EnvironmentError(path + ": cannot be read to its end");
    out.sha256 = h.FinishHex();
    return out;
}

}  // namespace macwp::writers
