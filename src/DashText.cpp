/*
 * Draws one line of text as textured quads cut from a glyph grid, in two forms: a plain line
 * placed by a matrix, optionally over a band, and the announcer's banner, which types itself out
 * under a blinking cursor. The constructor derives every size from the character width, spacing,
 * grid and viewport. The layout methods fill vertex and index arrays in memory, and build or
 * buildBanner uploads them into GL buffers. render also depends on animate advancing elapsed and
 * revealed, and on layoutBanner having set position and the cursor mesh.
 */
#include "DashText.h"

#include <cmath>

#include "QuadBatch.h"
#include "core/Log.h"
#include "gl/GLContext.h"
#include "gl/GLFunctions.h"
#include "gl/GLPipelineState.h"
#include "gl/Texture.h"
#include "gl/UniformSet.h"
#include "graphics/RenderInfo.h"
#include "graphics/VertexDraw.h"

namespace {

const String kTransform("u_transform");
const String kSampler("u_sampler");
const String kColor("u_color");
const String kVertex("a_vertex");
const String kTexcoord("a_texcoord");

// Four vertices per character must stay addressable by 16-bit indices.
const int kMaxGlyphs = 65536 / 4;

const float kPi = 3.14159265358979f;

// The banner's band runs across the whole screen over the level: it darkens
// the scene behind the letters by half rather than blotting it out.
const float kBannerBandOpacity = 0.5f;

}  // namespace

RefPtr<UniformSet> DashText::makeTextProgram(System* system, GLContext* context, const String& program,
                                             bool optionalVertex) {
    RefPtr<UniformSet> set(new UniformSet(system, context, program));
    set->addMat4UniformByName(kTransform, false)
        .addIntUniformByName(kSampler, false)
        .addVec4UniformByName(kColor, false)
        .addAttributeByName(kVertex, optionalVertex)
        .addTexCoordAttributeByName(kTexcoord, false);
    return set;
}

// Cells count row by row: A to Z are 0 to 25 in either case, 0 to 9 are 26 to 35, then the six
// marks are 36 to 41. Example: 'q' and 'Q' both give 16, and '7' gives 33.
int DashText::cellOf(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a';
    if (c >= '0' && c <= '9') return 26 + (c - '0');
    switch (c) {
        case '.':
            return 36;
        case '-':
            return 37;
        case '!':
            return 38;
        case '_':
            return 39;
        case ' ':
            return 40;
        case '?':
            return 41;
        default:
            return -1;
    }
}

float DashText::fittedCharWidth(const String& text, float charWidth, float spacing, float maxWidth) {
    int n = int(text.length());
    if (n > kMaxGlyphs) n = kMaxGlyphs;
    // The width of the line is n widths less one gap of spacing widths.
    float units = float(n) - spacing;
    // If the count is not above the spacing, or maxWidth is non-positive or NaN, charWidth comes
    // back unchanged.
    if (!(units > 0.0f) || !(maxWidth > 0.0f)) return charWidth;
    // Example: with spacing 0.2 and maxWidth 1.9, "HELLO" gives 4.8 units and 0.396, so a
    // charWidth of 0.1 stays. Forty characters give 39.8 units and about 0.048, which replaces
    // 0.1.
    float fitted = maxWidth / units;
    return fitted < charWidth ? fitted : charWidth;
}

DashText::DashText(const RefPtr<Texture>& fontTexture, const RefPtr<UniformSet>& textSet,
                   const RefPtr<UniformSet>& bandSet, const String& line, const Vec2f* gridSize, float advanceWidth,
                   float spacingFactor, float showTime, const Vec2f* viewportFactors, GLContext* glContext)
    : spacing(spacingFactor),
      charWidth(advanceWidth),
      context(glContext),
      text(line),
      textProgram(textSet),
      bandProgram(bandSet),
      font(fontTexture),
      grid(gridSize ? *gridSize : Vec2f()),
      viewport(viewportFactors ? *viewportFactors : Vec2f()),
      showDuration(showTime) {
    // At least one cell, and few enough that cell numbers stay integers.
    validGrid = grid.x >= 1.0f && grid.y >= 1.0f && grid.x <= 4096.0f && grid.y <= 4096.0f;
    cellSize = validGrid ? Vec2f(1.0f / grid.x, 1.0f / grid.y) : Vec2f();
    // aspect combines the screen's height / width with the grid's rows / columns, and charHeight
    // is charWidth divided by it. Example: a 16:9 ratio of 0.5625 and an 8 x 7 grid give an aspect
    // of about 0.49, so a charWidth of 0.1 gives a charHeight of about 0.2.
    aspect = viewport.x != 0.0f && grid.x != 0.0f ? (viewport.y / viewport.x) * (grid.y / grid.x) : 0.0f;
    if (!validGrid) logError("DashText \"%s\": the glyph grid %g x %g has no cells", text.c_str(), grid.x, grid.y);
    // Without a usable aspect the glyphs are flat rather than NaN.
    charHeight = aspect > 0.0f && std::isfinite(aspect) ? charWidth / aspect : 0.0f;
    // gap and glyphWidth sum to charWidth, so an ordinary character advances exactly charWidth.
    // Example: charWidth 0.1 and spacing 0.2 give a gap of 0.02 and a glyph quad 0.08 wide.
    gap = spacing * charWidth;
    glyphWidth = charWidth - spacing * charWidth;
}

DashText::~DashText() {}

int DashText::glyphCount() const {
    int n = int(text.length());
    return n > kMaxGlyphs ? kMaxGlyphs : n;
}

// '!' and '.' advance by the gap plus a third of the glyph width, about 0.047 instead of 0.1 in
// the example above. Their quads stay the full glyphWidth wide.
float DashText::advance(char c) const { return c == '!' || c == '.' ? gap + glyphWidth / 3.0f : gap + glyphWidth; }

// Counts every character at the full charWidth, narrow marks included, less the trailing gap.
float DashText::width() const { return float(glyphCount()) * charWidth - gap; }

Vec2f DashText::cellCorner(char c) const {
    int k = cellOf(c);
    if (k < 0 || !validGrid) {
        if (k < 0) logError("Unable to create a texture origo for \"%c\"", c);
        return Vec2f(-1.0f, -1.0f);
    }
    // Example: with 8 columns, cell 16 ('Q') is column 0, row 2, giving (0, 2/7) on an 8 x 7 grid.
    int columns = int(grid.x);
    return Vec2f(float(k % columns) / grid.x, float(k / columns) / grid.y);
}

void DashText::appendGlyph(Vector<GlyphVertex>& out, Vector<uint16_t>& idx, float x, float y, const Vec2f& uv) const {
    // b is the number of vertices already present; with at most 16384 characters the largest index
    // is 65535. Vertices run bottom-left, bottom-right, top-right, top-left. The bottom takes the
    // cell's lower texture edge, uv.y + cellSize.y, because rows grow downwards in the sheet.
    uint16_t b = uint16_t(out.size());
    out.push_back(GlyphVertex{x, y, uv.x, uv.y + cellSize.y});
    out.push_back(GlyphVertex{x + glyphWidth, y, uv.x + cellSize.x, uv.y + cellSize.y});
    out.push_back(GlyphVertex{x + glyphWidth, y + charHeight, uv.x + cellSize.x, uv.y});
    out.push_back(GlyphVertex{x, y + charHeight, uv.x, uv.y});
    const uint16_t quad[6] = {b, uint16_t(b + 1), uint16_t(b + 2), uint16_t(b + 2), uint16_t(b + 3), b};
    for (uint16_t i : quad) idx.push_back(i);
}

void DashText::layoutGlyphs(const Vec2f& p, int align) {
    int n = glyphCount();
    if (n < int(text.length())) logError("DashText: a text of %d characters is cut to %d", int(text.length()), n);
    position = p;
    // Centring uses the line width without its trailing gap; right alignment subtracts the full n
    // x charWidth. Example: five characters with charWidth 0.1 and gap 0.02 start at -0.24 when
    // centred on 0 and at -0.5 when right-aligned to 0.
    if (align == 1) position.x = p.x - (float(n) * charWidth - gap) / 2.0f;
    if (align == 2) position.x = p.x - float(n) * charWidth;
    glyphVertices.clear();
    glyphIndices.clear();
    float x = position.x;
    const char* s = text.c_str();
    for (int i = 0; i < n; ++i) {
        appendGlyph(glyphVertices, glyphIndices, x, position.y, cellCorner(s[i]));
        x += advance(s[i]);
    }
}

void DashText::layoutBand() {
    bandVertices.clear();
    bandIndices.clear();
    // An empty text leaves no band, and drawBand then draws nothing.
    if (glyphVertices.empty()) return;
    const GlyphVertex& first = glyphVertices[0];
    const GlyphVertex& last = glyphVertices.last();
    // The first vertex is the first glyph's bottom-left and the last vertex is the last glyph's
    // top-left, so adding glyphWidth gives the right edge. The band spans exactly the line's
    // height, in the vertex order bottom-left, bottom-right, top-left, top-right.
    float x0 = first.x, y0 = first.y, x1 = last.x + glyphWidth, y1 = last.y;
    bandVertices.push_back(Vec2f(x0, y0));
    bandVertices.push_back(Vec2f(x1, y0));
    bandVertices.push_back(Vec2f(x0, y1));
    bandVertices.push_back(Vec2f(x1, y1));
    const uint16_t idx[6] = {0, 1, 2, 2, 1, 3};
    for (uint16_t i : idx) bandIndices.push_back(i);
}

void DashText::layoutBanner() {
    int n = glyphCount();
    // bannerY is measured up from the screen's bottom edge at clip -1.
    float y = bannerY - 1.0f;
    layoutGlyphs(Vec2f(0.0f, y), 1);
    // render starts its cursor from this position.
    position = Vec2f(-(float(n) * charWidth) / 2.0f, y);

    bandVertices.clear();
    bandIndices.clear();
    // The band spans the full clip width and reaches 0.01 below and above the line.
    bandVertices.push_back(Vec2f(-1.0f, y - 0.01f));
    bandVertices.push_back(Vec2f(1.0f, y - 0.01f));
    bandVertices.push_back(Vec2f(1.0f, y + charHeight + 0.01f));
    bandVertices.push_back(Vec2f(-1.0f, y + charHeight + 0.01f));
    const uint16_t idx[6] = {0, 1, 2, 2, 3, 0};
    for (uint16_t i : idx) bandIndices.push_back(i);

    cursorVertices.clear();
    cursorIndices.clear();
    // The cursor is one '_' glyph at the origin; render moves it with a translation.
    appendGlyph(cursorVertices, cursorIndices, 0.0f, 0.0f, cellCorner('_'));

    // Typing takes 0.05 s per character. Example: 20 characters type in 1.0 s, so a showDuration
    // of 2 becomes 2.5. A negative showDuration, which animate treats as endless, is left alone.
    typingDuration = float(n) * 0.05f;
    if (showDuration > 0.0f && showDuration < typingDuration + 1.5f) showDuration = typingDuration + 1.5f;
}

void DashText::upload(Mesh& mesh, const void* vertices, size_t vertexBytes, const uint16_t* indices, size_t count) {
    // Buffers are created on the first upload and reused afterwards, and each upload replaces
    // their whole contents. If creating them leaves either buffer empty, the upload is dropped.
    if (!context || count == 0) return;
    if (mesh.vertices.isEmpty()) mesh.vertices.create();
    if (mesh.indices.isEmpty()) mesh.indices.create();
    if (mesh.vertices.isEmpty() || mesh.indices.isEmpty()) return;
    mesh.vertices.bind(context);
    gl.BufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertexBytes), vertices, GL_STATIC_DRAW);
    mesh.indices.bind(context);
    gl.BufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(count * sizeof(uint16_t)), indices, GL_STATIC_DRAW);
}

void DashText::build(const Vec2f& p, int align, bool band) {
    layoutGlyphs(p, align);
    upload(glyphMesh, glyphVertices.begin(), glyphVertices.size() * sizeof(GlyphVertex), glyphIndices.begin(),
           glyphIndices.size());
    // layoutBand reads glyphVertices, so it has to follow layoutGlyphs.
    if (band) {
        layoutBand();
        upload(bandMesh, bandVertices.begin(), bandVertices.size() * sizeof(Vec2f), bandIndices.begin(),
               bandIndices.size());
    }
}

void DashText::buildBanner() {
    layoutBanner();
    upload(glyphMesh, glyphVertices.begin(), glyphVertices.size() * sizeof(GlyphVertex), glyphIndices.begin(),
           glyphIndices.size());
    upload(bandMesh, bandVertices.begin(), bandVertices.size() * sizeof(Vec2f), bandIndices.begin(),
           bandIndices.size());
    upload(cursorMesh, cursorVertices.begin(), cursorVertices.size() * sizeof(GlyphVertex), cursorIndices.begin(),
           cursorIndices.size());
}

bool DashText::animate(float dt) {
    elapsed += dt;
    int n = glyphCount();
    // Typing starts after 0.5 s and reveals characters linearly over typingDuration. Example: 20
    // characters, a typingDuration of 1.0 and an elapsed time of 1.0 give int(20 x 0.5 / 1.0) = 10
    // revealed. A zero typingDuration reveals everything at once.
    if (elapsed < 0.5f)
        revealed = 0;
    else if (elapsed > 0.5f + typingDuration)
        revealed = n;
    else
        revealed = typingDuration > 0.0f ? int(float(n) * (elapsed - 0.5f) / typingDuration) : n;
    if (revealed > n) revealed = n;
    return showDuration < 0.0f || elapsed <= showDuration;
}

// With a blinkPeriod of 0.35 the sine is non-negative for the first half of each period, so the
// cursor shows for 0.175 s and then hides for 0.175 s.
bool DashText::cursorVisible() const { return std::sin(elapsed * 2.0f * kPi / blinkPeriod) >= 0.0f; }

void DashText::drawGlyphs(Mesh& mesh, const Mat4f& m, int count, bool blend, const Vec4f* colour) {
    // count is a number of indices, six per character.
    if (!context || !textProgram || !textProgram->program || mesh.vertices.isEmpty() || count <= 0) return;
    GLPipelineState state;
    state.setDepthTest(false);
    if (blend)
        state.setBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    else
        state.setBlend(false);
    textProgram->use();
    textProgram->setUniform(kTransform, m);
    textProgram->setUniform(kSampler, 0);
    if (colour) textProgram->setUniform(kColor, *colour);
    if (font) state.setTexture(font, GL_TEXTURE0);
    // Each vertex is 16 bytes: the position as two floats at offset 0 and the texture coordinates
    // as two floats at offset 8.
    VertexDraw(mesh.vertices.name(), mesh.indices.name(), int(sizeof(GlyphVertex)))
        .attribute(textProgram->findAttribute(kVertex), 2, 0)
        .attribute(textProgram->findTexCoordAttribute(kTexcoord), 2, 8)
        .elements(GL_TRIANGLES, count, GL_UNSIGNED_SHORT)
        .draw(context, mesh.vertexArray, state, "DashText");
}

void DashText::drawBand(const Mat4f& m, float opacity) {
    if (!context || !bandProgram || !bandProgram->program || bandMesh.vertices.isEmpty() || bandIndices.empty()) return;
    GLPipelineState state;
    // Unlike the glyphs, the band keeps depth testing. Below full opacity it blends by a constant
    // alpha equal to opacity rather than by any texture alpha.
    state.setDepthTest(true);
    if (opacity < 1.0f)
        state.setBlendFunc(GL_CONSTANT_ALPHA, GL_ONE_MINUS_CONSTANT_ALPHA).setBlendColor(0, 0, 0, opacity);
    else
        state.setBlend(false);
    bandProgram->use();
    bandProgram->setUniform(kTransform, m);
    VertexDraw(bandMesh.vertices.name(), bandMesh.indices.name(), int(sizeof(Vec2f)))
        .attribute(bandProgram->findAttribute(kVertex), 2, 0)
        .elements(GL_TRIANGLES, int(bandIndices.size()), GL_UNSIGNED_SHORT)
        .draw(context, bandMesh.vertexArray, state, "DashText band");
}

void DashText::draw(RenderInfo&, const Vec4f& colour, const Vec2f& p, const Vec2f& o, bool pivot, bool band) {
    Mat4f m;
    // With pivot, the line is placed and scaled by the HUD scale about origin o. Without it, the
    // line is only translated, with p's y negated because p is measured down from the top.
    if (pivot) {
        float h = QuadBatch::hudScale();
        Mat4f identity;
        identity.identity();
        m = QuadBatch::placement(p, o, Vec3f(h, h, 1.0f), nullptr, identity);
    } else {
        m = Mat4f::translation(Vec3f(p.x + o.x, o.y - p.y, 0.0f));
    }
    // The band takes the colour's alpha and is drawn first, so the glyphs land on top.
    if (band && bandProgram) drawBand(m, colour.w);
    drawGlyphs(glyphMesh, m, int(glyphIndices.size()), true, &colour);
}

void DashText::render(RenderInfo&) {
    // The banner's vertices are already in clip units, so both the band and the glyphs use the
    // identity matrix.
    Mat4f identity;
    identity.identity();
    if (bandProgram) drawBand(identity, kBannerBandOpacity);
    // Six indices per character draw only the revealed prefix, with blending off.
    drawGlyphs(glyphMesh, identity, revealed * 6, false, nullptr);
    if (cursorVisible() && !cursorIndices.empty()) {
        float x = position.x;
        const char* s = text.c_str();
        // The cursor sits after the revealed characters, found by summing their advances from
        // position.x.
        for (int i = 0; i < revealed; ++i) x += advance(s[i]);
        drawGlyphs(cursorMesh, Mat4f::translation(Vec3f(x, position.y, 0.0f)), int(cursorIndices.size()), false,
                   nullptr);
    }
}
