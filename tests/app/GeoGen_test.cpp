/*
 * Tests the procedural geometry generators without a GL context. A parameterised table pins the
 * exact vertex and index count of every batch each generator makes, and the tests below check
 * chosen positions, normals, texture coordinates, tangents and index orders. Further tests cover
 * the refusal of shapes one 16-bit batch cannot hold, the subdivider's midpoint sharing, and the
 * death tests for sources the subdivision code asserts against. The helpers turn flag masks into
 * layouts, read indices back as plain vectors, and check that each batch's indices stay inside its
 * own vertices.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "Graphics/GeoGen.h"
#include "Graphics/IcosSubdivider.h"
#include "Graphics/PlanetNoiseTexture3d.h"
#include "Graphics/PlanetParams.h"
#include "TestSupport.h"

namespace {

// Each call builds a new VertexConfig from the flag mask, so no two generated shapes share a
// layout object; some tests pass the raw flag 1 instead of a named combination.
RefPtr<VertexConfig> layout(int flags) { return RefPtr<VertexConfig>(new VertexConfig(flags)); }
const int kPN = VertexConfig::Position | VertexConfig::Normal;
const int kPNT = VertexConfig::Position | VertexConfig::Normal | VertexConfig::TexCoord;

// With tol set to 0 the check demands an exact match, which the tangent and null-noise tests rely
// on.
void expectVec(const Vec3f& a, const Vec3f& b, float tol = 1e-6f) {
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}

// Copying the indices into a std::vector lets whole index orders be compared against literal lists
// with one EXPECT_EQ.
std::vector<int> indicesOf(const GeoBuffer& b) {
    std::vector<int> out;
    for (int i = 0; i < b.indices.count(); ++i) out.push_back(b.indices.get(i));
    return out;
}

// Every index of every batch names a stored vertex and fits 16 bits.
void expectValidBatches(const Geo& geo) {
    // A 16-bit index reaches at most 65535, so a batch may hold 65536 vertices; maxIndex starts at
    // -1 so an empty batch with zero vertices still passes the last check (-1 < 0).
    for (const RefPtr<GeoBuffer>& b : geo.buffers) {
        EXPECT_LE(b->vertices->size(), 65536);
        EXPECT_EQ(b->indices.count() % 3, 0);
        int maxIndex = -1;
        for (int i = 0; i < b->indices.count(); ++i) maxIndex = std::max(maxIndex, b->indices.get(i));
        EXPECT_LT(maxIndex, b->vertices->size());
    }
}

// ---- exact counts and batch splits of every generator ----

struct CountCase {
    const char* name;
    // A plain function pointer, which the captureless lambdas in the table convert to.
    RefPtr<Geo> (*make)();
    std::vector<int> batchVertices;
    std::vector<int> batchIndices;
};

// Each CountCase becomes its own test, named by the case's name through the generator lambda at
// the end of the instantiation.
class GeneratorCounts : public ::testing::TestWithParam<CountCase> {};

// Counts are collected per batch, so a wrong number of batches fails the comparison as surely as a
// wrong count does.
TEST_P(GeneratorCounts, VerticesIndicesAndBatches) {
    const CountCase& c = GetParam();
    RefPtr<Geo> geo = c.make();
    ASSERT_FALSE(geo.isNull());
    std::vector<int> verts, idx;
    for (const RefPtr<GeoBuffer>& b : geo->buffers) {
        verts.push_back(b->vertices->size());
        idx.push_back(b->indices.count());
    }
    EXPECT_EQ(verts, c.batchVertices);
    EXPECT_EQ(idx, c.batchIndices);
    expectValidBatches(*geo);
}

// Takes the count first and the value second: repeat(20, 6) is twenty sixes.
std::vector<int> repeat(int n, int v) { return std::vector<int>(size_t(n), v); }

// Sphere counts follow (segments + 1) vertices per ring times rings, with (rings - 1) bands of
// (segments + 1) quads: 4 x 3 gives 5 x 3 = 15 vertices and 2 x 5 x 6 = 60 indices, and 16 x 16
// gives 17 x 16 = 272 and 15 x 17 x 6 = 1530. The cylinder follows the same pattern: 9 x 8 = 72
// vertices and 7 x 9 x 6 = 378 indices. Smooth icospheres have 10 x 4^n + 2 vertices and 60 x 4^n
// indices, and a per-face batch of n passes holds (2^n + 1)(2^n + 2) / 2 vertices: 17 x 18 / 2 =
// 153 for n = 4.
INSTANTIATE_TEST_SUITE_P(
    Shapes, GeneratorCounts,
    ::testing::Values(
        CountCase{"sphere16x16", [] { return GeoGen::mkSphere(layout(kPN), 16, 16, false, 1, 1); }, {272}, {1530}},
        CountCase{"sphere4x3", [] { return GeoGen::mkSphere(layout(kPN), 4, 3, false, 1, 1); }, {15}, {60}},
        CountCase{"cylinder8x8", [] { return GeoGen::mkCylinder(layout(kPN), 8, 8, 1, 1); }, {72}, {378}},
        CountCase{"quad", [] { return GeoGen::mkQuad(layout(kPN)); }, {4}, {6}},
        CountCase{"grid0", [] { return GeoGen::mkGrid(layout(1), 0); }, {0}, {0}},
        CountCase{"grid3", [] { return GeoGen::mkGrid(layout(1), 3); }, {9}, {24}},
        CountCase{"grid256", [] { return GeoGen::mkGrid(layout(1), 256); }, {65536}, {255 * 255 * 6}},
        CountCase{"icosShared", [] { return GeoGen::mkIcosahedron(layout(kPN), false); }, {12}, {60}},
        CountCase{"icosFlat", [] { return GeoGen::mkIcosahedron(layout(kPNT), true); }, {60}, {60}},
        CountCase{"flat1", [] { return GeoGen::mkFlatIcos(layout(kPN), 1); }, {240}, {240}},
        CountCase{"flat3", [] { return GeoGen::mkFlatIcos(layout(kPN), 3); }, {3840}, {3840}},
        CountCase{"flat5", [] { return GeoGen::mkFlatIcos(layout(kPN), 5); }, {61440}, {61440}},
        // 20480 source triangles, 5461 to a batch (65532 indices).
        CountCase{"flat6",
                  [] { return GeoGen::mkFlatIcos(layout(kPN), 6); },
                  {65532, 65532, 65532, 49164},
                  {65532, 65532, 65532, 49164}},
        CountCase{"smooth1", [] { return GeoGen::mkSmoothIcos(layout(kPN), 1, false); }, {42}, {240}},
        CountCase{"smooth2", [] { return GeoGen::mkSmoothIcos(layout(kPN), 2, false); }, {162}, {960}},
        CountCase{"smooth4", [] { return GeoGen::mkSmoothIcos(layout(kPN), 4, false); }, {2562}, {15360}},
        CountCase{"smooth6", [] { return GeoGen::mkSmoothIcos(layout(kPN), 6, false); }, {40962}, {245760}},
        CountCase{"smooth1PerFace", [] { return GeoGen::mkSmoothIcos(layout(kPN), 1, true); }, repeat(20, 6),
                  repeat(20, 12)},
        CountCase{"smooth4PerFace", [] { return GeoGen::mkSmoothIcos(layout(kPN), 4, true); }, repeat(20, 153),
                  repeat(20, 768)},
        CountCase{"smooth8PerFace", [] { return GeoGen::mkSmoothIcos(layout(kPN), 8, true); }, repeat(20, 33153),
                  repeat(20, 196608)}),
    [](const ::testing::TestParamInfo<CountCase>& info) { return std::string(info.param.name); });

// ---- shapes ----

TEST(GeoGenSphere, RingsCollapseAtThePolesAndTheFirstTriangleJoinsRingOneToRingZero) {
    // Four segments over three rings: vertices 0-4 lie on the south pole, 5-9 on the equator and
    // 10-14 on the north pole, where only a looser tolerance holds.
    RefPtr<Geo> geo = GeoGen::mkSphere(layout(kPN), 4, 3, false, 1, 1);
    const VertexVector& v = *geo->firstBuffer()->vertices;
    for (int j = 0; j < 5; ++j) {
        expectVec(v.getPos(j), Vec3f(0, 0, -1));
        Vec3f mid = v.getPos(5 + j);
        EXPECT_FLOAT_EQ(mid.z, 0.0f);
        EXPECT_NEAR(std::hypot(mid.x, mid.y), 1.0f, 1e-6f);
        expectVec(v.getPos(10 + j), Vec3f(0, 0, 1), 1e-3f);
    }
    // Vertex 6 is the second on the equator ring, a quarter turn from vertex 5.
    expectVec(v.getPos(6), Vec3f(0, 1, 0));
    expectVec(v.getNor(6), Vec3f(0, 0, 0));  // generators give shapes no normals
    std::vector<int> ix = indicesOf(*geo->firstBuffer());
    // The first quad of the lowest band, split into two triangles that share the edge 6-0.
    EXPECT_EQ(std::vector<int>(ix.begin(), ix.begin() + 6), (std::vector<int>{5, 0, 6, 6, 0, 1}));
    // The seam quad joins vertex S back to vertex 0 of the same rings.
    EXPECT_EQ(std::vector<int>(ix.begin() + 24, ix.begin() + 30), (std::vector<int>{9, 4, 5, 5, 4, 0}));
}

TEST(GeoGenSphere, CylinderRingsKeepTheRadiusAndScaleTheHeight) {
    // Eight segments and two rings give 9 vertices a ring; with the last argument 3 the rings sit
    // at z = -3 and z = 3 while the radius stays 1.
    RefPtr<Geo> geo = GeoGen::mkCylinder(layout(1), 8, 2, 1, 3);
    const VertexVector& v = *geo->firstBuffer()->vertices;
    ASSERT_EQ(v.size(), 18);
    for (int i = 0; i < 18; ++i) {
        Vec3f p = v.getPos(i);
        EXPECT_FLOAT_EQ(p.z, i < 9 ? -3.0f : 3.0f);
        EXPECT_NEAR(std::hypot(p.x, p.y), 1.0f, 1e-6f);
    }
}

TEST(GeoGenShapes, QuadAndGridLayout) {
    RefPtr<Geo> quad = GeoGen::mkQuad(layout(1));
    // Both triangles share the diagonal edge 1-2.
    EXPECT_EQ(indicesOf(*quad->firstBuffer()), (std::vector<int>{0, 1, 2, 2, 1, 3}));
    expectVec(quad->firstBuffer()->vertices->getPos(2), Vec3f(-1, 1, 0));

    // A 3 x 3 grid is stored row by row with x varying fastest, spanning -1 to 1 in steps of 1, so
    // vertex 4 is the centre and vertex 6 starts the top row.
    RefPtr<Geo> grid = GeoGen::mkGrid(layout(1), 3);
    const GeoBuffer& g = *grid->firstBuffer();
    expectVec(g.vertices->getPos(4), Vec3f(0, 0, 0));
    expectVec(g.vertices->getPos(5), Vec3f(1, 0, 0));
    expectVec(g.vertices->getPos(6), Vec3f(-1, 1, 0));
    std::vector<int> ix = indicesOf(g);
    // Each cell splits into (0, 1, 3) and (1, 4, 3), sharing the edge 1-3.
    EXPECT_EQ(std::vector<int>(ix.begin(), ix.begin() + 6), (std::vector<int>{0, 1, 3, 1, 4, 3}));
}

// Single-batch shapes too large for 16-bit indices, or degenerate, are
// refused with a log line rather than built with wrapped indices or NaNs.
TEST(GeoGenShapes, RefusesShapesOneBatchCannotHold) {
    struct Case {
        const char* needle;
        RefPtr<Geo> (*make)();
    } cases[] = {
        {"mkSphere: 66049 vertices", [] { return GeoGen::mkSphere(layout(1), 256, 257, false, 1, 1); }},
        {"mkSphere: 1 rings", [] { return GeoGen::mkSphere(layout(1), 8, 1, false, 1, 1); }},
        {"mkSphere: 4 rings and 0 segments", [] { return GeoGen::mkSphere(layout(1), 0, 4, false, 1, 1); }},
        {"mkGrid: 257 x 257", [] { return GeoGen::mkGrid(layout(1), 257); }},
        {"mkGrid: a grid needs 2", [] { return GeoGen::mkGrid(layout(1), 1); }},
        {"mkFlatIcos: 7 passes", [] { return GeoGen::mkFlatIcos(layout(1), 7); }},
    };
    // The log is captured per case, so each needle is searched only in the text its own call
    // wrote.
    for (const Case& c : cases) {
        kvtest::StderrCapture cap;
        RefPtr<Geo> geo = c.make();
        std::string log = cap.text();
        // A refused shape comes back as a null reference, not as an empty Geo.
        EXPECT_TRUE(geo.isNull()) << c.needle;
        EXPECT_NE(log.find(c.needle), std::string::npos) << log;
    }
}

TEST(GeoGenIcosahedron, TableConstantsAreTheExactFloats) {
    uint32_t x, z;
    // Copying the raw bits with memcpy makes the check exact, stricter than any float comparison,
    // and reads the bits without breaking strict aliasing.
    std::memcpy(&x, &GeoGen::kIcosX, 4);
    std::memcpy(&z, &GeoGen::kIcosZ, 4);
    EXPECT_EQ(x, 0x3F069650u);
    EXPECT_EQ(z, 0x3F59C440u);
}

// The flat icosahedron gives each face three vertices of its own, so the indices simply count from
// 0 to 59.
TEST(GeoGenIcosahedron, FlatFacesHaveOwnVerticesOutwardNormalsAndCornerTexCoords) {
    RefPtr<Geo> geo = GeoGen::mkIcosahedron(layout(kPNT), true);
    const GeoBuffer& b = *geo->firstBuffer();
    std::vector<int> ix = indicesOf(b);
    for (int i = 0; i < 60; ++i) EXPECT_EQ(ix[size_t(i)], i);
    Vec3f n0 = b.vertices->getNor(0);
    EXPECT_EQ(n0.x, 0.0f);
    EXPECT_GT(n0.y, 0.0f);
    EXPECT_GT(n0.z, 0.0f);
    for (int f = 0; f < 20; ++f) {
        Vec3f c = (b.vertices->getPos(3 * f) + b.vertices->getPos(3 * f + 1) + b.vertices->getPos(3 * f + 2)) / 3.0f;
        // The face normal, read at its first vertex, must point the same way as the face centroid,
        // which holds only when the normal faces outward.
        EXPECT_GT(dot(b.vertices->getNor(3 * f), c), 0.0f) << "face " << f;
    }
    EXPECT_EQ(b.vertices->getTex(0).y, 1.0f);
    EXPECT_EQ(b.vertices->getTex(1).x, 1.0f);
    EXPECT_EQ(b.vertices->getTex(2).y, 0.0f);
}

TEST(GeoGenIcosahedron, SharedVerticesGetRadialNormals) {
    RefPtr<Geo> geo = GeoGen::mkIcosahedron(layout(kPN), false);
    const GeoBuffer& b = *geo->firstBuffer();
    for (int i = 0; i < 12; ++i) {
        // With shared vertices the normal at each corner is its own direction from the origin.
        expectVec(b.vertices->getNor(i), normalize(b.vertices->getPos(i)));
        EXPECT_NEAR(b.vertices->getPos(i).length(), 1.0f, 1e-6f);
    }
    std::vector<int> ix = indicesOf(b);
    EXPECT_EQ(std::vector<int>(ix.begin(), ix.begin() + 3), (std::vector<int>{0, 4, 1}));
}

TEST(GeoGenFlat, OnePassPutsEveryVertexOnTheUnitSphereAndLeavesTheSourceAlone) {
    // The source is the flat 60-vertex icosahedron, so the 60 checked below proves the subdivision
    // left the source's buffer unchanged.
    RefPtr<Geo> source = GeoGen::mkIcosahedron(layout(kPN), true);
    RefPtr<Geo> geo = GeoGen::mkFlatSubdivision(source);
    EXPECT_EQ(source->firstBuffer()->vertices->size(), 60);
    const VertexVector& v = *geo->firstBuffer()->vertices;
    for (int i = 0; i < v.size(); ++i) EXPECT_NEAR(v.getPos(i).length(), 1.0f, 1e-6f);
    // The first child is (u, B, v) of face (0, 4, 1).
    Vec3f p0 = source->firstBuffer()->vertices->getPos(0), p1 = source->firstBuffer()->vertices->getPos(1);
    expectVec(v.getPos(0), normalize((p0 + p1) / 2.0f));
    expectVec(v.getPos(1), p1);
}

TEST(GeoGenFlat, EmptyAndTinySources) {
    RefPtr<Geo> none(new Geo());
    // A Geo with no buffers gives an empty result instead of tripping the one-buffer assertion.
    EXPECT_EQ(GeoGen::mkFlatSubdivision(none)->buffers.size(), 0u);
    RefPtr<Geo> tiny(new Geo());
    tiny->addBuffer(RefPtr<GeoBuffer>(new GeoBuffer(layout(1))));
    RefPtr<Geo> out = GeoGen::mkFlatSubdivision(tiny);
    ASSERT_EQ(out->buffers.size(), 1u);
    EXPECT_EQ(out->firstBuffer()->vertices->size(), 0);
}

// The noised icosahedron must keep the vertex order of the plain one, so vertices are compared
// index for index.
TEST(GeoGenFlat, NoisedIcosPushesVerticesOutByTheSurfaceHeight) {
    RefPtr<PlanetNoiseTexture3d> noise = PlanetNoiseTexture3d::createDataOnly(16, 63);
    RefPtr<PlanetParams> params(new PlanetParams());
    params->noiseFrequency = 2.0f / 16.0f;
    params->seaFloorAmp = 1.0f;
    RefPtr<Geo> plain = GeoGen::mkFlatIcos(layout(kPNT), 2);
    RefPtr<Geo> geo = GeoGen::mkFlatNoisedIcos(layout(kPNT), 2, noise, params);
    const VertexVector& a = *plain->firstBuffer()->vertices;
    const VertexVector& b = *geo->firstBuffer()->vertices;
    ASSERT_EQ(a.size(), b.size());
    for (int i = 0; i < a.size(); ++i) {
        Vec3f p = a.getPos(i);
        float h = noise->surfaceHeight(*params, p);
        // A positive height is asserted so that a displacement of zero cannot pass the scaling
        // check by accident.
        ASSERT_GT(h, 0.0f);
        expectVec(b.getPos(i), p * (1.0f + h), 1e-5f);
    }
    for (int t = 0; t < b.size() / 3; ++t) {
        Vec3f p0 = b.getPos(3 * t), p1 = b.getPos(3 * t + 1), p2 = b.getPos(3 * t + 2);
        // The face normal is stored at the third corner, and the operand order of the cross
        // product fixes its sign.
        expectVec(b.getNor(3 * t + 2), normalize(cross(p2 - p0, p1 - p0)), 1e-5f);
        EXPECT_EQ(b.getTex(3 * t + 2).x, 1.0f);
        EXPECT_EQ(b.getTex(3 * t + 2).y, 0.0f);
    }
}

// ---- smooth icospheres ----

TEST(GeoGenSmooth, OnePassSharesMidpointsInCreationOrder) {
    RefPtr<Geo> source = GeoGen::mkIcosahedron(layout(kPN), false);
    IcosSubdivider s;
    // One pass over the shared 12-vertex icosahedron leaves 12 + 30 edge midpoints = 42 positions.
    RefPtr<Geo> geo = s.run(*source->firstBuffer(), 1, nullptr, nullptr, false, false);
    ASSERT_EQ(s.positions.size(), 42u);
    std::vector<int> first(s.current().begin(), s.current().begin() + 12);
    // Midpoints are numbered as their edges are first met: edge 0-4 becomes 12, edge 4-1 becomes
    // 13 and edge 1-0 becomes 14, and the first face (0, 4, 1) splits into these four triangles.
    EXPECT_EQ(first, (std::vector<int>{12, 4, 13, 12, 13, 14, 14, 13, 1, 0, 12, 14}));
    const VertexVector& src = *source->firstBuffer()->vertices;
    expectVec(s.positions[12], normalize((src.getPos(0) + src.getPos(4)) / 2.0f));
    expectVec(s.positions[13], normalize((src.getPos(4) + src.getPos(1)) / 2.0f));
    expectVec(s.positions[14], normalize((src.getPos(1) + src.getPos(0)) / 2.0f));
    const VertexVector& v = *geo->firstBuffer()->vertices;
    for (int i = 0; i < v.size(); ++i) {
        EXPECT_NEAR(v.getPos(i).length(), 1.0f, 1e-6f);
        EXPECT_NEAR(v.getNor(i).length(), 1.0f, 1e-6f);
        EXPECT_GT(dot(v.getNor(i), v.getPos(i)), 0.99f);
    }
}

TEST(GeoGenSmooth, PerFaceBatchesCarryTheSourceCornersAndBounds) {
    RefPtr<Geo> geo = GeoGen::mkSmoothIcos(layout(kPN), 1, true);
    ASSERT_EQ(geo->buffers.size(), 20u);
    // Batch 0 comes from source face 0, so its corners are that face's corners before any
    // subdivision.
    const GeoBuffer& b = *geo->buffers[0];
    const float X = GeoGen::kIcosX, Z = GeoGen::kIcosZ;
    ASSERT_TRUE(b.hasCorners);
    ASSERT_TRUE(b.hasBoundSphere);
    expectVec(b.corners[0], Vec3f(-X, 0, Z));
    expectVec(b.corners[1], Vec3f(0, Z, X));
    expectVec(b.corners[2], Vec3f(X, 0, Z));
    Vec3f centre = (b.corners[0] + b.corners[1] + b.corners[2]) / 3.0f;
    // The bounding sphere is centred on the corner centroid, with the distance to a corner as its
    // radius.
    expectVec(b.boundCentre, centre);
    EXPECT_NEAR(b.boundRadius, (b.corners[0] - centre).length(), 1e-6f);
}

TEST(GeoGenSmooth, TangentsTurnTheNormalAroundTheZAxis) {
    // The normals are filled in directly, so computeTangents runs on them without any geometry.
    IcosSubdivider s;
    const Vec3f normals[4] = {Vec3f(0, 0, 1), Vec3f(0, 0, -1), Vec3f(1, 0, 0), normalize(Vec3f(0, 1, 1))};
    for (const Vec3f& n : normals) s.normals.push_back(n);
    s.computeTangents();
    // A normal along either z direction gets (1, 0, 0), exactly.
    expectVec(s.tangents[0], Vec3f(1, 0, 0), 0.0f);
    expectVec(s.tangents[1], Vec3f(1, 0, 0), 0.0f);
    expectVec(s.tangents[2], Vec3f(0, -1, 0), 0.0f);
    expectVec(s.tangents[3], Vec3f(1, 0, 0), 1e-6f);

    // In the generated sphere, every tangent must be of unit length and nearly perpendicular to
    // its position.
    RefPtr<Geo> geo = GeoGen::mkSmoothIcos(layout(VertexConfig::Position | VertexConfig::Tangent), 2, false);
    const VertexVector& v = *geo->firstBuffer()->vertices;
    ASSERT_EQ(v.size(), 162);
    for (int i = 0; i < v.size(); ++i) {
        EXPECT_NEAR(v.getTan(i).length(), 1.0f, 1e-5f);
        EXPECT_NEAR(dot(v.getTan(i), v.getPos(i)), 0.0f, 0.05f);  // smooth normals lie close to the radius
    }
}

TEST(GeoGenSmooth, RunningBatchingOfEightSubdivisionsStaysBelow16Bits) {
    // Eight passes make 20 x 4^8 = 1310720 triangles, far past one batch, so the running batching
    // must split them.
    RefPtr<Geo> geo = GeoGen::mkSmoothIcos(layout(kPN), 8, false);
    ASSERT_GT(geo->buffers.size(), 10u);
    int triangles = 0;
    for (const RefPtr<GeoBuffer>& b : geo->buffers) {
        EXPECT_LE(b->vertices->size(), 65535);
        // Only per-face batches carry source corners; running batches do not.
        EXPECT_FALSE(b->hasCorners);
        triangles += b->indices.count() / 3;
    }
    EXPECT_EQ(triangles, 20 * 65536);
    expectValidBatches(*geo);
}

TEST(GeoGenSmooth, NoiseAndWavesDisplaceAlongTheDirection) {
    RefPtr<PlanetNoiseTexture3d> noise = PlanetNoiseTexture3d::createDataOnly(16, 63);
    RefPtr<PlanetParams> params(new PlanetParams());
    params->noiseFrequency = 0.125f;
    params->time = 1.5f;
    RefPtr<Geo> round = GeoGen::mkSmoothIcos(layout(kPN), 2, false);
    // Both displacements keep the vertex order of the round sphere, so each vertex is compared
    // with its round twin.
    RefPtr<Geo> noised = GeoGen::mkNoisedSmoothIcos(layout(kPN), 2, noise, params, false);
    RefPtr<Geo> waved = GeoGen::mkWavedSmoothIcos(layout(kPN), 2, noise, params, false);
    // With a null noise texture the positions stay those of the round sphere exactly, with zero
    // tolerance.
    RefPtr<Geo> nullNoise = GeoGen::mkNoisedSmoothIcos(layout(kPN), 2, RefPtr<PlanetNoiseTexture3d>(), params, false);
    const VertexVector& r = *round->firstBuffer()->vertices;
    for (int i = 0; i < r.size(); ++i) {
        Vec3f p = r.getPos(i);
        expectVec(noised->firstBuffer()->vertices->getPos(i), p * (1.0f + noise->surfaceHeight(*params, p)), 1e-5f);
        expectVec(waved->firstBuffer()->vertices->getPos(i), p * (1.0f + planetWaveHeight(*params, p, 0.001f)), 1e-5f);
        expectVec(nullNoise->firstBuffer()->vertices->getPos(i), p, 0.0f);
    }
}

TEST(GeoGenSmooth, ZeroSubdivisionsAndMultiBatchSourcesComeBackUnchanged) {
    RefPtr<Geo> source = GeoGen::mkIcosahedron(layout(kPN), false);
    // Zero passes return the very same Geo object, not a copy.
    EXPECT_EQ(GeoGen::mkIcosSubdivision(source, 0, nullptr, nullptr, false, false).get(), source.get());
    RefPtr<Geo> two(new Geo());
    two->addBuffer(source->buffers[0]);
    two->addBuffer(source->buffers[0]);
    kvtest::StderrCapture cap;
    // A source with more than one batch also comes back as the same object, with a log line in
    // place of any subdivision.
    RefPtr<Geo> out = GeoGen::mkIcosSubdivision(two, 3, nullptr, nullptr, true, false);
    EXPECT_EQ(out.get(), two.get());
    EXPECT_NE(cap.text().find("No longer support subdiv that way"), std::string::npos);
}

using GeoGenDeath = ::testing::Test;

TEST(GeoGenDeath, SubdivisionNeedsTwentySourceTriangles) {
    RefPtr<Geo> quad = GeoGen::mkQuad(layout(1));
    // EXPECT_DEATH takes a regular expression, so the parentheses in the assertion text are
    // escaped; the quad has two triangles rather than twenty, and the empty Geo fails the
    // buffer-count check first.
    EXPECT_DEATH(GeoGen::mkIcosSubdivision(quad, 1, nullptr, nullptr, false, false), "origNrTriangles == 20");
    RefPtr<Geo> none(new Geo());
    EXPECT_DEATH(GeoGen::mkIcosSubdivision(none, 1, nullptr, nullptr, false, false), "buffers.size\\(\\) == 1");
}

TEST(GeoGenDeath, FlatSubdivisionOfSeveralBatchesStops) {
    // Six passes split the result over four batches, which a further flat subdivision refuses by
    // assertion.
    RefPtr<Geo> six = GeoGen::mkFlatIcos(layout(1), 6);
    EXPECT_DEATH(GeoGen::mkFlatSubdivision(six), "buffers.size\\(\\) == 1");
}

}  // namespace
