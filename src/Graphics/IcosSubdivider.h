#pragma once
// The working state of one smooth icosphere subdivision: shared vertex
// positions, the triangle lists of two alternating passes, one midpoint per
// edge and pass, smooth normals and tangents, and the cut into batches of at
// most 65535 vertices (by source face or running). Discarded after the call.
#include <cstdint>

#include "RefPtr"
#include "Vec3f"
#include "Vector"

#include "Graphics/Geo.h"

class PlanetNoiseTexture3d;
class PlanetParams;

class IcosSubdivider {
public:
    IcosSubdivider();
    ~IcosSubdivider();
    IcosSubdivider(const IcosSubdivider&) = delete;
    IcosSubdivider& operator=(const IcosSubdivider&) = delete;

    // Subdivides the 20-triangle source batch n times (n >= 1) and builds the
    // new geometry. The source must hold exactly 20 triangles.
    RefPtr<Geo> run(const GeoBuffer& source, int n, const PlanetNoiseTexture3d* noise, const PlanetParams* params,
                    bool perFace, bool waves);

    // Working data, readable for checks of the shared numbering.
    Vector<Vec3f, 10> positions;
    Vector<Vec3f, 10> normals;
    Vector<Vec3f, 10> tangents;
    Vector<int, 10> indexLists[2];
    int pass;

    Vector<int, 10>& current() { return indexLists[pass & 1]; }

    void subdivide();
    void computeNormals();
    void computeTangents();

private:
    // The index of the midpoint of edge (a, b), made on first request.
    int midpoint(int a, int b);
    void clearEdges();
    void reserveEdges(size_t edges);

    // Edge midpoints of the running pass in one open-addressed block:
    // key (lo << 32 | hi), value the midpoint's index; all-ones keys are
    // free slots. One allocation per geometry rather than one per vertex.
    uint64_t* edgeKeys;
    int32_t* edgeValues;
    size_t edgeMask;
};
