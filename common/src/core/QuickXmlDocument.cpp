#include "core/QuickXmlDocument.h"

#include <cstdlib>
#include <cstring>
#include <new>

// ---------------------------------------------------------------------------
// Storage

void QuickXmlNode::clear() {
    name = nullptr;
    nameLength = 0;
    attributes.clear();
    children.clear();
    kind = Element;
}

void* QuickXmlStorage::allocLargeBlock(size_t bytes) {
    void* block = ::allocLargeBlock(bytes);
    if (!block) std::abort();  // out of memory: the end a failed new would make
    return block;
}

void QuickXmlStorage::freeLargeBlock(void* block, size_t bytes) { ::freeLargeBlock(block, bytes); }

namespace {

// Arena blocks double up to 1 MB; past LargeArenaBytes in all a document is
// large and further blocks are large blocks.
const size_t MaxSmallArenaBlock = size_t(1) << 20;
const size_t LargeArenaBytes = size_t(2) << 20;

size_t roundToLargeBlocks(size_t n) {
    size_t unit = QuickXmlStorage::LargeBlockBytes;
    return (n + unit - 1) / unit * unit;
}

void freeArenaBlock(const QuickXmlArena::Block& b) {
    if (b.large)
        QuickXmlStorage::freeLargeBlock(b.bytes, b.size);
    else
        delete[] b.bytes;
}

QuickXmlArena::Block newArenaBlock(size_t size, bool large) {
    if (large) {
        size = roundToLargeBlocks(size);
        return QuickXmlArena::Block{static_cast<char*>(QuickXmlStorage::allocLargeBlock(size)), size, true};
    }
    return QuickXmlArena::Block{new char[size], size, false};
}

}  // namespace

QuickXmlArena::~QuickXmlArena() {
    for (Block& b : blocks) freeArenaBlock(b);
}

void QuickXmlArena::openBlock(size_t n) {
    // At least 4000 bytes and twice the request; blocks double up to 1 MB so
    // that a large document needs few of them, and once the arena holds
    // 2 MB the document is large: further blocks are large blocks.
    size_t total = 0;
    for (const Block& b : blocks) total += b.size;
    size_t grown = blocks.empty() ? 0 : blocks.last().size * 2;
    if (grown > MaxSmallArenaBlock) grown = MaxSmallArenaBlock;
    size_t size = 2 * n > 4000 ? 2 * n : 4000;
    if (grown > size) size = grown;
    Block b = newArenaBlock(size, total >= LargeArenaBytes);
    blocks.push_back(b);
    nextFree = b.bytes;
    bytesLeft = b.size;  // a large block is rounded up to whole 2 MB runs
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
            freeArenaBlock(b);
        }
        blocks.clear();
        blocks.push_back(newArenaBlock(total, total > LargeArenaBytes));
    }
    nextFree = blocks[0].bytes;
    bytesLeft = blocks[0].size;
}

namespace {

QuickXmlNode* rawNodeBlock(int nodes) {
    return static_cast<QuickXmlNode*>(::operator new(sizeof(QuickXmlNode) * size_t(nodes)));
}

}  // namespace

QuickXmlNodePool::QuickXmlNodePool() {
    blockTable.push_back(rawNodeBlock(10));
    blockNodes.push_back(10);
}

QuickXmlNodePool::~QuickXmlNodePool() {
    for (size_t i = 0; i < blockTable.size(); ++i) {
        if (blockNodes[i] == LargeNodeBlock)
            QuickXmlStorage::freeLargeBlock(blockTable[i], QuickXmlStorage::LargeBlockBytes);
        else
            ::operator delete(blockTable[i]);
    }
}

QuickXmlNode* QuickXmlNodePool::allocFromFreeListOrNewBlock() {
    if (!freeList.empty()) return freeList.pop();  // cleared when it was released
    if (used == blockCapacity) {
        // 10, 20, ... 5120, 5120 again, then large blocks.
        bool large = blockCapacity == 5120 && blockNodes.size() >= 2 && blockNodes[blockNodes.size() - 2] == 5120;
        if (large || blockCapacity == LargeNodeBlock) {
            blockCapacity = LargeNodeBlock;
            blockTable.push_back(
                static_cast<QuickXmlNode*>(QuickXmlStorage::allocLargeBlock(QuickXmlStorage::LargeBlockBytes)));
        } else {
            blockCapacity = 2 * blockCapacity < 5120 ? 2 * blockCapacity : 5120;
            blockTable.push_back(rawNodeBlock(blockCapacity));
        }
        blockNodes.push_back(blockCapacity);
        ++blockIndex;
        used = 0;
    }
    return new (&blockTable[size_t(blockIndex)][used++]) QuickXmlNode();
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
    if (a->nameLength != b->nameLength || (a->nameLength && std::memcmp(a->name, b->name, a->nameLength))) return false;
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
    Blank = 1,          // passed over between tokens: space, tab, line feed, carriage return
    EndOfTagName = 2,   // '>', '/', space, line feed
    EndOfAttrName = 4,  // space, '='
    EndOfValue = 8      // '"' ends an attribute value, '&' asks for decoding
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
        c['"'] = EndOfValue;
        c['&'] = EndOfValue;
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
    static const Named named[] = {
        {"&amp;", 5, '&'}, {"&lt;", 4, '<'}, {"&gt;", 4, '>'}, {"&quot;", 6, '"'}, {"&apos;", 6, '\''}};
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

// The entries of the lists still being read, innermost last: a node's
// attributes and children gather here and move into the arena once, at
// their exact size, when the node is finished.
template <class T, size_t N>
struct PendingList {
    Vector<T, N> items;

    size_t mark() const { return size_t(items.next); }
    void push(const T& value) {
        if (items.next + 1 >= items.cap) items.reserve(size_t(items.next + 1));
        items.data[items.next++] = value;
    }
    // Moves the entries from position `from` on into `list`.
    void commit(QuickXmlArena& arena, QuickXmlList<T>& list, size_t from) {
        list.assign(arena, items.data + from, size_t(items.next) - from);
        items.next = from;
    }
};

class Parser {
public:
    Parser(QuickXmlDocument& d, const uint8_t* text, size_t length)
        : doc(d), p(text), end(text + length), overrun(false), aborted(false) {}

    QuickXmlDocument& doc;
    const uint8_t* p;
    const uint8_t* end;
    bool overrun;  // a byte was consumed past the end of the text
    bool aborted;  // nesting too deep: stop everything
    PendingList<QuickXmlAttribute, 16> attributes;
    PendingList<QuickXmlNode*, 64> children;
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

    // The first byte at or after q of a class in mask, or the end.
    const uint8_t* scanTo(const uint8_t* q, uint8_t mask) const {
        while (end - q >= 4) {
            if (byteClass.c[q[0]] & mask) return q;
            if (byteClass.c[q[1]] & mask) return q + 1;
            if (byteClass.c[q[2]] & mask) return q + 2;
            if (byteClass.c[q[3]] & mask) return q + 3;
            q += 4;
        }
        while (q < end && !(byteClass.c[*q] & mask)) ++q;
        return q;
    }

    static const char* chars(const uint8_t* b) { return reinterpret_cast<const char*>(b); }

    // ---- XML

    // Character data and attribute values with references decoded; a value
    // without '&' stays a slice of the text.
    void xmlValue(const uint8_t* s, size_t n, const char** out, size_t* outLen) {
        const char* text = chars(s);
        xmlValue(s, n, n ? static_cast<const char*>(std::memchr(text, '&', n)) : nullptr, out, outLen);
    }

    // The same when the first '&' is known (amp, or null when there is none).
    void xmlValue(const uint8_t* s, size_t n, const char* amp, const char** out, size_t* outLen) {
        const char* text = chars(s);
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

    // A text node in the pending children of the node being read.
    void addTextNode(const char* s, size_t n) {
        QuickXmlNode* t = doc.allocNode();
        QuickXmlAttribute a{"", 0, s, n};
        t->attributes.assign(doc.arena, &a, 1);
        children.push(t);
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
        if (p < end && *p == '<') element(1, keepText);
        children.commit(doc.arena, doc.root()->children, 0);
    }

    // Reads an element into the pending children of the node being read.
    void element(int depth, bool keepText) {
        if (depth > QuickXmlDocument::MaxDepth) {
            tooDeep();
            return;
        }
        ++p;  // '<'
        QuickXmlNode* node = doc.allocNode();
        children.push(node);
        size_t firstChild = children.mark();
        elementBody(node, depth, keepText);
        children.commit(doc.arena, node->children, firstChild);
    }

    void elementBody(QuickXmlNode* node, int depth, bool keepText) {
        const uint8_t* nameStart = p;
        p = scanTo(p, EndOfTagName);
        node->name = chars(nameStart);
        node->nameLength = uint32_t(p - nameStart);
        skip();

        size_t firstAttribute = attributes.mark();
        while (p < end && *p != '/' && *p != '>') {
            QuickXmlAttribute a{nullptr, 0, nullptr, 0};
            const uint8_t* an = p;
            p = scanTo(p, EndOfAttrName);
            a.name = chars(an);
            a.nameLength = uint32_t(p - an);
            if (end - p >= 2 && p[0] == '=' && p[1] == '"') {
                p += 2;  // the usual name="value": nothing to skip
            } else {
                skip();
                consume();  // '='
                skip();
                consume();  // opening quote
            }
            if (p + 1 < end) {
                // One scan finds the closing quote and any '&' before it.
                const uint8_t* q = scanTo(p, EndOfValue);
                const uint8_t* amp = nullptr;
                while (q < end && *q == '&') {
                    if (!amp) amp = q;
                    q = scanTo(q + 1, EndOfValue);
                }
                size_t valueLength = 0;
                xmlValue(p, size_t(q - p), chars(amp), &a.value, &valueLength);
                a.valueLength = uint32_t(valueLength);
                p = q < end ? q + 1 : end;
            }
            attributes.push(a);
            skip();
        }
        attributes.commit(doc.arena, node->attributes, firstAttribute);

        if (p + 1 < end && p[0] == '/' && p[1] == '>') {
            p += 2;
            return;
        }
        consume();  // '>'

        while (p < end) {
            const uint8_t* before = p;
            skip();
            if (keepText && p != before) addTextNode(chars(before), size_t(p - before));
            if (p + 1 < end && p[0] == '<' && p[1] == '/') {
                p += 2;
                // The end tag of this element: the name and its '>'.
                size_t own = node->nameLength;
                if (size_t(end - p) > own && p[own] == '>' && (own == 0 || std::memcmp(p, node->name, own) == 0)) {
                    p += own + 1;
                    return;
                }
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
                element(depth + 1, keepText);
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
                addTextNode(v, vn);
            }
            p = de;
        }
    }

    // ---- JSON

    // Reads a string whose opening quote was consumed; the cursor ends after
    // the closing quote. Escapes are decoded into the arena.
    __attribute__((always_inline)) void jsonString(const char** out, size_t* outLen) {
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
        *out = chars(s);
        *outLen = n;
        if (escaped) decodeJsonString(s, n, out, outLen);
    }

    // Copies the n bytes at s into the arena with their escapes decoded.
    __attribute__((noinline)) void decodeJsonString(const uint8_t* s, size_t n, const char** out, size_t* outLen) {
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
                case 'n':
                    buf[w++] = '\n';
                    break;
                case 't':
                    buf[w++] = '\t';
                    break;
                case 'r':
                    buf[w++] = '\r';
                    break;
                case 'b':
                    buf[w++] = '\b';
                    break;
                case 'f':
                    buf[w++] = '\f';
                    break;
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
                default:
                    buf[w++] = e;
                    break;  // \" \\ \/ and any other byte stand for themselves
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
                      : b == 't'                           ? startsWith("true", 4) && n >= 5
                      : b == 'f'                           ? startsWith("false", 5) && n >= 6
                      : b == 'n'                           ? startsWith("null", 4) && n >= 5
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

    // A node in the pending children of the node being read.
    QuickXmlNode* child(const char* name, size_t nameLength, uint8_t kind) {
        QuickXmlNode* c = doc.allocNode();
        c->name = name;
        c->nameLength = uint32_t(nameLength);
        c->kind = kind;
        children.push(c);
        return c;
    }

    // Reads an object or an array into node, whose members gather in the
    // pending lists until it is finished.
    void jsonObject(QuickXmlNode* node, int depth) {
        size_t firstAttribute = attributes.mark();
        size_t firstChild = children.mark();
        jsonObjectBody(depth);
        attributes.commit(doc.arena, node->attributes, firstAttribute);
        children.commit(doc.arena, node->children, firstChild);
    }

    void jsonArray(QuickXmlNode* node, int depth) {
        size_t firstChild = children.mark();
        jsonArrayBody(depth);
        children.commit(doc.arena, node->children, firstChild);
    }

    void jsonObjectBody(int depth) {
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
                    jsonObject(child(key, keyLength, QuickXmlNode::JsonObject), depth + 1);
                } else if (*p == '[') {
                    jsonArray(child(key, keyLength, QuickXmlNode::JsonArray), depth + 1);
                } else {
                    const char* value;
                    size_t valueLength;
                    if (jsonLeaf(&value, &valueLength))
                        attributes.push(QuickXmlAttribute(key, keyLength, value, valueLength));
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

    void jsonArrayBody(int depth) {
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
                jsonObject(child(nullptr, 0, QuickXmlNode::JsonObject), depth + 1);
            } else if (*p == '[') {
                jsonArray(child(nullptr, 0, QuickXmlNode::JsonArray), depth + 1);
            } else {
                // A string, number, true, false or null element: an unnamed
                // node holding the value as its one nameless attribute.
                const char* value;
                size_t valueLength;
                if (!jsonLeaf(&value, &valueLength)) return;
                QuickXmlAttribute a("", 0, value, valueLength);
                child(nullptr, 0, QuickXmlNode::Element)->attributes.assign(doc.arena, &a, 1);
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
        keyValueLines();
        children.commit(doc.arena, doc.root()->children, 0);
    }

    void keyValueLines() {
        skip();
        while (p < end) {
            const uint8_t* k = p;
            while (p < end && *p != ' ' && *p != '=') ++p;
            if (p >= end) return;
            QuickXmlNode* line = child(chars(k), size_t(p - k), QuickXmlNode::Element);
            skip();
            consume();  // '='
            skip();
            const uint8_t* v = p;
            const uint8_t* q = p < end ? find('\n', p) : nullptr;
            p = q ? q : end;
            QuickXmlAttribute a{"", 0, chars(v), size_t(p - v)};
            line->attributes.assign(doc.arena, &a, 1);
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
    if (!bytes || length == 0 || length >= (size_t(1) << 32)) {
        parseState = Error;
        return;
    }
    last = bytes + length - 1;
    Parser parser(*this, bytes, length);
    switch (format) {
        case Xml:
            parser.parseXml((flags & KeepText) != 0);
            break;
        case Json:
            parser.parseJson();
            break;
        case KeyValue:
            parser.parseKeyValue();
            break;
        default:
            parseState = Error;
            return;
    }
    if (parseState != Error) {
        parser.skip();
        if (parseState != Error && parser.p == parser.end && !parser.overrun) parseState = Complete;
    }
    // A failed parse stays at the position of its first failure.
    cursor = parser.failedAt ? parser.failedAt : parser.p;
}
