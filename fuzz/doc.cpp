// Fuzz harness of the document parser, writers and tree visitor.
//
// The first byte picks the format (XML, XML keeping character data, JSON,
// key = value); the rest is the text. Every document is parsed, written and
// walked with the visitor. A Complete document whose tree the writers can
// express must also read back from its written text as the same tree:
// XML through the XML writer, JSON and key = value through the JSON writer.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Mat4f"
#include "Vec2f"
#include "Vec3f"
#include "Vec4f"
#include "core/PropertyTable.h"
#include "core/QuickXmlDocument.h"
#include "core/QuickXmlTreeVisitor.h"
#include "core/Variable.h"

namespace {

// The XML writer writes elements only: a nameless node below the root
// (character data, or an element with an empty name) has no XML form. A
// top-level name starting with '?' would read back as a prolog, and a name
// starting with "!--" (read as a name only when too short for a comment)
// as a comment once the written text goes on after it.
bool xmlExpressible(const QuickXmlNode* node, bool top) {
    for (const QuickXmlNode* c : node->children) {
        if (!c->hasName()) return false;
        if (top && c->name[0] == '?') return false;
        if (c->nameLength >= 3 && std::memcmp(c->name, "!--", 3) == 0) return false;
        if (!xmlExpressible(c, false)) return false;
    }
    return true;
}

void roundTrip(const QuickXmlDocument& doc, bool asXml) {
    String text;
    if (asXml) {
        if (doc.root()->children.size() != 1 || !xmlExpressible(doc.root(), true)) return;
        text = doc.toString(QuickXmlDocument::Xml);
    } else {
        text = doc.toJsonDocument();
    }
    int format = asXml ? QuickXmlDocument::Xml : QuickXmlDocument::Json;
    QuickXmlDocument back(reinterpret_cast<const uint8_t*>(text.c_str()), text.length(), format, 0);
    if (back.state() != QuickXmlDocument::Complete || !sameTree(back.root(), doc.root())) {
        std::fprintf(stderr, "round trip differs (state %d):\n", back.state());
        std::fwrite(text.c_str(), 1, text.length(), stderr);
        std::abort();
    }
}

// Reads every attribute of every element with every reader.
void walk(QuickXmlTreeVisitor& v, int depth) {
    if (depth > 300) return;
    const char* names[] = {"name", "value", "a", "", "x"};
    for (const char* n : names) {
        String s;
        bool b;
        int i;
        int64_t l;
        unsigned u;
        float f;
        Vec2f v2;
        Vec3f v3;
        Vec4f v4;
        Mat4f m;
        StringSpan raw;
        v.attr(n, &s).attr(n, &b).attr(n, &i).attr(n, &l).attr(n, &u).attr(n, &f);
        v.attr(n, &v2).attr(n, &v3).attr(n, &v4).rawAttr(n, &raw);
        v.value(n, &s).value(n, &f).value(n, &v3).value(n, &v4).value(n, &m);
        float target = 0;
        bool changed = false;
        RegTokenRet t = v.varAttr(n, &target, false, &changed);
        RefPtr<Token> keep = t;
    }
    (void)v.name();
    if (v.enterFirstChild()) {
        while (v.next()) walk(v, depth + 1);
        v.leave();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    int mode = data[0] & 3;
    const uint8_t* text = data + 1;
    size_t length = size - 1;
    static const int formats[] = {QuickXmlDocument::Xml, QuickXmlDocument::Xml, QuickXmlDocument::Json,
                                  QuickXmlDocument::KeyValue};
    int flags = mode == 1 ? QuickXmlDocument::KeepText : 0;
    QuickXmlDocument doc(length ? text : nullptr, length, formats[mode], flags);

    String xml = doc.toString(QuickXmlDocument::Xml);
    String json = doc.toJsonDocument();
    if (doc.state() == QuickXmlDocument::Complete && mode != 1) roundTrip(doc, mode == 0);

    PropertyTable props;
    props.get("a")->value = "1.5 2";
    props.get("p")->value = "@{a}";
    VariableRegistry registry;
    QuickXmlTreeVisitor v(doc, &props, &registry);
    walk(v, 0);
    (void)v.toString();
    return 0;
}
