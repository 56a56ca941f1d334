// Paths as UTF-8 text.  The command takes its arguments as UTF-8 on every
// platform (on Windows from the wide command line), so a path is made from
// and shown as UTF-8, never through the system's narrow code page.
#ifndef MACWP_HOSTCORE_PATHS_H
#define MACWP_HOSTCORE_PATHS_H

#include <filesystem>
#include <string>
#include <string_view>

namespace macwp::hostcore {

inline std::filesystem::path PathFromUtf8(std::string_view text) {
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

inline std::string PathToUtf8(const std::filesystem::path &path) {
    std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

}  // namespace macwp::hostcore

#endif
