/*
 * Stores vertices as one interleaved float array whose layout a VertexConfig fixes. VertexConfig
 * gives each attribute whose flag is set a float offset and a byte offset, in a fixed order, and
 * sums them into the stride. VertexVector copies only those attributes out of a full GeoVertex on
 * push, doubles its block when full, and reads or writes single attributes of stored vertices
 * through checked accessors. The config is shared through a RefPtr and must not be null.
 */
#include "Graphics/VertexVector.h"

#include <cstring>

#include "KvAssert"
#include "String"
#include "core/Log.h"

namespace {

// Used as the file name in every assertion here.
const char* const kFile = "src/Graphics/VertexVector";
const int kInitialCapacity = 64;

// Float offset of an attribute that is present, or -1.
int32_t place(int flags, int flag, int floats, int32_t& cursor) {
    // Each present attribute takes the next floats after the previous ones. Example: Position |
    // TexCoord gives position at 0, texture coordinate at 3 and a cursor of 5.
    if (!(flags & flag)) return -1;
    int32_t at = cursor;
    cursor += floats;
    return at;
}

int32_t bytesOf(int32_t floatOffset) { return floatOffset < 0 ? -1 : floatOffset * 4; }

}  // namespace

VertexConfig::VertexConfig(int f) : flags(f) {
    int32_t cursor = 0;
    posOffset = place(f, Position, 3, cursor);
    norOffset = place(f, Normal, 3, cursor);
    tanOffset = place(f, Tangent, 3, cursor);
    texOffset = place(f, TexCoord, 2, cursor);
    colOffset = place(f, Color, 3, cursor);
    posOffsetBytes = bytesOf(posOffset);
    norOffsetBytes = bytesOf(norOffset);
    tanOffsetBytes = bytesOf(tanOffset);
    texOffsetBytes = bytesOf(texOffset);
    colOffsetBytes = bytesOf(colOffset);
    // For Position | TexCoord the stride is 5 floats, 20 bytes; with no flags it is 0.
    strideFloats = cursor;
    strideBytes = cursor * 4;
}

// Zeroing the whole record leaves every attribute that no constructor fills at 0.
GeoVertex::GeoVertex() { std::memset(this, 0, sizeof *this); }

GeoVertex::GeoVertex(const Vec3f& p) : GeoVertex() {
    pos[0] = p.x;
    pos[1] = p.y;
    pos[2] = p.z;
}

GeoVertex::GeoVertex(const Vec3f& p, const Vec3f& n) : GeoVertex(p) {
    nor[0] = n.x;
    nor[1] = n.y;
    nor[2] = n.z;
}

VertexVector::VertexVector(const RefPtr<VertexConfig>& config)
    : _config(config), capacityBytes(0), capacity(0), _next(0), storage(nullptr) {
    KV_ASSERT(!_config.isNull(), kFile, "VertexVector");
    // Capacity starts at 64 and only grows, so the doubling in push never asks for 0.
    grow(kInitialCapacity);
}

VertexVector::~VertexVector() { delete[] storage; }

void VertexVector::grow(int newCapacity) {
    size_t floats = size_t(newCapacity) * size_t(_config->strideFloats);
    // One float is allocated when the stride is 0, so storage is never left null after a grow.
    float* fresh = new float[floats ? floats : 1];
    // Only the _next stored vertices are copied; the rest of the new block stays uninitialised.
    if (storage && _next > 0) std::memcpy(fresh, storage, size_t(_next) * size_t(_config->strideBytes));
    delete[] storage;
    storage = fresh;
    capacity = newCapacity;
    capacityBytes = newCapacity * _config->strideBytes;
}

void VertexVector::reserve(int n) {
    if (n > capacity) grow(n);
}

void VertexVector::push(const GeoVertex& v) {
    // When the block is full it grows to twice its size: 64, 128, 256 and so on.
    if (_next == capacity) grow(2 * _next);
    const VertexConfig& c = *_config;
    float* out = storage + size_t(_next) * size_t(c.strideFloats);
    // Only the attributes of this layout are copied, each to its offset within the vertex.
    if (c.posOffset >= 0) std::memcpy(out + c.posOffset, v.pos, sizeof v.pos);
    if (c.norOffset >= 0) std::memcpy(out + c.norOffset, v.nor, sizeof v.nor);
    if (c.tanOffset >= 0) std::memcpy(out + c.tanOffset, v.tan, sizeof v.tan);
    if (c.texOffset >= 0) std::memcpy(out + c.texOffset, v.tex, sizeof v.tex);
    if (c.colOffset >= 0) std::memcpy(out + c.colOffset, v.col, sizeof v.col);
    ++_next;
}

// The index is checked before the attribute, so a bad index is reported
// even on a layout that lacks the attribute.
#define KV_VERTEX_SLOT(op, field)                                                             \
    KV_ASSERT(index >= 0 && index < _next, kFile, op);                                        \
    KV_ASSERT_TEXT(_config->field##Bytes != -1, "_config->" #field "Bytes != -1", kFile, op); \
    float* at = storage + size_t(index) * size_t(_config->strideFloats) + _config->field

// Each accessor checks the index against size() and the attribute against the layout, then reads
// or writes at the vertex start plus the attribute's float offset.
void VertexVector::setPos(int index, const Vec3f& v) {
    KV_VERTEX_SLOT("setPos", posOffset);
    at[0] = v.x, at[1] = v.y, at[2] = v.z;
}
void VertexVector::setNor(int index, const Vec3f& v) {
    KV_VERTEX_SLOT("setNor", norOffset);
    at[0] = v.x, at[1] = v.y, at[2] = v.z;
}
void VertexVector::setTan(int index, const Vec3f& v) {
    KV_VERTEX_SLOT("setTan", tanOffset);
    at[0] = v.x, at[1] = v.y, at[2] = v.z;
}
void VertexVector::setTex(int index, const Vec2f& v) {
    KV_VERTEX_SLOT("setTex", texOffset);
    at[0] = v.x, at[1] = v.y;
}
void VertexVector::setCol(int index, const Vec3f& v) {
    KV_VERTEX_SLOT("setCol", colOffset);
    at[0] = v.x, at[1] = v.y, at[2] = v.z;
}
Vec3f VertexVector::getPos(int index) const {
    KV_VERTEX_SLOT("getPos", posOffset);
    return Vec3f(at[0], at[1], at[2]);
}
Vec3f VertexVector::getNor(int index) const {
    KV_VERTEX_SLOT("getNor", norOffset);
    return Vec3f(at[0], at[1], at[2]);
}
Vec3f VertexVector::getTan(int index) const {
    KV_VERTEX_SLOT("getTan", tanOffset);
    return Vec3f(at[0], at[1], at[2]);
}
Vec2f VertexVector::getTex(int index) const {
    KV_VERTEX_SLOT("getTex", texOffset);
    return Vec2f(at[0], at[1]);
}
Vec3f VertexVector::getCol(int index) const {
    KV_VERTEX_SLOT("getCol", colOffset);
    return Vec3f(at[0], at[1], at[2]);
}

#undef KV_VERTEX_SLOT

void VertexVector::dump() const {
    for (int i = 0; i < _next; ++i) {
        String text;
        const float* v = storage + size_t(i) * size_t(_config->strideFloats);
        // Prints the floats of each vertex in storage order, two decimals each, with no attribute
        // names.
        for (int k = 0; k < _config->strideFloats; ++k) text += String::format(" %.2f", double(v[k]));
        logError("Element %d: %s", i, text.c_str());
    }
}
