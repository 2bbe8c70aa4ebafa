// The resources QuadGraphics draws from: each quad's texture and rectangle,
// the transparency flags, the three program sets and the one shared mesh
// (unit square, or a frame of four bands around it for untextured objects
// with a border).
#include "core/Log.h"
#include "gl/GLContext.h"
#include "gl/GLFunctions.h"
#include "gl/Texture.h"
#include "graphics/QuadGraphics.h"

namespace {

// Which lookups a program set makes.
enum Lookup { None, Required, Optional };

// Gives the lookup mode for each handle or group of handles in a program set. mat2 adds the
// optional u_fxTransform and u_texMatrix lookups.
struct HandlePlan {
    Lookup texCoord, fxCoord, color, opacity, sampler, texTransform, imageExtras, screenClip;
    bool mat2;
};

// A set without a program keeps its handles unchanged. a_vertex and u_transform are always
// required. Each other handle is skipped when its mode is None, and looked up with the optional
// flag when its mode is Optional. imageExtras covers pulse colour, dynamic sampler, fxValue,
// viewport size and both texture translations.
void lookupHandles(QuadProgramBinding& p, const HandlePlan& plan) {
    ShaderProgram* program = p.program.get();
    if (!program) return;
    // Every attribute looked up here is read as two floats; only a_vertex, below, has three.
    auto attribute = [program](const char* n, ShaderAttribute& a, Lookup l) {
        if (l != None) program->lookupAttribute<Vec2f>(String(n), a, l == Optional);
    };
    auto uniform = [program](const char* n, auto& u, Lookup l) {
        if (l != None) program->lookupUniform(String(n), u, l == Optional);
    };
    program->lookupAttribute<Vec3f>(String("a_vertex"), p.a_vertex, false);
    attribute("a_texCoord", p.a_texCoord, plan.texCoord);
    attribute("a_fxCoord", p.a_fxCoord, plan.fxCoord);
    program->lookupUniform(String("u_transform"), p.u_transform, false);
    uniform("u_color", p.u_color, plan.color);
    uniform("u_opacity", p.u_opacity, plan.opacity);
    uniform("u_pulseColor", p.u_pulseColor, plan.imageExtras);
    uniform("u_sampler", p.u_sampler, plan.sampler);
    uniform("u_dynSampler", p.u_dynSampler, plan.imageExtras);
    uniform("u_screenClip", p.u_screenClip, plan.screenClip);
    if (plan.mat2) program->lookupUniform(String("u_fxTransform"), p.u_fxTransform, true);
    uniform("u_fxValue", p.u_fxValue, plan.imageExtras);
    uniform("u_viewportSize", p.u_viewportSize, plan.imageExtras);
    uniform("u_texTransform", p.u_texTransform, plan.texTransform);
    if (plan.mat2) program->lookupUniform(String("u_texMatrix"), p.u_texMatrix, true);
    uniform("u_texPreTranslate", p.u_texPreTranslate, plan.imageExtras);
    uniform("u_texTranslate", p.u_texTranslate, plan.imageExtras);
}

// The lookups of each set: default programs, then those named by
// "shaderNames".
const HandlePlan kDefaultQuadTex = {Required, None, None, None, Required, Required, None, None, false};
// The default texture-op set differs from the default quad-texture set only in requiring
// u_opacity. The default colour set needs only u_color besides the two handles that are always
// required.
const HandlePlan kDefaultTexOp = {Required, None, None, Required, Required, Required, None, None, false};
const HandlePlan kDefaultColorOp = {None, None, Required, None, None, None, None, None, false};
// Named shader sets add fx coordinates, colour, clipping and the image extras as optional lookups
// and enable the 2×2 matrices. Only texture coordinates and the sampler stay required, plus
// u_opacity for the texture-op set.
const HandlePlan kNamedQuadTex = {Required, Optional, Optional, Optional, Required, Optional, Optional, Optional, true};
const HandlePlan kNamedTexOp = {Required, Optional, Optional, Required, Required, Optional, Optional, Optional, true};
const HandlePlan kNamedColorOp = {None, None, Required, None, None, None, None, Optional, false};

// A texture coordinate: -1 means 0, other negative values count from the
// far edge.
int normaliseOrigin(int v, int size) { return v == -1 ? 0 : v < -1 ? v + size : v; }
// A size: 0 means the whole extent, negative values count back from it.
int normaliseSize(int v, int size) { return v <= 0 ? v + size : v; }

}  // namespace

// Insets the rectangle by half a texel so sampling runs from the centre of the first texel to the
// centre of the last. x = 0 and width 256 on a 256-wide texture give an origin of 0.5/256 and a
// span of 255/256.
Vec4f QuadGraphics::texelRect(int x, int y, int width, int height, int W, int H) {
    return Vec4f((float(x) + 0.5f) / float(W), (float(y) + 0.5f) / float(H), (float(width) - 1.0f) / float(W),
                 (float(height) - 1.0f) / float(H));
}

// Takes the quad's texture from its named file, from its rendered text, or from the object's
// shared texture, in that order of preference. It then resolves the pixel rectangle against the
// texture's real size and marks the object as textured so that textured programs and the textured
// mesh are built.
void QuadGraphics::loadQuadTexture(Quad& quad) {
    if (!quad.textureName.isEmpty()) {
        quad.texture =
            glContext->loadTexture(system.get(), quad.textureName,
                                   useFiltering ? kFilteredTextureFlags : kUnfilteredTextureFlags, quad.cacheTag);
    } else if (!quad.text.isEmpty() || !quad.textKey.isEmpty()) {
        // Text that already has a size is rendered at once with that size as its limits and scale
        // -1, which counts as 1. Otherwise textWidth 0 no longer matches the screen width, so the
        // next layout pass renders it.
        if (quad.texWidth != 0 && quad.texHeight != 0)
            renderQuadText(quad, quad.texWidth, quad.texHeight, -1.0f);
        else
            quad.textWidth = 0;
        textured = true;
    } else {
        quad.texture = texture;
    }
    Texture* t = quad.texture.get();
    if (!t) return;
    const int W = t->width, H = t->height;
    // On a 256-wide texture, texX -1 gives 0 and texX -16 gives 240, while texWidth 0 gives 256
    // and texWidth -16 gives 240.
    quad.texX = normaliseOrigin(quad.texX, W);
    quad.texY = normaliseOrigin(quad.texY, H);
    quad.texWidth = normaliseSize(quad.texWidth, W);
    quad.texHeight = normaliseSize(quad.texHeight, H);
    if (quad.texWidth != 0) quad.aspect = float(quad.texHeight) / float(quad.texWidth);
    textured = true;
    // A texture of zero size leaves texRect as it was, avoiding a division by zero.
    if (quad.texX != -1 && quad.texY != -1 && W > 0 && H > 0)
        quad.texRect = texelRect(quad.texX, quad.texY, quad.texWidth, quad.texHeight, W, H);
}

// Recomputes all three flags from scratch, starting from the object's texture and opacity and then
// folding in every quad.
void QuadGraphics::updateTransparency() {
    needsBlending = false;
    allTransparent = true;
    allOpaque = true;
    if (texture && texture->hasAlpha) needsBlending = true;
    if (opacity < 1.0f) {
        needsBlending = true;
        allOpaque = false;
    }
    for (const RefPtr<Quad>& q : quads) addTransparency(*q);
}

// Can only raise needsBlending and clear allOpaque or allTransparent. A quad at opacity 0 neither
// blocks allOpaque nor counts as visible.
void QuadGraphics::addTransparency(const Quad& q) {
    if (q.texture && q.texture->hasAlpha) needsBlending = true;
    if (!q.text.isEmpty() || !q.textKey.isEmpty()) needsBlending = true;
    // For an untextured quad, colour x is the alpha that drawQuad applies.
    if (!q.texture && q.color.x < 1.0f) needsBlending = true;
    if (q.opacity > 0.0f && q.opacity < 1.0f) {
        needsBlending = true;
        allOpaque = false;
    }
    if (q.opacity > 0.0f) allTransparent = false;
}

// With shaderNames set, the named programs are always created. Otherwise the two textured programs
// are created only when a texture load has set textured, and the colour program is created in
// every case.
void QuadGraphics::createPrograms() {
    if (!glContext) return;
    System* sys = system.get();
    if (!shaderNames.isEmpty()) {
        // Words are split on spaces, and each stage word is split into "vert|frag". For example,
        // "glow|soft plain" gives glow.vert with soft.frag, then plain.vert with plain.frag, and
        // the default color_op. A single word serves both textured sets.
        Vector<String> words = shaderNames.split(' ');
        if (words.empty()) words.push_back(String());
        if (words.size() <= 1) words.push_back(words[0]);
        Vector<String> stages[2];
        for (int i = 0; i < 2; ++i) {
            stages[i] = words[size_t(i)].split('|');
            if (stages[i].empty()) stages[i].push_back(String());
            if (stages[i].size() == 1) stages[i].push_back(stages[i][0]);
        }
        quadTexProgram.program = glContext->getProgram(sys, stages[0][0] + ".vert", stages[0][1] + ".frag", shaderTag);
        texOpProgram.program = glContext->getProgram(sys, stages[1][0] + ".vert", stages[1][1] + ".frag", shaderTag);
        colorOpProgram.program = glContext->getProgram(sys, words.size() > 2 ? words[2] : String("color_op"));
        lookupHandles(quadTexProgram, kNamedQuadTex);
        lookupHandles(texOpProgram, kNamedTexOp);
        lookupHandles(colorOpProgram, kNamedColorOp);
        return;
    }
    if (textured) {
        texOpProgram.program = glContext->getProgram(sys, String("tex_op.vert"), String("tex_op.frag"), shaderTag);
        quadTexProgram.program = glContext->getProgram(sys, String("quad_tex"));
        lookupHandles(texOpProgram, kDefaultTexOp);
        lookupHandles(quadTexProgram, kDefaultQuadTex);
    }
    colorOpProgram.program = glContext->getProgram(sys, String("color_op"));
    lookupHandles(colorOpProgram, kDefaultColorOp);
}

// Builds one mesh shared by all quads: a textured unit square, a four-band frame, or a plain unit
// square. It also sets floatsPerVertex, which drawQuad uses to pick attributes and the stride.
void QuadGraphics::buildMesh() {
    // At most 12 vertices of 7 floats and 24 indices.
    float v[12 * 7];
    uint16_t idx[24];
    int floats = 0, indices = 0;
    auto vertex = [&](float x, float y) {
        v[floats++] = x;
        v[floats++] = y;
        v[floats++] = 0.0f;
    };
    auto triangles = [&](std::initializer_list<uint16_t> list) {
        for (uint16_t i : list) idx[indices++] = i;
    };

    if (textured) {
        // The two extra fx floats are included only when the texture-op program reads a_fxCoord.
        // That makes the vertex 7 floats instead of 5.
        const bool fx = texOpProgram.a_fxCoord.location() != -1;
        // Each corner holds its position followed by its coordinate in the range -1 to 1.
        const float corners[4][4] = {{0, 0, -1, -1}, {0, 1, -1, 1}, {1, 0, 1, -1}, {1, 1, 1, 1}};
        for (const auto& c : corners) {
            vertex(c[0], c[1]);
            v[floats++] = c[2];
            v[floats++] = c[3];
            if (fx) {
                v[floats++] = c[2];
                v[floats++] = c[3];
            }
        }
        triangles({0, 1, 2, 2, 1, 3});
        floatsPerVertex = fx ? 7 : 5;
    } else if (borderWidth != 0.0f && !quads.empty() && quads[0]->aspect != 0.0f) {
        const float a = borderWidth;
        const float firstAspect = quads[0]->aspect;
        for (size_t i = 1; i < quads.size(); ++i) {
            if (quads[i]->aspect != firstAspect) {
                // Only the first mismatch is reported, and the first quad's aspect is still used
                // for every quad.
                logError("ERROR: QuadGraphics with border only supports subquads with the same aspect ratio!");
                break;
            }
        }
        const float b = a / firstAspect;
        const float positions[12][2] = {{-a, -b}, {-a, 1 + b}, {0, -b}, {0, 0},     {0, 1},      {0, 1 + b},
                                        {1, -b},  {1, 0},      {1, 1},  {1, 1 + b}, {1 + a, -b}, {1 + a, 1 + b}};
        for (const auto& p : positions) vertex(p[0], p[1]);
        triangles({0, 1, 2, 2, 1, 5, 2, 3, 6, 6, 3, 7, 4, 5, 9, 9, 8, 4, 6, 9, 11, 6, 11, 10});
        floatsPerVertex = 3;
    } else {
        if (borderWidth != 0.0f) {
            // The frame's thickness follows the first quad's aspect.
            logError("QuadGraphics[%s]: no border frame without a first quad of non-zero aspect; drawn plain",
                     name.c_str());
        }
        vertex(0, 0);
        vertex(0, 1);
        vertex(1, 0);
        vertex(1, 1);
        triangles({0, 1, 2, 2, 1, 3});
        floatsPerVertex = 3;
    }

    glContext->bindVertexBuffer(vertexBuffer);
    // Sizes are in bytes: 4 per float and 2 per 16-bit index.
    gl.BufferData(GL_ARRAY_BUFFER, GLsizeiptr(floats * 4), v, GL_STATIC_DRAW);
    indexCount = indices;
    glContext->bindIndexBuffer(indexBuffer);
    gl.BufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(indexCount * 2), idx, GL_STATIC_DRAW);
    drawMode = GL_TRIANGLES;
}
