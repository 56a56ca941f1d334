// Where a command's output goes, so that no final name ever holds a
// partial output.
//
// Standard output ("" or "-"), a device and a pipe are written in place.
// Anything else is written to a temporary file of a unique name in the
// target's folder (on Linux a new output is a file with no name there until
// it is complete), created exclusively and without following links, and
// renamed over the final name only once it is complete; on any failure,
// and on SIGINT, SIGTERM or SIGHUP, the temporary file is removed.  A
// symbolic link at the final name stays a link: the file it names is the
// one replaced.  Every write error says why.
#ifndef MACWP_FEATURES_OUTPUT_OUTPUT_FILE_H
#define MACWP_FEATURES_OUTPUT_OUTPUT_FILE_H

#include <string>
#include <string_view>

namespace macwp::writers {

enum class Existing {
    kReplace,  // an existing file at the final name is replaced
    kKeep,     // it is kept, and Commit() reports false
    // The caller has just seen nothing at the final name: no look is taken
    // at it, and the output is put in place as a new file; a file (or a
    // link) that appears there meanwhile is kept, as with kKeep.
    kNew,
};

class OutputFile {
public:
    // Throws EnvironmentError, with the system's reason.
    explicit OutputFile(std::string path, Existing existing = Existing::kReplace);
    ~OutputFile();  // an output never committed is removed
    OutputFile(const OutputFile &) = delete;
    OutputFile &operator=(const OutputFile &) = delete;

    void Write(std::string_view data);
    // The output is complete: closed and put in place.  False only with
    // Existing::kKeep or kNew when the final name already holds a file.
    bool Commit();
    // The name the output ends up under (the file a link names).
    const std::string &finalPath() const { return final_; }
    // Whether the bytes go straight where they stay (standard output, a
    // device, a pipe), so that what is written is kept even on a failure.
    bool inPlace() const { return stdout_ || (temp_.empty() && !unnamed_); }
    // The folder a file output is written in; empty when it is in place.
    std::string folder() const;

private:
    void Discard();

    std::string path_;      // as given, for messages
    std::string final_;     // where the output lands
    std::string temp_;      // the temporary file; empty when written in place
    Existing existing_;
    int fd_ = -1;
    bool stdout_ = false;
    int slot_ = -1;         // the temporary file's slot in the signal cleanup
    bool unnamed_ = false;  // fd_ is a file with no name yet (Linux)
    bool CommitUnnamed();
};

// Writes `data` whole to `path` ("" for standard output).
void WriteOutput(const std::string &path, std::string_view data);

// Whether two paths name the same existing file, however spelled (links,
// "..", hard links).
bool SameFile(const std::string &a, const std::string &b);

// Whether `path` names the file that standard input reads (a redirection
// from it); false when standard input is a pipe, a terminal or a device.
bool IsStandardInput(const std::string &path);

// Removes the temporary files of outputs in progress when the process is
// interrupted (SIGINT, SIGTERM, SIGHUP), then dies of the signal.
void RemoveTemporariesOnSignals();
// A function the signal cleanup calls first, with the signal (the batch's
// manifest puts the lines so far in place); it must be safe in a signal
// handler.
void SetLastWordsOnSignal(void (*lastWords)(int));

}  // namespace macwp::writers

#endif
