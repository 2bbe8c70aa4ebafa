// tools/shadergen.py, which writes the package's shader variants from their
// family sources at build time: which lines each variant keeps, what its
// settings put in, and the faults that stop the build before a file is
// written.
#include <dirent.h>
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "TarWriter.h"
#include "TestSupport.h"

using kvtest::TempDir;

namespace {

// KV_SHADERGEN must be a string literal, since it is joined to "python3 " at compile time.
kvtest::ToolRun shadergen(const std::string& args) { return kvtest::runTool("python3 " KV_SHADERGEN, args); }

// Entries starting with '.' are skipped, which drops "." and ".."; a directory that cannot be
// opened counts as 0, which is what the faulty-family test expects when no output directory is
// made.
int filesIn(const std::string& dir) {
    int n = 0;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.') ++n;
        closedir(d);
    }
    return n;
}

// In the first case both.frag has look=punch and palette, so the punch-and-palette branch wins
// over the later plain punch one, and plain.frag, with no settings, falls to %else.
TEST(shadergen, WritesEachVariantFromItsFamily) {
    const struct {
        const char* name;
        const char* family;
        std::vector<std::pair<const char*, const char*>> files;
    } cases[] = {
        {"a branch per look, the first true one taken",
         "%variant flat.frag look=flat\n%variant both.frag look=punch palette\n%variant punch.frag look=punch\n"
         "%variant plain.frag\n"
         "%if look==flat\nflat\n%elif look==punch and palette\npunch palette\n%elif look==punch\npunch\n"
         "%else\nplain\n%endif\nend\n",
         {{"flat.frag", "flat\nend\n"},
          {"both.frag", "punch palette\nend\n"},
          {"punch.frag", "punch\nend\n"},
          {"plain.frag", "plain\nend\n"}}},
        {"a nested branch inside a dropped one stays dropped",
         "%variant a.vert tess\n%variant b.vert ocean\n"
         "%if tess\n%if ocean\nboth\n%else\ntess only\n%endif\n%elif ocean\n%if tess\nnever\n%endif\nocean only\n"
         "%endif\n",
         {{"a.vert", "tess only\n"}, {"b.vert", "ocean only\n"}}},
        {"not, or, != and parentheses; 0 counts as unset",
         "%variant a.frag pass=colors\n%variant b.frag pass=forward ocean=0\n"
         "%if not ocean and (pass!=forward or ocean)\nchannel\n%endif\n%if pass==\"forward\"\nforward\n%endif\n",
         {{"a.frag", "channel\n"}, {"b.frag", "forward\n"}}},
        {"notes dropped, the version line first, the name and quoted values put in",
         "%variant planet.tes title=\"the ocean\"\n%%\n%% a note\n#version 400 core\n// \"%{name}\": %{title}\n"
         "#ifdef GL_ES\n#endif",
         {{"planet.tes", "#version 400 core\n// \"planet\": the ocean\n#ifdef GL_ES\n#endif"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        // dir.write returns the full path of the family file, passed as the last argument.
        kvtest::ToolRun r = shadergen("--out " + dir.path() + "/out " + dir.write("family.in", c.family));
        ASSERT_EQ(r.status, 0) << r.err;
        // An exact count checks that no file beyond the listed variants is written.
        EXPECT_EQ(filesIn(dir.path() + "/out"), int(c.files.size()));
        for (const auto& f : c.files) EXPECT_EQ(kvtest::readFile(dir.path() + "/out/" + f.first), f.second) << f.first;
    }
}

TEST(shadergen, RefusesAFaultyFamilyAndWritesNothing) {
    const struct {
        const char* name;
        std::vector<const char*> families;
        const char* error;
    } cases[] = {
        {"an %if left open",
         {"%variant a.frag\nx\n%if tess\ny\n"},
         "family0.in: variant a.frag, line 3: %if without %endif"},
        {"an %endif too many", {"%variant a.frag\n%endif\n"}, "line 2: %endif without %if"},
        {"an %else too many", {"%variant a.frag\n%else\n"}, "line 2: %else without %if"},
        {"an unknown directive", {"%variant a.frag\n%include b\n"}, "line 2: unknown directive \"%include\""},
        {"a setting the variant lacks", {"%variant a.frag\n// %{colour}\n"}, "%{colour} is not set for this variant"},
        {"a condition cut short", {"%variant a.frag\n%if look==\n%endif\n"}, "ends too early"},
        {"a condition with words left over", {"%variant a.frag\n%if tess ocean\n%endif\n"}, "\"ocean\" is left over"},
        {"no variant", {"x\n"}, "family0.in: no %variant line"},
        {"a variant without a stage", {"%variant planet\n"}, "\"planet\" is not a shader file name"},
        {"a file made by two families", {"%variant a.frag\n", "%variant a.frag\n"}, "a.frag is already made by"},
        {"a variant named like a hand-written file", {"%variant lit.vert\n"}, "lit.vert is also a hand-written file"},
        {"a good family before a faulty one",
         {"%variant a.frag\nx\n", "%variant b.frag\n%if\n%endif\n"},
         "family1.in: variant b.frag, line 2: a condition is empty"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        // A hand-written lit.vert in the sources folder is what the variant named lit.vert
        // collides with.
        dir.write("sources/lit.vert", "void main() {}\n");
        std::string args = "--out " + dir.path() + "/out --sources " + dir.path() + "/sources";
        // Families are written as family0.in, family1.in and so on, the names the expected errors
        // cite.
        for (size_t i = 0; i < c.families.size(); ++i)
            args += " " + dir.write("family" + std::to_string(i) + ".in", c.families[i]);
        kvtest::ToolRun r = shadergen(args);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(c.error), std::string::npos) << r.err;
        // Even in the last case, where the first family is good, nothing is written because a
        // later one is faulty.
        EXPECT_EQ(filesIn(dir.path() + "/out"), 0);
    }
}

}  // namespace
