#pragma once
// FxBuffer: square off-screen render targets with a two-pass separable blur
// and a compositing draw. A caller captures something into the buffer
// (begin, draw, end), blurs it (blur) and draws the blurred image back over
// the frame or onto a quad in the scene (draw).
//
// Mode 1 (bloom) captures into one target; mode 2 (afterglow) captures into
// a ring of past frames that the owner accumulates before blurring. The
// blur programs are generated as text at create time, with the tap offsets
// and weights written into the source as literals; only the compositing
// program ("common:fader") comes from the resource package.
//
// Every GL object the buffer makes is its own and goes with it. A GL
// context must be current from construction to destruction.
#include <cstdint>

#include "Mat4f"
#include "RefPtr"
#include "String"
#include "Vector"
#include "gl/GLBuffer.h"
#include "gl/GLDefs.h"
#include "gl/GLVertexArray.h"
#include "gl/ShaderAttribute.h"
#include "gl/Uniform.h"

class GLContext;
class GLPipelineState;
class RenderInfo;
class ShaderProgram;
class System;
class Texture;

// One render target: a framebuffer with a colour texture and a depth
// renderbuffer of one square size.
struct FxTarget {
    GLuint framebuffer = 0;
    GLuint depthRenderbuffer = 0;
    RefPtr<Texture> texture;
    int size = 0;
    // False when GL did not accept the framebuffer as complete.
    bool complete = false;
};

// The compositing program and its handles.
struct FaderProgram {
    RefPtr<ShaderProgram> program;
    ShaderAttribute vertex;
    ShaderAttribute texCoord;
    Uniform<Mat4f> viewProj;  // optional
    Uniform<float> fade;
    Uniform<int> sampler;
};

// One generated blur program and its handles.
struct BlurProgram {
    RefPtr<ShaderProgram> program;
    ShaderAttribute vertex;
    ShaderAttribute texCoord;
    Uniform<int> sampler;
    Uniform<float> blurSize;  // optional
};

// The three sources of one blur pair.
struct BlurSources {
    String vertex;
    String horizontal;
    String vertical;
};

class FxBuffer {
public:
    static constexpr int kBloom = 1;
    static constexpr int kAfterglow = 2;
    // The widest blur kernel, 2 x 256 + 1 taps per pass: twice the widest
    // one used (the engine's reflector blobs, 128).
    static constexpr int kMaxKernel = 256;
    // The quad: 6 vertices of x, y, z, u, v.
    static constexpr int kStride = 20;
    static constexpr int kTexCoordOffset = 12;
    // Attribute locations every program of the buffer is linked with, so
    // that one vertex-array object serves them all.
    static constexpr GLuint kVertexLocation = 0;
    static constexpr GLuint kTexCoordLocation = 1;

    // Creates the quad's buffer name at once.
    FxBuffer();
    ~FxBuffer();
    FxBuffer(const FxBuffer&) = delete;
    FxBuffer& operator=(const FxBuffer&) = delete;

    // Builds the targets and programs; size is rounded down to a power of
    // two. Returns 0. The buffer stays inactive (begin, blur, end and draw
    // do nothing) when the fader program cannot be had or a target is not
    // complete.
    int create(System* system, GLContext* context, unsigned size, int bloomKernel, int afterglowKernel,
               float bloomFactor, float afterglowFactor, bool alpha);
    // create spread over calls, for an owner that makes its buffer over
    // several frames: prepare takes create's arguments and makes nothing;
    // each makeStep then makes the next piece in create's order (the two
    // targets, the fader, each of the four blur programs) and returns true
    // once the buffer is complete. Without a context prepare completes it
    // at once, inactive.
    void prepare(System* system, GLContext* context, unsigned size, int bloomKernel, int afterglowKernel,
                 float bloomFactor, float afterglowFactor, bool alpha);
    bool makeStep();
    bool complete() const { return nextStep >= kSteps; }
    // Makes one target of size x size; RGBA 8-bit with alpha, else RGB 5-6-5.
    // The framebuffer and renderbuffer bindings are left as they were.
    static void initTarget(FxTarget& target, GLContext* context, int size, bool alpha);

    // Saves the bound framebuffer, renderbuffer and viewport, binds the
    // capture target (the ring entry in afterglow mode) and clears it.
    void begin();
    // Binds the target and its whole viewport and clears colour and depth
    // to transparent black.
    static void bindAndClear(const FxTarget& target);
    // Restores what begin saved.
    void end();
    // The two blur passes; leaves the result target bound.
    void blur(RenderInfo& info);
    // Draws the result texture on the quad transformed by viewProj, scaled
    // by fade; additive unless opaque. Advances the ring clock.
    void draw(RenderInfo& info, const Mat4f& viewProj, bool depthTest, bool opaque, float fade);
    // Clears the first nrBuffers ring targets to transparent black.
    void clearRing();

    // The largest power of two not above requested (0 for 0).
    static int powerOfTwoBelow(unsigned requested);
    // The vertex, horizontal and vertical sources of a blur of 2 x kernel
    // taps weighted with factor.
    static BlurSources blurSources(int kernel, float factor);
    // The kernel, lowered to kMaxKernel with a log line when above it.
    static int limitKernel(const char* which, int kernel);
    // The log text of a framebuffer status; null for a complete one.
    static const char* framebufferStatusText(GLenum status, String& scratchText);

    GLContext* context = nullptr;
    int mode = kBloom;
    bool alpha = false;
    RefPtr<FaderProgram> fader;
    RefPtr<BlurProgram> bloomHorizontal;
    RefPtr<BlurProgram> bloomVertical;
    RefPtr<BlurProgram> afterglowHorizontal;
    RefPtr<BlurProgram> afterglowVertical;
    int size = 0;
    int nrBuffers = 8;
    int framesDelay = 2;
    float afterglowStrength = 0.2f;
    int ringIndex = 0;
    int frameCount = 0;
    Vector<FxTarget, 10> ring;
    FxTarget accumulation;
    FxTarget scratch;
    FxTarget result;
    GLint savedViewport[4] = {0, 0, 0, 0};
    GLint savedFramebuffer = 0;
    GLint savedRenderbuffer = 0;
    int bloomKernel = 0;
    int afterglowKernel = 0;
    float bloomFactor = 0.0f;
    float afterglowFactor = 0.0f;
    bool active = false;
    GLVertexBuffer quadBuffer;
    // Made by the first pass that draws; shared by every pass.
    GLVertexArray vertexArray;

    // Draws the quad with state, whose program is in use; the owner draws
    // its own passes over the targets (the afterglow ring) with it.
    void drawQuad(GLPipelineState& state, const ShaderAttribute& vertex, const ShaderAttribute& texCoord);

private:
    // The pieces makeStep makes, one a call.
    enum Step { kTargets, kFader, kBloomHorizontal, kBloomVertical, kAfterglowHorizontal, kAfterglowVertical, kSteps };

    RefPtr<BlurProgram> makeBlurProgram(System* system, const String& vertex, const String& fragment);
    // The blur program of one step, from the sources of its kernel.
    RefPtr<BlurProgram> makeBlurStep(bool bloom, bool horizontal);
    void blurPass(const FxTarget& source, int targetSize, bool horizontal);
    void uploadQuad();
    static void releaseTarget(FxTarget& target);

    // The system prepare was given, for the programs of the steps.
    System* preparedSystem = nullptr;
    int nextStep = kSteps;
};
