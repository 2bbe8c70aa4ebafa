#pragma once
// The world of the render-effect tests on a real context: a GL state with
// the main package's shader files it is given, a graphics engine, the
// objects a test adds to it (destroyed before it), and the
// "LightDistanceToColor" program the box casters draw with. Tear-down
// expects no GL error left.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "GLContextFixture.h"
#include "TestSupport.h"
#include "core/QuickXmlTreeVisitor.h"
#include "gl/GLFunctions.h"
#include "gl/GLStateImpl.h"
#include "gl/ShaderProgram.h"
#include "graphics/GraphicsEngine.h"
#include "graphics/RenderInfo.h"

namespace kvtest {

class EffectWorldFixture : public GLContextFixture {
protected:
    void SetUp() override {
        GLContextFixture::SetUp();
        if (HasFatalFailure()) return;
        addProgramFiles("LightDistanceToColor");
        engine.reset(new GraphicsEngine(&system, context.get(), "world"));
        info.setGLContext(context.get());
        info.setScreen(Width, Height, 1.0f);
        casterProgram = context->getProgram(&system, String("LightDistanceToColor"));
        ASSERT_TRUE(casterProgram && casterProgram->glName());
    }
    void TearDown() override {
        objects.clear();
        engine.reset();
        casterProgram.reset();
        GLContextFixture::TearDown();
    }

    // The fixture's framebuffer at width x height (colour, depth and
    // stencil), bound, with its viewport, cleared black by the engine; the
    // frame knows its size.
    void useScreen(int width, int height) {
        resizeFramebuffer(width, height);
        gl.BindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        engine->setClearColor(true, 0.0f, 0.0f, 0.0f, 1.0f);
        info.setScreen(width, height, 1.0f);
    }

    // An object read from its element by initialize, which must answer 0
    // (its log is kept out of the test's output).
    template <class T>
    std::unique_ptr<T> makeObject(const std::string& xml, const char* element) {
        QuickXmlTreeVisitor v(reinterpret_cast<const uint8_t*>(xml.data()), xml.size(), nullptr, nullptr);
        v.enter(element);
        std::unique_ptr<T> made(new T());
        StderrCapture quiet;
        EXPECT_EQ(made->initialize(&system, context.get(), engine.get(), v, false), 0) << quiet.text();
        return made;
    }

    // The main package's ".vert" and ".frag" files of a program.
    void addProgramFiles(const char* base) {
        system.addMain((std::string("shaders/") + base + ".vert").c_str());
        system.addMain((std::string("shaders/") + base + ".frag").c_str());
    }

    // Files the object in the engine; the fixture owns it.
    template <class T>
    T* add(T* object) {
        objects.emplace_back(object);
        engine->addGraphics(object);
        return object;
    }

    GLint integer(GLenum name) {
        GLint v[4] = {0, 0, 0, 0};
        gl.GetIntegerv(name, v);
        return v[0];
    }

    std::unique_ptr<GraphicsEngine> engine;
    std::vector<std::unique_ptr<GraphicsBase>> objects;
    RefPtr<ShaderProgram> casterProgram;
    RenderInfo info;
};

}  // namespace kvtest
