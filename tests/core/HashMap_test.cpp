#include <gtest/gtest.h>

#include "HashMap"

namespace {

TEST(HashString, KnownValues) {
    EXPECT_EQ(hashString("", 0), 5381u);
    EXPECT_EQ(hashString("a", 1), 177670u);
    EXPECT_EQ(hashString("abc", 3), 193485963u);
    EXPECT_EQ(hashString("abcd", 4), 1728321382u);
    int five = 5;
    EXPECT_EQ(HashKey<int>::hash(five), 44086538u);
    HashMap<String, int> m;
    EXPECT_EQ(m.index_for_hash(String("")), 9u);
    EXPECT_EQ(m.index_for_hash(String("a")), 3u);
    EXPECT_EQ(m.index_for_hash(String("abc")), 4u);
    EXPECT_EQ(m.index_for_hash(String("abcd")), 11u);
    HashMap<int, int> mi;
    EXPECT_EQ(mi.index_for_hash(5), 13u);
}

}  // namespace
