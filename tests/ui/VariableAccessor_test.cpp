// Variable accessors on a QuadGraphics read into a graphics engine: the
// engine's three-name lookup finds the object's and the quads' bindings,
// and every accessor detaches when the graphics object goes.
#include "core/Variable.h"

#include "UiWorld.h"

namespace {

class VariableAccessorEngine : public kvtest::UiWorld {};

TEST_F(VariableAccessorEngine, EngineLookupAndDetachOnDestruction) {
    QuadGraphics* g = addQuads(
        "<QuadGraphics name='menu' opacity='1'><Quad name='panel' offsetX='0.5'/>"
        "</QuadGraphics>",
        true);
    RefPtr<VariableAccessor> own = engine.getVariableAccessor(String("menu"), String(""), String("opacity"));
    RefPtr<VariableAccessor> quad = engine.getVariableAccessor(String("menu"), String("panel"), String("offsetX"));
    ASSERT_TRUE(own);
    ASSERT_TRUE(quad);
    EXPECT_FALSE(engine.getVariableAccessor(String("menu"), String("panel"), String("opacity")));
    EXPECT_FALSE(engine.getVariableAccessor(String("menu"), String(""), String("offsetX")));
    EXPECT_FALSE(engine.getVariableAccessor(String("other"), String(""), String("opacity")));
    EXPECT_EQ(quad->read(), 0.5f);
    ASSERT_TRUE(quad->claim());
    quad->write(0.75f);
    EXPECT_EQ(g->quads[0]->offset.x, 0.75f);

    engine.removeGraphics(g);
    graphics.clear();
    for (RefPtr<VariableAccessor>* a : {&own, &quad}) {
        EXPECT_EQ((*a)->binding, nullptr);
        EXPECT_FALSE((*a)->claim());
        EXPECT_EQ((*a)->read(), 0.0f);
        (*a)->write(1.0f);
    }
}

}  // namespace
