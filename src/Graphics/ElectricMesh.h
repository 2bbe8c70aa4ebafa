#pragma once
// ElectricMesh: the glowing grid square that beams an oak onto the planet
// (element "ElectricMesh", attribute "name"). Its owner anchors it, tilts
// it, gives it the displacement to rise to and starts it with a callback.
// Once active it runs its phases once: a dot lights up (3 s), stretches
// into a line (2 s), widens into the textured square (2 s), rises to the
// target (3 s), holds (1 s), calls the callback and fades out (3 s); then
// it stays drawn where it ended. Drawn blended in the depth-sorted list and,
// when a glare generator names it, in the glare pass.
#include <functional>

#include "AxisAngle"
#include "RefPtr"
#include "String"
#include "Vec3f"
#include "Vector"
#include "graphics/GraphicsObject.h"
#include "graphics/IGlareRenderer.h"
#include "graphics/StandardProgramBinding.h"

class Geo;
class GraphicsEngine;
class Texture;

// The camera uniforms of the standard binding plus "u_texRatio".
class ElectricMeshProgram : public StandardProgramBinding {
public:
    ElectricMeshProgram(System* system, GLContext* context, const String& name);

    Uniform<float> u_texRatio;
};

class ElectricMesh : public AnimatedGraphicsObject, public IGlareRenderer {
public:
    static const int kPhaseCount = 8;

    ElectricMesh();
    ~ElectricMesh() override;
    ElectricMesh(const ElectricMesh&) = delete;
    ElectricMesh& operator=(const ElectricMesh&) = delete;

    void render(RenderInfo& info) override;
    int initialize(System* system, GLContext* context, GraphicsEngine* engine, TreeVisitor& visitor,
                   bool flag) override;

    void renderGlare(RenderInfo& info) override { render(info); }
    // The glare interface's vector is the square's base size.
    void setGlareColor(const Vec3f& value) override { scale = value; }
    const Vec3f* getGlareColor() override { return &scale; }
    void animate(float dt) override;

    void setRotation(const AxisAngle& value) { rotation = value; }
    void setTarget(const Vec3f& value) { target = value; }
    // Starts (or stops) the mesh; risen replaces the callback of the end of
    // the hold. The sequence itself never restarts.
    void setActive(bool on, const std::function<void()>& risen);
    const Vec3f& currentOffset() const { return offset; }
    bool hasStartedRising() const { return phase > 3; }
    const Vec3f& baseColor() const { return base; }

    // The square's anchor is the object's position.
    Vec3f base{0.5f, 0.45f, 1.0f};
    AxisAngle rotation;
    Vec3f scale{1.5f, 1.5f, 1.0f};
    float phaseDurations[kPhaseCount] = {0.0f, 3.0f, 2.0f, 2.0f, 3.0f, 1.0f, 3.0f, 3.0f};
    int phase = 0;
    float phaseTime = 0.0f;
    Vec3f phaseScale{1.0f, 1.0f, 1.0f};
    Vec3f offset;
    float texRatio = 0.0f;
    Vec3f color;
    Vec3f target;
    std::function<void()> onRisen;
    RefPtr<Geo> quad;
    RefPtr<ElectricMeshProgram> colorProgram;
    RefPtr<ElectricMeshProgram> multiProgram;
    RefPtr<Texture> gridTexture;
    bool active = false;
    Vector<RefPtr<Token>> tokens;

private:
    void draw(RenderInfo& frame, ElectricMeshProgram& binding);
};
