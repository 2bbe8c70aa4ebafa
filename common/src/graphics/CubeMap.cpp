/*
 * Renders the scene around a centre point into two cube textures, writing one while the other is
 * shown to meshes. activate resolves the mesh name lists, registers the cube map and its render
 * callback with the engine, and makes both textures and a framebuffer with a depth renderbuffer.
 * renderCallback then calls generate in pass 0 of each frame. generate waits for the centre to
 * move, draws the wanted faces either all at once or one per framesPerSide frames, and swaps the
 * two texture indices once the cube is complete. faceDone records, per texture, which faces
 * already hold an image, so a static face is drawn once per texture.
 */
#include "graphics/CubeMap.h"

#include <vector>

#include "core/Log.h"
#include "core/TreeVisitor.h"
#include "gl/GLContext.h"
#include "gl/GLFunctions.h"
#include "gl/GLPipelineState.h"
#include "graphics/GraphicsEngine.h"
#include "graphics/MeshGraphics.h"
#include "graphics/RenderInfo.h"
#include "system/System.h"

// Row i matches bit i of dynamicSides and faceDone: +x, -x, +y, -y, +z, -z. Each row gives the
// face's texture target, the camera direction and up vector used by renderFaces, its clear colour
// and the word used in its file name.
const CubeMap::Face CubeMap::kFaces[6] = {
    {GL_TEXTURE_CUBE_MAP_POSITIVE_X, Vec3f(1, 0, 0), Vec3f(0, -1, 0), Vec3f(1, 0, 0), "positive_x"},
    {GL_TEXTURE_CUBE_MAP_NEGATIVE_X, Vec3f(-1, 0, 0), Vec3f(0, -1, 0), Vec3f(0, 1, 0), "negative_x"},
    {GL_TEXTURE_CUBE_MAP_POSITIVE_Y, Vec3f(0, 1, 0), Vec3f(0, 0, 1), Vec3f(0, 0, 1), "positive_y"},
    {GL_TEXTURE_CUBE_MAP_NEGATIVE_Y, Vec3f(0, -1, 0), Vec3f(0, 0, -1), Vec3f(1, 1, 0), "negative_y"},
    {GL_TEXTURE_CUBE_MAP_POSITIVE_Z, Vec3f(0, 0, 1), Vec3f(0, -1, 0), Vec3f(1, 0, 1), "positive_z"},
    {GL_TEXTURE_CUBE_MAP_NEGATIVE_Z, Vec3f(0, 0, -1), Vec3f(0, -1, 0), Vec3f(0, 1, 1), "negative_z"},
};

namespace {

// Looks every name of a comma-separated list up in the engine.
template <class List, class Accept>
void findAll(GraphicsEngine* engine, const String& names, List& out, Accept accept) {
    Vector<String> pieces;
    names.split(',', pieces);
    for (const String& piece : pieces) {
        GraphicsBase* found = engine->findGraphics(piece);
        // A name the engine does not know, or one that accept turns down, is logged and skipped.
        // The remaining objects keep the order of the list.
        if (found && accept(found, out)) continue;
        logError("CubeMap::activate cannot find <%s>", piece.c_str());
    }
}

// Height added along z to the origin object's position to get the centre, in generate.
const float kOriginLift = 0.01f;

}  // namespace

CubeMap::CubeMap() : filter("nearest") {}

CubeMap::~CubeMap() {
    // The tokens are dropped before any GL object is deleted, which undoes the registrations made
    // in activate.
    tokens.clear();
    if (depthRenderbuffer) gl.DeleteRenderbuffers(1, &depthRenderbuffer);
    if (framebuffer) gl.DeleteFramebuffers(1, &framebuffer);
    for (GLuint& t : textures) {
        if (!t) continue;
        // The context keeps a record of bound textures. Forgetting the name stops it from treating
        // a later texture that reuses the name as already bound.
        if (context) context->forgetTexture(t);
        gl.DeleteTextures(1, &t);
        t = 0;
    }
}

int CubeMap::initialize(System* system, GLContext* glContext, GraphicsEngine* graphicsEngine, TreeVisitor& visitor,
                        bool flag) {
    // Both return values are ignored; the result is always 0.
    deSerialize(visitor, flag);
    activate(system, glContext, graphicsEngine);
    return 0;
}

// Each two-character pair is a sign and an axis letter. The bit index is axis*2, plus 1 for any
// sign but '+', which matches the kFaces order. Example: "+x-z" sets bits 0 and 5, so the mask is
// 0x21. Any letter other than x or y counts as z.
uint32_t CubeMap::parseDynamicSides(const String& text, uint32_t current) {
    size_t n = text.length();
    // Empty or odd-length text returns current, so a missing attribute keeps the default
    // kAllFaces.
    if (n == 0 || n % 2 != 0) return current;
    uint32_t mask = 0;
    const char* s = text.c_str();
    for (size_t i = 0; i < n; i += 2) {
        int axis = s[i + 1] == 'x' ? 0 : (s[i + 1] == 'y' ? 1 : 2);
        mask |= 1u << (axis * 2 + (s[i] == '+' ? 0 : 1));
    }
    return mask;
}

int CubeMap::deSerialize(TreeVisitor& v, bool) {
    String sides;
    v.attr("name", &name)
        .attr("update_pos_delta", &updatePosDelta)
        .attr("frames_per_side", &framesPerSide)
        .attr("origin", &origin)
        .attr("origin_pos", &originPos)
        .attr("reflect_lights", &reflectLights)
        .attr("exclusive_meshes", &exclusiveMeshNames)
        .attr("mipmaps", &mipmaps)
        .attr("shared_meshes", &sharedMeshNames)
        .attr("shared_graphics", &sharedGraphicsNames)
        .attr("tex_dim", &texDim)
        .attr("filter", &filter)
        .attr("save", &save)
        .attr("nearFar", &nearFar)
        .attr("dynamic_sides", &sides)
        .attr("always", &always);
    // sides stays empty when the attribute is absent, which leaves dynamicSides unchanged.
    dynamicSides = parseDynamicSides(sides, dynamicSides);
    // The unsupported value is kept. initTexture treats any filter other than "nearest" as linear.
    if (filter != "nearest" && filter != "linear")
        logError("CubeMap[%s] unsupported filter \"%s\"", name.c_str(), filter.c_str());
    return 0;
}

bool CubeMap::switchOn(GLContext* glContext) {
    if (!glContext) return false;
    const Vector<GLCapabilities::NamedEntry>& entries = glContext->capabilities().namedEntries;
    // With fewer than four named entries the switch reads as off.
    return entries.size() >= 4 && entries[3].first != 0;
}

// Tests the shown texture's bits, so a mesh samples it only after each of its six faces has been
// drawn at least once.
bool CubeMap::showsCompleteTexture() const { return faceDone[shownIndex] == kAllFaces && switchOn(context); }

int CubeMap::activate(System* sys, GLContext* glContext, GraphicsEngine* graphicsEngine) {
    engine = graphicsEngine;
    system = sys;
    if (engine) {
        findAll(engine, sharedMeshNames, sharedMeshes, [](GraphicsBase* g, Vector<GraphicsBase*, 10>& out) {
            out.push_back(g);
            return true;
        });
        // Exclusive meshes are shown only inside the cube map: their visible
        // flag is written, so only meshes qualify.
        findAll(engine, exclusiveMeshNames, exclusiveMeshes, [](GraphicsBase* g, Vector<MeshGraphics*, 10>& out) {
            MeshGraphics* mesh = dynamic_cast<MeshGraphics*>(g);
            if (!mesh) return false;
            mesh->visible = 0;
            out.push_back(mesh);
            return true;
        });
        findAll(engine, sharedGraphicsNames, sharedGraphics, [](GraphicsBase* g, Vector<GraphicsBase*, 10>& out) {
            out.push_back(g);
            return true;
        });
    }
    // Cleared so that generate looks the origin up again by name on its next call.
    originObject = nullptr;
    if (engine) {
        engine->addGraphics(this);
        GraphicsEngine* e = engine;
        // The token's lambda takes the engine pointer by copy, so the removal does not read the
        // engine field later.
        tokens.push_back(makeRegToken([e, this]() { e->removeGraphics(this); }));
        tokens.push_back(engine->addRenderCallback(this));
    }
    // An explicit context is used first, otherwise the engine's.
    context = glContext ? glContext : (engine ? engine->glContext() : nullptr);
    centre = Vec3f(0.0f, 0.0f, 0.0f);
    // Without a context the lists and registrations stay in place, but no textures or framebuffer
    // are made. generate then returns at once because framebuffer is 0.
    if (!context) {
        logError("CubeMap[%s]: no GL context, nothing is rendered", name.c_str());
        return 0;
    }

    GLint maxSize = 0;
    gl.GetIntegerv(GL_MAX_CUBE_MAP_TEXTURE_SIZE, &maxSize);
    // A negative size reads as a huge unsigned one: sizes no context offers
    // are refused, sizes above the context's limit or the memory budget are
    // lowered to it (two cubes of six faces with their mip levels).
    if (texDim > kRefusedTexDim) {
        logError("CubeMap[%s]: tex_dim %d is refused, using %u", name.c_str(), int(texDim), kDefaultTexDim);
        texDim = kDefaultTexDim;
    }
    // Example: tex_dim 2048 on a context allowing 4096 gives most = 1024 and is lowered to 1024. A
    // context maximum of 512 lowers most to 512, and tex_dim 0 becomes 1.
    unsigned most = kMaxTexDim;
    if (maxSize > 0 && unsigned(maxSize) < most) most = unsigned(maxSize);
    if (texDim < 1 || texDim > most) {
        unsigned fixed = texDim < 1 ? 1u : most;
        logError("CubeMap[%s]: tex_dim %u is outside 1 to %u, using %u", name.c_str(), texDim, most, fixed);
        texDim = fixed;
    }

    // The caller's bindings are saved so that building the framebuffer leaves them as they were.
    GLint boundFramebuffer = 0;
    GLint boundRenderbuffer = 0;
    gl.GetIntegerv(GL_FRAMEBUFFER_BINDING, &boundFramebuffer);
    gl.GetIntegerv(GL_RENDERBUFFER_BINDING, &boundRenderbuffer);
    gl.GenTextures(2, textures);
    // Texture 0 starts as the target and texture 1 as the shown one. generate swaps them after
    // each complete cube.
    shownIndex = 1;
    targetIndex = 0;
    // The context's record of the active unit is updated together with the GL call so that the two
    // agree.
    context->setActiveTexture(GL_TEXTURE0);
    gl.ActiveTexture(GL_TEXTURE0);
    initTexture(textures[targetIndex]);

    gl.GenFramebuffers(1, &framebuffer);
    gl.BindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    gl.GenRenderbuffers(1, &depthRenderbuffer);
    gl.BindRenderbuffer(GL_RENDERBUFFER, depthRenderbuffer);
    gl.RenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT16, GLsizei(texDim), GLsizei(texDim));
    gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depthRenderbuffer);
    for (const Face& f : kFaces)
        gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, f.target, textures[targetIndex], 0);

    gl.BindFramebuffer(GL_FRAMEBUFFER, GLuint(boundFramebuffer));
    gl.BindRenderbuffer(GL_RENDERBUFFER, GLuint(boundRenderbuffer));
    // The shown texture is initialised after the bindings are restored. initTexture leaves it
    // bound to unit 0, in GL and in the context's record.
    initTexture(textures[shownIndex]);
    return 0;
}

void CubeMap::initTexture(GLuint texture) {
    context->setTextureBinding(GL_TEXTURE_CUBE_MAP, GL_TEXTURE0, texture);
    gl.BindTexture(GL_TEXTURE_CUBE_MAP, texture);
    gl.TexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl.TexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // With mipmaps the filter attribute is ignored.
    if (mipmaps) {
        gl.TexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        gl.TexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_NEAREST);
    } else {
        GLint f = filter == "nearest" ? GL_NEAREST : GL_LINEAR;
        gl.TexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAG_FILTER, f);
        gl.TexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER, f);
    }
    // Magenta with alpha 0 until a face is rendered.
    std::vector<uint8_t> fill(size_t(texDim) * texDim * 4);
    for (size_t i = 0; i < fill.size(); i += 4) {
        fill[i] = 255;
        fill[i + 1] = 0;
        fill[i + 2] = 255;
        fill[i + 3] = 0;
    }
    for (const Face& f : kFaces) {
        // Without mipmaps only level 0 is allocated. With them every level is allocated down to 1
        // pixel, e.g. texDim 32 gives levels 0 to 5 (32, 16, 8, 4, 2, 1). The level-0 fill buffer
        // is large enough for every smaller level.
        for (int level = 0; (texDim >> level) >= 1; ++level) {
            GLsizei size = GLsizei(texDim >> level);
            gl.TexImage2D(f.target, level, GL_RGBA, size, size, 0, GL_RGBA, GL_UNSIGNED_BYTE, fill.data());
            if (!mipmaps) break;
        }
    }
}

void CubeMap::renderCallback(int pass, RenderInfo& renderInfo) {
    // Only pass 0, and only while enabled.
    if (pass != 0 || !enabled) return;
    // The caller's flag is restored afterwards, so later work in the pass sees its own value.
    bool was = renderInfo.reflectionPass;
    renderInfo.reflectionPass = true;
    generate(renderInfo);
    renderInfo.reflectionPass = was;
}

void CubeMap::generateNow(RenderInfo& renderInfo) {
    // always makes generate skip the switch test. The old value is restored after the call.
    bool was = always;
    always = true;
    generate(renderInfo);
    always = was;
}

bool CubeMap::faceWanted(int f) const {
    // A face is wanted when it is dynamic or not yet drawn into the target texture. Example:
    // dynamicSides 0x21 with faceDone[target] 0x3f leaves only faces 0 and 5.
    return (dynamicSides & (1u << f)) != 0 || (faceDone[targetIndex] & (1u << f)) == 0;
}

void CubeMap::generate(RenderInfo& renderInfo) {
    // True when there is no context or activate made no framebuffer.
    if (!context || !framebuffer) return;
    if (!always && !switchOn(context)) return;

    // Once found, the origin object is cached and followed on each call. The centre sits
    // kOriginLift above it along z.
    if (originObject) {
        centre = *originObject->getPosition() + Vec3f(0.0f, 0.0f, kOriginLift);
    } else if (origin.isEmpty()) {
        // With no origin name, the fixed originPos is the centre.
        centre = originPos;
    } else if (GraphicsBase* found = engine ? engine->findGraphics(origin) : nullptr) {
        // Cached so that later calls skip the name lookup.
        originObject = found;
        centre = *found->getPosition() + Vec3f(0.0f, 0.0f, kOriginLift);
    } else {
        // For an unknown name the centre keeps its last value, and the error is logged again on
        // every call.
        logError("CubeMap::generate unable to find ball <%s>", origin.c_str());
    }
    // An invisible origin object pauses generation, and phase, face and countdown are kept.
    if (originObject && !originObject->isVisible()) return;

    // Phase 0 starts a new cube only once the centre lies at least updatePosDelta from where the
    // last complete cube was made. With updatePosDelta 0 a new cube starts on every call.
    if (phase == 0) {
        if (updatePosDelta > (centre - lastCentre).length()) return;
        phase = 1;
        // The following scan stops at 5, so face 5 is taken when none of faces 0 to 4 is wanted.
        face = 0;
        while (face < 5 && !faceWanted(face)) ++face;
        // A cube started by movement draws its first face in this same call instead of waiting out
        // a leftover countdown.
        if (updatePosDelta > 0.0f) countdown = 0;
    }
    // Between faces, framesPerSide calls are skipped.
    if (countdown > 0) {
        --countdown;
        return;
    }
    countdown = int(framesPerSide);

    GLint savedFramebuffer = 0;
    GLint savedRenderbuffer = 0;
    GLint savedViewport[4] = {0, 0, 0, 0};
    gl.GetIntegerv(GL_FRAMEBUFFER_BINDING, &savedFramebuffer);
    gl.GetIntegerv(GL_RENDERBUFFER_BINDING, &savedRenderbuffer);
    gl.GetIntegerv(GL_VIEWPORT, savedViewport);
    gl.BindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    // Exclusive meshes are visible only while the faces are drawn, and are hidden again before the
    // rest of the frame renders them.
    for (MeshGraphics* mesh : exclusiveMeshes) mesh->visible = 1;
    renderFaces(renderInfo, 0);
    // With mipmaps every smaller level is drawn from the scene directly, at its own size.
    for (int level = 1; mipmaps && (texDim >> level) >= 1; ++level) renderFaces(renderInfo, level);
    for (MeshGraphics* mesh : exclusiveMeshes) mesh->visible = 0;

    // With framesPerSide 0, renderFaces has already drawn from face to 5 in this call.
    bool complete = framesPerSide == 0 || face == 5;
    if (!complete) {
        // Example: dynamicSides 0x21 once the target's static faces are done: face 0 is drawn,
        // then the next wanted face is 5. After face 5 the cube is complete.
        ++face;
        while (face <= 5 && !faceWanted(face)) ++face;
        if (face > 5) {
            face = 0;
            complete = true;
        } else {
            countdown = int(framesPerSide);
        }
    }
    if (complete) {
        // The faces asked for are written: a later cube saves nothing.
        save = false;
        // Feeds the movement test of phase 0.
        lastCentre = centre;
        phase = 0;
        // The just-written texture becomes the shown one. The old shown texture becomes the next
        // target and keeps its own faceDone bits.
        int shown = shownIndex;
        shownIndex = targetIndex;
        targetIndex = shown;
    }

    // Puts back the caller's viewport and bindings that were saved above.
    gl.Viewport(savedViewport[0], savedViewport[1], savedViewport[2], savedViewport[3]);
    gl.BindFramebuffer(GL_FRAMEBUFFER, GLuint(savedFramebuffer));
    gl.BindRenderbuffer(GL_RENDERBUFFER, GLuint(savedRenderbuffer));
}

void CubeMap::renderFaces(RenderInfo& renderInfo, int level) {
    GLsizei size = GLsizei(texDim >> level);
    RenderInfo faceInfo(renderInfo);
    GLPipelineState state;
    // With framesPerSide > 0 only the current face is drawn; otherwise every face from face to 5
    // is drawn.
    int last = framesPerSide > 0 ? face : 5;
    // -1 forces the first Viewport call. Later faces at this level share the size and skip the
    // call.
    GLint viewport[4] = {-1, -1, -1, -1};
    for (int f = face; f <= last; ++f) {
        const Face& side = kFaces[f];
        gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, side.target, textures[targetIndex], level);
        if (viewport[0] != 0 || viewport[1] != 0 || viewport[2] != size || viewport[3] != size) {
            gl.Viewport(0, 0, size, size);
            viewport[0] = viewport[1] = 0;
            viewport[2] = viewport[3] = size;
        }
        // Depth and colour writes on for the clear, whatever the last face
        // drew with.
        faceInfo.applyState(state);
        gl.ClearColor(side.clearColor.x, side.clearColor.y, side.clearColor.z, 0.0f);
        gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        // A 90-degree field of view with aspect 1 makes each face cover exactly its sixth of the
        // surroundings.
        faceInfo.setCamera(centre, side.direction, side.up, nearFar.x, nearFar.y, 90.0f, 1.0f);
        for (GraphicsBase* g : sharedMeshes) g->render(faceInfo);
        for (MeshGraphics* m : exclusiveMeshes) m->render(faceInfo);
        for (GraphicsBase* g : sharedGraphics) g->render(faceInfo);
        // Reflector blobs and blend-type-1 pre-render meshes are drawn only on dynamic faces, with
        // the pipeline state reapplied around them.
        if (reflectLights && (dynamicSides & (1u << f)) && engine) {
            engine->renderReflectorBlobs(faceInfo);
            faceInfo.applyState(state);
            for (MeshGraphics* m : engine->preRenderMeshes)
                if (m->blendType == 1) m->render(faceInfo);
            faceInfo.applyState(state);
        }
        // Saved while this face is still attached and the viewport matches its size, so
        // writeFaceFile reads this face at this level.
        if (save) writeFaceFile(String::format("cubemap/cube_%i_%s.tga", level, side.fileWord));
        // Marks the face as drawn in the target texture, which faceWanted and showsCompleteTexture
        // read.
        faceDone[targetIndex] |= 1u << f;
    }
}

bool CubeMap::writeFaceFile(const String& path) {
    GLint viewport[4] = {0, 0, 0, 0};
    gl.GetIntegerv(GL_VIEWPORT, viewport);
    int width = viewport[2];
    int height = viewport[3];
    // Width and height go into 16-bit header fields, so empty viewports and larger ones are
    // refused.
    if (width <= 0 || height <= 0 || width > 0xffff || height > 0xffff) return false;
    // Waits for the pending drawing so the read sees the finished face.
    gl.Finish();
    std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 4);
    // Alignment 4 matches RGBA rows, which have no padding.
    gl.PixelStorei(GL_PACK_ALIGNMENT, 4);
    gl.ReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    // Swaps red and blue to give BGRA order and sets alpha to 255.
    for (size_t i = 0; i < pixels.size(); i += 4) {
        uint8_t red = pixels[i];
        pixels[i] = pixels[i + 2];
        pixels[i + 2] = red;
        pixels[i + 3] = 255;
    }
    // 18-byte header; only the width and height are derived, each stored low byte first.
    uint8_t header[18] = {0,
                          0,
                          2,
                          0,
                          0,
                          0,
                          0,
                          0,
                          0,
                          0,
                          0,
                          0,
                          uint8_t(width & 0xff),
                          uint8_t(width >> 8),
                          uint8_t(height & 0xff),
                          uint8_t(height >> 8),
                          32,
                          8};
    // Without a System the request is dropped, so it is not tried again for each face.
    if (!system) {
        logError("CubeMap[%s]: no System to save %s with", name.c_str(), path.c_str());
        save = false;
        return false;
    }
    // The String is built from explicit lengths because the header and pixel data hold zero bytes.
    String content(reinterpret_cast<const char*>(header), 0, sizeof header);
    content.append(reinterpret_cast<const char*>(pixels.data()), pixels.size());
    system->writeFile(path, content);
    return true;
}
