// The interface content of the main package, made at build time by
// tools/pnggen.py and tools/atlaspack.py: every piece of the atlas lies
// inside its image without overlapping another.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "GLTestSystem.h"
#include "TestSupport.h"
#include "graphics/TextureAtlas.h"
#include "system/PNGDecoder.h"

namespace {

// Sprite rectangles come from parsing the atlas document. They are checked against the width read
// from the PNG header and the height that getInfo returns.
TEST(MainQuadContent, AtlasPiecesLieInsideTheImageWithoutOverlap) {
    std::string xml = kvtest::mainPackageFile("textures/ui/menu.xml");
    std::string image = kvtest::mainPackageFile("textures/ui/menu.png");
    ASSERT_FALSE(xml.empty());
    RefPtr<Resource> png(new kvtest::BytesResource(String("textures/ui/menu.png"), image));
    PNGDecoder decoder(png);
    int first = 0, width = 0, height = 0, bits = 0;
    ASSERT_EQ(decoder.getInfo(&first, &width, &height, &bits), 0);
    EXPECT_EQ(width, 128);

    kvtest::GLTestSystem system;
    RefPtr<Resource> atlasFile(new kvtest::BytesResource(String("textures/ui/menu.xml"), xml));
    TextureAtlas atlas;
    struct Piece {
        std::string name;
        int x, y, w, h;
    };
    std::vector<Piece> pieces;
    // The callback runs once per sprite. The name is copied by its explicit length, so it does not
    // rely on a terminating zero.
    TextureAtlas::parse(atlas, &system, atlasFile, [&pieces](const TextureAtlas::Sprite& s) {
        pieces.push_back({std::string(s.name, s.nameLength), s.x, s.y, s.width, s.height});
    });
    EXPECT_EQ(std::string(atlas.imagePath.c_str()), "test:ui/menu.png");
    std::set<std::string> names;
    for (const Piece& p : pieces) names.insert(p.name);
    for (const char* n : {"button_up.png", "button_down.png", "panel.png", "frame_tl.png", "frame_mid.png",
                          "frame_br.png", "notch_left.png", "notch_right.png", "icon_play.png", "notch_tl.png",
                          "notch_tr.png", "notch_bl.png", "notch_br.png", "notch_top.png", "notch_bottom.png"})
        EXPECT_TRUE(names.count(n)) << n;
    // A set smaller than the list means two sprites share a name.
    EXPECT_EQ(names.size(), pieces.size());
    for (size_t i = 0; i < pieces.size(); ++i) {
        const Piece& a = pieces[i];
        SCOPED_TRACE(a.name);
        // Every piece must have a positive size and lie within 0..width and 0..height; a piece
        // touching the right or bottom edge is allowed.
        EXPECT_TRUE(a.x >= 0 && a.y >= 0 && a.w > 0 && a.h > 0 && a.x + a.w <= width && a.y + a.h <= height);
        for (size_t j = i + 1; j < pieces.size(); ++j) {
            const Piece& b = pieces[j];
            // Two rectangles are disjoint when one lies wholly left of, right of, above or below
            // the other. Shared edges count as apart because the comparisons use <=. Each pair is
            // checked once, with j starting after i.
            bool apart = a.x + a.w <= b.x || b.x + b.w <= a.x || a.y + a.h <= b.y || b.y + b.h <= a.y;
            EXPECT_TRUE(apart) << b.name;
        }
    }
}

}  // namespace
