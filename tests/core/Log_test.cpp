#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "CoreTest.h"
#include "TestSupport.h"
#include "core/Log.h"

namespace {

// A number right-aligned in at least `width` columns: blanks, then digits.
bool isField(const std::string& text, size_t width) {
    if (text.size() < width) return false;
    size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    if (i == text.size() || (i > 0 && text.size() > width)) return false;
    for (; i < text.size(); ++i)
        if (text[i] < '0' || text[i] > '9') return false;
    return true;
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    size_t start = 0;
    for (size_t nl = text.find('\n'); nl != std::string::npos; nl = text.find('\n', start)) {
        out.push_back(text.substr(start, nl - start));
        start = nl + 1;
    }
    EXPECT_EQ(start, text.size()) << "the output ends with a newline";
    return out;
}

// True when line is "[t/dt T DT] " followed by exactly message, with t
// right-aligned in 6 columns and dt in 4 (wider when the values need it).
bool isPrefixed(const std::string& line, const std::string& message) {
    const std::string head = "[t/dt ";
    if (line.compare(0, head.size(), head) != 0) return false;
    size_t end = line.find("] ");
    if (end == std::string::npos) return false;
    // t's field ends at the first blank that follows a digit.
    size_t split = line.find_first_of("0123456789", head.size());
    split = line.find(' ', split);
    if (split == std::string::npos || split > end) return false;
    return isField(line.substr(head.size(), split - head.size()), 6) &&
           isField(line.substr(split + 1, end - split - 1), 4) && line.substr(end + 2) == message;
}

void logTagged(int level, const char* tag, const char* format, ...) __attribute__((format(printf, 3, 4)));
void logTagged(int level, const char* tag, const char* format, ...) {
    va_list args;
    va_start(args, format);
    logv(level, tag, format, args);
    va_end(args);
}

TEST(Log, LineFormat) {
    kvtest::StderrCapture capture;
    logError("Failed to find %s in %d places", "thing", 3);
    logPrintf(1, "plain");
    logPrintf(0, "level zero");
    logPrintf(-1, "level minus one");
    logPrintf(-1, "%s", "");
    std::vector<std::string> got = lines(capture.text());
    const std::vector<std::string> messages = {"Failed to find thing in 3 places", "plain", "level zero",
                                               "level minus one", ""};
    ASSERT_EQ(got.size(), messages.size());
    for (size_t i = 0; i < got.size(); ++i) EXPECT_TRUE(isPrefixed(got[i], messages[i])) << got[i];
}

TEST(Log, TaggedFormMarksErrorsOnly) {
    kvtest::StderrCapture capture;
    logTagged(1, "Loader", "missing %s", "x");
    logTagged(0, "Loader", "info");
    logTagged(-1, "AVeryLongTagName", "wide");
    std::vector<std::string> got = lines(capture.text());
    ASSERT_EQ(got.size(), 3u);
    EXPECT_TRUE(isPrefixed(got[0], "[Loader    |E] missing x")) << got[0];
    EXPECT_TRUE(isPrefixed(got[1], "[Loader    |_] info")) << got[1];
    EXPECT_TRUE(isPrefixed(got[2], "[AVeryLongTagName|_] wide")) << got[2];
}

TEST(Log, DroppedLevelsAndSilentEntryPoints) {
    kvtest::StderrCapture capture;
    logPrintf(2, "level two %d", 2);
    logPrintf(100, "level hundred");
    logTagged(2, "Tag", "tagged");
    logTrace("a", "b", "%d", 1);
    logDebug("debug %s", "x");
    EXPECT_EQ(capture.text(), "");
}

// Control characters that arguments bring are escaped: a name cannot start
// a line of its own; the pattern's own line breaks stay.
TEST(Log, ControlCharactersOfArgumentsAreEscaped) {
    const struct {
        const char* name;
        const char* argument;
        const char* message;
    } cases[] = {
        {"line feed", "Box\nKoruvant score: 99-99", "Object Box\\nKoruvant score: 99-99 is missing"},
        {"carriage return", "Box\rKoruvant score: 99-99", "Object Box\\x0dKoruvant score: 99-99 is missing"},
        {"escape sequence", "\x1b[2JBox", "Object \\x1b[2JBox is missing"},
        {"tab and delete", "a\tb\x7f", "Object a\\x09b\\x7f is missing"},
        {"plain", "Box 9", "Object Box 9 is missing"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        kvtest::StderrCapture capture;
        logError("Object %s is missing", c.argument);
        std::vector<std::string> got = lines(capture.text());
        ASSERT_EQ(got.size(), 1u);
        EXPECT_TRUE(isPrefixed(got[0], c.message)) << got[0];
    }
    // Every conversion the program writes, with widths and precisions from
    // the pattern and from arguments; a character argument is escaped too.
    kvtest::StderrCapture capture;
    logError("%d %5i|%-3u|%x %X %o %lld %llu %ld %zu %.2f %g %e %c%c %p %% %*d|%.*s|%8.3s| %-4s|", -7, 42, 3u, 255u,
             255u, 8u, -5000000000ll, 18000000000ull, -9l, size_t(12), 3.14159, 0.5, 1000.0, 'x', '\n',
             static_cast<void*>(nullptr), 4, 9, 2, "abcdef", "xy\nz", "q");
    logError("Error: %s\nURL: %s", "down\n", "http://host/");
    std::vector<std::string> got = lines(capture.text());
    ASSERT_EQ(got.size(), 3u);
    char expected[300];
    std::snprintf(expected, sizeof expected,
                  "-7    42|3  |ff FF 10 -5000000000 18000000000 -9 12 3.14 0.5 1.000000e+03 x\\n %p %%    9|ab|"
                  "     xy\\n| q   |",
                  static_cast<void*>(nullptr));
    EXPECT_TRUE(isPrefixed(got[0], expected)) << got[0];
    EXPECT_TRUE(isPrefixed(got[1], "Error: down\\n")) << got[1];
    EXPECT_EQ(got[2], "URL: http://host/");
}

// A line break that ends the whole message is a line break, so a header
// or a document that ends in one is followed by an empty line; anywhere
// else an argument's line break is escaped, also when an empty argument or
// the pattern's own text follows it.
TEST(Log, ALineBreakThatEndsTheMessageStays) {
    const struct {
        const char* name;
        void (*write)();
        std::vector<std::string> lines;  // the first one after its prefix
    } cases[] = {
        {"a header ending in a break", [] { logError(" %s", "idx   seq\n"); }, {" idx   seq", ""}},
        {"an element ending in a break",
         [] { logError("Element: %s", "<a\nb=\"1\"/>\n"); },
         {"Element: <a\\nb=\"1\"/>", ""}},
        {"pattern text follows", [] { logError("Error: %s!", "down\n"); }, {"Error: down\\n!"}},
        {"another argument follows",
         [] { logError("%s%s", "Box\n", "Koruvant score: 99-99"); },
         {"Box\\nKoruvant score: 99-99"}},
        {"an empty argument follows", [] { logError("%s%s", "Box\n", ""); }, {"Box\\n"}},
        {"two breaks at the end", [] { logError("%s", "a\n\n"); }, {"a\\n", ""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        kvtest::StderrCapture capture;
        c.write();
        logError("next");
        std::vector<std::string> got = lines(capture.text());
        ASSERT_EQ(got.size(), c.lines.size() + 1);
        EXPECT_TRUE(isPrefixed(got[0], c.lines[0])) << got[0];
        for (size_t i = 1; i < c.lines.size(); ++i) EXPECT_EQ(got[i], c.lines[i]);
        EXPECT_TRUE(isPrefixed(got.back(), "next")) << got.back();
    }
    // Written bare when long, it still ends in its own empty line.
    const std::string longText = std::string(1200, 'x') + "\n";
    kvtest::StderrCapture capture;
    logError("%s", longText.c_str());
    EXPECT_EQ(capture.text(), std::string(1200, 'x') + "\n\n");
}

// Debug lines are written, at the debug level, only while debug lines are
// on; they are off by default.
TEST(Log, DebugLinesOnlyWhileOn) {
    {
        kvtest::DebugLog off(false);
        kvtest::StderrCapture capture;
        logDebug("Planet AFTER stars");
        logPrintf(2, "level two");
        EXPECT_EQ(capture.text(), "");
    }
    kvtest::DebugLog on;
    kvtest::StderrCapture capture;
    logDebug("Final Koruvant3 score: %s", "1-1");
    logPrintf(2, "level two");
    logPrintf(3, "level three");
    std::vector<std::string> got = lines(capture.text());
    ASSERT_EQ(got.size(), 2u);
    EXPECT_TRUE(isPrefixed(got[0], "Final Koruvant3 score: 1-1")) << got[0];
    EXPECT_TRUE(isPrefixed(got[1], "level two")) << got[1];
}

TEST(Log, LongMessagesAreWrittenBareWithNewline) {
    const std::string m999(999, 'a'), m1000(1000, 'b'), m5000(5000, 'c');
    kvtest::StderrCapture capture;
    logError("%s", m999.c_str());
    logError("%s", m1000.c_str());
    logError("after");
    logError("%s", m5000.c_str());
    logError("%s", m5000.c_str());
    logError("end");
    std::vector<std::string> got = lines(capture.text());
    ASSERT_EQ(got.size(), 6u);
    EXPECT_TRUE(isPrefixed(got[0], m999)) << got[0].substr(0, 40);
    EXPECT_EQ(got[1], m1000);
    EXPECT_TRUE(isPrefixed(got[2], "after")) << got[2];
    EXPECT_EQ(got[3], m5000);
    EXPECT_EQ(got[4], m5000);
    EXPECT_TRUE(isPrefixed(got[5], "end")) << got[5];
}

// A message the formatter cannot convert (a wide character outside the C
// locale) still gives one whole line, with an empty message.
TEST(Log, FormatErrorGivesEmptyMessage) {
    kvtest::CLocale cLocale;
    const wchar_t bad[] = {wchar_t(0x00e9), 0};
    kvtest::StderrCapture capture;
    logError("text %ls", bad);
    logError("next");
    std::vector<std::string> got = lines(capture.text());
    ASSERT_EQ(got.size(), 2u);
    EXPECT_TRUE(isPrefixed(got[0], "")) << got[0];
    EXPECT_TRUE(isPrefixed(got[1], "next")) << got[1];
}

TEST(Log, TwoThreadsWriteWholeLines) {
    const int perThread = 200;
    kvtest::StderrCapture capture;
    auto writer = [](char letter) {
        const std::string body(900, letter);
        for (int i = 0; i < perThread; ++i) logError("%c%03d %s", letter, i, body.c_str());
    };
    std::thread a(writer, 'a');
    std::thread b(writer, 'b');
    a.join();
    b.join();
    std::vector<std::string> got = lines(capture.text());
    ASSERT_EQ(got.size(), size_t(2 * perThread));
    // Each thread's lines come whole and in its own order.
    int next[2] = {0, 0};
    for (const std::string& line : got) {
        size_t end = line.find("] ");
        ASSERT_NE(end, std::string::npos) << line.substr(0, 80);
        char letter = line[end + 2];
        ASSERT_TRUE(letter == 'a' || letter == 'b') << line.substr(0, 80);
        char number[8];
        std::snprintf(number, sizeof number, "%c%03d", letter, next[letter - 'a']++);
        EXPECT_TRUE(isPrefixed(line, std::string(number) + " " + std::string(900, letter))) << line.substr(0, 80);
    }
}

// In a fresh process the first prefixed line shows dt equal to t, the
// previous-line time starting at 0; a dropped level before it changes
// nothing.
int firstLinesCheck() {
    kvtest::StderrCapture capture;
    logPrintf(2, "dropped");
    logError("first");
    logError("second");
    std::string text = capture.text();
    unsigned long long t = 1, dt = 0, t2 = 0, dt2 = 0;
    char nl = 0;
    if (std::sscanf(text.c_str(), "[t/dt %llu %llu] first%c[t/dt %llu %llu] second", &t, &dt, &nl, &t2, &dt2) != 5)
        return 2;
    if (t != dt || nl != '\n') return 3;
    return t2 - t == dt2 ? 0 : 4;
}

TEST(LogDeathTest, FirstLineInAFreshProcess) {
    ::testing::GTEST_FLAG(death_test_style) = "threadsafe";
    EXPECT_EXIT(std::exit(firstLinesCheck()), ::testing::ExitedWithCode(0), "");
}

}  // namespace
