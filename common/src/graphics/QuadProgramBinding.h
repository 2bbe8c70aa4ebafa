#pragma once
// QuadProgramBinding: one program set of a QuadGraphics: the program, its
// three vertex attributes and its fourteen uniforms. A handle the program
// lacks stays empty (attribute location -1) and setting it sends nothing.
#include "Mat2f"
#include "Mat4f"
#include "RefPtr"
#include "Vec2f"
#include "Vec4f"
#include "gl/ShaderAttribute.h"
#include "gl/ShaderProgram.h"
#include "gl/Uniform.h"

struct QuadProgramBinding {
    RefPtr<ShaderProgram> program;
    ShaderAttribute a_vertex;
    ShaderAttribute a_texCoord;
    ShaderAttribute a_fxCoord;
    Uniform<Mat4f> u_transform;
    Uniform<Vec4f> u_color;
    Uniform<float> u_opacity;
    Uniform<Vec4f> u_pulseColor;
    Uniform<int> u_sampler;
    Uniform<int> u_dynSampler;
    Uniform<Vec4f> u_screenClip;
    Uniform<Mat2f> u_fxTransform;
    Uniform<float> u_fxValue;
    Uniform<Vec2f> u_viewportSize;
    Uniform<Vec4f> u_texTransform;
    Uniform<Mat2f> u_texMatrix;
    Uniform<Vec2f> u_texPreTranslate;
    Uniform<Vec2f> u_texTranslate;

    // Whether a program was built (a failed build has no GL name).
    bool usable() const { return program && program->glName() != 0; }
};
