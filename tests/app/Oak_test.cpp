// The oak and its logic twin on the recording fake GL, on a fake planet of
// radius 40: nothing drawn before placement and only the shadow pass until
// the square rises, the overlay over time, the tilt for a table of normals,
// the PlanetNormal values, two meshes each with its own vertex array, an
// oak without its electric mesh, and the classes of the twin's targets.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Graphics/ElectricMesh.h"
#include "Graphics/Oak.h"
#include "PlanetObjectFake.h"
#include "TestSupport.h"
#include "graphics/MeshData.h"

namespace {

using kvtest::expectVec;
using kvtest::StderrCapture;

// Fixture: a planet of radius 40, one oak named "oak" at half scale with two meshes, its electric
// mesh "beam", and the logic twin bound to both, so every test starts with an unplaced oak and a
// loaded twin.
class OakFake : public kvtest::PlanetObjectFake {
protected:
    void SetUp() override {
        setUpWorld(
            {"oak_multi", "oak_channel", "black_vec3", "oak_glare", "electric_mesh_color", "electric_mesh_multi"});
        // The capture keeps the beam's load messages out of the test output.
        StderrCapture quiet;
        beam.reset(new ElectricMesh());
        std::string xml = "<ElectricMesh name=\"beam\"/>";
        QuickXmlTreeVisitor v(reinterpret_cast<const uint8_t*>(xml.data()), xml.size(), nullptr, nullptr);
        v.enter("ElectricMesh");
        beam->initialize(&system, context.get(), engine.get(), v, false);
        // The oak's XML names electricMesh "beam", so the beam is initialized before the oak; an
        // oak whose name finds nothing logs it and goes without.
        oak = makeOak("<Oak name=\"oak\" texture=\"bark.png\" electricMesh=\"beam\" scale=\"0.5\"/>");
        // Two meshes, so each pass that draws anything records two draws.
        addMesh(*oak, 6);
        addMesh(*oak, 9);
        // Zero means the twin found both its target and its planet; see the last test for codes 1
        // and 2.
        EXPECT_EQ(loadTwin("oak", "earth"), 0);
    }
    void TearDown() override {
        // Released in reverse of creation: the twin before the oaks it targets, the oaks before
        // the beam, all before the world.
        twin.reset();
        others.clear();
        oak.reset();
        beam.reset();
        tearDownWorld();
    }
    std::unique_ptr<Oak> makeOak(const std::string& xml) {
        QuickXmlTreeVisitor v(reinterpret_cast<const uint8_t*>(xml.data()), xml.size(), nullptr, nullptr);
        v.enter("Oak");
        std::unique_ptr<Oak> made(new Oak());
        EXPECT_EQ(made->initialize(&system, context.get(), engine.get(), v, false), 0);
        return made;
    }
    // A mesh of its own buffers with count indices.
    void addMesh(Oak& target, int count) {
        RefPtr<MeshGraphics> mesh(new MeshGraphics());
        RefPtr<MeshData> data(new MeshData());
        data->vertexBuffer.create();
        data->indexBuffer.create();
        data->indexCount = uint64_t(count);
        // The 24-byte stride holds a 12-byte position followed by the normal at byte 12.
        data->strideBytes = 24;
        data->attributeOffsets[kMeshNormal] = 12;
        mesh->meshData = data;
        target.meshes.push_back(mesh);
    }
    int loadTwin(const std::string& target, const std::string& planetName) {
        return PlanetObjectFake::loadTwin(twin, "OakLogic", "Oak", target, planetName);
    }
    void post(const char* text) { postText("Oak:PlanetNormal", text); }
    int draws() { return drawsOf("Oak"); }
    // Draws in each of the four passes: shadow, channel 0, all channels, glare.
    std::vector<int> passes(Oak& target) {
        // Each entry is the growth of the oak's draw count across one pass, so draws from earlier
        // passes or frames do not count.
        std::vector<int> out;
        int before = draws();
        target.renderShadow(info);
        out.push_back(draws() - before);
        before = draws();
        target.renderDeferredChannel(info, 0);
        out.push_back(draws() - before);
        before = draws();
        target.renderDeferred(info);
        out.push_back(draws() - before);
        before = draws();
        target.renderGlare(info);
        out.push_back(draws() - before);
        return out;
    }

    std::unique_ptr<ElectricMesh> beam;
    std::unique_ptr<Oak> oak;
    std::vector<std::unique_ptr<Oak>> others;
    std::unique_ptr<OakLogic> twin;
};

TEST_F(OakFake, DrawsNothingBeforePlacementAndOnlyItsShadowUntilTheSquareRises) {
    EXPECT_EQ(passes(*oak), (std::vector<int>{0, 0, 0, 0}));
    // The normal (0,0,2) is scaled to the radius: location (0,0,40).
    post("0:0:2");
    expectVec(oak->location, Vec3f(0, 0, 40));
    EXPECT_TRUE(beam->active);
    expectVec(*beam->getPosition(), Vec3f(0, 0, 40.1f));
    expectVec(beam->target, Vec3f(0, 0, 3.35f));
    // Placed but the square has not risen: only the shadow pass draws, both meshes.
    EXPECT_EQ(passes(*oak), (std::vector<int>{2, 0, 0, 0}));
    beam->animate(6.9f);
    // 6.9 seconds leave the square short; 0.2 more carry it past, and every pass then draws.
    EXPECT_EQ(passes(*oak), (std::vector<int>{2, 0, 0, 0}));
    beam->animate(0.2f);
    EXPECT_EQ(passes(*oak), (std::vector<int>{2, 2, 2, 2}));
    // The deferred passes hand the meshes the square's height.
    EXPECT_NEAR(oak->meshes[0]->shaderParam, beam->currentOffset().z, 1e-6f);
    // Out of the frustum (the eye turned away) nothing is drawn.
    info.setCamera(Vec3f(0, 0, 100), Vec3f(0, 0, 1), Vec3f(0, 1, 0), 1.0f, 1000.0f, 60.0f, 1.0f);
    EXPECT_EQ(passes(*oak), (std::vector<int>{0, 0, 0, 0}));
}

TEST_F(OakFake, OverlayStaysUntilTheSquareHasRisenThenFades) {
    // The overlay starts at 0.45 before any placement.
    EXPECT_FLOAT_EQ(oak->fxBlend(), 0.45f);
    post("0:0:1");
    oak->animate(5.0f);
    beam->animate(10.9f);
    // State 1: placed, with the overlay held at full until the square has risen at 11.1 seconds in
    // all.
    EXPECT_EQ(oak->fxState, 1);
    EXPECT_FLOAT_EQ(oak->fxBlend(), 0.45f);
    beam->animate(0.2f);
    EXPECT_EQ(oak->fxState, 2);
    oak->animate(1.0f);
    // One second into state 2 the blend is half, 0.225; by 2.1 seconds it is zero and state 3
    // holds it there.
    EXPECT_NEAR(oak->fxBlend(), 0.225f, 1e-5f);
    oak->animate(1.1f);
    EXPECT_EQ(oak->fxState, 3);
    EXPECT_FLOAT_EQ(oak->fxBlend(), 0.0f);
    oak->animate(5.0f);
    EXPECT_FLOAT_EQ(oak->fxBlend(), 0.0f);
    // Moved later: the overlay is back on and the sequence does not rerun.
    post("0:1:0");
    EXPECT_EQ(oak->fxState, 1);
    beam->animate(20.0f);
    oak->animate(5.0f);
    EXPECT_FLOAT_EQ(oak->fxBlend(), 0.45f);
}

TEST_F(OakFake, TiltFollowsTheNormalWithTheCrossProductLengthAsRadians) {
    struct Case {
        Vec3f normal;
        Vec3f axis;
        float angle;
    } cases[] = {
        {Vec3f(0, 0, 1), Vec3f(0, 0, 0), 0.0f},
        {Vec3f(0, 0, -1), Vec3f(0, 0, 0), 0.0f},
        {Vec3f(1, 0, 0), Vec3f(0, -1, 0), -57.29578f},
        {Vec3f(0, 1, 0), Vec3f(1, 0, 0), -57.29578f},
        {Vec3f(0.6f, 0, 0.8f), Vec3f(0, -1, 0), -34.37747f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.angle);
        oak->setLocation(Vec3f(), c.normal);
        expectVec(oak->rotation.axis, c.axis);
        EXPECT_NEAR(oak->rotation.angle, c.angle, 1e-3f);
        // The beam takes the same axis as the oak.
        expectVec(beam->rotation.axis, c.axis);
    }
}

TEST_F(OakFake, PlanetNormalValues) {
    struct Case {
        const char* text;
        bool taken;
        Vec3f position;
    } cases[] = {{"0:0:2", true, Vec3f(0, 0, 40)}, {"3:0:4", true, Vec3f(24, 0, 32)},
                 {"1:2", false, Vec3f()},          {"", false, Vec3f()},
                 {"0:0:0", false, Vec3f()},        {"nan:1:1", false, Vec3f()},
                 {"a:b:1", true, Vec3f(0, 0, 40)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // A sentinel location shows whether the post moved the oak.
        oak->location = Vec3f(7, 7, 7);
        StderrCapture capture;
        post(c.text);
        expectVec(oak->location, c.taken ? c.position : Vec3f(7, 7, 7));
        if (c.taken) expectVec(twin->lastPosition, c.position);
        // Only a refused value writes a message naming PlanetNormal to stderr.
        EXPECT_EQ(capture.text().find("PlanetNormal") != std::string::npos, !c.taken) << capture.text();
    }
}

TEST_F(OakFake, EveryMeshHasItsOwnVertexArrayPerProgram) {
    post("0:0:1");
    oak->renderShadow(info);
    oak->renderShadow(info);
    // Vertex arrays are keyed by program GL name, with one array per mesh under each key.
    auto* entry = oak->vertexArrays.find(int(oak->shadowProgram->program->glName()));
    ASSERT_NE(entry, nullptr);
    ASSERT_EQ(entry->value->size(), 2u);
    GLuint first = (*entry->value)[0]->vao;
    GLuint second = (*entry->value)[1]->vao;
    EXPECT_NE(first, 0u);
    EXPECT_NE(second, 0u);
    EXPECT_NE(first, second);
    // Recorded once: the second frame reuses both.
    oak->renderShadow(info);
    EXPECT_EQ((*entry->value)[0]->vao, first);
    // Only the shadow program has been used, so there is one key.
    EXPECT_EQ(oak->vertexArrays.size(), 1u);
}

TEST_F(OakFake, WithoutItsElectricMeshItIsPlacedAndDrawnPlainly) {
    StderrCapture capture;
    others.push_back(makeOak("<Oak name=\"bare\" electricMesh=\"nowhere\"/>"));
    Oak& bare = *others.back();
    EXPECT_NE(capture.text().find("Oak is unable to find electricMesh: nowhere"), std::string::npos);
    // Without a scale attribute the oak keeps unit scale.
    expectVec(bare.scale, Vec3f(1, 1, 1));
    expectVec(oak->scale, Vec3f(0.5f, 0.5f, 0.5f));
    addMesh(bare, 3);
    bare.setLocation(Vec3f(0, 0, 40), Vec3f(0, 0, 1));
    EXPECT_TRUE(bare.placed);
    // With no square to wait for, each pass draws its single mesh at once.
    EXPECT_EQ(passes(bare), (std::vector<int>{1, 1, 1, 1}));
    bare.animate(30.0f);
    // The oak that failed to find "beam" never switches the shared beam on.
    EXPECT_FALSE(beam->active);
}

TEST_F(OakFake, LogicNeedsAnOakAndAPlanet) {
    StderrCapture capture;
    // Code 1: the target is missing or is not an oak. Code 2: the planet name resolves to
    // something that is not a planet.
    EXPECT_EQ(loadTwin("plain", "earth"), 1);
    EXPECT_EQ(loadTwin("nothing", "earth"), 1);
    EXPECT_EQ(loadTwin("oak", "plain"), 2);
    EXPECT_EQ(loadTwin("oak", "beam"), 2);
    EXPECT_NE(capture.text().find("OakLogic is unable to find graphics: plain"), std::string::npos);
    EXPECT_NE(capture.text().find("OakLogic is unable to find planet: Oak"), std::string::npos);
    post("0:0:1");
    // After the failed loads, a posted normal no longer places the oak.
    EXPECT_FALSE(oak->placed);
}

}  // namespace
