/*
 * Parses a texture-atlas XML resource into an image path and a series of sprite callbacks, and
 * turns an image name into a texture name relative to the atlas's folder. parse walks the document
 * with one visitor and picks the layout by the root element's name. It reuses one Sprite for every
 * entry, so values a sprite omits carry over from the one before. Every branch of parse sets
 * atlas.imagePath through resolveImagePath.
 */
#include "graphics/TextureAtlas.h"

#include "core/Log.h"
#include "core/QuickXmlTreeVisitor.h"
#include "system/Resource.h"
#include "system/System.h"

namespace {

// Reads the name attribute of the current element into the sprite.
void readName(TreeVisitor& v, const char* attribute, TextureAtlas::Sprite& sprite) {
    // Cleared first so that a sprite without the attribute cannot keep the previous sprite's name.
    sprite.name = nullptr;
    v.attr(attribute, &sprite.name, &sprite.nameLength);
    if (!sprite.name) sprite.nameLength = 0;
}

}  // namespace

void TextureAtlas::parse(TextureAtlas& atlas, System* system, const RefPtr<Resource>& resource,
                         const SpriteCallback& callback) {
    if (!resource) return;
    QuickXmlTreeVisitor v(resource->getData(), size_t(resource->getSize()), system ? system->getVariables() : nullptr,
                          nullptr);
    // An empty document still gets an image name: ".png" is resolved against the atlas's folder.
    if (!v.enterFirstChild()) {
        atlas.imagePath = resolveImagePath(resource, String(".png"));
        return;
    }
    if (!v.next()) {
        v.leave();
        atlas.imagePath = resolveImagePath(resource, String(".png"));
        return;
    }
    Sprite sprite;
    if (v.name() == "TextureAtlas") {
        String image;
        v.attr("imagePath", &image);
        atlas.imagePath = resolveImagePath(resource, image);
        if (v.enterFirstChild()) {
            while (v.next()) {
                sprite.rotation = 0;
                sprite.offsetX = sprite.offsetY = 0;
                readName(v, "n", sprite);
                v.attr("x", &sprite.x).attr("y", &sprite.y).attr("w", &sprite.width).attr("h", &sprite.height);
                const char* r = nullptr;
                size_t rLength = 0;
                v.attr("r", &r, &rLength);
                // Only the first character is tested, so "y" and "yes" both mark a rotated sprite.
                if (r && rLength > 0 && r[0] == 'y') sprite.rotation = 90;
                v.attr("oX", &sprite.offsetX).attr("oY", &sprite.offsetY);
                callback(sprite);
            }
            v.leave();
        }
    } else {
        // Without a "texture" element the id is read from the root itself; leave only balances an
        // enter that succeeded.
        bool inTexture = v.enter("texture");
        String id;
        v.attr("id", &id);
        atlas.imagePath = resolveImagePath(resource, id + ".png");
        if (inTexture) v.leave();
        if (v.enter("items")) {
            if (v.enterFirstChild()) {
                while (v.next()) {
                    sprite.rotation = 0;
                    sprite.offsetX = sprite.offsetY = 0;
                    readName(v, "name", sprite);
                    v.attr("x", &sprite.x).attr("y", &sprite.y);
                    v.attr("width", &sprite.width).attr("height", &sprite.height);
                    bool rotated = false;
                    v.attr("rotate", &rotated);
                    if (rotated) sprite.rotation = 90;
                    callback(sprite);
                }
                v.leave();
            }
            v.leave();
        }
    }
    v.leave();
}

String TextureAtlas::resolveImagePath(const RefPtr<Resource>& atlasResource, const String& imageName) {
    // Empty names and missing resources pass through unchanged.
    if (imageName.isEmpty() || !atlasResource) return imageName;
    String mount = atlasResource->describe().package;
    const String& path = atlasResource->getName();
    long c = path.find("/textures/");
    long d = -1;
    for (size_t i = 0; i < path.length(); ++i)
        if (path.c_str()[i] == '/') d = long(i);
    // Here the last '/' is the one that closes "/textures/", so the atlas lies directly in the
    // texture folder. When no "/textures/" is found, c is -1, and a path such as "textures/a.xml"
    // (last '/' at 8 = -1 + 9) also lands here.
    if (d == c + 9) return mount + ":" + imageName;
    if (c < 0 && !path.startsWith("textures/")) {
        logError(
            "TextureAtlas: \"%s\" does not lie below \"textures/\"; its image \"%s\" is taken from the "
            "texture folder",
            path.c_str(), imageName.c_str());
        return mount + ":" + imageName;
    }
    // For a path that begins "textures/" and has no "/textures/", c is -1, so c + 10 = 9 skips
    // exactly that nine-character prefix.
    String folder = path.substring(size_t(c + 10), size_t(d));
    return mount + ":" + folder + "/" + imageName;
}
