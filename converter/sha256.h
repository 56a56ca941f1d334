// SHA-256 through the system's crypto library, as lowercase hex.
#ifndef MACWP_CONVERTER_SHA256_H
#define MACWP_CONVERTER_SHA256_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace macwp::hostcore {
class DocumentSource;
}

namespace macwp::converter {

std::string Sha256Hex(const void *data, size_t size);
inline std::string Sha256Hex(std::string_view s) { return Sha256Hex(s.data(), s.size()); }
inline std::string Sha256Hex(const std::vector<uint8_t> &b) { return Sha256Hex(b.data(), b.size()); }
// The whole document, read in pieces.
std::string Sha256Hex(hostcore::DocumentSource &source);

}  // namespace macwp::converter

#endif
