/*
 * Checks how QuickXmlDocument::toString and toJsonDocument write a tree back out as XML or JSON
 * text. Each test builds a document, either by parsing text through ParsedDoc or by allocating
 * nodes from the document's arena. It then compares the exact output, including indentation and
 * spacing. Several tests parse that output again to confirm it reads back to the same tree. The
 * expected strings fix the layout: attributes become string members, each nesting level indents
 * four spaces, and an element with no attributes or children is written as the empty object "{ }".
 */
#include <gtest/gtest.h>

#include <string>

#include "DocTestUtil.h"

namespace {

// Short names for the format selector, which is passed to both the parser and the writer.
const int X = QuickXmlDocument::Xml;
const int J = QuickXmlDocument::Json;

TEST(QuickXmlWriter, ResultDocumentJsonLayout) {
    ParsedDoc d("<result score=\"3-2\" device.os=\"Linux\"/>", X);
    // Dotted attribute names are written unchanged as JSON keys, and the attributes keep their
    // source order.
    EXPECT_EQ(str(d.doc.toString(J)), "{\"result\": { \"score\": \"3-2\", \"device.os\": \"Linux\"}}");
}

TEST(QuickXmlWriter, EmptyElement) {
    ParsedDoc d("<a/>", X);
    EXPECT_EQ(str(d.doc.toString(X)), "<a/>\n");
    EXPECT_EQ(str(d.doc.toString(J)), "{\"a\": { }}");
}

TEST(QuickXmlWriter, NestedXmlWithTextNode) {
    ParsedDoc d("<a x=\"1\"><b>hi</b><c/></a>", X, QuickXmlDocument::KeepText);
    // With KeepText, the text "hi" goes on its own line one level deeper than <b>. The close tag's
    // indentation follows the text directly, with no newline between them.
    EXPECT_EQ(str(d.doc.toString(X)), "<a x=\"1\">\n    <b>\n        hi    </b>\n    <c/>\n</a>\n");
}

TEST(QuickXmlWriter, EmptyOrAmbiguousRootWritesNothing) {
    QuickXmlDocument empty;
    EXPECT_EQ(str(empty.toString(X)), "");
    EXPECT_EQ(str(empty.toString(J)), "");
    // Key-value input yields two top-level nodes. With no single root, toString writes nothing in
    // either format.
    ParsedDoc two("a = 1\nb = 2", QuickXmlDocument::KeyValue);
    EXPECT_EQ(str(two.doc.toString(X)), "");
    EXPECT_EQ(str(two.doc.toString(J)), "");
}

TEST(QuickXmlWriter, JsonArrayOfObjects) {
    ParsedDoc d("{\"r\": [{\"e\": \"1\"}, {\"e\": \"2\"}]}", J);
    // Each array element starts a new line indented four spaces, and the closing bracket follows
    // the last element directly.
    EXPECT_EQ(str(d.doc.toString(J)), "{\"r\": [\n    { \"e\": \"1\"},\n    { \"e\": \"2\"}]}");
}

TEST(QuickXmlWriter, XmlTreeAsJsonWrapsNamedChildren) {
    ParsedDoc d("<list><item/><item/></list>", X);
    // Repeated element names become a JSON array in which each child is wrapped as a one-member
    // object keyed by its name, so the duplicate names survive.
    EXPECT_EQ(str(d.doc.toString(J)), "{\"list\": [\n    {\"item\": { }},\n    {\"item\": { }}]}");
}

// A value can never break out of its JSON string: quotes, backslashes and
// control bytes are escaped, and the text parses back to the same value.
TEST(QuickXmlWriter, JsonEscapesEveryDangerousByte) {
    std::string hostile = std::string("Mesa \\\", \"evil\": \"1\n\t\r\b\f") + '\x01' + '\x1f' + "\xC3\xA9";
    QuickXmlDocument doc;
    // The tree is built by hand so the attribute value can hold bytes no parser would produce. The
    // value's byte length is given explicitly, so every control byte counts.
    QuickXmlNode* r = doc.allocNode();
    r->name = "r";
    r->nameLength = 1;
    r->attributes.push_back(doc.arena, QuickXmlAttribute{"gl", 2, hostile.data(), hostile.size()});
    doc.root()->children.push_back(doc.arena, r);
    String text = doc.toString(J);
    EXPECT_EQ(str(text),
              "{\"r\": { \"gl\": \"Mesa \\\\\\\", \\\"evil\\\": \\\"1\\n\\t\\r\\b\\f\\u0001\\u001f\xC3\xA9\"}}");
    ParsedDoc back(str(text), J);
    ASSERT_EQ(back.doc.state(), QuickXmlDocument::Complete);
    ASSERT_EQ(back.doc.root()->children.size(), 1u);
    const QuickXmlNode* rb = back.doc.root()->children[0];
    ASSERT_EQ(rb->attributes.size(), 1u);
    EXPECT_EQ(std::string(rb->attributes[0].value, rb->attributes[0].valueLength), hostile);
}

TEST(QuickXmlWriter, XmlEscapesMarkupInValuesAndText) {
    ParsedDoc d("<a v=\"x &amp; &lt;y&gt; &quot;z&quot;\">1 &lt; 2 &amp; 3</a>", X, QuickXmlDocument::KeepText);
    String text = d.doc.toString(X);
    // In the attribute value, &, <, > and " are escaped again; the text content only needs < and
    // &.
    EXPECT_EQ(str(text), "<a v=\"x &amp; &lt;y&gt; &quot;z&quot;\">\n    1 &lt; 2 &amp; 3</a>\n");
    ParsedDoc back(str(text), X, QuickXmlDocument::KeepText);
    EXPECT_EQ(back.doc.state(), QuickXmlDocument::Complete);
    const QuickXmlNode* a = back.doc.root()->children[0];
    EXPECT_EQ(std::string(a->attributes[0].value, a->attributes[0].valueLength), "x & <y> \"z\"");
}

// Attributes and children together: a valid JSON object with the attributes
// first and the children as members; it reads back as the same tree.
TEST(QuickXmlWriter, NodeWithAttributesAndChildrenIsValidJson) {
    ParsedDoc d("<scene name=\"s\"><camera fov=\"60\"/><light/></scene>", X);
    String text = d.doc.toString(J);
    // Attributes come first, then each child follows a ", " separator and a newline, indented four
    // spaces.
    EXPECT_EQ(str(text), "{\"scene\": { \"name\": \"s\", \n    \"camera\": { \"fov\": \"60\"}, \n    \"light\": { }}}");
    ParsedDoc back(str(text), J);
    ASSERT_EQ(back.doc.state(), QuickXmlDocument::Complete);
    EXPECT_TRUE(sameTree(back.doc.root(), d.doc.root()));
}

// Documents read from JSON or key = value text are written whole, root
// members included, and read back as the same tree.
TEST(QuickXmlWriter, JsonDocumentRoundTrip) {
    // The cases cover nested objects, an array mixing strings, objects and empty arrays, an empty
    // object, empty keys, null and a number.
    const char* texts[] = {
        "{\"a\": \"1\", \"b\": {\"c\": {\"d\": \"2\"}}, \"e\": [\"x\", {\"f\": \"3\"}, [], [\"y\"]], \"g\": {}}",
        "{}",
        "{\"\": {\"\": \"v\"}, \"k\": null, \"n\": -2}",
    };
    for (const char* t : texts) {
        ParsedDoc d(t, J);
        ASSERT_EQ(d.doc.state(), QuickXmlDocument::Complete) << t;
        // Unlike toString, toJsonDocument writes the whole document, so an empty "{}" and a root
        // with several members both survive.
        String text = d.doc.toJsonDocument();
        ParsedDoc back(str(text), J);
        EXPECT_EQ(back.doc.state(), QuickXmlDocument::Complete) << text.c_str();
        // The test compares tree dumps, not text, so the written text need not equal the input.
        EXPECT_EQ(dumpTree(back.doc.root()), dumpTree(d.doc.root())) << text.c_str();
    }
    ParsedDoc kv("build.tag = release\nbuild.fingerprint = a/b:1\n", QuickXmlDocument::KeyValue);
    String text = kv.doc.toJsonDocument();
    // Each key = value line becomes a member whose object holds the value as a single attribute
    // with an empty name.
    EXPECT_EQ(str(text),
              "{ \n    \"build.tag\": { \"\": \"release\"}, \n    \"build.fingerprint\": { \"\": \"a/b:1\"}}");
    ParsedDoc back(str(text), J);
    EXPECT_TRUE(sameTree(back.doc.root(), kv.doc.root()));
}

}  // namespace
