// ShadowMap on a real Mesa context: the colour cube of a scene object and
// the depth cube of a pool map, each face read back after a box caster
// drew a different distance in every direction; the size and the bindings
// and viewport put back; the names found at the first frame; Activate and
// the info box's shadow count through ShadowLogic.
#include "graphics/ShadowMap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "DeferredTestObjects.h"
#include "EffectWorldFixture.h"
#include "Logic/LogicEngine.h"
#include "Logic/MessageBoard.h"
#include "TestSupport.h"
#include "core/QuickXmlTreeVisitor.h"
#include "gl/GLStateImpl.h"
#include "graphics/GraphicsEngine.h"
#include "graphics/ShadowLogic.h"

namespace {

using kvtest::BoxCaster;
using kvtest::InfoBoxDouble;
using kvtest::PlainObject;
using kvtest::StderrCapture;

// Signature of glGetTexLevelParameteriv, which the first test loads by name through
// HeadlessGLContext::procAddress and calls directly.
typedef void(APIENTRY* TexLevelParameterProc)(GLenum, GLint, GLenum, GLint*);

// One distance per cube face, indexed like GL_TEXTURE_CUBE_MAP_POSITIVE_X + j (+X, -X, +Y, -Y, +Z,
// -Z). All six differ, so a face drawn with another face's camera reads back a wrong distance.
const float kDistances[6] = {2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f};

class ShadowMapOnContext : public kvtest::EffectWorldFixture {
protected:
    // Wraps the attributes in one self-closing ShadowMap element, enters it and initialises a new
    // map against the fixture's system, context and engine. The check is EXPECT, so a failed
    // initialisation still returns the map and the test goes on.
    std::unique_ptr<ShadowMap> makeMap(const std::string& attributes) {
        std::string xml = "<ShadowMap " + attributes + "/>";
        QuickXmlTreeVisitor v(reinterpret_cast<const uint8_t*>(xml.data()), xml.size(), nullptr, nullptr);
        v.enter("ShadowMap");
        std::unique_ptr<ShadowMap> map(new ShadowMap());
        EXPECT_EQ(map->initialize(&system, context.get(), engine.get(), v, false), 0);
        return map;
    }

    // Attaches face j of cube (level 0) and reads the texel at (x, y):
    // colour bytes through a framebuffer of its own, depth through the
    // pool map's framebuffer (whose colour renderbuffer makes it complete).
    void readFace(GLuint cube, int j, GLuint depthFramebuffer, int x, int y, uint8_t rgba[4], float* depthValue) {
        // Saved so the caller's framebuffer, normally the fixture's, is bound again afterwards;
        // the render tests compare that binding.
        GLint previous = integer(GL_FRAMEBUFFER_BINDING);
        GLuint fb = depthFramebuffer;
        // Only colour reads need a framebuffer of their own; it is deleted again at the end, after
        // the previous binding is restored.
        if (!depthFramebuffer) gl.GenFramebuffers(1, &fb);
        gl.BindFramebuffer(GL_FRAMEBUFFER, fb);
        gl.FramebufferTexture2D(GL_FRAMEBUFFER, depthFramebuffer ? GL_DEPTH_ATTACHMENT : GL_COLOR_ATTACHMENT0,
                                GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + j), cube, 0);
        EXPECT_EQ(gl.CheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
        // The pack alignment stays at 1 after the read.
        gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
        if (depthFramebuffer) {
            gl.ReadPixels(x, y, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, depthValue);
        } else {
            gl.ReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        }
        gl.BindFramebuffer(GL_FRAMEBUFFER, GLuint(previous));
        if (!depthFramebuffer) gl.DeleteFramebuffers(1, &fb);
    }

    // The distance that "LightDistanceToColor" packed into a texel.
    static float unpackDistance(const uint8_t c[4]) {
        // Each byte is weighted by the next power of 255 (255, 255², 255³, 255⁴), so the sum lies
        // in [0, 1] and is scaled by kFar. For example, bytes (255, 0, 0, 0) read back as exactly
        // kFar.
        return (c[0] / 255.0f + c[1] / 65025.0f + c[2] / 16581375.0f + c[3] / 4228250625.0f) * ShadowMap::kFar;
    }
    // The eye distance of a perspective depth of the face cameras.
    static float depthDistance(float d) {
        // Maps window depth d in [0, 1] to NDC z = 2d - 1 and inverts the perspective depth. d = 0
        // gives z = -1, a denominator of 2f and a result of n; d = 1 gives 2n and a result of f.
        float n = ShadowMap::kNear, f = ShadowMap::kFar, z = 2.0f * d - 1.0f;
        return 2.0f * f * n / ((f + n) - z * (f - n));
    }
};

TEST_F(ShadowMapOnContext, SceneMapDrawsEachFaceFromTheOrigoObjectIntoTheColourCube) {
    // The origo object's position is where the cube is drawn from, and the box caster is centred
    // on it.
    PlainObject* origo = add(new PlainObject("lamp"));
    origo->position = Vec3f(10.0f, -4.0f, 3.0f);
    BoxCaster* box = add(new BoxCaster("box", context.get(), casterProgram, origo->position, kDistances));
    std::unique_ptr<ShadowMap> map =
        makeMap("name=\"sm\" type=\"omni\" casters=\"box\" dim=\"8\" origoObject=\"lamp\"");
    EXPECT_EQ(map->faceEdge, 8);
    EXPECT_EQ(map->type, "omni");
    // The name attribute registers the map with the engine, which also keeps it until the test
    // ends.
    EXPECT_EQ(engine->findGraphics(String("sm")), map.get());

    auto texLevel = reinterpret_cast<TexLevelParameterProc>(HeadlessGLContext::procAddress("glGetTexLevelParameteriv"));
    ASSERT_TRUE(texLevel);
    gl.BindTexture(GL_TEXTURE_CUBE_MAP, map->currentTexture());
    GLint width = 0;
    // Any face would do; this checks that the cube's faces are allocated at the parsed edge of 8.
    texLevel(GL_TEXTURE_CUBE_MAP_NEGATIVE_Z, 0, GL_TEXTURE_WIDTH, &width);
    EXPECT_EQ(width, 8);

    // Inactive: the first frame finds the names and draws nothing.
    engine->renderGraphics(0, info);
    EXPECT_EQ(box->calls, 0);
    map->setActive(true);
    // An odd viewport, so the check below proves that rendering the cube restores it rather than
    // leaving the face size set.
    gl.Viewport(1, 2, 13, 11);
    engine->renderGraphics(0, info);
    // One caster call per face of the cube.
    EXPECT_EQ(box->calls, 6);
    EXPECT_EQ(integer(GL_FRAMEBUFFER_BINDING), GLint(framebuffer));
    GLint viewport[4];
    gl.GetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(std::vector<GLint>(viewport, viewport + 4), (std::vector<GLint>{1, 2, 13, 11}));

    // Texel (4, 4) of a face of 8 looks an eighth of the half-edge off the
    // axis in both directions.
    const float offAxis = std::sqrt(1.0f + 2.0f * 0.125f * 0.125f);
    for (int j = 0; j < 6; ++j) {
        SCOPED_TRACE(j);
        uint8_t texel[4];
        readFace(map->currentTexture(), j, 0, 4, 4, texel, nullptr);
        EXPECT_NEAR(unpackDistance(texel), kDistances[j] * offAxis, 0.01f);
    }
    // The map keeps its last cube while inactive.
    map->setActive(false);
    // While inactive no caster is called, so the count from the active frame stays at 6.
    engine->renderGraphics(0, info);
    EXPECT_EQ(box->calls, 6);
}

// A negative or absurd face size is refused for the default; a size above
// the budget (or the context's limit) is lowered to it.
TEST_F(ShadowMapOnContext, FaceSizesOutsideTheLimitsAreRefusedOrLowered) {
    // The log texts name the default 512 for refused sizes. For 0, only the start of the message
    // is checked, because the upper bound in it is the smaller of the budget and the context's
    // limit.
    const struct {
        const char* dim;
        int faceEdge;
        const char* logged;
    } cases[] = {
        {"-1", ShadowMap::kDefaultDim, "ShadowMap sm: dim -1 is refused, using 512"},
        {"100000", ShadowMap::kDefaultDim, "ShadowMap sm: dim 100000 is refused, using 512"},
        {"0", 1, "ShadowMap sm: dim 0 is outside 1 to"},
    };
    // The engine keeps every map it was given until the test ends.
    std::vector<std::unique_ptr<ShadowMap>> maps;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dim);
        StderrCapture log;
        maps.push_back(makeMap(std::string("name=\"sm\" dim=\"") + c.dim + "\""));
        EXPECT_EQ(maps.back()->faceEdge, c.faceEdge);
        EXPECT_NE(log.text().find(c.logged), std::string::npos) << log.text();
    }
    // Without a context only the budget bounds the size.
    StderrCapture log;
    ShadowMap map;
    map.name = "sm";
    // With a null context, the value returned is kMaxDim, and the log shows that bound as 2048.
    EXPECT_EQ(map.limitDim(16384, nullptr), ShadowMap::kMaxDim);
    EXPECT_NE(log.text().find("ShadowMap sm: dim 16384 is outside 1 to 2048, using 2048"), std::string::npos)
        << log.text();
}

TEST_F(ShadowMapOnContext, PoolMapDrawsTheDepthCubeFromTheLight) {
    ShadowMap map;
    {
        StderrCapture capture;
        // A pool map takes no XML and must initialise without logging anything.
        map.initPool(&system, engine.get());
        EXPECT_EQ(capture.text(), "");
    }
    EXPECT_EQ(map.faceEdge, 512);
    Vec3f light(-3.0f, 1.0f, 20.0f);
    BoxCaster box("box", context.get(), casterProgram, light, kDistances);
    ShadowMap::CasterList casters;
    casters.push_back(&box);
    // A clear depth other than the default, to check that renderForLight puts it back. It is reset
    // to 1.0 right after the check.
    gl.ClearDepth(0.25);
    map.renderForLight(info, casters, light);
    // Six calls, one per face, from a single light.
    EXPECT_EQ(box.calls, 6);
    GLfloat clearDepth = 0.0f;
    gl.GetFloatv(GL_DEPTH_CLEAR_VALUE, &clearDepth);
    EXPECT_FLOAT_EQ(clearDepth, 0.25f);
    gl.ClearDepth(1.0);
    EXPECT_EQ(integer(GL_FRAMEBUFFER_BINDING), GLint(framebuffer));
    for (int j = 0; j < 6; ++j) {
        SCOPED_TRACE(j);
        float depth = 0.0f;
        // Passing the map's framebuffer selects the depth path of readFace. Texel (256, 256) of a
        // 512 face is all but on the axis, so the depth converts straight back to kDistances[j].
        readFace(map.currentTexture(), j, map.framebuffer, 256, 256, nullptr, &depth);
        EXPECT_NEAR(depthDistance(depth), kDistances[j], 0.05f);
    }
}

TEST_F(ShadowMapOnContext, NamesAreResolvedOnceAtTheFirstFrameWithTheirErrors) {
    // "plain" is a graphics object but not a shadow caster, so the map can find it yet not cast
    // it.
    add(new PlainObject("lamp"));
    add(new PlainObject("plain"));
    // "early" exists before the map is made, "late" only after it but before the first frame, and
    // "later" only after the first frame.
    BoxCaster* early = add(new BoxCaster("early", context.get(), casterProgram, Vec3f(), kDistances));
    std::unique_ptr<ShadowMap> map =
        makeMap("name=\"sm\" casters=\"early,missing,plain,late,later\" dim=\"4\" origoObject=\"lamp\"");
    BoxCaster* late = add(new BoxCaster("late", context.get(), casterProgram, Vec3f(), kDistances));
    map->setActive(true);
    StderrCapture capture;
    engine->renderGraphics(0, info);
    BoxCaster* later = add(new BoxCaster("later", context.get(), casterProgram, Vec3f(), kDistances));
    engine->renderGraphics(0, info);
    std::string log = capture.text();
    EXPECT_NE(log.find("ShadowMap is unable to find graphics object missing"), std::string::npos) << log;
    EXPECT_NE(log.find("ShadowMap is unable to cast plain to IShadowCaster"), std::string::npos) << log;
    EXPECT_NE(log.find("ShadowMap is unable to find graphics object later"), std::string::npos) << log;
    // Two frames of six faces each give 12 calls. "late" counts too, because names are looked up
    // at the first frame, not at initialisation.
    EXPECT_EQ(early->calls, 12);
    EXPECT_EQ(late->calls, 12);
    // Added after the lookup, so it is neither drawn nor looked up again; its error comes from the
    // first frame.
    EXPECT_EQ(later->calls, 0);
    // Logged once, at the first frame only.
    EXPECT_EQ(log.find("missing"), log.rfind("missing"));
}

TEST_F(ShadowMapOnContext, WithoutOrigoObjectNothingIsDrawn) {
    BoxCaster* box = add(new BoxCaster("box", context.get(), casterProgram, Vec3f(), kDistances));
    struct Case {
        const char* name;
        const char* attributes;
        const char* log;
    } cases[] = {
        {"no origo named", "casters=\"box\" dim=\"4\"", ""},
        {"origo missing", "casters=\"box\" dim=\"4\" origoObject=\"nowhere\"",
         "ShadowMap unable to find origo object nowhere"},
    };
    // The cases share the one box, so its zero count also shows that the earlier case drew
    // nothing.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<ShadowMap> map = makeMap(c.attributes);
        map->setActive(true);
        StderrCapture capture;
        engine->renderGraphics(0, info);
        // A second frame, so the check below shows the missing origo is logged only once.
        engine->renderGraphics(0, info);
        // The map still owns a cube texture even though it never draws into it.
        EXPECT_NE(map->currentTexture(), 0u);
        EXPECT_EQ(box->calls, 0);
        std::string log = capture.text();
        if (*c.log) {
            EXPECT_NE(log.find(c.log), std::string::npos) << log;
            EXPECT_EQ(log.find(c.log), log.rfind(c.log)) << log;
        } else {
            EXPECT_EQ(log, "");
        }
        // Takes the map out of the engine before the unique_ptr deletes it at the end of the
        // iteration.
        engine->removeGraphics(map.get());
    }
}

TEST_F(ShadowMapOnContext, ActivateMessageCountsTheShadowFeatureOnTheInfoBox) {
    // Test double of the info box, which counts each feature's uses.
    InfoBoxDouble* box = add(new InfoBoxDouble());
    std::unique_ptr<ShadowMap> map = makeMap("name=\"sm\" dim=\"4\" dashboardInfoBox=\"DashInfoBox\"");
    std::unique_ptr<ShadowMap> other = makeMap("name=\"other\" dim=\"4\"");
    LogicEngine logic(nullptr, "world");
    auto makeLogic = [&](const char* name, const char* target, int expected) {
        std::string xml = std::string("<ShadowLogic name=\"") + name + "\" target=\"" + target + "\"/>";
        QuickXmlTreeVisitor v(reinterpret_cast<const uint8_t*>(xml.data()), xml.size(), nullptr, nullptr);
        v.enter("ShadowLogic");
        std::unique_ptr<ShadowLogic> l(new ShadowLogic());
        // deSerialize returns 0 when its target resolves to a ShadowMap and 1 otherwise, as the
        // two failing cases below show.
        EXPECT_EQ(l->deSerialize(&system, engine.get(), &logic, v, false), expected) << name;
        return l;
    };
    auto first = makeLogic("first", "sm", 0);
    auto second = makeLogic("second", "other", 0);
    {
        StderrCapture capture;
        // "DashInfoBox" names an existing object that is not a ShadowMap, and it is reported the
        // same way as a missing name.
        auto wrong = makeLogic("wrong", "DashInfoBox", 1);
        auto missing = makeLogic("missing", "nothing", 1);
        EXPECT_NE(capture.text().find("Unable to find ShadowMap DashInfoBox"), std::string::npos);
        EXPECT_NE(capture.text().find("Unable to find ShadowMap nothing"), std::string::npos);
    }
    MessageBoard* board = logic.getMessageBoard();
    auto send = [&](int value, bool withValue) {
        // The Activate message is sent without a value or with one int, then dispatched at once.
        MessageValue& v = board->post(String("Shadow:Activate"));
        if (withValue) v.appendInt(value);
        board->dispatch();
    };
    send(1, true);
    send(1, true);
    // Two activations count twice, so repeated messages are not collapsed. Only "sm" has an info
    // box, yet both logic objects switched their maps on.
    EXPECT_EQ(box->uses[IFeatureInfoBox::kFeatureShadows], 2);
    EXPECT_TRUE(map->isActive());
    EXPECT_TRUE(other->isActive());
    // A message without a value leaves the maps as they are.
    send(0, false);
    EXPECT_TRUE(map->isActive());
    send(0, true);
    // One deactivation lowers the count from 2 to 1, not to 0, and switches both maps off.
    EXPECT_EQ(box->uses[IFeatureInfoBox::kFeatureShadows], 1);
    EXPECT_FALSE(map->isActive());
    EXPECT_FALSE(other->isActive());
    // The map without an info box logged its name at initialisation.
    StderrCapture capture;
    makeMap("name=\"lost\" dim=\"4\" dashboardInfoBox=\"Gone\"");
    EXPECT_NE(capture.text().find("ShadowMap lost is unable to find its info box Gone"), std::string::npos);
}

}  // namespace
