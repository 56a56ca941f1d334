// Nothing lost: outputs appear whole or not at all (a full disk, SIGINT in
// a batch, two writers at once, a planted link), the document is never its
// own output, a batch takes only documents, and the messages say what
// happened in the file's terms.
#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <nlohmann/json.hpp>
#include <functional>
#include <regex>
#include <thread>

#include "command_fixture.h"
#include "features/output/output_file.h"
#include "hostcore/macbinary.h"
#include "support/doc_builder.h"

namespace macwp::writers {
namespace {

using test::Doc;

class NothingLost : public CommandTest {
protected:
    // The files of a folder whose names mark them as unfinished outputs.
    std::vector<std::string> Temporaries(const fs::path &folder) {
        std::vector<std::string> found;
        std::error_code ec;
        for (fs::recursive_directory_iterator it(folder, ec), end; it != end; it.increment(ec)) {
            std::string name = it->path().filename().string();
            if (name.find(".macwp-") != std::string::npos || name.find("macwp-partial") != std::string::npos)
                found.push_back(it->path().string());
        }
        return found;
    }

    // Starts the command without waiting; returns its process id.
    pid_t Start(const std::vector<std::string> &args) {
        pid_t pid = fork();
        if (pid == 0) {
            int null = open("/dev/null", O_RDWR);
            dup2(null, 0);
            dup2(null, 1);
            dup2(null, 2);
            std::vector<char *> argv{const_cast<char *>(MACWP_CLI)};
            for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
            argv.push_back(nullptr);
            execv(MACWP_CLI, argv.data());
            _exit(127);
        }
        return pid;
    }
    int Wait(pid_t pid) {
        int status = 0;
        waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
};

// A document of about `kilobytes` KB of text in many paragraphs.
std::vector<uint8_t> Large(size_t kilobytes, char letter) {
    Doc d;
    std::string line(60, letter);
    for (size_t i = 0; i < kilobytes * 1024 / 61; ++i) d.Text(line).Bold().Text("b").BoldOff().Para();
    return d.bytes();
}

TEST_F(NothingLost, AFullDiskLeavesNoPartialOutput) {
    fs::path disk = dir_ / "disk";
    fs::create_directories(disk);
    if (geteuid() != 0 || mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "cannot mount a small tmpfs here (needs root): full-disk case not run";
    std::string doc = Put("big.wp", Large(200, 'x'));
    Outcome single = Macwp({"html", doc, "-o", (disk / "big.html").string()});
    EXPECT_EQ(single.rc, 2);
    EXPECT_NE(single.err.find("No space left on device"), std::string::npos) << single.err;
    EXPECT_FALSE(fs::exists(disk / "big.html"));
    Outcome batch = Macwp({"convert", "--to", "html", "-o", disk.string(), doc});
    EXPECT_EQ(batch.rc, 1);
    EXPECT_NE(batch.err.find("No space left on device"), std::string::npos) << batch.err;
    EXPECT_FALSE(fs::exists(disk / "big.html"));
    EXPECT_EQ(Temporaries(disk), std::vector<std::string>{});
    umount(disk.c_str());
}

TEST_F(NothingLost, AnInterruptedBatchLeavesOnlyWholeOutputs) {
    std::vector<std::string> args{"convert", "--to", "html", "-j", "2", "-o", (dir_ / "out").string()};
    for (int i = 0; i < 12; ++i) {
        std::string name = "in/d" + std::to_string(i) + ".wp";
        Put(name, Large(1500, static_cast<char>('a' + i)));
    }
    args.push_back((dir_ / "in").string());
    // The whole output of each document, for comparison.
    Outcome whole = Macwp({"convert", "--to", "html", "-o", (dir_ / "whole").string(), (dir_ / "in").string()});
    ASSERT_EQ(whole.rc, 0) << whole.err;
    for (int delayMs : {30, 120, 400}) {
        SCOPED_TRACE("SIGINT after " + std::to_string(delayMs) + " ms");
        fs::remove_all(dir_ / "out");
        pid_t pid = Start(args);
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
        kill(pid, SIGINT);
        Wait(pid);
        EXPECT_EQ(Temporaries(dir_ / "out"), std::vector<std::string>{});
        std::error_code ec;
        for (fs::directory_iterator it(dir_ / "out", ec), end; it != end; it.increment(ec))
            EXPECT_EQ(Slurp(it->path()), Slurp(dir_ / "whole" / it->path().filename())) << it->path();
        // The next run finishes the rest and keeps what is done.
        Outcome rest = Macwp(args);
        EXPECT_EQ(rest.rc, 0) << rest.err;
        for (int i = 0; i < 12; ++i) {
            std::string name = "d" + std::to_string(i) + ".html";
            EXPECT_EQ(Slurp(dir_ / "out" / name), Slurp(dir_ / "whole" / name)) << name;
        }
    }
}

TEST_F(NothingLost, TwoWritersOfOneOutputLeaveOneWholeOutput) {
    std::string a = Put("a.wp", Large(400, 'a')), b = Put("b.wp", Large(400, 'b'));
    const std::string expectA = Macwp({"text", a}).out, expectB = Macwp({"text", b}).out;
    std::string out = (dir_ / "out.txt").string();
    for (int round = 0; round < 6; ++round) {
        pid_t one = Start({"text", a, "-o", out});
        pid_t two = Start({"text", b, "-o", out});
        EXPECT_EQ(Wait(one), 0);
        EXPECT_EQ(Wait(two), 0);
        std::string got = Slurp(out);
        EXPECT_TRUE(got == expectA || got == expectB) << "round " << round << ": " << got.size() << " bytes";
    }
    EXPECT_EQ(Temporaries(dir_), std::vector<std::string>{});
}

TEST_F(NothingLost, APlantedLinkIsNeverFollowed) {
    std::string doc = Put("d.wp", Doc().Text("new").Para().bytes());
    std::string victim = Put("victim.txt", Doc().Text("precious").bytes());
    // The name a temporary once had, and hidden names beside the output.
    fs::create_symlink(victim, dir_ / "out.txt.macwp-partial");
    fs::create_symlink(victim, dir_ / ".out.txt.macwp-partial");
    Outcome r = Macwp({"text", doc, "-o", (dir_ / "out.txt").string()});
    EXPECT_EQ(r.rc, 0) << r.err;
    EXPECT_EQ(Slurp(dir_ / "out.txt"), "new\n");
    EXPECT_EQ(Slurp(victim), "precious");
}

TEST_F(NothingLost, ThePipeOrDeviceAsADocumentDoesNotHang) {
    fs::path fifo = dir_ / "in" / "pipe.wp";
    fs::create_directories(fifo.parent_path());
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    Put("in/good.wp", Doc().Text("good").Para().bytes());
    auto started = std::chrono::steady_clock::now();
    Outcome r = Macwp({"text", fifo.string()});
    EXPECT_EQ(r.rc, 2);
    EXPECT_NE(r.err.find("not a regular file"), std::string::npos) << r.err;
    Outcome dev = Macwp({"text", "/dev/zero"});
    EXPECT_EQ(dev.rc, 2);
    Outcome batch = Macwp({"convert", "--to", "text", "-o", (dir_ / "out").string(), (dir_ / "in").string()});
    EXPECT_EQ(batch.rc, 0) << batch.err;
    EXPECT_NE(batch.err.find("pipe.wp: not a regular file"), std::string::npos) << batch.err;
    EXPECT_EQ(Slurp(dir_ / "out/good.txt"), "good\n");
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
}

TEST_F(NothingLost, TheDocumentIsNeverItsOwnOutput) {
    std::vector<uint8_t> bytes = Doc().Text("keep me").Para().bytes();
    std::string doc = Put("sub/d.wp", bytes);
    fs::create_symlink(doc, dir_ / "alias.wp");
    fs::create_hard_link(doc, dir_ / "hard.wp");
    for (const std::string &o : {doc, (dir_ / "sub/../sub/d.wp").string(), (dir_ / "alias.wp").string(),
                                 (dir_ / "hard.wp").string()}) {
        for (const char *format : {"text", "html", "events"}) {
            Outcome r = Macwp({format, doc, "-o", o});
            EXPECT_EQ(r.rc, 2) << o;
            EXPECT_NE(r.err.find("is the document itself"), std::string::npos) << r.err;
            // The same file as standard input.
            Outcome in = Macwp({format, "-", "-o", o}, doc);
            EXPECT_EQ(in.rc, 2) << o;
            EXPECT_NE(in.err.find("is the document itself"), std::string::npos) << in.err;
        }
        Outcome idx = Macwp({"index", doc, "-o", o});
        EXPECT_EQ(idx.rc, 2) << o;
        EXPECT_EQ(Macwp({"index", "-", "-o", o}, doc).rc, 2) << o;
    }
    // Standard input from another file, or from a pipe, writes the output.
    std::string other = Put("other.wp", bytes);
    EXPECT_EQ(Macwp({"text", "-", "-o", (dir_ / "out.txt").string()}, other).rc, 0);
    EXPECT_EQ(Slurp(dir_ / "out.txt"), "keep me\n");
    EXPECT_EQ(Slurp(doc), std::string(bytes.begin(), bytes.end()));
}

TEST_F(NothingLost, ABatchTakesDocumentsOnly) {
    // A folder as people have them: documents, earlier outputs, notes.
    Put("in/letter.wp", Doc().Text("letter").Para().bytes());
    Put("in/LETTER2.WP", Doc().Text("upper").Para().bytes());
    Put("in/letter.html", Doc().Text("<p>old output</p>").bytes());
    Put("in/notes.txt", Doc().Text("my notes").bytes());
    Put("in/plain", Doc().Text("no ").Bold().Text("extension").BoldOff().Para().Center().Text("centred").Para().bytes());
    Put("in/twin.wp", Doc().Font(3).Size(12).Text("twin").Bold().Text("one").BoldOff().Para().Center().Text("x").Para().bytes());
    Put("in/twin.mwp", Doc().Font(4).Size(10).Text("twin").Italic().Text("two").ItalicOff().Para().Indent(36).Text("y").Para().bytes());
    const std::string in = (dir_ / "in").string();

    Outcome first = Macwp({"convert", "--to", "text", "-o", (dir_ / "in/out").string(), in});
    EXPECT_EQ(first.rc, 0) << first.err;
    EXPECT_NE(first.err.find("3 converted, 0 skipped, 0 damaged, 0 failed, of 3 files"), std::string::npos) << first.err;
    EXPECT_EQ(Slurp(dir_ / "in/out/letter.txt"), "letter\n");
    EXPECT_EQ(Slurp(dir_ / "in/out/LETTER2.txt"), "upper\n");
    // The output folder inside the input folder is never an input: a second
    // run nests nothing and keeps what is there.
    Outcome second = Macwp({"convert", "--to", "text", "-o", (dir_ / "in/out").string(), in});
    EXPECT_EQ(second.rc, 0) << second.err;
    EXPECT_NE(second.err.find("0 converted, 3 skipped"), std::string::npos) << second.err;
    EXPECT_FALSE(fs::exists(dir_ / "in/out/out"));

    // Extensions of one's choosing, or every file that is a document.
    Outcome ext = Macwp({"convert", "--to", "text", "--ext", "txt", "-o", (dir_ / "e").string(), in});
    EXPECT_TRUE(fs::exists(dir_ / "e/notes.txt")) << ext.err;
    EXPECT_FALSE(fs::exists(dir_ / "e/letter.txt"));
    Outcome all = Macwp({"convert", "--to", "text", "--all", "-o", (dir_ / "a").string(), in});
    EXPECT_TRUE(fs::exists(dir_ / "a/plain.txt")) << all.err;
    EXPECT_FALSE(fs::exists(dir_ / "a/notes.txt")) << all.err;
    EXPECT_NE(all.err.find("notes.txt: plain text"), std::string::npos) << all.err;
    // twin.wp and twin.mwp would both become a/twin.txt.
    EXPECT_EQ(all.rc, 1);
    EXPECT_NE(all.err.find("is also the output of"), std::string::npos) << all.err;
    EXPECT_NE(all.err.find("twin.wp"), std::string::npos) << all.err;

    // The output folder equal to the input folder: notes.txt would be
    // rewritten onto itself; a file named alone whose output is itself.
    Outcome onto = Macwp({"convert", "--to", "text", "--ext", "txt", "-o", in, in});
    EXPECT_EQ(onto.rc, 1);
    EXPECT_NE(onto.err.find("is the output folder"), std::string::npos) << onto.err;
    EXPECT_EQ(Slurp(dir_ / "in/notes.txt"), "my notes");
    Outcome self = Macwp({"convert", "--to", "text", "-o", in, (dir_ / "in/notes.txt").string()});
    EXPECT_EQ(self.rc, 1);
    EXPECT_NE(self.err.find("would overwrite an input"), std::string::npos) << self.err;
    Put("elsewhere/notes.txt", Doc().Text("other notes").bytes());
    Outcome over = Macwp({"convert", "--to", "text", "--force", "-o", in, (dir_ / "elsewhere/notes.txt").string(),
                          (dir_ / "in/notes.txt").string()});
    EXPECT_NE(over.err.find("would overwrite an input"), std::string::npos) << over.err;
    EXPECT_EQ(Slurp(dir_ / "in/notes.txt"), "my notes");
}

// Inside the output folder nothing is followed and only a regular file is
// replaced: a pipe at an output's name (which would hang the batch), links
// (to a device, to an input, to a file outside), a folder, a link that
// leads nowhere, and an output subfolder that is a link out of the output
// tree are each refused by name and counted as failed, with or without
// --force; a regular file there is replaced, or kept and counted skipped.
TEST_F(NothingLost, ABatchFollowsNothingInTheOutputFolder) {
    for (const char *n : {"a", "b", "c", "d", "e", "h", "i", "sub/f", "sub/deeper/g"})
        Put(std::string("in/") + n + ".wp", Doc().Text(n).Para().bytes());
    Put("elsewhere/t.txt", Doc().Text("precious").bytes());
    const std::string input = Slurp(dir_ / "in/c.wp");
    const fs::path out = dir_ / "out";
    fs::create_directories(out / "h.txt");
    ASSERT_EQ(mkfifo((out / "a.txt").c_str(), 0600), 0);
    fs::create_symlink("/dev/full", out / "b.txt");
    fs::create_symlink("../in/c.wp", out / "c.txt");
    fs::create_symlink("../elsewhere/t.txt", out / "d.txt");
    fs::create_symlink("nowhere.txt", out / "i.txt");
    fs::create_symlink("../elsewhere", out / "sub");
    std::ofstream(out / "e.txt") << "old";
    for (bool force : {true, false}) {
        SCOPED_TRACE(force ? "--force" : "without --force");
        std::vector<std::string> args{"20", MACWP_CLI, "convert", "--to", "text", "-j", "3", "-o", out.string()};
        if (force) args.push_back("--force");
        args.push_back((dir_ / "in").string());
        Outcome r = Macwp(args, "", "timeout");
        ASSERT_NE(r.rc, 124) << "the batch hung";
        EXPECT_EQ(r.rc, 1) << r.err;
        const std::string verb = force ? "replaced" : "kept";
        for (auto [doc, what] : {std::pair{"a", "a pipe"}, {"b", "a symbolic link"}, {"c", "a symbolic link"},
                                 {"d", "a symbolic link"}, {"h", "a folder"}, {"i", "a symbolic link"}})
            EXPECT_NE(r.err.find("in/" + std::string(doc) + ".wp: its output " + (out / doc).string() + ".txt is " +
                                 what + ", which is not " + verb),
                      std::string::npos)
                << doc << ": " << r.err;
        for (const char *doc : {"sub/f.wp", "sub/deeper/g.wp"})
            EXPECT_NE(r.err.find("in/" + std::string(doc) + ": " + (out / "sub").string() + " is a symbolic link, not a folder"),
                      std::string::npos)
                << doc << ": " << r.err;
        EXPECT_NE(r.err.find(force ? "1 converted, 0 skipped, 0 damaged, 8 failed, of 9 files"
                                   : "0 converted, 1 skipped, 0 damaged, 8 failed, of 9 files"),
                  std::string::npos)
            << r.err;
        EXPECT_EQ(Slurp(out / "e.txt"), "e\n");
        EXPECT_TRUE(fs::is_fifo(out / "a.txt"));
        EXPECT_EQ(fs::read_symlink(out / "b.txt"), "/dev/full");
        EXPECT_EQ(Slurp(dir_ / "in/c.wp"), input);
        EXPECT_EQ(Slurp(dir_ / "elsewhere/t.txt"), "precious");
        EXPECT_FALSE(fs::exists(dir_ / "elsewhere/f.txt"));
        EXPECT_FALSE(fs::exists(dir_ / "elsewhere/deeper"));
        EXPECT_TRUE(fs::is_directory(out / "h.txt"));
        EXPECT_TRUE(fs::is_symlink(out / "i.txt"));
    }
}

// Every document a batch finds and does not convert is named, with why,
// and counted as failed, so that exit 0 means every one came out: those
// under an output folder inside the input folder, a folder that cannot be
// read or lies too deep to open (counted once), a link that leads nowhere,
// with --all a file that cannot be read.  A link to a folder is not
// followed, and says so.
TEST_F(NothingLost, EveryDocumentNotConvertedCountsAsFailed) {
    // Documents that identify takes for such, for --all.
    const std::string letter = Slurp(fs::path(MACWP_SAMPLES) / "letter.wp");
    const std::vector<uint8_t> document(letter.begin(), letter.end());
    Put("in/a.wp", document);
    Put("in/out/old.wp", document);  // under the output folder
    Put("in/out/earlier.txt", Doc().Text("an earlier output").bytes());
    Put("in/locked/x.wp", Doc().Text("x").Para().bytes());
    Put("in/unreadable.wp", Doc().Text("u").Para().bytes());
    Put("elsewhere/y.wp", Doc().Text("y").Para().bytes());
    fs::create_symlink("nowhere.wp", dir_ / "in/gone.wp");
    fs::create_symlink("../elsewhere", dir_ / "in/linked");
    // Folders nested past the longest path the system opens.
    const std::string part(200, 'd');
    {
        int fd = open((dir_ / "in").c_str(), O_RDONLY | O_DIRECTORY);
        for (int depth = 0; depth < 22; ++depth) {
            ASSERT_EQ(mkdirat(fd, part.c_str(), 0755), 0);
            int next = openat(fd, part.c_str(), O_RDONLY | O_DIRECTORY);
            close(fd);
            fd = next;
        }
        int doc = openat(fd, "deep.wp", O_WRONLY | O_CREAT, 0644);
        ASSERT_EQ(write(doc, "deep", 4), 4);
        close(doc);
        close(fd);
    }
    // The command runs as a user the modes bind (as nobody when the test
    // runs as root).
    fs::permissions(dir_, fs::perms::all);
    fs::permissions(dir_ / "in", fs::perms::all);
    fs::permissions(dir_ / "in/out", fs::perms::all);
    fs::permissions(dir_ / "in/locked", fs::perms::none);
    fs::permissions(dir_ / "in/unreadable.wp", fs::perms::none);
    auto run = [&](std::vector<std::string> args) {
        if (geteuid() != 0) return Macwp(args);
        args.insert(args.begin(), {"--reuid=65534", "--regid=65534", "--clear-groups", MACWP_CLI});
        return Macwp(args, "", "setpriv");
    };
    const std::string in = (dir_ / "in").string(), out = (dir_ / "in/out").string();
    Outcome r = run({"convert", "--to", "text", "-o", out, in});
    EXPECT_EQ(r.rc, 1) << r.err;
    EXPECT_EQ(Slurp(dir_ / "in/out/a.txt"), Slurp(fs::path(MACWP_SAMPLES) / "letter.txt"));
    for (const std::string &line :
         {in + "/out/old.wp: lies in the output folder " + out, in + "/locked: cannot be read: Permission denied",
          in + "/unreadable.wp: cannot be opened: Permission denied", "/" + part + ": cannot be read: File name too long",
          in + "/gone.wp: a symbolic link to nowhere.wp, which does not exist",
          in + "/linked: a symbolic link to a folder: not followed"})
        EXPECT_NE(r.err.find(line), std::string::npos) << line << "\n" << r.err;
    // Each told once, its path once.
    EXPECT_EQ(r.err.find(in + "/unreadable.wp: " + in), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("earlier.txt"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("1 converted, 0 skipped, 0 damaged, 5 failed, of 6 files"), std::string::npos) << r.err;

    // With --all the same, and an unreadable file is no longer passed over;
    // in the output folder only documents count.
    Outcome all = run({"convert", "--to", "text", "--all", "-o", out, in});
    EXPECT_EQ(all.rc, 1) << all.err;
    EXPECT_NE(all.err.find(in + "/unreadable.wp: cannot be opened: Permission denied"), std::string::npos) << all.err;
    EXPECT_EQ(all.err.find("unreadable.wp: cannot be opened: Permission denied: passed over"), std::string::npos);
    EXPECT_NE(all.err.find("0 converted, 1 skipped, 0 damaged, 5 failed, of 6 files"), std::string::npos) << all.err;

    fs::permissions(dir_ / "in/locked", fs::perms::owner_all);
    // The deep folders, removed one by one (their paths are too long for remove_all).
    std::function<void(int, const char *)> remove = [&](int at, const char *name) {
        int fd = openat(at, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
        if (fd < 0) {
            unlinkat(at, name, 0);
            return;
        }
        unlinkat(fd, "deep.wp", 0);
        remove(fd, part.c_str());
        close(fd);
        unlinkat(at, name, AT_REMOVEDIR);
    };
    int top = open((dir_ / "in").c_str(), O_RDONLY | O_DIRECTORY);
    remove(top, part.c_str());
    close(top);
}

// Files named on the command line are inputs wherever they stand, in the
// output folder too (a newcomer's `convert -o . *.wp`); the same file named
// twice is converted once.
TEST_F(NothingLost, FilesNamedAreInputsWhereverTheyStand) {
    Put("docs/a.wp", Doc().Text("a").Para().bytes());
    Put("docs/b.wp", Doc().Text("b").Para().bytes());
    const std::string docs = (dir_ / "docs").string();
    Outcome r = Macwp({"-c", "cd " + Quote(docs) + " && exec " + Quote(MACWP_CLI) + " convert --to text -o . *.wp ./a.wp"},
                      "", "/bin/sh");
    EXPECT_EQ(r.rc, 0) << r.err;
    EXPECT_EQ(r.err, "macwp: 2 converted, 0 skipped, 0 damaged, 0 failed, of 2 files\n");
    EXPECT_EQ(Slurp(dir_ / "docs/a.txt"), "a\n");
    EXPECT_EQ(Slurp(dir_ / "docs/b.txt"), "b\n");
    // A file in the output folder named three times, spelt three ways:
    // taken once.
    Outcome again = Macwp({"convert", "--to", "html", "-o", docs, docs + "/a.wp", docs + "/a.wp", dir_.string() + "/docs/../docs/a.wp"});
    EXPECT_EQ(again.rc, 0) << again.err;
    EXPECT_NE(again.err.find("1 converted, 0 skipped, 0 damaged, 0 failed, of 1 file\n"), std::string::npos) << again.err;
    EXPECT_TRUE(fs::exists(dir_ / "docs/a.html"));
}

// A run killed outright (SIGKILL, the OOM killer) leaves no temporary that
// stays: outputs are written as files with no name, and a run that writes
// into a folder removes the temporaries there whose process is gone (a
// living one's, a link of that name and other folders' are kept).
TEST_F(NothingLost, AKilledRunLeavesNoTemporaryBehind) {
    std::string doc = Put("big.wp", Large(3000, 'k'));
    const fs::path out = dir_ / "out";
    fs::create_directories(out);
    const std::string single = (out / "big.txt").string();
    ASSERT_EQ(Macwp({"text", doc, "-o", single}).rc, 0);
    const std::string whole = Slurp(single);
    for (int delayMs : {15, 60, 200}) {
        SCOPED_TRACE("SIGKILL after " + std::to_string(delayMs) + " ms");
        for (const std::vector<std::string> &args :
             {std::vector<std::string>{"text", doc, "-o", single},
              std::vector<std::string>{"convert", "--to", "html", "--force", "-o", out.string(), doc}}) {
            pid_t pid = Start(args);
            std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
            kill(pid, SIGKILL);
            Wait(pid);
            // The next run that writes into the folder leaves it clean.
            EXPECT_EQ(Macwp({"text", doc, "-o", single}).rc, 0);
            EXPECT_EQ(Temporaries(out), std::vector<std::string>{}) << args[0];
            EXPECT_EQ(Slurp(single), whole);
        }
    }
    // Planted temporaries: of a process that is gone, of this one (alive),
    // a link of the pattern, and one in a folder the run does not write.
    pid_t gone = fork();
    if (gone == 0) _exit(0);
    Wait(gone);
    const std::string dead = ".macwp-" + std::to_string(gone) + "-abcdefghij";
    const std::string alive = ".macwp-" + std::to_string(getpid()) + "-abcdefghij";
    const std::string deadLink = ".macwp-" + std::to_string(gone) + "-klmnopqrst";
    Put("out/" + dead, Doc().Text("leftover").bytes());
    const std::string deadManifest = ".macwp-" + std::to_string(gone) + "-0123abcd";  // a manifest's
    Put("out/" + deadManifest, Doc().Text("leftover").bytes());
    Put("out/" + alive, Doc().Text("in use").bytes());
    Put("other/" + dead, Doc().Text("not looked at").bytes());
    fs::create_symlink("big.txt", out / deadLink);
    Put("out/.notes.macwp-abcdefghij", Doc().Text("not ours").bytes());
    EXPECT_EQ(Macwp({"text", doc, "-o", single}).rc, 0);
    EXPECT_FALSE(fs::exists(out / dead));
    EXPECT_FALSE(fs::exists(out / deadManifest));
    EXPECT_TRUE(fs::exists(out / alive));
    EXPECT_TRUE(fs::is_symlink(out / deadLink));
    EXPECT_TRUE(fs::exists(out / ".notes.macwp-abcdefghij"));
    EXPECT_TRUE(fs::exists(dir_ / "other" / dead));
    // A batch looks at the folders it writes into, below the output folder too.
    Put("in/sub/s.wp", Doc().Text("s").Para().bytes());
    Put("batch/sub/" + dead, Doc().Text("leftover").bytes());
    Put("batch/" + dead, Doc().Text("not written into").bytes());
    Outcome batch = Macwp({"convert", "--to", "text", "-o", (dir_ / "batch").string(), (dir_ / "in").string()});
    EXPECT_EQ(batch.rc, 0) << batch.err;
    EXPECT_FALSE(fs::exists(dir_ / "batch/sub" / dead));
    EXPECT_TRUE(fs::exists(dir_ / "batch" / dead));
}

// A temporary's name does not grow with the output's: an output whose name
// is as long as the file system takes is written, new or replacing a file,
// by -o and by a batch.
TEST_F(NothingLost, ALongOutputNameIsWritten) {
    const std::string stem(245 - 5, 'n');
    std::string doc = Put(stem + ".wp", Doc().Text("long").Para().bytes());
    const fs::path named = dir_ / "o" / (stem + ".html");
    fs::create_directories(named.parent_path());
    for (int round = 0; round < 2; ++round) {  // new, then replacing
        Outcome r = Macwp({"html", doc, "-o", named.string()});
        EXPECT_EQ(r.rc, 0) << r.err;
        EXPECT_NE(Slurp(named).find(">long</p>"), std::string::npos);
        Outcome b = Macwp({"convert", "--to", "html", "--force", "-o", (dir_ / "b").string(), doc});
        EXPECT_EQ(b.rc, 0) << b.err;
        EXPECT_NE(Slurp(dir_ / "b" / (stem + ".html")).find(">long</p>"), std::string::npos);
    }
    EXPECT_EQ(Temporaries(dir_), std::vector<std::string>{});
}

TEST_F(NothingLost, MessagesSayWhatHappened) {
    // A group cut off by the end of a 13-byte file.
    std::string cut = Put("cut.wp", Doc().Text("abcdefgh").Byte(0xDF).BE32(0x10000000).bytes());
    Outcome c = Macwp({"text", cut});
    EXPECT_EQ(c.rc, 1);
    EXPECT_NE(c.err.find("a group runs past the end of the data (the file has 13 bytes)"), std::string::npos) << c.err;
    EXPECT_EQ(c.err.find("268435"), std::string::npos) << c.err;

    std::string doc = Put("d.wp", Doc().Text("one").Para().Text("two").Para().bytes());
    Outcome bare = Macwp({doc});
    EXPECT_EQ(bare.rc, 0) << bare.err;
    EXPECT_EQ(bare.out, "one\ntwo\n");
    Outcome piped = Macwp({"-"}, doc);
    EXPECT_EQ(piped.out, "one\ntwo\n");
    Outcome typo = Macwp({"txt", doc});
    EXPECT_EQ(typo.rc, 2);
    EXPECT_NE(typo.err.find("unknown command 'txt'; did you mean 'text'?"), std::string::npos) << typo.err;

    Outcome past = Macwp({"text", doc, "--paragraphs", "7-9"});
    EXPECT_EQ(past.rc, 1);
    EXPECT_EQ(past.out, "");
    EXPECT_NE(past.err.find("starts past its end"), std::string::npos) << past.err;
    for (const char *range : {"", "99999999999", "4294967295", "0", "3-2", "x"}) {
        Outcome bad = Macwp({"text", doc, "--paragraphs", range});
        EXPECT_EQ(bad.rc, 2) << range;
        EXPECT_NE(bad.err.find("1 <= A <= B <= 4294967294"), std::string::npos) << range << ": " << bad.err;
    }

    // A file full of errors: the first thousand are told, the rest counted.
    Doc errors;
    for (int i = 0; i < 1500; ++i) errors.Align(1, 0x00);
    Outcome many = Macwp({"text", Put("errors.wp", errors.bytes())});
    EXPECT_EQ(many.rc, 1);
    EXPECT_NE(many.err.find("and 500 more format errors\n"), std::string::npos) << many.err.substr(0, 200);
    EXPECT_EQ(std::count(many.err.begin(), many.err.end(), '\n'), 1001);

    Outcome nowhere = Macwp({"text", doc, "-o", (dir_ / "no/such/folder/x.txt").string()});
    EXPECT_EQ(nowhere.rc, 2);
    EXPECT_NE(nowhere.err.find("No such file or directory"), std::string::npos) << nowhere.err;
}

// A new output that must not replace anything (a batch without --force,
// kKeep; one whose name the batch saw free, kNew): a file or link that
// appears at its name while it is written is kept, the output is dropped,
// and nothing else is left in the folder.
// A MacBinary file of `version` (1, 2 or 3): the header for a data fork of
// `dataLength` bytes and `resource`, `data` padded to 128 bytes, and the
// resource fork.  The CRC is right unless `badCrc`.
std::vector<uint8_t> MacBinaryFile(int version, const std::vector<uint8_t> &data, const std::vector<uint8_t> &resource,
                                   bool badCrc = false, int64_t dataLength = -1) {
    std::vector<uint8_t> f(128, 0);
    const char name[] = "letter";
    f[1] = sizeof name - 1;
    std::memcpy(&f[2], name, sizeof name - 1);
    std::memcpy(&f[65], "WPD0", 4);
    const uint32_t lengths[2] = {dataLength < 0 ? static_cast<uint32_t>(data.size()) : static_cast<uint32_t>(dataLength),
                                 static_cast<uint32_t>(resource.size())};
    for (int fork = 0; fork < 2; ++fork)
        for (int i = 0; i < 4; ++i) f[83 + 4 * fork + i] = static_cast<uint8_t>(lengths[fork] >> (24 - 8 * i));
    if (version >= 2) {
        f[122] = version == 3 ? 130 : 129;
        f[123] = 129;
        if (version == 3) std::memcpy(&f[102], "mBIN", 4);
        const uint16_t crc =
            static_cast<uint16_t>(hostcore::Crc16Xmodem(std::span<const uint8_t>(f.data(), 124)) ^ (badCrc ? 1 : 0));
        f[124] = static_cast<uint8_t>(crc >> 8);
        f[125] = static_cast<uint8_t>(crc);
    }
    f.insert(f.end(), data.begin(), data.end());
    if (!resource.empty()) {
        f.resize((f.size() + 127) / 128 * 128, 0);
        f.insert(f.end(), resource.begin(), resource.end());
    }
    return f;
}

TEST_F(NothingLost, BehindAMacBinaryHeaderTheDocumentIsTheDataFork) {
    const std::vector<uint8_t> data = Doc().Text("Dear Sir,").Para().Bold().Text("yours").BoldOff().Para().bytes();
    // A resource fork that decodes as ten paragraphs of text.
    std::vector<uint8_t> resource;
    for (int i = 0; i < 10; ++i) {
        std::vector<uint8_t> line = Doc().Text("resource fork text " + std::to_string(i)).Para().bytes();
        resource.insert(resource.end(), line.begin(), line.end());
    }
    fs::create_directories(dir_ / "plain");
    const std::string plain = (dir_ / "plain/letter.wp").string();
    Spill(plain, data);
    struct Case {
        const char *what;
        std::vector<uint8_t> file;
        bool bounded;  // the data fork alone is decoded
    };
    const Case cases[] = {
        {"version I", MacBinaryFile(1, data, resource), true},
        {"version II", MacBinaryFile(2, data, resource), true},
        {"version III", MacBinaryFile(3, data, resource), true},
        {"version II without a resource fork", MacBinaryFile(2, data, {}), true},
        // A header the host cannot trust for its lengths: the filter steps
        // over 128 bytes and reads the rest, as it always did.
        {"version II with a bad CRC", MacBinaryFile(2, data, resource, /*badCrc=*/true), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        fs::create_directories(dir_ / "mb");
        const std::string doc = (dir_ / "mb/letter.wp").string();
        Spill(doc, c.file);
        Outcome text = Macwp({"text", doc});
        EXPECT_EQ(text.rc, 0) << text.err;
        EXPECT_EQ(text.out.find("resource fork") == std::string::npos, c.bounded) << text.out;
        if (!c.bounded) continue;
        EXPECT_EQ(text.out, "Dear Sir,\nyours\n");
        // Every format gives what the data fork alone gives.
        for (const char *format : {"html", "md", "docx", "odt", "events"}) {
            Outcome mine = Macwp({format, doc, "-o", (dir_ / "a.out").string()});
            Outcome alone = Macwp({format, plain, "-o", (dir_ / "b.out").string()});
            EXPECT_EQ(mine.rc, 0) << format << mine.err;
            if (std::string(format) == "events") {
                // The same calls; positions stay file positions, 128 bytes on.
                const std::string a = Slurp(dir_ / "a.out"), b = Slurp(dir_ / "b.out");
                EXPECT_EQ(std::count(a.begin(), a.end(), '\n'), std::count(b.begin(), b.end(), '\n'));
                EXPECT_EQ(a.find("resource"), std::string::npos);
                continue;
            }
            EXPECT_EQ(Slurp(dir_ / "a.out"), Slurp(dir_ / "b.out")) << format;
        }
        Outcome info = Macwp({"info", doc, "--json"});
        EXPECT_EQ(info.rc, 0) << info.err;
        nlohmann::json j = nlohmann::json::parse(info.out);
        EXPECT_EQ(j["paragraphs"], 2) << j;
        EXPECT_EQ(j["size"], c.file.size());
        // Standard input likewise.
        EXPECT_EQ(Macwp({"text", "-"}, doc).out, "Dear Sir,\nyours\n");
    }

    // An index made of the whole file (as before the fork was the bound)
    // fits no longer and is refused as an index of another document.
    const std::string doc = Put("idx/letter.wp", MacBinaryFile(2, data, resource, /*badCrc=*/true));
    ASSERT_EQ(Macwp({"index", doc, "-o", (dir_ / "idx/old.idx").string(), "--every", "1"}).rc, 0);
    Spill(doc, MacBinaryFile(2, data, resource));
    Outcome stale = Macwp({"text", doc, "--paragraphs", "2", "--index", (dir_ / "idx/old.idx").string()});
    EXPECT_EQ(stale.rc, 2);
    EXPECT_NE(stale.err.find("of another document"), std::string::npos) << stale.err;
    ASSERT_EQ(Macwp({"index", doc, "-o", (dir_ / "idx/new.idx").string(), "--every", "1"}).rc, 0);
    Outcome fresh = Macwp({"text", doc, "--paragraphs", "2", "--index", (dir_ / "idx/new.idx").string()});
    EXPECT_EQ(fresh.rc, 0) << fresh.err;
    EXPECT_EQ(fresh.out, "yours\n");

    // A data fork longer than the file: what there is, and the cut.
    const std::string cut = Put("cut/letter.wp", MacBinaryFile(2, data, {}, false, static_cast<int64_t>(data.size()) + 100));
    Outcome c = Macwp({"text", cut});
    EXPECT_EQ(c.rc, 1);
    EXPECT_EQ(c.out, "Dear Sir,\nyours\n");
    EXPECT_NE(c.err.find("ends inside its MacBinary data fork, which should run to byte " +
                         std::to_string(128 + data.size() + 99)),
              std::string::npos)
        << c.err;
}

// The document's end as the filter shows it: a cut inside a group or a
// region is reported, with where it should have run to, in every command's
// messages and status; what was decoded is kept.
TEST_F(NothingLost, ADocumentCutShortIsReportedAndKeepsWhatWasDecoded) {
    const std::vector<uint8_t> note = Doc().Text("Dear Sir,").Para().Note(Doc().Text("Received in May")).Text(" thanks").Para().bytes();
    const std::vector<uint8_t> header = Doc().HeaderFooter(Doc().Text("12 Mill Lane")).Text("body").Para().bytes();
    const std::vector<uint8_t> dropped = Doc().Text("ab").Dropped(0xC5, 10).Text("cd").Para().bytes();
    const std::vector<uint8_t> seeked = Doc().Text("ab").Dropped(0xE3, 150).Text("cd").Para().bytes();
    // A note of L = 27 whose font group steps over its length, without its
    // trailer, and main text behind it.
    std::vector<uint8_t> overran = Doc().Text("x").Para().Note(Doc().Text("ab").Font(3).Text("cd"), 0, 0, 27).bytes();
    overran.resize(overran.size() - 5);
    overran = Doc().Raw(overran).Text(" main").Para().bytes();
    // The note group starts behind "Dear Sir," and its break; L is at 1.
    const size_t noteAt = 10;
    ASSERT_EQ(note[noteAt], 0xE2);
    const size_t noteLast = noteAt + (size_t{note[noteAt + 3]} << 8 | note[noteAt + 4]) + 9;
    ASSERT_EQ(note[noteLast], 0xE2);
    const size_t headerLast = (size_t{header[3]} << 8 | header[4]) + 9;
    struct Case {
        const char *what;
        std::vector<uint8_t> bytes;
        size_t cutAt;
        std::string message;  // "" for a clean end
        std::string text;     // what the text keeps
    };
    const Case cases[] = {
        {"the note's text", note, noteAt + 28 + 4, "ends inside a note that should run to byte " + std::to_string(noteLast),
         "Dear Sir,\n[1]\n[note 1]\nRece\n[/note 1]\n"},
        {"the note's preamble", note, noteAt + 12, "ends inside a note that should run to byte " + std::to_string(noteLast), ""},
        // A length cut off reads as all ones: no end to tell; a 0xD1
        // group without its flag byte (at 5) is a header or a footer.
        {"the note's length", note, noteAt + 3, "ends inside a note whose length is cut off", ""},
        {"the header's length", header, 3, "ends inside a header or footer whose length is cut off", ""},
        {"the header's flag byte", header, 5,
         "ends inside a header or footer that should run to byte " + std::to_string(headerLast), ""},
        {"the header's text", header, 24 + 6, "ends inside a header that should run to byte " + std::to_string(headerLast),
         "[header]\n12 Mil\n[/header]\n"},
        {"the note's trailer", note, noteLast - 2, "ends inside a group that should run to byte " + std::to_string(noteLast), ""},
        {"a group read byte by byte", dropped, 5, "ends inside a group that should run to byte 11", "ab\n"},
        {"a group passed by a seek", seeked, 40, "ends inside a group that should run to byte 151", "ab\n"},
        {"between two tokens of the main text", note, noteLast + 3, "", "Dear Sir,\n[1] t\n[note 1]\nReceived in May\n[/note 1]\n"},
        {"the whole document", note, note.size(), "", ""},
        // Not cut, but a note whose font group steps over its length: the
        // main text after it is read as the note's.
        {"a note that runs past its length", overran, overran.size(), "ends inside a note that should have ended at byte 38",
         "x\n[1]\n[note 1]\nabcd main\n[/note 1]\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string doc = Put("cut.wp", std::vector<uint8_t>(c.bytes.begin(), c.bytes.begin() + static_cast<std::ptrdiff_t>(c.cutAt)));
        Outcome text = Macwp({"text", doc});
        EXPECT_EQ(text.rc, c.message.empty() ? 0 : 1) << text.err;
        if (!c.text.empty()) {
            EXPECT_EQ(text.out, c.text);
        }
        if (c.message.empty()) {
            EXPECT_EQ(text.err, "");
            continue;
        }
        EXPECT_EQ(text.err, "macwp: " + doc + ": the document " + c.message + "\n");
        for (const char *format : {"html", "md", "docx", "odt", "events"}) {
            Outcome r = Macwp({format, doc, "-o", (dir_ / "out").string()});
            EXPECT_EQ(r.rc, 1) << format;
            EXPECT_NE(r.err.find(c.message), std::string::npos) << format << r.err;
            EXPECT_TRUE(fs::exists(dir_ / "out")) << format;
        }
        Outcome info = Macwp({"info", doc, "--json"});
        EXPECT_EQ(info.rc, 1);
        nlohmann::json j = nlohmann::json::parse(info.out);
        ASSERT_EQ(j["cutShort"].size(), 1u) << j;
        EXPECT_NE(j["cutShort"][0].get<std::string>().find(c.message), std::string::npos) << j;
        Outcome readable = Macwp({"info", doc});
        EXPECT_NE(readable.out.find("cut short: the document " + c.message), std::string::npos) << readable.out;
    }

    // Events stay the filter's calls: the cut adds none.
    const std::string doc = Put("cut.wp", std::vector<uint8_t>(note.begin(), note.begin() + noteAt + 32));
    Outcome events = Macwp({"events", doc});
    EXPECT_EQ(events.rc, 1);
    std::istringstream lines(events.out);
    std::string line, last;
    while (std::getline(lines, line)) {
        EXPECT_EQ(line.rfind("{\"routine\":\"Emit", 0), 0u) << line;
        last = line;
    }
    EXPECT_NE(last.find("EmitBreak"), std::string::npos) << last;

    // The sample letter cut where the footer and the note are.
    const std::string letter = Slurp(fs::path(MACWP_SAMPLES) / "letter.wp");
    for (size_t at : {size_t{100}, size_t{230}}) {
        const std::string cut = Put("letter-cut.wp", std::vector<uint8_t>(letter.begin(), letter.begin() + static_cast<std::ptrdiff_t>(at)));
        Outcome r = Macwp({"text", cut});
        EXPECT_EQ(r.rc, 1) << at;
        EXPECT_NE(r.err.find("the document ends inside a "), std::string::npos) << r.err;
    }
    EXPECT_EQ(Macwp({"text", (fs::path(MACWP_SAMPLES) / "letter.wp").string()}).rc, 0);
}

TEST_F(NothingLost, AKeptOutputNeverReplacesAFileThatAppeared) {
    for (Existing existing : {Existing::kKeep, Existing::kNew}) {
        const fs::path dir = dir_ / (existing == Existing::kKeep ? "keep" : "new");
        SCOPED_TRACE(dir.filename().string());
        fs::create_directories(dir);
        const fs::path final = dir / "kept.txt";
        {
            OutputFile out(final.string(), existing);
            out.Write("new output");
            std::ofstream(final, std::ios::binary) << "written meanwhile";
            EXPECT_FALSE(out.Commit());
        }
        EXPECT_EQ(Slurp(final), "written meanwhile");
        {
            OutputFile out((dir / "linked.txt").string(), existing);
            out.Write("new output");
            fs::create_symlink("kept.txt", dir / "linked.txt");
            EXPECT_FALSE(out.Commit());
        }
        EXPECT_TRUE(fs::is_symlink(dir / "linked.txt"));
        EXPECT_EQ(Slurp(final), "written meanwhile");
        {
            const fs::path fresh = dir / "fresh.txt";
            OutputFile out(fresh.string(), existing);
            out.Write("whole");
            EXPECT_TRUE(out.Commit());
            EXPECT_EQ(Slurp(fresh), "whole");
            struct stat st {};
            ASSERT_EQ(::stat(fresh.c_str(), &st), 0);
            const mode_t mask = ::umask(0);
            ::umask(mask);
            EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
        }
        {
            OutputFile out((dir / "abandoned.txt").string(), existing);
            out.Write("never committed");
        }
        EXPECT_FALSE(fs::exists(dir / "abandoned.txt"));
        EXPECT_EQ(Temporaries(dir), std::vector<std::string>{});
        std::vector<std::string> names;
        for (const auto &entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"fresh.txt", "kept.txt", "linked.txt"}));
    }
}

}  // namespace
}  // namespace macwp::writers
