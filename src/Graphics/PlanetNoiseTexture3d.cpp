/*
 * Owns the noise cube's byte array and, for a waving cube, a phase array, and builds the GL
 * texture from them. Each factory asserts a power-of-two size, because lookups wrap with a mask
 * and index with shifts. Static and data-only cubes fill their bytes from the seeded generator. A
 * waving cube instead recomputes its bytes from the phases on each update and uploads them again.
 * The sampling functions read only the first byte of each texel and feed the fractal and surface
 * height sums.
 */
#include "Graphics/PlanetNoiseTexture3d.h"

#include <cmath>

#include "Graphics/PlanetParams.h"
#include "KvAssert"
#include "core/Easing.h"
#include "core/Log.h"
#include "core/Random.h"
#include "gl/GLContext.h"
#include "gl/GLFunctions.h"
#include "gl/Texture.h"

namespace {

// Zero and negative sizes fail; 8 passes because 8 & 7 is 0.
bool isPowerOfTwo(int d) { return d > 0 && (d & (d - 1)) == 0; }

// The smallest n with 2^n >= d: 16 gives 4, 1 gives 0.
int log2Of(int d) {
    int n = 0;
    while ((1 << n) < d) ++n;
    return n;
}

}  // namespace

// A z slice holds d x d texels, so its shift is twice the row shift: d = 16 gives 4 and 8. The
// texel bytes are left unset until filled.
PlanetNoiseTexture3d::PlanetNoiseTexture3d(int d)
    : dim(d),
      log2Size(log2Of(d)),
      log2SliceSize(2 * log2Of(d)),
      phases(nullptr),
      texels(new uint8_t[size_t(4) * d * d * d]),
      speed(0.0f) {}

PlanetNoiseTexture3d::~PlanetNoiseTexture3d() {
    delete[] phases;
    delete[] texels;
}

void PlanetNoiseTexture3d::fill(unsigned seed) {
    seedRandom(seed);
    size_t n = size_t(4) * dim * dim * dim;
    // Each byte is the low 8 bits of one generator draw.
    for (size_t i = 0; i < n; ++i) texels[i] = uint8_t(random15() & 0xFF);
}

void PlanetNoiseTexture3d::createTexture(GLContext* context, GLenum type) {
    texture = RefPtr<Texture>(new Texture(context, GL_TEXTURE_3D));
    texture->bind(GL_TEXTURE0);
    gl.TexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl.TexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    gl.TexParameteri(GL_TEXTURE_3D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    gl.TexParameteri(GL_TEXTURE_3D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    gl.TexParameteri(GL_TEXTURE_3D, GL_TEXTURE_WRAP_R, GL_REPEAT);
    // Only width and height are recorded on the texture; the depth is not.
    texture->width = dim;
    texture->height = dim;
    gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gl.TexImage3D(GL_TEXTURE_3D, 0, GL_RGBA, dim, dim, dim, 0, GL_RGBA, type, texels);
}

RefPtr<PlanetNoiseTexture3d> PlanetNoiseTexture3d::createDataOnly(int d, unsigned seed) {
    KV_ASSERT_TEXT(isPowerOfTwo(d), "isPowerOfTwo(dim)", "src/Graphics/PlanetNoiseTexture3d", "createDataOnly");
    RefPtr<PlanetNoiseTexture3d> cube(new PlanetNoiseTexture3d(d));
    cube->fill(seed);
    return cube;
}

RefPtr<PlanetNoiseTexture3d> PlanetNoiseTexture3d::createStatic(GLContext* context, int d) {
    KV_ASSERT(isPowerOfTwo(d), "src/Graphics/PlanetNoiseTexture3d", "createStatic");
    RefPtr<PlanetNoiseTexture3d> cube(new PlanetNoiseTexture3d(d));
    cube->fill(42);
    cube->createTexture(context, GL_UNSIGNED_BYTE);
    return cube;
}

RefPtr<PlanetNoiseTexture3d> PlanetNoiseTexture3d::createWaving(GLContext* context, int d, float speed) {
    KV_ASSERT(isPowerOfTwo(d), "src/Graphics/PlanetNoiseTexture3d", "createWaving");
    RefPtr<PlanetNoiseTexture3d> cube(new PlanetNoiseTexture3d(d));
    size_t n = size_t(4) * d * d * d;
    seedRandom(42);
    cube->phases = new float[n];
    // Phases are seeded with 42, so every waving cube starts from the same phases.
    for (size_t i = 0; i < n; ++i) cube->phases[i] = randomUnit() * float(2.0 * M_PI);
    for (size_t i = 0; i < n; ++i) cube->texels[i] = 0;
    cube->speed = speed;
    cube->createTexture(context, GL_BYTE);
    logDebug("Upload to dynamic texture %d", int(cube->texture->glName()));
    return cube;
}

void PlanetNoiseTexture3d::updateWaving(float dt) {
    // Data-only and static cubes have no phases, so the call does nothing for them.
    if (!phases || !texture) return;
    size_t n = size_t(4) * dim * dim * dim;
    float step = dt * speed;
    // Channels R and B follow the sine, G and A the cosine; [-1, 1] maps to
    // the signed bytes -127 .. 127.
    for (size_t i = 0; i < n; ++i) {
        phases[i] += step;
        double wave = (i & 1) ? std::cos(double(phases[i])) : std::sin(double(phases[i]));
        // Even indices take the sine, odd ones the cosine. A wave of -0.5 gives -63.5, which
        // truncates to -63 and is stored as that signed byte.
        texels[i] = uint8_t(int8_t(wave * 127.0));
    }
    texture->bind(GL_TEXTURE0);
    gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gl.TexImage3D(GL_TEXTURE_3D, 0, GL_RGBA, dim, dim, dim, 0, GL_RGBA, GL_BYTE, texels);
}

float PlanetNoiseTexture3d::texel(int x, int y, int z) const {
    int m = dim - 1;
    // Coordinates wrap by the mask: with d = 16, x = 17 reads 1 and x = -1 reads 15. The index is
    // x + y·d + z·d².
    size_t index = size_t(x & m) + (size_t(y & m) << log2Size) + (size_t(z & m) << log2SliceSize);
    return float(texels[4 * index]) / 255.0f;
}

float PlanetNoiseTexture3d::nearest_texel_location(const Vec3f& p) const {
    float d = float(dim);
    // With d = 16, p.x = 0.5 selects texel 8. Negative coordinates floor first, then wrap.
    return texel(int(std::floor(p.x * d)), int(std::floor(p.y * d)), int(std::floor(p.z * d)));
}

float PlanetNoiseTexture3d::linear_texel_locations(const Vec3f& p) const {
    float d = float(dim);
    int m = dim - 1;
    float c[3] = {p.x, p.y, p.z};
    int i0[3], i1[3];
    float f[3];
    for (int k = 0; k < 3; ++k) {
        // The 0.5 shift puts texel centres at whole numbers. With d = 16, c = 0.5 gives u = 7.5
        // and an even mix of texels 7 and 8. c = 0 gives u = -0.5, which mixes texels 15 and 0.
        float u = c[k] * d - 0.5f;
        int i = int(std::floor(u));
        f[k] = u - float(i);
        i0[k] = i & m;
        i1[k] = (i0[k] + 1) & m;
    }
    auto lerp = [](float a, float b, float t) { return a + (b - a) * t; };
    // The mix runs along x first, then y, then z.
    float x00 = lerp(texel(i0[0], i0[1], i0[2]), texel(i1[0], i0[1], i0[2]), f[0]);
    float x10 = lerp(texel(i0[0], i1[1], i0[2]), texel(i1[0], i1[1], i0[2]), f[0]);
    float x01 = lerp(texel(i0[0], i0[1], i1[2]), texel(i1[0], i0[1], i1[2]), f[0]);
    float x11 = lerp(texel(i0[0], i1[1], i1[2]), texel(i1[0], i1[1], i1[2]), f[0]);
    float y0 = lerp(x00, x10, f[1]);
    float y1 = lerp(x01, x11, f[1]);
    return lerp(y0, y1, f[2]);
}

float PlanetNoiseTexture3d::fractalNoise(const PlanetParams& params, const Vec3f& pos) const {
    float a = params.noiseAmplitude;
    Vec3f p = pos;
    float sum = 0.0f;
    // Zero octaves give 0. With amplitude 1 and gain 0.5, three octaves weigh 1, 0.5 and 0.25.
    for (int i = 0; i < params.noiseOctaves; ++i) {
        sum += linear_texel_locations(p * params.noiseFrequency) * a;
        p *= params.noiseLacunarity;
        a *= params.noiseGain;
    }
    return sum;
}

float PlanetNoiseTexture3d::surfaceHeight(const PlanetParams& params, const Vec3f& dir) const {
    // The base sample uses the frequency alone, with no octaves.
    float base = linear_texel_locations(dir * params.noiseFrequency);
    float mask = smoothStep(params.seaFloorLimit - params.seaFloorTransition,
                            params.seaFloorLimit + params.seaFloorTransition, base);
    float floorAmp = params.seaFloorAmp;
    // The larger of the mask and the sea-floor amplitude scales the sum, so low ground keeps the
    // floor amplitude's share of the noise instead of flattening to 0.
    return (mask > floorAmp ? mask : floorAmp) * fractalNoise(params, dir);
}

float planetWave(const Vec3f& p, const PlanetParams& params, float f, float s) {
    // The clock shifts the frequency itself: at time 10, f = 7 and s = 0.2 give k = 9.
    float k = f + s * params.time;
    return p.x * float(std::sin(double(k * p.y))) * float(std::cos(double(k * p.z))) +
           p.y * float(std::cos(double(k * p.x))) * float(std::sin(double(k * p.z))) +
           p.z * float(std::sin(double(k * p.x))) * float(std::cos(double(k * p.y)));
}

float planetWaveHeight(const PlanetParams& params, const Vec3f& p, float a) {
    // The four waves are summed in double and rounded once at the end.
    double sum = double(a) * planetWave(p, params, 7.0f, 0.2f);
    sum += 0.75 * double(a) * planetWave(p, params, 17.0f, 0.3f);
    sum += 0.55 * double(a) * planetWave(p, params, 27.0f, 0.43f);
    sum += 0.45 * double(a) * planetWave(p, params, 47.0f, 0.83f);
    return float(sum);
}
