#pragma once
// Silly: an instanced-drawing test. One tiny square drawn 4096 times in a
// single instanced draw, each instance placed and turned by its own matrix
// (a per-instance mat4 attribute "a_matrix" at location 1), forming a
// 64 x 64 grid directly in clip space, each turned a little further than the
// one before. GL 3 and later take "red2d_es3" ("Advanced shaders!"), older
// contexts "red2d" ("Primitive shaders!"); without instanced drawing it
// draws nothing and says so once.
//
// XML (element "Silly"): "name".
#include <cstdint>

#include "RefPtr"
#include "String"
#include "Vec3f"
#include "Vector"
#include "gl/GLBuffer.h"
#include "gl/GLVertexArray.h"
#include "gl/ShaderAttribute.h"
#include "graphics/GraphicsObject.h"

class ShaderProgram;
class TreeBuilder;
struct Mat4f;

class Silly : public GraphicsObject {
public:
    static constexpr int kGrid = 64;
    static constexpr int kMatrixLocation = 1;
    static constexpr int kVertexLocation = 0;

    Silly();
    ~Silly() override;
    Silly(const Silly&) = delete;
    Silly& operator=(const Silly&) = delete;

    void render(RenderInfo& info) override;
    int initialize(System* system, GLContext* context, GraphicsEngine* engine, TreeVisitor& visitor,
                   bool flag) override;
    int serialize(TreeBuilder& builder);
    int deSerialize(TreeVisitor& visitor, bool flag);

    // The matrix of instance k of count.
    static Mat4f instanceMatrix(int k, int count);

    RefPtr<ShaderProgram> program;
    ShaderAttribute vertexAttribute;
    ShaderAttribute matrixAttribute;
    GLVertexBuffer vertexBuffer;
    GLIndexBuffer indexBuffer;
    GLVertexArray vao;
    GLVertexBuffer instanceBuffer;
    int instanceCount = 0;
    bool instancing = false;
    bool toldNoInstancing = false;
    GraphicsEngine* engine = nullptr;
};
