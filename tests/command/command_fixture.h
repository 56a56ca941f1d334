// What the command's end-to-end tests share: a scratch folder, files put
// into it, and the built macwp command run with its outputs and exit code.
#ifndef MACWP_TESTS_CONVERTER_COMMAND_FIXTURE_H
#define MACWP_TESTS_CONVERTER_COMMAND_FIXTURE_H

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace macwp::writers {

namespace fs = std::filesystem;

inline std::string Slurp(const fs::path &p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void Spill(const fs::path &p, const std::vector<uint8_t> &bytes) {
    std::ofstream out(p, std::ios::binary);
    out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline std::string Quote(const std::string &s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

struct Outcome {
    int rc;
    std::string out, err;
};

class CommandTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string tmpl = (fs::path(::testing::TempDir()) / "macwp-cli-XXXXXX").string();
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override { fs::remove_all(dir_); }

    Outcome Macwp(const std::vector<std::string> &args, const std::string &stdinPath = "",
              const std::string &exe = MACWP_CLI) {
        std::string cmd = Quote(exe);
        for (const std::string &a : args) cmd += " " + Quote(a);
        cmd += " >" + Quote((dir_ / "stdout").string()) + " 2>" + Quote((dir_ / "stderr").string());
        cmd += " <" + Quote(stdinPath.empty() ? "/dev/null" : stdinPath);
        int status = std::system(cmd.c_str());
        return Outcome{WIFEXITED(status) ? WEXITSTATUS(status) : -1, Slurp(dir_ / "stdout"), Slurp(dir_ / "stderr")};
    }
    std::string Put(const std::string &name, const std::vector<uint8_t> &bytes) {
        fs::path p = dir_ / name;
        fs::create_directories(p.parent_path());
        Spill(p, bytes);
        return p.string();
    }
    fs::path dir_;
};

}  // namespace macwp::writers

#endif
