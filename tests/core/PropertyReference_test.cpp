/*
 * Checks how QuickXmlTreeVisitor expands "@{name}" and "@{name|default}" references in attribute
 * values against a PropertyTable. A value that is one whole reference reads the property and
 * creates a missing one from its default. References embedded in longer text are replaced only by
 * properties that already exist and never create any. Without a table, or through rawAttr, the
 * text stays literal.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/PropertyTable.h"
#include "core/QuickXmlTreeVisitor.h"

namespace {

// A one-element document <e a="VALUE"/> read against a table.
struct Ref {
    // text must be declared before v: members are built in declaration order and v is handed a
    // pointer into text's characters, so text must exist first and, being destroyed after v,
    // outlives it.
    std::string text;
    QuickXmlTreeVisitor v;
    Ref(const std::string& value, PropertyTable* table)
        : text("<e a=\"" + value + "\"/>"),
          v(reinterpret_cast<const uint8_t*>(text.data()), text.size(), table, nullptr) {
        // Attribute reads need the visitor to be inside element e.
        v.enter("e");
    }
    std::string asText() {
        String s("untouched");
        v.attr("a", &s);
        return s.c_str();
    }
    float asNumber() {
        float f = -1;
        v.attr("a", &f);
        return f;
    }
};

TEST(PropertyReference, WholeReferenceToExistingProperty) {
    PropertyTable t;
    t.get("p")->value = "3";
    EXPECT_EQ(Ref("@{p}", &t).asNumber(), 3.0f);
    EXPECT_EQ(Ref("@{p|9}", &t).asNumber(), 3.0f);
    // the expanded text is the property's own text
    Ref r("@{p}", &t);
    const char* text = nullptr;
    size_t n = 0;
    r.v.attr("a", &text, &n);
    // The pointer must equal the property's own buffer, so a whole reference hands out that
    // buffer, not a copy; n is its length, 1 for "3".
    EXPECT_EQ(text, t.get("p")->value.c_str());
    EXPECT_EQ(n, 1u);
}

TEST(PropertyReference, MissingPropertyIsCreatedOnceFirstDefaultWins) {
    struct Case {
        const char* first;
        bool numeric;
        const char* created;
    } cases[] = {{"@{p}", false, ""}, {"@{p}", true, "0"}, {"@{p|5}", true, "5"}, {"@{p|}", true, ""}};
    for (const Case& c : cases) {
        PropertyTable t;
        // A numeric read of "@{p}" creates "0" and a text read creates an empty value; "@{p|}"
        // creates an empty value even for a numeric read, which then reads 0.
        if (c.numeric)
            Ref(c.first, &t).asNumber();
        else
            Ref(c.first, &t).asText();
        ASSERT_NE(t.lookup("p"), nullptr) << c.first;
        EXPECT_EQ(propertyValue(t, "p"), c.created) << c.first;
        // A later reference with another default finds the created property and reads its stored
        // value, so the first default wins.
        EXPECT_EQ(Ref("@{p|7}", &t).asText(), c.created) << c.first;
    }
    PropertyTable t;
    EXPECT_EQ(Ref("@{p|}", &t).asNumber(), 0.0f);
}

TEST(PropertyReference, NameAndDefaultSplitAtFirstBar) {
    PropertyTable t;
    // The name ends at the first bar, so "b|c" is the whole default; an empty name is accepted and
    // is created too.
    EXPECT_EQ(Ref("@{a|b|c}", &t).asText(), "b|c");
    EXPECT_EQ(propertyValue(t, "a"), "b|c");
    EXPECT_EQ(Ref("@{|x}", &t).asText(), "x");
    EXPECT_NE(t.lookup(""), nullptr);
}

TEST(PropertyReference, EmbeddedReferences) {
    PropertyTable t;
    t.get("w")->value = "640";
    t.get("q")->value = "480";
    t.get("p")->value = "@{q}";
    struct Case {
        const char* value;
        const char* result;
    } cases[] = {
        {"size @{w}x@{q}", "size 640x480"},
        {"@{w} px", "640 px"},
        {"@{w}@{q}", "640480"},
        {"@{w}}", "640}"},
        {"@{p|5} px", "@{p|5} px"},
        {"@{p", "@{p"},
        {"@{}", "@{}"},
        {"a}b", "a}b"},
        {"@{p}", "@{q}"},
        {"@{missing} @{w}", "@{missing} 640"},
    };
    // Embedded defaults are not applied: "@{p|5} px" stays literal even though p exists; p's value
    // "@{q}" is not expanded again, and unmatched or empty braces stay as written.
    for (const Case& c : cases) EXPECT_EQ(Ref(c.value, &t).asText(), c.result) << c.value;
    EXPECT_EQ(t.lookup("missing"), nullptr);  // embedded references create nothing
    EXPECT_EQ(t.lookup("p|5"), nullptr);

    t.erase("q");
    // With q erased, its reference stays literal and, being embedded, does not bring q back.
    EXPECT_EQ(Ref("size @{w}x@{q}", &t).asText(), "size 640x@{q}");
    EXPECT_EQ(t.lookup("q"), nullptr);
}

TEST(PropertyReference, NoTableOrRawReadersNeverExpand) {
    EXPECT_EQ(Ref("@{p}", nullptr).asText(), "@{p}");
    EXPECT_EQ(Ref("@{p}", nullptr).asNumber(), 0.0f);
    PropertyTable t;
    t.get("p")->value = "3";
    Ref r("@{p}", &t);
    StringSpan raw;
    r.v.rawAttr("a", &raw);
    // rawAttr hands back the attribute's own characters even though p exists.
    EXPECT_EQ(std::string(raw.text, raw.length), "@{p}");
}

}  // namespace
