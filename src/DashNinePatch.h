#pragma once
// DashNinePatch: a resizable HUD frame from a square area of the HUD
// texture cut into three by three equal cells. The corner cells keep a fixed
// size on screen (0.014 clip units across, square in pixels), the edge
// cells stretch along one axis and the centre fills the rest. The frame
// grows up and to the right of its origin.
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

class DashNinePatch {
public:
    DashNinePatch();
    ~DashNinePatch();

    // Reads "name", "uvOrigin" and "uvArea" (pixels, converted by the
    // texture size) and keeps the context, shader and texture. Always 0.
    int deSerialize(System* system, GLContext* context, GraphicsEngine* engine, TreeVisitor& visitor,
                    const RefPtr<QuadShader>& shader, const RefPtr<Texture>& texture, const Vec2f& textureSize);
    String getName() const { return name; }

    // Builds (and uploads) the mesh for a frame of w x h clip units on the
    // frame's screen; nothing when neither changed since the last build.
    void build(RenderInfo& info, float w, float h);
    // The mesh for a screen of W x H pixels; false when nothing changed.
    bool layout(float w, float h, int screenW, int screenH);
    // Moves the frame by origin (clip units) and draws it, not HUD-scaled.
    void draw(RenderInfo& info, const Vec2f& origin, float opacity);

    float getWidth() const { return width; }
    float getHeight() const { return height; }

    GLContext* context = nullptr;
    float width = 0.0f;
    float height = 0.0f;
    float screenWidth = 0.0f;
    float screenHeight = 0.0f;
    Vec2f uvOrigin;
    Vec2f uvArea;
    String name;
    RefPtr<QuadBatch> batch;
    RefPtr<QuadShader> shader;
    RefPtr<Texture> texture;
    // Number of meshes made so far.
    int builds = 0;

private:
    bool built = false;
};
