#pragma once
// DashLogo: the HUD's logo, a word whose letters are cut from one area of
// the HUD texture, laid out as a strip in the top-right corner of the
// screen, each letter fading in after the one before.
#include "QuadBatch.h"
#include "QuadShader.h"
#include "RefPtr"
#include "String"
#include "Vec2f"
#include "gl/Texture.h"

class GLContext;
class GraphicsEngine;
class QuadBatch;
class RenderInfo;
class System;
class TreeVisitor;

class DashLogo {
public:
    DashLogo(const RefPtr<Texture>& texture, float size);
    ~DashLogo();

    // Reads the element (pixels converted by the texture size), makes the
    // shader and keeps the context. Always 0.
    int deSerialize(System* system, GLContext* context, GraphicsEngine* engine, TreeVisitor& visitor,
                    const Vec2f& textureSize);
    // The mesh for the frame's screen, uploaded.
    void build(RenderInfo& info);
    // The mesh for a screen of width x height pixels, without upload.
    void layout(int width, int height);
    // The letters' opacities at time t (seconds), uploaded.
    void animate(float t);
    // The opacity of letter i at time t.
    float letterOpacity(int i, float t) const;
    void draw(RenderInfo& info, const Vec2f& position, float opacity);
    String getName() const { return name; }

    String name;
    Vec2f textureSize;
    Vec2f uvOrigin;
    Vec2f uvArea;
    String text;
    float size;
    String shaderName;
    RefPtr<QuadShader> shader;
    RefPtr<Texture> texture;
    RefPtr<QuadBatch> batch;
    int floatsPerVertex = 6;
    float fadeDuration = 2.0f;
    float letterDelay = 0.25f;
    float fadeStart = 0.0f;
    GLContext* context = nullptr;
};
