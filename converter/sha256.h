// SHA-256 through the system's crypto library (OpenSSL; BCrypt on
// Windows), as lowercase hex.
#ifndef MACWP_CONVERTER_SHA256_H
#define MACWP_CONVERTER_SHA256_H

#include <cstddef>
#include <string>
#include <string_view>

namespace macwp::converter {

std::string Sha256Hex(const void *data, size_t size);
inline std::string Sha256Hex(std::string_view s) { return Sha256Hex(s.data(), s.size()); }

// A hash taken piece by piece.
class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256 &) = delete;
    Sha256 &operator=(const Sha256 &) = delete;

    void Update(const void *data, size_t size);
    // The hash of everything since the start or the last Finish, which
    // starts a new one.
    std::string FinishHex();

private:
    void *context_;  // the library's hash state
};

}  // namespace macwp::converter

#endif
