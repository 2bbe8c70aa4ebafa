/*
 * Draws kGrid × kGrid small squares, each turned by its index, in one instanced draw. initialize
 * picks a program by GL major version, pins its two attributes to the draw's locations, uploads a
 * quad, its index list and one matrix record per instance, and registers with the graphics engine,
 * which the destructor undoes. render draws only when a context, the program, all three buffers
 * and instancing are present, and reports missing instancing once.
 */
#include "Graphics/Silly.h"

#include <cstdlib>
#include <cstring>

#include "Mat4f"
#include "core/Log.h"
#include "core/TreeBuilder.h"
#include "core/TreeVisitor.h"
#include "gl/GLContext.h"
#include "gl/GLFunctions.h"
#include "gl/GLPipelineState.h"
#include "gl/ShaderProgram.h"
#include "graphics/GraphicsEngine.h"
#include "graphics/RenderInfo.h"
#include "graphics/VertexDraw.h"

namespace {

// Both copies of the matrix are written; the draw reads the first.
const int kRecordBytes = 128;

// Binds "a_vertex" to 0 and "a_matrix" to 1 and links again, so that the
// attributes sit where the draw puts them whatever the compiler chose.
void fixSillyLocations(ShaderProgram* program) {
    // A null program, or one with no GL name, is left as it is.
    const GLuint name = program ? program->glName() : 0;
    if (name == 0) return;
    gl.BindAttribLocation(name, Silly::kVertexLocation, "a_vertex");
    gl.BindAttribLocation(name, Silly::kMatrixLocation, "a_matrix");
    // Attribute locations take effect only at link time, so the program is linked again; a failed
    // link is logged.
    if (linkProgram(name) != 0)
        logError("Silly: program %s does not link with its attribute locations", program->getName().c_str());
}

}  // namespace

Silly::Silly() {
    vertexBuffer.create();
    indexBuffer.create();
    instanceBuffer.create();
}

Silly::~Silly() {
    // Only a successful initialize sets engine, so an object that was never initialized
    // unregisters nothing.
    if (engine) engine->removeGraphics(this);
}

int Silly::deSerialize(TreeVisitor& v, bool) {
    v.attr("name", &name);
    return 0;
}

int Silly::serialize(TreeBuilder& b) {
    b.enter("Silly");
    b.attr("name", name);
    b.leave();
    return 0;
}

Mat4f Silly::instanceMatrix(int k, int count) {
    // Instances fill the grid row by row: k gives row i and column j.
    const int i = k / kGrid, j = k % kGrid;
    // Centres are 1/33 apart, starting at -1 + 1/64, so k = 0 lands at (-0.984375, -0.984375).
    const float x = float(double(j) * (1.0 / 33.0) - 1.0 + 0.015625);
    const float y = float(double(i) * (1.0 / 33.0) - 1.0 + 0.015625);
    // Angles step evenly over a full turn: with count 400, instance 100 turns 90 degrees.
    const float angle = (float(k) / float(count)) * 360.0f;
    return Mat4f::translation(Vec3f(x, y, 0.0f)) * Mat4f::rotation(Vec3f(0.0f, 0.0f, 1.0f), angle);
}

int Silly::initialize(System* system, GLContext* context, GraphicsEngine* graphicsEngine, TreeVisitor&, bool) {
    if (!graphicsEngine) {
        logError("Silly %s: no graphics engine to register with", name.c_str());
        return 1;
    }
    // GL 3 or later takes "red2d_es3"; anything older, or no context, takes "red2d".
    const bool advanced = context && context->capabilities().majorVersion >= 3;
    if (advanced)
        logDebug("Advanced shaders!");
    else
        logDebug("Primitive shaders!");
    // render draws nothing without this flag.
    instancing = context && context->capabilities().hasFeature(0);
    if (context) {
        program = context->getProgram(system, String(advanced ? "red2d_es3" : "red2d"));
        fixSillyLocations(program.get());
        // The vertex attribute is looked up after relinking, so it sees the bound location.
        if (program) program->lookupAttribute<Vec3f>(String("a_vertex"), vertexAttribute);
    }
    // The matrix attribute is described by hand at kMatrixLocation, even when there is no context
    // or program.
    matrixAttribute.name = String("a_matrix");
    matrixAttribute.context = context;
    matrixAttribute.program = program.get();
    matrixAttribute.attributeLocation = kMatrixLocation;
    instanceCount = kGrid * kGrid;
    // Geometry is uploaded only with a context and when all three buffers were created by the
    // constructor.
    if (context && !vertexBuffer.isEmpty() && !indexBuffer.isEmpty() && !instanceBuffer.isEmpty()) {
        // The half side is 1/128, so each square is 1/64 wide, under the 1/33 spacing.
        const float s = 0.0078125f;
        const float square[12] = {-s, -s, 0.0f, s, -s, 0.0f, s, s, 0.0f, -s, s, 0.0f};
        vertexBuffer.bind(context);
        gl.BufferData(GL_ARRAY_BUFFER, sizeof(square), square, GL_STATIC_DRAW);
        const uint16_t indices[6] = {0, 1, 2, 2, 3, 0};
        indexBuffer.bind(context);
        gl.BufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof(indices), indices, GL_STATIC_DRAW);
        // One 128-byte record of 32 floats per instance; if the allocation fails, the instance
        // buffer gets no data.
        float* records = static_cast<float*>(std::malloc(size_t(instanceCount) * kRecordBytes));
        if (records) {
            for (int k = 0; k < instanceCount; ++k) {
                const Mat4f m = instanceMatrix(k, instanceCount);
                // k * 32 floats is where the record starts, and 16 floats further on is its second
                // copy.
                std::memcpy(records + k * 32, m.data(), 64);
                std::memcpy(records + k * 32 + 16, m.data(), 64);
            }
            instanceBuffer.bind(context);
            gl.BufferData(GL_ARRAY_BUFFER, GLsizeiptr(instanceCount) * kRecordBytes, records, GL_STATIC_DRAW);
            std::free(records);
        }
    }
    engine = graphicsEngine;
    engine->addGraphics(this);
    return 0;
}

void Silly::render(RenderInfo& ri) {
    GLContext* ctx = ri.glContext();
    if (!ctx || !program || vertexBuffer.isEmpty() || indexBuffer.isEmpty() || instanceBuffer.isEmpty()) return;
    if (!instancing) {
        // The flag keeps this to one log line per object.
        if (!toldNoInstancing) logError("Silly %s: no instanced drawing on this context, nothing drawn", name.c_str());
        toldNoInstancing = true;
        return;
    }
    GLPipelineState state;
    state.setCullFace(false).setDepthTest(false);
    program->use();
    // Stride 12 is three floats per vertex. The instance stride steps whole 128-byte records with
    // divisor 1, and the 16-component matrix at offset 0 reads each record's first copy.
    VertexDraw(vertexBuffer.name(), indexBuffer.name(), 12)
        .attribute(vertexAttribute, 3, 0)
        .perInstance(instanceBuffer.name(), kRecordBytes, 1)
        .attribute(matrixAttribute, 16, 0)
        .elements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT)
        .instanced(instanceCount)
        .draw(ctx, vao, state, "Silly");
}
