/*
 * Checks PropertyTable, a map from case-sensitive names to reference-counted Property objects, and
 * Property, which copies each value it is set to into registered string and float targets and sets
 * registered changed flags. The table tests separate get, which inserts an empty property, from
 * find, lookup and propertyValue, which never insert. An entry holding an empty reference counts
 * as missing. Property pointers stay fixed while the table grows, and iteration runs in ascending
 * bucket order.
 */
#include <gtest/gtest.h>

#include "core/PropertyTable.h"

TEST(PropertyTable, GetCreatesEmptyPropertyAndPropertyValueDoesNotInsert) {
    PropertyTable table;
    // propertyValue on a missing name yields the empty string and, as the next line shows, does
    // not add the entry.
    EXPECT_EQ(propertyValue(table, "device.os"), "");
    EXPECT_EQ(table.find("device.os"), nullptr);

    Property* p = table.get("device.os");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->value, "");
    ASSERT_NE(table.find("device.os"), nullptr);
    // A second get returns the pointer made by the first, so the table still holds one entry.
    EXPECT_EQ(table.get("device.os"), p);
    EXPECT_EQ(table.size(), 1u);
}

TEST(PropertyTable, EmptyReferenceCountsAsMissing) {
    PropertyTable table;
    table["p"];  // entry with an empty reference
    // lookup treats an entry whose reference is empty as absent; get then fills that same slot,
    // which operator[] afterwards returns.
    EXPECT_EQ(table.lookup("p"), nullptr);
    EXPECT_EQ(propertyValue(table, "p"), "");
    Property* p = table.get("p");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(table["p"].get(), p);
}

TEST(PropertyTable, NamesDifferingInCaseAreDistinct) {
    PropertyTable table;
    table.get("Build")->value = "a";
    table.get("build")->value = "b";
    EXPECT_EQ(propertyValue(table, "Build"), "a");
    EXPECT_EQ(propertyValue(table, "build"), "b");
}

TEST(PropertyTable, InsertGivenReferenceAndPointerSurvivesGrowth) {
    PropertyTable table;
    RefPtr<Property> given(new Property(String("7")));
    table.set("given", given);
    Property* first = table.get("given");
    EXPECT_EQ(first, given.get());
    // 200 inserts force the table past 17 buckets, yet the reference stored by set keeps its
    // address and its value.
    for (int i = 0; i < 200; ++i) table.get(String::format("n%d", i));
    EXPECT_GT(table.bucketCount(), 17u);
    EXPECT_EQ(table.get("given"), first);
    EXPECT_EQ(first->value, "7");
}

TEST(PropertyTable, IterationVisitsEachEntryOnceInBucketOrder) {
    PropertyTable table;
    const char* names[] = {"version", "build", "device.os", "device.model", "device_res", "score_best"};
    for (const char* n : names) table.get(n);
    Vector<String> seen;
    size_t lastBucket = 0;
    for (auto& e : table) {
        // Bucket indexes that never decrease across the loop show that iteration walks the buckets
        // in order.
        size_t bucket = table.index_for_hash(e.key);
        EXPECT_GE(bucket, lastBucket) << e.key.c_str();
        lastBucket = bucket;
        EXPECT_FALSE(seen.contains(e.key)) << e.key.c_str();
        seen.push_back(e.key);
    }
    EXPECT_EQ(seen.size(), 6u);
}

TEST(Property, SetWritesValueTargetsAndFlags) {
    struct Case {
        const char* text;
        float number;
    } cases[] = {{"1.5", 1.5f}, {"abc", 0.0f}, {"-2x", -2.0f}, {"", 0.0f}};
    for (const Case& c : cases) {
        Property p;
        String s1("old"), s2;
        float f1 = 9, f2 = 9;
        bool b1 = false, b2 = false;
        p.addStringTarget(&s1);
        p.addStringTarget(&s2);
        p.addFloatTarget(&f1);
        p.addFloatTarget(&f2);
        p.addChangedFlag(&b1);
        p.addChangedFlag(&b2);
        p.set(c.text);
        EXPECT_EQ(p.value, c.text);
        EXPECT_EQ(s1, c.text);
        EXPECT_EQ(s2, c.text);
        EXPECT_EQ(f1, c.number) << c.text;
        EXPECT_EQ(f2, c.number) << c.text;
        EXPECT_TRUE(b1 && b2);
    }
}

TEST(Property, SetFromOwnTargetCopiesBeforeWriting) {
    Property p;
    String a("x"), b("y");
    p.addStringTarget(&a);
    p.addStringTarget(&b);
    // b is both the argument and a registered target; a still receiving "y" shows set copies the
    // text before writing any target.
    p.set(b);
    EXPECT_EQ(a, "y");
    EXPECT_EQ(b, "y");
    EXPECT_EQ(p.value, "y");
}

TEST(Property, RemoveTakesOnlyFirstOccurrence) {
    Property p;
    float f = 0;
    bool flag = false;
    String s;
    p.addFloatTarget(&f);
    p.addFloatTarget(&f);
    // &f was registered twice, so one removal leaves one entry and "4" still reaches f; removing
    // pointers that were never added does nothing.
    p.removeFloatTarget(&f);
    p.removeChangedFlag(&flag);  // absent: nothing happens
    p.removeStringTarget(&s);
    p.set("4");
    EXPECT_EQ(f, 4.0f);
    p.removeFloatTarget(&f);
    f = 0;
    p.set("5");
    // After the second removal no float target remains, so f keeps the 0 written by the test.
    EXPECT_EQ(f, 0.0f);
    EXPECT_EQ(p.floatTargets.size(), 0u);
}
