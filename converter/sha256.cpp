#include "sha256.h"

#include <openssl/evp.h>

#include <memory>
#include <stdexcept>
#include <vector>

#include "document_source.h"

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

}  // namespace

std::string Sha256Hex(const void *data, size_t size) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(data, size, digest, &length, EVP_sha256(), nullptr) != 1)
        throw std::runtime_error("SHA-256 failed");
    return Hex(digest, length);
}

std::string Sha256Hex(hostcore::DocumentSource &source) {
    std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX *)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1) throw std::runtime_error("SHA-256 failed");
    std::vector<unsigned char> chunk(1 << 20);
    for (uint64_t at = 0; at < source.size();) {
        uint32_t n = source.Peek(at, chunk.data(), static_cast<uint32_t>(chunk.size()));
        if (n == 0) throw std::runtime_error(source.name() + ": cannot be read again for its hash");
        EVP_DigestUpdate(ctx.get(), chunk.data(), n);
        at += n;
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(ctx.get(), digest, &length) != 1) throw std::runtime_error("SHA-256 failed");
    return Hex(digest, length);
}

}  // namespace macwp::converter
