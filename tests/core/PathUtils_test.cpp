/*
 * Checks joinPath, which resolves a relative path against the folder of a base path. A "name:"
 * prefix on either path is put back in front, with the relative path's prefix taking precedence,
 * and each ".." is folded into the component before it in a single pass. The base and relative
 * strings must come back unchanged.
 */
#include <gtest/gtest.h>

#include "CoreTest.h"
#include "core/PathUtils.h"

namespace {

TEST(PathUtils, JoinPath) {
    struct Case {
        const char* base;
        const char* relative;
        const char* expected;
    };
    const Case cases[] = {
        {"common:scenes/ui.xml", "ui_logic.xml", "common:scenes/ui_logic.xml"},
        {"shaders/", "quad.vert", "shaders/quad.vert"},
        {"localized/en/", "ui:images/a.png", "ui:localized/en/images/a.png"},
        {"common:localized/en/", "ui:a.png", "ui:localized/en/a.png"},  // relative's prefix wins
        {"common:a/b/c.xml", "../d.xml", "common:a/d.xml"},
        {"common:a/b/c.xml", "../../d.xml", "common:a/../d.xml"},  // one pass only
        {"a/b/c/x.xml", "../../d.xml", "a/b/../d.xml"},
        {"x/y.xml", "../../z", "../z"},
        {"x.xml", "y.xml", "y.xml"},
        {"a/x.xml", "", "a"},
        {"common:x.xml", "", "common:"},
        {"a/x.xml", "..", ""},
        {"", "../x", "../x"},
        {"", "ui:./a//b", "ui:./a//b"},
        {"a/x.xml", "./b", "a/./b"},
        {"a/x.xml", "/b", "a//b"},
        {"a/x.xml", "b/", "a/b/"},
        {"/abs/x.xml", "y", "/abs/y"},
        {"a//x.xml", "y", "a//y"},
        {"a/x.xml", "b:c:d", "b:a/c:d"},  // only the first ':' starts the path
        {"m:a/x.xml", "b/../c", "m:a/c"},
        {"a/b/x.xml", "../../../../c", "a/../c"},  // a ".." at i is removed with the one after it
    };
    for (const Case& c : cases) {
        const String base(c.base), relative(c.relative);
        // For "common:a/b/c.xml" and "../d.xml", the base folder is a/b/, appending gives
        // a/b/../d.xml, the ".." removes b, and the prefix returns: common:a/d.xml.
        EXPECT_EQ(joinPath(base, relative), c.expected) << "base '" << c.base << "', relative '" << c.relative << "'";
        EXPECT_EQ(base, c.base);
        EXPECT_EQ(relative, c.relative);
    }
}

TEST(PathUtils, ManyComponents) {
    // More components than the inline room of the component list.
    String base("a/b/c/d/e/f/g/h/i/j/k/l/file.xml");
    // Twelve base folders plus m/n/o/p are joined, and the ".." removes only p.
    EXPECT_EQ(joinPath(base, "m/n/o/p/../q.xml"), "a/b/c/d/e/f/g/h/i/j/k/l/m/n/o/q.xml");
}

}  // namespace
