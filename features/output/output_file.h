// Where a command's output goes, so that no final name ever holds a
// partial output and nothing is left behind.
//
// Standard output ("" or "-"), a device and a pipe are written in place.
// Anything else is written into the target's folder as a file with no name
// where the system has them (Linux), else under a temporary name of our
// own, `.macwp-<process id>-<10 letters>`, created exclusively and without
// following links.  A new output gets its final name when it is complete
// and never replaces what appeared there meanwhile; an output that
// replaces a file is first given a temporary name, renamed over the final
// name at once.  On any failure, and on SIGINT, SIGTERM or SIGHUP, the
// temporary is removed; a process killed outright leaves at most a named
// temporary, and the next run that writes into that folder removes the
// temporaries whose process is gone.  A temporary's name is as short
// whatever the output's name.
//
// A symbolic link at a name given by path stays a link: the file it names
// is the one replaced (a loop of links is refused).  In a folder opened as
// an OutputDirectory nothing is followed: its subfolders are opened without
// following a link, and what stands at an output's name is the caller's to
// look at (Look) before it writes.  Every write error says why.
#ifndef MACWP_FEATURES_OUTPUT_OUTPUT_FILE_H
#define MACWP_FEATURES_OUTPUT_OUTPUT_FILE_H

#include <filesystem>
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

// What stands at a name in a folder, not following a link.
enum class Standing { kNothing, kFile, kFolder, kLink, kPipe, kDevice, kOther };

// "a symbolic link", "a folder", ...
const char *StandingName(Standing s);

// What a file's status says stands there (where a link leads, for a status
// that follows links); kNothing where there is nothing, or a loop of links.
Standing StandingOfStatus(const std::filesystem::file_status &status);

// A folder that outputs are written into.  On POSIX systems it is an open
// descriptor, so that what its path names cannot change under a writer;
// on Windows its path.
class OutputDirectory {
public:
    OutputDirectory() = default;
    ~OutputDirectory();
    OutputDirectory(OutputDirectory &&other) noexcept;
    OutputDirectory &operator=(OutputDirectory &&other) noexcept;
    OutputDirectory(const OutputDirectory &) = delete;
    OutputDirectory &operator=(const OutputDirectory &) = delete;

    // The folder at `path` (UTF-8), made with its parents if it is not
    // there; links on the way are followed (the folder the caller names).
    // Throws EnvironmentError.
    static OutputDirectory Open(const std::string &path, bool make);

    // The folder `name` in this one, made if it is not there.  A link at
    // `name` is never followed: it, and anything else that is not a folder,
    // is refused with an EnvironmentError that names it as `path` and says
    // what stands there.
    OutputDirectory Sub(const std::string &name, const std::string &path) const;

    Standing Look(const std::string &name) const;

    bool open() const;
    const std::string &path() const { return path_; }
#if !defined(_WIN32)
    int fd() const { return fd_; }
#endif

private:
    std::string path_;  // UTF-8, for messages
#if defined(_WIN32)
    std::filesystem::path folder_;
    friend class OutputFile;
#else
    int fd_ = -1;
#endif
};

class OutputFile {
public:
    // Throws EnvironmentError, with the system's reason.
    explicit OutputFile(std::string path, Existing existing = Existing::kReplace);
    // The output `name` in `folder`, shown as `path`.  Nothing at `name` is
    // followed; with kReplace whatever file or link stands there is
    // replaced, so the caller sees first (Look) that it is a regular file.
    OutputFile(const OutputDirectory &folder, const std::string &name, std::string path, Existing existing);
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
    bool inPlace() const { return stdout_ || inPlace_; }
    // The folder a file output is written in; empty when it is in place.
    std::string folder() const;

private:
    void Open();
    void Discard();
    void Fail(const std::string &what, int error);
    bool CommitUnnamed();

    std::string path_;      // as given, for messages
    std::string final_;     // where the output lands, for finalPath()
    std::string name_;      // its name in the folder
    std::string temp_;      // the temporary's name in the folder; empty when there is none
    Existing existing_;
    int fd_ = -1;
    bool stdout_ = false;
    bool inPlace_ = false;  // a device or a pipe
    int slot_ = -1;         // the temporary's slot in the signal cleanup
    bool unnamed_ = false;  // fd_ is a file with no name yet (Linux)
#if defined(_WIN32)
    std::filesystem::path folder_;
#else
    int dir_ = -1;          // the folder, a descriptor of our own
#endif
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

// A name for a new temporary of this process, `.macwp-<process id>-<10
// letters or digits>`: as long whatever the output's name, and taken by
// the cleanup of a later run once this process is gone.  Every temporary
// of the command (outputs, the manifest) is named by it.
std::string NewTemporaryName();

// Whether `name` is the name of one of our temporaries
// (`.macwp-<process id>-<up to 32 letters or digits>`), and whose (the
// process id in it).
bool IsTemporaryName(std::string_view name, unsigned long &pid);

}  // namespace macwp::writers

#endif
