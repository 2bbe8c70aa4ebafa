#pragma once
// MeshGraphics: a static or skinned mesh. Its geometry comes from a binary
// mesh file (MeshFile), shared through the graphics engine's mesh cache by
// every mesh of the same file; its appearance (material shader, textures,
// material flags, transform) from one "MeshGraphics" element.
//
// Life: construct, deSerialize, activate (textures, shaders, geometry, the
// engine's pre-render list), then draw. activate does not file the mesh into
// the engine's draw lists: an owner that wants the engine to draw it calls
// addGraphics itself.
//
// Materials are flags, not shader names: blending, depth and culling follow
// from "blend_type", "shd_transparent", "light", "mirror", "mirror_plane",
// "zwriter", "double_sided" and the highlight state (materialState).
#include <cstdint>

#include "HashMap"
#include "Mat4f"
#include "RefPtr"
#include "String"
#include "Vec3f"
#include "Vec4f"
#include "Vector"
#include "gl/GLDefs.h"
#include "graphics/GraphicsInfo.h"
#include "graphics/GraphicsObject.h"
#include "graphics/IGlareObstructor.h"
#include "graphics/IGlareRenderer.h"
#include "graphics/MeshData.h"
#include "graphics/MeshFile.h"
#include "graphics/MeshShader.h"

class CubeMap;
class GLPipelineState;
class GLVertexArray;
class InstanceBuffer;
struct ProfileTimer;
class Texture;
class VertexDraw;

// An effect texture named in "fx_textures".
struct FxTexture {
    String name;
    RefPtr<Texture> texture;
    int unused = 0;
};

// A "main_lights" entry: a light name and the texture it lights with.
struct MainLight {
    int unused = 0;
    String lightName;
    String textureName;
    RefPtr<Texture> texture;
};

class MeshGraphics : public GraphicsObject, public IGlareRenderer, public IGlareObstructor {
public:
    // Values of arrayType.
    enum ArrayType { kVertexArray = 0, kIndexArray = 1, kOtherArray = 2 };
    // The bone matrices a shader accepts.
    static const int kMaxBones = 64;
    // Name of a mesh before deSerialize.
    static const char* const kUnnamed;

    MeshGraphics();
    ~MeshGraphics() override;
    MeshGraphics(const MeshGraphics&) = delete;
    MeshGraphics& operator=(const MeshGraphics&) = delete;

    // Draws every vertex (render with 0 and vertexCount).
    void render(RenderInfo& info) override;
    // deSerialize, then activate; the flag is ignored.
    int initialize(System* system, GLContext* context, GraphicsEngine* engine, TreeVisitor& visitor,
                   bool flag) override;
    void renderGlare(RenderInfo& info) override { render(info); }
    const Vec3f* getGlareColor() override { return &glareColor; }
    void setGlareColor(const Vec3f& color) override { glareColor = color; }
    // Draws in z-writer mode (every colour channel masked) and restores the
    // z-writer flag afterwards.
    void renderObstructor(RenderInfo& info) override;

    // Reads the element the visitor stands on; always 0. Attributes that are
    // absent leave their fields as they are.
    int deSerialize(TreeVisitor& v);
    // Loads textures, shaders and geometry and joins the engine's pre-render
    // list. 0 on success, -1 when the mesh file is missing or refused, 1 when
    // a light mesh finds no "Playfield" mesh in the engine.
    int activate(System* system, GLContext* context, GraphicsEngine* engine);
    // Chooses the shader of the "shader" attribute (and "dull").
    virtual void prepare(GLContext* context, GraphicsEngine* engine);
    // This mesh's shader of that name, made on first use; a shader whose
    // program failed is kept too, so it is not tried again. Empty when the
    // name leaves the shader folder.
    RefPtr<MeshShader> getShader(GLContext* context, const String& shaderName);

    int getVertexCount() const { return vertexCount; }
    void setHilite(bool on, float value) {
        hilite = on;
        hiliteValue = value;
    }
    const char* shaderName() const { return activeShaderName.c_str(); }
    String& nameRef() { return name; }
    void setBones(const Vector<Mat4f>* list) { bones = list; }
    MeshGraphics& setPosition(const Vec3f& p) {
        position = p;
        drawPosition = p;
        return *this;
    }
    void setShaderParam(float value) { shaderParam = value; }
    MeshGraphics& setScale(const Vec3f& s) {
        scale = s;
        return *this;
    }
    MeshGraphics& setRotation(const Vec4f& r) {
        rotation = r;
        return *this;
    }
    MeshGraphics& setSecondRotation(const Vec4f& r) {
        secondRotation = r;
        return *this;
    }

    // Drawing (MeshGraphicsDraw.cpp).
    // Draws nothing when count is 0, the mesh is hidden, an index mesh has no
    // indices or its file bit is not in the render state's file mask.
    void render(RenderInfo& info, int first, int count);
    // The draw itself, without those checks; instances may be null.
    void draw(RenderInfo& info, int first, int count, InstanceBuffer* instances);
    void renderInstanced(RenderInfo& info, InstanceBuffer* instances);
    // Draws once with the named shader, then returns to the one before.
    void renderWithShader(RenderInfo& info, const String& shaderName);
    void renderInstancedWithShader(RenderInfo& info, InstanceBuffer* instances, const String& shaderName);
    // Makes the named shader the mesh's shader until the next prepare.
    void setShader(GLContext* context, const String& shaderName);
    void setColor(const Vec4f& c) { color = c; }
    // Below 1: constant-alpha blending with that alpha; otherwise opaque.
    void setAlpha(float a);
    void setShadowTransparent(bool on) { shadowTransparent = on ? 1 : 0; }
    RefPtr<MeshData> getMeshData() const { return meshData; }
    // T x S x R x R2, each factor left out when it is the identity.
    void modelMatrix(Mat4f& out, bool withTranslation, bool withScale) const;
    // R^-1 x S^-1 x T^-1 of the first rotation, the scale and the draw
    // position (the second rotation is left out).
    void inverseModelMatrix(Mat4f& out) const;
    // The blending, depth, colour-mask, polygon-offset and culling switches
    // of the mesh's material flags, written into state.
    void materialState(GLPipelineState& state) const;

    RefPtr<MeshShader> shader;
    RefPtr<MeshShader> dullShader;
    RefPtr<MeshShader> colorShader;
    HashMap<String, RefPtr<MeshShader>> shaderCache;
    RefPtr<System> system;
    ProfileTimer* loadTimer = nullptr;
    int arrayType = kOtherArray;
    bool interleaved = false;
    int strideBytes = 0;
    RefPtr<Texture> texture;
    RefPtr<Texture> lightTexture;
    RefPtr<Texture> texture2;
    RefPtr<Texture> texture3;
    RefPtr<Texture> cubeTexture;
    RefPtr<Texture> normalMap;
    // Vertex-array objects by the GL name of the program drawn with.
    HashMap<int, RefPtr<GLVertexArray>> vaoCache;
    RefPtr<MeshData> meshData;
    int indexCount = 0;
    int vertexCount = 0;
    // The mesh file as the element describes it. deSerialize reads the
    // attribute byte offsets straight into it (0 or less for an attribute
    // other than the position means the mesh lacks it); the names, counts
    // and render type are filled in by fileDescription.
    MeshFileDescription meshFile;
    unsigned renderType = GL_TRIANGLE_STRIP;
    // Translation of the model transform: position, or the origin with
    // "draw_at_origin".
    Vec3f drawPosition;
    Vec3f scale{1.0f, 1.0f, 1.0f};
    // Axis x, y, z and angle in degrees.
    Vec4f rotation{1.0f, 0.0f, 0.0f, 0.0f};
    Vec4f secondRotation{1.0f, 0.0f, 0.0f, 0.0f};
    // Extent of the mesh from its centre, per axis (places the reflector
    // blob of a glowing mesh).
    Vec3f bounds;
    String textureName;
    String texture2Name;
    String cubeTextureName;
    String texture3Name;
    String normalMapName;
    String binaryName;
    String dynamicCubemapName;
    bool drawAtOrigin = false;
    bool indexBinary = false;
    bool zWriter = false;
    bool background = false;
    int light = 0;
    int shadowTransparent = 0;
    unsigned blendType = 0;
    bool doubleSided = false;
    String configuredShaderName;
    String resolvedShaderName;
    String activeShaderName;
    bool mirror = false;
    bool mirrorPlane = false;
    bool forceShader = false;
    bool glowing = false;
    int mipmapLevel = 2;
    bool hilite = false;
    float hiliteValue = 0.0f;
    float alpha = 0.0f;
    Vec4f color{0.0f, 0.0f, 0.0f, 0.0f};
    int fileBit = 0x100000;
    bool dynamic = false;
    GraphicsEngine* engine = nullptr;
    String sceneFolder;
    bool activated = false;
    String fxTextureNames;
    Vector<RefPtr<FxTexture>, 10> fxTextures;
    String mainLightNames;
    Vector<RefPtr<MainLight>, 10> mainLights;
    RefPtr<MainLight> currentMainLight;
    const Vector<Mat4f>* bones = nullptr;
    float shaderParam = 0.0f;

    // Drawing state.
    int nextTextureUnit = 0;
    CubeMap* dynamicCubeMap = nullptr;
    float contrast = 1.0f;
    float pulseHeight = 0.0f;
    Vec3f glareColor;

    // What the element says about the mesh file: names, counts, render type
    // and attribute offsets.
    MeshFileDescription fileDescription() const;

    // Texture flags of the main texture by mipmapLevel.
    static uint32_t mainTextureFlags(int mipmapLevel);
    // Whether a file name from a document stays inside its folder: not
    // absolute and never climbing above it.
    static bool isSafeName(const String& fileName);

private:
    RefPtr<Texture> loadNamedTexture(GLContext* context, const String& textureName, uint32_t flags);
    void loadFxTextures(GLContext* context);
    void loadMainLights(GLContext* context);
    // Geometry of step "mesh file"; false when the file is missing or
    // refused.
    bool loadGeometry();
    // Binds a texture on the next unit and points the sampler at it.
    void bindTexture(GLPipelineState& state, Uniform<int>& sampler, GLenum target, GLuint texture);
    void setUniforms(MeshShader& s, RenderInfo& info, InstanceBuffer* instances);
    void bindTextures(MeshShader& s, GLPipelineState& state);
    // The vertex layout of the mesh for the shader, with the instance
    // records' attributes when instances is not null.
    VertexDraw vertexLayout(const MeshShader& s, const InstanceBuffer* instances) const;
    // Sets what the draw of count vertices from first issues, and what it
    // counts as; false when there is nothing to draw.
    bool chooseDraw(VertexDraw& vertexDraw, int first, int count, const InstanceBuffer* instances, int& counted) const;
};
