#pragma once
// A GL state cache on the recording fake GL with an in-memory System (the
// package "world" pushed, shaders below "shaders/", textures below
// "textures/"). The test installs the fake before calling SetUp, scripts it
// as it needs; the tear-down destroys the context and expects no GL name of
// any kind left alive.
#include <memory>

#include "FakeGL.h"
#include "GLTestSystem.h"
#include "gl/GLFunctions.h"
#include "gl/GLStateImpl.h"

namespace kvtest {

class FakeGLContextFixture : public ::testing::Test {
protected:
    void SetUp() override {
        context.reset(new GLStateImpl(true));
        context->setShaderPath(String("shaders/"));
        context->setTexturePath(String("textures/"));
        system.pushPackage("world");
    }
    void TearDown() override {
        context.reset();
        EXPECT_EQ(fake().liveNames(), "") << "GL names left alive";
        gl.reset();
    }
    FakeGL& fake() { return FakeGL::instance(); }

    GLTestSystem system;
    std::unique_ptr<GLStateImpl> context;
};

}  // namespace kvtest
