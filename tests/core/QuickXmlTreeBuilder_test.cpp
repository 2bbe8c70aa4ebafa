/*
 * Tests QuickXmlTreeBuilder, which adds elements and attributes to a QuickXmlDocument through
 * enter, attr, value and leave, and QuickXmlTree, which pairs a document with a builder and a
 * visitor over one root element. attr writes each typed value as text on the open element, while
 * value adds a named child element that a QuickXmlTreeVisitor can read back. Writes with no open
 * element are logged to stderr and dropped. reset keeps the root element and reuses released
 * nodes, so rebuilding every frame settles into fixed storage.
 */
#include <gtest/gtest.h>

#include <string>

#include "DocTestUtil.h"
#include "Mat4f"
#include "TestSupport.h"
#include "Vec2f"
#include "Vec3f"
#include "Vec4f"
#include "core/PropertyTable.h"
#include "core/QuickXmlTree.h"
#include "core/QuickXmlTreeBuilder.h"
#include "core/QuickXmlTreeVisitor.h"

namespace {

TEST(QuickXmlTreeBuilder, ResultDocument) {
    QuickXmlDocument doc;
    QuickXmlTreeBuilder b(doc);
    b.enter("result");
    b.attr("score", String("3-2")).attr("id", String("x\"y"));
    b.leave();
    EXPECT_EQ(dumpTree(doc.root()), "(result{score=3-2;id=x\"y})");
    // The same tree printed as JSON, with the quote inside id escaped.
    EXPECT_EQ(str(doc.toString(QuickXmlDocument::Json)), "{\"result\": { \"score\": \"3-2\", \"id\": \"x\\\"y\"}}");
}

TEST(QuickXmlTreeBuilder, TypedTexts) {
    QuickXmlDocument doc;
    QuickXmlTreeBuilder b(doc);
    b.enter("e");
    // attr returns the builder, so calls chain; floats are written with five decimals and vectors
    // as components separated by spaces.
    b.attr("b", true)
        .attr("i", -3)
        .attr("l", int64_t(-9000000000LL))
        .attr("u", 3000000000u)
        .attr("f", 1.5f)
        .attr("v2", Vec2f(1, 2))
        .attr("v3", Vec3f(1, 2, 3))
        .attr("v4", Vec4f(1, 2, 3.25f, 4))
        .attr("s", "text");
    EXPECT_EQ(dumpTree(doc.root()),
              "(e{b=true;i=-3;l=-9000000000;u=3000000000;f=1.50000;v2=1.00000 2.00000;"
              "v3=1.00000 2.00000 3.00000;v4=1.00000 2.00000 3.25000 4.00000;s=text})");
}

TEST(QuickXmlTreeBuilder, ValuesAreChildrenAndReadBack) {
    QuickXmlDocument doc;
    QuickXmlTreeBuilder b(doc);
    Mat4f m;
    for (int i = 0; i < 16; ++i) m.m[i] = float(i) * 0.5f;
    b.enter("o");
    // value writes a Vec2f as a child with x and y attributes, and scalars and Mat4f as a child
    // with one value attribute, the matrix comma-separated; the attr in the chain still lands on
    // o.
    b.value("size", Vec2f(3, 4)).attr("after", 1).value("u", 4000000000u).value("on", false).value("m", m);
    EXPECT_EQ(dumpTree(doc.root()),
              "(o{after=1}(size{x=3.00000;y=4.00000} u{value=4000000000} on{value=false} "
              "m{value=0.00000,0.50000,1.00000,1.50000,2.00000,2.50000,3.00000,3.50000,4.00000,4.50000,5.00000,"
              "5.50000,6.00000,6.50000,7.00000,7.50000}))");
    // A visitor over the same document reads the children back, and the matrix comes back exactly.
    QuickXmlTreeVisitor v(doc, nullptr, nullptr);
    v.enter("o");
    Vec2f size;
    unsigned u = 0;
    Mat4f back;
    v.value("size", &size).value("u", &u).value("m", &back);
    EXPECT_TRUE(size.x == 3 && size.y == 4);
    EXPECT_EQ(u, 4000000000u);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(back.m[i], m.m[i]);
}

TEST(QuickXmlTreeBuilder, LeaveWithoutElementAndDeepNesting) {
    QuickXmlDocument doc;
    QuickXmlTreeBuilder b(doc);
    // leave with nothing open does nothing; each enter adds a frame, and after leaving every frame
    // the next enter adds a second top-level element.
    b.leave();
    for (int i = 0; i < 11; ++i) EXPECT_TRUE(b.enter("n"));
    EXPECT_EQ(b.frames.size(), 11u);
    for (int i = 0; i < 12; ++i) b.leave();
    b.enter("second");
    EXPECT_EQ(doc.root()->children.size(), 2u);
}

TEST(QuickXmlTreeBuilder, WritingWithNoOpenElementIsLoggedAndSkipped) {
    QuickXmlDocument doc;
    QuickXmlTreeBuilder b(doc);
    kvtest::StderrCapture capture;
    // The log line names the attribute, and neither the attribute nor the child is added anywhere.
    b.attr("x", 1).value("y", 2);
    std::string log = capture.text();
    EXPECT_NE(log.find("QuickXmlTreeBuilder: attribute \"x\" written with no open element"), std::string::npos);
    EXPECT_TRUE(doc.root()->attributes.empty());
    EXPECT_TRUE(doc.root()->children.empty());
}

TEST(QuickXmlTreeBuilder, CopyAttrCopiesRawText) {
    std::string src = "<e a=\"@{p}\" empty=\"\"/>";
    PropertyTable props;
    props.get("p")->value = "1";
    QuickXmlTreeVisitor from(reinterpret_cast<const uint8_t*>(src.data()), src.size(), &props, nullptr);
    from.enter("e");
    QuickXmlDocument doc;
    QuickXmlTreeBuilder b(doc);
    b.enter("copy");
    // copyAttr copies the stored text "@{p}" as written, without expanding it through the source's
    // property table; an empty or missing attribute adds nothing.
    b.copyAttr("a", from).copyAttr("empty", from).copyAttr("missing", from);
    EXPECT_EQ(dumpTree(doc.root()), "(copy{a=@{p}})");
}

TEST(QuickXmlTree, RootElementBuildResetAndContext) {
    PropertyTable props;
    props.get("w")->value = "640";
    VariableRegistry vars;
    std::string src = "<p/>";
    QuickXmlTreeVisitor parent(reinterpret_cast<const uint8_t*>(src.data()), src.size(), &props, &vars);

    // Built on a parent visitor, the tree shares the parent's property table and variable
    // registry, and its visitor starts on the root element named Quads.
    QuickXmlTree tree(&parent, "Quads");
    EXPECT_EQ(tree.visitor.propertyTable(), &props);
    EXPECT_EQ(tree.visitor.variables(), &vars);
    EXPECT_EQ(tree.visitor.name(), "Quads");
    tree.builder.attr("width", "@{w}");
    tree.builder.enter("q");
    tree.builder.leave();
    int width = 0;
    // The visitor expands @{w} to 640 through the property table, while the document keeps the
    // unexpanded text.
    tree.visitor.attr("width", &width);
    EXPECT_EQ(width, 640);
    EXPECT_EQ(dumpTree(tree.document.root()), "(Quads{width=@{w}}(q))");

    QuickXmlNode* before = tree.document.root()->children[0];
    // reset clears the root element's children and attributes but keeps the element, leaving the
    // visitor with two frames (document and Quads) and the builder with one.
    tree.reset();
    EXPECT_EQ(dumpTree(tree.document.root()), "(Quads)");
    EXPECT_EQ(tree.visitor.name(), "Quads");
    EXPECT_EQ(tree.visitor.frames.size(), 2u);
    EXPECT_EQ(tree.builder.frames.size(), 1u);
    // released nodes are reused
    QuickXmlNode* after = tree.document.root()->children[0];
    // The new child is either the released node itself or comes from a pool that has only one
    // block.
    EXPECT_TRUE(after == before || tree.document.pool.blockTable.size() == 1u);
    tree.builder.attr("again", 1);
    int again = 0;
    tree.visitor.attr("again", &again);
    EXPECT_EQ(again, 1);

    // With no parent there is no property table and no variable registry.
    QuickXmlTree alone(nullptr, "X");
    EXPECT_EQ(alone.visitor.propertyTable(), nullptr);
    EXPECT_EQ(alone.visitor.variables(), nullptr);
}

TEST(QuickXmlTree, RebuildingEveryFrameReachesSteadyState) {
    QuickXmlTree tree(nullptr, "Anim");
    for (int frame = 0; frame < 50; ++frame) {
        tree.reset();
        for (int i = 0; i < 30; ++i) {
            tree.builder.enter("k");
            tree.builder.attr("t", float(i));
            tree.builder.leave();
        }
    }
    // Fifty rebuilds of thirty children end with a single arena block and at most three pool
    // blocks.
    EXPECT_EQ(tree.document.arena.blocks.size(), 1u);
    EXPECT_LE(tree.document.pool.blockTable.size(), 3u);
}

}  // namespace
