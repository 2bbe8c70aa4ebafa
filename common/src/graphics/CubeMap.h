#pragma once
// CubeMap: a dynamic reflection cube map. It draws nothing itself; in the
// pre-render pass of every frame it renders the scene around its centre
// into one of two cube textures while the other one is shown, all six faces
// in one frame or one face every few frames, and only once the centre has
// moved far enough. Static faces are rendered once per texture; afterwards
// only the dynamic ones are rendered again.
//
// A mesh whose "tovi_dynamic_cubemap" names it finds it by that name, keeps
// the pointer (the cube map outlives the mesh) and samples the shown texture
// once all its faces are done and the context's cube-map switch is on.
// With "save" the faces of the next whole cube are also written, once, as
// TGA files "cubemap/cube_<level>_<face>.tga" through the System's
// writeFile (the host's debug folder); then the request is done.
#include <cstdint>

#include "Logic/RenderCallback.h"
#include "RefPtr"
#include "String"
#include "Vec2f"
#include "Vec3f"
#include "Vector"
#include "gl/GLDefs.h"
#include "graphics/GraphicsObject.h"

class MeshGraphics;
class System;
class TreeBuilder;

class CubeMap : public GraphicsObject, public RenderCallback {
public:
    // One face: its texture target, the camera looking through it, the
    // colour it is cleared to, and the word in its file name.
    struct Face {
        GLenum target;
        Vec3f direction;
        Vec3f up;
        Vec3f clearColor;
        const char* fileWord;
    };
    static const Face kFaces[6];
    static constexpr uint32_t kAllFaces = 0x3f;

    CubeMap();
    ~CubeMap() override;
    CubeMap(const CubeMap&) = delete;
    CubeMap& operator=(const CubeMap&) = delete;

    void render(RenderInfo&) override {}
    bool isVisible() override { return enabled; }
    // deSerialize, then activate.
    int initialize(System* system, GLContext* context, GraphicsEngine* engine, TreeVisitor& visitor,
                   bool flag) override;
    const Vec3f* getPosition() override { return &centre; }
    int serialize(TreeBuilder&) { return 0; }
    int deSerialize(TreeVisitor& visitor, bool flag);
    // Finds the mesh lists, registers, and makes the textures and the
    // framebuffer.
    int activate(System* system, GLContext* context, GraphicsEngine* engine);
    // Pass 0 while enabled: generate, with the render state marked as a
    // reflection pass.
    void renderCallback(int pass, RenderInfo& info) override;

    void setEnabled(bool on) { enabled = on; }
    // The GL name of the shown cube texture.
    virtual GLuint currentTexture() { return textures[shownIndex]; }
    // Whether a mesh should sample the shown texture: all its faces are
    // done and the context's cube-map switch is on.
    virtual bool showsCompleteTexture() const;
    // generate, whatever the switch.
    void generateNow(RenderInfo& info);
    void setFramesPerSide(float frames) { framesPerSide = unsigned(frames); }
    void setNearFar(float nearDistance, float farDistance) { nearFar = Vec2f(nearDistance, farDistance); }
    void generate(RenderInfo& info);

    // The dynamic-face mask of a "dynamic_sides" text (pairs of a sign and
    // an axis), or current when the text is empty or of odd length.
    static uint32_t parseDynamicSides(const String& text, uint32_t current);
    // The cube-map switch of the context: the fourth named setting.
    static bool switchOn(GLContext* context);
    // Writes the bound framebuffer's viewport as a TGA face file through the
    // System's writeFile: BGRA with alpha forced to 255, rows from the
    // bottom. False when there is nothing to write or no System.
    bool writeFaceFile(const String& path);

    int phase = 0;
    GLuint textures[2] = {0, 0};
    int shownIndex = 1;
    int targetIndex = 0;
    uint32_t faceDone[2] = {0, 0};
    GLuint framebuffer = 0;
    GLuint depthRenderbuffer = 0;
    GLContext* context = nullptr;
    GraphicsEngine* engine = nullptr;
    Vec3f centre{0.0f, 0.0f, 0.0f};
    Vec3f lastCentre{0.0f, 0.0f, 0.0f};
    String origin;
    GraphicsBase* originObject = nullptr;
    Vec3f originPos{0.0f, 0.0f, 0.0f};
    float updatePosDelta = 0.0f;
    unsigned framesPerSide = 0;
    int countdown = 0;
    int face = 0;
    static constexpr unsigned kDefaultTexDim = 32;
    // Faces above kMaxTexDim are lowered to it; sizes above kRefusedTexDim
    // (a negative number read as unsigned) are refused for the default.
    static constexpr unsigned kMaxTexDim = 1024;
    static constexpr unsigned kRefusedTexDim = 65536;
    unsigned texDim = kDefaultTexDim;
    String filter;
    bool mipmaps = false;
    bool reflectLights = false;
    uint32_t dynamicSides = kAllFaces;
    String sharedMeshNames;
    String exclusiveMeshNames;
    String sharedGraphicsNames;
    Vector<GraphicsBase*, 10> sharedMeshes;
    Vector<MeshGraphics*, 10> exclusiveMeshes;
    Vector<GraphicsBase*, 10> sharedGraphics;
    Vector<RefPtr<Token>, 10> tokens;
    bool save = false;
    // Where saved faces are written.
    System* system = nullptr;
    bool always = false;
    bool enabled = true;
    Vec2f nearFar{0.005f, 3.0f};

private:
    void initTexture(GLuint texture);
    void renderFaces(RenderInfo& info, int level);
    // Whether face f needs rendering in the target texture.
    bool faceWanted(int f) const;
};
