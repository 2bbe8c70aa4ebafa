/*
 * Tests String, which holds text either in a 25-byte inline buffer (fixedData) or in a heap
 * buffer. Its next field counts the bytes in use, including the trailing NUL, and cap is the
 * capacity. The storage tests trace next and cap through construction, copying, moving, assignment
 * and appending. Later tests cover format and assignFormat, substring, wildcard matching,
 * splitting, tokenizing, joining and number parsing. The helper texts converts a Vector<String> to
 * std::string so gtest can compare and print whole lists, and isInline tells which buffer a string
 * is using.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CoreTest.h"
#include "String"

namespace {

using kvtest::assertionText;

std::vector<std::string> texts(const Vector<String>& v) {
    std::vector<std::string> out;
    // The copy uses the explicit length, so embedded NULs are kept.
    for (const String& s : v) out.push_back(std::string(s.c_str(), s.length()));
    return out;
}

// A string is inline exactly when data points at its own fixedData.
bool isInline(const String& s) { return s.data == s.fixedData; }

TEST(String, ConstructionStorage) {
    struct Case {
        const char* text;
        uint64_t next;
        uint64_t cap;
    };
    const std::string s24(24, 'x'), s25(25, 'y'), s60(60, 'z');
    // next is the length plus 1. Up to 24 characters, next stays at or below 25 and fits inline.
    // At 25 characters, next is 26 and cap doubles to 50. At 60 characters, next 61 is more than
    // double, so cap becomes 61. Both nullptr and "" give next 1, holding only the NUL.
    const Case cases[] = {
        {nullptr, 1, 25},      {"", 1, 25},           {"abc", 4, 25},
        {s24.c_str(), 25, 25}, {s25.c_str(), 26, 50}, {s60.c_str(), 61, 61},
    };
    for (const Case& c : cases) {
        String s(c.text);
        EXPECT_EQ(s.next, c.next);
        EXPECT_EQ(s.cap, c.cap);
        EXPECT_EQ(isInline(s), c.cap == 25u);
        // The last byte in use, data[next - 1], is the terminating NUL.
        EXPECT_EQ(s.data[s.next - 1], 0);
        EXPECT_EQ(s.length(), c.text ? strlen(c.text) : 0u);
    }
}

TEST(String, PieceConstructionKeepsBytesAndFollowsGrowth) {
    const char bytes[] = {'a', 0, 'b', 'c'};
    // The embedded NUL survives because the length comes from the arguments; next is 5, for 4
    // bytes plus the NUL.
    String s(bytes, 0, 4);
    EXPECT_EQ(s.next, 5u);
    EXPECT_EQ(std::string(s.c_str(), 4), std::string(bytes, 4));
    EXPECT_TRUE(isInline(s));
    const std::string s30(30, 'q');
    EXPECT_TRUE(isInline(String(s30.c_str(), 2, 23)));
    String cut(s30.c_str(), 0, 24);  // next 25 reaches the inline capacity
    // The C-string constructor keeps 24 characters inline, but a 24-byte piece moves to the heap,
    // with cap doubling from 25 to 50.
    EXPECT_FALSE(isInline(cut));
    EXPECT_EQ(cut.cap, 50u);
}

TEST(String, SubstringAndCopyStorage) {
    const String longText("abcdefghijklmnopqrstuvwxyz0123456789");
    // substring(2, 26) yields 24 characters on the heap with cap 50, as the piece constructor
    // does. A copy is sized by its content and goes back inline.
    String piece = longText.substring(2, 26);
    EXPECT_EQ(piece, "cdefghijklmnopqrstuvwxyz");
    EXPECT_FALSE(isInline(piece));
    EXPECT_EQ(piece.cap, 50u);
    String copy(piece);  // 24 characters copied stay inline
    EXPECT_TRUE(isInline(copy));
    EXPECT_EQ(copy, piece);
}

TEST(String, CopiesOfHeapStrings) {
    String heap(std::string(40, 'h').c_str());
    char* buffer = heap.data;
    // Assignment reuses the existing heap buffer rather than freeing it.
    heap = String("ab");
    EXPECT_EQ(heap.data, buffer) << "a heap buffer is never given back by assignment";
    EXPECT_EQ(heap, "ab");
    // A copy is sized from the content: 2 characters need next 3, which fits inline.
    String small(heap);
    EXPECT_TRUE(isInline(small));
    EXPECT_EQ(small.next, 3u);
    EXPECT_EQ(small.cap, 25u);

    String wide;
    // reserve fixes cap at 100, and a copy keeps that capacity in a buffer of its own.
    wide.reserve(100);
    wide += std::string(30, 'w').c_str();
    ASSERT_EQ(wide.cap, 100u);
    String wideCopy(wide);
    EXPECT_NE(wideCopy.data, wide.data);
    EXPECT_EQ(wideCopy.cap, 100u);
    EXPECT_EQ(wideCopy, wide);
}

TEST(String, CopyAssignZeroesTheOldTail) {
    String s("hello");
    char* buffer = s.data;
    // Assigning shorter text zeroes the bytes from the new end up to the old end, which for
    // "hello" is indexes 2 to 5, including the old NUL.
    s = String("ab");
    EXPECT_EQ(s.data, buffer);
    EXPECT_EQ(s.next, 3u);
    for (int i = 2; i < 6; ++i) EXPECT_EQ(s.data[i], 0) << "byte " << i;
}

TEST(String, MoveAssignHeapOverHeap) {
    String dst(std::string(40, 'd').c_str());
    String src(std::string(50, 's').c_str());
    char* srcBuffer = src.data;
    dst = std::move(src);  // dst's old buffer is freed (checked by the sanitizer)
    EXPECT_EQ(dst.data, srcBuffer);
    EXPECT_EQ(dst.length(), 50u);
    // A moved-from heap string has null data and both cap and next at 0.
    EXPECT_EQ(src.data, nullptr);
    EXPECT_EQ(src.cap, 0u);
    EXPECT_EQ(src.next, 0u);
    src = String("back");
    EXPECT_EQ(src, "back");
    EXPECT_TRUE(isInline(src)) << "a short text refills the moved-from string's inline buffer";
    String again(std::string(30, 'a').c_str());
    src = again;
    EXPECT_EQ(src, again);
}

TEST(String, MoveOfInlineCopies) {
    String src("short");
    // Moving an inline string copies it, so the source keeps its text.
    String dst(std::move(src));
    EXPECT_EQ(dst, "short");
    EXPECT_EQ(src, "short");
    EXPECT_TRUE(isInline(dst));
}

TEST(String, Appending) {
    String s(std::string(23, 'a').c_str());
    EXPECT_TRUE(isInline(s));
    s += 'b';  // next 25: leaves the inline buffer
    EXPECT_FALSE(isInline(s));
    EXPECT_EQ(s.cap, 50u);
    EXPECT_EQ(s.length(), 24u);
    EXPECT_EQ(s.c_str()[23], 'b');

    String t("ab");
    t += String("cd");
    t += "ef";
    // append with a count takes only the first 2 bytes.
    t.append("ghXX", 2);
    EXPECT_EQ(t, "abcdefgh");
    // When a string appends itself, it must read its source while it grows. The length doubles 8,
    // 16, 32, 64.
    t += t;  // appending to itself
    EXPECT_EQ(t, "abcdefghabcdefgh");
    t += t;
    t += t;
    EXPECT_EQ(t.length(), 64u);
    EXPECT_TRUE(t.endsWith("habcdefgh"));

    String grown;
    std::string expected;
    for (int i = 0; i < 200; ++i) {
        grown += char('a' + i % 26);
        expected += char('a' + i % 26);
    }
    EXPECT_EQ(std::string(grown.c_str()), expected);
    // Two hundred single-character appends leave next at 201.
    EXPECT_EQ(grown.next, 201u);
}

TEST(String, Concatenation) {
    EXPECT_EQ(String("ab") + String("cd"), "abcd");
    EXPECT_EQ("ab" + String("cd"), "abcd");
    // A null C string on the left counts as empty.
    EXPECT_EQ(static_cast<const char*>(nullptr) + String("cd"), "cd");
    EXPECT_EQ(String("ab") + "cd", "abcd");
}

TEST(String, FormatLengths) {
    struct Case {
        size_t length;
        size_t expected;
    };
    // 98 characters take the stack buffer; 99 and more the long path, which
    // cuts at 49,999 characters.
    const Case cases[] = {{0, 0}, {24, 24}, {25, 25}, {98, 98}, {99, 99}, {1000, 1000}, {49999, 49999}, {60000, 49999}};
    for (const Case& c : cases) {
        std::string body(c.length, 'x');
        // A digit every 7 characters makes any cut at the wrong place visible in the comparison.
        for (size_t i = 0; i < c.length; i += 7) body[i] = char('0' + i % 10);
        String s = String::format("%s", body.c_str());
        EXPECT_EQ(s.length(), c.expected) << c.length;
        EXPECT_EQ(std::string(s.c_str()), body.substr(0, c.expected)) << c.length;
        // A formatted result is inline only when it has at most 24 characters.
        EXPECT_EQ(isInline(s), c.expected <= 24) << c.length;
    }
    EXPECT_EQ(String::format("%d-%s-%.2f", 42, "x", 1.5), "42-x-1.50");
}

// An unconvertible wide character makes the formatter report an error; the
// result is the empty text, never what the formatter left in its buffer.
// assignFormat gives what format gives, in the string's own buffer while
// the text fits and in a grown one otherwise; an error leaves it empty.
TEST(String, AssignFormatWritesIntoItsOwnBuffer) {
    String s(std::string(60, 'o').c_str());
    const char* buffer = s.c_str();
    // Only lengths below 60 are checked to stay in the original buffer. For 60000, the text is cut
    // to 49,999 characters, as format does.
    const size_t cases[] = {0, 10, 59, 60, 200, 60000};
    for (size_t length : cases) {
        SCOPED_TRACE(length);
        std::string body(length, 'x');
        s.assignFormat("%s", body.c_str());
        EXPECT_EQ(s, String::format("%s", body.c_str()));
        // next stays at length plus 1 whichever buffer was used.
        EXPECT_EQ(s.next, s.length() + 1);
        if (length < 60) {
            EXPECT_EQ(s.c_str(), buffer) << "a text that fits is written in place";
        }
    }
    String moved(std::string(40, 'm').c_str());
    String taken(std::move(moved));
    // assignFormat also works on a moved-from string, whose data is null.
    EXPECT_EQ(moved.assignFormat("%d-%d", 4, 12), "4-12");
    kvtest::CLocale cLocale;
    const wchar_t bad[] = {wchar_t(0x00e9), 0};
    // The C locale cannot convert the wide character, so the error leaves s empty.
    EXPECT_TRUE(s.assignFormat("ab%lscd", bad).isEmpty());
}

TEST(String, FormatErrorGivesEmpty) {
    kvtest::CLocale cLocale;
    const wchar_t bad[] = {wchar_t(0x00e9), 0};  // not representable in the C locale
    EXPECT_TRUE(String::format("ab%lscd", bad).isEmpty());
    std::string longText(150, 'l');
    // The 150-character prefix sends the text down the long path, and an error there also gives an
    // empty result.
    EXPECT_TRUE(String::format("%s%ls", longText.c_str(), bad).isEmpty());
    // A wide string the locale can represent converts normally.
    EXPECT_EQ(String::format("ab%lscd", L"x"), "abxcd");
}

TEST(String, Substring) {
    struct Case {
        size_t begin, end;
        const char* expected;
    };
    // end is clamped to the length, and a begin at or past end gives the empty text.
    const Case cases[] = {{0, 5, "hello"}, {5, 2, ""}, {2, 100, "llo"}, {100, 200, ""}, {1, 1, ""}, {0, 1, "h"}};
    const String s("hello");
    for (const Case& c : cases) EXPECT_EQ(s.substring(c.begin, c.end), c.expected) << c.begin << ".." << c.end;
}

TEST(String, MatchWildcard) {
    struct Case {
        const char* pattern;
        const char* text;
        bool match;
        const char* matched;  // null: matched must stay untouched
    };
    // Only the first '*' is a wildcard. The prefix and suffix must both fit without overlapping,
    // which is why "a*a" fails on "a".
    const Case cases[] = {
        {"ui:*", "ui:run", true, "run"},
        {"ui:*", "ui:", true, ""},
        {"ui:*", "ui", false, nullptr},
        {"ui:*", "uX:run", false, nullptr},
        {"*", "", true, ""},
        {"*", "anything at all", true, "anything at all"},
        {"a*a", "a", false, nullptr},
        {"a*a", "aa", true, ""},
        {"a*a", "abca", true, "bc"},
        {"a*a", "abcb", false, nullptr},
        {"pre*post", "pre-mid-post", true, "-mid-"},
        {"a*b*", "axb*", true, "x"},  // a second '*' is an ordinary character
        {"a*b*", "axbz", false, nullptr},
        {"ab", "ab", true, nullptr},
        {"ab", "abc", false, nullptr},
        {"ab", "a", false, nullptr},
    };
    for (const Case& c : cases) {
        String pattern(c.pattern);
        // matched starts as "untouched" to reveal any write; it is written only on a successful
        // match of a pattern with '*'.
        String matched("untouched");
        bool got = String(c.text).matchWildcard(pattern, &matched);
        EXPECT_EQ(got, c.match) << c.pattern << " vs " << c.text;
        EXPECT_EQ(matched, c.matched ? c.matched : "untouched") << c.pattern << " vs " << c.text;
        // A null out-pointer is accepted and gives the same result.
        EXPECT_EQ(String(c.text).matchWildcard(pattern, nullptr), c.match);
    }
    // Without '*', the pattern's length counts as well as its bytes.
    EXPECT_FALSE(String("ab").matchWildcard("ab", 4, nullptr));
    EXPECT_TRUE(String("ab").matchWildcard("ab", 3, nullptr));
}

TEST(String, SplitAtCharacter) {
    struct Case {
        const char* text;
        std::vector<std::string> pieces;
    };
    // Each separator yields a piece on both of its sides, so "," gives two empty pieces, while
    // empty text gives none.
    const Case cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a,,b", {"a", "", "b"}},
        {",a,", {"", "a", ""}},
        {",", {"", ""}},
        {"a,b,c", {"a", "b", "c"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(texts(String(c.text).split(',')), c.pieces) << c.text;
        Vector<String> appended;
        appended.push_back("kept");
        // This overload appends after the elements already in the vector.
        String(c.text).split(',', appended);
        EXPECT_EQ(appended.size(), c.pieces.size() + 1);
        EXPECT_EQ(appended[0], "kept");
    }
}

TEST(String, SplitAtText) {
    struct Case {
        const char* text;
        const char* sep;
        std::vector<std::string> pieces;
    };
    const Case cases[] = {
        {"", "XY", {""}},
        {"aXYbXY", "XY", {"a", "b", ""}},
        {"aabXYc", "XY", {"aab", "c"}},
        {"XYa", "XY", {"", "a"}},
        {"aXYXYb", "XY", {"a", "", "b"}},
        {"abc", "", {"abc"}},
        {"abc", "XY", {"abc"}},
        {"pre&quot;name&quot;post", "&quot;", {"pre", "name", "post"}},
    };
    for (const Case& c : cases) EXPECT_EQ(texts(String(c.text).split(String(c.sep))), c.pieces) << c.text;
}

TEST(String, Tokenize) {
    struct Case {
        const char* text;
        std::vector<std::string> pieces;
    };
    // tokenize drops empty runs, so leading, repeated and trailing spaces give no pieces.
    const Case cases[] = {{"", {}}, {"   ", {}}, {"  a  b ", {"a", "b"}}, {"a b", {"a", "b"}}, {"abc", {"abc"}}};
    for (const Case& c : cases) EXPECT_EQ(texts(String(c.text).tokenize(' ')), c.pieces) << c.text;
}

TEST(String, Join) {
    Vector<String> parts;
    EXPECT_EQ(String::join(parts, ','), "");
    parts.push_back("a");
    EXPECT_EQ(String::join(parts, ','), "a");
    parts.push_back("b");
    parts.push_back("c");
    EXPECT_EQ(String::join(parts, ','), "a,b,c");
}

TEST(String, Numbers) {
    // Leading spaces are skipped, parsing stops at the first character that is not a digit, and
    // text with no digits gives 0.
    EXPECT_EQ(String("  -42xyz").toInt(10), -42);
    EXPECT_EQ(String("ff").toInt(16), 255);
    EXPECT_EQ(String("x").toInt(10), 0);
    EXPECT_FLOAT_EQ(String(" 2.5e1").toFloat(), 25.0f);
    EXPECT_EQ(String("nothing").toFloat(), 0.0f);
}

TEST(String, IntList) {
    struct Case {
        const char* text;
        std::vector<int> values;
    };
    const Case cases[] = {
        {"1,2,x,3", {1, 2}}, {"7", {7}}, {"", {}}, {"1,,2", {1}}, {" -3,4z,5", {-3, 4, 5}}, {"4294967297", {1}},
    };
    for (const Case& c : cases) {
        Vector<int> out;
        String(c.text).toIntList(out, ',');
        EXPECT_EQ(std::vector<int>(out.begin(), out.end()), c.values) << c.text;
    }
}

TEST(String, FloatList) {
    struct Case {
        const char* text;
        std::vector<float> values;
    };
    const Case cases[] = {
        {"1.5 2.5", {1.5f, 2.5f}}, {"1.5  2.5", {1.5f}}, {" 1.5", {}}, {"1 2 ", {1.0f, 2.0f}}, {"", {}},
    };
    for (const Case& c : cases) {
        Vector<float> out;
        String(c.text).toFloatList(out);
        EXPECT_EQ(std::vector<float>(out.begin(), out.end()), c.values) << c.text;
    }
}

TEST(String, Equality) {
    EXPECT_EQ(String("abc"), String("abc"));
    EXPECT_NE(String("abc"), String("abd"));
    EXPECT_NE(String("ab"), String("abc"));
    // Same bytes up to the NUL but a different length are different texts.
    EXPECT_NE(String("ab\0c", 0, 4), String("ab"));
    // A default string, a null-constructed one and "" are all equal.
    EXPECT_EQ(String(), String(nullptr));
    EXPECT_EQ(String(), "");
}

TEST(StringDeathTest, IndexAtNext) {
    String s("abc");
    EXPECT_EQ(s[3], 0);  // the NUL is inside next
    // Index 4 is past next 4 and trips Vector's operator[] assertion.
    EXPECT_DEATH((void)s[4], assertionText("common/include/Vector", "operator[]", "index < next"));
}

TEST(StringDeathTest, MoveFromMovedFrom) {
    String s(std::string(40, 'm').c_str());
    String taken(std::move(s));
    // A second move finds the moved-from cap of 0 and fails Vector's check that the source has the
    // inline capacity.
    EXPECT_DEATH(String again(std::move(s)),
                 assertionText("common/include/Vector", "Vector", "vec.cap == sizeof(fixedData)/sizeof(T)"));
}

}  // namespace
