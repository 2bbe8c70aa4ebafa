#pragma once
// GraphicsInfo: the filing descriptor every drawable object embeds and hands
// to the graphics engine through GraphicsBase::getInfo. The engine reads the
// filing fields once, in addGraphics; the two sort names are read again
// whenever another object is sorted into the opaque list.
#include <cstdint>

#include "String"

class GraphicsInfo {
public:
    // Values of type.
    static const int32_t kWorld = 1;
    static const int32_t kScreen = 2;

    // Values of subType; any other value acts as kNone.
    static const int32_t kNone = 0;
    static const int32_t kMirrored = 1;
    static const int32_t kMirrorPlane = 2;
    static const int32_t kLight = 3;

    // kScreen: a screen-space object (the screen list); anything else: a
    // world object.
    int32_t type = kWorld;
    // Blended geometry, drawn in the depth-ordered graphics list.
    bool transparent = false;
    // Also filed into the reflector-blob list (meshes only: the blob reads a
    // mesh's bounds and rotation).
    bool glowing = false;
    // First and second key of the opaque list's order (for meshes: shader
    // and texture name).
    String shaderName;
    String materialName;
    int32_t subType = kNone;
    // Depth-filling geometry, drawn early.
    bool zWriter = false;
    // Drawn in the last list.
    bool background = false;
    bool dynamicReflector = false;
    // Full-screen effects composited after the scene.
    bool afterEffect = false;
    // Heads-up elements drawn over the scene.
    bool overlay = false;
};
