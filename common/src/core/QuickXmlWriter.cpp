// The two writers of QuickXmlDocument: XML and JSON text from a tree.
//
// JSON byte layout, relied on by the score submission which signs the text:
//  - a node without children is an object of its attributes:
//      { "a": "1", "b": "2"}
//  - a node with children and no attributes (not read as a JSON object) is
//    an array; in it a named child is wrapped in an object of one member:
//      [\n    {"c": { }},\n    {"d": { }}]
//  - a node with both attributes and children, and a node read as a JSON
//    object, is an object whose members are the attributes and then the
//    children, each child on its own line:  { "a": "1", \n    "c": { }}
//  - every attribute value is a JSON string; '"', '\' and control bytes are
//    escaped, so no value can add members to the document.
#include "core/QuickXmlDocument.h"

namespace {

void indent(int depth, String& out) {
    for (int i = 0; i < depth; ++i) out.append("    ", 4);
}

void appendXmlEscaped(const char* s, size_t n, String& out) {
    size_t run = 0;
    for (size_t i = 0; i < n; ++i) {
        const char* rep = nullptr;
        size_t repLength = 0;
        switch (s[i]) {
            case '&':
                rep = "&amp;", repLength = 5;
                break;
            case '<':
                rep = "&lt;", repLength = 4;
                break;
            case '>':
                rep = "&gt;", repLength = 4;
                break;
            case '"':
                rep = "&quot;", repLength = 6;
                break;
            default:
                continue;
        }
        out.append(s + run, i - run);
        out.append(rep, repLength);
        run = i + 1;
    }
    out.append(s + run, n - run);
}

void appendJsonString(const char* s, size_t n, String& out) {
    static const char hex[] = "0123456789abcdef";
    out += '"';
    size_t run = 0;
    for (size_t i = 0; i < n; ++i) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c >= 0x20 && c != '"' && c != '\\') continue;
        out.append(s + run, i - run);
        run = i + 1;
        switch (c) {
            case '"':
                out.append("\\\"", 2);
                break;
            case '\\':
                out.append("\\\\", 2);
                break;
            case '\n':
                out.append("\\n", 2);
                break;
            case '\t':
                out.append("\\t", 2);
                break;
            case '\r':
                out.append("\\r", 2);
                break;
            case '\b':
                out.append("\\b", 2);
                break;
            case '\f':
                out.append("\\f", 2);
                break;
            default: {
                char u[6] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 15]};
                out.append(u, 6);
            }
        }
    }
    out.append(s + run, n - run);
    out += '"';
}

void appendMembers(const QuickXmlNode* node, String& out) {
    for (size_t i = 0; i < node->attributes.size(); ++i) {
        const QuickXmlAttribute& a = node->attributes[i];
        appendJsonString(a.name, a.nameLength, out);
        out.append(": ", 2);
        appendJsonString(a.value, a.valueLength, out);
        if (i + 1 < node->attributes.size()) out.append(", ", 2);
    }
}

// The node's value: object or array, without its key.
void writeJsonBody(int depth, const QuickXmlNode* node, String& out);

// An unnamed node in an array whose only content is one nameless attribute:
// a plain value of a JSON array.
bool isArrayValue(const QuickXmlNode* node) {
    return !node->hasName() && node->children.empty() && node->attributes.size() == 1 &&
           node->attributes[0].nameLength == 0;
}

void writeJsonObject(int depth, const QuickXmlNode* node, String& out) {
    out.append("{ ", 2);
    appendMembers(node, out);
    bool any = !node->attributes.empty();
    for (const QuickXmlNode* c : node->children) {
        if (any) out.append(", ", 2);
        any = true;
        out += '\n';
        QuickXmlDocument::writeJson(depth + 1, c, false, out);
    }
    out += '}';
}

void writeJsonBody(int depth, const QuickXmlNode* node, String& out) {
    if (node->children.empty()) {
        out.append("{ ", 2);
        appendMembers(node, out);
        out += '}';
    } else if (node->attributes.empty() && node->kind != QuickXmlNode::JsonObject) {
        out.append("[\n", 2);
        for (size_t i = 0; i < node->children.size(); ++i) {
            QuickXmlDocument::writeJson(depth + 1, node->children[i], true, out);
            if (i + 1 < node->children.size()) out.append(",\n", 2);
        }
        indent(depth, out);
        out += ']';
    } else {
        writeJsonObject(depth, node, out);
    }
}

}  // namespace

void QuickXmlDocument::writeXml(int depth, const QuickXmlNode* node, String& out) {
    indent(depth, out);
    if (node->hasName()) {
        out += '<';
        out.append(node->name, node->nameLength);
        for (const QuickXmlAttribute& a : node->attributes) {
            out += ' ';
            out.append(a.name, a.nameLength);
            out.append("=\"", 2);
            appendXmlEscaped(a.value, a.valueLength, out);
            out += '"';
        }
        if (!node->children.empty()) {
            out.append(">\n", 2);
            for (const QuickXmlNode* c : node->children) writeXml(depth + 1, c, out);
            indent(depth, out);
            out.append("</", 2);
            out.append(node->name, node->nameLength);
            out.append(">\n", 2);
        } else {
            out.append("/>\n", 3);
        }
    } else if (!node->attributes.empty()) {
        // A text node (or the root): its text, on the line as it stands.
        appendXmlEscaped(node->attributes[0].value, node->attributes[0].valueLength, out);
    }
}

void QuickXmlDocument::writeJson(int depth, const QuickXmlNode* node, bool inArray, String& out) {
    indent(depth, out);
    if (inArray && isArrayValue(node)) {
        appendJsonString(node->attributes[0].value, node->attributes[0].valueLength, out);
        return;
    }
    bool wrap = inArray && node->hasName();
    if (wrap) out += '{';
    if (!inArray || node->hasName()) {
        appendJsonString(node->name, node->nameLength, out);
        out.append(": ", 2);
    }
    writeJsonBody(depth, node, out);
    if (wrap) out += '}';
}

String QuickXmlDocument::toString(int format) const {
    String out;
    if (rootNode->children.size() != 1) return out;
    if (format == Xml) {
        writeXml(0, rootNode->children[0], out);
    } else {
        out += '{';
        writeJson(0, rootNode->children[0], false, out);
        out += '}';
    }
    return out;
}

String QuickXmlDocument::toJsonDocument() const {
    String out;
    writeJsonObject(0, rootNode, out);
    return out;
}
