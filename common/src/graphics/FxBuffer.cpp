/*
 * Captures drawing into square off-screen targets and blurs it for bloom or afterglow. Setup is
 * stepped: prepare stores the settings, each makeStep call builds one piece (the scratch and
 * result targets, the fader program, four generated blur programs) until it returns true, and
 * create runs every step at once. Per frame, begin saves the bindings and redirects drawing into
 * result or, in afterglow mode, the current ring entry; blur runs a horizontal pass into scratch
 * and a vertical one back into result; end restores the bindings; draw shows result through the
 * fader and advances the ring. All four do nothing until the last step sets active.
 */
#include "graphics/FxBuffer.h"

#include <cmath>

#include "core/Log.h"
#include "gl/GLContext.h"
#include "gl/GLFunctions.h"
#include "gl/GLPipelineState.h"
#include "gl/ShaderProgram.h"
#include "gl/Texture.h"
#include "graphics/RenderInfo.h"
#include "graphics/VertexDraw.h"

namespace {

// Two counter-clockwise triangles over normalised device coordinates:
// x, y, z, u, v per vertex.
const float kQuad[30] = {
    -1, -1, 0, 0, 0,  //
    1,  1,  0, 1, 1,  //
    -1, 1,  0, 0, 1,  //
    -1, -1, 0, 0, 0,  //
    1,  -1, 0, 1, 0,  //
    1,  1,  0, 1, 1,  //
};

// One vertex-array object serves every program of a buffer, so each program
// must read the quad's position and texture coordinate at the same
// locations. A program linked with other locations is linked again with
// the buffer's; one that already has them (a shared program fixed by an
// earlier buffer) is left alone, so its uniform values survive.
void fixQuadLocations(ShaderProgram* program) {
    GLuint name = program->glName();
    // A program that did not build has name 0 and nothing to relink.
    if (name == 0) return;
    GLint vertex = gl.GetAttribLocation(name, "a_vertex");
    GLint texCoord = gl.GetAttribLocation(name, "a_texCoord");
    // Nothing to do when each attribute is either absent (-1) or already at its fixed location; a
    // program with either attribute anywhere else falls through and is relinked.
    if ((vertex == -1 || vertex == GLint(FxBuffer::kVertexLocation)) &&
        (texCoord == -1 || texCoord == GLint(FxBuffer::kTexCoordLocation)))
        return;
    // Bound locations take effect only at the next link, hence the relink right after.
    gl.BindAttribLocation(name, FxBuffer::kVertexLocation, "a_vertex");
    gl.BindAttribLocation(name, FxBuffer::kTexCoordLocation, "a_texCoord");
    if (linkProgram(name) != 0)
        logError("FxBuffer: program %s does not link with the quad's attribute locations", program->getName().c_str());
}

// The distance goes through a float format so that GLSL sees a float literal, e.g. 3 becomes 3.0,
// which it can multiply by the float u_blurSize.
void appendTap(String& out, const char* format, int distance, float weight) {
    out += String::format(format, double(distance), double(weight));
}

}  // namespace

// The buffer's name exists from construction; its contents are uploaded only by the last make
// step.
FxBuffer::FxBuffer() { quadBuffer.create(); }

FxBuffer::~FxBuffer() {
    for (FxTarget& t : ring) releaseTarget(t);
    releaseTarget(accumulation);
    releaseTarget(scratch);
    releaseTarget(result);
    // The vertex array is released through the context, so only when prepare was given one.
    if (context) vertexArray.release(context);
    quadBuffer.release();
}

void FxBuffer::releaseTarget(FxTarget& target) {
    if (target.framebuffer) gl.DeleteFramebuffers(1, &target.framebuffer);
    if (target.depthRenderbuffer) gl.DeleteRenderbuffers(1, &target.depthRenderbuffer);
    // Names are zeroed and completeness cleared so a later release or initTarget on the same
    // target deletes nothing twice.
    target.framebuffer = 0;
    target.depthRenderbuffer = 0;
    target.texture.reset();
    target.complete = false;
}

int FxBuffer::powerOfTwoBelow(unsigned requested) {
    // Zero returns before the logarithm, which has no finite value at 0; otherwise the exponent is
    // floored so the result is a whole power of two.
    if (requested == 0) return 0;
    float exponent = std::floor(std::log(float(requested)) / 0.6931471805599453f);
    return int(std::pow(2.0f, exponent));
}

const char* FxBuffer::framebufferStatusText(GLenum status, String& scratchText) {
    switch (status) {
        case GL_FRAMEBUFFER_COMPLETE:
            // Null means complete; callers treat any non-null text as failure.
            return nullptr;
        case GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT:
            return "GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT";
        case GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT:
            return "GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT";
        case GL_FRAMEBUFFER_INCOMPLETE_DIMENSIONS:
            return "GL_FRAMEBUFFER_INCOMPLETE_DIMENSIONS";
        case GL_FRAMEBUFFER_INCOMPLETE_DRAW_BUFFER:
            return "GL_FRAMEBUFFER_INCOMPLETE_DRAW_BUFFER";
        case GL_FRAMEBUFFER_INCOMPLETE_READ_BUFFER:
            return "GL_FRAMEBUFFER_INCOMPLETE_READ_BUFFER";
        case GL_FRAMEBUFFER_UNSUPPORTED:
            return "GL_FRAMEBUFFER_UNSUPPORTED";
        default:
            // Unknown codes are formatted into the caller's string, so the returned pointer stays
            // valid only while scratchText lives unchanged.
            scratchText = String::format("FxBuffer: Unknown FBO Error: 0x%X", unsigned(status));
            return scratchText.c_str();
    }
}

void FxBuffer::initTarget(FxTarget& target, GLContext* context, int size, bool alpha) {
    // Releasing first means re-initialising a target frees its old framebuffer, renderbuffer and
    // texture.
    releaseTarget(target);
    target.size = size;
    GLint boundFramebuffer = 0;
    GLint boundRenderbuffer = 0;
    // The caller's bindings are saved here and rebound at the end, so making a target never
    // changes where drawing goes.
    gl.GetIntegerv(GL_FRAMEBUFFER_BINDING, &boundFramebuffer);
    gl.GetIntegerv(GL_RENDERBUFFER_BINDING, &boundRenderbuffer);

    gl.GenFramebuffers(1, &target.framebuffer);
    gl.BindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);

    Texture* texture = new Texture(context, GL_TEXTURE_2D);
    target.texture = RefPtr<Texture>(texture);
    texture->bind(GL_TEXTURE0);
    // A minifying filter without mipmaps keeps the texture complete, since this code makes no
    // mipmap levels.
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // With alpha the colour is 8-bit RGBA; without it 16-bit RGB in 5-6-5 bits, which has no alpha
    // channel.
    GLenum format = alpha ? GL_RGBA : GL_RGB;
    GLenum type = alpha ? GL_UNSIGNED_BYTE : GL_UNSIGNED_SHORT_5_6_5;
    Texture::uploadImage(context, GL_TEXTURE_2D, 0, format, size, size, format, type, nullptr);
    texture->width = size;
    texture->height = size;
    texture->hasAlpha = alpha;
    texture->pixelFormat = format;
    texture->pixelType = type;

    gl.GenRenderbuffers(1, &target.depthRenderbuffer);
    gl.BindRenderbuffer(GL_RENDERBUFFER, target.depthRenderbuffer);
    gl.RenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT16, size, size);
    gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, target.depthRenderbuffer);
    gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture->glName(), 0);

    GLenum status = gl.CheckFramebufferStatus(GL_FRAMEBUFFER);
    String text;
    const char* problem = framebufferStatusText(status, text);
    if (problem) logError("%s", problem);
    // Only a complete status marks the target usable; makeStep's last step keeps the buffer
    // inactive otherwise.
    target.complete = problem == nullptr;

    gl.BindFramebuffer(GL_FRAMEBUFFER, GLuint(boundFramebuffer));
    gl.BindRenderbuffer(GL_RENDERBUFFER, GLuint(boundRenderbuffer));
}

BlurSources FxBuffer::blurSources(int kernel, float factor) {
    BlurSources out;
    out.vertex =
        "attribute vec2 a_vertex;\n"
        "attribute vec2 a_texCoord;\n"
        "varying vec2 v_texCoord;\n"
        "void main(void)\n"
        "{\n"
        "    v_texCoord = a_texCoord;\n"
        "    gl_Position = vec4(a_vertex, 0.0, 1.0);\n"
        "}\n";
    const char* header =
        "#ifdef GL_ES\n"
        "precision mediump float;\n"
        "#endif\n"
        "uniform sampler2D u_sampler;\n"
        "uniform float u_blurSize;\n"
        "varying vec2 v_texCoord;\n"
        "void main(void)\n"
        "{\n"
        "vec4 sum = vec4(0.0);\n";
    // Both directions share the header and the centre tap; they differ only in which coordinate
    // the taps move along.
    out.horizontal = header;
    out.vertical = header;

    // A linear ramp of weights (a tent): the taps at distance kernel down to
    // 1 on both sides weigh (kernel - distance) / (kernel + 0.5) x factor,
    // the centre tap kernel / (kernel + 0.5) x factor.
    int taps = 2 * (kernel < 0 ? 0 : (kernel > kMaxKernel ? kMaxKernel : kernel));
    // With kernel k: taps = 2k, count = k (integer division), half = k + 0.5, and d starts at k
    // and drops by one as l rises, so l = k - d. Kernel 2, factor 1: the taps at distance 2 weigh
    // 0, those at 1 weigh 0.4, the centre 0.8.
    int count = (taps + 1) / 2;
    double half = (taps + 1) * 0.5;
    int d = taps / 2;
    for (int l = 0; l <= count; ++l, --d) {
        float weight = float(double(l) / half * double(factor));
        // The last iteration is the centre: one unshifted tap, added once to each direction.
        if (l == count) {
            String centre = String::format("    sum += texture2D(u_sampler, vec2(v_texCoord.x, v_texCoord.y)) * %f;\n",
                                           double(weight));
            out.horizontal += centre;
            out.vertical += centre;
            continue;
        }
        // Each distance adds two taps per direction, one on each side, with the same weight.
        appendTap(out.vertical,
                  "    sum += texture2D(u_sampler, vec2(v_texCoord.x, v_texCoord.y - %.1f*u_blurSize)) * %f;\n", d,
                  weight);
        appendTap(out.vertical,
                  "    sum += texture2D(u_sampler, vec2(v_texCoord.x, v_texCoord.y + %.1f*u_blurSize)) * %f;\n", d,
                  weight);
        appendTap(out.horizontal,
                  "    sum += texture2D(u_sampler, vec2(v_texCoord.x - %.1f*u_blurSize, v_texCoord.y)) * %f;\n", d,
                  weight);
        appendTap(out.horizontal,
                  "    sum += texture2D(u_sampler, vec2(v_texCoord.x + %.1f*u_blurSize, v_texCoord.y)) * %f;\n", d,
                  weight);
    }
    const char* footer =
        "gl_FragColor = sum;\n"
        "}\n";
    out.horizontal += footer;
    out.vertical += footer;
    return out;
}

RefPtr<BlurProgram> FxBuffer::makeBlurProgram(System* system, const String& vertex, const String& fragment) {
    // The program object is made even when its build fails; the returned blur then has glName 0
    // and unresolved handles, which blurPass checks for.
    RefPtr<BlurProgram> blur(new BlurProgram());
    blur->program = RefPtr<ShaderProgram>(new ShaderProgram());
    // Uses the context prepare stored, so this must run after prepare.
    ShaderProgram::create(system, context, vertex, fragment, blur->program.get());
    ShaderProgram* p = blur->program.get();
    if (p->glName() == 0) return blur;
    fixQuadLocations(p);
    p->lookupAttribute<Vec2f>(String("a_vertex"), blur->vertex);
    p->lookupAttribute<Vec2f>(String("a_texCoord"), blur->texCoord);
    p->lookupUniform(String("u_sampler"), blur->sampler);
    p->lookupUniform(String("u_blurSize"), blur->blurSize, true);
    return blur;
}

int FxBuffer::limitKernel(const char* which, int kernel) {
    // Kernels above kMaxKernel are lowered and logged; negative ones pass here and blurSources
    // treats them as 0.
    if (kernel <= kMaxKernel) return kernel;
    logError("FxBuffer: %s kernel %d lowered to %d", which, kernel, kMaxKernel);
    return kMaxKernel;
}

int FxBuffer::create(System* system, GLContext* glContext, unsigned requestedSize, int bloomKernelSize,
                     int afterglowKernelSize, float bloomSampleFactor, float afterglowSampleFactor, bool withAlpha) {
    prepare(system, glContext, requestedSize, bloomKernelSize, afterglowKernelSize, bloomSampleFactor,
            afterglowSampleFactor, withAlpha);
    // Runs every step in one call. Without a context, prepare has already set nextStep to kSteps,
    // so the first call returns true at once. The return is always 0: whether the buffer works
    // shows only in active.
    while (!makeStep()) {
    }
    return 0;
}

void FxBuffer::prepare(System* creatingSystem, GLContext* glContext, unsigned requestedSize, int bloomKernelSize,
                       int afterglowKernelSize, float bloomSampleFactor, float afterglowSampleFactor, bool withAlpha) {
    preparedSystem = creatingSystem;
    context = glContext;
    alpha = withAlpha;
    bloomKernel = limitKernel("bloom", bloomKernelSize);
    afterglowKernel = limitKernel("afterglow", afterglowKernelSize);
    bloomFactor = bloomSampleFactor;
    afterglowFactor = afterglowSampleFactor;
    // Each prepare starts over in bloom mode, inactive, from the first step.
    mode = kBloom;
    size = powerOfTwoBelow(requestedSize);
    active = false;
    nextStep = kTargets;
    if (!context) {
        logError("FxBuffer: no GL context given, the buffer stays inactive");
        // Jumping to kSteps makes every makeStep call return true without doing anything.
        nextStep = kSteps;
    }
}

RefPtr<BlurProgram> FxBuffer::makeBlurStep(bool bloom, bool horizontal) {
    BlurSources sources = bloom ? blurSources(bloomKernel, bloomFactor) : blurSources(afterglowKernel, afterglowFactor);
    return makeBlurProgram(preparedSystem, sources.vertex, horizontal ? sources.horizontal : sources.vertical);
}

bool FxBuffer::makeStep() {
    // One step per call, so the setup can be spread across frames; the return is true once
    // nextStep has passed the last step.
    switch (nextStep) {
        case kTargets:
            initTarget(scratch, context, size, alpha);
            initTarget(result, context, size, alpha);
            break;
        case kFader:
            fader = RefPtr<FaderProgram>(new FaderProgram());
            // The fader is a program taken from the context by name; a missing one leaves
            // fader->program empty, which keeps the buffer inactive at the last step.
            fader->program = context->getProgram(preparedSystem, String("common:fader"));
            if (ShaderProgram* p = fader->program.get()) {
                fixQuadLocations(p);
                p->lookupAttribute<Vec3f>(String("a_vertex"), fader->vertex);
                p->lookupAttribute<Vec2f>(String("a_texCoord"), fader->texCoord);
                p->lookupUniform(String("u_viewProj"), fader->viewProj, true);
                p->lookupUniform(String("u_sampler"), fader->sampler);
                p->lookupUniform(String("u_fade"), fader->fade);
            } else {
                logError("FxBuffer: no program common:fader, the buffer stays inactive");
            }
            break;
        case kBloomHorizontal:
            bloomHorizontal = makeBlurStep(true, true);
            break;
        case kBloomVertical:
            bloomVertical = makeBlurStep(true, false);
            break;
        case kAfterglowHorizontal:
            afterglowHorizontal = makeBlurStep(false, true);
            break;
        case kAfterglowVertical: {
            afterglowVertical = makeBlurStep(false, false);
            // An incomplete target would swallow the caller's drawing and
            // leave GL errors behind: such a buffer stays inactive like one
            // without a fader.
            bool targetsComplete = scratch.complete && result.complete;
            if (!targetsComplete)
                logError("FxBuffer: its %d-pixel targets are not complete, the buffer stays inactive", size);
            // Activation needs the fader and both targets; a blur program that failed to build
            // does not block it, since blurPass skips such a program.
            active = fader->program && targetsComplete;
            uploadQuad();
            break;
        }
        default:
            return true;
    }
    ++nextStep;
    return nextStep >= kSteps;
}

void FxBuffer::uploadQuad() {
    // A buffer whose name was not created has nothing to fill.
    if (quadBuffer.isEmpty()) return;
    quadBuffer.bind(context);
    gl.BufferData(GL_ARRAY_BUFFER, sizeof kQuad, kQuad, GL_STATIC_DRAW);
}

void FxBuffer::begin() {
    if (!active) return;
    // Saved for end, which rebinds them after the capture and the blur.
    gl.GetIntegerv(GL_FRAMEBUFFER_BINDING, &savedFramebuffer);
    gl.GetIntegerv(GL_RENDERBUFFER_BINDING, &savedRenderbuffer);
    gl.GetIntegerv(GL_VIEWPORT, savedViewport);

    FxTarget* target = &result;
    if (mode == kAfterglow) {
        // In afterglow mode the capture goes to the ring entry at ringIndex; an index out of range
        // or an entry without a framebuffer falls back to result, with an error.
        if (ringIndex >= 0 && size_t(ringIndex) < ring.size() && ring[size_t(ringIndex)].framebuffer) {
            target = &ring[size_t(ringIndex)];
        } else {
            logError("FxBuffer: afterglow ring has no entry %d, capturing into the result target", ringIndex);
        }
    }
    bindAndClear(*target);
}

void FxBuffer::bindAndClear(const FxTarget& target) {
    gl.BindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
    gl.Viewport(0, 0, target.size, target.size);

    // The depth buffer is cleared whatever the pipeline state's depth mask;
    // the mask is put back so that GL keeps matching the context's record.
    GLboolean depthWrites = GL_TRUE;
    gl.GetBooleanv(GL_DEPTH_WRITEMASK, &depthWrites);
    gl.DepthMask(GL_TRUE);
    // Clears to transparent black, so on alpha targets pixels nothing drew on stay fully
    // transparent.
    gl.ClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    gl.DepthMask(depthWrites);
}

void FxBuffer::end() {
    // Gated by active like begin, so the two stay paired: an inactive buffer neither saves nor
    // restores.
    if (!active) return;
    gl.BindFramebuffer(GL_FRAMEBUFFER, GLuint(savedFramebuffer));
    gl.BindRenderbuffer(GL_RENDERBUFFER, GLuint(savedRenderbuffer));
    gl.Viewport(savedViewport[0], savedViewport[1], savedViewport[2], savedViewport[3]);
}

void FxBuffer::blur(RenderInfo&) {
    // An inactive buffer has captured nothing, and its owner's end restores
    // nothing: running the passes would leave the caller drawing into the
    // result target.
    if (!active) return;
    // Horizontal pass: bloom reads the captured result, afterglow reads accumulation, both into
    // scratch; vertical pass: scratch back into result, which then holds the blurred image. The
    // result framebuffer stays bound afterwards, so end must follow to rebind the caller's.
    gl.BindFramebuffer(GL_FRAMEBUFFER, scratch.framebuffer);
    gl.Viewport(0, 0, scratch.size, scratch.size);
    blurPass(mode == kAfterglow ? accumulation : result, scratch.size, true);
    gl.BindFramebuffer(GL_FRAMEBUFFER, result.framebuffer);
    gl.Viewport(0, 0, result.size, result.size);
    blurPass(scratch, result.size, false);
}

void FxBuffer::blurPass(const FxTarget& source, int targetSize, bool horizontal) {
    const RefPtr<BlurProgram>& pass = mode == kAfterglow ? (horizontal ? afterglowHorizontal : afterglowVertical)
                                                         : (horizontal ? bloomHorizontal : bloomVertical);
    // A program that did not build was reported when it was made.
    if (!pass || !pass->program || pass->program->glName() == 0 || !source.texture) return;
    GLPipelineState state;
    state.setDepthTest(false);
    gl.Viewport(0, 0, targetSize, targetSize);
    pass->program->use();
    state.setTexture(source.texture, GL_TEXTURE0);
    pass->sampler.set(0);
    // The offset unit is one texel of the square targets: at size 512 a tap written as
    // 2.0*u_blurSize lies 2/512 away, two texels.
    pass->blurSize.set(size > 0 ? 1.0f / float(size) : 0.0f);
    drawQuad(state, pass->vertex, pass->texCoord);
}

void FxBuffer::draw(RenderInfo&, const Mat4f& viewProj, bool depthTest, bool opaque, float fade) {
    if (!active) return;
    GLPipelineState state;
    // Depth writes are off so the quad never hides later drawing; without opaque, GL_ONE, GL_ONE
    // adds the result onto what is already there.
    state.setDepthMask(false).setDepthTest(depthTest);
    if (!opaque) state.setBlendFunc(GL_ONE, GL_ONE);
    fader->program->use();
    fader->viewProj.set(viewProj);
    state.setTexture(result.texture, GL_TEXTURE0);
    fader->sampler.set(0);
    fader->fade.set(fade);
    drawQuad(state, fader->vertex, fader->texCoord);

    ++frameCount;
    // Both are divisors; an owner that set them below 1 keeps the ring still.
    if (framesDelay >= 1 && nrBuffers >= 1 && frameCount % framesDelay == 0) ringIndex = (ringIndex + 1) % nrBuffers;
}

void FxBuffer::drawQuad(GLPipelineState& state, const ShaderAttribute& vertex, const ShaderAttribute& texCoord) {
    // kStride and kTexCoordOffset lay out kQuad's five floats per vertex; the one vertexArray
    // serves the fader and every blur program, which fixQuadLocations makes possible.
    VertexDraw(quadBuffer.name(), 0, kStride)
        .attribute(vertex, 3, 0)
        .attribute(texCoord, 2, kTexCoordOffset)
        .arrays(GL_TRIANGLES, 0, 6)
        .draw(context, vertexArray, state, "FxBuffer");
}

void FxBuffer::clearRing() {
    GLint framebuffer = 0;
    GLint renderbuffer = 0;
    GLint viewport[4] = {0, 0, 0, 0};
    gl.GetIntegerv(GL_FRAMEBUFFER_BINDING, &framebuffer);
    gl.GetIntegerv(GL_RENDERBUFFER_BINDING, &renderbuffer);
    gl.GetIntegerv(GL_VIEWPORT, viewport);
    gl.ClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    // Only the first nrBuffers entries that also exist in ring are cleared, colour only; a
    // negative nrBuffers clears none.
    for (size_t i = 0; i < ring.size() && i < size_t(nrBuffers < 0 ? 0 : nrBuffers); ++i) {
        FxTarget& t = ring[i];
        if (!t.framebuffer) continue;
        gl.BindFramebuffer(GL_FRAMEBUFFER, t.framebuffer);
        gl.Viewport(0, 0, t.size, t.size);
        gl.Clear(GL_COLOR_BUFFER_BIT);
    }
    // The caller's framebuffer, renderbuffer and viewport come back as they were.
    gl.BindFramebuffer(GL_FRAMEBUFFER, GLuint(framebuffer));
    gl.BindRenderbuffer(GL_RENDERBUFFER, GLuint(renderbuffer));
    gl.Viewport(viewport[0], viewport[1], viewport[2], viewport[3]);
}
