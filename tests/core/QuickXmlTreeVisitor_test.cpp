/*
 * Checks how QuickXmlTreeVisitor reads a parsed document. enter, enterFirstChild, next and leave
 * move a stack of frames over elements, and attr and value turn attribute text into bool, integer,
 * float, vector, matrix and string outputs. A missing attribute or child leaves the output as it
 * was. The cases pin down each conversion rule exactly, including partial reads of malformed text.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "Mat4f"
#include "Vec2f"
#include "Vec3f"
#include "Vec4f"
#include "core/PropertyTable.h"
#include "core/QuickXmlTreeVisitor.h"

namespace {

// A visitor over XML text that it parses itself; the text lives as long.
struct Visit {
    std::string text;
    QuickXmlTreeVisitor v;
    // text is declared before v, so it is built first and v's pointers into it stay valid for the
    // life of the Visit.
    explicit Visit(const std::string& t, PropertyTable* props = nullptr)
        : text(t), v(reinterpret_cast<const uint8_t*>(text.data()), text.size(), props, nullptr) {}
};

// Reads attribute "a" of <e a="..."/> with each reader type.
template <class T>
T readAttr(const std::string& value, T initial) {
    Visit d("<e a=\"" + value + "\"/>");
    d.v.enter("e");
    T out = initial;
    d.v.attr("a", &out);
    return out;
}

TEST(QuickXmlTreeVisitor, BoolAndIntegerRules) {
    struct B {
        const char* text;
        bool result;
    } bools[] = {{"1", true},  {"true", true}, {"TRUE", false}, {"yes", false},
                 {"0", false}, {"", false},    {" true", false}};
    // Only "1" and exactly "true" read as true; other case, other words, empty text or a leading
    // space read as false, and each output is written since it starts opposite to the result.
    for (const B& c : bools) EXPECT_EQ(readAttr<bool>(c.text, !c.result), c.result) << c.text;

    struct I {
        const char* text;
        int result;
    } ints[] = {{" -42x", -42}, {"+5", 0}, {"0x10", 0}, {"2147483648", -2147483647 - 1}, {"", 0}, {"12 3", 12}};
    // Leading spaces are skipped and digits are read until the first non-digit; a + or a hex
    // prefix gives 0, and 2147483648 reads as -2147483648.
    for (const I& c : ints) EXPECT_EQ(readAttr<int>(c.text, 7), c.result) << c.text;
    // "-1" read as unsigned gives 4294967295, and int64_t reads values beyond 32 bits in either
    // sign.
    EXPECT_EQ(readAttr<unsigned>("-1", 0u), 4294967295u);
    EXPECT_EQ(readAttr<int64_t>("-9000000000", 0), -9000000000LL);
    EXPECT_EQ(readAttr<int64_t>("4294967296", 0), 4294967296LL);
}

TEST(QuickXmlTreeVisitor, FloatRule) {
    struct F {
        const char* text;
        float result;
    } cases[] = {{"3.25", 3.25f}, {"1e5", 1.0f}, {".5", 0.5f}, {"-.5", -0.5f}, {"5.", 5.0f},
                 {"1.2.3", 1.2f}, {"abc", 0.0f}, {"", 0.0f},   {"  7", 7.0f}};
    // There is no exponent ("1e5" gives 1), a dot may lead or trail, a second dot ends the number,
    // and leading spaces are skipped.
    for (const F& c : cases) EXPECT_FLOAT_EQ(readAttr<float>(c.text, 9.0f), c.result) << c.text;
    // A lone minus gives zero with its sign bit set.
    float minus = readAttr<float>("-", 9.0f);
    EXPECT_EQ(minus, 0.0f);
    EXPECT_TRUE(std::signbit(minus));
}

TEST(QuickXmlTreeVisitor, VectorRule) {
    struct V {
        const char* text;
        Vec4f result;
        int n;
    } cases[] = {
        {"1 2 3", {1, 2, 3, 0}, 3},   {"1,2,3", {1, 2, 3, 0}, 3},   {"1, 2, 3", {1, 2, 3, 0}, 3},
        {"1  2  3", {1, 2, 3, 0}, 3}, {"1", {1, 0, 0, 0}, 3},       {"1 2 3 4", {1, 2, 0, 0}, 2},
        {"1-2", {1, 2, 0, 0}, 2},     {"1 , 2", {1, 0, 0, 0}, 2},   {"1\t2", {1, 2, 0, 0}, 2},
        {"1,\t2", {1, 0, 0, 0}, 2},   {"1 2 3 4", {1, 2, 3, 4}, 4}, {"0.5 -1.5 2 .25", {0.5f, -1.5f, 2, 0.25f}, 4},
    };
    // Components may be separated by one space, runs of spaces, a comma, a comma and a space, or a
    // tab, and a minus starts the next component. "1 , 2" and "1,\t2" stop after the first number.
    // Missing components become 0 and extra ones are ignored.
    for (const V& c : cases) {
        Visit d(std::string("<e a=\"") + c.text + "\"/>");
        d.v.enter("e");
        if (c.n == 2) {
            Vec2f out(9, 9);
            d.v.attr("a", &out);
            EXPECT_TRUE(out.x == c.result.x && out.y == c.result.y) << c.text;
        } else if (c.n == 3) {
            Vec3f out(9, 9, 9);
            d.v.attr("a", &out);
            EXPECT_TRUE(out.x == c.result.x && out.y == c.result.y && out.z == c.result.z) << c.text;
        } else {
            Vec4f out(9, 9, 9, 9);
            d.v.attr("a", &out);
            EXPECT_TRUE(out.x == c.result.x && out.y == c.result.y && out.z == c.result.z && out.w == c.result.w)
                << c.text;
        }
    }
}

TEST(QuickXmlTreeVisitor, MissingAttributeLeavesOutputAndFirstOfTwoWins) {
    Visit d("<e a=\"1\" a=\"2\"/>");
    ASSERT_TRUE(d.v.enter("e"));
    int a = 5, b = 5;
    String s("keep");
    // attr returns the visitor so reads chain; of two attributes named a the first wins, and the
    // missing ones leave b and s unchanged.
    d.v.attr("a", &a).attr("b", &b).attr("missing", &s);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 5);
    EXPECT_EQ(s, "keep");
    const char* text = nullptr;
    size_t length = 99;
    // The pointer and length form leaves both untouched when the name is missing, and otherwise
    // points at the value text with its length.
    d.v.attr("missing", &text, &length);
    EXPECT_EQ(text, nullptr);
    EXPECT_EQ(length, 99u);
    d.v.attr("a", &text, &length);
    EXPECT_EQ(std::string(text, length), "1");
}

TEST(QuickXmlTreeVisitor, EmptyNameFindsTextAttribute) {
    std::string src = "key = value\n";
    QuickXmlDocument doc(reinterpret_cast<const uint8_t*>(src.data()), src.size(), QuickXmlDocument::KeyValue, 0);
    QuickXmlTreeVisitor v(doc, nullptr, nullptr);
    ASSERT_TRUE(v.enter("key"));
    String s;
    // The empty name finds the unnamed attribute that a key = value line produces.
    v.attr("", &s);
    EXPECT_EQ(s, "value");
}

TEST(QuickXmlTreeVisitor, WalkingChildren) {
    Visit d("<r><a/><b/><a i=\"2\"/></r>");
    ASSERT_EQ(d.v.state(), QuickXmlDocument::Complete);
    ASSERT_TRUE(d.v.enter("r"));
    std::string names;
    // enterFirstChild pushes a frame placed before the first child, so each next call, starting
    // with the first, lands on the next child.
    ASSERT_TRUE(d.v.enterFirstChild());
    while (d.v.next()) names += std::string(d.v.name().c_str()) + ",";
    d.v.leave();
    EXPECT_EQ(names, "a,b,a,");
    EXPECT_EQ(d.v.frames.size(), 2u);
    EXPECT_EQ(d.v.name(), "r");

    // enter reaches the first of two; next walks on whatever the names
    ASSERT_TRUE(d.v.enter("a"));
    EXPECT_EQ(d.v.frames.last().index, 0);
    ASSERT_TRUE(d.v.next());
    EXPECT_EQ(d.v.name(), "b");
    ASSERT_TRUE(d.v.next());
    int i = 0;
    d.v.attr("i", &i);
    EXPECT_EQ(i, 2);
    EXPECT_FALSE(d.v.next());
    d.v.leave();

    ASSERT_TRUE(d.v.enter("b"));
    // b has no children, so enterFirstChild and enter both fail without pushing a frame.
    EXPECT_FALSE(d.v.enterFirstChild());
    EXPECT_EQ(d.v.frames.size(), 3u);
    EXPECT_FALSE(d.v.enter("x"));
    EXPECT_EQ(d.v.frames.size(), 3u);
    d.v.leave();
    d.v.leave();
    d.v.leave();
    d.v.leave();  // more than entered: nothing happens
    EXPECT_EQ(d.v.frames.size(), 0u);
    // With every frame popped, next and enter fail and the name is empty.
    EXPECT_FALSE(d.v.next());
    EXPECT_FALSE(d.v.enter("r"));
    EXPECT_EQ(d.v.name(), "");
}

TEST(QuickXmlTreeVisitor, DeepStackGrowsPastInlineFrames) {
    std::string text;
    for (int i = 0; i < 15; ++i) text += "<n>";
    for (int i = 0; i < 15; ++i) text += "</n>";
    Visit d(text);
    for (int i = 0; i < 15; ++i) ASSERT_TRUE(d.v.enter("n")) << i;
    // Fifteen nested elements plus the document frame give sixteen frames; the innermost n has no
    // child, so one more enter fails.
    EXPECT_EQ(d.v.frames.size(), 16u);
    EXPECT_FALSE(d.v.enter("n"));
}

TEST(QuickXmlTreeVisitor, NextForgetsRememberedName) {
    Visit d("<r><a name=\"x\"/><b/></r>");
    d.v.enter("r");
    d.v.enterFirstChild();
    d.v.next();
    String n;
    d.v.attr("name", &n);
    // Reading the attribute leaves the frame holding a name of length 1, that of "x"; moving on
    // with next clears it.
    EXPECT_EQ(d.v.frames.last().nameLength, 1u);
    d.v.next();
    EXPECT_EQ(d.v.frames.last().nameLength, 0u);
}

TEST(QuickXmlTreeVisitor, ChildValues) {
    Visit d(
        "<e><f value=\"2.5\"/><i value=\"-3\"/><s value=\"@{p}\"/><b value=\"true\"/>"
        "<v x=\"1\" z=\"3\" value=\"7 7 7\"/><w value=\"4 5 6\"/><none/>"
        "<m value=\"1,2,3,4,5,6,7,8,9,10,11,12,13\"/><f value=\"9\"/></e>");
    PropertyTable props;
    props.get("p")->value = "5";
    d.v.properties = &props;
    ASSERT_TRUE(d.v.enter("e"));
    float f = 0;
    int i = 0;
    unsigned u = 0;
    bool b = false;
    String s;
    // value reads the child's value attribute; the first f is used, and "-3" read as unsigned
    // gives 4294967293.
    d.v.value("f", &f).value("i", &i).value("i", &u).value("b", &b).value("s", &s);
    EXPECT_EQ(f, 2.5f);
    EXPECT_EQ(i, -3);
    EXPECT_EQ(u, 4294967293u);
    EXPECT_TRUE(b);
    EXPECT_EQ(s, "@{p}");  // never expanded
    float fromRef = 1;
    // "@{p}" is not expanded even though a property table is set, so it reads as the float 0.
    d.v.value("s", &fromRef);
    EXPECT_EQ(fromRef, 0.0f);

    Vec3f v(0, 8, 0);
    // A vector child reads its x, y and z attributes when it has any, keeping components that are
    // missing (y stays 8) and ignoring value; w, having none, is read from value.
    d.v.value("v", &v);
    EXPECT_TRUE(v.x == 1 && v.y == 8 && v.z == 3);
    Vec3f w;
    d.v.value("w", &w);
    EXPECT_TRUE(w.x == 4 && w.y == 5 && w.z == 6);
    Vec2f untouched(3, 4);
    // A child with no attributes and a missing child both leave the output unchanged.
    d.v.value("none", &untouched).value("absent", &untouched);
    EXPECT_TRUE(untouched.x == 3 && untouched.y == 4);
    Mat4f m;
    d.v.value("m", &m);
    EXPECT_EQ(m.m[0], 1.0f);
    EXPECT_EQ(m.m[12], 13.0f);
    // Thirteen numbers fill the first thirteen entries and m[15] comes out 0.
    EXPECT_EQ(m.m[15], 0.0f);
}

TEST(QuickXmlTreeVisitor, ToStringAndPrint) {
    Visit d("<r a=\"1\"><c/></r>");
    // With no element entered the text is empty; once entered, the current element is rendered
    // with four-space indentation, and print writes the same text to stdout.
    EXPECT_EQ(d.v.toString(), "");
    d.v.enter("r");
    EXPECT_EQ(d.v.toString(), "<r a=\"1\">\n    <c/>\n</r>\n");
    testing::internal::CaptureStdout();
    d.v.print();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "<r a=\"1\">\n    <c/>\n</r>\n");
}

TEST(QuickXmlTreeVisitor, StateOfBrokenDocument) {
    Visit broken("<a><b></c></a>");
    // state() reports the parse state of the document the visitor was built over.
    EXPECT_EQ(broken.v.state(), QuickXmlDocument::Error);
    Visit cut("<a x=\"1\"");
    EXPECT_EQ(cut.v.state(), QuickXmlDocument::Incomplete);
}

}  // namespace
