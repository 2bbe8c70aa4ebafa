// Drawing of QuadGraphics: the layout pass of render pass 0 (text textures,
// then every active quad solved and published as an outlet), the draw of
// the quads from the shared mesh in the screen list, the text textures and
// the pulse clock.
#include <cmath>

#include "core/Log.h"
#include "gl/GLContext.h"
#include "gl/GLFunctions.h"
#include "gl/GLPipelineState.h"
#include "gl/Texture.h"
#include "graphics/QuadGraphics.h"
#include "graphics/RenderInfo.h"
#include "graphics/VertexDraw.h"
#include "system/System.h"

namespace {

// Converts a quad's texRot from degrees to radians when the texture matrix is built in drawQuad.
const double kPi = 3.14159265358979323846;

// The outlets a text quad is solved against: none.
const ScreenLayout::Outlets& noOutlets() {
    // Text quads are solved against an empty table, so any rule that names another quad finds no
    // rectangle and the text size depends only on the quad's own rules and the screen.
    static const ScreenLayout::Outlets empty;
    return empty;
}

// Raises v to the eleventh power with three squarings (v², v⁴, v⁸) and two multiplies. The odd
// power keeps the sign and flattens everything away from ±1: sin = 0.9 gives about 0.314, sin =
// 0.5 gives about 0.0005.
double power11(double v) {
    double v2 = v * v, v4 = v2 * v2, v8 = v4 * v4;
    return v8 * v2 * v;
}

}  // namespace

// Reads effectiveScale, so it must run after renderCallback has refreshed that value for the
// frame. width and height are the render info's aspect factors, and pixelWidth and pixelHeight are
// the real screen size.
ScreenLayout::Screen QuadGraphics::screenOf(RenderInfo& renderInfo) const {
    ScreenLayout::Screen screen;
    screen.pixelWidth = renderInfo.screenWidth();
    screen.pixelHeight = renderInfo.screenHeight();
    screen.scale = effectiveScale;
    screen.width = renderInfo.aspectFactors()[0];
    screen.height = renderInfo.aspectFactors()[1];
    return screen;
}

// Prepares the outlet table for this frame's publishing so that an unchanged set of names costs no
// allocation. When the set of names differs, the table is emptied and, unless a layout manager
// runs it, lastPublished is emptied too so renderCallback records the new order.
void QuadGraphics::resetOutlets() {
    if (layoutManaged) {
        // The manager publishes the active quads again in its pass: while
        // the table holds exactly their names, the rectangles are zeroed in
        // place (reading like absent names until then), so that a static
        // layout allocates nothing.
        size_t kept = 0;
        for (const RefPtr<Quad>& q : quads) {
            if (!isLayoutActive(*q)) continue;
            if (auto* entry = outlets.find(q->name)) {
                entry->value = Rect();
                ++kept;
            }
        }
        if (kept != outlets.size()) outlets.clear();
        return;
    }
    // The table can only be reused if it still holds as many names as the last publish left in it.
    bool same = !layoutManaged && outlets.size() == lastOutletCount;
    size_t n = 0;
    // Walks the active quads in list order against lastPublished, pointer by pointer. The first
    // mismatch makes the loop stop on its next turn.
    for (const RefPtr<Quad>& q : quads) {
        if (!same) break;
        if (!isLayoutActive(*q)) continue;
        same = n < lastPublished.size() && lastPublished[n] == q.get() && outlets.contains(q->name);
        ++n;
    }
    // The check on n also catches the case where fewer quads are active now than were published
    // last time.
    if (same && n == lastPublished.size()) {
        // The same names are published again: zero every rectangle, which
        // reads like an absent name until its quad is solved.
        for (auto& entry : outlets) entry.value = Rect();
        return;
    }
    // An empty lastPublished is the signal at rebuild below to record the publishing order again.
    outlets.clear();
    lastPublished.clear();
}

// Does work only on pass 0, and the order of steps matters. The scale change is handled first,
// then the screen is read. After that the outlets are reset, every text texture is laid out, and
// only then are the quads solved, so text sizes exist before any rectangle is published.
void QuadGraphics::renderCallback(int pass, RenderInfo& renderInfo) {
    if (pass != 0) return;
    // scaleChanged is raised by the globalScale and fontScale bindings. Every text texture was
    // rendered at the old scale, so each one is marked for re-rendering.
    if (scaleChanged) {
        for (RefPtr<Quad>& q : quads) q->textDirty = true;
        scaleChanged = false;
    }
    effectiveScale = renderInfo.screenScale() * globalScale;
    const ScreenLayout::Screen screen = screenOf(renderInfo);
    resetOutlets();

    // A screen with no width or pixels gives no usable text bounds, and layoutText divides by
    // screen.height, so text layout waits for a real screen.
    if (screen.width > 0.0f && screen.pixelWidth > 0) {
        for (size_t i = 0; i < quads.size(); ++i) {
            // Keeps a counted reference to the quad for the whole of its text layout.
            RefPtr<Quad> hold = quads[i];
            layoutText(*hold, screen);
        }
    }

    // A managed layout is solved and published by its manager, not here.
    if (layoutManaged) return;
    // lastPublished is filled only after resetOutlets has emptied it; otherwise the stored order
    // is still valid.
    bool rebuild = lastPublished.empty();
    for (RefPtr<Quad>& q : quads) {
        if (!isLayoutActive(*q)) continue;
        // Quads are solved in list order. A rule that names a later quad reads that quad's zeroed
        // or absent rectangle, so a quad should only reference quads that come before it.
        ScreenLayout::solve(*q, screen, outlets, q->layoutResult);
        outlets.set(q->name, q->layoutResult.rect);
        if (rebuild) lastPublished.push_back(q.get());
    }
    // Stored so the next resetOutlets can tell whether the table still holds exactly these names.
    lastOutletCount = outlets.size();
}

// Re-renders a quad's text only when it is marked dirty or the screen's pixel width has changed.
// It solves a copy of the quad to find the size limit, and a textWidth of -1 switches text layout
// off for the quad.
void QuadGraphics::layoutText(Quad& quad, const ScreenLayout::Screen& screen) {
    bool active = (opacity > 0.0f && quad.opacity > 0.0f) || quad.placeholder || placeholder;
    if (!quad.visible || !active) return;
    if (quad.text.isEmpty() && quad.textKey.isEmpty()) return;
    if (quad.textWidth == -1) return;
    if (!quad.textDirty && quad.textWidth == screen.pixelWidth) return;

    quad.textWidth = screen.pixelWidth;
    quad.solvedWidth = -1.0f;
    quad.solvedHeight = -1.0f;
    quad.texWidth = 0;
    quad.texHeight = 0;
    quad.texScale = 1.0f;
    // The copy is solved with no outlets so that the quad's own solved sizes and layout result
    // stay untouched, and the scratch result is thrown away.
    ScreenLayout copy = quad;
    ScreenLayout::Result scratch;
    ScreenLayout::solve(copy, screen, noOutlets(), scratch);
    int maxWidth = -1, maxHeight = -1;
    // A solved width below 1 truncates to 0 and falls through to the height. For example, a solved
    // height of 0.1 on a 1920-pixel screen with height factor 1.78 gives a maxHeight of 107
    // pixels. A width of 1.0 on a 1080-pixel screen gives a maxWidth of 1080.
    if (truncateToInt(copy.solvedWidth) >= 1) {
        maxWidth = truncateToInt(double(copy.solvedWidth) * screen.pixelWidth);
    } else if (copy.solvedHeight > 0.0f) {
        maxHeight = truncateToInt(double(copy.solvedHeight) * screen.pixelHeight / screen.height);
    }
    // A limit left at -1 means that axis is not bounded.
    renderQuadText(quad, maxWidth, maxHeight, effectiveScale);
    quad.textDirty = false;
}

// Each call makes a new texture and replaces quad.texture with it. The texture size and aspect are
// then taken from what was actually rendered.
void QuadGraphics::renderQuadText(Quad& quad, int maxWidth, int maxHeight, float scale) {
    if (!glContext) return;
    // Activation asks with -1; a scale that is not positive counts as 1,
    // so the text's scale and the quad's texture scale stay positive.
    if (!(scale > 0.0f)) scale = 1.0f;
    RefPtr<Texture> t(new Texture(glContext, GL_TEXTURE_2D));
    t->bind(GL_TEXTURE0);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // Single-channel alpha text is used only outside a core profile, and only when both textured
    // programs can tint it through u_color; otherwise the text is RGBA.
    const bool alphaText =
        !glContext->capabilities().coreProfile && quadTexProgram.u_color.isValid() && texOpProgram.u_color.isValid();
    t->pixelFormat = alphaText ? GL_ALPHA : GL_RGBA;
    t->pixelType = GL_UNSIGNED_BYTE;
    t->hasAlpha = true;
    t->system = system.get();

    const Vec4f& c = quad.color;
    // Packs the four components as bytes with x in the top byte. For example, (1, 0.5, 0, 1) packs
    // to 0xFF7F00FF.
    uint32_t colour = uint32_t(c.x * 255.0f) << 24 | uint32_t(c.y * 255.0f) << 16 | uint32_t(c.z * 255.0f) << 8 |
                      uint32_t(c.w * 255.0f);
    int align = quad.textAlign == "center" ? kTextCentered : quad.textAlign == "right" ? kTextRight : 0;
    String text = quad.text;
    // The resource key is looked up only when no literal text is given.
    if (text.isEmpty() && system) text = system->getString(quad.textKey);

    // An explicit fontSize wins. Otherwise the size is 70% of maxHeight divided by the effective
    // scale, and auto-size is requested: maxHeight 100 at scale 2 gives 35. With neither, the size
    // stays 20.
    int size = 20;
    if (quad.fontSize >= 0.0f) {
        size = truncateToInt(quad.fontSize);
    } else if (maxHeight >= 1) {
        const double divisor = effectiveScale > 0.0f ? double(effectiveScale) : 1.0;
        size = truncateToInt(double(maxHeight) * 0.7 / divisor);
        align += kTextAutoSize;
    }
    // A limit must be -1 or from 1 to 19999. A limit such as 0 or 20000 replaces the text with a
    // single space in an 8×8 box.
    auto inRange = [](int limit) { return limit == -1 || (limit >= 1 && limit <= 19999); };
    if (!inRange(maxWidth) || !inRange(maxHeight)) {
        text = " ";
        maxWidth = 8;
        maxHeight = 8;
    }
    int w = 0, h = 0;
    const float offsets[2] = {quad.textOffset.x, quad.textOffset.y};
    t->renderText(text, quad.font, size, colour, offsets, fontScale * scale, align, quad.mayShrink, &w, &h, maxWidth,
                  maxHeight);
    // The texture was rendered at scale times its size, so texScale undoes that: scale 2 gives
    // 0.5.
    quad.texScale = 1.0f / scale;
    quad.texWidth = w;
    quad.texHeight = h;
    // A zero-width render keeps the previous aspect instead of dividing by zero.
    if (w > 0) quad.aspect = float(h) / float(w);
    quad.texture = t;
}

// Records the screen aspect even when the object is masked out. Transparency flags are recomputed
// lazily, only after an opacity binding has changed.
void QuadGraphics::render(RenderInfo& renderInfo) {
    screenAspect = renderInfo.aspectFactors()[1];
    if ((uint32_t(renderMask) & renderInfo.fileMask) == 0) return;
    if (opacityChanged) {
        updateTransparency();
        opacityChanged = false;
    }
    if (!visible || allTransparent || opacity == 0.0f || !glContext) return;

    GLPipelineState state;
    state.setDepthTest(false);
    // drawQuad raises contentBottom to the lowest bottom edge of the non-floating quads drawn this
    // frame.
    contentBottom = 0.0f;
    for (RefPtr<Quad>& q : quads) {
        if (!q->visible || q->opacity == 0.0f) continue;
        drawQuad(*q, renderInfo, state);
    }
}

// A textured quad uses quadTexProgram while allOpaque holds and texOpProgram otherwise; an
// untextured quad uses colorOpProgram. Every uniform is set again for each quad, because the
// programs are shared by all quads.
void QuadGraphics::drawQuad(Quad& quad, RenderInfo& renderInfo, GLPipelineState& state) {
    const bool texturedQuad = bool(quad.texture);
    QuadProgramBinding& p = texturedQuad ? (allOpaque ? quadTexProgram : texOpProgram) : colorOpProgram;
    // Without a program, or a textured quad on the untextured mesh, there
    // is nothing that could draw the quad.
    if (!p.usable() || (texturedQuad && floatsPerVertex < 5)) return;
    p.program->use();

    // The quads share the record: the attributes of the quad before (its
    // program may read others) are dropped, and the textures are bound
    // below, past the record.
    for (VertexAttribState& a : state.attributes) a.enabled = false;
    // Textures are bound directly below, so none carried over from the previous quad may remain in
    // the state.
    state.textures.clear();
    if (texturedQuad) {
        p.u_sampler.set(0);
        if (dynamicTexture) p.u_dynSampler.set(1);
    }
    p.u_fxTransform.set(quad.fxMatrix);
    p.u_fxValue.set(quad.fxValue);
    p.u_viewportSize.set(Vec2f(float(renderInfo.screenWidth()), float(renderInfo.screenHeight())));
    state.setBlend(needsBlending);
    if (needsBlending) state.setBlendFunc(quad.blendSrc, quad.blendDst);

    // globalOffset.y is given in screen-height units and is scaled by the aspect factor. Floating
    // quads ignore the scroll offset.
    const float H = renderInfo.aspectFactors()[1];
    float tx = globalOffset.x, ty = globalOffset.y * H;
    if (!quad.floating) {
        tx += scrollOffset.x;
        ty += scrollOffset.y;
    }
    // Screen matrix, then the object translation with the quad's layer as depth, then the quad's
    // own layout transform.
    p.u_transform.set(renderInfo.screenMatrix() * Mat4f::translation(Vec3f(tx, ty, quad.layer)) *
                      quad.layoutResult.transform);
    const Rect& rect = quad.layoutResult.rect;
    if (!quad.floating && rect.position.y + rect.size.y > contentBottom) contentBottom = rect.position.y + rect.size.y;
    const Vec4f& c = quad.color;
    // The colour's x component acts as alpha and is moved last, multiplied by both opacities:
    // colour (0.5, 1, 0, 0) with quad opacity 0.5 gives (1, 0, 0, 0.25).
    p.u_color.set(Vec4f(c.y, c.z, c.w, c.x * opacity * quad.opacity));

    if (texturedQuad) {
        p.u_opacity.set(opacity * quad.opacity);
        const Vec4f& r = quad.texRect;
        // A program with u_texTransform gets the texture rectangle's centre and half size: a rect
        // of (0.1, 0.2, 0.4, 0.6) gives (0.3, 0.5, 0.2, 0.3).
        if (p.u_texTransform.isValid()) {
            p.u_texTransform.set(
                Vec4f(float(double(r.x) + double(r.z) / 2), float(double(r.y) + double(r.w) / 2), r.z / 2, r.w / 2));
        } else if (p.u_texMatrix.isValid() && p.u_texTranslate.isValid()) {
            // Otherwise the texture coordinates are rotated by texRot and scaled by half the
            // layout's uv scale.
            const float sx = quad.layoutResult.uvScale.x * 0.5f, sy = quad.layoutResult.uvScale.y * 0.5f;
            const double a = double(quad.texRot) / 180.0 * kPi;
            const float cs = float(std::cos(a)), sn = float(std::sin(a));
            p.u_texMatrix.set(Mat2f(sx * cs, sx * sn, -sy * sn, sy * cs));
            if (quad.clipToScreenSize) {
                p.u_texPreTranslate.set(Vec2f(0.5f, 0.5f));
                p.u_texTranslate.set(
                    Vec2f((r.x + quad.layoutResult.uvOffset.x) / sx, (r.y + quad.layoutResult.uvOffset.y) / sy));
            } else {
                p.u_texPreTranslate.set(Vec2f(r.x + 0.5f, r.y + 0.5f));
                p.u_texTranslate.set(Vec2f(0.0f, 0.0f));
            }
        }
    }
    // The clip rectangle comes from this frame's outlets and is sent as distances from each screen
    // edge. A clip at (0.1, 0.2) of size (0.5, 0.4) with H = 1 gives (0.2, 0.8, 0.4, 0.8). An
    // unclipped quad sends all zeros.
    if (p.u_screenClip.isValid()) {
        if (!quad.clippedBy.isEmpty()) {
            const Rect clip = outlets[quad.clippedBy];
            const float x = clip.position.x, y = clip.position.y, w = clip.size.x, h = clip.size.y;
            p.u_screenClip.set(Vec4f(2 * x, 2 - 2 * (x + w), 2 * y / H, 2 - 2 * (y + h) / H));
        } else {
            p.u_screenClip.set(Vec4f(0.0f, 0.0f, 0.0f, 0.0f));
        }
    }

    // The object's own texture goes to unit 0 for untextured quads, and to unit 1 for dynamic
    // texturing when it differs from the quad's texture.
    if (texturedQuad)
        quad.texture->bind(GL_TEXTURE0);
    else if (texture)
        texture->bind(GL_TEXTURE0);
    if (dynamicTexture && texture && texture.get() != quad.texture.get()) texture->bind(GL_TEXTURE1);

    if (p.u_pulseColor.isValid()) {
        if (quad.pulse) {
            // v is |sin¹¹(t) + sin¹¹(t − 1)| with t = 3·time. This gives a short double flash that
            // peaks near 1 when sin t reaches ±1 and is close to 0 for most of each cycle.
            const double t = double(time) * 3.0;
            const float v = float(std::fabs(power11(std::sin(t)) + power11(std::sin(t - 1.0))));
            p.u_pulseColor.set(Vec4f(0.25f * v, 0.25f * v, 0.35f * v, 0.0f));
        } else {
            p.u_pulseColor.set(Vec4f(0.0f, 0.0f, 0.0f, 0.0f));
        }
    }
    // On the context's default vertex array, the layout described on every
    // draw. The fx coordinates exist only in a 7-float mesh.
    VertexDraw(vertexBuffer, indexBuffer, floatsPerVertex * 4)
        .attribute(p.a_vertex, 3, 0)
        .attribute(texturedQuad ? &p.a_texCoord : nullptr, 2, kTexCoordOffset)
        .attribute(floatsPerVertex == 7 ? &p.a_fxCoord : nullptr, 2, kFxCoordOffset)
        .elements(GLenum(drawMode), indexCount, GL_UNSIGNED_SHORT)
        .draw(glContext, state, "QuadGraphics");
}
