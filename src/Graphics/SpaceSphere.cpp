/*
 * Makes a cube texture from fractal noise. Each texel's cube-surface direction is sampled, all six
 * faces are normalised together, each value becomes three bytes, and the result is uploaded as
 * GL_RGB. The faces are computed at creation, ahead of time on the map's own worker, or at the
 * latest inside upload. The atomic facesReady flag, stored with release and read with acquire,
 * tells the GL thread that the pixel bytes are complete. SpaceSphere draws a unit icosphere scaled
 * to kRadius with one of three program wrappers, each with its own cached vertex array.
 */
#include "Graphics/SpaceSphere.h"

#include <memory>

#include "Graphics/Geo.h"
#include "Graphics/GeoGen.h"
#include "Graphics/PlanetNoiseTexture3d.h"
#include "Graphics/PlanetParams.h"
#include "Mat4f"
#include "core/WorkerThread.h"
#include "gl/GLContext.h"
#include "gl/GLFunctions.h"
#include "gl/GLPipelineState.h"
#include "gl/Texture.h"
#include "graphics/RenderInfo.h"
#include "graphics/VertexDraw.h"

namespace {

// 2q - 1 of a quotient taken in single precision, the rest in double.
float unitCoordinate(int numerator, int n) { return float(2.0 * double(float(numerator) / float(n)) - 1.0); }

}  // namespace

// Faces 0 and 1 lie on x = +1 and -1, faces 2 and 3 on z = +1 and -1, and faces 4 and 5 on y = +1
// and -1, in the order upload hands them to GL_TEXTURE_CUBE_MAP_POSITIVE_X + i. Column k gives u
// and row j gives v, with uBar and vBar their mirrors: for n = 4 and k = 1, u = -0.5 and uBar =
// 0.5. The point stays on the cube and is not normalised.
Vec3f SpaceCubeMap::direction(int face, int j, int k, int n) {
    float u = unitCoordinate(k, n), uBar = unitCoordinate(n - k, n);
    float v = unitCoordinate(j, n), vBar = unitCoordinate(n - j, n);
    switch (face) {
        case 0:
            return Vec3f(1.0f, uBar, vBar);
        case 1:
            return Vec3f(-1.0f, u, vBar);
        case 2:
            return Vec3f(u, v, 1.0f);
        case 3:
            return Vec3f(u, vBar, -1.0f);
        case 4:
            return Vec3f(u, 1.0f, vBar);
        default:
            return Vec3f(uBar, -1.0f, vBar);
    }
}

void SpaceCubeMap::colorOf(float value, uint8_t rgb[3]) {
    // The value is scaled to 0..255, truncated and masked to a byte. Blue takes half of it, red
    // only the part above 166 and green the part above 210. A value of 1 gives (89, 45, 127); a
    // value of 0.5 gives (0, 0, 63).
    int a = int(double(value) * 255.0) & 0xFF;
    rgb[0] = uint8_t(a > 166 ? a - 166 : 0);
    rgb[1] = uint8_t(a > 210 ? a - 210 : 0);
    rgb[2] = uint8_t(double(a) * 0.5);
}

void SpaceCubeMap::computeValues(const PlanetNoiseTexture3d& noise, const PlanetParams& params, int n,
                                 float* faces[6]) {
    // The first pass records the extremes over all six faces, so the second pass spreads the whole
    // cube, not each face, over 0..1.
    float maximum = 0.0f, minimum = 1.0f;
    for (int i = 0; i < 6; ++i) {
        float* out = faces[i];
        for (int j = 0; j < n; ++j) {
            for (int k = 0; k < n; ++k) {
                float value = noise.fractalNoise(params, direction(i, j, k, n));
                out[j * n + k] = value;
                if (value > maximum) maximum = value;
                if (value < minimum) minimum = value;
            }
        }
    }
    size_t count = size_t(n) * size_t(n);
    for (int i = 0; i < 6; ++i)
        for (size_t t = 0; t < count; ++t) faces[i][t] = (faces[i][t] - minimum) / (maximum - minimum);
}

RefPtr<SpaceCubeMap> SpaceCubeMap::createDeferred(const RefPtr<PlanetParams>& params, int n) {
    RefPtr<SpaceCubeMap> map(new SpaceCubeMap());
    map->params = params;
    map->size = n;
    // The noise is made as data only, without GL, so it can be sampled on the worker.
    map->noise = PlanetNoiseTexture3d::createDataOnly(16, 63);
    return map;
}

RefPtr<SpaceCubeMap> SpaceCubeMap::create(GLContext* context, const RefPtr<PlanetParams>& params, int n) {
    RefPtr<SpaceCubeMap> map = createDeferred(params, n);
    map->computePixels();
    // The flag is set before upload, so upload skips recomputing and goes straight to the texture.
    map->facesReady.store(true, std::memory_order_release);
    map->upload(context);
    return map;
}

SpaceCubeMap::~SpaceCubeMap() {
    // Joins the worker before the faces and the noise it reads go.
    worker.reset();
}

void SpaceCubeMap::computePixels() {
    size_t count = size_t(size) * size_t(size);
    // One block holds all six faces of floats, and faces[i] points into it. For size 64 that is 6
    // × 4096 floats, giving 73728 pixel bytes. The floats are freed on return.
    std::unique_ptr<float[]> values(new float[6 * count]);
    float* faces[6];
    for (int i = 0; i < 6; ++i) faces[i] = values.get() + i * count;
    computeValues(*noise, *params, size, faces);
    pixels.reset(new uint8_t[6 * count * 3]);
    for (size_t t = 0; t < 6 * count; ++t) colorOf(values[t], &pixels[3 * t]);
}

void SpaceCubeMap::computeAhead() {
    // At most one worker, and none once the faces or the texture exist.
    if (worker || texture || computed()) return;
    worker = RefPtr<WorkerThread>(new WorkerThread());
    // The job holds a plain pointer: the map joins the worker before it goes,
    // and reference counts are not shared across threads.
    SpaceCubeMap* self = this;
    worker->post(mkJob([self]() {
        self->computePixels();
        // The flag is stored after the pixels are written, so a computed() that reads true sees
        // the whole buffer.
        self->facesReady.store(true, std::memory_order_release);
    }));
}

void SpaceCubeMap::upload(GLContext* context) {
    if (texture) return;
    // Destroying the worker runs what was posted and joins it.
    worker.reset();
    // Covers a deferred map whose computeAhead never ran, and a map whose faces are not done after
    // the wait.
    if (!computed()) {
        computePixels();
        facesReady.store(true, std::memory_order_release);
    }
    // Without a context the pixels are kept and no texture is made, so a later call with a context
    // uploads them without computing again.
    if (!context || !pixels) return;
    size_t count = size_t(size) * size_t(size);
    texture = RefPtr<Texture>(new Texture(context, GL_TEXTURE_CUBE_MAP));
    texture->width = size;
    texture->height = size;
    texture->bind(GL_TEXTURE0);
    gl.TexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl.TexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    gl.TexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl.TexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // Rows are size × 3 bytes, which need not be a multiple of 4 (size 5 gives 15), so rows are
    // read unpadded.
    gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    for (int i = 0; i < 6; ++i)
        gl.TexImage2D(GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + i), 0, GL_RGB, size, size, 0, GL_RGB, GL_UNSIGNED_BYTE,
                      &pixels[size_t(i) * count * 3]);
    // The CPU copy goes once all six faces are on the GPU; from then on the texture guard makes
    // upload return at once.
    pixels.reset();
}

SpaceSphereShader::SpaceSphereShader(System* system, GLContext* context, const String& name) {
    // With no context, or a program that does not build, every handle stays empty and render skips
    // this shader.
    if (context) program = context->getProgram(system, name);
    if (!program) return;
    program->lookupAttribute<Vec3f>(String("a_vertex"), aVertex);
    program->lookupUniform(String("u_viewProj"), uViewProj);
    program->lookupUniform(String("u_color"), uColor, true);
    program->lookupUniform(String("u_material"), uMaterial, true);
    program->lookupUniform(String("u_sampler"), uSampler, true);
}

RefPtr<SpaceSphere> SpaceSphere::create(System* system, GLContext* context, int size, bool deferCubeMap) {
    RefPtr<PlanetParams> params(new PlanetParams());
    params->noiseFrequency = 2.0f / params->noiseSize;
    params->noiseOctaves = 8;
    RefPtr<SpaceSphere> sphere(new SpaceSphere());
    sphere->cubeMap =
        deferCubeMap ? SpaceCubeMap::createDeferred(params, size) : SpaceCubeMap::create(context, params, size);
    sphere->geometry = GeoGen::mkSmoothIcos(RefPtr<VertexConfig>(new VertexConfig(1)), 2, false);
    if (sphere->geometry && context) sphere->geometry->upload(context);
    sphere->spaceProgram = RefPtr<SpaceSphereShader>(new SpaceSphereShader(system, context, String("space_sphere")));
    sphere->colorProgram = RefPtr<SpaceSphereShader>(new SpaceSphereShader(system, context, String("color")));
    // Only the multiple-render-target pass draws with it, and only such
    // contexts can build it.
    if (context && context->capabilities().multipleRenderTargets)
        sphere->colorMaterialProgram =
            RefPtr<SpaceSphereShader>(new SpaceSphereShader(system, context, String("space_sphere_colmat")));
    return sphere;
}

SpaceSphere::~SpaceSphere() {}

void SpaceSphere::renderColor(RenderInfo& info, const Vec3f& colour) {
    render(info, Vec4f(colour.x, colour.y, colour.z, 1.0f), spaceProgram);
}

// Black colour through the "color" program.
void SpaceSphere::renderMaterial(RenderInfo& info) { render(info, Vec4f(0.0f, 0.0f, 0.0f, 1.0f), colorProgram); }

void SpaceSphere::renderColorMaterial(RenderInfo& info, float f) {
    // f goes into all four channels, alpha included.
    render(info, Vec4f(f, f, f, f), colorMaterialProgram);
}

void SpaceSphere::render(RenderInfo& info, const Vec4f& value, const RefPtr<SpaceSphereShader>& shader) {
    GLContext* context = info.glContext();
    // Returns before any state is touched, so a missing multiple-render-target program simply
    // draws nothing.
    if (!shader || !shader->program || !context || !geometry || geometry->buffers.empty()) return;
    SpaceSphereShader& s = *shader;
    GLPipelineState state;
    state.setCullFace(true);
    state.setFrontFace(GL_CCW);
    s.program->use();
    // The icosphere's unit radius becomes kRadius (500) around the origin.
    s.uViewProj.set(info.viewProj() * Mat4f::scaling(Vec3f(kRadius, kRadius, kRadius)));
    s.uColor.set(value);
    s.uMaterial.set(material);
    // A cube map made later is uploaded by its first draw at the latest.
    if (s.uSampler.isValid() && cubeMap) cubeMap->upload(context);
    if (s.uSampler.isValid() && cubeMap && cubeMap->texture) {
        state.setTexture(cubeMap->texture, GL_TEXTURE0);
        // The sampler reads unit 0, where setTexture placed the cube map.
        s.uSampler.set(0);
    }
    GeoBuffer& batch = *geometry->buffers[0];
    // Without GL data nothing is drawn, although the cube map may already have been uploaded
    // above.
    if (!batch.glData) return;
    // The vertex arrays are keyed by the program's GL name, so each of the three programs keeps
    // its own attribute setup.
    RefPtr<GLVertexArray>& vertexArray = vertexArrays[int(s.program->glName())];
    if (!vertexArray) vertexArray = RefPtr<GLVertexArray>(new GLVertexArray());
    const VertexVector& v = *batch.vertices;
    VertexDraw(batch.glData->vertexBuffer.name(), batch.glData->indexBuffer.name(), v.strideBytes())
        .attribute(s.aVertex, 3, uint64_t(v.posOffsetBytes()))
        .elements(GL_TRIANGLES, batch.indices.count(), batch.indices.glType())
        .draw(context, *vertexArray, state, "Space Sphere");
}
