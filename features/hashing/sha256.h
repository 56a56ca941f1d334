// SHA-256, as 64 lowercase hex digits: the hashes a batch's manifest keeps
// of every input and output, so that an archive can tell later that a file
// is the one that was converted.  Nettle computes it natively, the system's
// BCrypt on Windows; this is the one function over both.
#ifndef MACWP_FEATURES_HASHING_SHA256_H
#define MACWP_FEATURES_HASHING_SHA256_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace macwp::writers {

inline constexpr size_t kSha256Digits = 64;

// A hash taken piece by piece.
class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256 &) = delete;
    Sha256 &operator=(const Sha256 &) = delete;

    void Update(const void *data, size_t size);
    // The hash of everything since the start, as hex; the hash is done.
    std::string FinishHex();

private:
    struct State;
    std::unique_ptr<State> state_;
};

std::string Sha256Hex(std::string_view bytes);

// The hash and the size of the file at `path` (UTF-8), read to its end.
// Throws EnvironmentError with the system's reason.
struct FileHash {
    uint64_t size = 0;
    std::string sha256;
};
FileHash HashFile(const std::string &path);

}  // namespace macwp::writers

#endif
