// QuadGraphics on the scripted recording GL: the document vocabulary in
// both modes, textured borders, atlas sprites applied to quads, the
// transparency flags, the program sets and the mesh arrays, and the layout
// pass with its text textures drawn through the scripted text service.
#include "graphics/QuadGraphics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "FakeGL.h"
#include "GLTestSystem.h"
#include "ScriptedGL.h"
#include "ScriptedText.h"
#include "TestSupport.h"
#include "core/QuickXmlTreeVisitor.h"
#include "gl/GLFunctions.h"
#include "gl/GLStateImpl.h"
#include "gl/Texture.h"
#include "graphics/GraphicsEngine.h"
#include "graphics/RenderInfo.h"
#include "system/PNGEncoder.h"

namespace {

using kvtest::textScript;
typedef QuadGraphics::Quad Quad;

// The documents here are written with single quotes; the reader takes
// double quotes.
std::string quoted(std::string xml) {
    std::replace(xml.begin(), xml.end(), '\'', '"');
    return xml;
}

// Builds an in-memory PNG whose colour channels are all 200 and whose alpha is the given value, so
// a test can choose a fully opaque or a partly transparent texture; the encoded bytes are returned
// as a std::string for the test system's file table.
std::string png(int width, int height, uint8_t alpha) {
    std::vector<uint8_t> pixels(size_t(width * height * 4), 200);
    // Index 3 of each 4-byte RGBA pixel is alpha, so stepping by 4 from 3 overwrites only the
    // alpha bytes and leaves the colour at 200.
    for (size_t i = 3; i < pixels.size(); i += 4) pixels[i] = alpha;
    Vector<uint8_t> bytes;
    encodePNG(width, height, pixels.data(), bytes);
    return std::string(bytes.begin(), bytes.end());
}

// Substring match on captured stderr, so a logged message is found wherever it sits among other
// output.
bool has(const std::string& log, const std::string& line) { return log.find(line) != std::string::npos; }

// Flattens a layout rule list to "alignType:reference" strings; for example valign 'Top:header'
// becomes "0:header", and a rule with no reference ends in a bare colon such as "3:".
std::vector<std::string> rules(const Vector<LayoutEntry, 10>& list) {
    std::vector<std::string> out;
    for (const LayoutEntry& e : list) out.push_back(std::to_string(e.alignType) + ":" + e.reference.c_str());
    return out;
}

// The vertex floats of every GL_ARRAY_BUFFER upload.
std::vector<std::vector<float>> vertexUploads;
// Installed as gl.BufferData in SetUp. Array-buffer uploads are copied as floats, size / 4 of them
// because size counts bytes; index buffers and uploads without a data pointer are not copied.
// Every call is still appended to the FakeGL call log, so checks on that log see it as before.
void APIENTRY recordBufferData(GLenum target, GLsizeiptr size, const void* data, GLenum usage) {
    if (target == GL_ARRAY_BUFFER && data) {
        const float* f = static_cast<const float*>(data);
        vertexUploads.emplace_back(f, f + size / 4);
    }
    kvtest::FakeGL::instance().calls.push_back(kvtest::glCall("glBufferData", target, size, data, usage));
}

// The uniform values in effect at each draw, by location.
typedef std::map<GLint, std::vector<float>> UniformValues;
// Uniform state as the recording hooks leave it. Each setter replaces the whole entry for its
// location, so a later call with a different arity fully overwrites the earlier value.
UniformValues currentUniforms;
// One snapshot of currentUniforms per recorded draw, in draw order, so draw i's values can be read
// back after the frame.
std::vector<UniformValues> drawnUniforms;
void APIENTRY recordUniform1f(GLint l, GLfloat a) { currentUniforms[l] = {a}; }
// Integer uniforms such as samplers are stored as floats so every value compares through the same
// vector type.
void APIENTRY recordUniform1i(GLint l, GLint a) { currentUniforms[l] = {float(a)}; }
void APIENTRY recordUniform2f(GLint l, GLfloat a, GLfloat b) { currentUniforms[l] = {a, b}; }
void APIENTRY recordUniform4f(GLint l, GLfloat a, GLfloat b, GLfloat c, GLfloat d) {
    currentUniforms[l] = {a, b, c, d};
}
// Only the first matrix is copied; the count and transpose arguments are ignored.
void APIENTRY recordMatrix2(GLint l, GLsizei, GLboolean, const GLfloat* v) { currentUniforms[l].assign(v, v + 4); }
void APIENTRY recordMatrix4(GLint l, GLsizei, GLboolean, const GLfloat* v) { currentUniforms[l].assign(v, v + 16); }
// Copies the whole uniform map at draw time, so uniforms set later for the next quad cannot change
// what this draw saw.
void APIENTRY recordDraw(GLenum, GLsizei, GLenum, const void*) { drawnUniforms.push_back(currentUniforms); }

// Every uniform name a program might ask for. SetUp hands out locations 0 to 13 in exactly this
// order, and DrawingPassesEachQuadsValues indexes its snapshots with an enum in the same order, so
// the two lists must change together.
const char* const kAllUniforms[] = {"u_transform",       "u_color",        "u_opacity",      "u_pulseColor",
                                    "u_sampler",         "u_dynSampler",   "u_screenClip",   "u_fxTransform",
                                    "u_fxValue",         "u_viewportSize", "u_texTransform", "u_texMatrix",
                                    "u_texPreTranslate", "u_texTranslate"};

// Fixture with a scripted GL, a test file system under the "ui" package, a scripted text service
// and one GraphicsEngine; QuadGraphics objects are owned by objects so one test can load several
// and keep raw pointers to them.
class QuadGraphicsTest : public ::testing::Test {
protected:
    void SetUp() override {
        fake = &kvtest::ScriptedGL::install();
        gl.BufferData = &recordBufferData;
        // vertexUploads is global, so it is cleared here to keep one test's uploads out of the
        // next test's checks.
        vertexUploads.clear();
        kvtest::ScriptedGL& script = kvtest::ScriptedGL::instance();
        GLint location = 0;
        // Every name gets its own location, so any lookup a program makes succeeds; which handles
        // a set ends up holding then depends only on the names that set asks for.
        for (const char* u : kAllUniforms) script.uniformLocations[u] = location++;
        script.attributeLocations = {{"a_vertex", 0}, {"a_texCoord", 1}, {"a_fxCoord", 2}};
        context = new GLStateImpl(true);
        context->setShaderPath(String("shaders/"));
        context->setTexturePath(String("textures/"));
        system.pushPackage("ui");
        system.registerService(String("coretext"), &kvtest::makeScriptedTextService);
        // textScript() is state shared through the scripted text service; resetting it drops the
        // sizes, requests and rendered texts left by an earlier test.
        textScript() = kvtest::TextServiceScript();
        // Each listed name gets an empty vertex and fragment stage, covering the default program
        // names and the ones the documents put in shaderNames, so every program build finds its
        // files.
        for (const char* name : {"quad_tex", "tex_op", "color_op", "a", "b", "c", "d", "e", "x", "y"}) {
            system.add((std::string("shaders/") + name + ".vert").c_str(), "void main() {}\n");
            system.add((std::string("shaders/") + name + ".frag").c_str(), "void main() {}\n");
        }
        // wide.png is 256 x 128 and fully opaque, glass.png has alpha 128 and so counts as
        // transparent, and opaque.png is copied from a test data file.
        system.add("textures/wide.png", png(256, 128, 255));
        system.add("textures/glass.png", png(4, 4, 128));
        system.addData("textures/opaque.png", "textures/rgb3x2.png");
        engine = new GraphicsEngine(&system, context, "");
    }
    void TearDown() override {
        // Objects and extra contexts are destroyed before the engine and main context, because
        // destroying an object takes it out of the engine's screen list, as
        // EngineFilesTheObjectInTheScreenListByLayer checks.
        objects.clear();
        contexts.clear();
        delete engine;
        delete context;
        // Undoes the gl function entries that tests replaced with the recording hooks.
        gl.reset();
    }

    // Reads a "QuadGraphics" element without activating it.
    QuadGraphics* read(const std::string& xml, int* result = nullptr) {
        // The returned pointer stays valid until TearDown, or until a test clears or erases from
        // objects.
        objects.emplace_back(new QuadGraphics());
        QuadGraphics* q = objects.back().get();
        // update=false reads the element as a fresh definition; the result code is only handed
        // back when the caller asks for it.
        int r = reread(q, xml, false);
        if (result) *result = r;
        return q;
    }
    int reread(QuadGraphics* q, const std::string& xml, bool update) {
        std::string text = quoted(xml);
        // The visitor carries the engine's variables, so bound attributes registered while reading
        // can later be found through GraphicsEngine::getVariableAccessor.
        QuickXmlTreeVisitor v(reinterpret_cast<const uint8_t*>(text.data()), text.size(), nullptr, engine->variables());
        EXPECT_TRUE(v.enter("QuadGraphics"));
        return q->deSerialize(v, update);
    }
    // Reads and activates.
    QuadGraphics* load(const std::string& xml) {
        objects.emplace_back(new QuadGraphics());
        QuadGraphics* q = objects.back().get();
        std::string text = quoted(xml);
        QuickXmlTreeVisitor v(reinterpret_cast<const uint8_t*>(text.data()), text.size(), nullptr, engine->variables());
        EXPECT_TRUE(v.enter("QuadGraphics"));
        // initialize reads and activates in one call, which files the object with the engine and
        // builds its programs and mesh; 0 means success.
        EXPECT_EQ(q->initialize(&system, context, engine, v, false), 0);
        return q;
    }
    RefPtr<Quad> append(QuadGraphics* q, const std::string& xml) {
        std::string text = quoted(xml);
        QuickXmlTreeVisitor v(reinterpret_cast<const uint8_t*>(text.data()), text.size(), nullptr, nullptr);
        EXPECT_TRUE(v.enter("Quad"));
        return q->appendQuad(v);
    }
    int lookupsOf(const std::string& path) const {
        // Counts every lookup of the path so far, repeats included, which is how the atlas test
        // tells a file read from a cache hit.
        return int(std::count(system.lookups.begin(), system.lookups.end(), path));
    }
    // One layout pass on a screen of the given pixel size and scale.
    void layout(QuadGraphics* q, int width, int height, float scale = 1.0f) {
        info.setScreen(width, height, scale);
        // Pass 0 of renderCallback is the layout pass; it lays out against the screen size and
        // scale set on info just before.
        q->renderCallback(0, info);
    }

    kvtest::FakeGL* fake = nullptr;
    kvtest::GLTestSystem system;
    GLStateImpl* context = nullptr;
    GraphicsEngine* engine = nullptr;
    RenderInfo info;
    std::vector<std::unique_ptr<QuadGraphics>> objects;
    std::vector<std::unique_ptr<GLStateImpl>> contexts;
};

TEST_F(QuadGraphicsTest, ObjectAttributesAndTheNameRule) {
    int result = 0;
    // No name is given, so the texture name becomes the object's name.
    QuadGraphics* logo = read("<QuadGraphics texture='logo.png'/>", &result);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(logo->name, "logo.png");
    // Neither a name nor a texture: deSerialize returns -1.
    read("<QuadGraphics layer='2'/>", &result);
    EXPECT_EQ(result, -1);

    QuadGraphics* q = read(
        "<QuadGraphics name='menu' textureAtlas='ui/menu.xml' useFiltering='false' shaderNames='a b' "
        "shaderTag='t' layer='3' placeholder='true' opacity='0.5' visible='false' globalOffset='0.1 0.2' "
        "globalOffsetY='0.3' interactive='true' globalScale='2' fontScale='1.5' offsetTop='4'/>");
    EXPECT_EQ(q->name, "menu");
    EXPECT_EQ(q->textureAtlasName, "ui/menu.xml");
    EXPECT_FALSE(q->useFiltering);
    EXPECT_EQ(q->shaderNames, "a b");
    EXPECT_EQ(q->shaderTag, "t");
    EXPECT_EQ(q->position.z, 3.0f);
    EXPECT_TRUE(q->placeholder);
    EXPECT_EQ(q->opacity, 0.5f);
    EXPECT_FALSE(q->visible);
    EXPECT_EQ(q->globalOffset.x, 0.1f);
    // globalOffsetY is read after the globalOffset pair, so its 0.3 replaces the pair's 0.2 while
    // x keeps 0.1; layer is stored as position.z.
    EXPECT_EQ(q->globalOffset.y, 0.3f);
    EXPECT_TRUE(q->interactive);
    EXPECT_EQ(q->globalScale, 2.0f);
    EXPECT_EQ(q->fontScale, 1.5f);
    EXPECT_EQ(q->offsetTop, 4.0f);
    // The opacity below 1 makes the object blend.
    EXPECT_TRUE(q->needsBlending);
}

// Logic objects write the bound attributes by object, quad and attribute
// name; the change flags tell drawing and layout.
TEST_F(QuadGraphicsTest, BoundAttributesAreWrittenThroughTheEnginesVariables) {
    // Accessors are looked up by object name "hud", then an empty element for the object's own
    // attributes or a quad name, then the attribute name.
    QuadGraphics* q = read(
        "<QuadGraphics name='hud' opacity='1' globalScale='1'>"
        "<Quad name='bar' width='0.5' opacity='1' text='x' fxValue='0.25'/></QuadGraphics>");
    Quad& bar = *q->quads[0];
    // Both change flags are cleared first so each case proves that the write, not the reading, set
    // them.
    q->opacityChanged = q->scaleChanged = false;
    const struct {
        const char* element;
        const char* attribute;
        float value;
        std::function<bool()> applied;
    } cases[] = {
        {"", "opacity", 0.5f, [q] { return q->opacity == 0.5f && q->opacityChanged; }},
        {"", "globalScale", 2.0f, [q] { return q->globalScale == 2.0f && q->scaleChanged; }},
        {"bar", "width", 0.75f, [&bar] { return bar.width == 0.75f; }},
        {"bar", "opacity", 0.25f, [&bar, q] { return bar.opacity == 0.25f && q->opacityChanged; }},
        {"bar", "fxValue", 1.0f, [&bar] { return bar.fxValue == 1.0f; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.element) + " " + c.attribute);
        // Reset per case because both the object opacity and the quad opacity cases set
        // opacityChanged.
        q->opacityChanged = false;
        RefPtr<VariableAccessor> accessor = GraphicsEngine::getVariableAccessor(engine->variables(), String("hud"),
                                                                                String(c.element), String(c.attribute));
        ASSERT_TRUE(accessor);
        // claim must succeed before write; the applied check runs right after write with no frame
        // in between, so the value lands in the field immediately.
        ASSERT_TRUE(accessor->claim());
        accessor->write(c.value);
        EXPECT_TRUE(c.applied());
    }
    // Destroying the object ends its bindings.
    objects.clear();
    RefPtr<VariableAccessor> gone =
        GraphicsEngine::getVariableAccessor(engine->variables(), String("hud"), String(""), String("opacity"));
    // After the object is destroyed the lookup either fails or returns an accessor that cannot be
    // claimed; both count as unbound.
    EXPECT_TRUE(!gone || !gone->claim());
}

TEST_F(QuadGraphicsTest, QuadsInsideQuadsOrDirectlyGiveTheSameObject) {
    // The Other element is skipped, so three elements give two quads.
    const char* quads = "<Quad name='a' valign='Top:header Below:title'/><Other/><Quad name='b' halign='Centre'/>";
    // The same quads are read once as direct children and once inside a Quads element, and both
    // must give equal results.
    for (const std::string& xml : {std::string("<QuadGraphics name='m'>") + quads + "</QuadGraphics>",
                                   std::string("<QuadGraphics name='m'><Quads>") + quads + "</Quads></QuadGraphics>"}) {
        SCOPED_TRACE(xml);
        QuadGraphics* q = read(xml);
        ASSERT_EQ(q->quads.size(), 2u);
        EXPECT_EQ(q->quads[0]->name, "a");
        // Each space-separated word of valign adds one rule: Top gives type 0 and Below type 11,
        // with the name after the colon as reference.
        EXPECT_EQ(rules(q->quads[0]->vertical), (std::vector<std::string>{"0:header", "11:title"}));
        EXPECT_TRUE(q->quads[0]->horizontal.empty());
        // Centre with no reference gives type 3 and an empty reference.
        EXPECT_EQ(rules(q->quads[1]->horizontal), (std::vector<std::string>{"3:"}));
        // Quads start with textDirty set, so the first layout pass renders any text they carry.
        EXPECT_TRUE(q->quads[0]->textDirty);
    }
}

TEST_F(QuadGraphicsTest, QuadAttributes) {
    // Each case reads a fresh object holding one quad named q, so object flags such as
    // needsBlending and borderWidth come from that quad alone. interactive takes an integer,
    // 'true' as 1 and other words such as 'yes' as 0.
    const struct {
        const char* name;
        const char* attributes;
        std::function<void(const QuadGraphics&, const Quad&)> check;
    } cases[] = {
        {"interactive 2", "interactive='2'", [](const QuadGraphics&, const Quad& q) { EXPECT_EQ(q.interactive, 2); }},
        {"interactive true", "interactive='true'",
         [](const QuadGraphics&, const Quad& q) { EXPECT_EQ(q.interactive, 1); }},
        {"interactive false", "interactive='false'",
         [](const QuadGraphics&, const Quad& q) { EXPECT_EQ(q.interactive, 0); }},
        {"interactive yes", "interactive='yes'",
         [](const QuadGraphics&, const Quad& q) { EXPECT_EQ(q.interactive, 0); }},
        {"translucent colour blends", "color='#80FFFFFF'",
         [](const QuadGraphics& o, const Quad& q) {
             // A colour with alpha below FF makes the owning object blend, as a lowered opacity
             // does.
             EXPECT_TRUE(o.needsBlending);
             EXPECT_NEAR(q.color.x, 128.0f / 255.0f, 1e-6f);
         }},
        {"opaque colour does not blend", "color='#FF8000'",
         [](const QuadGraphics& o, const Quad& q) {
             // A six-digit colour is opaque and leaves needsBlending false.
             EXPECT_FALSE(o.needsBlending);
             EXPECT_EQ(q.color.x, 1.0f);
             EXPECT_EQ(q.color.y, 1.0f);
             EXPECT_NEAR(q.color.z, 128.0f / 255.0f, 1e-6f);
         }},
        {"blend names", "blendsrc='dst_color' blenddst='one'",
         [](const QuadGraphics&, const Quad& q) {
             EXPECT_EQ(q.blendSrc, GLenum(GL_SRC_ALPHA));
             EXPECT_EQ(q.blendDst, GLenum(GL_ONE));
         }},
        {"every blend name", "blendsrc='one_minus_dst_alpha' blenddst='src_color'",
         [](const QuadGraphics&, const Quad& q) {
             EXPECT_EQ(q.blendSrc, GLenum(GL_ONE_MINUS_DST_ALPHA));
             EXPECT_EQ(q.blendDst, GLenum(GL_SRC_COLOR));
         }},
        {"centertext wins over textalign", "textalign='right' centertext='true' text='hi'",
         [](const QuadGraphics&, const Quad& q) {
             // With centertext set, textAlign becomes "center" despite textalign='right'; the text
             // attribute also marks the quad textDirty.
             EXPECT_EQ(q.textAlign, "center");
             EXPECT_TRUE(q.textDirty);
         }},
        {"border sets the owner's width", "border='0.1'",
         [](const QuadGraphics& o, const Quad&) { EXPECT_EQ(o.borderWidth, 0.1f); }},
        {"pixels offset wins over offsetUnit", "offsetIsInPixels='true' offsetUnit='minSide'",
         [](const QuadGraphics&, const Quad& q) { EXPECT_EQ(q.offsetUnit, int(ScreenLayout::Points)); }},
        {"unknown offsetUnit keeps the default", "offsetUnit='miles'",
         [](const QuadGraphics&, const Quad& q) { EXPECT_EQ(q.offsetUnit, int(ScreenLayout::SameSide)); }},
        {"texture rectangle and angles", "texX='3' texY='-4' texWidth='-5' texHeight='6' angleZ='30'",
         [](const QuadGraphics&, const Quad& q) {
             // Negative rectangle values are kept as read here; the sprite test shows how they are
             // resolved against a sprite's size.
             EXPECT_EQ(q.texX, 3);
             EXPECT_EQ(q.texY, -4);
             EXPECT_EQ(q.texWidth, -5);
             EXPECT_EQ(q.texHeight, 6);
             EXPECT_EQ(q.angle.z, 30.0f);
         }},
        {"provisional aspect from the rectangle", "texture='t.png' texWidth='40' texHeight='20'",
         [](const QuadGraphics&, const Quad& q) { EXPECT_EQ(q.aspect, 0.5f); }},
        {"no provisional aspect without a width", "texture='t.png'",
         [](const QuadGraphics&, const Quad& q) { EXPECT_EQ(q.aspect, -1.0f); }},
        {"fxValue starts at 0, identity fx matrix", "layer='2'",
         [](const QuadGraphics&, const Quad& q) {
             EXPECT_EQ(q.fxValue, 0.0f);
             EXPECT_EQ(q.layer, 2.0f);
             EXPECT_EQ(q.fxMatrix.m[0], 1.0f);
             EXPECT_EQ(q.fxMatrix.m[1], 0.0f);
         }},
        {"layout fields",
         "width='0.3' height='0.1' aspect='2' scaleSize='0.5' opacity='0' visible='false' "
         "float='true' pulse='true' clippedBy='panel' resource='title' font='Sans'",
         [](const QuadGraphics&, const Quad& q) {
             EXPECT_EQ(q.width, 0.3f);
             EXPECT_EQ(q.height, 0.1f);
             EXPECT_EQ(q.aspect, 2.0f);
             EXPECT_EQ(q.scaleSize, 0.5f);
             EXPECT_EQ(q.opacity, 0.0f);
             EXPECT_FALSE(q.visible);
             EXPECT_TRUE(q.floating && q.pulse);
             EXPECT_EQ(q.clippedBy, "panel");
             EXPECT_EQ(q.textKey, "title");
             EXPECT_EQ(q.font, "Sans");
         }},
    };
    // A provisional aspect is texHeight / texWidth, 20 / 40 = 0.5, and stays -1 when no width is
    // given.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QuadGraphics* q =
            read(std::string("<QuadGraphics name='m'><Quad name='q' ") + c.attributes + "/></QuadGraphics>");
        ASSERT_EQ(q->quads.size(), 1u);
        c.check(*q, *q->quads[0]);
    }
}

TEST_F(QuadGraphicsTest, UpdateModeRereadsQuadsByNameAndSkipsBorders) {
    QuadGraphics* q = read("<QuadGraphics name='m' texture='a.png'><Quad name='q' valign='Top'/></QuadGraphics>");
    kvtest::StderrCapture capture;
    // In update mode the name and texture stay, plain values such as opacity are taken, quads are
    // matched by name, an unknown name is only reported, and Border elements add no pieces.
    EXPECT_EQ(reread(q,
                     "<QuadGraphics name='other' texture='b.png' opacity='0.25'><Quads>"
                     "<Quad name='q' valign='Bottom' width='0.5'/><Quad name='ghost'/>"
                     "<Border name='f' target='q' texture='b.png'/></Quads></QuadGraphics>",
                     true),
              0);
    // The report names the object by its original name "m", not the "other" of the reread
    // document.
    EXPECT_TRUE(has(capture.text(), "QuadGraphics[m]::deSerialize quad could not find \"ghost\""));
    EXPECT_EQ(q->name, "m");
    EXPECT_EQ(q->textureName, "a.png");
    EXPECT_EQ(q->opacity, 0.25f);
    ASSERT_EQ(q->quads.size(), 1u);
    // The reread valign adds a Bottom rule (2) after the Top rule (0) already present rather than
    // replacing it.
    EXPECT_EQ(rules(q->quads[0]->vertical), (std::vector<std::string>{"0:", "2:"}));
    EXPECT_EQ(q->quads[0]->width, 0.5f);
}

TEST_F(QuadGraphicsTest, TexturedBorderBuildsNinePieces) {
    QuadGraphics* q = read(
        "<QuadGraphics name='m'><Quad name='panel'/>"
        "<Border name='frame' target='panel' texture='frame.png' insets='8 8 8 8' pulse='true'/></QuadGraphics>");
    // One panel plus nine border pieces: four corners, the middle and four edges, in the order the
    // table lists them.
    ASSERT_EQ(q->quads.size(), 10u);
    // With insets of 8, corners take 8 x 8 texels, the middle and edges span the texture less 16
    // (negative sizes), and negative texX or texY count from the far edge; pieces that stick out
    // of the panel are offset by -8 points.
    const struct {
        const char* name;
        const char* halign;
        const char* valign;
        int texX, texY, texWidth, texHeight;
        float offsetX, offsetY;
    } pieces[] = {
        {"frame_tl", "5:panel", "6:panel", 0, 0, 8, 8, -8, -8},
        {"frame_tr", "8:panel", "6:panel", -8, 0, 8, 8, -8, -8},
        {"frame_br", "8:panel", "7:panel", -8, -8, 8, 8, -8, -8},
        {"frame_bl", "5:panel", "7:panel", 0, -8, 8, 8, -8, -8},
        {"frame_mid", "13:panel", "13:panel", 8, 8, -16, -16, 0, 0},
        {"frame_top", "13:panel", "6:panel", 8, 0, -16, 8, 0, -8},
        {"frame_left", "5:panel", "13:panel", 0, 8, 8, -16, -8, 0},
        {"frame_bottom", "13:panel", "7:panel", 8, -8, -16, 8, 0, -8},
        {"frame_right", "8:panel", "13:panel", -8, 8, 8, -16, -8, 0},
    };
    for (size_t i = 0; i < 9; ++i) {
        SCOPED_TRACE(pieces[i].name);
        const Quad& p = *q->quads[i + 1];
        EXPECT_EQ(p.name, pieces[i].name);
        EXPECT_EQ(rules(p.horizontal), std::vector<std::string>{pieces[i].halign});
        EXPECT_EQ(rules(p.vertical), std::vector<std::string>{pieces[i].valign});
        EXPECT_EQ(p.texX, pieces[i].texX);
        EXPECT_EQ(p.texY, pieces[i].texY);
        EXPECT_EQ(p.texWidth, pieces[i].texWidth);
        EXPECT_EQ(p.texHeight, pieces[i].texHeight);
        EXPECT_EQ(p.offset.x, pieces[i].offsetX);
        EXPECT_EQ(p.offset.y, pieces[i].offsetY);
        EXPECT_EQ(p.pixWidth, 0.0f);
        EXPECT_EQ(p.offsetUnit, int(ScreenLayout::Points));
        EXPECT_EQ(p.textureName, "frame.png");
        EXPECT_TRUE(p.pulse);
    }
}

// applySprite needs no fixture or GL, so objects are built on the stack with a 40 x 20 sprite at
// (100, 50).
TEST(QuadGraphicsSprites, ApplySpritePlacesTheRectangleInsideTheSprite) {
    TextureAtlas atlas;
    atlas.imagePath = "ui:menu.png";
    TextureAtlas::Sprite sprite;
    sprite.x = 100;
    sprite.y = 50;
    sprite.width = 40;
    sprite.height = 20;
    // Rules shown by the cases: texX or texY of -1 means the sprite's own corner, other negatives
    // count back from its far edge (100 + 40 - 6 = 134, 50 + 20 - 3 = 67); width or height 0 takes
    // the whole sprite and a negative one shrinks it (40 - 10 = 30, 20 - 5 = 15).
    const struct {
        const char* name;
        const char* quadName;
        const char* spriteName;
        int texX, texY, texWidth, texHeight;  // as read
        int x, y, w, h;                       // after the sprite
        bool applied;
    } cases[] = {
        {"whole sprite", "button", "button.png", -1, -1, 0, 0, 100, 50, 40, 20, true},
        {"inset", "button", "button.jpg", 5, -1, -10, 0, 105, 50, 30, 20, true},
        {"from the right edge", "button.png", "button", -6, -3, 0, -5, 134, 67, 40, 15, true},
        {"other base name", "button", "buttons.png", -1, -1, 0, 0, -1, -1, 0, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QuadGraphics object;
        Quad quad;
        quad.name = c.quadName;
        quad.texX = c.texX;
        quad.texY = c.texY;
        quad.texWidth = c.texWidth;
        quad.texHeight = c.texHeight;
        std::string n = c.spriteName;
        // The last argument is the length of the sprite name before its first dot, or the whole
        // length without one; names match on that base, so "button.jpg" fits quad "button", quad
        // "button.png" fits sprite "button", and "buttons.png" fits nothing.
        object.applySprite(atlas, quad, n.c_str(), sprite, int(std::min(n.find('.'), n.size())));
        EXPECT_EQ(quad.texX, c.x);
        EXPECT_EQ(quad.texY, c.y);
        EXPECT_EQ(quad.texWidth, c.w);
        EXPECT_EQ(quad.texHeight, c.h);
        EXPECT_EQ(quad.textureName, c.applied ? "ui:menu.png" : "");
        if (c.applied) {
            // aspect becomes height over width of the resolved rectangle, for example 15 / 40 in
            // the right-edge case.
            EXPECT_EQ(quad.aspect, float(c.h) / float(c.w));
        }
    }

    // A quad with a texture name, or one that already took a sprite, is left alone.
    QuadGraphics object;
    Quad quad;
    quad.name = "button";
    quad.textureName = "own.png";
    // 6 is the length of "button"; the names match, yet the quad keeps its own texture and its
    // texX of -1.
    object.applySprite(atlas, quad, "button.png", sprite, 6);
    EXPECT_EQ(quad.textureName, "own.png");
    EXPECT_EQ(quad.texX, -1);

    // A rotated sprite is reported and applied unrotated.
    Quad turned;
    turned.name = "knob";
    // rotation 90 marks the sprite as rotated; it is still applied with its unrotated 40-texel
    // width.
    sprite.rotation = 90;
    kvtest::StderrCapture capture;
    object.applySprite(atlas, turned, "knob", sprite, 4);
    EXPECT_TRUE(
        has(capture.text(), "QuadGraphics does not support rotated sprites in atlases! (name \"ui:menu.png:knob\")"));
    EXPECT_EQ(turned.texWidth, 40);
}

TEST_F(QuadGraphicsTest, AtlasSpritesGiveQuadsTheirRectanglesAndTheImage) {
    // Beside three named sprites the atlas holds a nameless entry with only x='1'.
    system.add("textures/ui/menu.xml",
               quoted("<TextureAtlas imagePath='wide.png'><s n='button.png' x='16' y='8' w='64' h='32'/>"
                      "<s n='button.jpg' x='0' y='0' w='8' h='8'/><s x='1'/>"
                      "<s n='icon.png' x='128' y='0' w='32' h='32'/></TextureAtlas>"));
    // The atlas names its image with the mount the atlas came from.
    system.add("test:textures/ui/wide.png", png(256, 128, 255));
    kvtest::StderrCapture capture;
    QuadGraphics* q = load(
        "<QuadGraphics name='menu' textureAtlas='ui/menu.xml'><Quad name='button'/>"
        "<Quad name='logo' texture='wide.png'/></QuadGraphics>");
    // Holds when no "Failed" text follows the first atlas parse failure, including when neither
    // appears at all.
    EXPECT_EQ(capture.text().find("Failed to parse \"ui/menu.xml\""), capture.text().rfind("Failed"));
    const Quad& button = *q->quads[0];
    EXPECT_EQ(button.textureName, "test:ui/wide.png");
    EXPECT_EQ(button.texX, 16);
    EXPECT_EQ(button.texWidth, 64);
    ASSERT_TRUE(button.texture);
    EXPECT_EQ(button.texture->width, 256);
    // 16.5 / 256 puts the left edge half a texel inside column 16 of the 256-wide image.
    EXPECT_FLOAT_EQ(button.texRect.x, 16.5f / 256.0f);
    EXPECT_FLOAT_EQ(button.texRect.w, 31.0f / 128.0f);
    // 0.5 is the sprite's 32 / 64.
    EXPECT_EQ(button.aspect, 0.5f);
    // A quad with its own texture keeps it; the atlas does not replace it.
    EXPECT_EQ(q->quads[1]->textureName, "wide.png");
    // Activation read the atlas file once.
    EXPECT_EQ(lookupsOf("textures/ui/menu.xml"), 1);

    // The first append reads the atlas into the cache, the second reads no file.
    RefPtr<Quad> icon = append(q, "<Quad name='i1' sprite='icon.png' texWidth='-16'/>");
    // texWidth='-16' on i1 gives 32 - 16 = 16 by the shrink rule of the sprite test, while i2
    // takes the full 32.
    RefPtr<Quad> again = append(q, "<Quad name='i2' sprite='icon.png'/>");
    EXPECT_EQ(lookupsOf("textures/ui/menu.xml"), 2);
    EXPECT_EQ(icon->texX, 128);
    EXPECT_EQ(icon->texWidth, 16);
    EXPECT_EQ(again->texWidth, 32);
    EXPECT_EQ(again->textureName, "test:ui/wide.png");
    ASSERT_EQ(q->quads.size(), 4u);
    q->removeQuad(icon);
    // Removing a quad no longer listed does nothing, so the count drops by one only and the
    // remaining order is kept.
    q->removeQuad(icon);
    ASSERT_EQ(q->quads.size(), 3u);
    EXPECT_EQ(q->quads[2].get(), again.get());

    kvtest::StderrCapture missing;
    load("<QuadGraphics name='lost' textureAtlas='none.xml'><Quad name='button'/></QuadGraphics>");
    // A missing atlas is reported, but load still expects initialize to return 0.
    EXPECT_TRUE(has(missing.text(), "Failed to read texture atlas \"none.xml\""));
}

TEST_F(QuadGraphicsTest, TransparencyFlags) {
    const struct {
        const char* name;
        const char* object;
        const char* quads;
        bool needsBlending, allTransparent, allOpaque;
    } cases[] = {
        {"opaque texture", "", "<Quad name='a' texture='opaque.png'/>", false, false, true},
        {"texture with alpha", "", "<Quad name='a' texture='glass.png'/>", true, false, true},
        {"half opaque quad", "", "<Quad name='a' texture='opaque.png'/><Quad name='b' opacity='0.5'/>", true, false,
         false},
        {"object at half opacity", "opacity='0.5'", "<Quad name='a' texture='opaque.png'/>", true, false, false},
        {"all quads at opacity 0", "", "<Quad name='a' opacity='0'/><Quad name='b' opacity='0'/>", false, true, true},
        {"text always blends", "", "<Quad name='a' text='hi' texWidth='10' texHeight='10'/>", true, false, true},
        {"translucent colour without texture", "", "<Quad name='a' color='#40000000'/>", true, false, true},
        {"main texture with alpha", "texture='glass.png'", "<Quad name='a'/>", true, false, true},
    };
    // needsBlending and allOpaque are independent: a texture with alpha, text or a translucent
    // colour needs blending yet leaves allOpaque true, while a quad or object opacity below 1
    // clears allOpaque.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QuadGraphics* q = load(std::string("<QuadGraphics name='m' ") + c.object + ">" + c.quads + "</QuadGraphics>");
        EXPECT_EQ(q->needsBlending, c.needsBlending);
        EXPECT_EQ(q->allTransparent, c.allTransparent);
        EXPECT_EQ(q->allOpaque, c.allOpaque);
        // isVisible is the negation of allTransparent in every case, so an object whose quads all
        // have opacity 0 reports itself invisible.
        EXPECT_EQ(q->isVisible(), !c.allTransparent);
    }
}

TEST_F(QuadGraphicsTest, ProgramSetsComeFromShaderNamesOrTheDefaults) {
    // Each word of shaderNames is one program set, and a|b names the vertex and fragment stages
    // apart; with one or two words the color_op set follows, with three none does, and textured
    // defaults are tex_op, quad_tex then color_op.
    const struct {
        const char* name;
        const char* object;
        std::vector<std::string> stageFiles;  // looked up, in order
    } cases[] = {
        {"three words",
         "shaderNames='a|b c|d e'",
         {"shaders/a.vert", "shaders/b.frag", "shaders/c.vert", "shaders/d.frag", "shaders/e.vert", "shaders/e.frag"}},
        {"one word",
         "shaderNames='x'",
         {"shaders/x.vert", "shaders/x.frag", "shaders/color_op.vert", "shaders/color_op.frag"}},
        {"two words",
         "shaderNames='x y'",
         {"shaders/x.vert", "shaders/x.frag", "shaders/y.vert", "shaders/y.frag", "shaders/color_op.vert",
          "shaders/color_op.frag"}},
        {"textured defaults",
         "texture='wide.png'",
         {"shaders/tex_op.vert", "shaders/tex_op.frag", "shaders/quad_tex.vert", "shaders/quad_tex.frag",
          "shaders/color_op.vert", "shaders/color_op.frag"}},
        {"untextured defaults", "", {"shaders/color_op.vert", "shaders/color_op.frag"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Lookups are cleared per case and repeats dropped below, so stages lists each stage file
        // once in the order of its first lookup.
        system.lookups.clear();
        // A context of its own, so that no program comes from the cache.
        contexts.emplace_back(new GLStateImpl(true));
        GLStateImpl* own = contexts.back().get();
        own->setShaderPath(String("shaders/"));
        own->setTexturePath(String("textures/"));
        objects.emplace_back(new QuadGraphics());
        std::string text = quoted(std::string("<QuadGraphics name='m' ") + c.object + "/>");
        QuickXmlTreeVisitor v(reinterpret_cast<const uint8_t*>(text.data()), text.size(), nullptr, nullptr);
        ASSERT_TRUE(v.enter("QuadGraphics"));
        // The return value is not checked; only the stage files looked up matter here.
        objects.back()->initialize(&system, own, engine, v, false);
        std::vector<std::string> stages;
        for (const std::string& p : system.lookups) {
            // A stage file is any lookup ending in .vert or .frag; the size check keeps compare in
            // range.
            bool stage =
                p.size() > 5 && (p.compare(p.size() - 5, 5, ".vert") == 0 || p.compare(p.size() - 5, 5, ".frag") == 0);
            if (stage && std::find(stages.begin(), stages.end(), p) == stages.end()) stages.push_back(p);
        }
        EXPECT_EQ(stages, c.stageFiles);
    }
}

// Which handles each set holds when its program declares every name.
std::string handles(const QuadProgramBinding& p) {
    // Three marks for a_vertex, a_texCoord and a_fxCoord, a space, then fourteen marks for the
    // uniforms in kAllUniforms order; + means the handle was found.
    std::string out;
    auto mark = [&out](bool present) { out += present ? '+' : '.'; };
    for (const ShaderAttribute* a : {&p.a_vertex, &p.a_texCoord, &p.a_fxCoord}) mark(a->location() != -1);
    out += ' ';
    for (const UniformHandle* u : std::initializer_list<const UniformHandle*>{
             &p.u_transform, &p.u_color, &p.u_opacity, &p.u_pulseColor, &p.u_sampler, &p.u_dynSampler, &p.u_screenClip,
             &p.u_fxTransform, &p.u_fxValue, &p.u_viewportSize, &p.u_texTransform, &p.u_texMatrix, &p.u_texPreTranslate,
             &p.u_texTranslate})
        mark(u->isValid());
    return out;
}

TEST_F(QuadGraphicsTest, EachSetLooksUpItsHandlesAndTheMeshFollowsTheFxAttribute) {
    QuadGraphics* defaults = load("<QuadGraphics name='m' texture='wide.png'/>");
    // The default sets ask for few names: quad_tex finds transform, sampler and texTransform;
    // tex_op adds opacity; color_op finds transform and color; none finds a_fxCoord.
    EXPECT_EQ(handles(defaults->quadTexProgram), "++. +...+.....+...");
    EXPECT_EQ(handles(defaults->texOpProgram), "++. +.+.+.....+...");
    EXPECT_EQ(handles(defaults->colorOpProgram), "+.. ++............");
    // Without a_fxCoord each vertex has five floats.
    EXPECT_EQ(defaults->floatsPerVertex, 5);
    // Four vertices, each x, y, z then two coordinates from -1 to 1, for example (0, 0, 0) with
    // (-1, -1) and (1, 1, 0) with (1, 1).
    EXPECT_EQ(vertexUploads.back(),
              (std::vector<float>{0, 0, 0, -1, -1, 0, 1, 0, -1, 1, 1, 0, 0, 1, -1, 1, 1, 0, 1, 1}));

    QuadGraphics* named = load("<QuadGraphics name='n' texture='wide.png' shaderNames='x y'/>");
    // With shader files x and y every name resolves, so both textured sets hold every handle,
    // a_fxCoord included.
    EXPECT_EQ(handles(named->quadTexProgram), "+++ ++++++++++++++");
    EXPECT_EQ(handles(named->texOpProgram), "+++ ++++++++++++++");
    EXPECT_EQ(handles(named->colorOpProgram), "+.. ++....+.......");
    // a_fxCoord adds two floats per vertex: 4 vertices x 7 floats = 28, and the last vertex ends
    // with 1, 1, 1, 1.
    EXPECT_EQ(named->floatsPerVertex, 7);
    EXPECT_EQ(named->indexCount, 6);
    EXPECT_EQ(named->drawMode, GL_TRIANGLES);
    EXPECT_EQ(vertexUploads.back().size(), 28u);
    EXPECT_EQ(std::vector<float>(vertexUploads.back().begin() + 21, vertexUploads.back().end()),
              (std::vector<float>{1, 1, 0, 1, 1, 1, 1}));

    QuadGraphics* plain = load("<QuadGraphics name='p'><Quad name='a'/></QuadGraphics>");
    // With no texture anywhere the texture set's program is not built, so it holds no handle, and
    // the mesh carries positions only: 4 x 3 = 12 floats.
    EXPECT_EQ(handles(plain->texOpProgram), "... ..............");
    EXPECT_EQ(plain->floatsPerVertex, 3);
    EXPECT_EQ(vertexUploads.back(), (std::vector<float>{0, 0, 0, 0, 1, 0, 1, 0, 0, 1, 1, 0}));
}

TEST_F(QuadGraphicsTest, BorderFrameOfUntexturedQuads) {
    kvtest::StderrCapture capture;
    QuadGraphics* q = load(
        "<QuadGraphics name='m'><Quad name='a' border='0.1' aspect='0.5'/><Quad name='b' aspect='0.6'/>"
        "<Quad name='c' aspect='0.7'/></QuadGraphics>");
    const std::string log = capture.text();
    // The mismatch is logged once even though two quads, at 0.6 and 0.7, differ from the first's
    // 0.5.
    EXPECT_TRUE(has(log, "ERROR: QuadGraphics with border only supports subquads with the same aspect ratio!"));
    EXPECT_EQ(log.find("ERROR: QuadGraphics"), log.rfind("ERROR: QuadGraphics"));
    // The frame uses 24 indices over 12 vertices of 3 floats.
    EXPECT_EQ(q->indexCount, 24);
    EXPECT_EQ(q->floatsPerVertex, 3);
    const std::vector<float>& v = vertexUploads.back();
    ASSERT_EQ(v.size(), 36u);
    // The frame reaches the border 0.1 past the unit square in x and 0.1 / 0.5 = 0.2 in y, using
    // the first quad's aspect.
    EXPECT_FLOAT_EQ(v[0], -0.1f);
    EXPECT_FLOAT_EQ(v[1], -0.2f);
    EXPECT_FLOAT_EQ(v[33], 1.1f);
    EXPECT_FLOAT_EQ(v[34], 1.2f);

    // Without a first quad, or with a first aspect of 0, the plain square.
    for (const char* xml : {"<QuadGraphics name='e' layer='1'><Quad name='x' border='0.1' aspect='0'/></QuadGraphics>",
                            "<QuadGraphics name='f'/>"}) {
        SCOPED_TRACE(xml);
        // read does not activate, so borderWidth can be set by hand before activate; both objects
        // then fall back to the 6-index, 4-vertex square.
        QuadGraphics* plain = read(xml);
        plain->borderWidth = 0.1f;
        kvtest::StderrCapture log;
        plain->activate(&system, context, engine);
        EXPECT_NE(log.text().find("no border frame"), std::string::npos);
        EXPECT_EQ(plain->indexCount, 6);
        EXPECT_EQ(vertexUploads.back().size(), 12u);
    }
}

TEST_F(QuadGraphicsTest, TexturedQuadAppendedToAnUntexturedObjectRebuildsProgramsAndMesh) {
    // Built untextured, the object has no texture program until a textured quad arrives.
    QuadGraphics* q = load("<QuadGraphics name='m'><Quad name='a'/></QuadGraphics>");
    EXPECT_FALSE(q->texOpProgram.program);
    // Appending the textured quad builds the texture program and widens the mesh from 3 to 5
    // floats.
    RefPtr<Quad> image = append(q, "<Quad name='img' texture='wide.png'/>");
    EXPECT_TRUE(q->texOpProgram.usable());
    EXPECT_EQ(q->floatsPerVertex, 5);
    // So do appended text rows, whose texture the layout pass makes.
    QuadGraphics* rows = load("<QuadGraphics name='rows'><Quad name='a'/></QuadGraphics>");
    textScript().width = 8;
    textScript().height = 8;
    // The row has no texture until layout renders its text, yet appending it widens the mesh at
    // once; textWidth stays 0 until the layout pass.
    RefPtr<Quad> row = append(rows, "<Quad name='r' text='1st' font='Sans' height='0.1'/>");
    EXPECT_EQ(row->textWidth, 0);
    EXPECT_EQ(rows->floatsPerVertex, 5);
    layout(rows, 400, 300);
    EXPECT_TRUE(row->texture);
    EXPECT_TRUE(rows->quadTexProgram.usable());

    // setTexture: the mesh is built again after the programs.
    QuadGraphics* fx = load("<QuadGraphics name='fx' shaderNames='x'><Quad name='a'/></QuadGraphics>");
    EXPECT_EQ(fx->floatsPerVertex, 3);
    RefPtr<Texture> target(new Texture(context, GL_TEXTURE_2D));
    // true marks the texture as dynamic; with shaderNames='x' resolving a_fxCoord, the rebuilt
    // mesh has 7 floats, and the first quad takes the texture.
    fx->setTexture(target, true);
    EXPECT_EQ(fx->floatsPerVertex, 7);
    EXPECT_TRUE(fx->dynamicTexture);
    EXPECT_EQ(fx->quads[0]->texture.get(), target.get());
}

// A quad given a texture behind the object's back keeps the 3-float mesh:
// its texture coordinates would be read past each vertex, so it is skipped
// while the untextured quads beside it still draw.
TEST_F(QuadGraphicsTest, TexturedQuadOnTheThreeFloatMeshIsSkipped) {
    gl.DrawElements = &recordDraw;
    drawnUniforms.clear();
    QuadGraphics* q = load("<QuadGraphics name='m' shaderNames='x'><Quad name='a'/><Quad name='b'/></QuadGraphics>");
    ASSERT_EQ(q->floatsPerVertex, 3);
    ASSERT_TRUE(q->texOpProgram.usable());
    // Setting the field directly leaves floatsPerVertex at 3, which is the case under test.
    q->quads[0]->texture = RefPtr<Texture>(new Texture(context, GL_TEXTURE_2D));
    info.setScreen(1024, 768, 1.0f);
    // All three passes run so that layout comes before drawing; each DrawElements call stands for
    // one quad drawn.
    for (int pass = 0; pass < 3; ++pass) engine->renderGraphics(pass, info);
    EXPECT_EQ(drawnUniforms.size(), 1u);
}

TEST_F(QuadGraphicsTest, LayoutPassPublishesOutletsInListOrder) {
    // late refers to head, which comes after it in the list; hidden is invisible.
    QuadGraphics* q = load(
        "<QuadGraphics name='m'><Quad name='late' valign='Below:head' width='0.1' aspect='1'/>"
        "<Quad name='head' valign='Top' offsetY='0.1' width='0.5' aspect='0.2'/>"
        "<Quad name='body' valign='Below:head' width='0.5' aspect='0.2'/>"
        "<Quad name='hidden' visible='false' width='0.2' aspect='1'/></QuadGraphics>");
    layout(q, 400, 300);
    Vec2f p, s;
    ASSERT_TRUE(q->findOutlet(String("body"), p, s));
    // head starts at offsetY 0.1 and is 0.5 x 0.2 = 0.1 screen widths tall, which is 0.075 of the
    // height on a 400 x 300 screen; body starts below it.
    EXPECT_FLOAT_EQ(p.y, 0.075f + 0.1f);
    // A reference to a later quad meets the empty rectangle in this frame.
    ASSERT_TRUE(q->findOutlet(String("late"), p, s));
    EXPECT_FLOAT_EQ(p.y, 0.0f);
    // Invisible quads publish no outlet.
    EXPECT_FALSE(q->findOutlet(String("hidden"), p, s));
    // The second pass rewrites the same outlets.
    layout(q, 400, 300);
    // Three outlets for the three visible quads; the second pass updates them instead of adding
    // more.
    EXPECT_EQ(q->outlets.size(), 3u);
    ASSERT_TRUE(q->findOutlet(String("late"), p, s));
    // Though head's outlet from the first pass exists, late still resolves to 0, so outlets from
    // an earlier frame do not serve forward references.
    EXPECT_FLOAT_EQ(p.y, 0.0f);
    // A placeholder object keeps laying out the hidden quad.
    q->placeholder = true;
    layout(q, 400, 300);
    EXPECT_TRUE(q->findOutlet(String("hidden"), p, s));
    q->placeholder = false;
    q->quads[3]->visible = true;
    q->quads[1]->visible = false;
    // After swapping visibility head's outlet is gone and hidden's is back, so outlets follow the
    // current visible set.
    layout(q, 400, 300);
    EXPECT_FALSE(q->findOutlet(String("head"), p, s));
    EXPECT_TRUE(q->findOutlet(String("hidden"), p, s));
}

TEST_F(QuadGraphicsTest, TextQuadsGetLimitsFromTheirLayoutAndRenderOnlyWhenNeeded) {
    textScript().width = 40;
    textScript().height = 10;
    // The script reports every text as 40 x 10 pixels.
    QuadGraphics* q = load(
        "<QuadGraphics name='m'><Quad name='narrow' text='a' font='Sans' width='0.8'/>"
        "<Quad name='wide' text='b' font='Sans' width='1.2'/>"
        "<Quad name='tall' text='c' font='Sans' height='0.1' textalign='right'/>"
        "<Quad name='fixed' text='d' font='Sans' texWidth='64' texHeight='16'/></QuadGraphics>");
    // The fixed-size text was rendered at activation into its own box.
    ASSERT_EQ(textScript().texts, std::vector<std::string>{"d"});
    // maxWidth is the quad's own texWidth of 64 and the scale is 1.
    EXPECT_EQ(textScript().lastRequest.maxWidth, 64);
    EXPECT_EQ(textScript().lastRequest.scale, 1.0f);
    EXPECT_EQ(q->quads[3]->texScale, 1.0f);

    textScript().texts.clear();
    std::vector<TextRequest> requests;
    layout(q, 400, 300, 2.0f);
    // Only the three quads without a fixed texWidth and texHeight are rendered by layout, in list
    // order.
    EXPECT_EQ(textScript().texts, (std::vector<std::string>{"a", "b", "c"}));
    const Quad& narrow = *q->quads[0];
    EXPECT_EQ(narrow.textWidth, 400);
    // texWidth is the script's rendered width of 40; texScale 0.5 undoes the screen scale of 2,
    // and aspect is 10 / 40.
    EXPECT_EQ(narrow.texWidth, 40);
    EXPECT_FLOAT_EQ(narrow.texScale, 0.5f);
    EXPECT_FLOAT_EQ(narrow.aspect, 0.25f);
    EXPECT_EQ(textScript().lastRequest.maxHeight, 30);  // 0.1 of 300 pixels
    EXPECT_EQ(textScript().lastRequest.size, 10);       // 30 x 0.7 / 2
    EXPECT_EQ(textScript().lastRequest.flags, 0x12);

    // Nothing changed: nothing is rendered again.
    textScript().texts.clear();
    layout(q, 400, 300, 2.0f);
    EXPECT_TRUE(textScript().texts.empty());
    // A new screen width renders every layout text again; a scale change too.
    layout(q, 500, 300, 2.0f);
    EXPECT_EQ(textScript().texts.size(), 3u);
    textScript().texts.clear();
    q->scaleChanged = true;
    layout(q, 500, 300, 2.0f);
    EXPECT_EQ(textScript().texts.size(), 3u);
    // The layout pass clears scaleChanged once it has rendered.
    EXPECT_FALSE(q->scaleChanged);
    // A changed text of one quad renders that one.
    textScript().texts.clear();
    q->quads[1]->text = "B";
    q->quads[1]->textDirty = true;
    layout(q, 500, 300, 2.0f);
    EXPECT_EQ(textScript().texts, std::vector<std::string>{"B"});
    EXPECT_EQ(textScript().lastRequest.maxWidth, 600);  // 1.2 x 500
    // A quad given only a width sends no height limit.
    EXPECT_EQ(textScript().lastRequest.maxHeight, -1);
}

TEST_F(QuadGraphicsTest, RenderQuadTextSizesAndLimits) {
    textScript().width = 20;
    textScript().height = 8;
    QuadGraphics* q = load("<QuadGraphics name='m'><Quad name='t' text='hello' font='Sans'/></QuadGraphics>");
    Quad& t = *q->quads[0];
    // Columns: fontSize, maxWidth, maxHeight and scale in; then the expected text, size, flags,
    // sent limits and request scale. With effectiveScale 2 the automatic size from height 40 is 40
    // x 0.7 / 2 = 14; with no height limit it is 20. A width limit of 0 or 20000 renders a single
    // space instead of the text, and scale -1 is sent as 1.
    const struct {
        const char* name;
        float fontSize;
        int maxWidth, maxHeight;
        float scale;
        std::string text;
        int size, flags, sentWidth, sentHeight;
        float textScale;
    } cases[] = {
        {"automatic size from the height", -1, -1, 40, 2, "hello", 14, 0x10, -1, 40, 2},
        {"no limits: size 20", -1, -1, -1, 1, "hello", 20, 0, -1, -1, 1},
        {"given size", 12, 100, -1, 1, "hello", 12, 0, 100, -1, 1},
        {"width 0 renders a space", -1, 0, -1, 1, " ", 20, 0, 8, 8, 1},
        {"width 20000 renders a space", -1, 20000, -1, 1, " ", 20, 0, 8, 8, 1},
        {"activation's scale -1 counts as 1", -1, -1, -1, -1, "hello", 20, 0, -1, -1, 1},
    };
    // effectiveScale is set by hand here rather than through a layout pass.
    q->effectiveScale = 2.0f;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        t.fontSize = c.fontSize;
        q->renderQuadText(t, c.maxWidth, c.maxHeight, c.scale);
        EXPECT_EQ(textScript().lastText, c.text);
        EXPECT_EQ(textScript().lastRequest.size, c.size);
        EXPECT_EQ(textScript().lastRequest.flags, c.flags);
        EXPECT_EQ(textScript().lastRequest.maxWidth, c.sentWidth);
        EXPECT_EQ(textScript().lastRequest.maxHeight, c.sentHeight);
        EXPECT_EQ(textScript().lastRequest.scale, c.textScale);
        // texWidth is the script's 20 in every case.
        EXPECT_GT(t.texScale, 0.0f);
        EXPECT_EQ(t.texWidth, 20);
    }
    // The colour is packed as 0xAARRGGBB; the automatic size never divides by a scale of 0.
    t.color = Vec4f(0.5f, 1.0f, 0.0f, 0.25f);
    t.fontSize = -1;
    q->effectiveScale = 0.0f;
    q->renderQuadText(t, -1, 40, 1);
    EXPECT_EQ(textScript().lastRequest.colour, 0x7fff003fu);
    // 28 is 40 x 0.7 with no division, against 14 when effectiveScale was 2.
    EXPECT_EQ(textScript().lastRequest.size, 28);
}

TEST_F(QuadGraphicsTest, EngineFilesTheObjectInTheScreenListByLayer) {
    // A lower layer comes first and equal layers keep load order, so c, a, b is the expected
    // screen order.
    QuadGraphics* first = load("<QuadGraphics name='a' layer='1'><Quad name='q'/></QuadGraphics>");
    QuadGraphics* second = load("<QuadGraphics name='b' layer='1'><Quad name='q'/></QuadGraphics>");
    QuadGraphics* below = load("<QuadGraphics name='c' layer='0'><Quad name='q'/></QuadGraphics>");
    ASSERT_EQ(engine->screen.size(), 3u);
    EXPECT_EQ(engine->screen[0], below);
    EXPECT_EQ(engine->screen[1], first);
    EXPECT_EQ(engine->screen[2], second);
    // Objects loaded this way are filed as screen graphics.
    EXPECT_EQ(first->info.type, int(GraphicsInfo::kScreen));
    // findGraphics finds an object by its name attribute.
    EXPECT_EQ(engine->findGraphics(String("b")), second);
    objects.erase(objects.begin() + 1);
    // Erasing second destroys it and takes it out of the screen list.
    EXPECT_EQ(engine->screen.size(), 2u);
}

// The values drawing hands the shaders, one draw per quad, read back from
// the recorded uniform calls (locations in the order of kAllUniforms).
TEST_F(QuadGraphicsTest, DrawingPassesEachQuadsValues) {
    enum {
        Transform,
        Color,
        Opacity,
        PulseColor,
        Sampler,
        DynSampler,
        ScreenClip,
        FxTransform,
        FxValue,
        ViewportSize,
        TexTransform,
        TexMatrix,
        TexPreTranslate,
        TexTranslate
    };
    // Without u_texTransform, so that the rotation matrix is set.
    kvtest::ScriptedGL::instance().uniformLocations.erase("u_texTransform");
    gl.Uniform1f = &recordUniform1f;
    gl.Uniform1i = &recordUniform1i;
    gl.Uniform2f = &recordUniform2f;
    gl.Uniform4f = &recordUniform4f;
    gl.UniformMatrix2fv = &recordMatrix2;
    gl.UniformMatrix4fv = &recordMatrix4;
    gl.DrawElements = &recordDraw;
    currentUniforms.clear();
    drawnUniforms.clear();
    // The object opacity 0.5, globalOffset and the texture apply to every quad.
    QuadGraphics* q = load(
        "<QuadGraphics name='m' shaderNames='x' texture='wide.png' opacity='0.5' globalOffset='0.1 0.2'>"
        "<Quad name='pulse' pulse='true' color='#80FFFFFF' halign='Left' valign='Top' width='0.5' aspect='0.5'/>"
        "<Quad name='turned' texRot='90' clippedBy='nowhere' valign='Below:pulse' width='0.5' aspect='0.5'/>"
        "<Quad name='fixed' float='true' valign='Below:turned' width='0.5' aspect='0.5'/>"
        "<Quad name='gone' opacity='0'/></QuadGraphics>");
    info.setScreen(1024, 768, 1.0f);
    // scrollOffset y 0.5 moves pulse and turned, but not the floating fixed quad.
    q->scrollOffset = Vec2f(0.0f, 0.5f);
    for (int pass = 0; pass < 3; ++pass) engine->renderGraphics(pass, info);
    // gone has opacity 0, so four quads give three draws.
    ASSERT_EQ(drawnUniforms.size(), 3u);

    const float eps = 1e-3f;
    UniformValues& pulse = drawnUniforms[0];
    EXPECT_NEAR(pulse[PulseColor][0], 0.0375f, eps);
    EXPECT_NEAR(pulse[PulseColor][2], 0.0525f, eps);
    EXPECT_EQ(pulse[PulseColor][3], 0.0f);
    // The object opacity 0.5 reaches u_opacity, and the colour's alpha is 128 / 255 scaled by that
    // same 0.5.
    EXPECT_NEAR(pulse[Opacity][0], 0.5f, eps);
    EXPECT_NEAR(pulse[Color][3], 0.5f * 128.0f / 255.0f, eps);
    // A quad without clippedBy passes an all-zero clip.
    EXPECT_EQ(pulse[ScreenClip], (std::vector<float>{0, 0, 0, 0}));
    EXPECT_EQ(pulse[ViewportSize], (std::vector<float>{1024, 768}));
    // fxTransform is the quad's identity fxMatrix.
    EXPECT_EQ(pulse[FxTransform], (std::vector<float>{1, 0, 0, 1}));
    EXPECT_EQ(pulse[Sampler][0], 0.0f);

    UniformValues& turned = drawnUniforms[1];
    // Without pulse the pulse colour is all zero.
    EXPECT_EQ(turned[PulseColor], (std::vector<float>{0, 0, 0, 0}));
    ASSERT_EQ(turned[TexMatrix].size(), 4u);
    // texRot='90' yields (0, 0.5, -0.5, 0): a quarter-turn with entries of size 0.5, and no
    // translation.
    EXPECT_NEAR(turned[TexMatrix][0], 0.0f, eps);
    EXPECT_NEAR(turned[TexMatrix][1], 0.5f, eps);
    EXPECT_NEAR(turned[TexMatrix][2], -0.5f, eps);
    EXPECT_NEAR(turned[TexMatrix][3], 0.0f, eps);
    EXPECT_EQ(turned[TexTranslate], (std::vector<float>{0, 0}));
    // An outlet nobody laid out clips everything away.
    EXPECT_EQ(turned[ScreenClip], (std::vector<float>{0, 2, 0, 2}));

    // The screen matrix times the offset: globalOffset.y is in screen
    // heights (0.2 x 0.75), the scroll offset moves all but floating quads.
    Mat4f screen = info.screenMatrix();
    // Multiplying by the inverse screen matrix leaves the quad's own transform; m[13] is read as
    // its y translation.
    auto translationY = [&screen](const std::vector<float>& m) {
        Mat4f t;
        for (int i = 0; i < 16; ++i) t.m[i] = m[size_t(i)];
        Mat4f back = screen.inverse() * t;
        return back.m[13];
    };
    // Each quad is 0.5 wide with aspect 0.5, so rows stack 0.25 apart.
    const float rowHeight = 0.25f;
    EXPECT_NEAR(translationY(pulse[Transform]), 0.15f + 0.5f, eps);
    EXPECT_NEAR(translationY(turned[Transform]), 0.15f + 0.5f + rowHeight, eps);
    // fixed floats, so it gets no scroll: 0.15 plus two rows.
    EXPECT_NEAR(translationY(drawnUniforms[2][Transform]), 0.15f + 2 * rowHeight, eps);
    // contentBottom counts the quads that scroll: the second ends at 0.5.
    EXPECT_NEAR(q->contentBottom, 0.5f, eps);
    // 768 / 1024 = 0.75.
    EXPECT_NEAR(q->screenAspect, 0.75f, eps);
}

}  // namespace
