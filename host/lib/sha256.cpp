/*
 * Hashes a block of memory in one call to OpenSSL and returns the digest as lowercase hex, 64
 * characters for SHA-256. A failure in the library is thrown as a runtime_error.
 */
#include "sha256.h"

#include <openssl/evp.h>

#include <stdexcept>

namespace macwp::host {

std::string Sha256Hex(const void *data, size_t size) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(data, size, digest, &length, EVP_sha256(), nullptr) != 1)
        throw std::runtime_error("SHA-256 failed");
    static const char hex[] = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < length; ++i) {
        // High half of the byte first: 0x3A becomes "3a".
        out += hex[digest[i] >> 4];
        out += hex[digest[i] & 15];
    }
    return out;
}

}  // namespace macwp::host
