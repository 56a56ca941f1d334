/*
 * Sends output along one of three routes, fixed in the constructor: a set temp_ means a temporary
 * file, direct_ means in place, neither means standard output. Write follows that route for each
 * piece, and Commit is called once, after the last. A successful rename clears temp_, which tells
 * the destructor that nothing is left to remove.
 */
#include "output_file.h"

#include <cstdio>
#include <filesystem>

#include "errors.h"

namespace macwp::command {

using hostcore::EnvironmentError;

OutputFile::OutputFile(std::string path) : path_(std::move(path)) {
    if (path_.empty() || path_ == "-") return;
    std::error_code ec;
    // symlink_status does not follow links, so a link counts as neither regular nor missing and is
    // written in place.
    std::filesystem::file_status st = std::filesystem::symlink_status(path_, ec);
    bool replaceable = ec || st.type() == std::filesystem::file_type::not_found ||
                       st.type() == std::filesystem::file_type::regular;
    if (replaceable) {
        temp_ = path_ + ".macwp-partial";
        file_.open(temp_, std::ios::binary | std::ios::trunc);
    } else {
        direct_ = true;
        file_.open(path_, std::ios::binary | std::ios::trunc);
    }
    if (!file_) throw EnvironmentError("cannot write " + path_);
}

OutputFile::~OutputFile() {
    if (!temp_.empty()) {
        file_.close();
        std::error_code ec;
        std::filesystem::remove(temp_, ec);
    }
}

void OutputFile::Write(std::string_view data) {
    if (data.empty()) return;
    if (temp_.empty() && !direct_) {
        if (std::fwrite(data.data(), 1, data.size(), stdout) != data.size())
            throw EnvironmentError("cannot write standard output");
        return;
    }
    file_.write(data.data(), static_cast<std::streamsize>(data.size()));
    if (!file_) throw EnvironmentError("cannot write " + path_);
}

void OutputFile::Commit() {
    if (temp_.empty() && !direct_) {
        if (std::fflush(stdout) != 0) throw EnvironmentError("cannot write standard output");
        return;
    }
    // Closing flushes the last buffered bytes; a failure here must stop the rename.
    file_.close();
    if (!file_) throw EnvironmentError("cannot write " + path_);
    if (direct_) return;
    std::error_code ec;
    std::filesystem::rename(temp_, path_, ec);
    if (ec) throw EnvironmentError("cannot write " + path_ + ": " + ec.message());
    temp_.clear();
}

void WriteOutput(const std::string &path, std::string_view data) {
    OutputFile out(path);
    out.Write(data);
    out.Commit();
}

}  // namespace macwp::command
