#pragma once
// One program of the deferred engine's display (the channel program or a
// compositor) with every handle the engine sets, resolved once when the
// binding is made. A name the program lacks leaves its handle empty; sets
// on it are skipped.
#include "Mat4f"
#include "RefPtr"
#include "String"
#include "Vec2f"
#include "Vec3f"
#include "gl/ShaderAttribute.h"
#include "gl/ShaderProgram.h"
#include "gl/Uniform.h"

class GLContext;
class System;

class DeferredProgramBinding {
public:
    static const int kSimpleLights = 32;
    static const int kShadowLights = 8;
    static const int kChannels = 5;

    // Takes the program of that name from the context and resolves the
    // handles; a program that does not build leaves the binding empty.
    DeferredProgramBinding(System* system, GLContext* context, const String& programName);

    // Whether the program was built.
    bool isValid() const;
    // Makes the program current.
    void use();
    void bindAll();

    String programName;
    RefPtr<ShaderProgram> program;
    ShaderAttribute vertex;
    ShaderAttribute texCoord;
    Uniform<Mat4f> model;
    Uniform<float> fade;
    Uniform<int> renderChannel;
    Uniform<int> samplerColor;
    Uniform<int> samplerNormals;
    Uniform<int> samplerPositions;
    Uniform<int> samplerMaterial;
    Uniform<int> samplerDepth;
    Uniform<int[kChannels]> samplerChannels;
    Uniform<Vec3f> sunPos;
    Uniform<Vec3f> sunAmbDiffSpec;
    Uniform<Vec3f> eyePos;
    Uniform<Vec2f> nearFar;
    Uniform<int> simpleLightCount;
    Uniform<Vec3f[kSimpleLights]> simpleLightPositions;
    Uniform<Vec3f[kSimpleLights]> simpleLightColors;
    Uniform<float[kSimpleLights]> simpleLightRadii;
    Uniform<int> shadowLightCount;
    Uniform<Vec3f[kShadowLights]> shadowLightPositions;
    Uniform<Vec3f[kShadowLights]> shadowLightColors;
    Uniform<float[kShadowLights]> shadowLightRadii;
    Uniform<int[kShadowLights]> shadowSamplers;
    Uniform<int> shadowLevel;
};
