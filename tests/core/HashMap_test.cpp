/*
 * Pins down the bucketed HashMap and hashString: exact hash values and bucket indices; the order
 * iteration walks (buckets by index, and in each bucket the head first, then the newest node
 * first); when an insert doubles the table and when an erase halves it; how copies size their
 * tables; and the assertions on a map with no buckets or an iterator stepped past its end. Int
 * keys follow the bucket formula given below, so every expected order can be traced by hand.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CoreTest.h"
#include "HashMap"

namespace {

using kvtest::assertionText;

// With 17 buckets the int key k lands in bucket (k + 8) mod 17; with 34 in
// (k + 25) mod 34. So 0, 17 and 34 share bucket 8 of 17.
template <class V>
std::vector<int> keysInOrder(const HashMap<int, V>& m) {
    std::vector<int> out;
    // The order comes only from the iterator, so it shows the bucket and chain layout directly.
    for (auto it = m.begin(); it != m.end(); ++it) out.push_back(it->key);
    return out;
}

void setAll(HashMap<int, int>& m, std::initializer_list<int> keys) {
    // Each value is ten times its key, so any entry can be checked after a rehash or an erase.
    for (int k : keys) m.set(k, k * 10);
}

TEST(HashString, KnownValues) {
    EXPECT_EQ(hashString("", 0), 5381u);
    // Five bytes or fewer per step: 5381 × 33 + 'a' (97) = 177670, and the empty string yields the
    // seed itself.
    EXPECT_EQ(hashString("a", 1), 177670u);
    EXPECT_EQ(hashString("abc", 3), 193485963u);
    EXPECT_EQ(hashString("abcd", 4), 1728321382u);
    int five = 5;
    EXPECT_EQ(HashKey<int>::hash(five), 44086538u);
    HashMap<String, int> m;
    // String keys take hash mod 17: 5381 = 17 × 316 + 9, and 177670 = 17 × 10451 + 3.
    EXPECT_EQ(m.index_for_hash(String("")), 9u);
    EXPECT_EQ(m.index_for_hash(String("a")), 3u);
    EXPECT_EQ(m.index_for_hash(String("abc")), 4u);
    EXPECT_EQ(m.index_for_hash(String("abcd")), 11u);
    HashMap<int, int> mi;
    EXPECT_EQ(mi.index_for_hash(5), 13u);
}

TEST(HashString, HighBytesAreUnsigned) {
    // 0xff as a remaining byte adds 255, not -1; in a word it is the top byte.
    EXPECT_EQ(hashString("\xff", 1), 5381u * 33u + 255u);
    // A whole four-byte word is read little-endian (0x01 in its lowest byte) and mixed as h × 8193
    // + word.
    EXPECT_EQ(hashString("\x01\x02\x03\xff", 4), 5381u * 8193u + 0xff030201u);
    EXPECT_EQ(hashString("abcde", 5), hashString("abcd", 4) * 33u + 'e');
}

TEST(HashMap, StringKeysIterateInBucketOrder) {
    HashMap<String, int> m;
    m.set("abcd", 4);
    m.set("", 0);
    m.set("abc", 3);
    m.set("a", 1);
    std::vector<std::string> order;
    for (auto& e : m) order.push_back(e.key.c_str());
    // The expected order is the bucket order, 3, 4, 9 and 11, not the order of insertion.
    EXPECT_EQ(order, (std::vector<std::string>{"a", "abc", "", "abcd"}));
    EXPECT_EQ(m.get("abc"), 3);
    EXPECT_EQ(m.bucketCount(), 17u);
}

TEST(HashMap, SeventeenDistinctBucketsDoNotRehash) {
    HashMap<int, int> m;
    // Here (k + 8) mod 17 spreads 0 to 16 over all 17 buckets, so no insert collides, and 17
    // entries, more than 12, do not grow the table.
    for (int k = 0; k < 17; ++k) m.set(k, k);
    EXPECT_EQ(m.size(), 17u);
    EXPECT_EQ(m.bucketCount(), 17u);
    EXPECT_EQ(m.buckets.data, m.buckets.fixedData) << "the default buckets live in the map";
}

TEST(HashMap, ThirteenthEntryRehashesOnlyOnCollision) {
    HashMap<int, int> intoEmpty;
    // Keys 0 to 12 land in 13 distinct buckets, so having more than 12 entries does not grow the
    // table by itself.
    for (int k = 0; k < 13; ++k) intoEmpty.set(k, k);
    EXPECT_EQ(intoEmpty.bucketCount(), 17u);

    HashMap<int, int> colliding;
    for (int k = 0; k < 12; ++k) colliding.set(k, k);
    EXPECT_EQ(colliding.bucketCount(), 17u);
    int& slot = colliding.set(17, 170);  // bucket 8, held by 0
    // The thirteenth entry hits an occupied bucket, so 17 doubles to 34.
    EXPECT_EQ(colliding.bucketCount(), 34u);
    EXPECT_EQ(colliding.size(), 13u);
    EXPECT_EQ(&slot, &colliding.find(17)->value) << "the returned slot is found again after the rehash";
    for (int k = 0; k < 12; ++k) EXPECT_EQ(colliding.get(k), k);
    EXPECT_EQ(colliding.get(17), 170);
}

TEST(HashMap, ChainOrderIsHeadThenNewestFirst) {
    HashMap<int, int> m;
    setAll(m, {0, 17, 34});
    // Bucket 8 keeps 0 as its head; the newer 34 comes before 17 in the chain.
    EXPECT_EQ(keysInOrder(m), (std::vector<int>{0, 34, 17}));
    m.set(17, 1);  // replacing keeps count and order
    EXPECT_EQ(m.size(), 3u);
    EXPECT_EQ(keysInOrder(m), (std::vector<int>{0, 34, 17}));
    EXPECT_EQ(m.get(17), 1);
}

TEST(HashMap, RehashOrderFollowsOldOrder) {
    HashMap<int, int> m;
    setAll(m, {0, 17, 34, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11});
    EXPECT_EQ(m.size(), 14u);
    EXPECT_EQ(m.bucketCount(), 17u);
    // Buckets 0 to 2 hold 9, 10 and 11; bucket 8 holds the chain 0, 34, 17; and 1 to 8 fill
    // buckets 9 to 16.
    EXPECT_EQ(keysInOrder(m), (std::vector<int>{9, 10, 11, 0, 34, 17, 1, 2, 3, 4, 5, 6, 7, 8}));
    m.set(18, 180);  // collides with 1 in bucket 9: 15 > 12 doubles the table
    EXPECT_EQ(m.bucketCount(), 34u);
    // With 34 buckets, (k + 25) mod 34 puts 17 in bucket 8 and 18 in bucket 9. Both 0 and 34 go to
    // bucket 25, and since they are reinserted in the old order, 0 stays the head.
    EXPECT_EQ(keysInOrder(m), (std::vector<int>{9, 10, 11, 17, 18, 0, 34, 1, 2, 3, 4, 5, 6, 7, 8}));
    for (int k : keysInOrder(m)) EXPECT_EQ(m.get(k), k * 10);
}

TEST(HashMap, EraseShrinksBelowAQuarter) {
    HashMap<int, int> m;
    setAll(m, {0, 17, 34, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 18});
    ASSERT_EQ(m.bucketCount(), 34u);
    // Seven erases leave 8 entries, and 8 is not below 34 / 4 = 8.5, so the table keeps its size.
    for (int k : {9, 10, 11, 17, 18, 34, 1}) m.erase(k);
    EXPECT_EQ(m.size(), 8u);
    EXPECT_EQ(m.bucketCount(), 34u);
    m.erase(2);  // 7 < 34 / 4
    EXPECT_EQ(m.bucketCount(), 17u);
    // Back at 17 buckets, 0 sits in bucket 8 and 3 to 8 in buckets 11 to 16.
    EXPECT_EQ(keysInOrder(m), (std::vector<int>{0, 3, 4, 5, 6, 7, 8}));
    for (int k : {0, 3, 4, 5, 6}) m.erase(k);
    EXPECT_EQ(m.bucketCount(), 17u) << "17 buckets never shrink";
}

TEST(HashMap, EraseCases) {
    struct Case {
        int erased;
        std::vector<int> order;
    };
    // Each case starts from bucket 8 holding 0 → 34 → 17 and bucket 9 holding 1. The key 51 maps
    // to (51 + 8) mod 17 = 8, and 2 maps to the empty bucket 10.
    const Case cases[] = {
        {0, {34, 17, 1}},      // the head takes over the first node
        {34, {0, 17, 1}},      // a node in the middle of the chain
        {17, {0, 34, 1}},      // the last node
        {1, {0, 34, 17}},      // a bucket without nodes becomes empty
        {51, {0, 34, 17, 1}},  // absent key in an occupied bucket
        {2, {0, 34, 17, 1}},   // absent key in an empty bucket
    };
    for (const Case& c : cases) {
        HashMap<int, int> m;
        setAll(m, {0, 17, 34, 1});
        m.erase(c.erased);
        EXPECT_EQ(keysInOrder(m), c.order) << "erase " << c.erased;
        EXPECT_EQ(m.size(), c.order.size());
        for (int k : c.order) EXPECT_EQ(m.get(k), k * 10);
        EXPECT_EQ(m.find(c.erased), nullptr);
    }
    HashMap<int, int> m;
    m.set(1, 5);
    m.erase(1);
    // Erasing a bucket's only key sets its slot back to null.
    EXPECT_EQ(m.buckets[m.index_for_hash(1)], nullptr);
}

TEST(HashMap, GetAndGetOrInsert) {
    HashMap<String, String> m;
    m.defaultValue = "none";
    // get on a missing key returns defaultValue and inserts nothing.
    EXPECT_EQ(m.get("absent"), "none");
    EXPECT_EQ(m.size(), 0u);
    EXPECT_EQ(m.find("absent"), nullptr);
    String key("absent");
    // getOrInsert takes the key, its precomputed hash and the value to store when the key is
    // absent, and returns a reference to the stored value.
    String& slot = m.getOrInsert(key, HashKey<String>::hash(key), m.defaultValue);
    EXPECT_EQ(slot, "none");
    EXPECT_EQ(m.size(), 1u);
    slot = "now set";
    EXPECT_EQ(m.get("absent"), "now set");
    // operator[] stores defaultValue "none" for the missing key, so += yields "nonex".
    m["other"] += "x";
    EXPECT_EQ(m.get("other"), "nonex");
}

TEST(HashMap, SetWithMovedKeyTakesItsStorage) {
    HashMap<String, int> m;
    String head(std::string(40, 'k').c_str());
    char* headBytes = head.data;
    m.set(std::move(head), 1);
    // The stored key reuses the moved String's 40-byte buffer instead of allocating its own.
    EXPECT_EQ(m.find(String(std::string(40, 'k').c_str()))->key.data, headBytes);

    // A second key in the same bucket goes into a node.
    String first("a"), second;
    // Tries formatted keys until one shares a bucket with "a", so that the move below goes into a
    // chain node rather than a head slot.
    for (int i = 0;; ++i) {
        second = String::format("colliding key number %d of the test", i);
        if (m.index_for_hash(second) == m.index_for_hash(first)) break;
    }
    m.set(first, 2);
    String copy(second);
    char* nodeBytes = second.data;
    m.set(std::move(second), 3);
    EXPECT_EQ(m.find(copy)->key.data, nodeBytes);
    EXPECT_EQ(m.get(copy), 3);
    EXPECT_EQ(m.get("a"), 2);
}

TEST(HashMap, CopiesAreSizedFromTheEntryCount) {
    HashMap<int, int> one;
    one.set(5, 50);
    HashMap<int, int> oneCopy(one);
    // A copy of a one-entry map gets 2 × 1 = 2 buckets, not the source's 17.
    EXPECT_EQ(oneCopy.bucketCount(), 2u);
    EXPECT_EQ(oneCopy.get(5), 50);

    HashMap<int, int> empty;
    HashMap<int, int> emptyCopy(empty);
    // An empty source still gives the default 17 buckets.
    EXPECT_EQ(emptyCopy.bucketCount(), 17u);

    HashMap<int, int> big;
    setAll(big, {0, 17, 34, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 18});
    ASSERT_EQ(big.bucketCount(), 34u);
    HashMap<int, int> bigCopy(big);
    // Fifteen entries give 30 buckets, not the source's 34.
    EXPECT_EQ(bigCopy.bucketCount(), 30u);
    EXPECT_EQ(bigCopy.size(), 15u);
    for (int k : keysInOrder(big)) EXPECT_EQ(bigCopy.get(k), k * 10);

    big = empty;
    // Assigning an empty map brings the table back to its 17 default buckets.
    EXPECT_EQ(big.bucketCount(), 17u);
    EXPECT_EQ(big.size(), 0u);
    EXPECT_TRUE(keysInOrder(big).empty());

    HashMap<int, int> roomy;
    setAll(roomy, {1, 2, 3, 4, 5, 6});
    roomy = one;  // 17 buckets hold 2 × 1 entries: the table stays as it is
    EXPECT_EQ(roomy.bucketCount(), 17u);
    EXPECT_EQ(keysInOrder(roomy), (std::vector<int>{5}));
}

TEST(HashMap, CopyWithLongKeysAndValues) {
    HashMap<String, String> m;
    for (int i = 0; i < 40; ++i)
        m.set(String::format("a key long enough for the heap, number %d", i), String::format("value %d", i));
    HashMap<String, String> copy(m);
    EXPECT_EQ(copy.size(), 40u);
    for (auto& e : m) EXPECT_EQ(copy.get(e.key), e.value);
    copy = m;
    EXPECT_EQ(copy.size(), 40u);
    m.clear();
    // The copy owns its own keys and values, so clearing the source leaves it readable.
    EXPECT_EQ(copy.get("a key long enough for the heap, number 7"), "value 7");
}

TEST(HashMap, ClearKeepsBucketsWithDefaultValue) {
    HashMap<int, int> m;
    setAll(m, {0, 17, 34, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 18});
    m.defaultValue = -1;
    m.clear();
    EXPECT_EQ(m.size(), 0u);
    // clear keeps the grown table of 34 buckets and nulls every slot.
    EXPECT_EQ(m.bucketCount(), 34u);
    for (size_t i = 0; i < m.bucketCount(); ++i) EXPECT_EQ(m.buckets[i], nullptr);
    EXPECT_EQ(m.begin(), m.end());
    // defaultValue survives clear.
    EXPECT_EQ(m.get(3), -1);
}

TEST(HashMap, PointerAndRefPtrKeys) {
    int a = 0, b = 0;
    HashMap<int*, int> pm;
    pm.set(&a, 1);
    pm.set(&b, 2);
    EXPECT_EQ(pm.get(&a), 1);
    EXPECT_EQ(pm.get(&b), 2);
    // A null pointer that was never set reads as the int default, 0.
    EXPECT_EQ(pm.get(nullptr), 0);

    RefPtr<int> r = RefPtr<int>::create(7);
    RefPtr<int> same(r);
    HashMap<RefPtr<int>, int> rm;
    rm.set(r, 9);
    EXPECT_EQ(rm.get(same), 9);
    // RefPtr keys match by the object they point to: a copy finds the entry, but a new object
    // holding the same 7 does not.
    EXPECT_EQ(rm.get(RefPtr<int>::create(7)), 0);
    EXPECT_EQ(r.useCount(), 3);  // r, same and the key
}

TEST(HashMapDeathTest, NoBuckets) {
    // The constructor argument gives the map zero buckets.
    HashMap<int, int> m(0);
    EXPECT_DEATH(m.set(1, 1), assertionText("common/include/HashMap", "index_for_hash", "n > 0"));
    EXPECT_DEATH((void)m.find(1), assertionText("common/include/HashMap", "index_for_hash", "n > 0"));
}

TEST(HashMapDeathTest, StepPastEnd) {
    HashMap<int, int> m;
    m.set(1, 1);
    auto it = m.begin();
    ++it;
    EXPECT_EQ(it, m.end());
    // Incrementing the end iterator triggers the assertion in inc instead of walking on.
    EXPECT_DEATH(++it, assertionText("common/include/HashMap", "inc", "iter != nullptr"));
}

}  // namespace
