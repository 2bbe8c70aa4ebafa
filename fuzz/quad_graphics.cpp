// Fuzz harness of screen quads: the input is a "QuadGraphics" element as
// XML, a zero byte, then the bytes of the texture atlas it may name (found
// under any path; texture and shader files get the same bytes, which the
// recording GL turns into failed programs and the checkerboard). The
// object is read, activated, laid out and drawn twice, a quad is appended
// from its first "Quad" element and the object is read again in update
// mode. Whatever the input, the object stays usable: the shared mesh is one
// of its three layouts.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "FakeGLInput.h"
#include "RefPtr"
#include "core/QuickXmlTreeVisitor.h"
#include "gl/GLFunctions.h"
#include "gl/GLStateImpl.h"
#include "graphics/GraphicsEngine.h"
#include "graphics/QuadGraphics.h"
#include "graphics/RenderInfo.h"
#include "system/System.h"

namespace {

void checkMesh(const QuadGraphics& q) {
    bool layout = (q.indexCount == 6 && (q.floatsPerVertex == 3 || q.floatsPerVertex == 5 || q.floatsPerVertex == 7)) ||
                  (q.indexCount == 24 && q.floatsPerVertex == 3);
    if (!layout || q.drawMode != GL_TRIANGLES) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FakeGLInput world(data, size);
    DocumentThenFile& input = world.input;
    InputSystem& system = world.system;
    GLStateImpl* context = world.context;
    {
        GraphicsEngine engine(&system, context, String("fuzz"));
        QuadGraphics q;
        QuickXmlTreeVisitor v(input.document, input.documentSize, nullptr, engine.variables());
        if (v.enter("QuadGraphics") && q.initialize(&system, context, &engine, v, false) == 0) {
            checkMesh(q);
            RenderInfo info;
            info.setGLContext(context);
            info.setScreen(640, 480, 2.0f);
            for (int frame = 0; frame < 2; ++frame) {
                for (int pass = 0; pass < 3; ++pass) engine.renderGraphics(pass, info);
                info.setScreen(800, 480, 1.0f);
            }
            bool inQuads = v.enter("Quads");
            if (v.enter("Quad")) {
                q.appendQuad(v);
                v.leave();
                checkMesh(q);
                for (int pass = 0; pass < 3; ++pass) engine.renderGraphics(pass, info);
            }
            if (inQuads) v.leave();
            q.initialize(&system, context, &engine, v, true);
            q.renderCallback(0, info);
            q.render(info);
            if (!q.quads.empty()) q.removeQuad(q.quads[0]);
        }
    }
    return 0;
}
