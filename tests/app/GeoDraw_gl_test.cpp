// Procedural geometry on a real Mesa context: uploaded batches drawn with
// the vertex-array protocol through the scene camera's view.
#include <gtest/gtest.h>

#include <utility>

#include "EglFixture.h"
#include "Graphics/GeoGen.h"
#include "gl/GLFunctions.h"
#include "gl/GLPipelineState.h"
#include "gl/GLStateImpl.h"
#include "gl/ShaderAttribute.h"
#include "graphics/Camera.h"
#include "graphics/RenderInfo.h"

namespace {

const uint32_t kSphere = 0xff8000ffu;
const uint32_t kBackground = 0x000000ffu;

class GeoDraw : public kvtest::EglFixture {
protected:
    // Positions at location 0 ("a_vertex") times "u_matrixViewProj", in a
    // flat colour.
    GLuint makeProgram(const GLCapabilities& caps) {
        bool modern = caps.glslVersion >= 150;
        const char* vertex = modern ? "#version 150\nin vec3 a_vertex;\nuniform mat4 u_matrixViewProj;\n"
                                      "void main() { gl_Position = u_matrixViewProj * vec4(a_vertex, 1.0); }\n"
                                    : "#version 120\nattribute vec3 a_vertex;\nuniform mat4 u_matrixViewProj;\n"
                                      "void main() { gl_Position = u_matrixViewProj * vec4(a_vertex, 1.0); }\n";
        const char* fragment = modern ? "#version 150\nout vec4 fragColor;\n"
                                        "void main() { fragColor = vec4(1.0, 0.5, 0.0, 1.0); }\n"
                                      : "#version 120\nvoid main() { gl_FragColor = vec4(1.0, 0.5, 0.0, 1.0); }\n";
        return linkProgram(vertex, fragment);
    }

    // Clears, runs the camera's PreRender pass and draws every batch.
    void drawFrame(GLStateImpl& context, GLuint program, Camera& camera, Geo& geo, GLenum frontFace) {
        RenderInfo info;
        info.setScreen(Width, Height, 1);
        camera.renderCallback(0, info);
        gl.ClearColor(0, 0, 0, 1);
        gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        ShaderAttribute position("a_vertex", 0);
        for (RefPtr<GeoBuffer>& b : geo.buffers) {
            GeoGLData& d = *b->glData;
            GLPipelineState state;
            state.setFrontFace(frontFace);
            if (!d.vao.prepare(state, &context)) {
                state.setVertexBuffer(d.vertexBuffer.name());
                state.setIndexBuffer(d.indexBuffer.name());
                state.vertexAttribArray(position, 3, GL_FLOAT, b->vertices->strideBytes(),
                                        uint64_t(b->vertices->posOffsetBytes()));
            }
            context.applyState(state);
            d.vao.bind(&context);
            gl.UseProgram(program);
            gl.UniformMatrix4fv(gl.GetUniformLocation(program, "u_matrixViewProj"), 1, GL_FALSE,
                                info.viewProj().data());
            gl.DrawElements(GL_TRIANGLES, b->indices.count(), b->indices.glType(), nullptr);
            d.vao.unbind(&context);
        }
    }

    // A unit sphere 5 units away under a 40 degree field of view spans
    // about 4.5 pixels around the centre of the 16 x 16 target.
    void expectSphereInTheMiddle(const char* what) {
        const int inside[][2] = {{8, 8}, {7, 7}, {10, 8}, {8, 10}, {5, 8}, {8, 5}};
        const int outside[][2] = {{14, 8}, {8, 14}, {1, 8}, {8, 1}, {0, 0}, {15, 15}};
        for (const int* p : inside) EXPECT_EQ(pixel(p[0], p[1]), kSphere) << what << " at " << p[0] << "," << p[1];
        for (const int* p : outside) EXPECT_EQ(pixel(p[0], p[1]), kBackground) << what << " at " << p[0] << "," << p[1];
    }
};

TEST_F(GeoDraw, SphereSeenThroughTheCamera) {
    GLStateImpl context(true);
    GLuint program = makeProgram(context.capabilities());
    RefPtr<VertexConfig> layout(new VertexConfig(VertexConfig::Position | VertexConfig::Normal));
    RefPtr<Geo> sphere = GeoGen::mkSphere(layout, 16, 16, false, 1, 1);
    sphere->upload(&context);

    Camera camera;
    camera.setup(40, 1, 20);
    camera.steady(Vec3f(0, -5, 0), Vec3f(0, 0, 0));
    camera.animate(0.0f);
    // The sphere's triangles wind counter-clockwise seen from outside.
    drawFrame(context, program, camera, *sphere, GL_CCW);
    expectSphereInTheMiddle("sphere");

    // The camera turns away over its blend; then nothing of the sphere shows.
    camera.steady(Vec3f(0, -5, 0), Vec3f(0, -10, 0));
    camera.animate(3.5f);
    camera.animate(0.1f);
    drawFrame(context, program, camera, *sphere, GL_CCW);
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x) ASSERT_EQ(pixel(x, y), kBackground) << x << "," << y;
    gl.DeleteProgram(program);
    EXPECT_EQ(gl.GetError(), GLenum(GL_NO_ERROR));
}

// Twenty per-face batches, uploaded a slice per call, draw one closed
// sphere; icosphere faces wind clockwise seen from outside.
TEST_F(GeoDraw, PerFaceIcosphereUploadedInSlices) {
    GLStateImpl context(true);
    GLuint program = makeProgram(context.capabilities());
    RefPtr<VertexConfig> layout(new VertexConfig(VertexConfig::Position | VertexConfig::Normal));
    RefPtr<Geo> sphere = GeoGen::mkSmoothIcos(layout, 3, true);
    ASSERT_EQ(sphere->buffers.size(), 20u);
    int calls = 1;
    while (!sphere->uploadIncremental(&context, 256)) ++calls;
    EXPECT_GT(calls, 40);

    Camera camera;
    camera.setup(40, 1, 20);
    camera.steady(Vec3f(0, -5, 0), Vec3f(0, 0, 0));
    camera.animate(0.0f);
    drawFrame(context, program, camera, *sphere, GL_CW);
    expectSphereInTheMiddle("icosphere");
    gl.DeleteProgram(program);
    EXPECT_EQ(gl.GetError(), GLenum(GL_NO_ERROR));
}

}  // namespace
