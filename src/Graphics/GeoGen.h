#pragma once
// Procedural geometry built on the CPU: spheres, cylinders, quads, grids,
// icosahedra, flat-shaded and smooth subdivided icospheres, optionally pushed
// out by the planet's noise or waves. Every function builds a new Geo whose
// batches all use the given layout and writes only the attributes the layout
// holds. No state is shared, so the functions also run in background jobs.
#include "RefPtr"

#include "Graphics/Geo.h"
#include "Graphics/VertexVector.h"

class PlanetNoiseTexture3d;
class PlanetParams;

namespace GeoGen {

// The 12 vertices of the unit-circumradius icosahedron and its 20 faces in
// the fixed order the icosphere batching relies on.
extern const float kIcosX;
extern const float kIcosZ;
extern const float kIcosVertices[12][3];
extern const int kIcosFaces[20][3];

// One batch of rings x (segments + 1) vertices from z = -radius to +radius.
// Refused (null, with a log line) for rings < 2, segments < 1 or more
// vertices than 16-bit indices can address.
RefPtr<Geo> mkSphere(const RefPtr<VertexConfig>& layout, int segments, int rings, bool cylinder, float radius,
                     float heightScale);
RefPtr<Geo> mkCylinder(const RefPtr<VertexConfig>& layout, int segments, int rings, float radius, float heightScale);
// The square (-1, -1) .. (1, 1) in z = 0 as two triangles.
RefPtr<Geo> mkQuad(const RefPtr<VertexConfig>& layout);
// n x n vertices over the square (-1, -1) .. (1, 1) in z = 0; n = 0 gives an
// empty batch, n = 1 and grids too large for 16-bit indices are refused.
RefPtr<Geo> mkGrid(const RefPtr<VertexConfig>& layout, unsigned n);
// 12 shared vertices with radial normals, or 60 flat-shaded ones.
RefPtr<Geo> mkIcosahedron(const RefPtr<VertexConfig>& layout, bool flat);

// One pass of 1-to-4 flat subdivision of a one-batch geometry, midpoints put
// on the unit sphere; starts a new batch before 16-bit indices run out.
RefPtr<Geo> mkFlatSubdivision(const RefPtr<Geo>& source);
// The flat icosahedron after that many passes, every vertex pushed out by
// the surface height of the noise. At most six passes are possible (a
// seventh would start from several batches); more are refused with a log
// line (null).
RefPtr<Geo> mkFlatNoisedIcos(const RefPtr<VertexConfig>& layout, int passes, const RefPtr<PlanetNoiseTexture3d>& noise,
                             const RefPtr<PlanetParams>& params);
RefPtr<Geo> mkFlatIcos(const RefPtr<VertexConfig>& layout, int passes);

// Smooth icosphere of shared vertices from a 20-face one-batch source (see
// IcosSubdivider). Returns the source itself for 0 subdivisions and for a
// source of several batches.
RefPtr<Geo> mkIcosSubdivision(const RefPtr<Geo>& source, int subdivisions, const PlanetNoiseTexture3d* noise,
                              const PlanetParams* params, bool perFace, bool waves);
RefPtr<Geo> mkSmoothIcos(const RefPtr<VertexConfig>& layout, unsigned subdivisions, bool perFace);
RefPtr<Geo> mkNoisedSmoothIcos(const RefPtr<VertexConfig>& layout, unsigned subdivisions,
                               const RefPtr<PlanetNoiseTexture3d>& noise, const RefPtr<PlanetParams>& params,
                               bool perFace);
RefPtr<Geo> mkWavedSmoothIcos(const RefPtr<VertexConfig>& layout, unsigned subdivisions,
                              const RefPtr<PlanetNoiseTexture3d>& noise, const RefPtr<PlanetParams>& params,
                              bool perFace);

}  // namespace GeoGen
