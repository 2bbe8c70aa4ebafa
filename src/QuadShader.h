#pragma once
// The program every HUD batch is drawn with: "<name>.vert" and "<name>.frag"
// from the context's program cache, with the attribute and uniform handles
// the batches set. A handle the program lacks stays unset and its setters
// do nothing. The sampler is not looked up: the HUD programs read their
// texture from unit 0, the sampler's default.
#include "RefPtr"
#include "String"
#include "gl/ShaderAttribute.h"
#include "gl/ShaderProgram.h"
#include "gl/Uniform.h"

class GLContext;
class System;

class QuadShader {
public:
    QuadShader(System* system, GLContext* context, const String& programName);

    // True when the program linked.
    bool isUsable() const { return program && program->glName() != 0; }

    String name;
    RefPtr<ShaderProgram> program;
    ShaderAttribute aVertex;
    ShaderAttribute aTexcoord;
    ShaderAttribute aOpacity;
    Uniform<Mat4f> uTransform;
    Uniform<Mat4f> uViewProj;
    Uniform<Vec4f> uColor;
    Uniform<float> uOpacity;
};
