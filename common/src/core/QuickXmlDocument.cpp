#include "core/QuickXmlDocument.h"

#include <cstring>

// ---------------------------------------------------------------------------
// Storage

void QuickXmlNode::clear() {
    name = nullptr;
    nameLength = 0;
    attributes.clear();
    children.clear();
    kind = Element;
}

QuickXmlArena::~QuickXmlArena() {
    for (Block& b : blocks) delete[] b.bytes;
}

void QuickXmlArena::openBlock(size_t n) {
    // At least 4000 bytes and twice the request; blocks double up to 1 MB so
    // that a large document needs few of them.
    size_t grown = blocks.empty() ? 0 : blocks.last().size * 2;
    if (grown > (1u << 20)) grown = 1u << 20;
    size_t size = 2 * n > 4000 ? 2 * n : 4000;
    if (grown > size) size = grown;
    Block b{new char[size], size};
    blocks.push_back(b);
    nextFree = b.bytes;
    bytesLeft = size;
}

char* QuickXmlArena::alloc(size_t n) {
    if (bytesLeft <= n) openBlock(n);
    char* out = nextFree;
    nextFree += n;
    bytesLeft -= n;
    return out;
}

void* QuickXmlArena::allocAligned(size_t n) {
    size_t pad = size_t(0u - reinterpret_cast<uintptr_t>(nextFree)) & 7u;
    if (bytesLeft <= n + pad) {
        openBlock(n);  // new[] storage is aligned for any type
        pad = 0;
    }
    nextFree += pad;
    bytesLeft -= pad;
    return alloc(n);
}

void QuickXmlArena::rewind() {
    if (blocks.empty()) {
        nextFree = nullptr;
        bytesLeft = 0;
        return;
    }
    if (blocks.size() > 1) {
        size_t total = 0;
        for (Block& b : blocks) {
            total += b.size;
            delete[] b.bytes;
        }
        blocks.clear();
        Block one{new char[total], total};
        blocks.push_back(one);
    }
    nextFree = blocks[0].bytes;
    bytesLeft = blocks[0].size;
}

QuickXmlNodePool::QuickXmlNodePool() { blockTable.push_back(new QuickXmlNode[10]); }

QuickXmlNodePool::~QuickXmlNodePool() {
    for (QuickXmlNode* block : blockTable) delete[] block;
}

QuickXmlNode* QuickXmlNodePool::alloc() {
    if (!freeList.empty()) return freeList.pop();  // cleared when it was released
    if (used == blockCapacity) {
        blockCapacity = 2 * blockCapacity < 5120 ? 2 * blockCapacity : 5120;
        blockTable.push_back(new QuickXmlNode[size_t(blockCapacity)]);
        ++blockIndex;
        used = 0;
    }
    return &blockTable[size_t(blockIndex)][used++];
}

QuickXmlDocument::QuickXmlDocument()
    : flags(0), text(nullptr), last(nullptr), cursor(nullptr), parseState(Incomplete), rootNode(pool.alloc()) {}

// Every node lives in a pool block and every list in the arena: both go with
// their blocks, so nothing needs to be walked here.
QuickXmlDocument::~QuickXmlDocument() {}

void QuickXmlDocument::releaseTree(QuickXmlNode* node) {
    // Depth first without recursion: a released node's children are pushed
    // before the node itself is cleared.
    Vector<QuickXmlNode*, 64> pending;
    pending.push_back(node);
    while (!pending.empty()) {
        QuickXmlNode* n = pending.pop();
        for (QuickXmlNode* c : n->children) pending.push_back(c);
        n->clear();
        pool.release(n);
    }
}

void QuickXmlDocument::releaseNode(const QuickXmlList<QuickXmlNode*>& list) {
    for (QuickXmlNode* n : list) releaseTree(n);
}

const char* QuickXmlDocument::copyText(const char* bytes, size_t n) {
    char* out = allocText(n);
    if (n) std::memcpy(out, bytes, n);
    return out;
}

RefPtr<QuickXmlDocument> QuickXmlDocument::parseJson(const String& s) {
    return RefPtr<QuickXmlDocument>(
        new QuickXmlDocument(reinterpret_cast<const uint8_t*>(s.c_str()), s.length(), Json, 0));
}

bool sameTree(const QuickXmlNode* a, const QuickXmlNode* b) {
    if (a->nameLength != b->nameLength || (a->nameLength && std::memcmp(a->name, b->name, a->nameLength)))
        return false;
    if (a->attributes.size() != b->attributes.size() || a->children.size() != b->children.size()) return false;
    for (size_t i = 0; i < a->attributes.size(); ++i) {
        const QuickXmlAttribute& x = a->attributes[i];
        const QuickXmlAttribute& y = b->attributes[i];
        if (x.nameLength != y.nameLength || x.valueLength != y.valueLength) return false;
        if (x.nameLength && std::memcmp(x.name, y.name, x.nameLength)) return false;
        if (x.valueLength && std::memcmp(x.value, y.value, x.valueLength)) return false;
    }
    for (size_t i = 0; i < a->children.size(); ++i)
        if (!sameTree(a->children[i], b->children[i])) return false;
    return true;
}

// ---------------------------------------------------------------------------
// Parser

namespace {

enum : uint8_t {
    Blank = 1,        // passed over between tokens: space, tab, line feed, carriage return
    EndOfTagName = 2, // '>', '/', space, line feed
    EndOfAttrName = 4 // space, '='
};

struct ByteClasses {
    uint8_t c[256];
    ByteClasses() : c() {
        c[' '] = Blank | EndOfTagName | EndOfAttrName;
        c['\t'] = Blank;
        c['\r'] = Blank;
        c['\n'] = Blank | EndOfTagName;
        c['>'] = EndOfTagName;
        c['/'] = EndOfTagName;
        c['='] = EndOfAttrName;
    }
};
const ByteClasses byteClass;

inline int hexDigit(uint8_t b) {
    if (b >= '0' && b <= '9') return b - '0';
    if (b >= 'a' && b <= 'f') return b - 'a' + 10;
    if (b >= 'A' && b <= 'F') return b - 'A' + 10;
    return -1;
}

// Writes code point cp as UTF-8 and returns the byte count.
size_t putUtf8(uint32_t cp, char* out) {
    if (cp < 0x80) {
        out[0] = char(cp);
        return 1;
    }
    if (cp < 0x800) {
        out[0] = char(0xC0 | (cp >> 6));
        out[1] = char(0x80 | (cp & 0x3F));
        return 2;
    }
    if (cp < 0x10000) {
        out[0] = char(0xE0 | (cp >> 12));
        out[1] = char(0x80 | ((cp >> 6) & 0x3F));
        out[2] = char(0x80 | (cp & 0x3F));
        return 3;
    }
    out[0] = char(0xF0 | (cp >> 18));
    out[1] = char(0x80 | ((cp >> 12) & 0x3F));
    out[2] = char(0x80 | ((cp >> 6) & 0x3F));
    out[3] = char(0x80 | (cp & 0x3F));
    return 4;
}

// Decodes one XML reference starting at s[0] == '&' within n bytes. Returns
// the bytes consumed (0 when it is no reference we know: kept verbatim) and
// the decoded bytes in out/outLen.
size_t decodeXmlReference(const char* s, size_t n, char* out, size_t* outLen) {
    struct Named {
        const char* text;
        size_t length;
        char ch;
    };
    static const Named named[] = {{"&amp;", 5, '&'}, {"&lt;", 4, '<'}, {"&gt;", 4, '>'},
                                  {"&quot;", 6, '"'}, {"&apos;", 6, '\''}};
    for (const Named& e : named) {
        if (n >= e.length && std::memcmp(s, e.text, e.length) == 0) {
            out[0] = e.ch;
            *outLen = 1;
            return e.length;
        }
    }
    if (n < 4 || s[1] != '#') return 0;
    size_t i = 2;
    bool hex = s[2] == 'x';
    if (hex) ++i;
    uint32_t cp = 0;
    size_t digits = 0;
    while (i < n && digits < 8) {
        int d = hex ? hexDigit(uint8_t(s[i])) : (s[i] >= '0' && s[i] <= '9' ? s[i] - '0' : -1);
        if (d < 0) break;
        cp = cp * (hex ? 16 : 10) + uint32_t(d);
        ++digits;
        ++i;
    }
    if (digits == 0 || i >= n || s[i] != ';') return 0;
    if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    *outLen = putUtf8(cp, out);
    return i + 1;
}

class Parser {
public:
    Parser(QuickXmlDocument& d, const uint8_t* text, size_t length)
        : doc(d), p(text), end(text + length), overrun(false), aborted(false) {}

    QuickXmlDocument& doc;
    const uint8_t* p;
    const uint8_t* end;
    bool overrun;  // a byte was consumed past the end of the text
    bool aborted;  // nesting too deep: stop everything
    const uint8_t* failedAt = nullptr;  // where the first failure happened

    bool atEnd() const { return p >= end; }
    // Consumes one byte without looking at it.
    void consume() {
        if (p < end)
            ++p;
        else
            overrun = true;
    }
    // Bytes from the cursor to the end of the text.
    size_t left() const { return size_t(end - p); }

    // The first failure also marks where the parse went wrong.
    void fail() {
        doc.parseState = QuickXmlDocument::Error;
        if (!failedAt) failedAt = p;
    }
    void tooDeep() {
        fail();
        aborted = true;
        p = end;
    }

    void skip() {
        while (p < end) {
            uint8_t b = *p;
            if (byteClass.c[b] & Blank) {
                ++p;
            } else if (b == '<' && left() >= 9 && p[1] == '!' && p[2] == '-' && p[3] == '-') {
                p += 4;
                bool found = false;
                while (left() >= 3) {
                    if (p[0] == '-' && p[1] == '-' && p[2] == '>') {
                        p += 3;
                        found = true;
                        break;
                    }
                    ++p;
                }
                if (!found) fail();
            } else {
                break;
            }
        }
    }

    const uint8_t* find(uint8_t b, const uint8_t* from) const {
        return static_cast<const uint8_t*>(std::memchr(from, b, size_t(end - from)));
    }

    static const char* chars(const uint8_t* b) { return reinterpret_cast<const char*>(b); }

    // ---- XML

    // Character data and attribute values with references decoded; a value
    // without '&' stays a slice of the text.
    void xmlValue(const uint8_t* s, size_t n, const char** out, size_t* outLen) {
        const char* text = chars(s);
        const char* amp = n ? static_cast<const char*>(std::memchr(text, '&', n)) : nullptr;
        if (!amp) {
            *out = text;
            *outLen = n;
            return;
        }
        char* buf = doc.allocText(n);
        size_t w = size_t(amp - text);
        std::memcpy(buf, text, w);
        size_t i = w;
        while (i < n) {
            if (text[i] == '&') {
                size_t got = 0;
                size_t used = decodeXmlReference(text + i, n - i, buf + w, &got);
                if (used) {
                    i += used;
                    w += got;
                    continue;
                }
            }
            buf[w++] = text[i++];
        }
        *out = buf;
        *outLen = w;
    }

    void addTextNode(QuickXmlNode* parent, const char* s, size_t n) {
        QuickXmlNode* t = doc.allocNode();
        QuickXmlAttribute a{"", 0, s, n};
        t->attributes.push_back(doc.arena, a);
        parent->children.push_back(doc.arena, t);
    }

    void parseXml(bool keepText) {
        if (left() >= 5 && p[0] == '<' && p[1] == '?') {
            const uint8_t* q = p + 2;
            bool found = false;
            while (end - q >= 2) {
                if (q[0] == '?' && q[1] == '>') {
                    p = q + 2;
                    found = true;
                    break;
                }
                ++q;
            }
            if (!found) fail();
        }
        skip();
        if (p < end && *p == '<') element(doc.root(), 1, keepText);
    }

    void element(QuickXmlNode* parent, int depth, bool keepText) {
        if (depth > QuickXmlDocument::MaxDepth) {
            tooDeep();
            return;
        }
        ++p;  // '<'
        QuickXmlNode* node = doc.allocNode();
        parent->children.push_back(doc.arena, node);

        const uint8_t* nameStart = p;
        while (p < end && !(byteClass.c[*p] & EndOfTagName)) ++p;
        node->name = chars(nameStart);
        node->nameLength = size_t(p - nameStart);
        skip();

        while (p < end && *p != '/' && *p != '>') {
            QuickXmlAttribute a{nullptr, 0, nullptr, 0};
            const uint8_t* an = p;
            while (p < end && !(byteClass.c[*p] & EndOfAttrName)) ++p;
            a.name = chars(an);
            a.nameLength = size_t(p - an);
            skip();
            consume();  // '='
            skip();
            consume();  // opening quote
            if (p + 1 < end) {
                const uint8_t* q = find('"', p);
                const uint8_t* ve = q ? q : end;
                xmlValue(p, size_t(ve - p), &a.value, &a.valueLength);
                p = q ? q + 1 : end;
            }
            node->attributes.push_back(doc.arena, a);
            skip();
        }

        if (p + 1 < end && p[0] == '/' && p[1] == '>') {
            p += 2;
            return;
        }
        consume();  // '>'

        while (p < end) {
            const uint8_t* before = p;
            skip();
            if (keepText && p != before) addTextNode(node, chars(before), size_t(p - before));
            if (p + 1 < end && p[0] == '<' && p[1] == '/') {
                p += 2;
                const uint8_t* q = find('>', p);
                if (!q) {
                    fail();
                    p = end;
                    overrun = true;
                    return;
                }
                size_t n = size_t(q - p);
                if (n != node->nameLength || (n && std::memcmp(p, node->name, n) != 0)) fail();
                p = q + 1;
                return;
            }
            if (p < end && *p == '<') {
                element(node, depth + 1, keepText);
                if (aborted) return;
                continue;
            }
            if (p >= end) break;
            const uint8_t* q = find('<', p);
            const uint8_t* de = q ? q : end;
            if (keepText && de > p) {
                const char* v;
                size_t vn;
                xmlValue(p, size_t(de - p), &v, &vn);
                addTextNode(node, v, vn);
            }
            p = de;
        }
    }

    // ---- JSON

    // Reads a string whose opening quote was consumed; the cursor ends after
    // the closing quote. Escapes are decoded into the arena.
    void jsonString(const char** out, size_t* outLen) {
        const uint8_t* s = p;
        bool escaped = false;
        while (p < end) {
            uint8_t b = *p;
            if (b == '"') break;
            if (b == '\\') {
                escaped = true;
                p += (left() >= 2 ? 2 : 1);
                continue;
            }
            ++p;
        }
        size_t n = size_t(p - s);
        consume();  // closing quote
        if (!escaped) {
            *out = chars(s);
            *outLen = n;
            return;
        }
        char* buf = doc.allocText(n);
        size_t w = 0;
        for (size_t i = 0; i < n;) {
            char c = char(s[i]);
            if (c != '\\' || i + 1 >= n) {
                buf[w++] = c;
                ++i;
                continue;
            }
            char e = char(s[i + 1]);
            i += 2;
            switch (e) {
            case 'n': buf[w++] = '\n'; break;
            case 't': buf[w++] = '\t'; break;
            case 'r': buf[w++] = '\r'; break;
            case 'b': buf[w++] = '\b'; break;
            case 'f': buf[w++] = '\f'; break;
            case 'u': {
                uint32_t cp = 0;
                if (!hex4(s + i, n - i, &cp)) {
                    buf[w++] = 'u';
                    break;
                }
                i += 4;
                if (cp >= 0xD800 && cp <= 0xDBFF && n - i >= 6 && s[i] == '\\' && s[i + 1] == 'u') {
                    uint32_t lo = 0;
                    if (hex4(s + i + 2, n - i - 2, &lo) && lo >= 0xDC00 && lo <= 0xDFFF) {
                        cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
                        i += 6;
                    }
                }
                w += putUtf8(cp, buf + w);
                break;
            }
            default: buf[w++] = e; break;  // \" \\ \/ and any other byte stand for themselves
            }
        }
        *out = buf;
        *outLen = w;
    }

    static bool hex4(const uint8_t* s, size_t n, uint32_t* out) {
        if (n < 4) return false;
        uint32_t v = 0;
        for (int k = 0; k < 4; ++k) {
            int d = hexDigit(s[k]);
            if (d < 0) return false;
            v = v * 16 + uint32_t(d);
        }
        *out = v;
        return true;
    }

    bool startsWith(const char* word, size_t n) const { return left() >= n && std::memcmp(p, word, n) == 0; }

    // A scalar: the bytes up to the next ',', ']' or '}' (or the end).
    void jsonScalar(const char** out, size_t* outLen) {
        const uint8_t* s = p;
        while (p < end && *p != ',' && *p != ']' && *p != '}') ++p;
        *out = chars(s);
        *outLen = size_t(p - s);
    }

    // Reads a value that is neither an object nor an array. False when the
    // byte at the cursor starts none (nothing is consumed then).
    bool jsonLeaf(const char** out, size_t* outLen) {
        uint8_t b = *p;
        size_t n = left();
        bool scalar = ((b >= '0' && b <= '9') || b == '-') ? n >= 2
                      : b == 't'                          ? startsWith("true", 4) && n >= 5
                      : b == 'f'                          ? startsWith("false", 5) && n >= 6
                      : b == 'n'                          ? startsWith("null", 4) && n >= 5
                                                          : false;
        if (scalar) {
            jsonScalar(out, outLen);
            return true;
        }
        if (b == '"' && n >= 3) {
            ++p;
            jsonString(out, outLen);
            return true;
        }
        return false;
    }

    QuickXmlNode* child(QuickXmlNode* parent, const char* name, size_t nameLength, uint8_t kind) {
        QuickXmlNode* c = doc.allocNode();
        c->name = name;
        c->nameLength = nameLength;
        c->kind = kind;
        parent->children.push_back(doc.arena, c);
        return c;
    }

    void jsonObject(QuickXmlNode* node, int depth) {
        if (depth > QuickXmlDocument::MaxDepth) {
            tooDeep();
            return;
        }
        ++p;  // '{'
        while (!aborted) {
            skip();
            // The key's quote; an object's own '}' (also of an empty
            // object) ends the member search.
            while (p < end && *p != '"' && *p != '}') ++p;
            if (p >= end || *p == '}') break;
            ++p;
            const char* key;
            size_t keyLength;
            jsonString(&key, &keyLength);
            skip();
            if (p >= end || *p != ':') break;
            ++p;
            skip();
            if (p < end) {
                if (*p == '{') {
                    jsonObject(child(node, key, keyLength, QuickXmlNode::JsonObject), depth + 1);
                } else if (*p == '[') {
                    jsonArray(child(node, key, keyLength, QuickXmlNode::JsonArray), depth + 1);
                } else {
                    QuickXmlAttribute a{key, keyLength, nullptr, 0};
                    if (jsonLeaf(&a.value, &a.valueLength)) node->attributes.push_back(doc.arena, a);
                }
            }
            skip();
            if (p < end && *p == ',') {
                ++p;
                continue;
            }
            break;
        }
        if (aborted) return;
        skip();
        if (p < end && *p == '}')
            ++p;
        else if (p >= end)
            overrun = true;  // cut off inside the object
    }

    void jsonArray(QuickXmlNode* node, int depth) {
        if (depth > QuickXmlDocument::MaxDepth) {
            tooDeep();
            return;
        }
        ++p;  // '['
        while (!aborted) {
            skip();
            if (p >= end) {
                overrun = true;  // cut off inside the array
                return;
            }
            if (*p == ']') {
                ++p;
                return;
            }
            if (*p == '{') {
                jsonObject(child(node, nullptr, 0, QuickXmlNode::JsonObject), depth + 1);
            } else if (*p == '[') {
                jsonArray(child(node, nullptr, 0, QuickXmlNode::JsonArray), depth + 1);
            } else {
                // A string, number, true, false or null element: an unnamed
                // node holding the value as its one nameless attribute.
                QuickXmlAttribute a{"", 0, nullptr, 0};
                if (!jsonLeaf(&a.value, &a.valueLength)) return;
                child(node, nullptr, 0, QuickXmlNode::Element)->attributes.push_back(doc.arena, a);
            }
            if (aborted) return;
            skip();
            if (p < end && *p == ',') {
                ++p;
                continue;
            }
            if (p < end && *p == ']')
                ++p;
            else if (p >= end)
                overrun = true;
            return;
        }
    }

    void parseJson() {
        skip();
        doc.root()->kind = QuickXmlNode::JsonObject;
        if (p < end && *p == '{') jsonObject(doc.root(), 1);
    }

    // ---- key = value

    void parseKeyValue() {
        skip();
        while (p < end) {
            const uint8_t* k = p;
            while (p < end && *p != ' ' && *p != '=') ++p;
            if (p >= end) return;
            QuickXmlNode* line = child(doc.root(), chars(k), size_t(p - k), QuickXmlNode::Element);
            skip();
            consume();  // '='
            skip();
            const uint8_t* v = p;
            const uint8_t* q = p < end ? find('\n', p) : nullptr;
            p = q ? q : end;
            QuickXmlAttribute a{"", 0, chars(v), size_t(p - v)};
            line->attributes.push_back(doc.arena, a);
            skip();
        }
    }
};

}  // namespace

QuickXmlDocument::QuickXmlDocument(const uint8_t* bytes, size_t length, int format, int parseFlags)
    : QuickXmlDocument() {
    flags = parseFlags;
    text = bytes;
    cursor = bytes;
    if (!bytes || length == 0) {
        parseState = Error;
        return;
    }
    last = bytes + length - 1;
    Parser parser(*this, bytes, length);
    switch (format) {
    case Xml: parser.parseXml((flags & KeepText) != 0); break;
    case Json: parser.parseJson(); break;
    case KeyValue: parser.parseKeyValue(); break;
    default: parseState = Error; return;
    }
    if (parseState != Error) {
        parser.skip();
        if (parseState != Error && parser.p == parser.end && !parser.overrun) parseState = Complete;
    }
    // A failed parse stays at the position of its first failure.
    cursor = parser.failedAt ? parser.failedAt : parser.p;
}
