/*
 * Draws a star field split over eight octant buckets, each with its own static vertex buffer and a
 * vertex array per program. A draw keeps the octants whose fixed box passes the frustum test and
 * sets the program's uniforms once. It then draws the leading fraction of each kept bucket as
 * additive textured points, with depth writes switched off, and switches them back on at the end.
 * The supernova flag picks the 28-byte coloured records over the 16-byte plain ones for both
 * upload and drawing.
 */
#include "Graphics/StarParticleSystem.h"

#include "Mat4f"
#include "gl/GLContext.h"
#include "gl/GLFunctions.h"
#include "gl/GLPipelineState.h"
#include "gl/Texture.h"
#include "graphics/RenderInfo.h"
#include "graphics/VertexDraw.h"

StarShader::StarShader(System* system, GLContext* context, const String& name) {
    if (context) program = context->getProgram(system, name);
    if (!program) return;
    // Only the position is looked up without the trailing true; the other handles are looked up
    // with it.
    program->lookupAttribute<Vec3f>(String("a_vertex"), aVertex);
    program->lookupAttribute<float>(String("a_size"), aSize, true);
    program->lookupAttribute<Vec3f>(String("a_color"), aColor, true);
    program->lookupUniform(String("u_viewProj"), uViewProj, true);
    program->lookupUniform(String("u_sampler"), uSampler, true);
    program->lookupUniform(String("u_color"), uColor, true);
    program->lookupUniform(String("u_material"), uMaterial, true);
    program->lookupUniform(String("u_size"), uSize, true);
}

StarParticleSystem::StarParticleSystem(System* system, GLContext* context, const String& name,
                                       const String& textureName, int textureFlags) {
    program = RefPtr<StarShader>(new StarShader(system, context, name));
    // The material twin is named from the main program's name, for example "stars" gives
    // "stars_material".
    materialProgram = RefPtr<StarShader>(new StarShader(system, context, String::format("%s_material", name.c_str())));
    if (context && context->capabilities().multipleRenderTargets)
        colorMaterialProgram =
            RefPtr<StarShader>(new StarShader(system, context, String::format("%s_colormaterial", name.c_str())));
    if (context) texture = context->loadTexture(system, textureName, uint32_t(textureFlags), String());
}

void StarParticleSystem::upload(GLContext* context) {
    for (RefPtr<StarBucket>& bucket : buckets) {
        if (!bucket) continue;
        StarBucket& b = *bucket;
        bucket->buffer.bind(context);
        // The flag decides which list is uploaded; the other list is not sent but is cleared as
        // well.
        if (supernova) {
            // An empty list uploads a zero-size buffer from a null pointer.
            gl.BufferData(GL_ARRAY_BUFFER, GLsizeiptr(b.supernovae.size() * sizeof(SupernovaVertex)),
                          b.supernovae.empty() ? nullptr : &b.supernovae[0], GL_STATIC_DRAW);
            // The count is kept here because the lists are emptied below and draw needs it for its
            // range.
            b.vertexCount = int(b.supernovae.size());
        } else {
            gl.BufferData(GL_ARRAY_BUFFER, GLsizeiptr(b.stars.size() * sizeof(StarVertex)),
                          b.stars.empty() ? nullptr : &b.stars[0], GL_STATIC_DRAW);
            b.vertexCount = int(b.stars.size());
        }
        // clear frees the heap block (assigning an empty list would keep it).
        b.stars.clear();
        b.supernovae.clear();
    }
}

bool StarParticleSystem::isOctantVisible(RenderInfo& info, int a, int b, int c) {
    const float e = kOctantExtent;
    // Each flag picks the positive or negative half of an axis. For a = 1, b = 0, c = 1 the box is
    // x 0..200, y -200..0, z 0..200, tested with 150 units of slack.
    return info.boxInFrustum(a ? 0.0f : -e, a ? e : 0.0f, b ? 0.0f : -e, b ? e : 0.0f, c ? 0.0f : -e, c ? e : 0.0f,
                             kOctantSlack) != 0;
}

void StarParticleSystem::draw(RenderInfo& info, float fraction, float brightness, float scale) {
    draw(info, program, fraction, brightness, scale);
}

void StarParticleSystem::drawMaterial(RenderInfo& info, float fraction, float brightness, float scale) {
    draw(info, materialProgram, fraction, brightness, scale);
}

void StarParticleSystem::drawColorMaterial(RenderInfo& info, float fraction, float brightness, float scale) {
    draw(info, colorMaterialProgram, fraction, brightness, scale);
}

void StarParticleSystem::draw(RenderInfo& info, const RefPtr<StarShader>& shader, float fraction, float brightness,
                              float scale) {
    GLContext* context = info.glContext();
    if (!shader || !context) return;
    StarShader& s = *shader;
    StarBucket* visible[8];
    int count = 0;
    for (int a = 0; a < 2; ++a)
        for (int b = 0; b < 2; ++b)
            for (int c = 0; c < 2; ++c) {
                // The bucket index 4a + 2b + c matches octantOf, so bucket and box always describe
                // the same octant.
                StarBucket* bucket = buckets[4 * a + 2 * b + c].get();
                if (bucket && isOctantVisible(info, a, b, c)) visible[count++] = bucket;
            }
    if (count == 0) return;

    // The program, its uniforms and the depth writes are the same for every
    // bucket: set once around the buckets' draws.
    if (s.program) s.program->use();
    // Scale stretches the whole field about the origin, since the positions are used as stored.
    s.uViewProj.set(info.viewProj() * Mat4f::scaling(Vec3f(scale, scale, scale)));
    s.uSize.set(1.0f);
    s.uSampler.set(0);
    // Plain stars share one uniform tint at half the brightness. Supernovae take their colour from
    // the per-vertex attribute at byte 16.
    if (!supernova) s.uColor.set(Vec3f(0.95f, 0.94f, 1.0f) * brightness * 0.5f);
    s.uMaterial.set(Vec4f(0.0f, 0.0f, 0.0f, 1.0f));
    for (int i = 0; i < count; ++i) {
        StarBucket* bucket = visible[i];
        GLPipelineState state;
        state.setBlendFunc(GL_SRC_ALPHA, GL_ONE);
        state.enableProgramPointSize();
        if (texture) state.setTexture(texture, GL_TEXTURE0);
        // Vertex arrays are kept per bucket and per shader, because the attribute handles differ
        // between the three programs.
        RefPtr<GLVertexArray>& vertexArray = bucket->vertexArrays[shader];
        if (!vertexArray) vertexArray = RefPtr<GLVertexArray>(new GLVertexArray());
        // The offsets 0, 12 and 16 follow the record layout: a 12-byte position, a 4-byte size
        // and, in supernovae only, a colour.
        const int stride = supernova ? int(sizeof(SupernovaVertex)) : int(sizeof(StarVertex));
        // Depth writes go off directly after the state, not through it: the
        // state's own record (writes on) would switch them on again when the
        // context's record says an earlier draw turned them off, and a
        // record left off would stay off for the draws that follow, which
        // leave the mask as they find it.
        VertexDraw(bucket->buffer.name(), 0, stride)
            .attribute(s.aVertex, 3, 0)
            .attribute(s.aSize, 1, 12)
            .attribute(supernova ? &s.aColor : nullptr, 3, 16)
            .arrays(GL_POINTS, 0, int(float(bucket->vertexCount) * fraction))
            .afterState([] { gl.DepthMask(GL_FALSE); })
            .draw(context, *vertexArray, state, "StarParticleSystem");
    }
    // Depth writes are on again after the last bucket. A call that found no visible bucket
    // returned earlier and left the mask untouched.
    gl.DepthMask(GL_TRUE);
}
