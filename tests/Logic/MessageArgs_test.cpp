/*
 * Checks parseKeyValues and parseKeyFloats, which read space-separated key=value pieces into a
 * hash map. A float value takes its leading number, or 0 if there is none. A piece without '=' is
 * skipped and logged.
 */
#include <gtest/gtest.h>

#include <string>

#include "Logic/MessageArgs.h"
#include "TestSupport.h"

namespace {

TEST(MessageArgs, KeyFloats) {
    RefPtr<HashMap<String, float>> m = parseKeyFloats("Fovy=45 Near=1 Far=1000");
    ASSERT_EQ(m->size(), 3u);
    EXPECT_EQ(m->get("Fovy"), 45.0f);
    EXPECT_EQ(m->get("Near"), 1.0f);
    EXPECT_EQ(m->get("Far"), 1000.0f);
    // Three keys leave the map with 17 buckets.
    EXPECT_EQ(m->bucketCount(), 17u);

    m = parseKeyFloats("a=x b=1.5abc c= d=-2e1");
    EXPECT_EQ(m->get("a"), 0.0f);
    EXPECT_EQ(m->get("b"), 1.5f);
    EXPECT_TRUE(m->contains("c"));
    // Exponent notation is read, so "-2e1" gives -20.
    EXPECT_EQ(m->get("d"), -20.0f);
}

TEST(MessageArgs, KeyValues) {
    struct {
        const char* text;
        const char* key;
        const char* value;
        size_t count;
    } cases[] = {
        {"a=1 a=2", "a", "2", 1}, {"a=b=c", "a", "b", 1},   {"k=", "k", "", 1},
        {"=v", "", "v", 1},       {"x=1 Y=2", "Y", "2", 2},
    };
    for (const auto& c : cases) {
        RefPtr<HashMap<String, String>> m = parseKeyValues(c.text);
        EXPECT_EQ(m->size(), c.count) << c.text;
        ASSERT_TRUE(m->contains(c.key)) << c.text;
        EXPECT_STREQ(m->get(c.key).c_str(), c.value) << c.text;
    }
    EXPECT_EQ(parseKeyValues("")->size(), 0u);
}

TEST(MessageArgs, PiecesWithoutEqualsAreSkippedAndLogged) {
    kvtest::StderrCapture cap;
    RefPtr<HashMap<String, String>> m = parseKeyValues(" lone  a=1 ");
    RefPtr<HashMap<String, float>> f = parseKeyFloats("word");
    std::string log = cap.text();
    EXPECT_EQ(m->size(), 1u);
    EXPECT_STREQ(m->get("a").c_str(), "1");
    EXPECT_EQ(f->size(), 0u);
    // Each log line names the skipped piece without its surrounding spaces.
    EXPECT_NE(log.find("parseKeyValues: skipping \"lone\""), std::string::npos);
    EXPECT_NE(log.find("parseKeyFloats: skipping \"word\""), std::string::npos);
}

}  // namespace
