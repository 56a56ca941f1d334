// Spill files: what a writer holds back past its memory bound goes to
// $TMPDIR, else to the output's folder, else /tmp; a spill file that cannot
// be made or written fails the document (exit 2, the system's reason), no
// output file is left, what already went to standard output is said to be
// incomplete, and a batch counts the document failed.
//
// A spill target that fails is made with RLIMIT_FSIZE (SIGXFSZ ignored, so
// that a write past it fails with EFBIG) on the command alone, its standard
// output a pipe the limit does not apply to; and, where the test may mount
// one, with a small tmpfs.
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "command_fixture.h"
#include "support/doc_builder.h"

namespace macwp::writers {
namespace {

using test::Doc;

// Short paragraphs of about `kilobytes` KB, then (with `longKilobytes`) one
// paragraph of that many KB: the HTML writer holds a paragraph until its
// end, so the long one spills after the short ones went out.
std::vector<uint8_t> Document(size_t kilobytes, size_t longKilobytes = 0) {
    Doc d;
    const std::string line(60, 'x');
    for (size_t i = 0; i < kilobytes * 1024 / 61; ++i) d.Text(line).Para();
    for (size_t i = 0; i < longKilobytes * 1024 / 60; ++i) d.Text(line);
    if (longKilobytes != 0) d.Para();
    return d.bytes();
}

class Spill : public CommandTest {
protected:
    // The command with `environment` before it and its files limited to
    // `limitKilobytes` (0: no limit); standard output through a pipe.
    Outcome Limited(const std::vector<std::string> &args, size_t limitKilobytes, const std::string &environment = "") {
        std::string cmd = Quote(MACWP_CLI);
        for (const std::string &a : args) cmd += " " + Quote(a);
        std::string inner = "trap '' XFSZ; ";
        if (limitKilobytes != 0) inner += "ulimit -f " + std::to_string(limitKilobytes * 2) + "; ";  // 512-byte blocks
        inner += environment + " " + cmd + " 2>" + Quote((dir_ / "stderr").string()) + " </dev/null; echo $? >" +
                 Quote((dir_ / "rc").string());
        const std::string shell = "( " + inner + " ) | cat >" + Quote((dir_ / "stdout").string());
        EXPECT_EQ(std::system(("/bin/sh -c " + Quote(shell)).c_str()), 0);
        return Outcome{std::stoi(Slurp(dir_ / "rc")), Slurp(dir_ / "stdout"), Slurp(dir_ / "stderr")};
    }
    std::vector<std::string> Files(const fs::path &folder) {
        std::vector<std::string> names;
        for (const fs::directory_entry &e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
        return names;
    }
};

TEST_F(Spill, AFailedSpillFailsTheDocumentAndLeavesNoOutputFile) {
    const std::string doc = Put("big.wp", Document(6 * 1024));
    fs::create_directories(dir_ / "out");
    // ODT holds its whole body back; DOCX its notes and headers, HTML a
    // paragraph: the body here spills at 1 MiB and the limit stops it.
    const std::string out = (dir_ / "out" / "big.odt").string();
    Outcome r = Limited({"odt", doc, "-o", out}, 1024);
    EXPECT_EQ(r.rc, 2) << r.err;
    // The spill file was made in the output's folder (no TMPDIR).
    EXPECT_NE(r.err.find("temporary file in " + (dir_ / "out").string()), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("File too large"), std::string::npos) << r.err;
    EXPECT_TRUE(Files(dir_ / "out").empty());

    // Without the limit the same command converts it.
    r = Limited({"odt", doc, "-o", out}, 0);
    EXPECT_EQ(r.rc, 0) << r.err;
    EXPECT_TRUE(fs::exists(out));
}

TEST_F(Spill, WhatWentToStandardOutputIsSaidToBeIncomplete) {
    // 3 MB of short paragraphs go out before the long paragraph spills.
    const std::string doc = Put("long.wp", Document(3 * 1024, 3 * 1024));
    Outcome r = Limited({"html", doc}, 1024, "TMPDIR=" + Quote(dir_.string()));
    EXPECT_EQ(r.rc, 2) << r.err;
    EXPECT_NE(r.err.find("temporary file in " + dir_.string()), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("what was written to standard output is incomplete"), std::string::npos) << r.err;
    EXPECT_GT(r.out.size(), size_t{1} << 20);
    EXPECT_EQ(r.out.rfind("<!DOCTYPE html>", 0), 0u);

    // A failure before anything was written says nothing of the kind.
    r = Limited({"odt", doc}, 0, "TMPDIR=" + Quote((dir_ / "no-such-folder").string()));
    EXPECT_EQ(r.rc, 2) << r.err;
    EXPECT_NE(r.err.find("cannot make a temporary file in " + (dir_ / "no-such-folder").string()),
              std::string::npos) << r.err;
    EXPECT_NE(r.err.find("No such file or directory"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("incomplete"), std::string::npos) << r.err;
    EXPECT_TRUE(r.out.empty());
}

TEST_F(Spill, TmpdirComesBeforeTheOutputsFolder) {
    const std::string doc = Put("big.wp", Document(2 * 1024));
    fs::create_directories(dir_ / "out");
    const std::string tmpdir = (dir_ / "no-such-folder").string();
    Outcome r = Limited({"odt", doc, "-o", (dir_ / "out" / "big.odt").string()}, 0, "TMPDIR=" + Quote(tmpdir));
    EXPECT_EQ(r.rc, 2) << r.err;
    EXPECT_NE(r.err.find("temporary file in " + tmpdir), std::string::npos) << r.err;
    EXPECT_TRUE(Files(dir_ / "out").empty());
    // An empty TMPDIR is no folder: the output's folder is used.
    r = Limited({"odt", doc, "-o", (dir_ / "out" / "big.odt").string()}, 0, "TMPDIR=");
    EXPECT_EQ(r.rc, 0) << r.err;
}

TEST_F(Spill, ABatchCountsTheDocumentFailed) {
    Put("in/big.wp", Document(6 * 1024));
    Put("in/small.wp", Document(4));
    Outcome r = Limited({"convert", "--to", "odt", "-j", "1", "-o", (dir_ / "out").string(), (dir_ / "in").string()},
                        1024);
    EXPECT_EQ(r.rc, 1) << r.err;
    EXPECT_NE(r.err.find("big.wp: cannot write a temporary file"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("1 converted, 0 skipped, 0 damaged, 1 failed"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(dir_ / "out" / "big.odt"));
    EXPECT_TRUE(fs::exists(dir_ / "out" / "small.odt"));
}

// The same limit on the output itself: a PDF, whose pages are deflated on a
// worker thread, fails with the system's reason where its file stops
// growing (exit 2), leaves no output file, and in a batch counts failed
// while the next document converts.
TEST_F(Spill, APdfThatCannotBeWrittenFailsTheDocument) {
    const std::string doc = Put("in/big.wp", Document(6 * 1024));
    Put("in/small.wp", Document(4));
    fs::create_directories(dir_ / "out");
    Outcome r = Limited({"pdf", doc, "-o", (dir_ / "out" / "big.pdf").string()}, 256);
    EXPECT_EQ(r.rc, 2) << r.err;
    EXPECT_NE(r.err.find("File too large"), std::string::npos) << r.err;
    EXPECT_TRUE(Files(dir_ / "out").empty());
    r = Limited({"convert", "--to", "pdf", "-j", "2", "-o", (dir_ / "out").string(), (dir_ / "in").string()}, 256);
    EXPECT_EQ(r.rc, 1) << r.err;
    EXPECT_NE(r.err.find("File too large"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("1 converted, 0 skipped, 0 damaged, 1 failed"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(dir_ / "out" / "big.pdf"));
    EXPECT_TRUE(fs::exists(dir_ / "out" / "small.pdf"));
    // Without the limit the same command converts it.
    r = Limited({"pdf", doc, "-o", (dir_ / "out" / "big.pdf").string()}, 0);
    EXPECT_EQ(r.rc, 0) << r.err;
    EXPECT_GT(fs::file_size(dir_ / "out" / "big.pdf"), size_t{256} << 10);
}

TEST_F(Spill, AFullFileSystemAsTheSpillFolder) {
    const fs::path disk = dir_ / "disk";
    fs::create_directories(disk);
    if (geteuid() != 0 || mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=1m") != 0)
        GTEST_SKIP() << "cannot mount a small tmpfs here (needs root): the full spill folder is not tried";
    const std::string doc = Put("big.wp", Document(6 * 1024));
    for (const std::string format : {"odt", "docx", "html", "md", "text"}) {
        Doc notes;  // a note of 2 MB: every writer holds a note's text back
        notes.Text("x").Note(Doc().Text(std::string(2 << 20, 'n'))).Para();
        const std::string noted = Put("noted.wp", notes.bytes());
        Outcome r = Limited({format, format == "odt" ? doc : noted}, 0, "TMPDIR=" + Quote(disk.string()));
        EXPECT_EQ(r.rc, 2) << format << ": " << r.err;
        EXPECT_NE(r.err.find("No space left on device"), std::string::npos) << format << ": " << r.err;
    }
    EXPECT_TRUE(Files(disk).empty());
    umount(disk.c_str());
}

}  // namespace
}  // namespace macwp::writers
