#pragma once
// The planet's 3D noise cube on the CPU side: d x d x d RGBA bytes filled from
// the program's seeded generator, read by trilinear lookups (first channel
// only) that wrap like GL_REPEAT. The lookups, the fractal sum and the surface
// height only read the cube and run on worker threads too.
#include <cstdint>

#include "RefPtr"
#include "Vec3f"
#include "gl/GLDefs.h"

class GLContext;
class PlanetParams;
class Texture;

class PlanetNoiseTexture3d {
public:
    ~PlanetNoiseTexture3d();
    PlanetNoiseTexture3d(const PlanetNoiseTexture3d&) = delete;
    PlanetNoiseTexture3d& operator=(const PlanetNoiseTexture3d&) = delete;

    // A cube without a GL texture: the generator is seeded with seed and
    // four bytes are drawn per texel (x fastest, then y, then z). Stops the
    // program when dim is not a power of two.
    static RefPtr<PlanetNoiseTexture3d> createDataOnly(int dim, unsigned seed);
    // The cube of seed 42 with its GL_TEXTURE_3D (RGBA8, linear filters,
    // repeating on all three axes), left bound on GL_TEXTURE0.
    static RefPtr<PlanetNoiseTexture3d> createStatic(GLContext* context, int dim);
    // A cube whose four channels follow the sine or cosine of a per-texel
    // phase that runs at speed radians per second; the texels start at
    // zero and are uploaded as signed bytes. Stops the program when dim is
    // not a power of two.
    static RefPtr<PlanetNoiseTexture3d> createWaving(GLContext* context, int dim, float speed);
    // Advances every phase by dt x speed, recomputes the texels and uploads
    // the whole cube again.
    void updateWaving(float dt);

    // The first channel of the texel holding the point (coordinates in
    // cube units, 1 = the whole cube), / 255.
    float nearest_texel_location(const Vec3f& p) const;
    float nearest_texel_location(float x, float y, float z) const { return nearest_texel_location(Vec3f(x, y, z)); }
    // Trilinear sample between texel centres (i + 0.5) / d, in [0, 1].
    float linear_texel_locations(const Vec3f& p) const;
    float linear_texel_locations(float x, float y, float z) const { return linear_texel_locations(Vec3f(x, y, z)); }

    // Sum over the octaves of linear(p x frequency) x amplitude, the point
    // scaled by the lacunarity and the amplitude by the gain each octave.
    float fractalNoise(const PlanetParams& params, const Vec3f& pos) const;
    // Height offset of the surface in direction dir, relative to the radius:
    // the fractal sum, flattened to the sea floor where the base noise is low.
    float surfaceHeight(const PlanetParams& params, const Vec3f& dir) const;

    int size() const { return dim; }
    const uint8_t* texelData() const { return texels; }
    const float* phaseData() const { return phases; }

    // The GL texture; empty for a data-only cube.
    RefPtr<Texture> texture;

private:
    explicit PlanetNoiseTexture3d(int dim);
    float texel(int x, int y, int z) const;
    // Fills the texels from the program's generator seeded with seed.
    void fill(unsigned seed);
    // Makes the GL texture and uploads the texels with the given type.
    void createTexture(GLContext* context, GLenum type);

    int dim;
    int log2Size;
    int log2SliceSize;
    // Four per texel, waving cube only.
    float* phases;
    uint8_t* texels;
    float speed;
};

// One travelling wave of frequency f and speed s on the planet clock.
float planetWave(const Vec3f& p, const PlanetParams& params, float f, float s);
// Four waves of rising frequency, weighted 1, 0.75, 0.55, 0.45, times a.
float planetWaveHeight(const PlanetParams& params, const Vec3f& p, float a);
