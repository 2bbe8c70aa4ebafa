/*
 * Builds and draws a cube map that records what the shadow casters render around a centre point,
 * one face per axis direction. initialize makes an RGBA colour cube with a depth renderbuffer and
 * registers a render callback. In each pass 0 that callback resolves the named origo and casters
 * once, then redraws the cube while active. Pool mode (joinPool, then makePoolCube) makes a depth
 * cube with a colour renderbuffer instead, which renderForLight draws. Both paths share
 * renderCube, whose depth flag picks the attachment the faces go on, and SavedBindings, which
 * hands the caller's bindings back.
 */
#include "graphics/ShadowMap.h"

#include "core/Log.h"
#include "core/TreeVisitor.h"
#include "gl/GLContext.h"
#include "gl/GLFunctions.h"
#include "gl/GLPipelineState.h"
#include "graphics/FxBuffer.h"
#include "graphics/GraphicsEngine.h"
#include "graphics/IFeatureInfoBox.h"
#include "graphics/IShadowCaster.h"
#include "graphics/RenderInfo.h"

// Listed in the cube face order +X, -X, +Y, -Y, +Z, -Z, so index j matches
// GL_TEXTURE_CUBE_MAP_POSITIVE_X + j; reordering either table draws into the wrong face.
const Vec3f ShadowMap::kFaceDirection[6] = {Vec3f(1, 0, 0),  Vec3f(-1, 0, 0), Vec3f(0, 1, 0),
                                            Vec3f(0, -1, 0), Vec3f(0, 0, 1),  Vec3f(0, 0, -1)};
const Vec3f ShadowMap::kFaceUp[6] = {Vec3f(0, -1, 0), Vec3f(0, -1, 0), Vec3f(0, 0, 1),
                                     Vec3f(0, 0, -1), Vec3f(0, -1, 0), Vec3f(0, -1, 0)};

namespace {

const char* glErrorName(GLenum error) { return error == GL_INVALID_ENUM ? "GL_INVALID_ENUM" : "Unknown GL error"; }

// The framebuffer and renderbuffer bindings, saved and put back as found
// (headless, the screen itself is a framebuffer object).
struct SavedBindings {
    GLint framebuffer = 0;
    GLint renderbuffer = 0;
    // Captures the bindings on construction but puts them back only on an explicit restore(), so a
    // return between the two leaves the map's framebuffer bound.
    SavedBindings() {
        gl.GetIntegerv(GL_FRAMEBUFFER_BINDING, &framebuffer);
        gl.GetIntegerv(GL_RENDERBUFFER_BINDING, &renderbuffer);
    }
    void restore() const {
        gl.BindFramebuffer(GL_FRAMEBUFFER, GLuint(framebuffer));
        gl.BindRenderbuffer(GL_RENDERBUFFER, GLuint(renderbuffer));
    }
};

}  // namespace

ShadowMap::ShadowMap() {}

ShadowMap::~ShadowMap() {
    tokens.clear();
    // Each GL name is deleted only when nonzero, so a map that never made GL objects deletes
    // nothing.
    if (framebuffer) gl.DeleteFramebuffers(1, &framebuffer);
    if (renderbuffer) gl.DeleteRenderbuffers(1, &renderbuffer);
    if (cubeTexture) {
        if (glContext) glContext->forgetTexture(cubeTexture);
        gl.DeleteTextures(1, &cubeTexture);
    }
}

void ShadowMap::checkShadowFramebuffer(const char* label) {
    GLenum status = gl.CheckFramebufferStatus(GL_FRAMEBUFFER);
    GLenum error = gl.GetError();
    String scratch;
    const char* statusName = FxBuffer::framebufferStatusText(status, scratch);
    // A name that points into scratch is treated as an unknown status and is replaced by a message
    // with the raw code.
    if (statusName && statusName == scratch.c_str()) {
        scratch = String::format("ShadowMap: Unknown FBO error: 0x%X", unsigned(status));
        statusName = scratch.c_str();
    }
    if (statusName && error != GL_NO_ERROR) {
        logError("[%s] FB: 0x%X / %s, GL: 0x%X / glError", label, unsigned(status), statusName, unsigned(error));
    } else if (statusName) {
        logError("[%s] FB: 0x%X / %s", label, unsigned(status), statusName);
    } else if (error != GL_NO_ERROR) {
        logError("[%s] GL: 0x%X / %s", label, unsigned(error), glErrorName(error));
    }
}

void ShadowMap::makeCubeTexture(GLenum filter, bool checked) {
    gl.GenTextures(1, &cubeTexture);
    // Sets both the context's cached unit and binding and the real GL state, so the two stay in
    // step.
    glContext->setActiveTexture(GL_TEXTURE0);
    gl.ActiveTexture(GL_TEXTURE0);
    if (checked) checkShadowFramebuffer("initCubeDepth Texture Init");
    glContext->setTextureBinding(GL_TEXTURE_CUBE_MAP, GL_TEXTURE0, cubeTexture);
    gl.BindTexture(GL_TEXTURE_CUBE_MAP, cubeTexture);
    if (checked) checkShadowFramebuffer("initCubeDepth Texture 0");
    gl.TexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl.TexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    if (checked) checkShadowFramebuffer("initCubeDepth Texture 1");
    gl.TexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER, GLint(filter));
    gl.TexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAG_FILTER, GLint(filter));
    if (checked) checkShadowFramebuffer("initCubeDepth Texture 2");
}

// Six depth faces of dim x dim: a negative size (read as a huge unsigned
// one) is refused for the default, a size above the context's limit or the
// memory budget is lowered to it.
unsigned ShadowMap::limitDim(unsigned dim, GLContext* context) const {
    // Example: a dim attribute of -1 arrives as 4294967295, exceeds kRefusedDim and gives 512;
    // int(dim) prints it back as -1.
    if (dim > kRefusedDim) {
        logError("ShadowMap %s: dim %d is refused, using %d", name.c_str(), int(dim), kDefaultDim);
        return unsigned(kDefaultDim);
    }
    unsigned most = kMaxDim;
    if (context) {
        GLint maxSize = 0;
        gl.GetIntegerv(GL_MAX_CUBE_MAP_TEXTURE_SIZE, &maxSize);
        if (maxSize > 0 && unsigned(maxSize) < most) most = unsigned(maxSize);
    }
    // Example: dim 4096 against a context limit of 16384 keeps most at kMaxDim and gives 2048; dim
    // 0 gives 1.
    if (dim >= 1 && dim <= most) return dim;
    unsigned fixed = dim < 1 ? 1u : most;
    logError("ShadowMap %s: dim %u is outside 1 to %u, using %u", name.c_str(), dim, most, fixed);
    return fixed;
}

int ShadowMap::initialize(System*, GLContext* context, GraphicsEngine* graphicsEngine, TreeVisitor& visitor, bool) {
    // dim starts at faceEdge, so an element without a dim attribute keeps the default.
    unsigned dim = unsigned(faceEdge);
    visitor.attr("name", &name)
        .attr("type", &type)
        .attr("casters", &castersText)
        .attr("dim", &dim)
        .attr("dashboardInfoBox", &infoBoxName)
        .attr("origoObject", &origoName);
    faceEdge = int(limitDim(dim, context));
    engine = graphicsEngine;
    glContext = context;

    if (glContext) {
        makeCubeTexture(GL_NEAREST, false);
        // Allocates storage only (null data) for the six RGBA faces; makeFramebuffer then attaches
        // them as colour, with the depth renderbuffer on the depth attachment.
        for (int j = 0; j < 6; ++j)
            gl.TexImage2D(GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + j), 0, GL_RGBA, faceEdge, faceEdge, 0, GL_RGBA,
                          GL_UNSIGNED_BYTE, nullptr);
        makeFramebuffer(glContext->capabilities().depthRenderbufferFormat, false);
    } else {
        logError("ShadowMap %s: no GL context, the map draws nothing", name.c_str());
    }

    if (engine) {
        tokens.push_back(engine->addRenderCallback(this));
        engine->addGraphics(this);
        // A found object that is not an IFeatureInfoBox also leaves infoBox null.
        if (!infoBoxName.isEmpty()) {
            infoBox = dynamic_cast<IFeatureInfoBox*>(engine->findGraphics(infoBoxName));
            if (!infoBox) logError("ShadowMap %s is unable to find its info box %s", name.c_str(), infoBoxName.c_str());
        }
    }
    return 0;
}

void ShadowMap::initPool(System*, GraphicsEngine* graphicsEngine) {
    joinPool(graphicsEngine);
    makePoolCube();
}

void ShadowMap::joinPool(GraphicsEngine* graphicsEngine) {
    engine = graphicsEngine;
    glContext = engine ? engine->glContext() : nullptr;
}

void ShadowMap::makePoolCube() {
    // A nonzero framebuffer marks the cube as made, so this also does nothing for a map whose
    // initialize already built its colour cube.
    if (!glContext || framebuffer) return;
    GLenum depthFormat = glContext->capabilities().depthRenderbufferFormat;
    makeCubeTexture(GL_LINEAR, true);
    for (int j = 0; j < 6; ++j) {
        gl.TexImage2D(GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + j), 0, GLint(depthFormat), faceEdge, faceEdge, 0,
                      GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, nullptr);
        String label = String::format("initCubeDepth Texture CUBE %d", j);
        checkShadowFramebuffer(label.c_str());
    }
    checkShadowFramebuffer("initCubeDepth Texture End");

    // With depth true the attachments swap: the faces go on the depth attachment and an RGB
    // renderbuffer serves as colour.
    makeFramebuffer(GL_RGB, true);
}

void ShadowMap::makeFramebuffer(GLenum renderbufferFormat, bool depth) {
    SavedBindings saved;
    gl.GenFramebuffers(1, &framebuffer);
    gl.GenRenderbuffers(1, &renderbuffer);
    gl.BindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    gl.BindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
    gl.RenderbufferStorage(GL_RENDERBUFFER, renderbufferFormat, faceEdge, faceEdge);
    gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, depth ? GL_COLOR_ATTACHMENT0 : GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER,
                               renderbuffer);
    // Each face is attached to the same point in turn, so only the last one stays attached;
    // renderCube reattaches each face before drawing it.
    for (int j = 0; j < 6; ++j) {
        gl.FramebufferTexture2D(GL_FRAMEBUFFER, depth ? GL_DEPTH_ATTACHMENT : GL_COLOR_ATTACHMENT0,
                                GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + j), cubeTexture, 0);
        checkShadowFramebuffer("7");
    }
    saved.restore();
}

void ShadowMap::setActive(bool on) {
    // active is set even without an info box; with one, each call adds or removes one use, so two
    // activations in a row count twice.
    active = on;
    if (!infoBox) return;
    if (on) {
        infoBox->addFeatureUse(IFeatureInfoBox::kFeatureShadows);
    } else {
        infoBox->removeFeatureUse(IFeatureInfoBox::kFeatureShadows);
    }
}

void ShadowMap::resolveNames() {
    // Set first, so resolution runs only once: names missing on the first try, or when there is no
    // engine, are never retried.
    castersResolved = true;
    if (!engine) return;
    if (!origoName.isEmpty()) {
        origo = engine->findGraphics(origoName);
        if (!origo) logError("ShadowMap unable to find origo object %s", origoName.c_str());
    }
    Vector<String> names;
    castersText.split(',', names);
    for (const String& casterName : names) {
        // Empty entries are skipped; a name listed twice is added twice.
        if (casterName.isEmpty()) continue;
        GraphicsBase* object = engine->findGraphics(casterName);
        if (!object) {
            logError("ShadowMap is unable to find graphics object %s", casterName.c_str());
            continue;
        }
        IShadowCaster* caster = dynamic_cast<IShadowCaster*>(object);
        if (!caster) {
            logError("ShadowMap is unable to cast %s to IShadowCaster", casterName.c_str());
            continue;
        }
        casters.push_back(caster);
    }
}

void ShadowMap::renderCallback(int pass, RenderInfo& frame) {
    if (pass != 0) return;
    // Names are resolved at the first pass 0 rather than in initialize, so objects added to the
    // engine after this map can still be found.
    if (!castersResolved) resolveNames();
    // Without an origo object nothing is drawn; a null position gives a default Vec3f as the
    // centre.
    if (active && origo && framebuffer) {
        const Vec3f* centre = origo->getPosition();
        renderCube(frame, casters, centre ? *centre : Vec3f(), false);
    }
}

void ShadowMap::renderForLight(RenderInfo& frame, const CasterList& lightCasters, const Vec3f& centre) {
    if (!framebuffer) return;
    renderCube(frame, lightCasters, centre, true);
}

void ShadowMap::renderCube(RenderInfo& frame, const CasterList& cubeCasters, const Vec3f& centre, bool depth) {
    SavedBindings saved;
    GLint viewport[4] = {0, 0, 0, 0};
    gl.GetIntegerv(GL_VIEWPORT, viewport);
    GLfloat depthClear = 1.0f;
    // Depth mode clears depth to 1 and colour to white; it reads the previous depth clear value
    // first so that value can be put back at the end.
    if (depth) {
        gl.GetFloatv(GL_DEPTH_CLEAR_VALUE, &depthClear);
        gl.ClearDepth(1.0);
        gl.ClearColor(1.0f, 1.0f, 1.0f, 1.0f);
    }
    gl.BindFramebuffer(GL_FRAMEBUFFER, framebuffer);

    // Drawing goes through a copy, so setting the face cameras leaves the caller's frame
    // unchanged.
    RenderInfo face(frame);
    GLPipelineState state;
    state.setDepthMask(true).setCullFace(true);
    face.applyState(state);

    int width = viewport[2];
    int height = viewport[3];
    for (int j = 0; j < 6; ++j) {
        checkShadowFramebuffer("10");
        gl.FramebufferTexture2D(GL_FRAMEBUFFER, depth ? GL_DEPTH_ATTACHMENT : GL_COLOR_ATTACHMENT0,
                                GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + j), cubeTexture, 0);
        checkShadowFramebuffer("20");
        // The viewport changes at most once, on the first face, when the saved one is not a
        // faceEdge square; the saved viewport is restored after the loop.
        if (width != faceEdge || height != faceEdge) {
            gl.Viewport(0, 0, faceEdge, faceEdge);
            width = height = faceEdge;
        }
        if (!depth) gl.ClearColor(1.0f, 1.0f, 1.0f, 1.0f);
        gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        // A 90 degree field of aspect 1 per face makes the six frusta cover every direction around
        // centre.
        face.setCamera(centre, kFaceDirection[j], kFaceUp[j], kNear, kFar, 90.0f, 1.0f);
        for (IShadowCaster* caster : cubeCasters) caster->renderShadow(face);
    }

    gl.Viewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    saved.restore();
    if (depth) gl.ClearDepth(double(depthClear));
}
