/*
 * Exercises Vector<T>, a growable array that starts in 10 inline fixedData slots and moves to a
 * heap array when it grows. cap is the capacity and next the element count. The tests check the
 * growth rule, copies and moves between inline and heap storage, removal and insertion, and the
 * assertion messages for misuse. Every slot an operation vacates, whether inline slots left behind
 * on growth or tail slots after a shrink, is reset to a default-constructed T.
 */
#include <gtest/gtest.h>

#include "CoreTest.h"
#include "String"
#include "Vector"

namespace {

using kvtest::assertionText;

// Returns a vector holding 1 through n.
Vector<int> filled(int n) {
    Vector<int> v;
    for (int i = 0; i < n; ++i) v.push_back(i + 1);
    return v;
}

// One reserve scenario: an optional first request, a second request, and the capacity expected
// afterwards.
struct ReserveCase {
    size_t first;  // 0: no first reserve
    size_t second;
    uint64_t cap;
};

TEST(Vector, ReserveGrowsToTwiceOrTheRequest) {
    const ReserveCase cases[] = {
        {0, 5, 10}, {0, 9, 10}, {0, 10, 20}, {0, 25, 25}, {10, 19, 20}, {10, 20, 40}, {10, 30, 40}, {10, 41, 41},
    };
    for (const ReserveCase& c : cases) {
        Vector<int> v;
        if (c.first) v.reserve(c.first);
        EXPECT_EQ(v.reserve(c.second), 0);
        EXPECT_EQ(v.cap, c.cap) << "reserve(" << c.first << ") then reserve(" << c.second << ")";
        // Only a vector still at the 10 inline slots points data at fixedData.
        EXPECT_EQ(v.data == v.fixedData, c.cap == 10u);
    }
}

TEST(Vector, TenthPushMovesToHeapAndResetsInlineSlots) {
    // Nine elements fit inline. Pushing the tenth asks for size 10, which equals cap, so the
    // vector grows to 20.
    Vector<int> v = filled(9);
    EXPECT_EQ(v.data, v.fixedData);
    EXPECT_EQ(v.cap, 10u);
    v.push_back(10);
    ASSERT_NE(v.data, v.fixedData);
    EXPECT_EQ(v.cap, 20u);
    EXPECT_EQ(v.size(), 10u);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(v[size_t(i)], i + 1);
        // The inline slots the elements moved out of are reset to 0.
        EXPECT_EQ(v.fixedData[i], 0) << "inline slot " << i;
    }
}

TEST(Vector, InlineStringSlotsAreEmptiedOnGrowth) {
    Vector<String> v;
    // The text is longer than a String's inline bytes, so each element owns heap memory that
    // growth must move out of the inline slots.
    const String longText("a text that is far too long for the inline bytes");
    for (int i = 0; i < 10; ++i) v.push_back(longText);
    for (int i = 0; i < 10; ++i) {
        EXPECT_TRUE(v.fixedData[i].isEmpty());
        EXPECT_EQ(v[size_t(i)], longText);
    }
}

TEST(Vector, PushOfOwnElementDuringGrowth) {
    Vector<String> v;
    for (int i = 0; i < 9; ++i) v.push_back(String::format("element number %d of the list", i));
    v.push_back(v[0]);  // the source slot is replaced by the growth
    // v[9] already lives in the heap array, so this push does not need to grow.
    v.push_back(v[9]);
    ASSERT_EQ(v.size(), 11u);
    EXPECT_EQ(v[9], "element number 0 of the list");
    EXPECT_EQ(v[10], "element number 0 of the list");
}

TEST(Vector, CopyIsInlineWhenItFits) {
    Vector<int> ten = filled(10);  // heap array of 20
    // Ten elements fit the 10 inline slots, so the copy uses fixedData rather than copying the
    // source's heap capacity of 20.
    Vector<int> copy(ten);
    EXPECT_EQ(copy.data, copy.fixedData);
    EXPECT_EQ(copy.cap, 10u);
    EXPECT_EQ(copy.size(), 10u);
    EXPECT_EQ(copy[9], 10);

    Vector<int> eleven;
    eleven.reserve(40);
    for (int i = 0; i < 11; ++i) eleven.push_back(i);
    // Eleven elements do not fit inline, so the copy gets its own heap array with the source's
    // capacity of 40.
    Vector<int> copy11(eleven);
    EXPECT_NE(copy11.data, eleven.data);
    EXPECT_EQ(copy11.cap, 40u);
    EXPECT_EQ(copy11[10], 10);
}

TEST(Vector, CopyAssignClearsTheTailAndKeepsStorage) {
    Vector<int> dst = filled(5);
    int* storage = dst.data;
    Vector<int> src = filled(2);
    // Assigning 2 elements over 5 keeps dst's storage and resets slots 2 to 4 to 0.
    dst = src;
    EXPECT_EQ(dst.data, storage);
    EXPECT_EQ(dst.size(), 2u);
    for (int i = 2; i < 5; ++i) EXPECT_EQ(dst.data[i], 0) << "slot " << i;

    Vector<int> big = filled(30);
    int* bigStorage = big.data;
    uint64_t bigCap = big.cap;
    big = src;
    EXPECT_EQ(big.data, bigStorage) << "copy assignment never gives storage back";
    EXPECT_EQ(big.cap, bigCap);
}

TEST(Vector, MoveAssignHeapOverHeap) {
    Vector<String> a;
    Vector<String> b;
    for (int i = 0; i < 12; ++i) {
        a.push_back(String::format("a long text for element %d of a", i));
        b.push_back(String::format("b%d", i));
    }
    String* bStorage = b.data;
    a = std::move(b);  // a's old array (and its heap Strings) must be freed
    EXPECT_EQ(a.data, bStorage);
    EXPECT_EQ(a[11], "b11");
    // A vector whose heap array was moved away has null data, cap 0 and next 0.
    EXPECT_EQ(b.data, nullptr);
    EXPECT_EQ(b.cap, 0u);
    EXPECT_EQ(b.next, 0u);
    b = a;  // a moved-from vector may be assigned again
    EXPECT_EQ(b.size(), 12u);
    EXPECT_EQ(b[0], "b0");
}

// Popping a heap String moves it out and refills its slot with the empty
// String: the moved-from slot takes it into its inline buffer, no heap block.
TEST(Vector, PopRefillsTheSlotInline) {
    Vector<String> v;
    v.push_back(String(std::string(40, 'p').c_str()));
    v.push_back(String("q"));
    String* slots = v.data;
    EXPECT_EQ(v.pop(), "q");
    String out = v.pop();
    EXPECT_EQ(out.length(), 40u);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(slots[i].data, slots[i].fixedData) << "slot " << i;
        EXPECT_TRUE(slots[i].isEmpty()) << "slot " << i;
    }

    Vector<int> moved;
    for (int i = 0; i < 12; ++i) moved.push_back(i);
    Vector<int> taker(std::move(moved));
    // Pushing into a moved-from heap vector restores inline storage with cap 10.
    moved.push_back(5);
    EXPECT_EQ(moved.data, moved.fixedData);
    EXPECT_EQ(moved.cap, 10u);
    EXPECT_EQ(moved[0], 5);
}

TEST(Vector, MoveOfInlineCopiesAndKeepsSource) {
    Vector<String> src;
    src.push_back("x");
    src.push_back("y");
    // Inline elements cannot be handed over, so they are copied and src keeps its two elements.
    Vector<String> dst(std::move(src));
    EXPECT_EQ(dst.data, dst.fixedData);
    ASSERT_EQ(dst.size(), 2u);
    EXPECT_EQ(dst[1], "y");
    ASSERT_EQ(src.size(), 2u);
    EXPECT_EQ(src[0], "x");
}

TEST(Vector, RemoveFirst) {
    struct Case {
        int value;
        std::vector<int> expected;
    };
    // Only the first match is removed, so the later 2 survives. A value that is absent, such as 9,
    // leaves the vector unchanged.
    const Case cases[] = {
        {9, {1, 2, 3, 2, 4}},
        {2, {1, 3, 2, 4}},
        {1, {2, 3, 2, 4}},
        {4, {1, 2, 3, 2}},
    };
    for (const Case& c : cases) {
        Vector<int> v;
        for (int x : {1, 2, 3, 2, 4}) v.push_back(x);
        v.removeFirst(c.value);
        std::vector<int> got(v.begin(), v.end());
        EXPECT_EQ(got, c.expected) << "removeFirst(" << c.value << ")";
        // The slot just past the new end reads 0. With 9 no element moved, and that slot held the
        // default already.
        EXPECT_EQ(v.data[v.size()], 0) << "the freed slot holds a default value";
    }
}

TEST(Vector, RemoveAtAndInsertAt) {
    Vector<String> v;
    for (const char* s : {"a", "b", "c"}) v.push_back(s);
    v.removeAt(0);
    ASSERT_EQ(v.size(), 2u);
    EXPECT_EQ(v[0], "b");
    EXPECT_EQ(v[1], "c");
    EXPECT_TRUE(v.data[2].isEmpty());
    v.insertAt(1, "x");
    // An index equal to size() appends at the end.
    v.insertAt(3, "z");
    EXPECT_EQ(String::join(v, ','), "b,x,c,z");
    Vector<int> empty;
    // Removing from an empty vector does nothing.
    empty.removeAt(0);
    EXPECT_EQ(empty.size(), 0u);
}

TEST(Vector, PopAndLast) {
    Vector<String> v;
    // Popping an empty vector returns a default-constructed T.
    EXPECT_TRUE(v.pop().isEmpty());
    EXPECT_EQ(v.size(), 0u);
    v.push_back("first");
    v.push_back("second");
    EXPECT_EQ(v.last(), "second");
    EXPECT_EQ(v.pop(), "second");
    EXPECT_TRUE(v.data[1].isEmpty());
    EXPECT_EQ(v.last(), "first");
}

TEST(Vector, ClearReturnsToInlineStorage) {
    Vector<String> v;
    for (int i = 0; i < 15; ++i) v.push_back(String::format("a long enough text to live on the heap %d", i));
    // clear() drops the heap array and returns to the 10 inline slots.
    v.clear();
    EXPECT_EQ(v.data, v.fixedData);
    EXPECT_EQ(v.cap, 10u);
    EXPECT_EQ(v.size(), 0u);
    v.push_back("again");
    EXPECT_EQ(v[0], "again");
}

TEST(VectorDeathTest, IndexAtNext) {
    Vector<int> v = filled(3);
    // assertionText builds the expected failure message from the header path, the function name
    // and the checked condition.
    EXPECT_DEATH(v[3] = 1, assertionText("common/include/Vector", "operator[]", "index < next"));
    const Vector<int>& cv = v;
    EXPECT_DEATH((void)cv[7], assertionText("common/include/Vector", "operator[]", "index < next"));
}

TEST(VectorDeathTest, LastOfEmpty) {
    Vector<int> v;
    EXPECT_DEATH((void)v.last(), assertionText("common/include/Vector", "last", "next>0"));
}

TEST(VectorDeathTest, MoveFromMovedFrom) {
    Vector<int> v = filled(12);
    Vector<int> taken(std::move(v));
    EXPECT_EQ(taken.size(), 12u);
    // v's heap array went to taken, leaving cap 0, so a second move trips the constructor's check
    // on the source's capacity.
    EXPECT_DEATH(Vector<int> again(std::move(v)),
                 assertionText("common/include/Vector", "Vector", "vec.cap == sizeof(fixedData)/sizeof(T)"));
}

}  // namespace
