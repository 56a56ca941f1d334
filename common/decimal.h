// Numbers in decimal, appended where a writer builds its output.
#ifndef MACWP_COMMON_DECIMAL_H
#define MACWP_COMMON_DECIMAL_H

#include <charconv>
#include <cstddef>
#include <string_view>

namespace macwp::writers {

// `value` in decimal appended to `out`: a std::string, or any buffer with
// += std::string_view.
template <typename Out, typename Integer>
void AppendDecimal(Out &out, Integer value) {
    char digits[24];
    const std::to_chars_result r = std::to_chars(digits, digits + sizeof digits, value);
    out += std::string_view(digits, static_cast<size_t>(r.ptr - digits));
}

}  // namespace macwp::writers

#endif
