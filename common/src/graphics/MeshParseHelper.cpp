/*
 * Walks a scene document and the documents its includes name, handing each "MeshGraphics" element
 * of an included document to a reader callback. The generic parse resolves every name through
 * sceneResource and opens each document with a QuickXmlTreeVisitor that resolves attributes
 * against the system's variables. The first include that cannot be resolved, or the first mesh the
 * reader refuses, logs and ends the whole walk. The second parse supplies a reader that
 * deserializes and activates a MeshGraphics, appends it to the caller's vector and then removes it
 * from the engine.
 */
#include "graphics/MeshParseHelper.h"

#include "RefPtr"
#include "core/Log.h"
#include "core/QuickXmlTreeVisitor.h"
#include "graphics/GraphicsEngine.h"
#include "graphics/MeshGraphics.h"
#include "system/ResourceStore.h"
#include "system/System.h"

namespace {

// The resource "scenes/" + file, or empty when the name leaves "scenes/".
RefPtr<Resource> sceneResource(System* system, const String& file) {
    // An empty name or one that leaves the mount gives a null resource, so the caller logs and
    // fails.
    if (file.isEmpty() || !ResourceStore::isInsideMount(file)) return RefPtr<Resource>();
    return system->getResource("scenes/" + file);
}

}  // namespace

bool MeshParseHelper::parse(const String& file, System* system, const MeshReader& readMesh) {
    RefPtr<Resource> resource = sceneResource(system, file);
    if (!resource) {
        logError("MeshParseHelper is unable to resolve resource: %s", ("scenes/" + file).c_str());
        return false;
    }
    QuickXmlTreeVisitor v(resource->getData(), size_t(resource->getSize()), system->getVariables(), nullptr);
    // A document without a "Graphics" root is not an error: nothing is read and the result is
    // true.
    if (!v.enter("Graphics")) return true;
    bool ok = true;
    if (v.enterFirstChild()) {
        // A failing mesh only breaks the inner loop, so checking ok here is what also ends the
        // outer walk.
        while (ok && v.next()) {
            if (v.name() != "Include") continue;
            String includeName;
            v.attr("file", &includeName);
            RefPtr<Resource> included = sceneResource(system, includeName);
            if (!included) {
                logError("MeshParseHelper is unable to resolve sub-resource: %s", ("scenes/" + includeName).c_str());
                ok = false;
                break;
            }
            QuickXmlTreeVisitor inner(included->getData(), size_t(included->getSize()), system->getVariables(),
                                      nullptr);
            // An included document without a "Graphics" root is skipped silently, and the walk
            // goes on.
            if (!inner.enter("Graphics")) continue;
            if (inner.enterFirstChild()) {
                while (inner.next()) {
                    if (inner.name() != "MeshGraphics") continue;
                    if (!readMesh(inner)) {
                        String meshName;
                        inner.attr("name", &meshName);
                        logError("MeshParseHelper is unable to parse mesh %s", meshName.c_str());
                        ok = false;
                        break;
                    }
                }
                inner.leave();
            }
            inner.leave();
        }
        v.leave();
    }
    v.leave();
    return ok;
}

bool MeshParseHelper::parse(const String& file, System* system, GraphicsEngine* engine,
                            Vector<RefPtr<MeshGraphics>>& meshes) {
    return parse(file, system, [system, engine, &meshes](TreeVisitor& v) {
        RefPtr<MeshGraphics> mesh(new MeshGraphics());
        // Any nonzero result counts as a failure, and the mesh is not appended.
        if (mesh->deSerialize(v) != 0) return false;
        // A failed activation is logged there and does not stop the walk.
        mesh->activate(system, engine->glContext(), engine);
        meshes.push_back(mesh);
        // Removal comes last, so the mesh is already activated and held by the caller's vector.
        engine->removeGraphics(mesh.get());
        return true;
    });
}
