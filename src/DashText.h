#pragma once
// DashText: one line of text from a monospaced glyph sheet, a texture cut
// into a grid of equal cells holding A to Z, 0 to 9 and ". - ! _", the space
// and '?' (lower-case letters use the upper-case cells). Besides the plain
// line it offers a solid band behind the text, a typewriter reveal with a
// blinking cursor (the announcer's banner) and a display time after which
// the owner drops it.
//
// Built once after construction for one text at one place; the layout
// steps fill the memory arrays and the build steps upload them, so the
// geometry can be checked without GL.
#include <cstdint>

#include "Mat4f"
#include "QuadShader.h"
#include "RefPtr"
#include "String"
#include "Vec2f"
#include "Vec4f"
#include "Vector"
#include "gl/GLBuffer.h"
#include "gl/GLVertexArray.h"
#include "gl/Texture.h"
#include "gl/UniformSet.h"
#include "graphics/IFeatureInfoBox.h"

class GLContext;
class RenderInfo;

class System;

// The texture flags of the HUD's images: clamp to edge, one level, every
// compressed file.
const TextureFlags kHudTextureFlags = 0x100F11;

class DashText : public IInfoTextQuad {
public:
    // A glyph program set with the names text lines use ("u_transform",
    // "u_sampler", "u_color", "a_vertex", "a_texcoord").
    static RefPtr<UniformSet> makeTextProgram(System* system, GLContext* context, const String& program,
                                              bool optionalVertex);

    struct GlyphVertex {
        float x, y, u, v;
    };

    // The cell number of a character, -1 for one the sheet lacks.
    static int cellOf(char c);
    // The character width, at most charWidth, at which a line of text with
    // that spacing is no wider than maxWidth (clip units): long lines
    // shrink to stay on the screen, short ones keep their size.
    static float fittedCharWidth(const String& text, float charWidth, float spacing, float maxWidth);
    // The widest line the screen's centre takes: its clip width (2) less a
    // margin on either side.
    static constexpr float kScreenLineWidth = 1.9f;

    // grid: columns and rows of the sheet; viewport: two floats whose ratio
    // y / x is the screen's height / width (both read here only).
    // The text keeps its programs alive: texts made by the info box may
    // outlive it.
    DashText(const RefPtr<Texture>& font, const RefPtr<UniformSet>& textProgram, const RefPtr<UniformSet>& bandProgram,
             const String& text, const Vec2f* grid, float charWidth, float spacing, float showDuration,
             const Vec2f* viewport, GLContext* context);
    ~DashText() override;
    DashText(const DashText&) = delete;
    DashText& operator=(const DashText&) = delete;

    // Glyph mesh at p with the alignment (0 left, 1 centre, 2 right) and,
    // when band is true, the band behind it; then the upload.
    void build(const Vec2f& p, int align, bool band);
    void build(int align) { build(Vec2f(), align, false); }
    void buildWithBand(int align) { build(Vec2f(), align, true); }
    // The announcer's form: centred bannerY above the bottom of the screen,
    // a band across the whole screen and the cursor.
    void buildBanner();
    void setBannerY(float y) { bannerY = y; }

    // The same without upload.
    void layoutGlyphs(const Vec2f& p, int align);
    void layoutBand();
    void layoutBanner();

    // The typewriter step; false once the display time is over.
    bool animate(float dt);
    // The whole line: the matrix places it at position p (clip units from
    // the top-left corner) with origin o, scaled by the HUD scale with pivot
    // set; band draws the band first.
    void draw(RenderInfo& info, const Vec4f& colour, const Vec2f& p, const Vec2f& o, bool pivot, bool band) override;
    // The announcer's form: band, revealed characters and blinking cursor.
    void render(RenderInfo& info);
    // Whether the cursor shows at the current time.
    bool cursorVisible() const;

    // IInfoTextQuad: the glyph mesh at the origin with that alignment.
    void align(int alignment) override { build(alignment); }

    float width() const;
    float height() const { return charHeight; }
    // The advance of character c.
    float advance(char c) const;

    float aspect;
    float spacing;
    float charHeight;
    float charWidth;
    float gap;
    float glyphWidth;
    GLContext* context;
    String text;
    RefPtr<UniformSet> textProgram;
    RefPtr<UniformSet> bandProgram;
    RefPtr<Texture> font;
    Vec2f grid;
    Vec2f cellSize;
    Vec2f viewport;
    Vector<GlyphVertex> glyphVertices;
    Vector<uint16_t> glyphIndices;
    Vector<Vec2f> bandVertices;
    Vector<uint16_t> bandIndices;
    Vector<GlyphVertex> cursorVertices;
    Vector<uint16_t> cursorIndices;
    float elapsed = 0.0f;
    Vec2f position;
    int32_t revealed = 0;
    float showDuration;
    float typingDuration = 1.0f;
    float blinkPeriod = 0.35f;
    float bannerY = 0.1f;

private:
    struct Mesh {
        GLVertexBuffer vertices;
        GLIndexBuffer indices;
        GLVertexArray vertexArray;
    };
    // Characters that fit 16-bit indices; the rest of a longer text is cut.
    int glyphCount() const;
    // The top-left texture corner of the cell of c ((-1, -1) after a log
    // line for a character without a cell).
    Vec2f cellCorner(char c) const;
    void appendGlyph(Vector<GlyphVertex>& out, Vector<uint16_t>& idx, float x, float y, const Vec2f& uv) const;
    void upload(Mesh& mesh, const void* vertices, size_t vertexBytes, const uint16_t* indices, size_t count);
    void drawGlyphs(Mesh& mesh, const Mat4f& m, int count, bool blend, const Vec4f* colour);
    void drawBand(const Mat4f& m, float opacity);

    bool validGrid;
    Mesh glyphMesh;
    Mesh bandMesh;
    Mesh cursorMesh;
};
