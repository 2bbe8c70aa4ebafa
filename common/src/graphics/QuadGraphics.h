#pragma once
// QuadGraphics: the graphics object behind every piece of the 2D interface
// and the heads-up elements: a named set of quads drawn in screen space
// over the scene. A quad shows the object's main texture, its own texture,
// a sprite of a texture atlas, a border piece or a line of rendered text;
// its ScreenLayout places it against the screen and against other quads.
//
// Life: construct, initialize (deSerialize reads the "QuadGraphics"
// element, activate loads textures, builds the shared mesh and the three
// program sets and files the object into the engine's screen list). Every
// frame the render callback's pass 0 lays the quads out and publishes their
// rectangles by name (the outlets); the screen list then draws them in
// order, one draw of the shared mesh per quad.
//
// Touches (ScreenGraphicsHandler) are hit-tested against the quads'
// rectangles and passed on, named after the quad hit, to the handlers
// registered with addScreenGraphicsHandler.
//
// Reading: QuadGraphicsRead.cpp; sprite-only borders: QuadGraphicsBorder.cpp;
// mesh, programs, textures and transparency: QuadGraphicsMesh.cpp; drawing,
// text and the layout pass: QuadGraphicsDraw.cpp; touches:
// QuadGraphicsTouch.cpp.
#include <cstdint>

#include "HashMap"
#include "Logic/RenderCallback.h"
#include "Mat2f"
#include "RefPtr"
#include "String"
#include "Vec2f"
#include "Vec3f"
#include "Vec4f"
#include "Vector"
#include "gl/GLDefs.h"
#include "graphics/Animatable.h"
#include "graphics/GraphicsInfo.h"
#include "graphics/GraphicsObject.h"
#include "graphics/QuadProgramBinding.h"
#include "graphics/ScreenGraphicsHandler.h"
#include "graphics/ScreenLayout.h"
#include "graphics/TextureAtlas.h"

class GLPipelineState;
class Texture;

class QuadGraphics : public AnimatedGraphicsObject,
                     public RenderCallback,
                     public LayoutedBase,
                     public ScreenGraphicsHandler {
public:
    // Texture flags of quad and main textures, filtered or not.
    static constexpr uint32_t kFilteredTextureFlags = 0x100F11;
    static constexpr uint32_t kUnfilteredTextureFlags = 0x104F11;
    // Bits of the text alignment code handed to the text renderer.
    static constexpr int kTextCentered = 0x11;
    static constexpr int kTextRight = 2;
    static constexpr int kTextAutoSize = 0x10;
    // Vertex layout of the shared mesh: byte offsets of the texture and fx
    // coordinates.
    static constexpr int kTexCoordOffset = 12;
    static constexpr int kFxCoordOffset = 20;

    // One quad: its layout first, then what it shows.
    class Quad : public ScreenLayout {
    public:
        Quad();
        // Out of line: the texture type is complete only there.
        ~Quad();

        String sprite;
        String textureName;
        RefPtr<Texture> texture;
        String text;
        String font;
        String textKey;
        float fontSize = -1.0f;
        String textAlign;
        Vec2f textOffset;
        bool textDirty = false;
        // The pixel width the text texture was made for; -1 while none
        // was made and the quad is not known to carry text, 0 once it is.
        int textWidth = -1;
        // Normalised u, v, width and height of the shown texture part.
        Vec4f texRect{0.0f, 0.0f, 1.0f, 1.0f};
        Mat2f fxMatrix = Mat2f::identity();
        float fxValue = 0.0f;
        // Alpha, red, green, blue.
        Vec4f color{1.0f, 1.0f, 1.0f, 1.0f};
        int interactive = 0;
        String blendSrcName;
        String blendDstName;
        GLenum blendSrc = GL_SRC_ALPHA;
        GLenum blendDst = GL_ONE_MINUS_SRC_ALPHA;
        float layer = 0.0f;
        float texRot = 0.0f;
        String cacheTag;
        float hitTolerance = -1.0f;
        bool floating = false;
        bool pulse = false;
        ScreenLayout::Result layoutResult;
    };
    typedef Vector<RefPtr<Quad>, 10> QuadList;

    // The handler that holds a pointer and the quad it captured it on; both
    // null while no capture is active.
    struct TouchCapture {
        ScreenGraphicsHandler* handler = nullptr;
        Quad* quad = nullptr;
    };

    // What a textured "Border" element describes (read once, then used for
    // its nine pieces).
    struct BorderDescription {
        String name;
        String target;
        float texScale = 1.0f;
        String prefix;
        String texture;
        String sprite;
        float fitInside = 0.0f;
        bool interactive = false;
        Vec4f insets{0.0f, 0.0f, 0.0f, 0.0f};
        float offsetX = 0.0f;
        float offsetY = 0.0f;
        String outlet;
        bool placeholder = false;
        bool pulse = false;
    };

    // The notch of a sprite-only border, from an "outlet" text
    // "SIDE:ANCHOR:PREFIX:OFFSET".
    struct Notch {
        String side;
        String anchor;
        String prefix;
        float offset = 0.0f;
    };

    QuadGraphics();
    ~QuadGraphics() override;
    QuadGraphics(const QuadGraphics&) = delete;
    QuadGraphics& operator=(const QuadGraphics&) = delete;

    // GraphicsBase.
    void render(RenderInfo& info) override;
    bool isVisible() override { return visible && !allTransparent; }
    // deSerialize, then (unless update, or on failure) activate.
    int initialize(System* system, GLContext* context, GraphicsEngine* engine, TreeVisitor& v, bool update) override;

    // Animatable: advances the pulse clock.
    void animate(float dt) override { time += dt; }
    // RenderCallback: the layout pass in pass 0.
    void renderCallback(int pass, RenderInfo& info) override;

    // LayoutedBase.
    bool isLayoutActive(const ScreenLayout& layout) override;
    float getLayoutScale(float) override { return globalScale; }
    void setLayoutResult(const ScreenLayout& layout, const ScreenLayout::Result& result) override;

    void activate(System* system, GLContext* context, GraphicsEngine* engine);
    // Reads one quad from the element the visitor stands on and appends it.
    RefPtr<Quad> appendQuad(TreeVisitor& v);
    // Removes the first entry holding q and recomputes the flags.
    void removeQuad(const RefPtr<Quad>& q);
    // Removes every entry holding one of list in one pass, then recomputes
    // the flags once (a list rebuilt from a template drops thousands).
    void removeQuads(const QuadList& list);
    // Replaces the main texture (a render target when dynamic) and rebuilds
    // the programs and the mesh.
    void setTexture(const RefPtr<Texture>& t, bool dynamic);
    // Gives quad the sprite when it matches the quad's sprite (or name)
    // whatever the extension of either.
    void applySprite(const TextureAtlas& atlas, Quad& quad, const char* spriteName, const TextureAtlas::Sprite& sprite,
                     int baseLength);
    // ScreenGraphicsHandler: hit-tests the touch (x, y relative to the
    // screen) against the quads and offers it to the registered handlers;
    // size, inside and captured are not read.
    int handleTouch(int phase, int pointerId, int extra, const Vec2f* size, const String* hitName, float x, float y,
                    int inside, int captured) override;
    // Appends handler (not owned, no duplicate test); releasing the token
    // removes it again. Handlers release their tokens before the object
    // goes.
    RegTokenRet addScreenGraphicsHandler(ScreenGraphicsHandler* handler);
    // Removes the first entry equal to handler and empties the captures it
    // held.
    void removeScreenGraphicsHandler(ScreenGraphicsHandler* handler);
    // The hit rule: whether an offset (dx, dy) from the centre of a w x h
    // quad hits it.
    static bool hits(double dx, double dy, double w, double h, float hitTolerance);

    // The rectangle last published under name.
    bool findOutlet(const String& outletName, Vec2f& outPosition, Vec2f& outSize);

    // Reading (QuadGraphicsRead.cpp).
    int deSerialize(TreeVisitor& v, bool update);
    void parseQuad(Quad& quad, TreeVisitor& v, bool update);
    void addBorderQuad(const BorderDescription& border, const char* piece, const String& halign, const String& valign,
                       int texX, int texY, float offsetX, float offsetY, float pixWidth, float pixHeight, int texWidth,
                       int texHeight);
    // Sprite-only borders (QuadGraphicsBorder.cpp): frames border.target
    // with nine pieces (sixteen with a notch on the left or right) named
    // border.name + "_" + piece, all placed by layout rules; the sprite
    // names and the pieces' "opacity" come from element.
    void addSpriteBorder(const BorderDescription& border, TreeVisitor& element);
    // Appends one piece and returns its quad name.
    String addSpriteQuad(const BorderDescription& border, TreeVisitor& element, const String& sprite,
                         const String& piece, const String& halign, const String& valign, const Vec2f& extraOffset);
    // Reads an "outlet" text: true for exactly four parts with the side
    // "left" or "right"; the offset is the number the fourth part starts
    // with (0 without one).
    static bool parseNotch(const String& outlet, Notch& notch);
    // A document's number as an int, truncated toward zero; values past
    // the int range (or not a number) become the nearest end, 0 for NaN.
    static int truncateToInt(double v);
    // The GL factor of a blend name, or fallback.
    static GLenum blendFactorByName(const String& factorName, GLenum fallback);

    // Resources (QuadGraphicsMesh.cpp).
    void loadQuadTexture(Quad& quad);
    // The normalised rectangle of a pixel rectangle of a W x H texture:
    // from the centre of its first texel to the centre of its last.
    static Vec4f texelRect(int x, int y, int width, int height, int W, int H);
    void updateTransparency();
    // Adds one quad's part to the flags updateTransparency computes (the
    // flags of a list grown by that quad).
    void addTransparency(const Quad& q);
    void createPrograms();
    void buildMesh();

    // Text (QuadGraphicsDraw.cpp): renders the quad's text into a new text
    // texture within the pixel limits (-1: none).
    void renderQuadText(Quad& quad, int maxWidth, int maxHeight, float scale);

    String shaderTag;
    String textureName;
    String textureAtlasName;
    float opacity = 1.0f;
    bool placeholder = false;
    bool needsBlending = false;
    bool allTransparent = false;
    bool allOpaque = false;
    float borderWidth = 0.0f;
    int renderMask = 0x100000;
    int drawMode = GL_TRIANGLE_STRIP;
    int indexCount = 0;
    bool useFiltering = true;
    float screenAspect = 1.0f;
    bool dynamicTexture = false;
    // Sprites read by appendQuad, by full name; the image path their atlas
    // resolved to.
    HashMap<String, TextureAtlas::Sprite> spriteCache;
    String spriteCacheImage;
    bool textured = false;
    RefPtr<Texture> texture;
    bool fixedSize = false;
    bool fillViewport = false;
    float fontScale = 1.0f;
    float contentBottom = 0.0f;
    bool interactive = false;
    QuadList quads;
    HashMap<String, Quad*> quadsByName;
    Vec2f globalOffset;
    Vec2f scrollOffset;
    float globalScale = 1.0f;
    Vector<RefPtr<Token>, 10> tokens;
    float offsetTop = 0.0f;
    float offsetBottom = 0.0f;
    String shaderNames;
    bool opacityChanged = false;
    bool scaleChanged = false;
    float time = 0.0f;
    QuadProgramBinding texOpProgram;
    QuadProgramBinding quadTexProgram;
    QuadProgramBinding colorOpProgram;
    GLContext* glContext = nullptr;
    GraphicsEngine* engine = nullptr;
    float effectiveScale = 1.0f;
    GLuint indexBuffer = 0;
    GLuint vertexBuffer = 0;
    int floatsPerVertex = 3;
    RefPtr<System> system;
    HashMap<String, Rect> outlets;
    bool layoutManaged = false;
    Vector<ScreenGraphicsHandler*, 10> handlers;
    HashMap<int, TouchCapture> captures;
    // The quads the last layout pass published, in order, and the outlet
    // count it left: while both stay the same the next pass rewrites the
    // outlets in place instead of emptying the table.
    Vector<Quad*, 10> lastPublished;
    size_t lastOutletCount = 0;

private:
    // A quad a touch may hit: its offset from the touch, in the order
    // offered.
    struct TouchCandidate {
        double dx = 0.0;
        double dy = 0.0;
        double distance = 0.0;
        // The touch relative to the quad's top-left corner.
        float localX = 0.0f;
        float localY = 0.0f;
        RefPtr<Quad> quad;
    };
    // Reused by the outermost dispatch, so that a touch allocates nothing
    // once it has grown; a nested dispatch uses a list of its own.
    Vector<TouchCandidate, 10> touchCandidates;
    int touchDepth = 0;

    // The touch position in the quad's space (the scroll offset applies
    // unless it floats).
    Vec2f quadSpace(const Quad& quad, float x, float y) const;
    // Whether the handler is registered / the quad is one of quads.
    bool hasHandler(const ScreenGraphicsHandler* handler) const;
    bool hasQuad(const Quad* quad) const;
    // Collects the quads a touch at (x, y) in object space may hit,
    // nearest centre first, then offers the touch to the handlers.
    int hitTest(Vector<TouchCandidate, 10>& candidates, int phase, int pointerId, int extra, const String* hitName,
                float x, float y);
    // Reads the atlas file and calls onSprite for each named sprite; false
    // (after logging) when there is none.
    bool readAtlas(TextureAtlas& atlas, const TextureAtlas::SpriteCallback& onSprite);
    // Rebuilds programs and mesh once when a textured quad arrives at an
    // object built untextured.
    void ensureTexturedResources();
    void readBorder(TreeVisitor& v);
    // The layout pass's text step for one quad.
    void layoutText(Quad& quad, const ScreenLayout::Screen& screen);
    void drawQuad(Quad& quad, RenderInfo& renderInfo, GLPipelineState& state);
    // The screen record of a render state.
    ScreenLayout::Screen screenOf(RenderInfo& renderInfo) const;
    // Empties the outlets for a new layout pass (in place when the same
    // quads are published again).
    void resetOutlets();
};
