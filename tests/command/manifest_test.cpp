// A batch's manifest: a record of every document with the hashes of what
// went in and came out (checked against coreutils' sha256sum), a re-run
// that keeps only what is unchanged, --verify, the lines on standard
// output, and the lines so far put in place when the batch is interrupted.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <thread>

#include <nlohmann/json.hpp>

#include "command_fixture.h"
#include "support/doc_builder.h"

namespace macwp::writers {
namespace {

using nlohmann::json;
using test::Doc;

std::string Sha256Sum(const fs::path &file) {
    std::string cmd = "sha256sum " + Quote(file.string());
    std::FILE *p = popen(cmd.c_str(), "r");
    char digest[65] = {};
    const size_t n = std::fread(digest, 1, 64, p);
    pclose(p);
    return std::string(digest, n);
}

std::vector<json> Lines(const std::string &text) {
    std::vector<json> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(json::parse(line));
    return lines;
}

// The records by relative path.
std::map<std::string, json> ByRelative(const std::vector<json> &lines) {
    std::map<std::string, json> out;
    for (const json &l : lines)
        if (l.contains("verdict")) out[l["relative"].get<std::string>()] = l;
    return out;
}

class Manifest : public CommandTest {
protected:
    void SetUp() override {
        CommandTest::SetUp();
        Put("in/plain.wp", Doc().Text("Plain ").Bold().Text("text").BoldOff().Para().bytes());
        // A 0xFB group whose closing byte is wrong: the format error at byte 6.
        Put("in/sub/damaged.wp", Doc().Text("one").Align(1, 0x00).Text("two").Para().bytes());
        Put("in/mac.wp", Doc().Text("behind a header").Para().MacBinary());
        in_ = (dir_ / "in").string();
        out_ = (dir_ / "out").string();
        manifest_ = (dir_ / "out" / "manifest.jsonl").string();
    }
    Outcome Convert(std::vector<std::string> more = {}) {
        std::vector<std::string> args{"convert", "--to", "text", "-o", out_, "--manifest", manifest_};
        args.insert(args.end(), more.begin(), more.end());
        args.push_back(in_);
        return Macwp(args);
    }
    std::string in_, out_, manifest_;
};

TEST_F(Manifest, RecordsEveryDocumentWithItsHashesAndVerdict) {
    Outcome r = Convert();
    EXPECT_EQ(r.rc, 1) << r.err;  // one document is damaged
    std::vector<json> lines = Lines(Slurp(manifest_));
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0]["manifest"], 1);
    EXPECT_EQ(lines[0]["macwp"], MACWP_VERSION_TEXT);
    EXPECT_EQ(lines[0]["options"]["to"], "text");
    // The options' keys in the order written (the man page's).
    std::vector<std::string> keys;
    const std::string text = Slurp(manifest_);
    const nlohmann::ordered_json first = nlohmann::ordered_json::parse(text.substr(0, text.find('\n')));
    for (const auto &[key, value] : first["options"].items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"to", "output", "inputs", "force", "strict", "body_only", "pdfa",
                                              "all", "ext", "jobs"}));
    EXPECT_EQ(lines[0]["options"]["pdfa"], false);
    EXPECT_TRUE(lines[0]["filter"].contains("build"));
    EXPECT_TRUE(lines[0]["started"].get<std::string>().ends_with("Z"));

    std::map<std::string, json> rec = ByRelative(lines);
    ASSERT_EQ(rec.size(), 3u);
    for (const auto &[relative, j] : rec) {
        SCOPED_TRACE(relative);
        const fs::path input = dir_ / "in" / relative;
        EXPECT_EQ(j["input"], input.string());
        EXPECT_EQ(j["input_size"], fs::file_size(input));
        EXPECT_EQ(j["input_sha256"], Sha256Sum(input));
        const fs::path output = j["output"].get<std::string>();
        EXPECT_EQ(j["output_size"], fs::file_size(output));
        EXPECT_EQ(j["output_sha256"], Sha256Sum(output));
        EXPECT_EQ(Slurp(output), Macwp({"text", input.string()}).out);
        EXPECT_TRUE(j["seconds"].is_number());
    }
    EXPECT_EQ(rec["plain.wp"]["verdict"], "converted");
    EXPECT_EQ(rec["plain.wp"]["reason"], nullptr);
    EXPECT_EQ(rec["plain.wp"]["macbinary"], nullptr);
    EXPECT_EQ(rec["plain.wp"]["first_error"], nullptr);
    EXPECT_EQ(rec["sub/damaged.wp"]["verdict"], "damaged");
    EXPECT_EQ(rec["sub/damaged.wp"]["format_errors"], 1);
    EXPECT_EQ(rec["sub/damaged.wp"]["first_error"]["message"], "format error at byte 6");
    EXPECT_EQ(rec["sub/damaged.wp"]["first_error"]["position"], 6);
    EXPECT_EQ(rec["sub/damaged.wp"]["reason"], "format error at byte 6");
    EXPECT_EQ(rec["mac.wp"]["macbinary"]["name"], "Document");
    EXPECT_EQ(rec["mac.wp"]["macbinary"]["modified"], "1904-01-01T00:00:00");
}

TEST_F(Manifest, ARerunRemakesOnlyWhatChanged) {
    ASSERT_EQ(Convert().rc, 1);
    std::map<std::string, json> first = ByRelative(Lines(Slurp(manifest_)));
    // Unchanged: everything kept, with the recorded hashes.
    Convert();
    std::map<std::string, json> again = ByRelative(Lines(Slurp(manifest_)));
    for (const auto &[relative, j] : again) {
        EXPECT_EQ(j["verdict"], "kept") << relative;
        EXPECT_EQ(j["output_sha256"], first[relative]["output_sha256"]) << relative;
        EXPECT_EQ(j["input_sha256"], first[relative]["input_sha256"]) << relative;
    }
    // A changed input, a changed output and a missing one are made again,
    // without --force; the rest is kept.
    Put("in/plain.wp", Doc().Text("Plain, changed").Para().bytes());
    const fs::path mac = first["mac.wp"]["output"].get<std::string>();
    const fs::path damaged = first["sub/damaged.wp"]["output"].get<std::string>();
    Spill(mac, {'x'});
    fs::remove(damaged);
    Convert();
    std::map<std::string, json> third = ByRelative(Lines(Slurp(manifest_)));
    EXPECT_EQ(third["plain.wp"]["verdict"], "converted");
    EXPECT_NE(third["plain.wp"]["input_sha256"], first["plain.wp"]["input_sha256"]);
    EXPECT_EQ(third["mac.wp"]["verdict"], "converted");
    EXPECT_EQ(third["mac.wp"]["output_sha256"], first["mac.wp"]["output_sha256"]);
    EXPECT_EQ(third["sub/damaged.wp"]["verdict"], "damaged");
    EXPECT_TRUE(fs::exists(damaged));
    EXPECT_EQ(Slurp(dir_ / "out" / "plain.txt"), "Plain, changed\n");
}

TEST_F(Manifest, SaysWhetherItsPdfsArePdfA) {
    auto pdf = [&](std::vector<std::string> more) {
        std::vector<std::string> args{"convert", "--to", "pdf", "-o", out_, "--manifest", manifest_};
        args.insert(args.end(), more.begin(), more.end());
        args.push_back(in_);
        Outcome r = Macwp(args);
        EXPECT_NE(r.rc, 2) << r.err;
        std::vector<json> lines = Lines(Slurp(manifest_));
        EXPECT_FALSE(lines.empty());
        return lines;
    };
    const fs::path plainIn = dir_ / "in" / "plain.wp", plainOut = dir_ / "out" / "plain.pdf";
    std::vector<json> a = pdf({"--pdfa"});
    EXPECT_EQ(a[0]["options"]["to"], "pdf");
    EXPECT_EQ(a[0]["options"]["pdfa"], true);
    std::map<std::string, json> archived = ByRelative(a);
    ASSERT_EQ(archived.size(), 3u);
    EXPECT_EQ(Slurp(plainOut), Macwp({"pdf", "--pdfa", plainIn.string()}).out);
    EXPECT_NE(Slurp(plainOut).find("<pdfaid:part>1</pdfaid:part>"), std::string::npos);
    // The same again: kept.
    for (const auto &[relative, j] : ByRelative(pdf({"--pdfa"}))) EXPECT_EQ(j["verdict"], "kept") << relative;
    // Plain PDF into the same folder: the PDF/A files the manifest records
    // are not kept as if they were plain, though their hashes match; and
    // back again.
    std::vector<json> b = pdf({});
    EXPECT_EQ(b[0]["options"]["pdfa"], false);
    for (const auto &[relative, j] : ByRelative(b)) {
        EXPECT_NE(j["verdict"], "kept") << relative;
        EXPECT_NE(j["output_sha256"], archived[relative]["output_sha256"]) << relative;
    }
    EXPECT_EQ(Slurp(plainOut), Macwp({"pdf", plainIn.string()}).out);
    std::vector<json> c = pdf({"--pdfa"});
    EXPECT_EQ(c[0]["options"]["pdfa"], true);
    for (const auto &[relative, j] : ByRelative(c)) {
        EXPECT_NE(j["verdict"], "kept") << relative;
        EXPECT_EQ(j["output_sha256"], archived[relative]["output_sha256"]) << relative;
    }
    // PDF/A is PDF: another format with --pdfa is refused, as `html --pdfa` is.
    const std::string other = (dir_ / "other").string();
    for (std::vector<std::string> args : {std::vector<std::string>{"convert", "--to", "html", "--pdfa", "-o", other, in_},
                                          std::vector<std::string>{"html", "--pdfa", plainIn.string()}}) {
        Outcome refused = Macwp(args);
        EXPECT_EQ(refused.rc, 2) << args[0];
        EXPECT_NE(refused.err.find("--pdfa"), std::string::npos) << refused.err;
    }
    EXPECT_FALSE(fs::exists(other));
}

TEST_F(Manifest, RemakesWhatARunWithOrWithoutBodyOnlyMade) {
    auto html = [&](std::vector<std::string> more) {
        std::vector<std::string> args{"convert", "--to", "html", "-o", out_, "--manifest", manifest_};
        args.insert(args.end(), more.begin(), more.end());
        args.push_back(in_);
        Outcome r = Macwp(args);
        EXPECT_NE(r.rc, 2) << r.err;
        return ByRelative(Lines(Slurp(manifest_)));
    };
    const fs::path plainIn = dir_ / "in" / "plain.wp", plainOut = dir_ / "out" / "plain.html";
    std::map<std::string, json> bodies = html({"--body-only"});
    ASSERT_EQ(bodies.size(), 3u);
    EXPECT_EQ(Slurp(plainOut), Macwp({"html", "--body-only", plainIn.string()}).out);
    for (const auto &[relative, j] : html({"--body-only"})) EXPECT_EQ(j["verdict"], "kept") << relative;
    // Without --body-only into the same folder: what the manifest records
    // is made again, though the files and their hashes match the record.
    for (const auto &[relative, j] : html({})) EXPECT_NE(j["verdict"], "kept") << relative;
    EXPECT_EQ(Slurp(plainOut), Macwp({"html", plainIn.string()}).out);
    for (const auto &[relative, j] : html({})) EXPECT_EQ(j["verdict"], "kept") << relative;
}

TEST_F(Manifest, VerifyNamesWhatIsMissingOrChanged) {
    Convert();
    Outcome ok = Macwp({"convert", "--verify", "--manifest", manifest_});
    EXPECT_EQ(ok.rc, 0) << ok.err;
    const std::string plain = (dir_ / "out" / "plain.txt").string();
    const std::string mac = (dir_ / "out" / "mac.txt").string();
    Spill(plain, {'x'});
    fs::remove(mac);
    Outcome bad = Macwp({"convert", "--verify", "--manifest", manifest_});
    EXPECT_EQ(bad.rc, 1);
    EXPECT_NE(bad.err.find(plain + ": differs from its record"), std::string::npos) << bad.err;
    EXPECT_NE(bad.err.find(mac + ": missing"), std::string::npos) << bad.err;
    EXPECT_EQ(bad.out, "");  // nothing was converted
    EXPECT_FALSE(fs::exists(mac));
    EXPECT_EQ(Macwp({"convert", "--verify", "--manifest", (dir_ / "none.jsonl").string()}).rc, 2);
}

TEST_F(Manifest, StreamsToStandardOutputAndFailsWhereItCannotBeWritten) {
    Outcome r = Macwp({"convert", "--to", "text", "-o", out_, "--manifest", "-", in_});
    std::vector<json> lines = Lines(r.out);
    ASSERT_EQ(lines.size(), 4u) << r.out;
    EXPECT_EQ(lines[0]["manifest"], 1);
    EXPECT_EQ(ByRelative(lines).size(), 3u);
    // Under a regular file no folder can be made: an environment error.
    Put("file", {'x'});
    Outcome bad = Macwp({"convert", "--to", "text", "-o", out_, "--manifest", (dir_ / "file" / "m.jsonl").string(), in_});
    EXPECT_EQ(bad.rc, 2);
    EXPECT_NE(bad.err.find("manifest"), std::string::npos) << bad.err;
}

TEST_F(Manifest, AnInterruptedBatchPutsTheLinesSoFarInPlace) {
    // Enough large documents that the batch is still running when stopped.
    std::string big;
    for (int i = 0; i < 4000; ++i) big += "A line of text that goes on for a while, paragraph " + std::to_string(i) + "\n";
    for (int i = 0; i < 40; ++i) Put("in/big" + std::to_string(i) + ".wp", std::vector<uint8_t>(big.begin(), big.end()));
    // Stopped once the first output is in place, and once the fifth is:
    // the batch is under way then, however slowly the machine starts it.
    for (size_t outputsBefore : {1u, 5u}) {
        SCOPED_TRACE(outputsBefore);
        fs::remove_all(dir_ / "out");
        pid_t pid = fork();
        if (pid == 0) {
            std::vector<std::string> args{MACWP_CLI, "convert", "--to", "html", "-j", "1", "-o", out_,
                                          "--manifest", manifest_, in_};
            std::vector<char *> argv;
            for (std::string &a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            freopen("/dev/null", "w", stderr);
            execv(argv[0], argv.data());
            _exit(127);
        }
        auto outputs = [&] {
            size_t n = 0;
            std::error_code ec;
            for (fs::directory_iterator it(dir_ / "out", ec), end; !ec && it != end; it.increment(ec))
                n += it->path().extension() == ".html" ? 1 : 0;
            return n;
        };
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (outputs() < outputsBefore && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        kill(pid, SIGINT);
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(fs::exists(manifest_));
        std::vector<json> lines = Lines(Slurp(manifest_));  // every line whole
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(lines.front()["manifest"], 1);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the batch ended before it was stopped";
        EXPECT_EQ(lines.back()["stopped"], "SIGINT");
        EXPECT_LT(lines.size(), 2u + 40u);  // the first line, the records so far, the stop line
        for (const auto &[relative, j] : ByRelative(lines))
            EXPECT_EQ(j["output_sha256"], Sha256Sum(j["output"].get<std::string>())) << relative;
        // No temporary of the manifest is left beside it.
        for (const auto &e : fs::directory_iterator(dir_ / "out"))
            EXPECT_EQ(e.path().filename().string().rfind(".macwp-", 0), std::string::npos) << e.path();
    }
}

}  // namespace
}  // namespace macwp::writers
