// CubeMap on a real Mesa context: which faces each pre-render pass renders
// under the element's schedules, the faces' clear colours and content read
// back from the textures, the double buffer and its done masks, when a mesh
// may sample it, and the TGA face files.
#include "graphics/CubeMap.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "GLContextFixture.h"
#include "TarWriter.h"
#include "TestSupport.h"
#include "core/QuickXmlTreeVisitor.h"
#include "gl/GLFunctions.h"
#include "gl/GLPipelineState.h"
#include "gl/GLStateImpl.h"
#include "graphics/GraphicsEngine.h"
#include "graphics/MeshGraphics.h"
#include "graphics/RenderInfo.h"

namespace {

using kvtest::StderrCapture;

// A scene object that notes the face it is drawn for (by the camera's view
// direction) and, for one chosen face, fills the bottom half of the target
// with a flat colour.
class FaceRecorder : public GraphicsBase {
public:
    // Six 2D vertices make two triangles spanning x from -1 to 1 and y from -1 to 0, which is the
    // bottom half of clip space. The buffer is bound through the context so that the context's
    // tracked vertex-buffer binding matches GL.
    FaceRecorder(GLStateImpl* context, GLuint program) : context(context), program(program) {
        const float v[12] = {-1, -1, 1, -1, 1, 0, -1, -1, 1, 0, -1, 0};
        gl.GenBuffers(1, &buffer);
        context->bindVertexBuffer(buffer);
        gl.BufferData(GL_ARRAY_BUFFER, sizeof v, v, GL_STATIC_DRAW);
    }
    ~FaceRecorder() override {
        // The context's recorded binding is cleared only if it still names this buffer, so the
        // context does not keep a name that is about to be deleted.
        if (context->getVertexBufferBinding() == buffer) context->setVertexBufferBinding(0);
        gl.DeleteBuffers(1, &buffer);
    }

    void render(RenderInfo& info) override {
        // The face is the one whose direction lies within 1e-4 of the camera's view direction. If
        // no face matches, face stays -1 and the trace gets the character just before '0'.
        int face = -1;
        for (int f = 0; f < 6; ++f)
            if ((info.viewDir() - CubeMap::kFaces[f].direction).length() < 1e-4f) face = f;
        trace += char('0' + face);
        // Holds the flag from the latest draw, so a test reading it after a pass sees how the last
        // face was rendered.
        reflection = info.reflectionPass;
        if (face != paintFace) return;
        GLPipelineState state;
        state.setVertexBuffer(buffer);
        // Stride 8 is two floats per vertex, read as the two components of attribute location 0.
        state.vertexAttribArray(ShaderAttribute("a_vertex", 0), 2, GL_FLOAT, 8, 0);
        gl.UseProgram(program);
        // Keeps the context's idea of the current program in step with the direct glUseProgram
        // call above, so applyState does not work from a stale program.
        context->setCurrentProgram(program);
        // Colour (1, 0.5, 0.25, 1) is stored as the bytes ff 80 40 ff. The tests read it back as
        // 0xff8040ff, or as 40 80 ff ff in BGRA file order.
        gl.Uniform4f(gl.GetUniformLocation(program, "u_color"), 1.0f, 0.5f, 0.25f, 1.0f);
        context->applyState(state);
        gl.DrawArrays(GL_TRIANGLES, 0, 6);
        if (!leaveWritesOff) return;
        // Turns off depth writes and all four colour channels. The cube map must turn them back on
        // before clearing the next face.
        GLPipelineState off;
        off.setDepthMask(false);
        for (bool& m : off.colorMask) m = false;
        context->applyState(off);
    }
    String getName() override { return objectName; }
    bool isVisible() override { return shown; }
    GraphicsInfo* getInfo() override { return &objectInfo; }
    int initialize(System*, GLContext*, GraphicsEngine*, TreeVisitor&, bool) override { return 0; }
    const Vec3f* getPosition() override { return &position; }

    GLStateImpl* context;
    GLuint program;
    GLuint buffer = 0;
    String objectName = "scene";
    GraphicsInfo objectInfo;
    Vec3f position{0.0f, 0.0f, 0.0f};
    bool shown = true;
    bool reflection = false;
    int paintFace = -1;
    // After painting, leaves colour and depth writes off, as an object
    // whose own state turns them off would.
    bool leaveWritesOff = false;
    std::string trace;
};

// The files a cube map writes through its System, by path.
class FileRecorder : public kvtest::GLTestSystem {
public:
    void writeFile(const String& path, const String& content) override {
        // The length is passed explicitly so that zero bytes inside TGA data are kept. A second
        // write to the same path replaces the first.
        files[path.c_str()] = std::string(content.c_str(), content.length());
    }
    std::map<std::string, std::string> files;
};

class CubeMapOnContext : public kvtest::GLContextFixture {
protected:
    void SetUp() override {
        kvtest::GLContextFixture::SetUp();
        // Without a context from the base fixture, nothing below can be built.
        if (HasFatalFailure()) return;
        info.setGLContext(context.get());
        engine.reset(new GraphicsEngine(nullptr, context.get(), "world"));
        flat = makeFlatProgram();
        scene.reset(new FaceRecorder(context.get(), flat));
        engine->addGraphics(scene.get());
        switchCubeMaps(true);
    }
    void TearDown() override {
        // The cube map goes first while the engine and scene it refers to still exist. The scene
        // leaves the engine before it is deleted, and the program is deleted before the base
        // fixture ends the context.
        cube.reset();
        engine->removeGraphics(scene.get());
        scene.reset();
        engine.reset();
        gl.DeleteProgram(flat);
        kvtest::GLContextFixture::TearDown();
    }

    void switchCubeMaps(bool on) {
        // The capabilities are edited in place through a const_cast. Four blank entries are made,
        // and the first field of the fourth is the switch that TheSwitchOffStopsItUnlessAlways
        // turns off.
        GLCapabilities& caps = const_cast<GLCapabilities&>(context->capabilities());
        caps.namedEntries.clear();
        for (int i = 0; i < 4; ++i) caps.namedEntries.push_back(GLCapabilities::NamedEntry());
        caps.namedEntries[3].first = on ? 1 : 0;
    }

    void make(const std::string& attributes, const std::string& texDim = "4") {
        std::string xml =
            "<CubeMap name=\"cm\" tex_dim=\"" + texDim + "\" shared_graphics=\"scene\" " + attributes + "/>";
        QuickXmlTreeVisitor v(reinterpret_cast<const uint8_t*>(xml.data()), xml.size(), nullptr, nullptr);
        v.enter("CubeMap");
        cube.reset(new CubeMap());
        // A failed ASSERT here returns only from make; the calling test goes on with whatever cube
        // holds.
        ASSERT_EQ(cube->initialize(&written, context.get(), engine.get(), v, false), 0);
    }

    // Runs the pre-render pass n times; the faces rendered in each, joined
    // by dots.
    std::string passes(int n, const std::function<void(int)>& before = nullptr) {
        std::string out;
        for (int i = 0; i < n; ++i) {
            // Runs before each pass so a test can move or hide the scene between frames.
            if (before) before(i);
            scene->trace.clear();
            engine->renderGraphics(0, info);
            // A pass that renders no face adds only the separator; for example, three empty passes
            // give "..".
            if (i) out += '.';
            out += scene->trace;
        }
        return out;
    }

    // The RGBA bytes of one texel of a face of a cube texture.
    uint32_t texel(GLuint texture, int face, int x, int y, int level = 0) {
        GLuint fb = 0;
        gl.GenFramebuffers(1, &fb);
        gl.BindFramebuffer(GL_FRAMEBUFFER, fb);
        // The chosen face of the cube texture, at the given mip level, becomes the colour
        // attachment of a temporary framebuffer, so pixel() reads from it.
        gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, CubeMap::kFaces[face].target, texture, level);
        uint32_t p = pixel(x, y);
        // Rebinds the fixture's own framebuffer so that later reads and the caller's state are as
        // before.
        gl.BindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        gl.DeleteFramebuffers(1, &fb);
        return p;
    }

    std::unique_ptr<GraphicsEngine> engine;
    std::unique_ptr<FaceRecorder> scene;
    std::unique_ptr<CubeMap> cube;
    FileRecorder written;
    GLuint flat = 0;
    RenderInfo info;
};

TEST_F(CubeMapOnContext, RendersFacesOnItsSchedule) {
    const struct {
        const char* name;
        const char* attributes;
        int calls;
        const char* faces;
    } cases[] = {
        {"all faces every frame", "", 3, "012345.012345.012345"},
        {"one face, then two idle frames, also between generations", "frames_per_side=\"2\"", 22,
         "0...1...2...3...4...5...0...1"},
        {"one dynamic face after both textures are full", "frames_per_side=\"1\" dynamic_sides=\"+y\"", 27,
         "0..1..2..3..4..5..0..1..2..3..4..5..2..2"},
        {"from the first dynamic face on when all at once", "dynamic_sides=\"+y\"", 4, "012345.012345.2345.2345"},
        {"an odd dynamic_sides keeps all six", "dynamic_sides=\"+y-\"", 3, "012345.012345.012345"},
        {"two pairs: faces 0 and 5", "frames_per_side=\"1\" dynamic_sides=\"+x-z\"", 31,
         "0..1..2..3..4..5..0..1..2..3..4..5..0..5..0..5"},
        {"a centre that never moves the delta", "update_pos_delta=\"0.5\"", 3, ".."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        make(c.attributes);
        EXPECT_EQ(passes(c.calls), c.faces);
        EXPECT_TRUE(scene->reflection) << "faces are drawn as a reflection pass";
        // Each case's cube map is destroyed before make builds the next one.
        cube.reset();
    }
    // Checks that the reflection flag the faces were drawn with is put back on the caller's
    // RenderInfo.
    EXPECT_FALSE(info.reflectionPass) << "the frame's state is left as it was";
}

TEST_F(CubeMapOnContext, UpdatesWhenItsCentreMovesFarEnough) {
    make("update_pos_delta=\"0.5\" origin=\"scene\"");
    // The origin's position lifted by 0.01.
    std::string faces = passes(5, [this](int i) {
        // The delta is measured from the centre of the last update. 0.6 updates from the starting
        // centre, 0.9 and 0.6 are within 0.5 of it, and 1.2 is 0.6 away so it updates again; the
        // second 1.2 does not move. This gives "012345...012345.".
        const float x[5] = {0.6f, 0.9f, 0.6f, 1.2f, 1.2f};
        scene->position = Vec3f(x[i], 0.0f, 0.0f);
    });
    EXPECT_EQ(faces, "012345...012345.");
    EXPECT_FLOAT_EQ(cube->getPosition()->z, 0.01f);
    EXPECT_FLOAT_EQ(cube->lastCentre.x, 1.2f);

    // Hidden, the origin stops all updates.
    scene->shown = false;
    // Two hidden passes, each moving x by 1, render nothing. Once shown, the origin is 2 from the
    // last centre, so the next pass renders all six faces.
    EXPECT_EQ(passes(2, [this](int) { scene->position.x += 1.0f; }), ".");
    scene->shown = true;
    EXPECT_EQ(passes(1), "012345");
}

TEST_F(CubeMapOnContext, LooksForItsOriginEveryFrameUntilFound) {
    make("origin=\"ball\" origin_pos=\"5 5 5\"");
    StderrCapture log;
    // The missing origin does not stop rendering. Each pass logs the lookup failure again, which
    // is why the message is searched for twice.
    EXPECT_EQ(passes(2), "012345.012345");
    std::string text = log.text();
    size_t first = text.find("CubeMap::generate unable to find ball <ball>");
    ASSERT_NE(first, std::string::npos) << text;
    EXPECT_NE(text.find("CubeMap::generate unable to find ball <ball>", first + 1), std::string::npos) << text;
    // The centre stays where it was: origin_pos is only for an empty origin.
    EXPECT_EQ(cube->getPosition()->x, 0.0f);
}

TEST_F(CubeMapOnContext, TheSwitchOffStopsItUnlessAlways) {
    switchCubeMaps(false);
    make("");
    EXPECT_EQ(passes(2), ".");
    // generateNow renders all six faces even with the switch off, but later passes still render
    // none.
    cube->generateNow(info);
    EXPECT_EQ(cube->faceDone[0], CubeMap::kAllFaces);
    EXPECT_EQ(passes(1), "");
    EXPECT_FALSE(cube->showsCompleteTexture()) << "meshes do not sample it while the switch is off";
    // A disabled cube map renders nothing even with the switch back on.
    cube->setEnabled(false);
    switchCubeMaps(true);
    EXPECT_EQ(passes(1), "") << "disabled";
    cube.reset();

    switchCubeMaps(false);
    make("always=\"true\"");
    // always="true" renders with the switch off.
    EXPECT_EQ(passes(1), "012345");
}

TEST_F(CubeMapOnContext, DoubleBuffersAndShowsOnlyCompleteTextures) {
    make("frames_per_side=\"1\" origin_pos=\"1 2 3\"");
    GLuint first = cube->textures[0];
    GLuint second = cube->textures[1];
    // The second texture is shown while the first is filled.
    EXPECT_EQ(cube->currentTexture(), second);
    // Both start magenta with alpha 0.
    EXPECT_EQ(texel(first, 0, 0, 0), 0xff00ff00u);
    EXPECT_EQ(texel(second, 5, 3, 3), 0xff00ff00u);

    passes(5);  // faces 0, 1 and 2 of the first texture
    // With frames_per_side=1, faces fall on passes 0, 2 and 4, which sets bits 0 to 2 (0x07).
    EXPECT_EQ(cube->faceDone[0], 0x07u);
    EXPECT_EQ(cube->currentTexture(), second);
    EXPECT_FALSE(cube->showsCompleteTexture());
    // Passes 5 to 10 add faces 3, 4 and 5 on passes 6, 8 and 10. That completes the first texture,
    // which then becomes the one shown, while the second's mask starts from 0.
    passes(6);
    EXPECT_EQ(cube->faceDone[0], CubeMap::kAllFaces);
    EXPECT_EQ(cube->faceDone[1], 0u);
    EXPECT_EQ(cube->currentTexture(), first) << "swapped when the last face was done";
    EXPECT_TRUE(cube->showsCompleteTexture());
    // With no origin, origin_pos supplies the centre.
    EXPECT_EQ(cube->getPosition()->y, 2.0f);
    passes(18);
    EXPECT_EQ(cube->faceDone[1], CubeMap::kAllFaces);
    EXPECT_EQ(cube->currentTexture(), second);
}

TEST_F(CubeMapOnContext, FacesHoldTheirClearColoursAndContent) {
    scene->paintFace = 4;
    make("");
    passes(1);
    GLuint shown = cube->currentTexture();
    for (int f = 0; f < 6; ++f) {
        SCOPED_TRACE(f);
        const Vec3f& c = CubeMap::kFaces[f].clearColor;
        // Red goes to the top byte and the low alpha byte stays 0, as the clear leaves it.
        uint32_t clear = uint32_t(c.x * 255) << 24 | uint32_t(c.y * 255) << 16 | uint32_t(c.z * 255) << 8;
        // At 4×4, row 3 lies in the top half and row 0 in the bottom half, which is the only half
        // the recorder paints.
        EXPECT_EQ(texel(shown, f, 2, 3), clear) << "top half";
        EXPECT_EQ(texel(shown, f, 1, 0), f == 4 ? 0xff8040ffu : clear) << "bottom half";
    }
    // The caller's framebuffer and viewport are back.
    GLint bound = 0;
    GLint viewport[4] = {0, 0, 0, 0};
    gl.GetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    gl.GetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(GLuint(bound), framebuffer);
    // Only the width is compared: the faces are rendered at tex_dim, so a viewport left unrestored
    // would show there.
    EXPECT_EQ(viewport[2], int(Width));
}

// Each face is cleared with colour and depth writes on, whatever the face
// before it left behind.
TEST_F(CubeMapOnContext, EachFaceIsClearedWhateverTheFaceBeforeLeft) {
    scene->paintFace = 4;
    scene->leaveWritesOff = true;
    make("");
    passes(1);
    GLuint shown = cube->currentTexture();
    const Vec3f& c = CubeMap::kFaces[5].clearColor;
    uint32_t clear = uint32_t(c.x * 255) << 24 | uint32_t(c.y * 255) << 16 | uint32_t(c.z * 255) << 8;
    // Face 5 comes after face 4, which left writes off. Both of its halves still hold face 5's
    // clear colour.
    EXPECT_EQ(texel(shown, 5, 2, 3), clear);
    EXPECT_EQ(texel(shown, 5, 1, 0), clear);
    EXPECT_EQ(texel(shown, 4, 1, 0), 0xff8040ffu);
}

TEST_F(CubeMapOnContext, ExclusiveMeshesShowOnlyInsideTheCubeMap) {
    MeshGraphics mesh;
    mesh.nameRef() = "shiny";
    engine->addGraphics(&mesh);
    StderrCapture log;
    make("exclusive_meshes=\"shiny,scene,absent\" shared_meshes=\"nothing\"");
    std::string text = log.text();
    // Only "shiny" is a MeshGraphics, so it is the only one kept.
    EXPECT_EQ(cube->exclusiveMeshes.size(), 1u);
    // An exclusive mesh is hidden from the moment the cube map is made.
    EXPECT_EQ(mesh.visible, 0);
    // Not a mesh: reported like a missing name, its visible flag untouched.
    EXPECT_NE(text.find("CubeMap::activate cannot find <scene>"), std::string::npos) << text;
    EXPECT_NE(text.find("CubeMap::activate cannot find <absent>"), std::string::npos) << text;
    EXPECT_NE(text.find("CubeMap::activate cannot find <nothing>"), std::string::npos) << text;
    EXPECT_TRUE(scene->shown);
    passes(1);
    EXPECT_EQ(mesh.visible, 0) << "hidden again after the faces";
    // The cube map is destroyed before the mesh is taken out of the engine and goes out of scope.
    cube.reset();
    engine->removeGraphics(&mesh);
}

// A pre-render mesh that counts the times it is drawn.
class CountedMesh : public MeshGraphics {
public:
    // The count replaces drawing; prepare is emptied so that nothing is set up on GL.
    void render(RenderInfo&) override { ++renders; }
    void prepare(GLContext*, GraphicsEngine*) override {}
    int renders = 0;
};

TEST_F(CubeMapOnContext, ReflectsLightsOnItsDynamicFaces) {
    CountedMesh light;
    CountedMesh plain;
    // blendType 1 marks this mesh as blended, unlike plain.
    light.blendType = 1;
    engine->addPreRenderMesh(&light);
    engine->addPreRenderMesh(&plain);
    make("reflect_lights=\"1\" dynamic_sides=\"+x-y\"");
    passes(1);
    // Blended meshes of the pre-render list are drawn into the dynamic
    // faces only; the others are not drawn at all.
    EXPECT_EQ(light.renders, 2);
    EXPECT_EQ(plain.renders, 0);
    cube.reset();
    make("dynamic_sides=\"+x-y\"");
    passes(1);
    // The count is not reset, so 2 means the second cube map drew the light on no face.
    EXPECT_EQ(light.renders, 2) << "without reflect_lights";
    cube.reset();
    engine->removeGraphics(&light);
    engine->removeGraphics(&plain);
}

TEST_F(CubeMapOnContext, ReadsItsElement) {
    StderrCapture log;
    make("filter=\"cubic\" mipmaps=\"1\" nearFar=\"0.1 50\" reflect_lights=\"1\" save=\"0\"");
    // An unsupported filter is logged by name, and the rest of the element is still read.
    EXPECT_NE(log.text().find("CubeMap[cm] unsupported filter \"cubic\""), std::string::npos) << log.text();
    EXPECT_TRUE(cube->mipmaps);
    EXPECT_TRUE(cube->reflectLights);
    EXPECT_FLOAT_EQ(cube->nearFar.y, 50.0f);
    EXPECT_EQ(cube->texDim, 4u);
    EXPECT_EQ(cube->dynamicSides, CubeMap::kAllFaces);
    EXPECT_EQ(engine->findGraphics("cm"), cube.get());

    const struct {
        const char* text;
        uint32_t mask;
    } sides[] = {{"+x", 0x01}, {"-x", 0x02},   {"+y", 0x04}, {"*y", 0x08}, {"+z", 0x10},
                 {"-q", 0x20}, {"+x-z", 0x21}, {"", 0x3f},   {"+x-", 0x3f}};
    for (const auto& s : sides) {
        SCOPED_TRACE(s.text);
        EXPECT_EQ(CubeMap::parseDynamicSides(String(s.text), 0x3f), s.mask);
    }

    StderrCapture sizes;
    make("", "0");
    // A size of 0 is raised to 1 and logged, and a 1×1 cube still renders all six faces.
    EXPECT_EQ(cube->texDim, 1u);
    EXPECT_NE(sizes.text().find("CubeMap[cm]: tex_dim 0 is outside 1 to"), std::string::npos) << sizes.text();
    EXPECT_EQ(passes(1), "012345");

    // A negative or absurd size is refused for the default, a size above
    // the budget is lowered to it.
    const struct {
        const char* text;
        unsigned texDim;
        const char* logged;
    } limits[] = {
        {"-1", CubeMap::kDefaultTexDim, "CubeMap[cm]: tex_dim -1 is refused, using 32"},
        {"70000", CubeMap::kDefaultTexDim, "CubeMap[cm]: tex_dim 70000 is refused, using 32"},
        {"1025", CubeMap::kMaxTexDim, "CubeMap[cm]: tex_dim 1025 is outside 1 to 1024, using 1024"},
    };
    for (const auto& l : limits) {
        SCOPED_TRACE(l.text);
        StderrCapture log;
        make("", l.text);
        EXPECT_EQ(cube->texDim, l.texDim);
        EXPECT_NE(log.text().find(l.logged), std::string::npos) << log.text();
    }
}

// The bytes written for a face, or "".
std::string faceFile(const std::map<std::string, std::string>& files, int level, const char* word) {
    // Files are named by mip level and the face's fileWord under cubemap/.
    auto it = files.find("cubemap/cube_" + std::to_string(level) + "_" + word + ".tga");
    return it == files.end() ? std::string() : it->second;
}

TEST_F(CubeMapOnContext, SavesTheFacesOfOneWholeCubeAsTgaFiles) {
    scene->paintFace = 4;
    make("save=\"1\" mipmaps=\"1\"");
    passes(1);
    const std::map<std::string, std::string>& files = written.files;
    // A 4×4 cube with mipmaps has levels of 4, 2 and 1 pixels. Six faces at each level makes 18
    // files.
    EXPECT_EQ(files.size(), 18u);

    for (int level = 0; level <= 2; ++level) {
        int size = 4 >> level;
        for (int f = 0; f < 6; ++f) {
            SCOPED_TRACE(std::to_string(level) + " " + CubeMap::kFaces[f].fileWord);
            std::string bytes = faceFile(files, level, CubeMap::kFaces[f].fileWord);
            // Each file is an 18-byte header plus 4 bytes per pixel; level 1, for example, is 18 +
            // 2 × 2 × 4 = 34 bytes.
            ASSERT_EQ(bytes.size(), size_t(18 + size * size * 4));
            const unsigned char header[18] = {
                0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, (unsigned char)size, 0, (unsigned char)size, 0, 32, 8};
            EXPECT_EQ(bytes.substr(0, 18), std::string(reinterpret_cast<const char*>(header), 18));
            const Vec3f& c = CubeMap::kFaces[f].clearColor;
            auto byte = [](float v) { return char(static_cast<unsigned char>(v * 255.0f)); };
            // Pixels are stored blue, green, red, alpha, and alpha is written as 255 even though
            // the texture's clear alpha is 0.
            std::string clear = {byte(c.z), byte(c.y), byte(c.x), byte(1.0f)};
            // The first row of pixels is the bottom one (a single pixel lies
            // on the painted half's edge).
            if (size == 1) continue;
            std::string bottom = f == 4 ? std::string("\x40\x80\xff\xff", 4) : clear;
            EXPECT_EQ(bytes.substr(18, 4), bottom);
            EXPECT_EQ(bytes.substr(bytes.size() - 4), clear) << "the top row";
        }
    }
    EXPECT_EQ(faceFile(files, 3, "positive_x"), "") << "no level below one pixel";
    // Once per request: the next cubes write nothing.
    written.files.clear();
    passes(2);
    // After the first cube is written, the save request is used up.
    EXPECT_TRUE(written.files.empty());
}

}  // namespace
