// What the command's end-to-end tests share: a scratch folder, files put
// into it, and the built macwp command run with its outputs and exit code.
#ifndef MACWP_TESTS_CONVERTER_COMMAND_FIXTURE_H
#define MACWP_TESTS_CONVERTER_COMMAND_FIXTURE_H

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/scratch_folder.h"

namespace macwp::writers {

namespace fs = std::filesystem;

using test::Quote;
using test::Slurp;

inline void Spill(const fs::path &p, const std::vector<uint8_t> &bytes) {
    std::ofstream out(p, std::ios::binary);
    out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

struct Outcome {
    int rc;
    std::string out, err;
};

class CommandTest : public test::ScratchFolderTest {
protected:
    CommandTest() : ScratchFolderTest("macwp-cli") {}

    Outcome Macwp(const std::vector<std::string> &args, const std::string &stdinPath = "",
              const std::string &exe = MACWP_CLI) {
        std::string cmd = test::CommandLine(exe, args);
        cmd += " >" + Quote((dir_ / "stdout").string()) + " 2>" + Quote((dir_ / "stderr").string());
        cmd += " <" + Quote(stdinPath.empty() ? "/dev/null" : stdinPath);
        return Outcome{test::Shell(cmd), Slurp(dir_ / "stdout"), Slurp(dir_ / "stderr")};
    }
};

}  // namespace macwp::writers

#endif
