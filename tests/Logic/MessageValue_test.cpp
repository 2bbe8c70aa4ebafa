/*
 * Tests MessageValue, the word array with a type tag that carries message payloads, and
 * parseMessageSpec, which turns text such as "name,1,2.5" into a name plus appended words. Values
 * are built either with the append and set calls or by pushing words and assigning the type
 * directly. They are then checked through the raw words, the type tag, toText and toString. In
 * these tests the type tags are 0 for empty, 1 for text, 2 for integers, 3 for unsigned, 6 for
 * floats and 8 for mixed, and floats are stored as fixed point with 4096 per unit.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "Logic/MessageValue.h"

namespace {

// Copies the stored words into a std::vector so EXPECT_EQ can compare them with literal lists.
std::vector<int32_t> wordsOf(const MessageValue& v) { return std::vector<int32_t>(v.words.begin(), v.words.end()); }

// Builds the words a text argument should produce: each char goes through int8_t, so bytes above
// 0x7F become negative words, matching what appendString stores.
std::vector<int32_t> textWords(const char* s) {
    std::vector<int32_t> out;
    for (const char* p = s; *p; ++p) out.push_back(int32_t(int8_t(*p)));
    return out;
}

std::vector<int32_t> concat(std::vector<int32_t> a, const std::vector<int32_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct SpecCase {
    const char* text;
    const char* name;
    std::vector<int32_t> words;
    uint32_t type;
};

// Floats scale by 4096: 0.5 gives 2048, 1.25 gives 5120, and -0.3 gives -1228.8, truncated toward
// zero to -1228. Floats alone give type 6, and mixed with integers they give type 8, while "1f"
// without a point stays the integer 1. A name starting "SM:" with a quoted argument gets a leading
// word 1 and type 8, but an integer argument gets no extra word. Empty arguments between commas
// and non-numeric text both become 0.
TEST(MessageSpec, ParsesTextForms) {
    const SpecCase cases[] = {
        {"ui:run", "ui:run", {}, 0},
        {"system:gamelevel,3", "system:gamelevel", {3}, 2},
        {"fade,0.5,1.25f", "fade", {2048, 5120}, 6},
        {"x,1,2.5", "x", {1, 10240}, 8},
        {"say,'hello, world'", "say", textWords("hello, world"), 1},
        {"SM:intro:goto,'start'", "SM:intro:goto", concat({1}, textWords("start")), 8},
        {"name,", "name", {}, 0},
        {"name,1,", "name", {1, 0}, 2},
        {"name,,2", "name", {0, 2}, 2},
        {"name,''", "name", {}, 1},
        {"name,'", "name", {}, 1},
        {"name,'abc", "name", textWords("ab"), 1},
        {"name,'abc',2", "name", textWords("abc',"), 1},
        {"name,1f", "name", {1}, 2},
        {"name,.5", "name", {2048}, 6},
        {"name,-0.3", "name", {-1228}, 6},
        {"name,abc", "name", {0}, 2},
        {"SM:x:goto,'s'", "SM:x:goto", {1, 115}, 8},
        {"SM:x:goto,2", "SM:x:goto", {2}, 2},
        {",5", "", {5}, 2},
    };
    for (const SpecCase& c : cases) {
        String name;
        MessageValue v;
        parseMessageSpec(c.text, name, v);
        EXPECT_STREQ(name.c_str(), c.name) << c.text;
        EXPECT_EQ(wordsOf(v), c.words) << c.text;
        EXPECT_EQ(v.type, c.type) << c.text;
    }
}

// Parsing appends to what the value already holds: 7 is followed by 4096 for 1.0, giving the mixed
// type 8. A spec with no arguments only replaces the name and leaves both words in place.
TEST(MessageSpec, AppendsToTheGivenValue) {
    String name;
    MessageValue v;
    v.appendInt(7);
    parseMessageSpec("a,1.0", name, v);
    EXPECT_EQ(wordsOf(v), (std::vector<int32_t>{7, 4096}));
    EXPECT_EQ(v.type, 8u);
    parseMessageSpec("b", name, v);
    EXPECT_STREQ(name.c_str(), "b");
    EXPECT_EQ(v.size(), 2u);
}

struct TextCase {
    uint32_t type;
    std::vector<int32_t> words;
    const char* text;
};

// Integer words print as 4-digit hex, or as text when the rows use printable codes. Type 8 with a
// leading priority word prints only its text and appends "[prio n]" unless n is 1. The rows also
// pin that a type 8 value with two text words falls back to hex, and that an empty value prints
// nothing.
TEST(MessageValue, DebugText) {
    const TextCase cases[] = {
        {2, {3, 10}, "2: 0003 000a"},
        {6, {6144}, "6: 1.500000"},
        {1, textWords("hello"), "1: hello"},
        {2, {104, 101, 108, 108, 111}, "2: hello"},
        {8, {1, 97, 98, 99}, "abc"},
        {8, {2, 97, 98, 99}, "abc [prio 2]"},
        {8, {0, 97, 98, 99}, "abc [prio 0]"},
        {8, {1, 97, 98}, "8: 0001 0061 0062"},
        {3, {-1}, "3: ffffffff"},
        {1, textWords("abcd"), "1: abcd"},
        {2, {1, 2}, "2: 0001 0002"},
        {0, {}, ""},
    };
    for (const TextCase& c : cases) {
        MessageValue v;
        for (int32_t w : c.words) v.words.push_back(w);
        v.type = c.type;
        EXPECT_STREQ(v.toText().c_str(), c.text);
    }
}

// Once a float joins an int, later int appends keep the mixed type 8. setString switches to type 1
// but leaves the earlier word 5 in place. Appending an empty string adds no word yet still moves
// type 3 to 8.
TEST(MessageValue, TypeRuleAcrossAppends) {
    MessageValue a;
    a.appendInt(1);
    a.appendFloat(1.0f);
    EXPECT_EQ(a.type, 8u);
    a.appendInt(2);
    EXPECT_EQ(a.type, 8u);

    MessageValue b;
    b.appendFloat(1.0f);
    b.appendFloat(2.0f);
    EXPECT_EQ(b.type, 6u);

    MessageValue c;
    c.appendInt(5);
    c.setString("hi");
    EXPECT_EQ(c.type, 1u);
    EXPECT_EQ(wordsOf(c), (std::vector<int32_t>{5, 'h', 'i'}));

    MessageValue d(7u);
    EXPECT_EQ(d.type, 3u);
    d.appendUInt(8);
    EXPECT_EQ(d.type, 3u);
    d.appendString("");
    EXPECT_EQ(d.type, 8u);
    EXPECT_EQ(d.size(), 2u);
}

// toString(i) turns the words from index i onward into bytes, so starting one word in drops the
// first byte, and any start at or past the end gives an empty string. Only the low byte of each
// word is kept: 0x141 yields 'A', and 0x100 yields an embedded NUL that still counts toward the
// length of 3.
TEST(MessageValue, TextBytesRoundTrip) {
    MessageValue v;
    v.appendString("\xC3\xA9");
    EXPECT_EQ(wordsOf(v), (std::vector<int32_t>{-61, -87}));
    EXPECT_STREQ(v.toString(0).c_str(), "\xC3\xA9");
    EXPECT_STREQ(v.toString(1).c_str(), "\xA9");
    EXPECT_TRUE(v.toString(2).isEmpty());
    EXPECT_TRUE(v.toString(9).isEmpty());

    MessageValue z;
    z.words.push_back(0x141);
    z.words.push_back(0x100);
    z.words.push_back('b');
    String s = z.toString(0);
    ASSERT_EQ(s.length(), 3u);
    EXPECT_EQ(s.c_str()[0], 'A');
    EXPECT_EQ(s.c_str()[1], '\0');
    EXPECT_EQ(s.c_str()[2], 'b');
}

// -524288 times 4096 lands exactly on INT32_MIN, and NaN stores 0. getFloat divides by 4096 again
// and returns 1.5 at the end.
TEST(MessageValue, FixedPointEncoding) {
    struct {
        float x;
        int32_t word;
    } cases[] = {
        {0.5f, 2048},
        {-0.3f, -1228},
        {1.0f / 4096.0f, 1},
        {-524288.0f, INT32_MIN},
        {524287.99f, int32_t(524287.99f * 4096.0f)},
        // Beyond the encoding: saturated, not wrapped or undefined.
        {524288.0f, INT32_MAX},
        {1e30f, INT32_MAX},
        {-1e30f, INT32_MIN},
        {std::numeric_limits<float>::infinity(), INT32_MAX},
        {-std::numeric_limits<float>::infinity(), INT32_MIN},
        {std::nanf(""), 0},
    };
    for (const auto& c : cases) {
        MessageValue v;
        v.appendFloat(c.x);
        EXPECT_EQ(v.words[0], c.word) << c.x;
        EXPECT_EQ(v.type, 6u);
    }
    MessageValue v;
    v.appendFloat(1.5f);
    EXPECT_FLOAT_EQ(v.getFloat(0), 1.5f);
}

// Assignment copies b's single word (2.0 times 4096 is 8192) and clears the slots a used beyond
// it. The test reads those slots through words.data directly.
TEST(MessageValue, CopyZeroesWordsPastTheNewCount) {
    MessageValue a;
    for (int i = 0; i < 5; ++i) a.appendInt(i + 10);
    MessageValue b;
    b.appendFloat(2.0f);
    a = b;
    EXPECT_EQ(wordsOf(a), (std::vector<int32_t>{8192}));
    EXPECT_EQ(a.type, 6u);
    EXPECT_EQ(a.words.data[1], 0);
    EXPECT_EQ(a.words.data[4], 0);
}

// Reading a float at index 1 of a one-word value must abort with an assertion whose text contains
// "< next".
TEST(MessageValueDeathTest, GetFloatPastTheEnd) {
    MessageValue v;
    v.appendInt(1);
    EXPECT_DEATH(v.getFloat(1), "< next");
}

}  // namespace
