// The HUD's generated content in the main package: the atlas and its region
// table (every picture and frame the package's documents cut lies in a
// region), the glyph sheets and the other images with their sizes.
#include <dirent.h>
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "HudTestSupport.h"
#include "TestSupport.h"

namespace {

// An atlas rectangle in pixels. holds accepts a float rectangle lying wholly inside, edges
// included: Region{0, 0, 1024, 1024} holds 1000, 0, 24, 10 because 1000 + 24 <= 1024.
struct Region {
    int x, y, w, h;
    bool holds(float rx, float ry, float rw, float rh) const {
        return rx >= float(x) && ry >= float(y) && rx + rw <= float(x + w) && ry + rh <= float(y + h);
    }
};

// Reads records of name, x, y, w, h separated by whitespace. Reading stops at the first record
// that does not parse, and a repeated name keeps its last rectangle.
std::map<std::string, Region> regionTable() {
    std::map<std::string, Region> table;
    std::istringstream lines(kvtest::mainPackageFile("textures/dashboard_regions.txt"));
    std::string name;
    Region r{};
    while (lines >> name >> r.x >> r.y >> r.w >> r.h) table[name] = r;
    return table;
}

TEST(HudContent, RegionTableCoversTheNamedPicturesAndFixedAreas) {
    std::map<std::string, Region> table = regionTable();
    const char* const required[] = {"mainDial", "runClean",    "runTampered",  "heart",           "star",
                                    "geoMeter", "batchMeter",  "lightsMeter",  "progressMeter",   "shadows",
                                    "bloom",    "reflections", "featNA",       "featReady",       "featActive",
                                    "frame",    "playerFrame", "playerBubble", "btPause",         "btPlay",
                                    "btNext",   "btPrevious",  "btStar",       "btStarInvincible"};
    for (const char* n : required) EXPECT_TRUE(table.count(n)) << n;
    // The areas the instruments address in code.
    struct Fixed {
        const char* name;
        float x, y, w, h;
    };
    // Each fixed area must lie inside the region of that name. The digit strip is 12 cells of
    // 84.55 pixels, 1014.6 wide.
    const Fixed fixed[] = {{"frameRateRing", 46, 464, 360, 360},
                           {"healthColumn", 429, 527, 80, 302},
                           {"digits", 7, 876, 12 * 84.55f, 141},
                           {"featureBoxFrame", 530, 646, 471, 71}};
    for (const Fixed& f : fixed) {
        ASSERT_TRUE(table.count(f.name)) << f.name;
        EXPECT_TRUE(table[f.name].holds(f.x, f.y, f.w, f.h)) << f.name;
    }
    // Inside the atlas and apart from each other.
    for (auto& a : table) {
        SCOPED_TRACE(a.first);
        EXPECT_TRUE((Region{0, 0, 1024, 1024})
                        .holds(float(a.second.x), float(a.second.y), float(a.second.w), float(a.second.h)));
        for (auto& b : table) {
            // Skipping when a.first >= b.first tests each unordered pair once and never tests a
            // region against itself.
            if (a.first >= b.first) continue;
            // Rectangles that only share an edge count as apart, since every test uses <=.
            bool apart = a.second.x + a.second.w <= b.second.x || b.second.x + b.second.w <= a.second.x ||
                         a.second.y + a.second.h <= b.second.y || b.second.y + b.second.h <= a.second.y;
            EXPECT_TRUE(apart) << b.first;
        }
    }
}

// The two numbers of an attribute such as uvOrigin="12 34".
bool pair(const std::string& attrs, const std::string& name, float& a, float& b) {
    // The search needs a space before the name and a double quote after =, so an attribute in
    // single quotes is not found.
    size_t at = attrs.find(" " + name + "=\"");
    if (at == std::string::npos) return false;
    // Skips the space, the = and the quote (name.size() + 3 characters), then reads two numbers,
    // stopping at the closing quote.
    std::istringstream in(attrs.substr(at + name.size() + 3));
    return bool(in >> a >> b);
}

TEST(HudContent, DocumentsCutOnlyRegionsOfTheAtlas) {
    std::map<std::string, Region> table = regionTable();
    ASSERT_FALSE(table.empty());
    std::string dir = kvtest::dataPath("../../data/main/scenes");
    DIR* d = opendir(dir.c_str());
    ASSERT_TRUE(d) << dir;
    while (dirent* e = readdir(d)) {
        std::string file = e->d_name;
        // Takes only names that end in .xml and are longer than the bare extension.
        if (file.size() < 5 || file.substr(file.size() - 4) != ".xml") continue;
        std::string text = kvtest::readFile(dir + "/" + file);
        for (size_t at = text.find('<'); at != std::string::npos; at = text.find('<', at + 1)) {
            // The tag name runs from just after < to the first space, / or >.
            std::string tag = text.substr(at + 1, text.find_first_of(" />", at + 1) - at - 1);
            if (tag != "DashQuad" && tag != "DashNinePatch") continue;
            // attrs starts at the < itself, so the tag name is followed by the space that pair
            // looks for.
            std::string attrs = text.substr(at, text.find('>', at) - at);
            SCOPED_TRACE(file + ": " + attrs);
            float x = 0, y = 0, w = 0, h = 0;
            // Every DashQuad and DashNinePatch must give both uvOrigin and uvArea; the assertion
            // ends the test at the first one that doesn't.
            ASSERT_TRUE(pair(attrs, "uvOrigin", x, y) && pair(attrs, "uvArea", w, h));
            bool inside = false;
            // Lying inside any single region is enough.
            for (auto& r : table) inside = inside || r.second.holds(x, y, w, h);
            EXPECT_TRUE(inside);
        }
    }
    closedir(d);
}

TEST(HudContent, ImagesHaveTheirSizesAndGlyphsTheirCells) {
    struct Image {
        const char* path;
        int width, height;
    };
    const Image images[] = {{"textures/dashboard.png", 1024, 1024},  {"textures/gameover.png", 1024, 122},
                            {"textures/monoalphabet.png", 512, 448}, {"textures/tovialphabet.png", 512, 448},
                            {"textures/fa-desktop.png", 64, 64},     {"textures/fa-mobile-phone.png", 64, 64},
                            {"textures/fa-tablet.png", 64, 64},      {"textures/fa-question-circle.png", 64, 64}};
    for (const Image& i : images) {
        SCOPED_TRACE(i.path);
        int w = 0, h = 0;
        std::vector<uint8_t> rgba;
        ASSERT_TRUE(hudtest::decodePng(kvtest::mainPackageFile(i.path), w, h, rgba));
        EXPECT_EQ(w, i.width);
        EXPECT_EQ(h, i.height);
        // Only the glyph sheets are 512 wide. Their 8 columns by 7 rows of 64-pixel cells make 512
        // x 448, or 56 cells.
        if (i.width != 512) continue;
        // Cell k of 64 pixels: letters and signs cover some of their cell
        // in white, the space (cell 40) and the unused cells nothing.
        for (int k = 0; k < 56; ++k) {
            int covered = 0;
            bool white = true;
            for (int y = 0; y < 64; ++y)
                for (int x = 0; x < 64; ++x) {
                    // Cell k sits at column k % 8 and row k / 8, so cell 10 starts at pixel 128,
                    // 64. Each pixel takes four bytes, with alpha in p[3].
                    const uint8_t* p = &rgba[(size_t((k / 8) * 64 + y) * 512 + size_t((k % 8) * 64 + x)) * 4];
                    // A pixel counts as covered above half opacity, and every covered pixel must
                    // be pure white.
                    if (p[3] > 128) {
                        ++covered;
                        white = white && p[0] == 255 && p[1] == 255 && p[2] == 255;
                    }
                }
            bool drawn = k < 42 && k != 40;
            // Cells 0 to 41 other than 40 must cover more than 20 pixels; all the others cover at
            // most 20.
            EXPECT_EQ(covered > 20, drawn) << "cell " << k;
            EXPECT_TRUE(white) << "cell " << k;
        }
    }
}

}  // namespace
