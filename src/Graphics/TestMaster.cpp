/*
 * Provides a test graphics object and the logic that feeds it. TestMaster registers with the
 * graphics engine both as animatable and as graphics, and keeps tokens for leaving those lists
 * again. addTest creates quads, animate advances their angles, and render draws each quad with its
 * own white program. TestMasterLogic finds a TestMaster by its target name and, on each AddTest
 * message, adds the named test.
 */
#include "Graphics/TestMaster.h"

#include "Graphics/Geo.h"
#include "Graphics/GeoGen.h"
#include "Graphics/VertexVector.h"
#include "Logic/LogicEngine.h"
#include "Logic/MessageBoard.h"
#include "Logic/MessageObserver.h"
#include "Logic/MessageValue.h"
#include "Mat4f"
#include "core/Log.h"
#include "core/TreeBuilder.h"
#include "core/TreeVisitor.h"
#include "gl/GLContext.h"
#include "gl/GLFunctions.h"
#include "gl/GLPipelineState.h"
#include "gl/UniformSet.h"
#include "graphics/GraphicsEngine.h"
#include "graphics/RenderInfo.h"
#include "graphics/VertexDraw.h"

TestQuad::TestQuad() {}
TestQuad::~TestQuad() {}

TestMaster::TestMaster() {}

// The registration tokens are dropped first, while the quads and the engine pointer are still
// held.
TestMaster::~TestMaster() { tokens.clear(); }

int TestMaster::deSerialize(TreeVisitor& v, bool) {
    v.attr("name", &name);
    return 0;
}

int TestMaster::serialize(TreeBuilder& b) {
    b.enter("TestMaster");
    b.attr("name", name);
    b.leave();
    return 0;
}

int TestMaster::initialize(System* sys, GLContext* ctx, GraphicsEngine* graphicsEngine, TreeVisitor& visitor,
                           bool flag) {
    // Only the name is read; a missing engine fails with 1 after the pointers are stored.
    deSerialize(visitor, flag);
    context = ctx;
    system = sys;
    engine = graphicsEngine;
    if (!engine) {
        logError("TestMaster %s: no graphics engine to register with", name.c_str());
        return 1;
    }
    tokens.push_back(engine->addAnimatable(this));
    engine->addGraphics(this);
    // The engine keeps a plain pointer: leave its lists when going.
    GraphicsEngine* e = engine;
    tokens.push_back(makeRegToken([e, this]() { e->removeGraphics(this); }));
    return 0;
}

void TestMaster::addTest(int testType) {
    // Only StarQuads is built; any other type adds nothing.
    if (testType != StarQuads) return;
    RefPtr<VertexConfig> layout(new VertexConfig(VertexConfig::Position));
    // Eight quads 45 degrees apart, each placed 200 units out along y and turned about z by its
    // angle, form a ring of radius 200 around the z axis.
    for (int i = 0; i < 8; ++i) {
        RefPtr<TestQuad> q(new TestQuad());
        q->geometry = GeoGen::mkQuad(layout);
        // Without a context the quad has no GL data, and render skips it.
        if (q->geometry && context) q->geometry->upload(context);
        q->baseRotation = AxisAngle(90.0f, 1.0f, 0.0f, 0.0f);
        q->position = Vec3f(0.0f, 200.0f, 0.0f);
        q->scale = Vec3f(10.0f, 10.0f, 10.0f);
        q->axis = Vec3f(0.0f, 0.0f, 1.0f);
        q->angle = float(double(i) * 45.0);
        q->speed = 35.0f;
        q->program = RefPtr<UniformSet>(new UniformSet(system, context, String("white")));
        q->program->addAttributeByName(String("a_vertex"), false).addMat4UniformByName(String("u_viewProj"), false);
        tests.push_back(q);
    }
}

void TestMaster::animate(float dt) {
    // Every quad turns by speed times dt, so the ring keeps its 45-degree spacing.
    for (RefPtr<TestQuad>& q : tests) q->angle += q->speed * dt;
}

Mat4f TestMaster::modelOf(const TestQuad& q) {
    // Applied right to left: the 90-degree base turn about x comes first, then the scale and the
    // offset, and last the turn about the axis, which swings the offset quad around the origin.
    return Mat4f::rotation(q.axis, q.angle) * Mat4f::translation(q.position) * Mat4f::scaling(q.scale) *
           Mat4f::rotation(q.baseRotation.axis, q.baseRotation.angle);
}

void TestMaster::render(RenderInfo& ri) {
    static const String kVertex("a_vertex"), kViewProj("u_viewProj");
    GLContext* ctx = ri.glContext();
    for (RefPtr<TestQuad>& q : tests) {
        GLPipelineState state;
        // The program and its matrix are set before the GL data check, so a skipped quad still
        // selects its program.
        q->program->use();
        q->program->setUniform(kViewProj, ri.viewProj() * modelOf(*q));
        GeoBuffer* batch = q->geometry ? q->geometry->firstBuffer() : nullptr;
        if (!batch || !batch->glData || !ctx) continue;
        GeoGLData& d = *batch->glData;
        const VertexVector& v = *batch->vertices;
        VertexDraw(d.vertexBuffer.name(), d.indexBuffer.name(), v.strideBytes())
            .attribute(q->program->findAttribute(kVertex), 3, uint64_t(v.posOffsetBytes()))
            .elements(GL_TRIANGLES, batch->indices.count(), batch->indices.glType())
            .draw(ctx, d.vao, state, "TestMaster");
    }
}

int TestMasterLogic::serialize(TreeBuilder& b) {
    b.enter("TestMasterLogic");
    b.attr("name", name);
    b.attr("target", target);
    b.leave();
    return 0;
}

int TestMasterLogic::deSerialize(System*, AudioSystem*, GraphicsEngine* graphics, PhysicsEngine*, LogicEngine* logic,
                                 TreeVisitor& v, bool) {
    readNameAndTarget(v);
    // Without a logic engine the master counts as not found: the same line,
    // the same failure.
    TestMaster* master = find<TestMaster>(logic ? graphics : nullptr, target, "Unable to find TestMaster %s");
    if (!master) return 1;
    // Attaching happens only after the master is found, so a failed lookup returns 1 with nothing
    // observed.
    attach(logic);
    observe("AddTest", [master](const Message* m) {
        // The message value is read as a string; only StarQuads is recognised, and anything else
        // is logged.
        const String test = m->value.toString();
        if (test == "StarQuads")
            master->addTest(TestMaster::StarQuads);
        else
            logError("TestMasterLogic doesn't recognize the test \"%s\"", test.c_str());
    });
    return 0;
}
