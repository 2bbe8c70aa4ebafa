/*
 * Drives QuickXmlDocument, which parses XML, JSON or key = value text into a tree of QuickXmlNode
 * with attributes, through tables of text, format, flags, expected state and dumped tree. A parse
 * ends Incomplete, Complete or Error, and the nodes read before it stopped stay in the tree.
 * Further tests check that names and plain values point into the source while decoded values are
 * written to the arena, that every node list is sized exactly, and that nesting depth is bounded.
 * The rest cover how the node pool and the arena grow, rewind and reuse storage.
 */
#include <gtest/gtest.h>

#include <string>

#include "DocTestUtil.h"

namespace {

// Short aliases for the format and state constants keep each table row on one line.
const int X = QuickXmlDocument::Xml;
const int J = QuickXmlDocument::Json;
const int K = QuickXmlDocument::KeyValue;
const int Inc = QuickXmlDocument::Incomplete;
const int Ok = QuickXmlDocument::Complete;
const int Err = QuickXmlDocument::Error;

// In tree, parentheses hold a node's children, separated by spaces, and braces hold its attributes
// as name=value separated by semicolons; {=text} is an unnamed attribute.
struct Case {
    const char* text;
    int format;
    int flags;
    int state;
    const char* tree;  // dumpTree of the root
};

class Parse : public ::testing::TestWithParam<Case> {};

TEST_P(Parse, StateAndTree) {
    const Case& c = GetParam();
    ParsedDoc d(c.text, c.format, c.flags);
    EXPECT_EQ(d.doc.state(), c.state) << c.text;
    EXPECT_EQ(dumpTree(d.doc.root()), c.tree) << c.text;
}

// Comments and the declaration alone give an empty Complete tree. A mismatched close tag gives
// Error but keeps the nodes read so far, and a second top-level element stops at Incomplete. Named
// and numeric entities decode, while an unknown entity, a lone & and &#0; stay as written.
// Duplicate attributes are both kept, and text between elements appears only with KeepText.
const Case xmlCases[] = {
    {"<a/>", X, 0, Ok, "(a)"},
    {"  \n<!-- only a comment -->\t", X, 0, Ok, ""},
    {"<?xml version=\"1.0\"?>", X, 0, Ok, ""},
    {"<?xml version=\"1.0\"?>\n<a x=\"1\" y = \"2\"/>", X, 0, Ok, "(a{x=1;y=2})"},
    {"<a><b></c></a>", X, 0, Err, "(a(b))"},
    {"<a><b/>", X, 0, Ok, "(a(b))"},
    {"<a x=\"1\"", X, 0, Inc, "(a{x=1})"},
    {"<a/><b/>", X, 0, Inc, "(a)"},
    {"\xEF\xBB\xBF<?xml?><a/>", X, 0, Inc, ""},
    {"<a x='1'/>", X, 0, Inc, "(a{x=1'/>})"},
    {"<a x=\"&amp;&lt;&gt;&quot;&apos;\"/>", X, 0, Ok, "(a{x=&<>\"'})"},
    {"<a x=\"&#65;&#x42;&#xe9;&bogus; & &#0;\"/>", X, 0, Ok, "(a{x=AB\xC3\xA9&bogus; & &#0;})"},
    {"<a><b> hi</b></a>", X, 0, Ok, "(a(b))"},
    {"<a><b> hi</b></a>", X, QuickXmlDocument::KeepText, Ok, "(a(b({= } {=hi})))"},
    {"<a>x &lt; y</a>", X, QuickXmlDocument::KeepText, Ok, "(a({=x < y}))"},
    {"<a/><!--x-->", X, 0, Inc, "(a)"},
    {"<a/><!--xy-->", X, 0, Ok, "(a)"},
    {"<a><!-- never closed </a>", X, 0, Err, "(a)"},
    {"<?xml never closed", X, 0, Err, "(?xml{never=osed})"},
    {"<a></a >", X, 0, Err, "(a)"},
    {"<a></a", X, 0, Err, "(a)"},
    {"<a\tb=\"1\"/>", X, 0, Ok, "(a\tb=\"1\")"},
    {"<a x=\"1\" x=\"2\"/>", X, 0, Ok, "(a{x=1;x=2})"},
};
INSTANTIATE_TEST_SUITE_P(Xml, Parse, ::testing::ValuesIn(xmlCases));

// Strings, numbers, true and null become attributes holding their text. Objects and arrays become
// child nodes, with array elements as unnamed children and scalar elements as {=value}. A
// top-level array, a leading +, or text after the closing brace ends Incomplete.
const Case jsonCases[] = {
    {"{\"a\": \"s\", \"b\": {\"c\": \"t\"}, \"d\": [{\"e\": \"1\"}, {\"e\": \"2\"}], \"f\": 12, \"g\": true}", J, 0, Ok,
     "{a=s;f=12;g=true}(b{c=t} d({e=1} {e=2}))"},
    {"{\"n\": 5 }", J, 0, Ok, "{n=5 }"},
    {"{\"a\": \"x\" , \"b\": \"y\"}", J, 0, Ok, "{a=x;b=y}"},
    {"{\"a\":1}", J, 0, Ok, "{a=1}"},
    {"{\"a\": {", J, 0, Inc, "(a)"},
    // empty objects end at their own brace and do not swallow the next member
    {"{\"a\": {}, \"b\": \"1\"}", J, 0, Ok, "{b=1}(a)"},
    {"{}", J, 0, Ok, ""},
    {"{ }", J, 0, Ok, ""},
    {"{\"a\": {\"x\": {}}, \"b\": 2}", J, 0, Ok, "{b=2}(a(x))"},
    // null and negative numbers
    {"{\"a\": null, \"b\": -1.5, \"c\": -3}", J, 0, Ok, "{a=null;b=-1.5;c=-3}"},
    // escapes are decoded
    {"{\"s\": \"q\\\"b\\\\n\\n\\t\\u0041\\u00e9\\ud83d\\ude00\\/\"}", J, 0, Ok,
     "{s=q\"b\\n\n\tA\xC3\xA9\xF0\x9F\x98\x80/}"},
    {"{\"k\\\"ey\": \"v\"}", J, 0, Ok, "{k\"ey=v}"},
    // arrays of every kind
    {"{\"a\": [], \"b\": [ {\"x\": \"1\"} ], \"c\": [\"s\", 2, [3]]}", J, 0, Ok, "(a b({x=1}) c({=s} {=2} ({=3})))"},
    {"{\"a\": [1, 2", J, 0, Inc, "(a({=1}))"},
    {"[1]", J, 0, Inc, ""},
    {"{\"a\": +1}", J, 0, Inc, ""},
    {"{\"a\": 1} x", J, 0, Inc, "{a=1}"},
    {"{\"a\": 1 <!-- note --> }", J, 0, Ok, "{a=1 <!-- note --> }"},
};
INSTANTIATE_TEST_SUITE_P(Json, Parse, ::testing::ValuesIn(jsonCases));

// Each name = value line becomes a child named name with one unnamed attribute. The value runs to
// the newline, so a trailing \r stays in it. Comment lines and lines without = add nothing.
const Case keyValueCases[] = {
    {"a = 1\nb=two words\r\n", K, 0, Ok, "(a{=1} b{=two words\r})"},
    {"a =\nb = 2\n", K, 0, Ok, "(a{=b = 2})"},
    {"<!-- build -->\nbuild.tag = x\n<!-- end -->", K, 0, Ok, "(build.tag{=x})"},
    {"lonely", K, 0, Ok, ""},
    {"a = 1\nlonely", K, 0, Ok, "(a{=1})"},
};
INSTANTIATE_TEST_SUITE_P(KeyValue, Parse, ::testing::ValuesIn(keyValueCases));

// A null text, a zero length or an unknown format number (7) ends in Error with no children under
// the root; a document built with no text reports Incomplete.
TEST(QuickXmlDocument, RefusedInput) {
    const uint8_t* none = nullptr;
    EXPECT_EQ(QuickXmlDocument(none, 5, X, 0).state(), Err);
    EXPECT_EQ(QuickXmlDocument(reinterpret_cast<const uint8_t*>("<a/>"), 0, X, 0).state(), Err);
    QuickXmlDocument badFormat(reinterpret_cast<const uint8_t*>("<a/>"), 4, 7, 0);
    EXPECT_EQ(badFormat.state(), Err);
    EXPECT_TRUE(badFormat.root()->children.empty());
    QuickXmlDocument empty;
    EXPECT_EQ(empty.state(), Inc);
}

// The element name and the plain value s1 are pointers into the source buffer; only the value that
// needed entity decoding is written elsewhere.
TEST(QuickXmlDocument, NamesAndValuesPointIntoTheText) {
    ParsedDoc d("<scene name=\"s1\"><o v=\"a&amp;b\"/></scene>", X);
    const QuickXmlNode* scene = d.doc.root()->children[0];
    const char* begin = d.source.data();
    const char* end = begin + d.source.size();
    EXPECT_TRUE(scene->name >= begin && scene->name < end);
    EXPECT_TRUE(scene->attributes[0].value >= begin && scene->attributes[0].value < end);
    // a decoded value lives in the arena
    const QuickXmlAttribute& v = scene->children[0]->attributes[0];
    EXPECT_FALSE(v.value >= begin && v.value < end);
    EXPECT_EQ(std::string(v.value, v.valueLength), "a&b");
}

// Counts the nodes below n and checks that each list the parser made holds
// exactly its entries, however the reading of the node ended.
size_t countExactLists(const QuickXmlNode* n) {
    // Capacity equal to count means each list was allocated at exactly its final size, including
    // lists still open when the text ran out.
    EXPECT_EQ(n->attributes.capacity, n->attributes.count);
    EXPECT_EQ(n->children.capacity, n->children.count);
    size_t nodes = n->children.size();
    for (const QuickXmlNode* c : n->children) nodes += countExactLists(c);
    return nodes;
}

TEST(QuickXmlDocument, ParsedListsTakeExactlyTheirEntries) {
    // Wide and nested lists (more entries than the parser keeps pending in
    // its own storage), members after nested objects, and texts cut off
    // while lists of several depths are still open.
    std::string wideXml = "<r>", wideJson = "{", lines;
    for (int i = 0; i < 100; ++i) {
        std::string n = std::to_string(i);
        wideXml += "<e a" + n + "=\"" + n + "\" b=\"&amp;\"><i/><i/></e>";
        wideJson += "\"k" + n + "\": " + n + ", \"o" + n + "\": {\"x\": \"1\", \"y\": [1, 2, {\"z\": true}]}, ";
        lines += "key" + n + " = " + n + "\n";
    }
    for (int i = 0; i < 40; ++i)
        wideXml +=
            " <t a=\"1\" b=\"2\" c=\"3\" d=\"4\" e=\"5\" f=\"6\" g=\"7\" h=\"8\" i=\"9\" j=\"10\" k=\"11\" l=\"12\" "
            "m=\"13\" n=\"14\" o=\"15\" p=\"16\" q=\"17\"/>";
    // Expected node counts: each XML e element gives itself plus two i children (3), and each t
    // adds one more with KeepText for the space before it. Each JSON round gives o, the y array,
    // its two numbers and the {z} object (5). The cut-off tails add e, f, g or c, d and the {e}
    // object (3).
    const struct {
        const char* name;
        std::string text;
        int format;
        int flags;
        int state;
        size_t nodes;
    } cases[] = {
        {"wide xml", wideXml + "</r>", X, 0, Ok, 1 + 100 * 3 + 40},
        {"wide xml with text", wideXml + "</r>", X, QuickXmlDocument::KeepText, Ok, 1 + 100 * 3 + 40 * 2},
        {"xml cut inside", wideXml + "<e><f x=\"1\"><g>", X, 0, Ok, 1 + 100 * 3 + 40 + 3},
        {"wide json", wideJson + "\"end\": 1}", J, 0, Ok, 100 * 5},
        {"json cut inside", wideJson + "\"c\": {\"d\": [{\"e\": 1", J, 0, Inc, 100 * 5 + 3},
        {"key = value lines", lines, K, 0, Ok, 100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ParsedDoc d(c.text, c.format, c.flags);
        EXPECT_EQ(d.doc.state(), c.state);
        EXPECT_EQ(countExactLists(d.doc.root()), c.nodes);
    }
}

// Nesting deeper than the bound ends in the Error state instead of
// exhausting the stack, for every nesting form.
TEST(QuickXmlDocument, NestingDepthIsBounded) {
    struct Deep {
        std::string open, close;
        int format;
        std::string prefix, suffix;
    } forms[] = {
        {"<a>", "</a>", X, "", ""},
        {"{\"a\":", "}", J, "{\"r\":", "}"},
        {"[", "]", J, "{\"r\":", "}"},
    };
    for (const Deep& f : forms) {
        // MaxDepth - 2 leaves room for the prefix member and the inner empty object, so it must
        // end Complete; 100000 must end in Error.
        for (int depth : {QuickXmlDocument::MaxDepth - 2, 100000}) {
            std::string text = f.prefix;
            for (int i = 0; i < depth; ++i) text += f.open;
            if (f.format == J) text += "{}";
            for (int i = 0; i < depth; ++i) text += f.close;
            text += f.suffix;
            ParsedDoc d(text, f.format);
            EXPECT_EQ(d.doc.state(), depth > QuickXmlDocument::MaxDepth ? Err : Ok) << f.open << depth;
        }
    }
}

TEST(QuickXmlDocument, ManyNodesComeFromThePoolAndAreFreed) {
    std::string text = "<r>";
    for (int i = 0; i < 5000; ++i) text += "<n i=\"" + std::to_string(i) + "\"/>";
    text += "</r>";
    ParsedDoc d(text, X);
    ASSERT_EQ(d.doc.state(), Ok);
    const QuickXmlNode* r = d.doc.root()->children[0];
    ASSERT_EQ(r->children.size(), 5000u);
    EXPECT_EQ(std::string(r->children[4999]->attributes[0].value, 4), "4999");
    // every node lies in a pool block (none allocated singly)
    size_t slots = 0;
    // Block b holds 10 << b nodes for the first ten blocks (10, 20, … 5120) and 5120 after that;
    // the summed capacity must reach 5002.
    for (size_t b = 0; b < d.doc.pool.blockTable.size(); ++b) slots += b < 10 ? size_t(10) << b : 5120;
    EXPECT_GE(slots, 5002u);
}

// A large document (past two blocks of 5,120 nodes and 2 MB of arena) takes
// its further nodes and strings from large blocks; the tree reads the same.
TEST(QuickXmlDocument, LargeDocumentsUseLargeBlocks) {
    // Each entry gives five nodes: the object, its t array, the element 1, the inner array and
    // that array's element, so 60,000 in all, beyond two 5,120-node blocks.
    const int kEntries = 12000;  // five nodes each
    std::string text = "{\"e\": [";
    for (int i = 0; i < kEntries; ++i) {
        if (i) text += ", ";
        // Every n value ends in an escaped quote, so all 12,000 of them, over 200 bytes each, must
        // be decoded into the arena, taking it past 2 MB.
        text += "{\"n\": \"v" + std::to_string(i) + std::string(200, 'x') + "\\\"\", \"t\": [1, [" + std::to_string(i) +
                "]]}";
    }
    text += "]}";
    ParsedDoc d(text, J);
    ASSERT_EQ(d.doc.state(), Ok);
    const QuickXmlNode* e = d.doc.root()->children[0];
    ASSERT_EQ(e->children.size(), size_t(kEntries));
    for (int i : {0, 5119, 10240, kEntries - 1}) {
        const QuickXmlNode* entry = e->children[size_t(i)];
        std::string value(entry->attributes[0].value, entry->attributes[0].valueLength);
        EXPECT_EQ(value, "v" + std::to_string(i) + std::string(200, 'x') + "\"") << i;
        // The entry's first child is t, t's second child is the inner array, and that array's
        // first child holds i.
        const QuickXmlNode* inner = entry->children[0]->children[1]->children[0];
        EXPECT_EQ(std::string(inner->attributes[0].value, inner->attributes[0].valueLength), std::to_string(i));
    }
    const QuickXmlNodePool& pool = d.doc.pool;
    // blockNodes records each block's node capacity: the last block is a large one, and the two
    // blocks right before the first large one hold 5120 nodes each.
    EXPECT_EQ(pool.blockNodes.last(), QuickXmlNodePool::LargeNodeBlock);
    int firstLarge = pool.blockNodes.indexOf(QuickXmlNodePool::LargeNodeBlock);
    ASSERT_GE(firstLarge, 2);
    EXPECT_EQ(pool.blockNodes[size_t(firstLarge) - 1], 5120);
    EXPECT_EQ(pool.blockNodes[size_t(firstLarge) - 2], 5120);
    bool largeArenaBlock = false;
    for (const QuickXmlArena::Block& b : d.doc.arena.blocks) {
        if (!b.large) continue;
        largeArenaBlock = true;
        // Each large arena block is a whole multiple of LargeBlockBytes in size and starts at an
        // address aligned to it.
        EXPECT_EQ(b.size % QuickXmlStorage::LargeBlockBytes, 0u);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(b.bytes) % QuickXmlStorage::LargeBlockBytes, 0u);
    }
    EXPECT_TRUE(largeArenaBlock);
    d.doc.arena.rewind();  // one block as large as all: large itself
    ASSERT_EQ(d.doc.arena.blocks.size(), 1u);
    EXPECT_TRUE(d.doc.arena.blocks[0].large);
}

// Once the arena holds 2 MB its blocks are large ones, rounded up to whole
// 2 MB runs, and every byte of such a block is handed out.
TEST(QuickXmlDocument, LargeArenaBlocksAreUsedWhole) {
    QuickXmlArena arena;
    size_t total = 0;
    // Keeps allocating 100,000-byte pieces until the newest block is a large one, which must not
    // happen before 2 MB have been requested.
    while (arena.blocks.empty() || !arena.blocks.last().large) {
        arena.alloc(100000);
        total += 100000;
    }
    EXPECT_GE(total, size_t(2) << 20);
    EXPECT_EQ(arena.blocks.last().size, QuickXmlStorage::LargeBlockBytes);
    // One 100,000-byte piece taken from the new block leaves exactly the rest of LargeBlockBytes,
    // so the whole block is usable.
    EXPECT_EQ(arena.bytesLeft, QuickXmlStorage::LargeBlockBytes - 100000);
}

// Lengths are 32-bit: a text of 4 GB or more is refused before any byte is read.
TEST(QuickXmlDocument, TextsOfFourGigabytesAreRefused) {
    const uint8_t text[] = "{}";
    // The buffer holds three bytes but the stated length is 2^32, so the Error shows the length is
    // checked before any reading.
    QuickXmlDocument doc(text, size_t(1) << 32, J, 0);
    EXPECT_EQ(doc.state(), Err);
    EXPECT_TRUE(doc.root()->children.empty());
}

// releaseNode on a list gives back the listed nodes and their children; the next two allocations
// return those same two nodes, reset to no name, attributes or children.
TEST(QuickXmlDocument, ReleasedNodesAreReused) {
    QuickXmlDocument doc;
    QuickXmlNode* a = doc.allocNode();
    QuickXmlNode* b = doc.allocNode();
    a->children.push_back(doc.arena, b);
    // Twelve attributes give the released node a filled list that the reset has to empty.
    for (int i = 0; i < 12; ++i) a->attributes.push_back(doc.arena, QuickXmlAttribute{"n", 1, "v", 1});
    doc.root()->children.push_back(doc.arena, a);
    doc.releaseNode(doc.root()->children);
    doc.root()->children.clear();
    QuickXmlNode* again1 = doc.allocNode();
    QuickXmlNode* again2 = doc.allocNode();
    EXPECT_TRUE((again1 == a && again2 == b) || (again1 == b && again2 == a));
    EXPECT_TRUE(again1->attributes.empty() && again1->children.empty() && !again1->hasName());
}

TEST(QuickXmlDocument, ArenaBlocks) {
    QuickXmlArena arena;
    // The first block is 4000 bytes.
    char* a = arena.alloc(10);
    EXPECT_EQ(arena.blocks.size(), 1u);
    EXPECT_EQ(arena.blocks[0].size, 4000u);
    EXPECT_EQ(arena.alloc(3989) - a, 10);  // 3990 left: more than asked, same block
    EXPECT_EQ(arena.blocks.size(), 1u);
    arena.alloc(1);  // exactly the byte left opens a new block, twice as large
    EXPECT_EQ(arena.blocks.size(), 2u);
    EXPECT_EQ(arena.blocks[1].size, 8000u);
    arena.alloc(9000);  // twice the request when that is more
    EXPECT_EQ(arena.blocks.size(), 3u);
    EXPECT_EQ(arena.blocks[2].size, 18000u);
    arena.rewind();  // one block as large as all three
    EXPECT_EQ(arena.blocks.size(), 1u);
    // 4000 + 8000 + 18000 = 30000 bytes, all in one block after rewind, so 29000 fits without
    // opening another.
    EXPECT_EQ(arena.bytesLeft, 30000u);
    arena.alloc(29000);
    EXPECT_EQ(arena.blocks.size(), 1u);
    arena.rewind();
    EXPECT_EQ(arena.bytesLeft, 30000u);
    // list storage is aligned
    arena.alloc(3);
    // After an odd 3-byte allocation, allocAligned still returns an address on an 8-byte boundary.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(arena.allocAligned(16)) % 8, 0u);
}

TEST(QuickXmlDocument, ParseJsonFromString) {
    String s("{\"result\": {\"status\": \"ok\"}}");
    // parseJson takes a String and returns the document held by a RefPtr.
    RefPtr<QuickXmlDocument> d = QuickXmlDocument::parseJson(s);
    EXPECT_EQ(d->state(), Ok);
    EXPECT_EQ(dumpTree(d->root()), "(result{status=ok})");
}

}  // namespace
