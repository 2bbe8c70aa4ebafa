// A whole frame through two engines on a real Mesa context: the level's
// engine clears and draws an opaque and an additive object, the interface's
// engine (which does not clear) draws a screen object over them; the pixels
// of the framebuffer show the clear, the stage order and the overlay.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "EglFixture.h"
#include "Vec3f"
#include "gl/GLBufferUploader.h"
#include "gl/GLFunctions.h"
#include "gl/GLPipelineState.h"
#include "gl/GLStateImpl.h"
#include "gl/GLVertexArray.h"
#include "gl/ShaderAttribute.h"
#include "graphics/GraphicsBase.h"
#include "graphics/GraphicsEngine.h"
#include "graphics/RenderInfo.h"

namespace {

// A flat-coloured rectangle in clip coordinates, drawn by the GL context's
// draw protocol with its own pipeline state.
class FlatRect : public GraphicsBase {
public:
    FlatRect(GLStateImpl* context, GLuint program, const char* rectName, float x0, float y0, float x1, float y1,
             float r, float g, float b)
        : context(context), program(program), rectName(rectName), color{r, g, b, 1.0f} {
        const float v[12] = {x0, y0, x1, y0, x1, y1, x0, y0, x1, y1, x0, y1};
        std::memcpy(vertices, v, sizeof v);
    }

    void upload(GLBufferUploader& uploader) {
        ASSERT_TRUE(uploader.allocate(slice, GL_ARRAY_BUFFER, sizeof vertices));
        std::memcpy(slice.data + slice.offset, vertices, sizeof vertices);
    }

    void render(RenderInfo&) override {
        if (!visible) return;
        GLPipelineState s = state;
        if (!array.prepare(s, context)) {
            s.setVertexBuffer(slice.buffer.name());
            s.vertexAttribArray(ShaderAttribute("a_vertex", 0), 2, GL_FLOAT, 8, slice.offset);
        }
        context->applyState(s);
        array.bind(context);
        gl.UseProgram(program);
        gl.Uniform4f(gl.GetUniformLocation(program, "u_color"), color[0], color[1], color[2], color[3]);
        gl.DrawArrays(GL_TRIANGLES, 0, 6);
        array.unbind(context);
        context->countDraw(GL_TRIANGLES, 6, rectName);
    }
    String getName() override { return rectName; }
    bool isVisible() override { return visible; }
    GraphicsInfo* getInfo() override { return &info; }
    int initialize(System*, GLContext*, GraphicsEngine*, TreeVisitor&, bool) override { return 0; }
    const Vec3f* getPosition() override { return &position; }

    GLStateImpl* context;
    GLuint program;
    const char* rectName;
    float color[4];
    float vertices[12];
    GLBufferSlice slice;
    GLVertexArray array;
    GLPipelineState state;
    GraphicsInfo info;
    Vec3f position;
    bool visible = true;
};

class EngineFrame : public kvtest::EglFixture {};

TEST_F(EngineFrame, TwoEnginesDrawAFrameInStageOrder) {
    GLStateImpl context(true);
    GLuint program = makeFlatProgram();
    {
        GraphicsEngine level(nullptr, &context, "");
        GraphicsEngine ui(nullptr, &context, "");
        ui.setClearColor(false, 0, 0, 0, 1);
        level.setClearColor(true, 0, 0, 1, 1);

        // Opaque red over the left half; an additive green over everything,
        // filed first but drawn after the opaque stage; a white screen
        // object over the top right quarter in the interface.
        FlatRect green(&context, program, "green", -1, -1, 1, 1, 0, 1, 0);
        green.info.transparent = true;
        green.state.setBlendFunc(GL_ONE, GL_ONE).setDepthTest(false);
        FlatRect red(&context, program, "red", -1, -1, 0, 1, 1, 0, 0);
        FlatRect white(&context, program, "white", 0, 0, 1, 1, 1, 1, 1);
        white.info.type = 2;
        white.state.setDepthTest(false);

        GLBufferUploader uploader;
        for (FlatRect* r : {&green, &red, &white}) r->upload(uploader);
        uploader.flush(&context);
        level.addGraphics(&green);
        level.addGraphics(&red);
        ui.addGraphics(&white);

        RenderInfo levelInfo, uiInfo;
        levelInfo.setGLContext(&context);
        uiInfo.setGLContext(&context);
        auto frame = [&]() {
            for (int pass = 0; pass < 3; ++pass) {
                level.renderGraphics(pass, levelInfo);
                ui.renderGraphics(pass, uiInfo);
            }
            level.animate(0.016f);
            ui.animate(0.016f);
        };

        frame();
        EXPECT_EQ(pixel(2, 2), 0xffff00ffu) << "red, then green added";
        EXPECT_EQ(pixel(12, 2), 0x00ffffffu) << "clear blue, then green added";
        EXPECT_EQ(pixel(12, 12), 0xffffffffu) << "the interface drew over the level";
        EXPECT_EQ(pixel(2, 12), 0xffff00ffu);

        // Without the green object the next frame shows that the level's
        // engine cleared before drawing.
        green.visible = false;
        frame();
        EXPECT_EQ(pixel(2, 2), 0xff0000ffu);
        EXPECT_EQ(pixel(12, 2), 0x0000ffffu);
        EXPECT_EQ(pixel(12, 12), 0xffffffffu);

        level.removeGraphics(&green);
        level.removeGraphics(&red);
        ui.removeGraphics(&white);
    }
    gl.DeleteProgram(program);
    EXPECT_EQ(gl.GetError(), GLenum(GL_NO_ERROR));
}

}  // namespace
