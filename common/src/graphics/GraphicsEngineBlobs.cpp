// The graphics engine's reflector blobs: a blurred top view of every glowing
// mesh, baked once per object into a texture of its own and drawn flat under
// the object (or on the mirror plane) every frame.
#include "graphics/GraphicsEngine.h"

#include "Vec3f"
#include "core/Log.h"
#include "gl/GLContext.h"
#include "gl/GLFunctions.h"
#include "gl/Texture.h"
#include "graphics/FxBuffer.h"
#include "graphics/GraphicsBase.h"
#include "graphics/LiveListWalk.h"
#include "graphics/MeshGraphics.h"
#include "graphics/RenderInfo.h"

float GraphicsEngine::blobBlurFactor() {
    // A tent of kernel k weighs its taps (k - distance) / (k + 0.5) x factor,
    // which adds up to factor x k^2 / (k + 0.5).
    double k = kBlobKernel;
    return float((k + 0.5) / (k * k));
}

// Each glowing object is drawn once, seen from above, into the blob buffer
// and blurred there; the blob made is kept by the object's name.
void GraphicsEngine::bakeReflectorBlobs() {
    if (!mGlContext || reflectorBlobs.empty()) return;
    if (!blobBuffer) {
        // The second kernel and factor and the alpha flag are unused: the
        // buffer stays in bloom mode.
        blobBuffer = RefPtr<FxBuffer>(new FxBuffer());
        blobBuffer->create(system, mGlContext, kBlobBufferSize, kBlobKernel, 1, blobBlurFactor(), 0.25f, false);
    }
    // An inactive buffer captures nothing: the object would be drawn from
    // above into the frame itself.
    if (!blobBuffer->active) return;
    forEachLive(reflectorBlobs, [this](GraphicsBase* object) {
        if (!object->isVisible()) return;
        String key = object->getName();
        if (blobTextures.contains(key)) return;
        MeshGraphics* mesh = dynamic_cast<MeshGraphics*>(object);
        if (!mesh) {
            // Remembered without a texture, so that it is reported once.
            logError("GraphicsEngine: glowing object %s is not a mesh, it gets no reflector blob", key.c_str());
            blobTextures.set(key, BlobEntry());
            return;
        }
        const Vec3f* position = object->getPosition();
        Vec3f p = position ? *position : Vec3f(0.0f);
        float e = mesh->bounds.x > mesh->bounds.y ? mesh->bounds.x : mesh->bounds.y;
        float h = float(double(e) * 1.1 * (mirrorPlane ? 1.8 : 1.0));
        if (!(h > 0.0f)) {
            logError("GraphicsEngine: glowing mesh %s has no extent, it gets no reflector blob", key.c_str());
            blobTextures.set(key, BlobEntry());
            return;
        }

        Texture* texture = new Texture(mGlContext, GL_TEXTURE_2D);
        texture->bind(GL_TEXTURE0);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        Texture::uploadImage(mGlContext, GL_TEXTURE_2D, 0, GL_RGB, 64, 64, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, nullptr);
        texture->width = 64;
        texture->height = 64;

        blobBuffer->begin();
        RenderInfo top;
        top.setGLContext(mGlContext);
        // Orthographic, looking down the z axis at the object.
        Mat4f projection;
        for (float& m : projection.m) m = 0.0f;
        projection.m[0] = 1.0f / h;
        projection.m[5] = 1.0f / h;
        projection.m[10] = -1.0f;
        projection.m[15] = 1.0f;
        top.projection = projection;
        top.view = Mat4f::lookAt(Vec3f(p.x, p.y, p.z + 0.5f), p, Vec3f(0.0f, 1.0f, 0.0f));
        top.viewProj() = top.projection * top.view;
        object->render(top);
        blobBuffer->blur(top);
        BlobEntry entry;
        entry.texture = RefPtr<Texture>(texture);
        entry.size = float(double(e) * 1.2);
        blobTextures.set(key, entry);
        blobBuffer->end();
    });
}

void GraphicsEngine::renderReflectorBlobs(RenderInfo& info) {
    if (!blobBuffer || reflectorBlobs.empty()) return;
    forEachLive(reflectorBlobs, [this, &info](GraphicsBase* object) {
        if (!object->isVisible()) return;
        HashMap<String, BlobEntry>::Entry* found = blobTextures.find(object->getName());
        if (!found || !found->value.texture) return;
        MeshGraphics* mesh = dynamic_cast<MeshGraphics*>(object);
        if (!mesh) return;
        const Vec3f* position = object->getPosition();
        Vec3f p = position ? *position : Vec3f(0.0f);
        float s = found->value.size * (mirrorPlane ? 1.6f : 1.0f);
        Mat4f place;
        place.setRotation(Vec3f(mesh->rotation.x, mesh->rotation.y, mesh->rotation.z), mesh->rotation.w);
        place.m[12] = p.x;
        place.m[13] = p.y;
        place.m[14] = p.z + 0.001f;
        Mat4f transform = info.viewProj() * place * Mat4f::scaling(Vec3f(s, s, 1.0f));
        blobBuffer->draw(info, transform, bool(found->value.texture), true, 0.5f);
    });
}
