/*
 * Runs the doctool program on small files written to a temporary folder and checks its exit status
 * and output. The first line of output is "state: Complete", "Incomplete" or "Error". The
 * rewritten document follows, unless "--to none" is given or the document fails. A broken document
 * exits with 1. A missing or non-regular file, an unknown option value and a failed check exit
 * with 2, and --help exits with 0. The --check switch adds a "round trip: same" line when the
 * reparsed output matches.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <string>

#include "TarWriter.h"
#include "TestSupport.h"

using kvtest::TempDir;

namespace {

kvtest::ToolRun doctool(const std::string& args) { return kvtest::runTool(KV_DOCTOOL, args); }

TEST(doctool, WritesXmlBackWithState) {
    TempDir dir;
    std::string f = dir.write("scene.xml",
                              "<?xml version=\"1.0\"?>\n<!-- a scene -->\n<scene name=\"s\">\n"
                              "  <camera fov=\"60\" note=\"a &amp; b\"/>\n</scene>\n");
    kvtest::ToolRun r = doctool(f);
    EXPECT_EQ(r.status, 0);
    // The XML declaration and comment are dropped, indentation becomes four spaces, and the
    // "&amp;" entity is written back unchanged.
    EXPECT_EQ(r.out, "state: Complete\n<scene name=\"s\">\n    <camera fov=\"60\" note=\"a &amp; b\"/>\n</scene>\n");
}

TEST(doctool, ReportsBrokenDocuments) {
    TempDir dir;
    struct Case {
        const char* name;
        const char* text;
        const char* state;
    } cases[] = {
        {"mismatch.xml", "<a><b></c></a>", "state: Error\nstopped at byte 8 (line 1, column 9)\n"},
        {"mismatch_lines.xml", "<a>\n  <b>\n  </c>\n</a>\n", "state: Error\nstopped at byte 14 (line 3, column 5)\n"},
        {"cut.xml", "<a x=\"1\"", "state: Incomplete\nstopped at byte 8 (line 1, column 9)\n"},
        {"cut.json", "{\"a\": {", "state: Incomplete\nstopped at byte 7 (line 1, column 8)\n"},
    };
    for (const Case& c : cases) {
        kvtest::ToolRun r = doctool("--to none " + dir.write(c.name, c.text));
        EXPECT_EQ(r.status, 1) << c.name;
        EXPECT_EQ(r.out, c.state) << c.name;
    }
    EXPECT_EQ(doctool(dir.path() + "/missing.xml").status, 2);
    EXPECT_EQ(doctool("--to yaml x.xml").status, 2);
    kvtest::ToolRun help = doctool("--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("usage: doctool"), std::string::npos);
}

// Round trips through the tool for every input format.
// A FIFO waits for a writer and /dev/zero never ends: both are refused at
// once as not regular files.
TEST(doctool, SpecialFilesAreRefused) {
    TempDir dir;
    std::string fifo = dir.path() + "/fifo.xml";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& file : {fifo, std::string("/dev/zero")}) {
        // "timeout 60" bounds the run in case the tool ever opens the FIFO or reads /dev/zero.
        kvtest::ToolRun r = kvtest::runTool(std::string("timeout 60 ") + KV_DOCTOOL, file);
        EXPECT_EQ(r.status, 2) << file;
        EXPECT_NE(r.err.find("doctool: \"" + file + "\" is not a regular file"), std::string::npos) << r.err;
    }
}

TEST(doctool, RoundTripsEveryFormat) {
    TempDir dir;
    struct Case {
        const char* name;
        const char* text;
        const char* args;
    } cases[] = {
        {"ui.xml", "<ui><panel name=\"p\" text=\"&lt;b&gt; &quot;q&quot;\"><label/><label x=\"1\"/></panel></ui>", ""},
        {"reply.json",
         "{\"status\": \"ok\", \"rank\": -3, \"none\": null, \"list\": [{\"s\": \"a\\\\b\\n\"}, \"x\", []], \"o\": {}}",
         ""},
        {"build.prop", "build.tag = release\nbuild.fingerprint = k/v:1\n", ""},
        {"ui2.xml", "<ui a=\"1\"><b/></ui>", "--to json"},
    };
    for (const Case& c : cases) {
        kvtest::ToolRun r = doctool(std::string("--check ") + c.args + " " + dir.write(c.name, c.text));
        EXPECT_EQ(r.status, 0) << c.name << "\n" << r.out;
        // "state: Complete\n" is exactly 16 characters.
        EXPECT_EQ(r.out.substr(0, 16), "state: Complete\n") << c.name;
        EXPECT_NE(r.out.find("round trip: same\n"), std::string::npos) << c.name << "\n" << r.out;
    }
}

TEST(doctool, JsonOutputOfResultDocument) {
    TempDir dir;
    // "--format json" makes the .txt file parse as JSON despite its extension.
    kvtest::ToolRun r =
        doctool("--format json " + dir.write("reply.txt", "{\"result\": {\"score\": \"3-2\", \"gl\": \"a\\\"b\"}}"));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "state: Complete\n{ \n    \"result\": { \"score\": \"3-2\", \"gl\": \"a\\\"b\"}}");
}

}  // namespace
