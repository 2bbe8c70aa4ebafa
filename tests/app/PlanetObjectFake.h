#pragma once
// The world of the fake-GL tests of the objects placed on the planet: the
// recording fake GL accepting every program (the named programs' files are
// stubs), a graphics engine holding a fake planet "earth" of radius 40, an
// object "plain" of another class and a feature info box, a logic engine,
// draws counted per name, and a frame looking down the z axis.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "DeferredTestObjects.h"
#include "FakeGLContextFixture.h"
#include "FakeGLPrograms.h"
#include "FakePlanet.h"
#include "Logic/LogicEngine.h"
#include "Logic/MessageBoard.h"
#include "Logic/MessageValue.h"
#include "core/QuickXmlTreeVisitor.h"
#include "graphics/GraphicsEngine.h"
#include "graphics/RenderInfo.h"

namespace kvtest {

inline void expectVec(const Vec3f& got, const Vec3f& want, float tolerance = 1e-4f) {
    EXPECT_NEAR(got.x, want.x, tolerance);
    EXPECT_NEAR(got.y, want.y, tolerance);
    EXPECT_NEAR(got.z, want.z, tolerance);
}

class PlanetObjectFake : public FakeGLContextFixture {
protected:
    // programs: the names whose ".vert" and ".frag" files the objects load.
    void setUpWorld(const std::vector<const char*>& programs) {
        FakeGL::install();
        acceptEveryProgram();
        FakeGLContextFixture::SetUp();
        for (const char* name : programs) {
            system.add((std::string("shaders/") + name + ".vert").c_str(), "void main() {}\n");
            system.add((std::string("shaders/") + name + ".frag").c_str(), "void main() {}\n");
        }
        engine.reset(new GraphicsEngine(&system, context.get(), "world"));
        logic.reset(new LogicEngine(&system, "world"));
        context->enableLog();
        context->setCountDrawsPerName(true);
        info.setGLContext(context.get());
        info.setScreen(64, 64, 1.0f);
        info.setCamera(Vec3f(0, 0, 100), Vec3f(0, 0, -1), Vec3f(0, 1, 0), 1.0f, 1000.0f, 60.0f, 1.0f);
        engine->addGraphics(&box);
        engine->addGraphics(&planet);
        engine->addGraphics(&plain);
    }
    // Called by the fixture's TearDown once its own objects are gone.
    void tearDownWorld() {
        engine->removeGraphics(&box);
        engine->removeGraphics(&planet);
        engine->removeGraphics(&plain);
        logic.reset();
        engine.reset();
        context->setCountDrawsPerName(false);
        GLStateImpl::drawsPerName().clear();
        FakeGLContextFixture::TearDown();
    }
    // The twin read from its element with that name, target and planet.
    template <class T>
    int loadTwin(std::unique_ptr<T>& twin, const char* element, const char* name, const std::string& target,
                 const std::string& planetName) {
        std::string xml = std::string("<") + element + " name=\"" + name + "\" target=\"" + target + "\" planet=\"" +
                          planetName + "\"/>";
        QuickXmlTreeVisitor v(reinterpret_cast<const uint8_t*>(xml.data()), xml.size(), nullptr, nullptr);
        v.enter(element);
        twin.reset(new T());
        return twin->deSerialize(&system, nullptr, engine.get(), nullptr, logic.get(), v, false);
    }
    void postText(const char* name, const char* text) {
        MessageValue& v = logic->getMessageBoard()->post(String(name));
        if (text) v.appendString(String(text));
        logic->getMessageBoard()->dispatch();
    }
    // The draws counted under that name so far.
    int drawsOf(const char* name) {
        auto* e = GLStateImpl::drawsPerName().find(String(name));
        return e ? e->value : 0;
    }

    std::unique_ptr<GraphicsEngine> engine;
    std::unique_ptr<LogicEngine> logic;
    InfoBoxDouble box;
    FakePlanet planet;
    PlainObject plain{"plain"};
    RenderInfo info;
};

}  // namespace kvtest
