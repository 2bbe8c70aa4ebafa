#pragma once
// QuickXmlDocument: the in-memory tree of every XML, JSON and key = value
// text the program reads or writes. The parser makes one pass over a byte
// buffer and copies nothing: names and values are slices of that buffer,
// which the caller keeps alive and unchanged for the document's life. Only
// values that had to be decoded (XML character references, JSON escapes),
// text written through a builder and the nodes' attribute and child lists
// live in the document's own arena; nodes come from its node pool.
//
// The parser is lenient and never logs; its outcome is the parse state:
//   Incomplete  text was left over that the grammar did not consume
//   Complete    the whole text was consumed without error
//   Error       a syntax error (unterminated comment, prolog or end tag, a
//               mismatched end tag, nesting deeper than MaxDepth) or a
//               refused input
// The tree built before an error stays in place.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>

#include "KvAssert"
#include "RefPtr"
#include "String"
#include "Vector"
#include "core/LargeBlock.h"

// Lengths are 32-bit (a document refuses texts of 4 GB and more) and the
// two pointers come first, so that an attribute takes 24 bytes: a large
// document's tree is mostly attributes.
struct QuickXmlAttribute {
    const char* name;
    const char* value;
    uint32_t nameLength;
    uint32_t valueLength;

    QuickXmlAttribute() = default;
    QuickXmlAttribute(const char* n, size_t nLength, const char* v, size_t vLength)
        : name(n), value(v), nameLength(uint32_t(nLength)), valueLength(uint32_t(vLength)) {}
};
static_assert(sizeof(QuickXmlAttribute) == 24, "an attribute is two pointers and two 32-bit lengths");

// Storage blocks of large documents: large blocks (core/LargeBlock.h) of
// whole 2 MB pages. Small documents never use them. allocLargeBlock takes a
// multiple of LargeBlockBytes and ends the program when the memory is not
// there, as a failed new would.
namespace QuickXmlStorage {
const size_t LargeBlockBytes = kLargeBlockBytes;
void* allocLargeBlock(size_t bytes);
void freeLargeBlock(void* block, size_t bytes);
}  // namespace QuickXmlStorage

// Byte storage for the strings a document makes itself. Blocks are freed only
// with the document (or rewound by rewind()).
class QuickXmlArena {
public:
    struct Block {
        char* bytes;
        size_t size;
        bool large;  // from allocLargeBlock, else new[]
    };
    Vector<Block, 10> blocks;
    char* nextFree = nullptr;
    size_t bytesLeft = 0;

    QuickXmlArena() {}
    ~QuickXmlArena();
    // n bytes, unaligned.
    char* alloc(size_t n);
    // n bytes aligned for pointers (the storage of node lists).
    void* allocAligned(size_t n);
    // Makes the whole storage free again as one block: the first block when
    // there is only one, else one block as large as all of them together,
    // so that a document rebuilt over and over reaches a steady state.
    void rewind();

private:
    void openBlock(size_t n);
    QuickXmlArena(const QuickXmlArena&) = delete;
    QuickXmlArena& operator=(const QuickXmlArena&) = delete;
};

// A list of a node (its attributes or its children) whose storage lives in
// the document's arena: a node costs no heap allocation of its own, however
// many attributes or children it has. The parser sets each list once, at
// its exact size; growth by push_back doubles the room and leaves the old
// storage to the arena.
template <class T>
class QuickXmlList {
public:
    T* data = nullptr;
    uint32_t count = 0;
    uint32_t capacity = 0;

    size_t size() const { return count; }
    bool empty() const { return count == 0; }
    T& operator[](size_t i) {
        KV_ASSERT(i < count, "common/src/core/QuickXmlDocument.h", "operator[]");
        return data[i];
    }
    const T& operator[](size_t i) const {
        KV_ASSERT(i < count, "common/src/core/QuickXmlDocument.h", "operator[]");
        return data[i];
    }
    T* begin() { return data; }
    T* end() { return data + count; }
    const T* begin() const { return data; }
    const T* end() const { return data + count; }

    void push_back(QuickXmlArena& arena, const T& value) {
        if (count == capacity) grow(arena);
        data[count++] = value;
    }
    // Makes the list a copy of the n items, in storage of exactly that size.
    void assign(QuickXmlArena& arena, const T* items, size_t n) {
        if (n == 0) {
            clear();
            return;
        }
        data = static_cast<T*>(arena.allocAligned(sizeof(T) * n));
        std::memcpy(static_cast<void*>(data), static_cast<const void*>(items), sizeof(T) * n);
        count = capacity = uint32_t(n);
    }
    // Forgets the entries; the storage stays with the arena.
    void clear() {
        data = nullptr;
        count = 0;
        capacity = 0;
    }

private:
    void grow(QuickXmlArena& arena) {
        uint32_t room = capacity ? 2 * capacity : 4;
        T* fresh = static_cast<T*>(arena.allocAligned(sizeof(T) * room));
        if (count) std::memcpy(static_cast<void*>(fresh), static_cast<const void*>(data), sizeof(T) * count);
        data = fresh;
        capacity = room;
    }
};

// An element, a JSON object or array, a key = value line or a text node (no
// name and one attribute with an empty name holding the text).
class QuickXmlNode {
public:
    // Tells the JSON writer how a node was read: an element (XML, key = value
    // or builder) or a JSON object or array. The tree's meaning does not
    // depend on it.
    enum Kind : uint8_t { Element = 0, JsonObject = 1, JsonArray = 2 };

    const char* name = nullptr;
    uint32_t nameLength = 0;  // 32 bits, as an attribute's lengths
    uint8_t kind = Element;
    QuickXmlList<QuickXmlAttribute> attributes;
    QuickXmlList<QuickXmlNode*> children;

    bool hasName() const { return nameLength > 0; }
    void clear();
};
static_assert(std::is_trivially_destructible<QuickXmlNode>::value, "pool blocks are freed without destroying nodes");
static_assert(sizeof(QuickXmlNode) == 48, "a node is a name, its kind and two lists");
static_assert(std::is_trivially_copyable<QuickXmlAttribute>::value, "attribute lists are copied as bytes");

// Node storage: blocks of 10, 20, 40 ... up to 5120 nodes, one more of 5120,
// then large blocks (LargeNodeBlock nodes in one 2 MB block), and a free
// list of released nodes. Every node of a document, however large, comes
// from these blocks. A block is raw storage: each node is constructed when
// it is handed out, so a large block's pages are first touched by the nodes
// that use them.
class QuickXmlNodePool {
public:
    static constexpr int LargeNodeBlock = int(QuickXmlStorage::LargeBlockBytes / sizeof(QuickXmlNode));

    Vector<QuickXmlNode*, 10> blockTable;
    // Nodes per block, in the order of blockTable.
    Vector<int, 10> blockNodes;
    int blockIndex = 0;
    int used = 0;
    int blockCapacity = 10;
    Vector<QuickXmlNode*, 10> freeList;

    QuickXmlNodePool();
    ~QuickXmlNodePool();
    QuickXmlNode* alloc() {
        if (freeList.empty() && used < blockCapacity)
            return new (&blockTable[size_t(blockIndex)][used++]) QuickXmlNode();
        return allocFromFreeListOrNewBlock();
    }
    void release(QuickXmlNode* node) { freeList.push_back(node); }

private:
    QuickXmlNode* allocFromFreeListOrNewBlock();
    QuickXmlNodePool(const QuickXmlNodePool&) = delete;
    QuickXmlNodePool& operator=(const QuickXmlNodePool&) = delete;
};

class QuickXmlDocument {
public:
    enum Format { Xml = 2, Json = 3, KeyValue = 4 };
    enum State { Incomplete = 0, Complete = 1, Error = 2 };
    enum Flags { KeepText = 1 };
    // Deeper nesting ends the parse in the Error state.
    static const int MaxDepth = 256;

    int flags;
    QuickXmlArena arena;
    QuickXmlNodePool pool;
    const uint8_t* text;
    const uint8_t* last;
    const uint8_t* cursor;
    int parseState;
    QuickXmlNode* rootNode;

    // An empty document: state Incomplete, a root without children.
    QuickXmlDocument();
    // Parses length bytes of text in the given format (Xml, Json, KeyValue).
    // A text of 4 GB or more is refused (state Error).
    QuickXmlDocument(const uint8_t* text, size_t length, int format, int flags);
    ~QuickXmlDocument();

    // A document read from the characters of s in format Json.
    // The document refers to the characters of s, which must outlive it.
    static RefPtr<QuickXmlDocument> parseJson(const String& s);

    int state() const { return parseState; }
    QuickXmlNode* root() const { return rootNode; }

    char* allocText(size_t length) { return arena.alloc(length); }
    // Copies n bytes into the arena; returns the copy.
    const char* copyText(const char* bytes, size_t n);
    QuickXmlNode* allocNode() { return pool.alloc(); }
    // Returns every node of the list, with its descendants, to the pool. The
    // list itself is left as it is; the caller empties it.
    void releaseNode(const QuickXmlList<QuickXmlNode*>& list);

    // The root's only child as XML (format Xml) or wrapped in one JSON object
    // (any other format); empty unless the root has exactly one child.
    String toString(int format) const;
    // The root itself as one JSON object: its attributes and then its
    // children as members. Writes every document read from JSON or
    // key = value text so that it parses back to the same tree.
    String toJsonDocument() const;

    static void writeXml(int depth, const QuickXmlNode* node, String& out);
    static void writeJson(int depth, const QuickXmlNode* node, bool inArray, String& out);

private:
    void releaseTree(QuickXmlNode* node);
    QuickXmlDocument(const QuickXmlDocument&) = delete;
    QuickXmlDocument& operator=(const QuickXmlDocument&) = delete;
};

// True when both trees have the same names, attributes (names and values)
// and children, in the same order. The node kinds are not compared.
bool sameTree(const QuickXmlNode* a, const QuickXmlNode* b);
