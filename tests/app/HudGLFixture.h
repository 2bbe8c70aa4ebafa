#pragma once
// The fixture of the HUD's real-GL tests: the shared headless context with
// its framebuffer at HUD size (512 x 384), a GL state cache on it, the
// main package's HUD programs in an in-memory System and a render state of
// that screen. The tests add their textures and objects; their tear-downs
// free those before this one frees the cache and checks for GL errors.
#include <string>

#include "EglFixture.h"
#include "GLTestSystem.h"
#include "QuadBatch.h"
#include "gl/GLFunctions.h"
#include "gl/GLStateImpl.h"
#include "graphics/RenderInfo.h"

namespace hudtest {

// The HUD's programs in the main package.
const char* const kHudShaders[] = {"dashboard",     "dashboard_faded", "dashboardDigits",
                                   "DashBoardInfo", "black",           "announcer"};

class HudGLFixture : public kvtest::EglFixture {
protected:
    static const int W = 512;
    static const int H = 384;

    void SetUp() override {
        kvtest::EglFixture::SetUp();
        if (HasFatalFailure()) return;
        resizeFramebuffer(W, H);
        context = new GLStateImpl(true);
        context->setShaderPath(String("shaders/"));
        context->setTexturePath(String("textures/"));
        system.pushPackage("main");
        for (const char* s : kHudShaders)
            for (const char* ext : {".vert", ".frag"}) system.addMain((std::string("shaders/") + s + ext).c_str());
        info.setScreen(W, H, 1);
        info.setGLContext(context);
    }
    void TearDown() override {
        QuadBatch::setHudScale(1.0f);
        delete context;
        context = nullptr;
        EXPECT_EQ(gl.GetError(), GLenum(GL_NO_ERROR));
        kvtest::EglFixture::TearDown();
    }

    void clear(float r, float g, float b) {
        gl.ClearColor(r, g, b, 1);
        gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }

    kvtest::GLTestSystem system;
    GLStateImpl* context = nullptr;
    RenderInfo info;
};

}  // namespace hudtest
