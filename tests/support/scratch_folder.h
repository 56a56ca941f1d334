// What the tests that run the built command share: a scratch folder of the
// test's own (removed after it), files put into it and read back, and
// command lines for /bin/sh.  Header-only, POSIX.
#ifndef MACWP_TESTS_SUPPORT_SCRATCH_FOLDER_H
#define MACWP_TESTS_SUPPORT_SCRATCH_FOLDER_H

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace macwp::test {

// The whole file; empty when it cannot be read.
inline std::string Slurp(const std::filesystem::path &p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// `s` as one word for /bin/sh, whatever it holds.
inline std::string Quote(const std::string &s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// `program` with `args`, each quoted.
inline std::string CommandLine(const std::string &program, const std::vector<std::string> &args) {
    std::string cmd = Quote(program);
    for (const std::string &a : args) cmd += " " + Quote(a);
    return cmd;
}

// Runs `cmd` through /bin/sh: its exit status, -1 when it did not exit.
inline int Shell(const std::string &cmd) {
    const int status = std::system(cmd.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A test with a scratch folder of its own, `<prefix>-XXXXXX` in the test
// temporary folder, made before the test and removed after it.
class ScratchFolderTest : public ::testing::Test {
protected:
    explicit ScratchFolderTest(std::string prefix) : prefix_(std::move(prefix)) {}

    void SetUp() override {
        std::string tmpl = (std::filesystem::path(::testing::TempDir()) / (prefix_ + "-XXXXXX")).string();
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    // Writes `bytes` to `name` in the folder (its folders made): its path.
    std::string Put(const std::string &name, const std::vector<uint8_t> &bytes) {
        const std::filesystem::path p = dir_ / name;
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary)
            .write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return p.string();
    }

    std::filesystem::path dir_;

private:
    std::string prefix_;
};

}  // namespace macwp::test

#endif
