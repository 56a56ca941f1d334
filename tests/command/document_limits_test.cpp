// What a format cannot hold is a limit of the document, said as such (exit
// 1, the limit named), and what a writer keeps per distinct thing stays
// bounded: a DOCX file holds at most 65,528 headers and footers (each a
// part of a zip of at most 65,535); ODT's styles for the distinct
// paragraph formats keep memory flat however many there are.
#include <sys/resource.h>

#include "command_fixture.h"
#include "support/doc_builder.h"

namespace macwp::writers {
namespace {

using test::Doc;

// `count` headers, one before each paragraph: each starts a section.
std::vector<uint8_t> Headers(size_t count) {
    Doc d;
    for (size_t i = 0; i < count; ++i) d.HeaderFooter(Doc().Text("h" + std::to_string(i)), 0).Text("x").Para();
    return d.bytes();
}

class DocumentLimits : public CommandTest {
protected:
    std::string Run(const std::string &shell) {
        const std::string cmd = "/bin/sh -c " + Quote(shell + " >" + Quote((dir_ / "piped").string()));
        EXPECT_EQ(std::system(cmd.c_str()), 0) << shell;
        return Slurp(dir_ / "piped");
    }
};

TEST_F(DocumentLimits, ADocxFileHoldsAtMost65528HeadersAndFooters) {
    const std::string many = Put("many.wp", Headers(65529));
    const std::string out = (dir_ / "many.docx").string();
    Outcome r = Macwp({"docx", many, "-o", out});
    EXPECT_EQ(r.rc, 1) << r.err;
    EXPECT_NE(r.err.find("more than 65,528 headers and footers, the most a DOCX file holds"), std::string::npos)
        << r.err;
    EXPECT_FALSE(fs::exists(out));
    // ODT has no such limit.
    r = Macwp({"odt", many, "-o", (dir_ / "many.odt").string()});
    EXPECT_EQ(r.rc, 0) << r.err;
    EXPECT_EQ(Run("unzip -p " + Quote((dir_ / "many.odt").string()) +
                  " styles.xml | grep -o '<style:master-page ' | wc -l"),
              "65529\n");

    // At the limit the file has every part: 65,535 entries, a zip's most.
    const std::string most = Put("most.wp", Headers(65528));
    r = Macwp({"docx", most, "-o", out});
    EXPECT_EQ(r.rc, 0) << r.err;
    EXPECT_EQ(Run("unzip -Z1 " + Quote(out) + " | wc -l"), "65535\n");
}

TEST_F(DocumentLimits, OdtMemoryStaysFlatWhateverTheNumberOfParagraphFormats) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "an address-space limit does not go with AddressSanitizer";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    GTEST_SKIP() << "an address-space limit does not go with AddressSanitizer";
#endif
#endif
    // 40,000 paragraphs, each with its own set of 30 tab stops (4 MB):
    // their styles took 250 MB when every distinct set stayed known.
    Doc d;
    for (uint32_t i = 0; i < 40000; ++i) {
        std::vector<std::pair<int, uint16_t>> stops;
        for (int k = 0; k < 30; ++k)
            stops.push_back({k % 4, static_cast<uint16_t>(k == 0 ? 1 + i % 30000 : k == 1 ? 1 + i / 30000 : 3000 + k * 40)});
        d.Tabs(stops).Text("p" + std::to_string(i)).Para();
    }
    const std::string doc = Put("formats.wp", d.bytes());
    const std::string out = (dir_ / "formats.odt").string();
    Outcome r = Macwp({"odt", doc, "-o", out});
    ASSERT_EQ(r.rc, 0) << r.err;
    // Under 150 MB of address space it converts the same.
    const std::string limited = Run("ulimit -v 150000; " + Quote(MACWP_CLI) + " odt " + Quote(doc) + " -o " +
                                    Quote((dir_ / "limited.odt").string()) + " 2>&1; echo $?");
    EXPECT_EQ(limited, "0\n");
    EXPECT_TRUE(Slurp(dir_ / "limited.odt") == Slurp(out)) << "the same ODT under the limit";
    // Every paragraph is there in order, each with a style that is defined.
    const char *check =
        "import re, sys, zipfile\n"
        "x = zipfile.ZipFile(sys.argv[1]).read('content.xml').decode()\n"
        "texts = [int(t) for t in re.findall(r'<text:p text:style-name=\"P[0-9]+\">p([0-9]+)<', x)]\n"
        "used = set(re.findall(r'text:style-name=\"(P[0-9]+)\"', x))\n"
        "defined = set(re.findall(r'<style:style style:name=\"(P[0-9]+)\"', x))\n"
        "print(texts == list(range(40000)), used <= defined)\n";
    std::ofstream(dir_ / "check.py") << check;
    EXPECT_EQ(Run(Quote(MACWP_PYTHON) + " " + Quote((dir_ / "check.py").string()) + " " + Quote(out)),
              "True True\n");
}

}  // namespace
}  // namespace macwp::writers
