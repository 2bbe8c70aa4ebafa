/*
 * Turns a 20-triangle icosahedron into a sphere of shared vertices. Each pass splits every
 * triangle into four, puts edge midpoints on the unit sphere and finds existing ones in an
 * open-addressed edge table, while two index lists take turns as source and target. Afterwards the
 * positions may be displaced, normals and tangents come from the final triangles, and BatchFiller
 * copies the shared numbering into Geo batches that fit 16-bit indices.
 */
#include "Graphics/IcosSubdivider.h"

#include <cstring>

#include "Graphics/PlanetNoiseTexture3d.h"
#include "Graphics/PlanetParams.h"
#include "KvAssert"
#include "core/Log.h"

namespace {

const char* const kFile = "src/Graphics/GeoGen";
const uint64_t kFreeKey = ~uint64_t(0);

size_t hashEdge(uint64_t key) { return size_t((key * 0x9E3779B97F4A7C15ull) >> 20); }

// Adds triangles of the shared numbering to batches through a remap table
// from shared indices to batch indices; a batch that would exceed 65535
// vertices is closed and the triangle starts again in a new one.
class BatchFiller {
public:
    // remap has one slot per shared position, and each slot holds -1 until that position is
    // written to the current batch.
    BatchFiller(Geo& geo, const RefPtr<VertexConfig>& layout, const IcosSubdivider& s, size_t positionCount)
        : geo(geo), layout(layout), s(s), remap(new int[positionCount]) {
        for (size_t i = 0; i < positionCount; ++i) remap[i] = -1;
    }
    ~BatchFiller() { delete[] remap; }

    void begin(int expectVertices, int expectIndices) {
        clearRemap();
        batch = RefPtr<GeoBuffer>(new GeoBuffer(layout));
        reserveVertices = expectVertices < kGeoMaxBatchVertices ? expectVertices : kGeoMaxBatchVertices;
        reserveIndices = expectIndices;
        batch->vertices->reserve(reserveVertices);
        batch->indices.reserve(reserveIndices);
    }

    void add(const int* tri) {
        int mapped[3];
        for (int k = 0; k < 3; ++k) {
            int i = tri[k];
            if (remap[i] >= 0) {
                mapped[k] = remap[i];
                continue;
            }
            VertexVector& v = *batch->vertices;
            // A full batch is handed to the Geo and a fresh batch opens with an empty remap.
            // Setting k to -1 lets the loop's increment restart at the first corner, so all three
            // indices of a triangle name vertices of one batch.
            if (v.size() + 1 > kGeoMaxBatchVertices) {
                finish();
                begin(reserveVertices, reserveIndices);
                k = -1;  // the triangle starts again in the new batch
                continue;
            }
            GeoVertex gv(s.positions.data[i]);
            // Only the attributes the layout holds are copied, so normals and tangents only need
            // to exist when the layout asks for them.
            if (v.hasNor()) {
                const Vec3f& n = s.normals.data[i];
                gv.nor[0] = n.x, gv.nor[1] = n.y, gv.nor[2] = n.z;
            }
            if (v.hasTan()) {
                const Vec3f& t = s.tangents.data[i];
                gv.tan[0] = t.x, gv.tan[1] = t.y, gv.tan[2] = t.z;
            }
            remap[i] = v.size();
            touched.push_back(i);
            v.push(gv);
            mapped[k] = remap[i];
        }
        for (int k = 0; k < 3; ++k) batch->indices.push(mapped[k]);
    }

    void finish() { geo.addBuffer(batch); }

    RefPtr<GeoBuffer> batch;

private:
    void clearRemap() {
        for (int i : touched) remap[i] = -1;
        touched.resize(0);
    }

    Geo& geo;
    RefPtr<VertexConfig> layout;
    const IcosSubdivider& s;
    int* remap;
    Vector<int, 10> touched;
    int reserveVertices = 0;
    int reserveIndices = 0;
};

}  // namespace

IcosSubdivider::IcosSubdivider() : pass(0), edgeKeys(nullptr), edgeValues(nullptr), edgeMask(0) {}

IcosSubdivider::~IcosSubdivider() {
    delete[] edgeKeys;
    delete[] edgeValues;
}

void IcosSubdivider::reserveEdges(size_t edges) {
    // Takes the smallest power of two that is at least 64 and at least twice the edge count, so
    // the table stays at most half full; for example, 60 edges give 128 slots. A table that is
    // already large enough is kept.
    size_t slots = 64;
    while (slots < 2 * edges) slots *= 2;
    if (slots - 1 <= edgeMask) return;
    delete[] edgeKeys;
    delete[] edgeValues;
    edgeKeys = new uint64_t[slots];
    edgeValues = new int32_t[slots];
    edgeMask = slots - 1;
    clearEdges();
}

void IcosSubdivider::clearEdges() { std::memset(edgeKeys, 0xFF, (edgeMask + 1) * sizeof(uint64_t)); }

int IcosSubdivider::midpoint(int a, int b) {
    int lo = a < b ? a : b;
    int hi = a < b ? b : a;
    // The smaller index goes in the high half so that both directions of an edge share one key:
    // (7, 3) and (3, 7) both give 3 << 32 | 7.
    uint64_t key = (uint64_t(uint32_t(lo)) << 32) | uint32_t(hi);
    size_t slot = hashEdge(key) & edgeMask;
    while (edgeKeys[slot] != kFreeKey) {
        if (edgeKeys[slot] == key) return edgeValues[slot];
        slot = (slot + 1) & edgeMask;
    }
    // A new midpoint is appended, so its index is the position count before the push. It is stored
    // under its edge so that the neighbouring triangle reuses it.
    Vec3f m = normalize((positions.data[lo] + positions.data[hi]) / 2.0f);
    int index = int(positions.size());
    positions.push_back(m);
    edgeKeys[slot] = key;
    edgeValues[slot] = index;
    return index;
}

void IcosSubdivider::subdivide() {
    Vector<int, 10>& from = indexLists[pass & 1];
    Vector<int, 10>& to = indexLists[(pass + 1) & 1];
    size_t n = from.size();
    to.resize(4 * n);
    reserveEdges(n);  // at most one new edge per index
    clearEdges();
    int* out = to.data;
    for (size_t t = 0; t + 3 <= n; t += 3) {
        int a = from.data[t], b = from.data[t + 1], c = from.data[t + 2];
        int ab = midpoint(a, b), bc = midpoint(b, c), ca = midpoint(c, a);
        // The four children (ab, b, bc), (ab, bc, ca), (ca, bc, c) and (a, ab, ca) are written in
        // their parent's place, so each original face's descendants stay one contiguous run that
        // run later slices by face.
        const int children[12] = {ab, b, bc, ab, bc, ca, ca, bc, c, a, ab, ca};
        std::memcpy(out, children, sizeof children);
        out += 12;
    }
    // A list that is not made of whole triangles has no place for its rest.
    KV_ASSERT(n % 3 == 0, kFile, "subdivide");
    ++pass;
}

void IcosSubdivider::computeNormals() {
    size_t count = positions.size();
    normals.resize(count);
    for (size_t i = 0; i < count; ++i) normals.data[i] = Vec3f();
    // Each vertex sums the face normals of its triangles in list order,
    // which is the order a per-vertex triangle list would visit them.
    const Vector<int, 10>& list = indexLists[pass & 1];
    const Vec3f* p = positions.data;
    for (size_t t = 0; t + 3 <= list.size(); t += 3) {
        int i0 = list.data[t], i1 = list.data[t + 1], i2 = list.data[t + 2];
        // Each face normal is normalized before it is added, so every triangle counts equally
        // whatever its area.
        Vec3f n = normalize(cross(p[i2] - p[i0], p[i1] - p[i0]));
        normals.data[i0] += n;
        normals.data[i1] += n;
        normals.data[i2] += n;
    }
    for (size_t i = 0; i < count; ++i) normals.data[i].normalize();
}

void IcosSubdivider::computeTangents() {
    size_t count = normals.size();
    tangents.resize(count);
    for (size_t i = 0; i < count; ++i) {
        Vec3f t = normalize(cross(normals.data[i], Vec3f(0.0f, 0.0f, 1.0f)));
        // Where the normal lies along z, the cross product with z has no length, and x is used
        // instead.
        tangents.data[i] = t.length() == 0.0f ? Vec3f(1.0f, 0.0f, 0.0f) : t;
    }
}

RefPtr<Geo> IcosSubdivider::run(const GeoBuffer& source, int n, const PlanetNoiseTexture3d* noise,
                                const PlanetParams* params, bool perFace, bool waves) {
    const VertexVector& sv = *source.vertices;
    const GeoIndexArray& si = source.indices;
    int origNrTriangles = si.count() / 3;
    // The per-face slicing and the 20 corner sets below depend on exactly 20 source triangles.
    KV_ASSERT(origNrTriangles == 20, kFile, "mkIcosSubdivision");

    size_t finalPositions = size_t(sv.size());
    size_t finalIndices = size_t(si.count());
    for (int i = 0; i < n; ++i) {
        // For the 12-vertex, 60-index icosahedron, one pass gives 12 + 30 = 42 positions and 240
        // indices; two passes give 162 and 960.
        finalPositions += finalIndices / 2;  // new edges of the pass (each shared by two triangles)
        finalIndices *= 4;
    }
    positions.reserve(finalPositions + 1);
    for (int i = 0; i < sv.size(); ++i) positions.push_back(sv.getPos(i));
    indexLists[0].reserve(finalIndices);
    indexLists[1].reserve(finalIndices / 4 + 1);
    for (int i = 0; i < si.count(); ++i) indexLists[0].push_back(si.get(i));
    Vec3f corners[20][3];
    for (int f = 0; f < 20; ++f)
        for (int k = 0; k < 3; ++k) corners[f][k] = sv.getPos(si.get(3 * f + k));

    for (int i = 0; i < n; ++i) subdivide();
    delete[] edgeKeys;
    delete[] edgeValues;
    edgeKeys = nullptr;
    edgeValues = nullptr;
    edgeMask = 0;

    // Waves take precedence over noise, and either one needs params; without them the sphere keeps
    // unit radius. Displacement comes after the midpoints are normalized and before the normals
    // are computed, so the normals follow the displaced surface.
    if ((waves || noise) && !params) {
        logError("mkIcosSubdivision: displacement asked without planet parameters, sphere left round");
    } else if (waves) {
        for (Vec3f& p : positions) p *= 1.0f + planetWaveHeight(*params, p, 0.001f);
    } else if (noise) {
        for (Vec3f& p : positions) p *= 1.0f + noise->surfaceHeight(*params, p);
    }

    if (sv.hasNor() || sv.hasTan()) computeNormals();
    if (sv.hasTan()) computeTangents();

    Vector<int, 10>& list = current();
    // Indices per original face: with n = 1 the list has 240 entries, so g = 12, which is four
    // triangles per face.
    int g = int(list.size()) / origNrTriangles;
    RefPtr<Geo> geo(new Geo());
    BatchFiller filler(*geo, sv.config(), *this, positions.size());
    if (perFace) {
        // A subdivided face has 2^n + 1 vertices along each edge and a triangular number of
        // vertices in all; for example, n = 1 gives side 3 and 6 vertices.
        int side = (1 << n) + 1;
        int faceVertices = side * (side + 1) / 2;
        for (int f = 0; f < 20; ++f) {
            filler.begin(faceVertices, g);
            GeoBuffer& b = *filler.batch;
            // The bound sphere is centred on the centroid of the original corners, with the
            // farthest corner's distance as its radius.
            Vec3f centre = (corners[f][0] + corners[f][1] + corners[f][2]) / 3.0f;
            float radius = 0.0f;
            for (int k = 0; k < 3; ++k) {
                b.corners[k] = corners[f][k];
                float d = (corners[f][k] - centre).length();
                if (d > radius) radius = d;
            }
            b.hasCorners = true;
            b.boundCentre = centre;
            b.boundRadius = radius;
            b.hasBoundSphere = true;
            for (int t = f * g; t < (f + 1) * g; t += 3) filler.add(list.data + t);
            filler.finish();
        }
    } else {
        int total = int(list.size());
        int expectIndices = total < 6 * kGeoMaxBatchVertices ? total : 6 * kGeoMaxBatchVertices;
        filler.begin(int(positions.size()), expectIndices);
        for (int t = 0; t + 3 <= total; t += 3) filler.add(list.data + t);
        filler.finish();
    }

    int written = geo->totalVertices(), indices = geo->totalIndices();
    logDebug("Smooth Icos %d vertices, %d triangles, %d batches (%d subdivisions), %d MB", written, indices / 3,
             int(geo->buffers.size()), n, int((long(geo->totalVertexBytes()) + 2L * indices) / 1048576));
    return geo;
}
