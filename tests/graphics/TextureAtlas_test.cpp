// Texture atlas files: both layouts, sprites in document order with values
// carried over, rotation flags, and the image path an atlas resolves to.
#include "graphics/TextureAtlas.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GLTestSystem.h"
#include "TestSupport.h"

namespace {

using kvtest::BytesResource;

// Each call gets a system of its own. Each sprite the callback receives becomes "name x,y WxH rR
// oX,Y", so whole sprite lists compare as strings.
std::vector<std::string> parse(const std::string& path, const std::string& xml, std::string* image = nullptr) {
    kvtest::GLTestSystem system;
    RefPtr<Resource> resource(new BytesResource(String(path.c_str()), xml));
    TextureAtlas atlas;
    std::vector<std::string> sprites;
    TextureAtlas::parse(atlas, &system, resource, [&sprites](const TextureAtlas::Sprite& s) {
        // The name is not terminated, so exactly nameLength characters are taken; a null name
        // prints as "(none)".
        std::string name = s.name ? std::string(s.name, s.nameLength) : "(none)";
        sprites.push_back(name + " " + std::to_string(s.x) + "," + std::to_string(s.y) + " " + std::to_string(s.width) +
                          "x" + std::to_string(s.height) + " r" + std::to_string(s.rotation) + " o" +
                          std::to_string(s.offsetX) + "," + std::to_string(s.offsetY));
    });
    if (image) *image = atlas.imagePath.c_str();
    return sprites;
}

TEST(TextureAtlas, BothLayoutsDeliverTheirSpritesInOrder) {
    const struct {
        const char* name;
        const char* xml;
        const char* image;
        std::vector<std::string> sprites;
    } cases[] = {
        {"layout 1",
         "<TextureAtlas imagePath=\"menu.png\">"
         "<sprite n=\"button.png\" x=\"1\" y=\"2\" w=\"30\" h=\"40\" oX=\"3\" oY=\"4\"/>"
         "<sprite n=\"knob\" x=\"5\" r=\"y\"/>"
         "<s n=\"yes\" r=\"yes\"/><s n=\"no\" r=\"n\"/><s n=\"empty\" r=\"\"/><s/></TextureAtlas>",
         "test:menu.png",
         {"button.png 1,2 30x40 r0 o3,4", "knob 5,2 30x40 r90 o0,0", "yes 5,2 30x40 r90 o0,0", "no 5,2 30x40 r0 o0,0",
          "empty 5,2 30x40 r0 o0,0", "(none) 5,2 30x40 r0 o0,0"}},
        {"layout 1, a first sprite without values reads 0",
         "<TextureAtlas imagePath=\"a.png\"><s n=\"first\" w=\"7\"/><s n=\"first\" x=\"2\"/></TextureAtlas>",
         "test:a.png",
         {"first 0,0 7x0 r0 o0,0", "first 2,0 7x0 r0 o0,0"}},
        {"layout 1 without imagePath",
         "<TextureAtlas><s n=\"a\" x=\"1\" y=\"1\" w=\"1\" h=\"1\"/></TextureAtlas>",
         "",
         {"a 1,1 1x1 r0 o0,0"}},
        {"layout 2",
         "<atlas><texture id=\"menu\"/><items>"
         "<i name=\"play\" x=\"10\" y=\"20\" width=\"30\" height=\"40\" rotate=\"true\"/>"
         "<i name=\"stop\" x=\"11\"/></items></atlas>",
         "test:menu.png",
         {"play 10,20 30x40 r90 o0,0", "stop 11,20 30x40 r0 o0,0"}},
        {"layout 2 with the id on the root",
         "<atlas id=\"hud\"><items><i name=\"a\" rotate=\"1\"/></items></atlas>",
         "test:hud.png",
         {"a 0,0 0x0 r90 o0,0"}},
        {"not a document", "this is not xml", "test:.png", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string image;
        // Every case is parsed as if it lay at textures/menu.xml, so a resolved image is just
        // "test:" plus its name.
        EXPECT_EQ(parse("textures/menu.xml", c.xml, &image), c.sprites);
        EXPECT_EQ(image, c.image);
    }
}

TEST(TextureAtlas, TheImageLiesInTheAtlasFolderBelowTextures) {
    const struct {
        const char* atlas;
        const char* image;
        const char* expected;
        bool logged;
    } cases[] = {
        {"textures/menu.xml", "menu.png", "test:menu.png", false},
        {"textures/hud/icons.xml", "menu.png", "test:hud/menu.png", false},
        {"/data/textures/hud/big/icons.xml", "menu.png", "test:hud/big/menu.png", false},
        {"/data/textures/icons.xml", "menu.png", "test:menu.png", false},
        {"textures/hud/x.xml", "", "", false},
        // Not below a texture folder: logged, the image taken from the top.
        {"icons.xml", "menu.png", "test:menu.png", true},
        {"ui/icons.xml", "menu.png", "test:menu.png", true},
        {"other/deep/icons.xml", "menu.png", "test:menu.png", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.atlas);
        // Only the path matters to the resolution, so the resource is empty.
        RefPtr<Resource> resource(new BytesResource(String(c.atlas), ""));
        kvtest::StderrCapture capture;
        // Folders below the textures folder are kept in front of the image, and an empty image
        // resolves to an empty path.
        EXPECT_EQ(std::string(TextureAtlas::resolveImagePath(resource, String(c.image)).c_str()), c.expected);
        std::string log = capture.text();
        // An atlas outside any textures folder is reported by its path in the log, and its image
        // is taken from the top.
        EXPECT_EQ(log.find(c.atlas) != std::string::npos, c.logged) << log;
    }
}

}  // namespace
