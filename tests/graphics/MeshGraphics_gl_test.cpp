// Meshes on real Mesa contexts: a test package (mesh files written here, a
// PNG fixture, shaders written here) loaded through MeshGraphics and drawn
// through the graphics engine into the fixture's framebuffer; pixels and the
// context's draw statistics show the draw paths, the logs the failures.
#include "graphics/MeshGraphics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "GLContextFixture.h"
#include "TestSupport.h"
#include "core/QuickXmlTreeVisitor.h"
#include "gl/GLFunctions.h"
#include "gl/GLStateImpl.h"
#include "gl/GLVertexArray.h"
#include "gl/Texture.h"
#include "graphics/CubeMap.h"
#include "graphics/GraphicsEngine.h"
#include "graphics/InstanceBuffer.h"
#include "graphics/MeshParseHelper.h"
#include "graphics/RenderInfo.h"

namespace {

using kvtest::StderrCapture;

const char* kColorVert =
    "attribute vec3 a_vertex;\n"
    "uniform mat4 u_viewProj;\n"
    "void main() { gl_Position = u_viewProj * vec4(a_vertex, 1.0); }\n";
const char* kColorFrag =
    "uniform vec4 u_color;\n"
    "void main() { gl_FragColor = u_color; }\n";
const char* kDullFrag = "void main() { gl_FragColor = vec4(0.5, 0.5, 0.5, 1.0); }\n";
// Diffuse light from the direction of u_lightPos.
const char* kLitVert =
    "attribute vec3 a_vertex;\n"
    "attribute vec3 a_normal;\n"
    "uniform mat4 u_viewProj;\n"
    "uniform mat4 u_normal;\n"
    "varying vec3 v_normal;\n"
    "void main() {\n"
    "    v_normal = (u_normal * vec4(a_normal, 0.0)).xyz;\n"
    "    gl_Position = u_viewProj * vec4(a_vertex, 1.0);\n"
    "}\n";
const char* kLitFrag =
    "uniform vec3 u_lightPos;\n"
    "uniform vec3 u_lightCol;\n"
    "varying vec3 v_normal;\n"
    "void main() {\n"
    "    float d = max(dot(normalize(v_normal), normalize(u_lightPos)), 0.0);\n"
    "    gl_FragColor = vec4(u_lightCol * d, 1.0);\n"
    "}\n";
const char* kTexturedVert =
    "attribute vec3 a_vertex;\n"
    "attribute vec2 a_texCoord;\n"
    "uniform mat4 u_viewProj;\n"
    "varying vec2 v_texCoord;\n"
    "void main() {\n"
    "    v_texCoord = a_texCoord;\n"
    "    gl_Position = u_viewProj * vec4(a_vertex, 1.0);\n"
    "}\n";
const char* kTexturedFrag =
    "uniform sampler2D u_sampler;\n"
    "varying vec2 v_texCoord;\n"
    "void main() { gl_FragColor = texture2D(u_sampler, v_texCoord); }\n";
// Adds the mesh's translation itself.
const char* kPlacedVert =
    "attribute vec3 a_vertex;\n"
    "uniform mat4 u_viewProj;\n"
    "uniform vec3 u_objectPos;\n"
    "void main() { gl_Position = u_viewProj * vec4(a_vertex + u_objectPos, 1.0); }\n";
const char* kInstancedVert =
    "attribute vec3 a_vertex;\n"
    "attribute mat4 a_matrixViewProj;\n"
    "attribute vec4 a_params;\n"
    "varying vec4 v_color;\n"
    "void main() {\n"
    "    v_color = a_params;\n"
    "    gl_Position = a_matrixViewProj * vec4(a_vertex, 1.0);\n"
    "}\n";
const char* kInstancedFrag =
    "varying vec4 v_color;\n"
    "void main() { gl_FragColor = v_color; }\n";
const char* kBonesVert =
    "attribute vec3 a_vertex;\n"
    "uniform mat4 u_viewProj;\n"
    "uniform mat4 u_bones[64];\n"
    "void main() { gl_Position = u_viewProj * u_bones[0] * vec4(a_vertex, 1.0); }\n";

struct Vertex {
    float x, y, z;
    float nx, ny, nz;
    float u, v;
};

// Vertices and (when given) 16-bit indices as a mesh file holds them.
std::string meshFile(const std::vector<Vertex>& vertices, const std::vector<uint16_t>& indices, bool withNormal = true,
                     bool withTexCoord = true) {
    std::string bytes;
    for (const Vertex& v : vertices) {
        std::vector<float> f = {v.x, v.y, v.z};
        if (withNormal) f.insert(f.end(), {v.nx, v.ny, v.nz});
        if (withTexCoord) f.insert(f.end(), {v.u, v.v});
        bytes.append(reinterpret_cast<const char*>(f.data()), f.size() * sizeof(float));
    }
    bytes.append(reinterpret_cast<const char*>(indices.data()), indices.size() * 2);
    return bytes;
}

// A unit quad around the origin facing +z, counter-clockwise. Its texture
// coordinates run along the first texel row of a 3 x 2 texture so that the
// framebuffer's first and last columns sample the first and last texel
// centres exactly.
const float kU0 = 13.0f / 90.0f;
const float kU1 = 77.0f / 90.0f;
std::vector<Vertex> quad() {
    return {{-0.5f, -0.5f, 0, 0, 0, 1, kU0, 0.25f},
            {0.5f, -0.5f, 0, 0, 0, 1, kU1, 0.25f},
            {0.5f, 0.5f, 0, 0, 0, 1, kU1, 0.25f},
            {-0.5f, 0.5f, 0, 0, 0, 1, kU0, 0.25f}};
}
const std::vector<uint16_t> kQuadIndices = {0, 1, 2, 0, 2, 3};

// The element of a quad mesh: position and scale place it, then the
// attributes.
std::string quadXml(const char* name, const char* shader, const char* place, const char* extra = "",
                    const char* binary = "quad.bin") {
    return std::string("<MeshGraphics name='") + name + "' type='IndexArray' scene_name='lvl' shader='" + shader +
           "' " + extra + ">" + place + "<IndexArray index_count='6' binary='true'/><VertexArray binary='" + binary +
           "' vertex_count='4' interleaved='true' render_type='4' vertex_offset='0' normal_offset='12' "
           "texcoord_offset='24'/></MeshGraphics>";
}

// The documents here are written with single quotes; the reader takes
// double quotes.
std::string quoted(std::string xml) {
    std::replace(xml.begin(), xml.end(), '\'', '"');
    return xml;
}

// Occurrences of line in a log.
int count(const std::string& log, const std::string& line) {
    int n = 0;
    for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) ++n;
    return n;
}

bool near(uint32_t a, uint32_t b) {
    for (int shift = 0; shift < 32; shift += 8) {
        int ca = int((a >> shift) & 0xff);
        int cb = int((b >> shift) & 0xff);
        if (ca - cb > 2 || cb - ca > 2) return false;
    }
    return true;
}

std::string hex(uint32_t v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%08x", v);
    return buf;
}

class TestCubeMap : public CubeMap {
public:
    void render(RenderInfo&) override {}
    String getName() override { return "cm"; }
    bool isVisible() override { return true; }
    GraphicsInfo* getInfo() override { return &info; }
    int initialize(System*, GLContext*, GraphicsEngine*, TreeVisitor&, bool) override { return 0; }
    const Vec3f* getPosition() override { return &position; }
    void renderCallback(int, RenderInfo&) override {}
    GLuint currentTexture() override { return cube; }
    // Every face done, cube maps on.
    bool showsCompleteTexture() const override { return true; }

    GraphicsInfo info;
    Vec3f position;
    GLuint cube = 0;
};

class MeshOnContext : public kvtest::GLContextFixture {
protected:
    void SetUp() override {
        kvtest::GLContextFixture::SetUp();
        if (HasFatalFailure()) return;
        shader("color", kColorVert, kColorFrag);
        shader("dull", kColorVert, kDullFrag);
        shader("lit", kLitVert, kLitFrag);
        shader("textured", kTexturedVert, kTexturedFrag);
        shader("placed", kPlacedVert, nullptr);
        shader("inst", kInstancedVert, kInstancedFrag);
        shader("bones", kBonesVert, nullptr);
        for (const char* file : {"rgb3x2.png", "sky_positive_x.png", "sky_negative_x.png", "sky_positive_y.png",
                                 "sky_negative_y.png", "sky_positive_z.png", "sky_negative_z.png"}) {
            std::string path = std::string("textures/") + file;
            system.addData(path.c_str(), path.c_str());
        }
        system.add("meshes/lvl/quad.bin", meshFile(quad(), kQuadIndices));
        engine = new GraphicsEngine(&system, context.get(), "");
        info.setGLContext(context.get());
    }
    void TearDown() override {
        meshes.clear();
        delete engine;
        kvtest::GLContextFixture::TearDown();
    }

    void shader(const char* name, const char* vertex, const char* fragment) {
        system.add((std::string("shaders/") + name + ".vert").c_str(), vertex);
        if (fragment) system.add((std::string("shaders/") + name + ".frag").c_str(), fragment);
    }

    // Reads and activates one mesh element; the result of activate goes to
    // result.
    MeshGraphics* load(std::string xml, int* result = nullptr) {
        xml = quoted(xml);
        meshes.emplace_back(new MeshGraphics());
        MeshGraphics* mesh = meshes.back().get();
        QuickXmlTreeVisitor v(reinterpret_cast<const uint8_t*>(xml.data()), xml.size(), nullptr, nullptr);
        EXPECT_TRUE(v.enter("MeshGraphics"));
        int r = mesh->initialize(&system, context.get(), engine, v, false);
        if (result) *result = r;
        return mesh;
    }

    // What the scene loader does after a document.
    void flush() { engine->uploader.flush(context.get()); }

    // One frame of the engine with fresh statistics.
    void frame() {
        startCounting();
        for (int pass = 0; pass < 3; ++pass) engine->renderGraphics(pass, info);
    }

    // Draws outside the engine on a cleared framebuffer with fresh
    // statistics.
    template <class F>
    void draw(F fn) {
        gl.ClearColor(0, 0, 0, 1);
        gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        startCounting();
        fn();
    }

    // The context keeps counts not yet written to its log across a reset:
    // the tests read what was counted since.
    void startCounting() {
        context->resetFrameStatistics();
        context->enableLog();
        baseDraws = context->drawCallCount();
        basePrimitives = context->primitiveCount();
    }
    int draws() const { return context->drawCallCount() - baseDraws; }
    int primitives() const { return context->primitiveCount() - basePrimitives; }

    std::vector<std::string> meshLookups() const {
        std::vector<std::string> paths;
        for (const std::string& path : system.lookups) {
            if (path.compare(0, 7, "meshes/") == 0) paths.push_back(path);
        }
        return paths;
    }

    GraphicsEngine* engine = nullptr;
    RenderInfo info;
    std::vector<std::unique_ptr<MeshGraphics>> meshes;
    int baseDraws = 0;
    int basePrimitives = 0;
};

// Three meshes of one file, unlit, lit and textured, drawn by the engine:
// the file is read once and every region shows its material.
TEST_F(MeshOnContext, UnlitLitAndTexturedMeshesDrawThroughTheEngine) {
    MeshGraphics* unlit = load(quadXml("unlit", "color", "<Position value='-0.5,-0.5,0'/>"));
    MeshGraphics* lit = load(quadXml("lit", "lit", "<Position value='0.5,-0.5,0'/>"));
    MeshGraphics* textured = load(
        quadXml("textured", "textured", "<Position value='0,0.5,0'/><Scale value='2,1,1'/>", "texture='rgb3x2.png'"));
    flush();
    EXPECT_EQ(meshLookups().size(), 1u);
    EXPECT_EQ(unlit->meshData.get(), lit->meshData.get());
    EXPECT_EQ(unlit->meshData.get(), textured->meshData.get());
    EXPECT_EQ(engine->preRenderMeshes.size(), 3u);

    unlit->setColor(Vec4f(0, 1, 0, 1));
    info.setLightPos(Vec3f(0, 0, 5));
    info.setLightColor(Vec3f(1, 0.5f, 0));
    for (MeshGraphics* m : {unlit, lit, textured}) engine->addGraphics(m);
    frame();
    EXPECT_TRUE(near(pixel(3, 3), 0x00ff00ff)) << hex(pixel(3, 3));
    EXPECT_TRUE(near(pixel(12, 3), 0xff8000ff)) << hex(pixel(12, 3));
    EXPECT_TRUE(near(pixel(0, 12), 0xff0000ff)) << hex(pixel(0, 12));
    EXPECT_TRUE(near(pixel(15, 12), 0x0000ffff)) << hex(pixel(15, 12));
    EXPECT_EQ(draws(), 3);
    EXPECT_EQ(primitives(), 6);

    // The light turned away leaves the lit mesh black.
    info.setLightPos(Vec3f(0, 0, -5));
    frame();
    EXPECT_EQ(pixel(12, 3), 0x000000ffu);
    for (MeshGraphics* m : {unlit, lit, textured}) engine->removeGraphics(m);
    EXPECT_EQ(gl.GetError(), GLenum(GL_NO_ERROR));
}

// A shader that adds "u_objectPos" itself gets the translation once,
// whether the mesh is static (matrices without it) or dynamic (full
// matrices, zero position).
TEST_F(MeshOnContext, ObjectPositionIsAddedOnce) {
    for (const char* dynamic : {"dynamic='false'", "dynamic='true'"}) {
        MeshGraphics* mesh = load(quadXml("placed", "placed|color", "<Position value='0.5,0.5,0'/>", dynamic));
        flush();
        mesh->setColor(Vec4f(1, 1, 1, 1));
        draw([&] { mesh->render(info); });
        // Pixel 9 lies just right of and above the centre: inside the quad
        // moved once, outside it when moved twice.
        EXPECT_EQ(pixel(9, 9), 0xffffffffu) << dynamic;
        EXPECT_EQ(pixel(4, 4), 0x000000ffu) << dynamic;
        EXPECT_EQ(pixel(4, 12), 0x000000ffu) << dynamic;
    }
}

// Three instances of one quad in one call, coloured by their free floats;
// a draw fraction of one half draws the first triangle of each.
TEST_F(MeshOnContext, InstancedDrawPlacesEveryInstance) {
    MeshGraphics* mesh = load(quadXml("inst", "inst", ""));
    flush();
    InstanceBuffer instances;
    const Vec3f places[3] = {Vec3f(-0.5f, -0.5f, 0), Vec3f(0.5f, -0.5f, 0), Vec3f(-0.5f, 0.5f, 0)};
    const float colors[3][4] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}};
    for (int i = 0; i < 3; ++i) {
        instances.add(Mat4f::translation(places[i]), Mat4f().identity());
        std::memcpy(instances.records[size_t(i)].extra, colors[i], sizeof colors[i]);
    }
    instances.upload(info);
    draw([&] { mesh->renderInstanced(info, &instances); });
    EXPECT_EQ(pixel(4, 4), 0xff0000ffu);
    EXPECT_EQ(pixel(12, 4), 0x00ff00ffu);
    EXPECT_EQ(pixel(4, 12), 0x0000ffffu);
    EXPECT_EQ(pixel(12, 12), 0x000000ffu);
    EXPECT_EQ(draws(), 1);
    EXPECT_EQ(primitives(), 6);

    // The first triangle (0, 1, 2) covers the lower right half of each quad.
    instances.drawFraction = 0.5f;
    draw([&] { mesh->renderInstanced(info, &instances); });
    EXPECT_EQ(pixel(6, 1), 0xff0000ffu);
    EXPECT_EQ(pixel(1, 6), 0x000000ffu);
    EXPECT_EQ(draws(), 1);

    // A fraction of nothing draws nothing but is still one call, counted by
    // the mesh's share of its indices.
    instances.drawFraction = 0.0f;
    draw([&] { mesh->renderInstanced(info, &instances); });
    EXPECT_EQ(pixel(4, 4), 0x000000ffu);
    EXPECT_EQ(draws(), 1);
    EXPECT_EQ(primitives(), 6);

    // A mesh of another shader draws the instances once with the instanced
    // shader and keeps its own.
    MeshGraphics* plain = load(quadXml("plain", "color", ""));
    flush();
    instances.drawFraction = 1.0f;
    draw([&] { plain->renderInstancedWithShader(info, &instances, "inst"); });
    EXPECT_EQ(pixel(12, 4), 0x00ff00ffu);
    EXPECT_EQ(plain->activeShaderName, "color");
    EXPECT_EQ(plain->resolvedShaderName, "color");
    EXPECT_EQ(plain->shader->name, "color");
    EXPECT_EQ(gl.GetError(), GLenum(GL_NO_ERROR));
}

// Ranges and guards: an index mesh drawn with a smaller count draws the
// leading share of its indices; hidden meshes, meshes of another scene file
// and short plain draws issue nothing.
TEST_F(MeshOnContext, DrawRangesAndGuards) {
    std::vector<Vertex> many;
    std::vector<uint16_t> indices;
    for (int i = 0; i < 100; ++i) many.push_back({float(i % 10) * 0.01f, float(i / 10) * 0.01f, 0, 0, 0, 1, 0, 0});
    for (int i = 0; i < 300; ++i) indices.push_back(uint16_t((i * 7) % 100));
    system.add("meshes/lvl/many.bin", meshFile(many, indices));
    MeshGraphics* mesh = load(
        "<MeshGraphics name='many' type='IndexArray' scene_name='lvl' shader='color'><IndexArray index_count='300' "
        "binary='true'/><VertexArray binary='many.bin' vertex_count='100' interleaved='true' render_type='4' "
        "normal_offset='12' texcoord_offset='24'/></MeshGraphics>");
    // Shares the file read for "many" with only three indices of its own.
    MeshGraphics* few = load(
        "<MeshGraphics name='few' type='IndexArray' scene_name='lvl' shader='color'><IndexArray index_count='3' "
        "binary='true'/><VertexArray binary='many.bin' vertex_count='100' interleaved='true' render_type='4' "
        "normal_offset='12' texcoord_offset='24'/></MeshGraphics>");
    std::vector<Vertex> strip = {
        {-1, -1, 0, 0, 0, 1, 0, 0}, {1, -1, 0, 0, 0, 1, 0, 0}, {-1, 1, 0, 0, 0, 1, 0, 0}, {1, 1, 0, 0, 0, 1, 0, 0}};
    system.add("meshes/lvl/strip.bin", meshFile(strip, {}));
    MeshGraphics* plain = load(
        "<MeshGraphics name='strip' type='VertexArray' scene_name='lvl' shader='color'><VertexArray "
        "binary='strip.bin' vertex_count='4' interleaved='true' normal_offset='12' texcoord_offset='24'/>"
        "</MeshGraphics>");
    flush();

    struct Case {
        const char* what;
        std::function<void()> run;
        int drawCalls, primitiveTotal;
    };
    const Case cases[] = {
        {"all indices", [&] { mesh->render(info); }, 1, 100},
        {"count 50 of 100 vertices draws 150 indices", [&] { mesh->render(info, 70, 50); }, 1, 50},
        {"count 0", [&] { mesh->render(info, 0, 0); }, 0, 0},
        {"a share of less than one index is still issued and counted", [&] { few->render(info, 0, 10); }, 1, 0},
        {"strip of 4", [&] { plain->render(info); }, 1, 2},
        {"strip count 2", [&] { plain->render(info, 0, 2); }, 0, 0},
        {"strip past its vertices is cut at the end", [&] { plain->render(info, 1, 10); }, 1, 1},
        {"hidden",
         [&] {
             mesh->visible = 0;
             mesh->render(info);
             mesh->visible = 1;
         },
         0, 0},
        {"file bit outside the mask",
         [&] {
             mesh->fileBit = 1 << 21;
             mesh->render(info);
             mesh->fileBit = engine->currentFileBit;
         },
         0, 0},
    };
    for (const Case& c : cases) {
        draw(c.run);
        EXPECT_EQ(draws(), c.drawCalls) << c.what;
        EXPECT_EQ(primitives(), c.primitiveTotal) << c.what;
    }
    plain->setColor(Vec4f(1, 1, 1, 1));
    draw([&] { plain->render(info); });
    EXPECT_EQ(pixel(8, 8), 0xffffffffu);
    EXPECT_EQ(gl.GetError(), GLenum(GL_NO_ERROR));
}

// A mesh that shares a file read for another mesh draws with the shared
// record's counts as its limit, whatever its own element says: the
// software renderer has no robust buffer access.
TEST_F(MeshOnContext, SharedFileBoundsTheDraw) {
    MeshGraphics* first = load(quadXml("first", "color", ""));
    std::string bigger = quadXml("bigger", "color", "");
    bigger.replace(bigger.find("index_count='6'"), 15, "index_count='60'");
    bigger.replace(bigger.find("vertex_count='4'"), 16, "vertex_count='40'");
    MeshGraphics* second = load(bigger);
    flush();
    ASSERT_EQ(first->meshData.get(), second->meshData.get());
    EXPECT_EQ(second->meshData->indexCount, 6u);
    draw([&] { second->render(info); });
    EXPECT_EQ(draws(), 1);
    EXPECT_EQ(primitives(), 2);
    EXPECT_EQ(gl.GetError(), GLenum(GL_NO_ERROR));
}

// Whether the attribute at location is enabled in the mesh's vertex array
// for its current program.
bool attributeEnabled(GLStateImpl* context, MeshGraphics* mesh, const ShaderAttribute& a) {
    if (a.location() < 0) return false;
    GLuint program = mesh->shader->program->glName();
    bool vao = context->capabilities().vertexArrayObjects;
    if (vao) mesh->vaoCache[int(program)]->bind(context);
    GLint enabled = 0;
    gl.GetVertexAttribiv(GLuint(a.location()), GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
    if (vao) context->bindDefaultVAO();
    return enabled != 0;
}

// A shader that reads an attribute the mesh file lacks gets no array for
// it: the attribute stays disabled instead of pointing at offset 0 or -1.
TEST_F(MeshOnContext, AttributesAMeshLacksStayDisabled) {
    std::vector<Vertex> q = quad();
    system.add("meshes/lvl/bare.bin", meshFile(q, kQuadIndices, false, false));
    MeshGraphics* bare = load(
        "<MeshGraphics name='bare' type='IndexArray' scene_name='lvl' shader='lit'><IndexArray index_count='6' "
        "binary='true'/><VertexArray binary='bare.bin' vertex_count='4' interleaved='true' render_type='4'/>"
        "</MeshGraphics>");
    system.add("meshes/lvl/uv.bin", meshFile(q, kQuadIndices, false, true));
    MeshGraphics* uvOnly = load(
        "<MeshGraphics name='uv' type='IndexArray' scene_name='lvl' shader='lit' texture='rgb3x2.png'>"
        "<IndexArray index_count='6' binary='true'/><VertexArray binary='uv.bin' vertex_count='4' "
        "interleaved='true' render_type='4' texcoord_offset='12'/></MeshGraphics>");
    flush();
    EXPECT_EQ(bare->meshData->strideBytes, 12);
    EXPECT_EQ(uvOnly->meshData->strideBytes, 20);
    for (MeshGraphics* mesh : {bare, uvOnly}) {
        draw([&] { mesh->render(info); });
        EXPECT_TRUE(attributeEnabled(context.get(), mesh, mesh->shader->aVertex)) << mesh->name.c_str();
        EXPECT_FALSE(attributeEnabled(context.get(), mesh, mesh->shader->aNormal)) << mesh->name.c_str();
    }
    uvOnly->setShader(context.get(), "textured");
    draw([&] { uvOnly->render(info); });
    EXPECT_TRUE(attributeEnabled(context.get(), uvOnly, uvOnly->shader->aTexCoord));
    EXPECT_EQ(uvOnly->vaoCache.size(), 2u) << "one vertex array per program";
    EXPECT_NE(pixel(7, 7), 0x000000ffu);
    EXPECT_EQ(gl.GetError(), GLenum(GL_NO_ERROR));
}

struct FailureCase {
    const char* what;
    std::string xml;
    int result;
    std::vector<std::string> messages;
};

// Every message of loading and drawing, each with what the mesh is left
// with.
TEST_F(MeshOnContext, LoadingFailures) {
    system.add("meshes/short.bin", std::string(100, '\0'));
    system.add("meshes/lvl/stray.bin", meshFile(quad(), {0, 1, 2, 0, 2, 4}));
    const FailureCase cases[] = {
        {"missing file",
         quadXml("m", "color", "", "", "nothere.bin"),
         -1,
         {"MeshGraphics[m]: Binary resource nothere.bin not found! (scene_name \"lvl\")"}},
        {"a file name that climbs out of meshes/",
         quadXml("m", "color", "", "", "../meshes/lvl/quad.bin"),
         -1,
         {"MeshGraphics[m]: Binary resource ../meshes/lvl/quad.bin not found! (scene_name \"lvl\")"}},
        {"an absolute file name",
         quadXml("m", "color", "", "", "/work/quad.bin"),
         -1,
         {"MeshGraphics[m]: Binary resource /work/quad.bin not found! (scene_name \"lvl\")"}},
        {"a file of the wrong size",
         quadXml("m", "color", "", "", "short.bin"),
         -1,
         {"MeshGraphics[m]: Binary resource short.bin has 100 bytes, expected 140"}},
        {"cube texture outside its folder",
         quadXml("m", "color", "", "cube_texture='/etc/sky.png'"),
         0,
         {"MeshGraphics[m]: texture name \"/etc/sky.png\" leaves the texture folder, refused",
          "Unable to load cube texture \"/etc/sky.png\""}},
        {"fx textures: an empty and a climbing name",
         quadXml("m", "color", "", "fx_textures='rgb3x2.png,,../x.png'"),
         0,
         {"MeshGraphics[m]: texture name \"../x.png\" leaves the texture folder, refused",
          "m unable to load fx texture ../x.png"}},
        {"main light without a colon",
         quadXml("m", "color", "", "main_lights='l1:rgb3x2.png,bad'"),
         0,
         {"Unable to parse main light texture: bad (splits 1)"}},
        {"shader outside its folder",
         quadXml("m", "../shaders/color", ""),
         0,
         {"MeshGraphics[m]: shader name \"../shaders/color\" leaves the shader folder, refused"}},
        {"an index past the vertices",
         quadXml("m", "color", "", "", "stray.bin"),
         -1,
         {"MeshGraphics[m]: Binary resource stray.bin index 4 at 5 is not below the vertex count 4"}},
        {"a light mesh without Playfield", quadXml("m", "color", "", "light='1'"), 1, {}},
    };
    for (const FailureCase& c : cases) {
        system.lookups.clear();
        StderrCapture capture;
        int result = 99;
        MeshGraphics* mesh = load(c.xml, &result);
        std::string log = capture.text();
        EXPECT_EQ(result, c.result) << c.what;
        for (const std::string& m : c.messages) EXPECT_NE(log.find(m), std::string::npos) << c.what << ": " << log;
        if (c.messages.empty()) {
            EXPECT_EQ(log, "") << c.what;
        }
        // An empty fx entry gets the default texture, never the fx line.
        EXPECT_EQ(log.find("unable to load fx texture \n"), std::string::npos) << c.what << ": " << log;
        for (const std::string& path : system.lookups) {
            EXPECT_EQ(path.find(".."), std::string::npos) << c.what;
            EXPECT_EQ(path.find("/etc"), std::string::npos) << c.what;
            EXPECT_EQ(path.find("//work"), std::string::npos) << c.what;
        }
        if (result == -1) {
            EXPECT_FALSE(mesh->meshData) << c.what;
        }
        // A mesh without geometry draws nothing.
        draw([&] { mesh->render(info); });
        if (result == -1) {
            EXPECT_EQ(draws(), 0) << c.what;
        }
    }
    // The two lists keep their good entries.
    StderrCapture quiet;
    MeshGraphics* lights = load(quadXml("m", "color", "", "main_lights='l1:rgb3x2.png,bad,l2:sky_positive_x.png'"));
    ASSERT_EQ(lights->mainLights.size(), 2u);
    EXPECT_EQ(lights->texture.get(), lights->mainLights[0]->texture.get());
    EXPECT_EQ(lights->currentMainLight.get(), lights->mainLights[0].get());
    MeshGraphics* named = load(quadXml("m", "color", "", "texture='sky_positive_x.png' main_lights='l1:rgb3x2.png'"));
    EXPECT_STREQ(named->texture->name.c_str(), "textures/sky_positive_x.png");
    EXPECT_FALSE(named->currentMainLight);
    MeshGraphics* fx = load(quadXml("m", "color", "", "fx_textures='rgb3x2.png,,../x.png'"));
    ASSERT_EQ(fx->fxTextures.size(), 3u);
    EXPECT_TRUE(fx->fxTextures[0]->texture);
    EXPECT_FALSE(fx->fxTextures[2]->texture);
    // An empty entry is loaded like any unreadable name: the GL layer's
    // default texture, so the entry has a texture and no fx line is logged.
    EXPECT_TRUE(fx->fxTextures[1]->texture);
    MeshGraphics* unnamedLight = load(quadXml("m", "color", "", "main_lights='l0:,l1:rgb3x2.png'"));
    ASSERT_EQ(unnamedLight->mainLights.size(), 2u);
    ASSERT_TRUE(unnamedLight->mainLights[0]->texture);
    EXPECT_EQ(unnamedLight->texture.get(), unnamedLight->mainLights[0]->texture.get());
    EXPECT_EQ(unnamedLight->currentMainLight.get(), unnamedLight->mainLights[0].get());
    // The light mesh without Playfield stays off the pre-render list.
    for (MeshGraphics* m : engine->preRenderMeshes) EXPECT_EQ(m->light, 0);
}

// Lookups: the scene folder first, then directly under "meshes/"; an empty
// scene folder gives the double slash and the key "/" + name; a mesh
// without vertices reads nothing and gets fresh empty buffers.
TEST_F(MeshOnContext, FileLookupOrderAndEmptyGeometry) {
    system.add("meshes/top.bin", meshFile(quad(), kQuadIndices));
    system.lookups.clear();
    MeshGraphics* a = load(quadXml("a", "color", "", "", "top.bin"));
    EXPECT_EQ(meshLookups(), (std::vector<std::string>{"meshes/lvl/top.bin", "meshes/top.bin"}));

    std::string noFolder = quadXml("b", "color", "", "", "top.bin");
    noFolder.replace(noFolder.find("scene_name='lvl'"), 16, "scene_name=''");
    system.lookups.clear();
    MeshGraphics* b = load(noFolder);
    EXPECT_EQ(meshLookups(), (std::vector<std::string>{"meshes//top.bin", "meshes/top.bin"}));
    EXPECT_TRUE(engine->meshCache.contains(String("/top.bin")));
    EXPECT_TRUE(engine->meshCache.contains(String("lvl/top.bin")));
    EXPECT_NE(a->meshData.get(), b->meshData.get());

    system.lookups.clear();
    MeshGraphics* empty = load(
        "<MeshGraphics name='e' type='IndexArray' shader='color'><IndexArray index_count='6' binary='true'/>"
        "<VertexArray binary='top.bin' vertex_count='0'/></MeshGraphics>");
    EXPECT_EQ(meshLookups().size(), 0u);
    ASSERT_TRUE(empty->meshData);
    EXPECT_EQ(empty->meshData->indexCount, 6u);
    EXPECT_EQ(empty->meshData->vertexCount, 0u);
    EXPECT_FALSE(empty->meshData->vertexBuffer.isEmpty());
    draw([&] { empty->render(info, 0, 4); });
    EXPECT_EQ(draws(), 0);
}

// Textures go to consecutive units: a light mesh spends unit 0 on the
// Playfield's texture even when its shader has no light sampler.
TEST_F(MeshOnContext, LightMeshBindsItsLightMapFirst) {
    MeshGraphics* playfield = load(quadXml("Playfield", "color", "", "texture='rgb3x2.png'"));
    engine->addGraphics(playfield);
    int result = 99;
    MeshGraphics* lamp = load(quadXml("lamp", "textured", "", "light='1' texture='sky_positive_x.png'"), &result);
    flush();
    EXPECT_EQ(result, 0);
    ASSERT_TRUE(lamp->lightTexture);
    EXPECT_STREQ(lamp->lightTexture->name.c_str(), "textures/rgb3x2.png");
    EXPECT_EQ(lamp->info.subType, int32_t(GraphicsInfo::kLight));
    EXPECT_TRUE(lamp->info.transparent == false);
    draw([&] { lamp->render(info); });
    EXPECT_EQ(context->getTextureBinding(GL_TEXTURE_2D, GL_TEXTURE0), lamp->lightTexture->glName());
    EXPECT_EQ(context->getTextureBinding(GL_TEXTURE_2D, GL_TEXTURE1), lamp->texture->glName());
    EXPECT_EQ(lamp->nextTextureUnit, 2);
    engine->removeGraphics(playfield);
}

// The dynamic cube map is looked for on every draw until found (one line
// each time it is not), then bound on the next unit.
TEST_F(MeshOnContext, DynamicCubeMapFoundByName) {
    shader("cubed", kColorVert,
           "uniform samplerCube u_samplerDynamicCube;\n"
           "void main() { gl_FragColor = textureCube(u_samplerDynamicCube, vec3(1.0, 0.0, 0.0)); }\n");
    MeshGraphics* mesh = load(quadXml("m", "cubed", "", "tovi_dynamic_cubemap='cm'"));
    flush();
    {
        StderrCapture capture;
        draw([&] { mesh->render(info); });
        draw([&] { mesh->render(info); });
        EXPECT_EQ(count(capture.text(), "MeshGraphics <m> failed to find cube map <cm>\n"), 2);
    }
    RefPtr<Texture> sky = context->loadTexture(&system, String("sky.png"), 0x4000F14, String());
    TestCubeMap cube;
    cube.cube = sky->glName();
    engine->addGraphics(&cube);
    StderrCapture capture;
    draw([&] { mesh->render(info); });
    EXPECT_EQ(capture.text(), "");
    EXPECT_EQ(mesh->dynamicCubeMap, &cube);
    EXPECT_EQ(context->getTextureBinding(GL_TEXTURE_CUBE_MAP, GL_TEXTURE0), sky->glName());
    EXPECT_NE(pixel(8, 8), 0x000000ffu);
    engine->removeGraphics(&cube);
}

// A mesh naming a real cube map samples the texture it shows, and only
// once all six faces are rendered and the context's cube-map switch is on;
// until then its sampler reads an empty unit (black).
TEST_F(MeshOnContext, SamplesTheShownFacesOfARenderedCubeMap) {
    shader("cubed", kColorVert,
           "uniform samplerCube u_samplerDynamicCube;\n"
           "void main() { gl_FragColor = textureCube(u_samplerDynamicCube, vec3(1.0, 0.0, 0.0)); }\n");
    std::string xml = "<CubeMap name=\"cm\" tex_dim=\"4\" frames_per_side=\"1\"/>";
    QuickXmlTreeVisitor v(reinterpret_cast<const uint8_t*>(xml.data()), xml.size(), nullptr, nullptr);
    v.enter("CubeMap");
    CubeMap cube;
    ASSERT_EQ(cube.initialize(&system, context.get(), engine, v, false), 0);
    MeshGraphics* mesh = load(quadXml("m", "cubed", "", "tovi_dynamic_cubemap='cm'"));
    flush();
    GLCapabilities& caps = const_cast<GLCapabilities&>(context->capabilities());
    caps.namedEntries.clear();
    for (int i = 0; i < 4; ++i) caps.namedEntries.push_back(GLCapabilities::NamedEntry());
    caps.namedEntries[3].first = 1;

    // Faces 0 to 4 of the first texture: not complete, not sampled.
    for (int i = 0; i < 9; ++i) cube.renderCallback(0, info);
    draw([&] { mesh->render(info); });
    EXPECT_EQ(mesh->dynamicCubeMap, &cube);
    EXPECT_EQ(pixel(8, 8), 0x000000ffu);
    // The sixth face, after one idle frame, completes it: the +x face's
    // clear colour, red with alpha 0.
    cube.renderCallback(0, info);
    cube.renderCallback(0, info);
    draw([&] { mesh->render(info); });
    EXPECT_EQ(pixel(8, 8), 0xff000000u);
    EXPECT_EQ(context->getTextureBinding(GL_TEXTURE_CUBE_MAP, GL_TEXTURE0), cube.currentTexture());
    // With the switch off it is not sampled.
    caps.namedEntries[3].first = 0;
    draw([&] { mesh->render(info); });
    EXPECT_EQ(pixel(8, 8), 0x000000ffu);
    caps.namedEntries.clear();
}

// The shared Vector clears its inline slots with default-constructed
// elements when it grows, and a default Mat4f is deliberately left
// unset; the compiler's warning about copying those slots is not about
// this test.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
void fillBones(Vector<Mat4f>& bones, int count) {
    for (int i = 0; i < count; ++i) bones.push_back(Mat4f::translation(Vec3f(0.5f, 0.5f, 0)));
}
#pragma GCC diagnostic pop

// Up to 64 bone matrices are uploaded on every draw; more are refused with
// one line per draw.
TEST_F(MeshOnContext, BoneMatrices) {
    MeshGraphics* mesh = load(quadXml("m", "bones|color", ""));
    flush();
    mesh->setColor(Vec4f(1, 1, 1, 1));
    Vector<Mat4f> bones;
    fillBones(bones, 65);
    mesh->setBones(&bones);
    {
        StderrCapture capture;
        draw([&] { mesh->render(info); });
        EXPECT_EQ(count(capture.text(), "Too many bone matrices. Got 65, accepts 64.\n"), 1);
        EXPECT_EQ(pixel(12, 12), 0x000000ffu) << "nothing uploaded: the bones are zero";
    }
    Vector<Mat4f> fewer;
    fillBones(fewer, 64);
    mesh->setBones(&fewer);
    StderrCapture capture;
    draw([&] { mesh->render(info); });
    EXPECT_EQ(capture.text(), "");
    EXPECT_EQ(pixel(12, 12), 0xffffffffu);
    EXPECT_EQ(pixel(4, 4), 0x000000ffu);
}

// A draw with another shader returns to the mesh's own; setShader lasts
// until the next prepare; renderObstructor keeps the z-writer flag.
TEST_F(MeshOnContext, ShaderSwitches) {
    MeshGraphics* mesh = load(quadXml("m", "color", ""));
    flush();
    GLuint colorProgram = mesh->shader->program->glName();
    mesh->renderWithShader(info, "lit");
    EXPECT_EQ(mesh->activeShaderName, "color");
    EXPECT_EQ(mesh->resolvedShaderName, "color");
    EXPECT_NE(context->getCurrentProgram(), colorProgram);
    mesh->render(info);
    EXPECT_EQ(context->getCurrentProgram(), colorProgram);

    mesh->setShader(context.get(), "lit");
    EXPECT_EQ(mesh->info.shaderName, "lit");
    mesh->render(info);
    EXPECT_NE(context->getCurrentProgram(), colorProgram);
    mesh->prepare(context.get(), engine);
    EXPECT_EQ(mesh->activeShaderName, "color");

    mesh->renderObstructor(info);
    EXPECT_FALSE(mesh->zWriter);
    mesh->zWriter = true;
    mesh->renderObstructor(info);
    EXPECT_TRUE(mesh->zWriter);
    // Two meshes of one shader name hold their own records over one program.
    MeshGraphics* other = load(quadXml("o", "color", ""));
    EXPECT_NE(other->shader.get(), mesh->shader.get());
    EXPECT_EQ(other->shader->program.get(), mesh->shader->program.get());
}

// Description documents: meshes of every include, in order, activated and
// kept off the engine's draw lists; two includes of one file share the
// geometry.
TEST_F(MeshOnContext, DescriptionDocumentsGiveReadyMeshes) {
    system.add("scenes/set.xml", quoted("<Graphics><Include file='a.xml'/><Include file='a.xml'/></Graphics>"));
    system.add("scenes/a.xml",
               quoted("<Graphics>" + quadXml("one", "color", "") + quadXml("two", "lit", "") + "</Graphics>"));
    Vector<RefPtr<MeshGraphics>> list;
    StderrCapture capture;
    MeshParseHelper::parse(String("set.xml"), &system, engine, list);
    EXPECT_EQ(capture.text(), "");
    ASSERT_EQ(list.size(), 4u);
    const char* names[] = {"one", "two", "one", "two"};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(list[i]->name, names[i]);
        EXPECT_TRUE(list[i]->activated);
        EXPECT_EQ(list[i]->meshData.get(), list[0]->meshData.get());
    }
    EXPECT_EQ(meshLookups().size(), 1u);
    EXPECT_EQ(engine->findGraphics("one"), nullptr);
}

// The cube of the main package with its own shaders and texture, read by
// its description document and drawn: the sky light alone shows the
// texture, the main light shades the face turned to it.
TEST_F(MeshOnContext, MainPackageCubeDraws) {
    kvtest::GLTestSystem main;
    main.pushPackage("world");
    for (const char* path :
         {"scenes/cube.xml", "scenes/cube_mesh.xml", "meshes/cube.bin", "textures/cube.png", "shaders/lit.vert",
          "shaders/lit.frag", "shaders/dull.vert", "shaders/dull.frag", "shaders/color.vert", "shaders/color.frag"}) {
        std::string bytes = kvtest::mainPackageFile(path);
        ASSERT_FALSE(bytes.empty()) << path;
        main.add(path, bytes);
    }
    Vector<RefPtr<MeshGraphics>> cube;
    {
        StderrCapture capture;
        MeshParseHelper::parse(String("cube.xml"), &main, engine, cube);
        EXPECT_EQ(capture.text(), "");
    }
    flush();
    ASSERT_EQ(cube.size(), 1u);
    MeshGraphics* mesh = cube[0].get();
    ASSERT_TRUE(mesh->meshData);
    ASSERT_TRUE(mesh->shader && mesh->shader->program);
    EXPECT_STREQ(mesh->texture->name.c_str(), "textures/cube.png");
    mesh->setColor(Vec4f(1, 1, 1, 1));

    info.setAmbientColor(Vec3f(1, 1, 1));
    draw([&] { mesh->render(info); });
    uint32_t textured = pixel(8, 8);
    EXPECT_NE(textured, 0x000000ffu);
    EXPECT_EQ(pixel(1, 1), 0x000000ffu) << "outside the cube";
    EXPECT_EQ(draws(), 1);
    EXPECT_EQ(primitives(), 12);

    // The main light alone: full on the face towards it, nothing behind.
    info.setAmbientColor(Vec3f());
    info.setLightColor(Vec3f(1, 1, 1));
    info.auxVector1 = Vec3f(0, 0, 1);
    draw([&] { mesh->render(info); });
    EXPECT_TRUE(near(pixel(8, 8), textured)) << hex(pixel(8, 8)) << " " << hex(textured);
    info.auxVector1 = Vec3f(0, 0, -1);
    draw([&] { mesh->render(info); });
    EXPECT_EQ(pixel(8, 8), 0x000000ffu);
    EXPECT_EQ(gl.GetError(), GLenum(GL_NO_ERROR));
}

}  // namespace
