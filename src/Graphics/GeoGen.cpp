/*
 * Builds procedural meshes as Geo batches: spheres and cylinders from rings of vertices, a quad, a
 * square grid, and icosahedra with either shared vertices (smooth) or three vertices per face
 * (flat). mkFlatSubdivision splits every flat triangle into four, pushing the new midpoints onto
 * the unit sphere, and starts a new batch before 16-bit indices would overflow. Noised flat
 * versions then scale each vertex radially by a surface height and rebuild the face normals.
 * Smooth icosahedra are refined by IcosSubdivider, which takes only a single-batch source.
 */
#include "Graphics/GeoGen.h"

#include <cmath>

#include "Graphics/IcosSubdivider.h"
#include "Graphics/PlanetNoiseTexture3d.h"
#include "Graphics/PlanetParams.h"
#include "KvAssert"
#include "core/Log.h"

namespace GeoGen {

// Each vertex has length 1 (0.5257311² + 0.8506508² ≈ 1), so the corners lie on the same sphere as
// the midpoints that mkFlatSubdivision normalizes.
const float kIcosX = 0.5257311f;
const float kIcosZ = 0.8506508f;

#define X kIcosX
#define Z kIcosZ
const float kIcosVertices[12][3] = {
    {-X, 0, Z}, {X, 0, Z},   {-X, 0, -Z}, {X, 0, -Z}, {0, Z, X},  {0, Z, -X},
    {0, -Z, X}, {0, -Z, -X}, {Z, X, 0},   {-Z, X, 0}, {Z, -X, 0}, {-Z, -X, 0},
};
#undef X
#undef Z

// Twenty faces of indices into kIcosVertices; both icosahedron variants keep this winding, and the
// flat normals follow from it.
const int kIcosFaces[20][3] = {
    {0, 4, 1}, {0, 9, 4},  {9, 5, 4},  {4, 5, 8},  {4, 8, 1},  {8, 10, 1}, {8, 3, 10},
    {5, 3, 8}, {5, 2, 3},  {2, 7, 3},  {7, 10, 3}, {7, 6, 10}, {7, 11, 6}, {11, 0, 6},
    {0, 1, 6}, {6, 1, 10}, {9, 0, 11}, {9, 11, 2}, {9, 2, 5},  {7, 2, 11},
};

namespace {

// Every index of a 16-bit batch addresses one of at most 65536 vertices.
const long kMaxSingleBatchVertices = 65536;
// A flat-subdivision batch takes no further triangle once it holds more
// indices than this (12 more must still fit below 65536).
const int kFlatBatchIndexLimit = 0xFFF3;

Vec3f icosVertex(int i) { return Vec3f(kIcosVertices[i][0], kIcosVertices[i][1], kIcosVertices[i][2]); }

// The edges are crossed as (p2 - p0) × (p1 - p0), so swapping any two corners flips the normal.
Vec3f faceNormal(const Vec3f& p0, const Vec3f& p1, const Vec3f& p2) { return normalize(cross(p2 - p0, p1 - p0)); }

// Corners 0, 1 and 2 get texture coordinates (0,1), (1,1) and (1,0), the same pattern that
// mkFlatNoisedIcos writes.
GeoVertex flatVertex(const Vec3f& p, const Vec3f& n, int corner) {
    static const float kTex[3][2] = {{0, 1}, {1, 1}, {1, 0}};
    GeoVertex v(p, n);
    v.tex[0] = kTex[corner][0];
    v.tex[1] = kTex[corner][1];
    return v;
}

RefPtr<Geo> oneBatch(const RefPtr<GeoBuffer>& batch) {
    RefPtr<Geo> geo(new Geo());
    geo->addBuffer(batch);
    return geo;
}

}  // namespace

RefPtr<Geo> mkSphere(const RefPtr<VertexConfig>& layout, int S, int R, bool cylinder, float r, float heightScale) {
    if (R < 2 || S < 1) {
        logError("mkSphere: %d rings and %d segments do not make a sphere (needs 2 rings, 1 segment)", R, S);
        return RefPtr<Geo>();
    }
    // Example: S = 4 and R = 3 give 3 rings of 5 vertices (the fifth repeats angle 0 at 2π), so 15
    // vertices and 2 × 5 × 6 = 60 indices; the product is taken in long so it cannot wrap before
    // the check.
    long vertexCount = long(R) * long(S + 1);
    if (vertexCount > kMaxSingleBatchVertices) {
        logError("mkSphere: %ld vertices do not fit one batch of 16-bit indices", vertexCount);
        return RefPtr<Geo>();
    }
    RefPtr<GeoBuffer> batch(new GeoBuffer(layout));
    VertexVector& verts = *batch->vertices;
    verts.reserve(int(vertexCount));
    batch->indices.reserve((R - 1) * (S + 1) * 6);

    float ringStep = 1.0f / float(R - 1);
    float angleStep = float(2.0 * M_PI / double(S));
    for (int i = 0; i < R; ++i) {
        // z runs in equal steps from -r at ring 0 to +r at ring R-1; for R = 3 and r = 1 this
        // gives -1, 0 and 1.
        double z = -double(r) + double(i) * 2.0 * double(r) * double(ringStep);
        double h;
        if (cylinder) {
            h = double(r);
        } else {
            double rest = double(r) * double(r) - z * z;
            // The ring radius is sqrt(r² - z²), clamped to 0 where rounding makes the rest
            // negative, so the end rings collapse to points.
            h = rest > 0.0 ? std::sqrt(rest) : 0.0;
        }
        // heightScale stretches only z; the ring radii stay those of the unscaled sphere.
        float height = float(z * double(heightScale));
        for (int j = 0; j <= S; ++j) {
            double a = double(j) * double(angleStep);
            verts.push(GeoVertex(Vec3f(float(std::cos(a) * h), float(std::sin(a) * h), height)));
        }
    }
    for (int i = 0; i < R - 1; ++i) {
        int b = i * (S + 1);
        int t = b + S + 1;
        for (int k = 0; k <= S; ++k) {
            // The last column wraps back to column 0 of the same two rings.
            int tn = k < S ? t + k + 1 : t;
            int bn = k < S ? b + k + 1 : b;
            GeoIndexArray& ix = batch->indices;
            ix.push(t + k), ix.push(b + k), ix.push(tn);
            ix.push(tn), ix.push(b + k), ix.push(bn);
        }
    }
    return oneBatch(batch);
}

RefPtr<Geo> mkCylinder(const RefPtr<VertexConfig>& layout, int S, int R, float r, float heightScale) {
    return mkSphere(layout, S, R, true, r, heightScale);
}

RefPtr<Geo> mkQuad(const RefPtr<VertexConfig>& layout) {
    RefPtr<GeoBuffer> batch(new GeoBuffer(layout));
    static const float kCorners[4][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
    for (const float* c : kCorners) batch->vertices->push(GeoVertex(Vec3f(c[0], c[1], 0.0f)));
    static const int kIndices[6] = {0, 1, 2, 2, 1, 3};
    for (int i : kIndices) batch->indices.push(i);
    return oneBatch(batch);
}

RefPtr<Geo> mkGrid(const RefPtr<VertexConfig>& layout, unsigned n) {
    // An n of 0 passes both checks and yields a batch with no vertices or indices.
    if (n == 1) {
        logError("mkGrid: a grid needs 2 vertices per side, got 1");
        return RefPtr<Geo>();
    }
    // At most 256 per side, since 256 × 256 = 65536.
    if (long(n) * long(n) > kMaxSingleBatchVertices) {
        logError("mkGrid: %u x %u vertices do not fit one batch of 16-bit indices", n, n);
        return RefPtr<Geo>();
    }
    RefPtr<GeoBuffer> batch(new GeoBuffer(layout));
    int side = int(n);
    batch->vertices->reserve(side * side);
    for (int i = 0; i < side; ++i) {
        for (int j = 0; j < side; ++j) {
            // With side = 3, x takes the values -1, 0 and 1.
            float x = 2.0f * (float(j) / float(side - 1)) - 1.0f;
            float y = 2.0f * (float(i) / float(side - 1)) - 1.0f;
            batch->vertices->push(GeoVertex(Vec3f(x, y, 0.0f)));
        }
    }
    GeoIndexArray& ix = batch->indices;
    if (side > 1) ix.reserve((side - 1) * (side - 1) * 6);
    for (int i = 0; i + 1 < side; ++i) {
        for (int j = 0; j + 1 < side; ++j) {
            // Vertices are row-major: with side = 3, the quad at a = 4 gives the triangles 4,5,7
            // and 5,8,7.
            int a = i * side + j;
            ix.push(a), ix.push(a + 1), ix.push(a + side);
            ix.push(a + 1), ix.push(a + side + 1), ix.push(a + side);
        }
    }
    return oneBatch(batch);
}

RefPtr<Geo> mkIcosahedron(const RefPtr<VertexConfig>& layout, bool flat) {
    RefPtr<GeoBuffer> batch(new GeoBuffer(layout));
    VertexVector& verts = *batch->vertices;
    // Smooth uses 12 shared vertices and 60 indices; flat uses 60 vertices, so that each face
    // carries its own normal.
    if (!flat) {
        for (int i = 0; i < 12; ++i) verts.push(GeoVertex(icosVertex(i), normalize(icosVertex(i))));
        for (const int* f : kIcosFaces)
            for (int k = 0; k < 3; ++k) batch->indices.push(f[k]);
        return oneBatch(batch);
    }
    for (const int* f : kIcosFaces) {
        Vec3f p[3] = {icosVertex(f[0]), icosVertex(f[1]), icosVertex(f[2])};
        Vec3f n = faceNormal(p[0], p[1], p[2]);
        int first = verts.size();
        for (int k = 0; k < 3; ++k) verts.push(flatVertex(p[k], n, k));
        for (int k = 0; k < 3; ++k) batch->indices.push(first + k);
    }
    return oneBatch(batch);
}

RefPtr<Geo> mkFlatSubdivision(const RefPtr<Geo>& source) {
    RefPtr<Geo> result(new Geo());
    if (source->buffers.empty()) return result;
    // firstBuffer asserts that there is exactly one batch, so the source must be a single batch.
    const GeoBuffer* src = source->firstBuffer();
    const RefPtr<VertexConfig>& layout = src->vertices->config();
    const VertexVector& sv = *src->vertices;
    const GeoIndexArray& si = src->indices;
    int triangles = si.count() / 3;
    // Each batch takes up to 5461 source triangles (65532 vertices).
    int perBatch = kFlatBatchIndexLimit / 12 + 1;
    auto startBatch = [&](int trianglesLeft) {
        RefPtr<GeoBuffer> b(new GeoBuffer(layout));
        // The reserve is 12 per remaining triangle, capped at one full batch; 20 triangles reserve
        // 240.
        int n = 12 * (trianglesLeft < perBatch ? trianglesLeft : perBatch);
        b->vertices->reserve(n);
        b->indices.reserve(n);
        return b;
    };
    RefPtr<GeoBuffer> current = startBatch(triangles);
    for (int t = 0; t < triangles; ++t) {
        // The check comes before adding, so a batch closes at 5461 triangles; 20480 triangles
        // split into 5461, 5461, 5461 and 4097.
        if (current->indices.count() > kFlatBatchIndexLimit) {
            result->addBuffer(current);
            current = startBatch(triangles - t);
        }
        Vec3f A = sv.getPos(si.get(3 * t)), B = sv.getPos(si.get(3 * t + 1)), C = sv.getPos(si.get(3 * t + 2));
        // Only the midpoints are normalized; A, B and C keep their positions.
        Vec3f u = normalize((A + B) / 2.0f), v = normalize((B + C) / 2.0f), w = normalize((C + A) / 2.0f);
        // The three corner children and the middle one are homothetic copies of the parent, so all
        // four keep its winding.
        const Vec3f tris[4][3] = {{u, B, v}, {u, v, w}, {w, v, C}, {A, u, w}};
        VertexVector& out = *current->vertices;
        int first = out.size();
        // Each child gets its own face normal, so nothing is shared: every source triangle adds 12
        // vertices and 12 indices.
        for (const Vec3f* tri : tris) {
            Vec3f n = faceNormal(tri[0], tri[1], tri[2]);
            for (int k = 0; k < 3; ++k) out.push(GeoVertex(tri[k], n));
        }
        for (int k = 0; k < 12; ++k) current->indices.push(first + k);
    }
    result->addBuffer(current);
    return result;
}

namespace {

// The flat icosahedron after the given passes, or null (logged) when the
// passes would need a multi-batch source.
RefPtr<Geo> flatPasses(const char* who, const RefPtr<VertexConfig>& layout, int passes) {
    if (passes > 6) {
        logError("%s: %d passes asked, at most 6 are possible", who, passes);
        return RefPtr<Geo>();
    }
    RefPtr<Geo> geo = mkIcosahedron(layout, true);
    for (int i = 0; i < passes; ++i) geo = mkFlatSubdivision(geo);
    return geo;
}

}  // namespace

RefPtr<Geo> mkFlatNoisedIcos(const RefPtr<VertexConfig>& layout, int passes, const RefPtr<PlanetNoiseTexture3d>& noise,
                             const RefPtr<PlanetParams>& params) {
    RefPtr<Geo> geo = flatPasses("mkFlatNoisedIcos", layout, passes);
    if (geo.isNull()) return geo;
    // Without both noise and params, only the normals and texture coordinates are rewritten.
    bool displace = !noise.isNull() && !params.isNull();
    for (RefPtr<GeoBuffer>& b : geo->buffers) {
        VertexVector& v = *b->vertices;
        if (displace) {
            for (int i = 0; i < v.size(); ++i) {
                Vec3f p = v.getPos(i);
                // The scaling is radial: a point at length 1 with height 0.1 moves to length 1.1.
                v.setPos(i, p * (1.0f + noise->surfaceHeight(*params, p)));
            }
        }
        // Flat batches hold independent vertex triples, so triangle t is vertices 3t to 3t+2; the
        // normals are rebuilt because displacement tilts the faces.
        for (int t = 0; 3 * t + 2 < v.size(); ++t) {
            if (v.hasNor()) {
                Vec3f n = faceNormal(v.getPos(3 * t), v.getPos(3 * t + 1), v.getPos(3 * t + 2));
                for (int k = 0; k < 3; ++k) v.setNor(3 * t + k, n);
            }
            if (v.hasTex()) {
                v.setTex(3 * t, Vec2f(0, 1));
                v.setTex(3 * t + 1, Vec2f(1, 1));
                v.setTex(3 * t + 2, Vec2f(1, 0));
            }
        }
    }
    int verts = geo->totalVertices(), indices = geo->totalIndices();
    logDebug("Flat Noised Icosahedron generated: vertices %d, triangles %d, batches %d. (%d MB)", verts, indices / 3,
             int(geo->buffers.size()), int((long(geo->totalVertexBytes()) + 2L * indices) / 1048576));
    return geo;
}

RefPtr<Geo> mkFlatIcos(const RefPtr<VertexConfig>& layout, int passes) {
    RefPtr<Geo> geo = flatPasses("mkFlatIcos", layout, passes);
    if (geo.isNull()) return geo;
    logDebug("Icosahedron generated: vertices %d, triangles %d, batches %d.", geo->totalVertices(),
             geo->totalIndices() / 3, int(geo->buffers.size()));
    return geo;
}

RefPtr<Geo> mkIcosSubdivision(const RefPtr<Geo>& source, int subdivisions, const PlanetNoiseTexture3d* noise,
                              const PlanetParams* params, bool perFace, bool waves) {
    // Zero or negative subdivisions return the source object itself, not a copy.
    if (subdivisions <= 0) return source;
    if (source->buffers.size() >= 2) {
        logError("No longer support subdiv that way");
        return source;
    }
    IcosSubdivider subdivider;
    return subdivider.run(*source->firstBuffer(), subdivisions, noise, params, perFace, waves);
}

RefPtr<Geo> mkSmoothIcos(const RefPtr<VertexConfig>& layout, unsigned subdivisions, bool perFace) {
    // The three smooth variants differ only in the noise, params and waves arguments they hand to
    // IcosSubdivider.
    return mkIcosSubdivision(mkIcosahedron(layout, false), int(subdivisions), nullptr, nullptr, perFace, false);
}

RefPtr<Geo> mkNoisedSmoothIcos(const RefPtr<VertexConfig>& layout, unsigned subdivisions,
                               const RefPtr<PlanetNoiseTexture3d>& noise, const RefPtr<PlanetParams>& params,
                               bool perFace) {
    return mkIcosSubdivision(mkIcosahedron(layout, false), int(subdivisions), noise.get(), params.get(), perFace,
                             false);
}

RefPtr<Geo> mkWavedSmoothIcos(const RefPtr<VertexConfig>& layout, unsigned subdivisions,
                              const RefPtr<PlanetNoiseTexture3d>& noise, const RefPtr<PlanetParams>& params,
                              bool perFace) {
    return mkIcosSubdivision(mkIcosahedron(layout, false), int(subdivisions), noise.get(), params.get(), perFace, true);
}

}  // namespace GeoGen
