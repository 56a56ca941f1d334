// Where a command's output goes: standard output, written as it comes, or
// a file.  A regular file (or a new one) is written under a temporary name
// beside it and put in place only once the output is complete, so that a
// failed run never leaves half a file behind and an existing file stays as
// it was.  Anything else (a device such as /dev/null, a pipe, a link) is
// written in place: renaming over it would replace it.
#ifndef MACWP_COMMAND_OUTPUT_FILE_H
#define MACWP_COMMAND_OUTPUT_FILE_H

#include <fstream>
#include <string>
#include <string_view>

namespace macwp::command {

class OutputFile {
public:
    // "" or "-" is standard output.  Throws EnvironmentError.
    explicit OutputFile(std::string path);
    ~OutputFile();
    OutputFile(const OutputFile &) = delete;
    OutputFile &operator=(const OutputFile &) = delete;

    void Write(std::string_view data);
    // The output is complete: flushed, and renamed into place.
    void Commit();

private:
    std::string path_;
    std::string temp_;     // the file being written; empty once committed
    bool direct_ = false;  // written in place, not renamed into place
    std::ofstream file_;
};

// Writes `data` whole to `path` ("" for standard output).
void WriteOutput(const std::string &path, std::string_view data);

}  // namespace macwp::command

#endif
