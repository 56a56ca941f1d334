#include "sha256.h"

#include <stdexcept>

#if defined(_WIN32)
#include <windows.h>
#include <bcrypt.h>
#else
#include <openssl/evp.h>
#endif

namespace macwp::converter {
namespace {

std::string Hex(const unsigned char *digest, unsigned int length) {
    static const char hex[] = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < length; ++i) {
        out += hex[digest[i] >> 4];
        out += hex[digest[i] & 15];
    }
    return out;
}

[[noreturn]] void Fail() { throw std::runtime_error("SHA-256 failed"); }

#if defined(_WIN32)

// The system's SHA-256 provider and one hash object on it.
struct BcryptHash {
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    BCRYPT_HASH_HANDLE hash = nullptr;

    BcryptHash() {
        if (!BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0))) Fail();
        Restart();
    }
    ~BcryptHash() {
        if (hash != nullptr) BCryptDestroyHash(hash);
        if (algorithm != nullptr) BCryptCloseAlgorithmProvider(algorithm, 0);
    }
    void Restart() {
        if (hash != nullptr) BCryptDestroyHash(hash);
        hash = nullptr;
        if (!BCRYPT_SUCCESS(BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0))) Fail();
    }
    void Update(const void *data, size_t size) {
        auto *bytes = static_cast<unsigned char *>(const_cast<void *>(data));
        while (size > 0) {
            const ULONG piece = size > 0x40000000u ? 0x40000000u : static_cast<ULONG>(size);
            if (!BCRYPT_SUCCESS(BCryptHashData(hash, bytes, piece, 0))) Fail();
            bytes += piece;
            size -= piece;
        }
    }
    std::string FinishHex() {
        unsigned char digest[32];
        if (!BCRYPT_SUCCESS(BCryptFinishHash(hash, digest, sizeof digest, 0))) Fail();
        Restart();
        return Hex(digest, sizeof digest);
    }
};

}  // namespace

std::string Sha256Hex(const void *data, size_t size) {
    BcryptHash h;
    h.Update(data, size);
    return h.FinishHex();
}

Sha256::Sha256() : context_(new BcryptHash) {}

Sha256::~Sha256() { delete static_cast<BcryptHash *>(context_); }

void Sha256::Update(const void *data, size_t size) { static_cast<BcryptHash *>(context_)->Update(data, size); }

std::string Sha256::FinishHex() { return static_cast<BcryptHash *>(context_)->FinishHex(); }

#else

EVP_MD_CTX *Context(void *context) { return static_cast<EVP_MD_CTX *>(context); }

}  // namespace

std::string Sha256Hex(const void *data, size_t size) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(data, size, digest, &length, EVP_sha256(), nullptr) != 1) Fail();
    return Hex(digest, length);
}

Sha256::Sha256() : context_(EVP_MD_CTX_new()) {
    if (context_ == nullptr || EVP_DigestInit_ex(Context(context_), EVP_sha256(), nullptr) != 1) {
        EVP_MD_CTX_free(Context(context_));
        Fail();
    }
}

Sha256::~Sha256() { EVP_MD_CTX_free(Context(context_)); }

void Sha256::Update(const void *data, size_t size) {
    if (size > 0 && EVP_DigestUpdate(Context(context_), data, size) != 1) Fail();
}

std::string Sha256::FinishHex() {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(Context(context_), digest, &length) != 1 ||
        EVP_DigestInit_ex(Context(context_), EVP_sha256(), nullptr) != 1)
        Fail();
    return Hex(digest, length);
}

#endif

}  // namespace macwp::converter
