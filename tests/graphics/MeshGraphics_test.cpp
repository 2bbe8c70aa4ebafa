// MeshGraphics without GL: the element vocabulary, the material state of
// every flag combination, the model transform and its inverse, setAlpha.
#include "graphics/MeshGraphics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

#include "FakeGL.h"
#include "TestSupport.h"
#include "core/QuickXmlTreeVisitor.h"
#include "gl/GLPipelineState.h"

namespace {

using kvtest::StderrCapture;

// Reads one "MeshGraphics" element into mesh; the log text goes to log.
// Single quotes in the cases read better; the document reader takes double.
void read(MeshGraphics& mesh, std::string xml, std::string* log = nullptr) {
    // Every single quote becomes a double quote, so a case cannot carry a literal single quote
    // inside an attribute value.
    std::replace(xml.begin(), xml.end(), '\'', '"');
    // The capture starts before the visitor is built and is read only after leave, so it holds
    // everything logged while reading.
    StderrCapture capture;
    // The visitor reads the bytes of xml in place, so the string must outlive v.
    QuickXmlTreeVisitor v(reinterpret_cast<const uint8_t*>(xml.data()), xml.size(), nullptr, nullptr);
    // An ASSERT in this void helper returns from read only. The calling loop then checks an unread
    // mesh, and its own expectations fail with the case name.
    ASSERT_TRUE(v.enter("MeshGraphics"));
    // Every case expects a zero result, including the two that log kNoFile. For those, the log
    // line is the only sign that no binary file was named.
    EXPECT_EQ(mesh.deSerialize(v), 0);
    v.leave();
    // The text is taken only when the caller asked for it.
    if (log) *log = capture.text();
}

// These compare floats exactly rather than within a tolerance. The expected values are small
// integers or halves, which parse to exactly the same floats.
bool same(const Vec3f& a, const Vec3f& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }
bool same(const Vec4f& a, const Vec4f& b) { return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w; }

// One reading case: what labels a failure, check judges the mesh after reading, and log is a
// substring the captured text must contain.
struct ReadCase {
    const char* what;
    const char* xml;
    std::function<bool(const MeshGraphics&)> check;
    const char* log;  // expected log text ("" for none)
};

// The leading "] " anchors the match just after the log line's time prefix. The "[m]" is the name
// attribute that both cases expecting this line give.
const char* const kNoFile = "] MeshGraphics[m] XML Data no longer supported, need a binary file!\n";

TEST(MeshGraphics, ElementVocabulary) {
    const ReadCase cases[] = {
        {"no attributes", "<MeshGraphics/>",
         [](const MeshGraphics& m) {
             // With no attributes, the texcoord2 offset is -1 while the normal offset is 0, so
             // unset offsets do not share one value.
             return m.visible == 1 && m.light == 0 && m.blendType == 0 && m.shadowTransparent == 0 &&
                    m.renderType == 5 && m.mipmapLevel == 2 && m.arrayType == 2 && same(m.scale, Vec3f(1, 1, 1)) &&
                    same(m.rotation, Vec4f(1, 0, 0, 0)) && m.name.isEmpty() &&
                    m.meshFile.attributeOffsets[kMeshTexcoord2] == -1 &&
                    m.meshFile.attributeOffsets[kMeshNormal] == 0 && m.fileBit == 0x100000;
         },
         ""},
        {"useMipmaps false wins over mipmapLevel", "<MeshGraphics useMipmaps='false' mipmapLevel='1'/>",
         [](const MeshGraphics& m) { return m.mipmapLevel == 0; }, ""},
        {"type compared with letter case",
         "<MeshGraphics name='m' type='indexarray'><IndexArray index_count='6' binary='true'/></MeshGraphics>",
         [](const MeshGraphics& m) { return m.arrayType == 2 && m.indexCount == 0 && !m.indexBinary; }, ""},
        {"the VertexArray child's names win; normal_map only on the element",
         "<MeshGraphics name='m' texture='a.png' shader='s1' normal_map='n.png' tex2='x.png'>"
         "<VertexArray binary='f.bin' texture='b.png' shader='s2' normal_map='other.png'/></MeshGraphics>",
         [](const MeshGraphics& m) {
             // The child's texture and shader replace the element's. The child's normal_map is
             // dropped. tex2 fills texture2Name, and the child's binary names the file.
             return m.textureName == "b.png" && m.configuredShaderName == "s2" && m.normalMapName == "n.png" &&
                    m.texture2Name == "x.png" && m.binaryName == "f.bin";
         },
         ""},
        {"draw_at_origin keeps the position",
         "<MeshGraphics draw_at_origin='true'><Position value='1,2,3'/><Scale value='2,2,2'/>"
         "<Rotation value='0,0,1,90'/></MeshGraphics>",
         [](const MeshGraphics& m) {
             // The position is stored but drawPosition stays zero. The rotation is kept as
             // written: axis (0,0,1), then the angle 90.
             return same(m.position, Vec3f(1, 2, 3)) && same(m.drawPosition, Vec3f()) &&
                    same(m.scale, Vec3f(2, 2, 2)) && same(m.rotation, Vec4f(0, 0, 1, 90));
         },
         ""},
        {"position without draw_at_origin is drawn there", "<MeshGraphics><Position value='1,2,3'/></MeshGraphics>",
         [](const MeshGraphics& m) { return same(m.drawPosition, Vec3f(1, 2, 3)); }, ""},
        {"every VertexArray attribute",
         "<MeshGraphics name='m' type='IndexArray' scene_name='lvl'>"
         "<IndexArray index_count='36' binary='true'/>"
         "<VertexArray binary='cube.bin' vertex_count='24' vertex_offset='0' normal_offset='12' "
         "texcoord_offset='24' tangent_offset='32' texcoordbump_offset='44' weight_offset='52' light_offset='68' "
         "texcoord2_offset='72' texcoord3_offset='80' render_type='4' interleaved='true'/></MeshGraphics>",
         [](const MeshGraphics& m) {
             // The exact spelling "IndexArray" gives arrayType 1. The lower-case "indexarray" case
             // above kept the default 2 and ignored its IndexArray child entirely.
             return m.arrayType == 1 && m.indexCount == 36 && m.indexBinary && m.vertexCount == 24 &&
                    m.meshFile.attributeOffsets[kMeshNormal] == 12 &&
                    m.meshFile.attributeOffsets[kMeshTexcoord] == 24 &&
                    m.meshFile.attributeOffsets[kMeshTangent] == 32 &&
                    m.meshFile.attributeOffsets[kMeshTexcoordBump] == 44 &&
                    m.meshFile.attributeOffsets[kMeshWeight] == 52 && m.meshFile.attributeOffsets[kMeshLight] == 68 &&
                    m.meshFile.attributeOffsets[kMeshTexcoord2] == 72 &&
                    m.meshFile.attributeOffsets[kMeshTexcoord3] == 80 && m.renderType == 4 && m.interleaved &&
                    m.sceneFolder == "lvl";
         },
         ""},
        {"index attributes on the element without an IndexArray child",
         "<MeshGraphics name='m' type='IndexArray' index_count='9' binary='true'/>",
         [](const MeshGraphics& m) { return m.indexCount == 9 && m.indexBinary; }, ""},
        {"an IndexArray that is not binary",
         "<MeshGraphics name='m' type='IndexArray'><IndexArray index_count='3'/>"
         "</MeshGraphics>",
         [](const MeshGraphics& m) { return m.indexCount == 3 && !m.indexBinary; }, kNoFile},
        {"a VertexArray without a file", "<MeshGraphics name='m'><VertexArray vertex_count='3'/></MeshGraphics>",
         [](const MeshGraphics& m) { return m.vertexCount == 3 && m.binaryName.isEmpty(); }, kNoFile},
        {"flags and names",
         "<MeshGraphics name='m' visible='0' light='2' glowing='true' dynamic='true' double_sided='true' "
         "shd_transparent='1' blend_type='4' force_shader='true' mirror='true' mirror_plane='true' "
         "tovi_background='true' zwriter='true' tovi_dynamic_cubemap='cm' fx_textures='a,b' main_lights='l:t' "
         "bounds='1,2,3' alpha='0.5' cube_texture='sky.png' tex3='t3.png'/>",
         [](const MeshGraphics& m) {
             // alpha='0.5' leaves blend_type at the given 4, unlike setAlpha, which the SetAlpha
             // test shows switching the type to 3.
             return m.visible == 0 && m.light == 2 && m.glowing && m.dynamic && m.doubleSided &&
                    m.shadowTransparent == 1 && m.blendType == 4 && m.forceShader && m.mirror && m.mirrorPlane &&
                    m.background && m.zWriter && m.dynamicCubemapName == "cm" && m.fxTextureNames == "a,b" &&
                    m.mainLightNames == "l:t" && same(m.bounds, Vec3f(1, 2, 3)) && m.alpha == 0.5f &&
                    m.cubeTextureName == "sky.png" && m.texture3Name == "t3.png";
         },
         ""},
    };
    for (const ReadCase& c : cases) {
        // A fresh mesh per case keeps one case's attributes from leaking into the next.
        MeshGraphics mesh;
        std::string log;
        read(mesh, c.xml, &log);
        EXPECT_TRUE(c.check(mesh)) << c.what;
        // Log lines carry a time prefix.
        if (*c.log) {
            // The expected text is searched for, not compared, because the time prefix varies.
            EXPECT_NE(log.find(c.log), std::string::npos) << c.what << ": " << log;
        } else {
            // Cases expecting no log require the capture to be completely empty.
            EXPECT_EQ(log, "") << c.what;
        }
    }
}

TEST(MeshGraphics, NewMeshHasAPlaceholderName) {
    MeshGraphics mesh;
    EXPECT_FALSE(mesh.getName().isEmpty());
    // Both getters hand out the address of the member itself, so changes through them reach the
    // mesh.
    EXPECT_EQ(mesh.getInfo(), &mesh.info);
    EXPECT_EQ(mesh.getPosition(), &mesh.position);
}

// The switches of a pipeline state a material sets.
struct Material {
    // Whether blending is on. When it is off, materialOf zeroes the two factors, so rows without
    // blending write 0 for them.
    int blend;
    GLenum source, destination;
    // The alpha of the constant blend colour, which the constant-alpha factors use.
    float blendAlpha;
    int depthTest, depthMask;
    // True only when all four colour channels are written.
    bool colorWrites;
    int polygonOffset, cull;
};

// All fields go into one string, so a mismatching row prints its whole material at once.
// std::to_string prints floats with six decimals, so 0.2f compares as "0.200000".
std::string describe(const Material& m) {
    return "blend " + std::to_string(m.blend) + " " + std::to_string(m.source) + "," + std::to_string(m.destination) +
           " alpha " + std::to_string(m.blendAlpha) + " depth " + std::to_string(m.depthTest) + "/" +
           std::to_string(m.depthMask) + " colour " + std::to_string(m.colorWrites) + " offset " +
           std::to_string(m.polygonOffset) + " cull " + std::to_string(m.cull);
}

Material materialOf(const MeshGraphics& mesh) {
    // A freshly built state for each call, so fields materialState leaves alone keep their
    // defaults.
    GLPipelineState s;
    mesh.materialState(s);
    // Factors of a state without blending are of no interest.
    return Material{s.blend,
                    s.blend ? s.blendSrc : 0u,
                    s.blend ? s.blendDst : 0u,
                    s.blendColor[3],
                    s.depthTest,
                    s.depthMask,
                    s.colorMask[0] && s.colorMask[1] && s.colorMask[2] && s.colorMask[3],
                    s.polygonOffsetFill,
                    s.cullFace};
}

TEST(MeshGraphics, MaterialStateTable) {
    kvtest::FakeGL::install();
    GLPipelineState plain;
    // This is the default polygon offset of a fresh state. Rows expecting offOff show materials
    // that leave it untouched, while "mirror plane" and the blend rows expecting 0 clear it.
    const int offOff = plain.polygonOffsetFill;
    struct Row {
        const char* what;
        std::function<void(MeshGraphics&)> setup;
        Material expected;
    };
    // Each row starts from a default mesh and changes only what its setup sets. Note that light
    // swaps the usual factors, using ONE_MINUS_SRC_ALPHA as source and SRC_ALPHA as destination.
    const Row rows[] = {
        {"plain", [](MeshGraphics&) {}, {0, 0, 0, 0, 1, 1, true, offOff, 1}},
        {"plain double-sided", [](MeshGraphics& m) { m.doubleSided = true; }, {0, 0, 0, 0, 1, 1, true, offOff, 0}},
        {"plain glowing", [](MeshGraphics& m) { m.glowing = true; }, {0, 0, 0, 0, 1, 1, true, 1, 1}},
        {"hilite wins over everything",
         [](MeshGraphics& m) {
             // Light, blend 1 and double-sided are also set, yet the factors and alpha come from
             // the hilite: constant alpha 0.25 added onto the destination, with depth writes off.
             m.hilite = true;
             m.hiliteValue = 0.25f;
             m.light = 1;
             m.blendType = 1;
             m.doubleSided = true;
         },
         {1, GL_CONSTANT_ALPHA, GL_ONE, 0.25f, 1, 0, true, 1, 0}},
        {"light", [](MeshGraphics& m) { m.light = 1; }, {1, GL_ONE_MINUS_SRC_ALPHA, GL_SRC_ALPHA, 0, 1, 0, true, 1, 1}},
        {"mirror plane", [](MeshGraphics& m) { m.mirrorPlane = true; }, {0, 0, 0, 0, 0, 0, true, 0, 1}},
        {"mirror",
         [](MeshGraphics& m) { m.mirror = true; },
         {1, GL_CONSTANT_ALPHA, GL_ONE_MINUS_CONSTANT_ALPHA, 0.2f, 1, 1, true, 0, 1}},
        {"z-writer", [](MeshGraphics& m) { m.zWriter = true; }, {0, 0, 0, 0, 1, 1, false, 0, 1}},
        {"shadow transparency",
         [](MeshGraphics& m) { m.shadowTransparent = 1; },
         {1, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, 0, 1, 0, true, 1, 1}},
        {"blend 1", [](MeshGraphics& m) { m.blendType = 1; }, {1, GL_ONE, GL_ONE, 0, 1, 0, true, 1, 1}},
        {"blend 2",
         [](MeshGraphics& m) { m.blendType = 2; },
         {1, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, 0, 1, 0, true, 0, 1}},
        {"blend 3",
         [](MeshGraphics& m) { m.setAlpha(0.5f); },
         {1, GL_CONSTANT_ALPHA, GL_ONE_MINUS_CONSTANT_ALPHA, 0.5f, 1, 1, true, 0, 1}},
        {"blend 4 double-sided",
         [](MeshGraphics& m) {
             // Alpha is set directly here, without setAlpha, so blendType stays 4. The source
             // factor is GL_ONE and the destination is the constant alpha 0.75. Double-sided turns
             // culling off.
             m.blendType = 4;
             m.alpha = 0.75f;
             m.doubleSided = true;
         },
         {1, GL_ONE, GL_CONSTANT_ALPHA, 0.75f, 1, 1, true, 0, 0}},
        {"blend 7 culls a double-sided mesh",
         [](MeshGraphics& m) {
             // Unlike blend 4, type 7 with double-sided still expects culling on and blending off.
             m.blendType = 7;
             m.doubleSided = true;
         },
         {0, 0, 0, 0, 1, 1, true, 0, 1}},
    };
    for (const Row& row : rows) {
        MeshGraphics mesh;
        row.setup(mesh);
        // The row label is printed because the compared strings alone do not say which row failed.
        EXPECT_EQ(describe(materialOf(mesh)), describe(row.expected)) << row.what;
    }
}

TEST(MeshGraphics, SetAlpha) {
    MeshGraphics mesh;
    // Setting 0.5 switches the blend type to 3 and stores the alpha as given.
    mesh.setAlpha(0.5f);
    EXPECT_EQ(mesh.blendType, 3u);
    EXPECT_EQ(mesh.alpha, 0.5f);
    // Each of 1, 2 and NaN resets both the type and the alpha to 0. Setting 0.5 first ensures the
    // reset is seen, rather than untouched defaults.
    for (float a : {1.0f, 2.0f, std::nanf("")}) {
        mesh.setAlpha(0.5f);
        mesh.setAlpha(a);
        EXPECT_EQ(mesh.blendType, 0u) << a;
        EXPECT_EQ(mesh.alpha, 0.0f) << a;
    }
}

// A w of 1 makes the translation part of the matrix act on the point.
Vec3f apply(const Mat4f& m, const Vec3f& p) { return m.transform(p, 1.0f); }

// A tolerance is used because the 90-degree rotations come from sines and cosines that are not
// exact.
void expectNear(const Vec3f& a, const Vec3f& b, const char* what) {
    EXPECT_NEAR(a.x, b.x, 1e-5f) << what;
    EXPECT_NEAR(a.y, b.y, 1e-5f) << what;
    EXPECT_NEAR(a.z, b.z, 1e-5f) << what;
}

TEST(MeshGraphics, ModelTransformScalesAfterRotating) {
    MeshGraphics mesh;
    // setPosition returns the mesh, which lets setRotation chain. The rotation is about z by 90
    // degrees.
    mesh.setPosition(Vec3f(10, 20, 30)).setRotation(Vec4f(0, 0, 1, 90));
    mesh.scale = Vec3f(2, 3, 1);
    Mat4f m;
    // T x S x R: (1,0,0) turns to (0,1,0), which the scale makes (0,3,0).
    mesh.modelMatrix(m, true, true);
    expectNear(apply(m, Vec3f(1, 0, 0)), Vec3f(10, 23, 30), "T S R");
    // A false first argument leaves out the translation: (1,0,0) turns to (0,1,0) and scales to
    // (0,3,0).
    mesh.modelMatrix(m, false, true);
    expectNear(apply(m, Vec3f(1, 0, 0)), Vec3f(0, 3, 0), "S R");
    // A false second argument leaves out the scale: (0,1,0) plus (10,20,30) gives (10,21,30).
    mesh.modelMatrix(m, true, false);
    expectNear(apply(m, Vec3f(1, 0, 0)), Vec3f(10, 21, 30), "T R");

    // The second rotation acts first on the vertex.
    mesh.setSecondRotation(Vec4f(1, 0, 0, 90));
    // (0,1,0) about x by 90 becomes (0,0,1). The z rotation and the z scale of 1 leave it there,
    // and the translation gives (10,20,31).
    mesh.modelMatrix(m, true, true);
    expectNear(apply(m, Vec3f(0, 1, 0)), Vec3f(10, 20, 31), "T S R R2");

    // The inverse undoes translation, scale and the first rotation.
    mesh.setSecondRotation(Vec4f(1, 0, 0, 0));
    Mat4f forward, inverse;
    mesh.modelMatrix(forward, true, true);
    mesh.inverseModelMatrix(inverse);
    Vec3f p(0.5f, -2, 7);
    expectNear(apply(inverse, apply(forward, p)), p, "inverse");

    // With draw_at_origin the transform leaves out the position.
    mesh.drawPosition = Vec3f();
    mesh.modelMatrix(m, true, true);
    expectNear(apply(m, Vec3f(1, 0, 0)), Vec3f(0, 3, 0), "at origin");
}

TEST(MeshGraphics, FileNamesFromDocumentsStayInTheirFolder) {
    // Relative names pass, including one whose ".." stays inside (a/../b.png). The empty name
    // fails, as do an absolute path and names whose ".." climbs above the start, such as
    // a/../../x.
    const std::pair<const char*, bool> names[] = {
        {"cube.png", true},     {"sub/cube.png", true}, {"a/../b.png", true}, {"", false},
        {"/etc/passwd", false}, {"../x.png", false},    {"a/../../x", false},
    };
    for (const auto& n : names) EXPECT_EQ(MeshGraphics::isSafeName(n.first), n.second) << n.first;
}

TEST(MeshGraphics, MainTextureFlagsByMipmapLevel) {
    // Levels outside 0 to 2, both 3 and -1, give the same flags.
    const std::pair<int, uint32_t> levels[] = {{0, 0xF11}, {1, 0x2F14}, {2, 0xF14}, {3, 0xF10}, {-1, 0xF10}};
    for (const auto& l : levels) EXPECT_EQ(MeshGraphics::mainTextureFlags(l.first), l.second) << l.first;
}

}  // namespace
