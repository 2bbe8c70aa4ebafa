#pragma once
// TextureAtlas: a small XML file listing the images (sprites) packed into
// one texture, with their pixel rectangles, and naming the image file.
//
// Layout 1, root "TextureAtlas": the root's "imagePath" names the image;
// every child is a sprite with "n", "x", "y", "w", "h", "r" (rotated when it
// begins with 'y'), "oX", "oY".
// Layout 2, any other root: "texture" (or the root) carries "id", the image
// being id + ".png"; every child of "items" is a sprite with "name", "x",
// "y", "width", "height" and "rotate".
#include <cstddef>
#include <functional>

#include "RefPtr"
#include "String"

class Resource;
class System;

class TextureAtlas {
public:
    // One sprite as the parser delivers it; valid only during the callback.
    struct Sprite {
        // The name inside the parsed document (not NUL-terminated); null
        // when the sprite has no name.
        const char* name = nullptr;
        size_t nameLength = 0;
        int x = 0;
        int y = 0;
        int width = 0;
        int height = 0;
        // 0, or 90 for a sprite stored turned.
        int rotation = 0;
        int offsetX = 0;
        int offsetY = 0;
    };
    typedef std::function<void(const Sprite&)> SpriteCallback;

    // The image's texture name (mount ":" path below the texture folder).
    String imagePath;

    // Reads the atlas resource, sets the image path and calls back once per
    // sprite in document order. A value missing from a sprite keeps the
    // previous sprite's (0 for the first). Reports nothing: a malformed
    // document yields fewer or no sprites.
    static void parse(TextureAtlas& atlas, System* system, const RefPtr<Resource>& resource,
                      const SpriteCallback& callback);
    // The texture name of imageName for an atlas: the image lies in the
    // atlas's folder below "textures/" of the atlas's mount. An atlas that
    // does not lie below a "textures" folder is logged and its image taken
    // from the top of the mount's texture folder.
    static String resolveImagePath(const RefPtr<Resource>& atlasResource, const String& imageName);
};
