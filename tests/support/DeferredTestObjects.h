#pragma once
// Scene objects for the render-effect tests on a real context: a double of
// the HUD's feature info box, a shadow caster that draws a box around a
// point (each side at its own distance) with the main package's
// "LightDistanceToColor" program, and a deferred renderer that fills its
// channels with constant values over a pixel rectangle.
#include <functional>
#include <string>
#include <vector>

#include "RefPtr"
#include "String"
#include "Vec3f"
#include "Vec4f"
#include "gl/GLBuffer.h"
#include "gl/GLContext.h"
#include "gl/GLFunctions.h"
#include "gl/GLPipelineState.h"
#include "gl/GLVertexArray.h"
#include "gl/ShaderProgram.h"
#include "graphics/GraphicsBase.h"
#include "graphics/IDeferredRenderer.h"
#include "graphics/IFeatureInfoBox.h"
#include "graphics/IShadowCaster.h"
#include "graphics/RenderInfo.h"

namespace kvtest {

// A graphics object that does nothing but carry a name.
class PlainObject : public GraphicsBase {
public:
    explicit PlainObject(const char* objectName) : objectName(objectName) {}
    void render(RenderInfo&) override {}
    String getName() override { return objectName; }
    bool isVisible() override { return true; }
    GraphicsInfo* getInfo() override { return &info; }
    int initialize(System*, GLContext*, GraphicsEngine*, TreeVisitor&, bool) override { return 0; }
    const Vec3f* getPosition() override { return &position; }

    String objectName;
    GraphicsInfo info;
    Vec3f position;
};

// The info box: counts per feature, and the text quads it made with every
// draw they received ("text@x,y alpha").
class InfoBoxDouble : public PlainObject, public IFeatureInfoBox {
public:
    class Quad : public IInfoTextQuad {
    public:
        Quad(InfoBoxDouble* box, const std::string& text) : box(box), text(text) {}
        void align(int alignment) override { aligned = alignment; }
        void draw(RenderInfo&, const Vec4f& colour, const Vec2f&, const Vec2f& position, bool, bool) override {
            char line[128];
            std::snprintf(line, sizeof line, "%s@%.3f,%.3f %.3f", text.c_str(), double(position.x), double(position.y),
                          double(colour.w));
            box->draws.push_back(line);
        }
        InfoBoxDouble* box;
        std::string text;
        int aligned = -1;
    };

    InfoBoxDouble() : PlainObject("DashInfoBox") {}
    void activateFeature(const String& feature) override { events.push_back("+" + std::string(feature.c_str())); }
    void deactivateFeature(const String& feature) override { events.push_back("-" + std::string(feature.c_str())); }
    void addFeatureUse(int feature) override { ++uses[feature]; }
    void removeFeatureUse(int feature) override { --uses[feature]; }
    RefPtr<IInfoTextQuad> makeTextQuad(const String& text) override {
        quads.push_back(new Quad(this, text.c_str()));
        return RefPtr<IInfoTextQuad>(quads.back());
    }

    int uses[3] = {0, 0, 0};
    std::vector<std::string> events;
    std::vector<Quad*> quads;
    std::vector<std::string> draws;
};

// A box around centre whose side facing +X, -X, +Y, -Y, +Z, -Z lies at
// distance[j], drawn unculled with "LightDistanceToColor".
class BoxCaster : public PlainObject, public IShadowCaster {
public:
    BoxCaster(const char* objectName, GLContext* context, const RefPtr<ShaderProgram>& program, const Vec3f& centre,
              const float (&distance)[6])
        : PlainObject(objectName), context(context), program(program) {
        std::vector<float> v;
        auto quad = [&](int axis, float at) {
            int u = (axis + 1) % 3, w = (axis + 2) % 3;
            const float corners[6][2] = {{-50, -50}, {50, -50}, {50, 50}, {-50, -50}, {50, 50}, {-50, 50}};
            for (const auto& c : corners) {
                float p[3];
                p[axis] = at;
                p[u] = c[0];
                p[w] = c[1];
                v.push_back(centre.x + p[0]);
                v.push_back(centre.y + p[1]);
                v.push_back(centre.z + p[2]);
            }
        };
        for (int j = 0; j < 6; ++j) quad(j / 2, j % 2 ? -distance[j] : distance[j]);
        buffer.create();
        buffer.bind(context);
        gl.BufferData(GL_ARRAY_BUFFER, GLsizeiptr(v.size() * sizeof(float)), v.data(), GL_STATIC_DRAW);
        program->lookupAttribute<Vec3f>(String("a_vertex"), aVertex);
        program->lookupUniform(String("u_viewProj"), uViewProj);
        program->lookupUniform(String("u_model"), uModel);
        program->lookupUniform(String("u_objectPos"), uObjectPos);
        program->lookupUniform(String("u_eyePos"), uEyePos);
    }
    ~BoxCaster() {
        vertexArray.release(context);
        if (context->getVertexBufferBinding() == buffer.name()) context->setVertexBufferBinding(0);
    }

    void renderShadow(RenderInfo& info) override {
        ++calls;
        GLPipelineState state;
        state.setCullFace(false);
        if (!vertexArray.prepare(state, context)) {
            state.setVertexBuffer(buffer.name());
            state.vertexAttribArray(aVertex, 3, GL_FLOAT, 12, 0);
        }
        program->use();
        uViewProj.set(info.viewProj());
        Mat4f identity;
        uModel.set(identity.identity());
        uObjectPos.set(Vec3f());
        uEyePos.set(info.eyePos());
        context->applyState(state);
        gl.DrawArrays(GL_TRIANGLES, 0, 36);
        vertexArray.unbind(context);
    }

    GLContext* context;
    RefPtr<ShaderProgram> program;
    GLVertexBuffer buffer;
    GLVertexArray vertexArray;
    ShaderAttribute aVertex;
    Uniform<Mat4f> uViewProj, uModel;
    Uniform<Vec3f> uObjectPos, uEyePos;
    int calls = 0;
};

}  // namespace kvtest

namespace kvtest {

// A deferred renderer that fills its channels with constant values over a
// rectangle of G-buffer pixels (and the depth there with 0.5), noting each
// call in a journal: the channel number, or "all" with multiple render
// targets.
class ChannelPainter : public PlainObject, public IDeferredRenderer {
public:
    ChannelPainter(const char* objectName, std::vector<std::string>* journal)
        : PlainObject(objectName), journal(journal) {
        for (Vec4f& v : values) v = Vec4f(0, 0, 0, 0);
    }

    void renderDeferredChannel(RenderInfo&, int channel) override {
        journal->push_back(std::to_string(channel));
        paint(channel);
    }
    void renderDeferred(RenderInfo&) override {
        journal->push_back("all");
        for (int c = 0; c < 4; ++c) {
            GLenum buffer = GLenum(GL_COLOR_ATTACHMENT0 + c);
            gl.DrawBuffers(1, &buffer);
            paint(c);
        }
        static const GLenum all[4] = {GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT1, GL_COLOR_ATTACHMENT2,
                                      GL_COLOR_ATTACHMENT3};
        gl.DrawBuffers(4, all);
    }

    void paint(int channel) {
        gl.Enable(GL_SCISSOR_TEST);
        gl.Scissor(rect[0], rect[1], rect[2], rect[3]);
        const Vec4f& v = values[channel];
        gl.ClearColor(v.x, v.y, v.z, v.w);
        GLboolean depthWrites = GL_TRUE;
        gl.GetBooleanv(GL_DEPTH_WRITEMASK, &depthWrites);
        gl.DepthMask(GL_TRUE);
        gl.ClearDepth(0.5);
        gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        gl.ClearDepth(1.0);
        gl.DepthMask(depthWrites);
        gl.Disable(GL_SCISSOR_TEST);
    }

    std::vector<std::string>* journal;
    Vec4f values[4];
    int rect[4] = {0, 0, 4096, 4096};
};

}  // namespace kvtest
