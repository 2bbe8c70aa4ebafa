// Reads arbitrary bytes as a character's shape file (every file read answers
// with the input), without a GL context: the armature, its actions and the
// mesh descriptions are built as the shape builds them, then every action
// starts and the skeleton animates a few frames, one action stops (freezing
// its components) and the frames go on. A loaded shape must have one
// skinning matrix per bone, and a refused one keeps nothing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "FuzzInput.h"
#include "Graphics/ActionShape.h"
#include "Graphics/Armature.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    InputSystem system(data, size);
    ActionShape shape;
    if (shape.loadShape(&system, nullptr, String("shape.xml")) != 0) {
        if (shape.armature || shape.mesh || !shape.slaves.empty() || !shape.actions.empty()) abort();
        return 0;
    }
    Armature& armature = *shape.armature;
    if (armature.boneMatrices.size() != armature.bones.size()) abort();
    size_t started = 0;
    for (const RefPtr<Action>& a : shape.actions) {
        if (++started > 8) break;
        shape.startAction(a->name);
    }
    // Short frames, then one long frame split into sub-steps.
    static const float kFrames[] = {0.0f, 0.016f, 0.016f, 0.05f, 0.25f, 0.016f};
    for (float dt : kFrames) shape.animate(dt);
    if (!shape.actions.empty()) shape.stopAction(shape.actions[0]->name);
    for (float dt : kFrames) shape.animate(dt);
    if (armature.boneMatrices.size() != armature.bones.size()) abort();
    return 0;
}
