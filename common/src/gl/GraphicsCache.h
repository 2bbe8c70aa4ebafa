#pragma once
// The program and texture cache of a GL context. For now it keeps the
// context and its copies of the context's shader and texture folders; the
// program and texture maps join it with the shader and texture loaders.
#include "String"

class GLContext;

class GraphicsCache {
public:
    explicit GraphicsCache(GLContext* owner) : context(owner) {}

    GLContext* context;
    String texturePath;
    String shaderPath;
};
