#pragma once
// Interleaved float vertex arrays. A VertexConfig picks the attributes by
// flag and packs them without gaps in the fixed order position, normal,
// tangent, texture coordinate, colour; a VertexVector stores vertices in
// exactly that layout, so its block goes to glBufferData as it is.
#include <cstdint>

#include "RefPtr"
#include "Vec2f"
#include "Vec3f"

class VertexConfig {
public:
    enum Flags { Position = 0x01, Normal = 0x02, Tangent = 0x04, TexCoord = 0x08, Color = 0x10 };

    int32_t flags;
    int32_t posOffset, posOffsetBytes;
    int32_t norOffset, norOffsetBytes;
    int32_t tanOffset, tanOffsetBytes;
    int32_t texOffset, texOffsetBytes;
    int32_t colOffset, colOffsetBytes;
    int32_t strideBytes;
    int32_t strideFloats;

    // Bits other than the five attribute flags are ignored; an absent
    // attribute has the offsets -1.
    explicit VertexConfig(int flags);
};

// The full vertex record push takes; a layout keeps only its own parts.
struct GeoVertex {
    float pos[3];
    float nor[3];
    float tan[3];
    float tex[2];
    float col[3];

    GeoVertex();
    explicit GeoVertex(const Vec3f& position);
    GeoVertex(const Vec3f& position, const Vec3f& normal);
};

class VertexVector {
public:
    explicit VertexVector(const RefPtr<VertexConfig>& config);
    ~VertexVector();
    VertexVector(const VertexVector&) = delete;
    VertexVector& operator=(const VertexVector&) = delete;

    // Appends one vertex; the storage doubles when it is full.
    void push(const GeoVertex& v);
    // Makes room for at least n vertices in one allocation.
    void reserve(int n);

    int size() const { return _next; }
    const float* data() const { return storage; }
    float* data() { return storage; }
    int sizeBytes() const { return _config->strideBytes * _next; }
    int capacityVertices() const { return capacity; }
    const RefPtr<VertexConfig>& config() const { return _config; }

    int strideBytes() const { return _config->strideBytes; }
    int posOffsetBytes() const { return _config->posOffsetBytes; }
    int norOffsetBytes() const { return _config->norOffsetBytes; }
    int tanOffsetBytes() const { return _config->tanOffsetBytes; }
    int texOffsetBytes() const { return _config->texOffsetBytes; }
    int colOffsetBytes() const { return _config->colOffsetBytes; }

    bool hasPos() const { return _config->posOffsetBytes != -1; }
    bool hasNor() const { return _config->norOffsetBytes != -1; }
    bool hasTan() const { return _config->tanOffsetBytes != -1; }
    bool hasTex() const { return _config->texOffsetBytes != -1; }
    bool hasCol() const { return _config->colOffsetBytes != -1; }

    // Accessors of stored vertices: the index must lie in 0 .. size() - 1
    // and the layout must hold the attribute, else the program stops.
    void setPos(int index, const Vec3f& v);
    void setNor(int index, const Vec3f& v);
    void setTan(int index, const Vec3f& v);
    void setTex(int index, const Vec2f& v);
    void setCol(int index, const Vec3f& v);
    Vec3f getPos(int index) const;
    Vec3f getNor(int index) const;
    Vec3f getTan(int index) const;
    Vec2f getTex(int index) const;
    Vec3f getCol(int index) const;

    // Writes every vertex to the error log, one "Element %d: ..." line each.
    void dump() const;

private:
    void grow(int newCapacity);

    RefPtr<VertexConfig> _config;
    int capacityBytes;
    int capacity;
    int _next;
    float* storage;
};
