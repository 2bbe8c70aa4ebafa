#pragma once
// DashQuad: one named picture of the HUD, a rectangle cut from the HUD
// texture and placed by a location in the texture's pixel space, whose full
// width maps to 0.86 clip units. With a bar core it is a horizontal bar
// whose middle stretches while its two end caps keep their width.
#include <cstdint>

#include "Mat4f"
#include "QuadBatch.h"
#include "QuadShader.h"
#include "RefPtr"
#include "String"
#include "Vec2f"
#include "gl/Texture.h"

class GLContext;
class QuadBatch;
class RenderInfo;

class TreeVisitor;
class DashQuad {
public:
    DashQuad(const RefPtr<QuadShader>& shader, const RefPtr<Texture>& texture);
    virtual ~DashQuad();

    // Reads the element's attributes and converts them to texture units by
    // the texture size in pixels. Always 0.
    virtual int deSerialize(TreeVisitor& visitor, const Vec2f& textureSize);
    String getName() const { return name; }

    // The meshes for the frame's screen, uploaded.
    void build(RenderInfo& info);
    // The same for a screen of width x height pixels, without upload.
    void layout(int width, int height);

    // The picture at screenPosition moved by position, HUD scale.
    void draw(RenderInfo& info, const Vec2f& position, float opacity);
    // The same about an explicit origin.
    void drawAt(RenderInfo& info, const Vec2f& position, const Vec2f& origin, float opacity);
    // A bar stretched by size (the caps keep their size).
    void drawBar(RenderInfo& info, const Vec2f& position, const Vec2f& size, float opacity);
    // The picture stretched by size about origin, not HUD-scaled.
    void drawScaled(RenderInfo& info, const Vec2f& size, const Vec2f& origin, float opacity);
    // The main mesh's model transform (nothing before the first build).
    void setTransform(const Mat4f& m);

    int32_t centred = 0;
    String name;
    String geoOrigin;
    Vec2f uvOrigin;
    Vec2f uvArea;
    Vec2f dashLocation;
    Vec2f textureSize;
    Vec2f screenPosition;
    float uvBarCore = 0.0f;
    bool isBar = false;
    Vec2f capSize;
    float coreWidth = 0.0f;
    RefPtr<QuadShader> shader;
    RefPtr<Texture> texture;
    RefPtr<QuadBatch> mesh;
    RefPtr<QuadBatch> leftCap;
    RefPtr<QuadBatch> rightCap;

private:
    // A 5-float quad from (x0, y0) to (x1, y1) sampling (u0, v0) to (u1, v1);
    // null after a log line when it cannot be allocated.
    RefPtr<QuadBatch> makeQuad(float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1);
    void upload(GLContext* context);
};
