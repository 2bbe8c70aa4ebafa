/*
 * Checks how a VertexConfig flag set lays out vertex attributes, and how VertexVector stores
 * vertices under that layout. Present attributes are packed in the order position, normal,
 * tangent, texture coordinate, colour, with float and byte offsets and a stride. VertexVector
 * copies only those attributes from a full GeoVertex, doubling its storage from 64 vertices. Its
 * accessors and its dump are checked against the packed floats, and its assertions are checked on
 * bad indices and absent attributes.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "Graphics/VertexVector.h"
#include "TestSupport.h"

namespace {

// The config is heap-made and held by RefPtr, so the vector can share it.
RefPtr<VertexConfig> layout(int flags) { return RefPtr<VertexConfig>(new VertexConfig(flags)); }

// Writes 14 consecutive floats from pos on: position 0–2, normal 3–5, tangent 6–8, texture 9–10,
// colour 11–13. Each float is base plus its index, so any stored float shows which attribute and
// vertex it came from.
GeoVertex fullVertex(float base) {
    GeoVertex v;
    float* f = &v.pos[0];
    for (int i = 0; i < 14; ++i) f[i] = base + float(i);
    return v;
}

struct LayoutCase {
    int flags;
    // Offsets count floats, so stride 14 covers every attribute.
    int pos, nor, tan, tex, col;  // float offsets, -1 when absent
    int strideFloats;
};

class VertexConfigLayout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(VertexConfigLayout, PacksPresentAttributesInFixedOrder) {
    const LayoutCase& c = GetParam();
    VertexConfig cfg(c.flags);
    const int floats[5] = {cfg.posOffset, cfg.norOffset, cfg.tanOffset, cfg.texOffset, cfg.colOffset};
    const int bytes[5] = {cfg.posOffsetBytes, cfg.norOffsetBytes, cfg.tanOffsetBytes, cfg.texOffsetBytes,
                          cfg.colOffsetBytes};
    const int expect[5] = {c.pos, c.nor, c.tan, c.tex, c.col};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(floats[i], expect[i]) << "attribute " << i;
        // A byte offset is four times the float offset, or -1 when the attribute is absent.
        EXPECT_EQ(bytes[i], expect[i] < 0 ? -1 : 4 * expect[i]) << "attribute " << i;
    }
    EXPECT_EQ(cfg.strideFloats, c.strideFloats);
    EXPECT_EQ(cfg.strideBytes, 4 * c.strideFloats);
}

// Flag bits are 0x01 position, 0x02 normal, 0x04 tangent, 0x08 texture and 0x10 colour. For 0xE5,
// the bits above 0x10 change nothing: position at 0 and tangent at 3 give stride 6.
INSTANTIATE_TEST_SUITE_P(Flags, VertexConfigLayout,
                         ::testing::Values(LayoutCase{0x01, 0, -1, -1, -1, -1, 3}, LayoutCase{0x1F, 0, 3, 6, 9, 11, 14},
                                           LayoutCase{0x0B, 0, 3, -1, 6, -1, 8}, LayoutCase{0x18, -1, -1, -1, 0, 2, 5},
                                           LayoutCase{0x00, -1, -1, -1, -1, -1, 0},
                                           LayoutCase{0xE5, 0, -1, 3, -1, -1, 6}));

TEST(VertexVector, PushStoresOnlyTheLayoutsAttributesInterleaved) {
    // Position plus texture is 5 floats per vertex, which is 20 bytes.
    VertexVector v(layout(VertexConfig::Position | VertexConfig::TexCoord));
    v.push(fullVertex(0.0f));
    v.push(fullVertex(100.0f));
    ASSERT_EQ(v.size(), 2);
    EXPECT_EQ(v.sizeBytes(), 2 * 20);
    // Floats 0–2 and 9–10 of each full vertex, in vertex order.
    const float expect[10] = {0, 1, 2, 9, 10, 100, 101, 102, 109, 110};
    EXPECT_EQ(0, std::memcmp(v.data(), expect, sizeof expect));
}

TEST(VertexVector, PositionOnlyLayoutIgnoresTheNormal) {
    VertexVector v(layout(VertexConfig::Position));
    // The normal given to the constructor is dropped, since the layout has no normal.
    v.push(GeoVertex(Vec3f(1, 2, 3), Vec3f(0, 0, 1)));
    const float expect[3] = {1, 2, 3};
    EXPECT_EQ(v.sizeBytes(), 12);
    EXPECT_EQ(0, std::memcmp(v.data(), expect, sizeof expect));
    EXPECT_FALSE(v.hasNor());
}

// The vector starts with room for 64 vertices. The 65th push doubles that to 128 and must copy the
// earlier bytes unchanged.
TEST(VertexVector, SixtyFifthPushDoublesAndKeepsEarlierBytes) {
    VertexVector v(layout(0x1F));
    EXPECT_EQ(v.capacityVertices(), 64);
    for (int i = 0; i < 64; ++i) v.push(fullVertex(float(i)));
    std::string before(reinterpret_cast<const char*>(v.data()), size_t(v.sizeBytes()));
    v.push(fullVertex(64.0f));
    EXPECT_EQ(v.capacityVertices(), 128);
    EXPECT_EQ(before, std::string(reinterpret_cast<const char*>(v.data()), before.size()));
    // The colour's z is float 13 of the full vertex, so 64 + 13.
    EXPECT_EQ(v.getCol(64).z, 64.0f + 13.0f);
}

TEST(VertexVector, SettersAndGettersRoundTripEachAttribute) {
    VertexVector v(layout(0x1F));
    v.push(GeoVertex());
    v.push(GeoVertex());
    v.setPos(1, Vec3f(1, 2, 3));
    v.setNor(1, Vec3f(4, 5, 6));
    v.setTan(1, Vec3f(7, 8, 9));
    v.setTex(1, Vec2f(10, 11));
    v.setCol(1, Vec3f(12, 13, 14));
    // Vertex 1 starts at float 14 under the full stride, and the setters above wrote 1 to 14 there
    // in attribute order.
    const float* f = v.data() + 14;
    for (int i = 0; i < 14; ++i) EXPECT_EQ(f[i], float(i + 1));
    Vec2f t = v.getTex(1);
    EXPECT_EQ(t.x, 10.0f);
    EXPECT_EQ(t.y, 11.0f);
    EXPECT_EQ(v.getTan(1).y, 8.0f);
    // vertex 0 untouched
    for (int i = 0; i < 14; ++i) EXPECT_EQ(v.data()[i], 0.0f);
}

// With stride 0, the count still grows but no bytes are stored.
TEST(VertexVector, EmptyLayoutAppendsZeroByteVertices) {
    VertexVector v(layout(0));
    v.push(fullVertex(1.0f));
    v.push(fullVertex(2.0f));
    EXPECT_EQ(v.size(), 2);
    EXPECT_EQ(v.sizeBytes(), 0);
}

TEST(VertexVector, DumpWritesOneLinePerVertex) {
    VertexVector v(layout(VertexConfig::TexCoord));
    v.push(fullVertex(0.0f));
    v.push(fullVertex(1.0f));
    kvtest::StderrCapture cap;
    v.dump();
    std::string text = cap.text();
    // Only texture coordinates are in the layout: floats 9 and 10 of each vertex, shown with two
    // decimals.
    EXPECT_NE(text.find("Element 0:  9.00 10.00"), std::string::npos) << text;
    EXPECT_NE(text.find("Element 1:  10.00 11.00"), std::string::npos) << text;
}

using VertexVectorDeath = ::testing::Test;

// Each death is matched on the text of the failing assertion.
TEST(VertexVectorDeath, AccessorsRequireAnIndexBelowTheCount) {
    VertexVector v(layout(0x1F));
    v.push(GeoVertex());
    // The index equal to the count names no stored vertex.
    EXPECT_DEATH(v.setPos(1, Vec3f()), "index >= 0 && index < _next");
    EXPECT_DEATH(v.getTex(2), "index >= 0 && index < _next");
    EXPECT_DEATH(v.getNor(-1), "index >= 0 && index < _next");
}

TEST(VertexVectorDeath, MissingAttributeStopsNamingIt) {
    VertexVector v(layout(VertexConfig::Position));
    v.push(GeoVertex());
    // An absent attribute's byte offset is -1, so both getter and setter stop.
    EXPECT_DEATH(v.getNor(0), "_config->norOffsetBytes != -1");
    EXPECT_DEATH(v.setTex(0, Vec2f()), "_config->texOffsetBytes != -1");
    // The index is checked first.
    EXPECT_DEATH(v.getCol(5), "index >= 0 && index < _next");
}

}  // namespace
