#pragma once
// The fixture of the tests that draw through the GL layer on a real context:
// the headless context and framebuffer of EglFixture, a GL state cache made
// on it (GLStateImpl with its object caches), and a System whose files the
// test adds in memory, with the package "world" pushed. Shaders are looked up
// below "shaders/" and textures below "textures/". The state cache goes
// before the context, and the tear-down's GL-error check sees what it freed.
#include <memory>

#include "EglFixture.h"
#include "GLTestSystem.h"
#include "gl/GLStateImpl.h"

namespace kvtest {

class GLContextFixture : public EglFixture {
protected:
    void SetUp() override {
        EglFixture::SetUp();
        if (HasFatalFailure()) return;
        context.reset(new GLStateImpl(true));
        context->setShaderPath(String("shaders/"));
        context->setTexturePath(String("textures/"));
        system.pushPackage("world");
    }
    void TearDown() override {
        context.reset();
        EglFixture::TearDown();
    }

    GLTestSystem system;
    std::unique_ptr<GLStateImpl> context;
};

}  // namespace kvtest
