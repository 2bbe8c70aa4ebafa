#pragma once
// What the harnesses that draw on the recording fake GL of the test support
// share: the fake installed, a GL state cache over it (shaders below
// "shaders/", textures below "textures/"), and the input split into a
// document and the bytes every file read answers with. Objects that use the
// context are made after it and go before it.
#include "FakeGL.h"
#include "FuzzInput.h"
#include "gl/GLFunctions.h"
#include "gl/GLStateImpl.h"

struct FakeGLInput {
    kvtest::FakeGL& fake;
    DocumentThenFile input;
    InputSystem system;
    GLStateImpl* context;

    FakeGLInput(const uint8_t* data, size_t size)
        : fake(kvtest::FakeGL::install()),
          input(data, size),
          system(input.file, input.fileSize),
          context(new GLStateImpl(true)) {
        context->setShaderPath(String("shaders/"));
        context->setTexturePath(String("textures/"));
    }
    ~FakeGLInput() {
        delete context;
        fake.clearCalls();
        gl.reset();
    }
    FakeGLInput(const FakeGLInput&) = delete;
    FakeGLInput& operator=(const FakeGLInput&) = delete;
};
