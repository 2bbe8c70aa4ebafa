// Textures on real Mesa contexts (4.5 core, 3.2 core, 2.1 legacy): uploads
// from PNG, the compressed image container and DDS read back with
// glGetTexImage; the checkerboard; alpha-only images drawn through a shader
// (GL_R8 with a swizzle in a core profile, GL_ALPHA in a legacy one); cube
// maps face by face.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GLContextFixture.h"
#include "TestSupport.h"
#include "gl/GLFunctions.h"
#include "gl/GLStateImpl.h"
#include "gl/ShaderProgram.h"
#include "gl/Texture.h"

namespace {

typedef std::vector<uint8_t> Pixels;

// Registers each file under the same path in the test system: the six sky faces for the cube test
// and the shader pair for the drawn alpha test. Returns early when the base SetUp failed fatally,
// since there is then no context to use.
class TextureOnContext : public kvtest::GLContextFixture {
protected:
    void SetUp() override {
        kvtest::GLContextFixture::SetUp();
        if (HasFatalFailure()) return;
        for (const char* file :
             {"rgb3x2.png", "rgba2x2.png", "alpha3x3.png", "mips4x4.qvz", "sky_positive_x.png", "sky_negative_x.png",
              "sky_positive_y.png", "sky_negative_y.png", "sky_positive_z.png", "sky_negative_z.png"}) {
            std::string path = std::string("textures/") + file;
            system.addData(path.c_str(), path.c_str());
        }
        for (const char* file : {"textured.vert", "textured.frag"}) {
            std::string path = std::string("shaders/") + file;
            system.addData(path.c_str(), path.c_str());
        }
    }

    // Loads name into a new 2D texture bound on unit 0.
    Texture* load(const char* name, TextureFlags flags, int* result = nullptr) {
        // The Texture is returned unowned and callers wrap it in a RefPtr. Binding it to unit 0
        // before createFromFile leaves it bound there, which is the texture read() then reads. On
        // failure the result is -1 and the texture holds the 64x64 checkerboard, so the pointer is
        // usable either way.
        Texture* t = new Texture(context.get(), GL_TEXTURE_2D);
        t->bind(GL_TEXTURE0);
        int r = Texture::createFromFile(&system, context.get(), t, GL_TEXTURE_2D, String(name), flags);
        if (result) *result = r;
        return t;
    }

    // The RGBA bytes of one level of the texture bound to target.
    Pixels read(GLenum target, int level, int w, int h) {
        // Prefilled with 0xEE so that any byte GL leaves unwritten differs from the expected
        // values. w and h must be the level's real sides, because GetTexImage writes the whole
        // level into out.
        Pixels out(size_t(w * h * 4), 0xEE);
        gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
        gl.GetTexImage(target, level, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
        return out;
    }
};

TEST_F(TextureOnContext, MissingFileGivesTheCheckerboard) {
    kvtest::StderrCapture capture;
    int result = 0;
    RefPtr<Texture> t(load("textures/missing.png", 0, &result));
    EXPECT_EQ(result, -1);
    EXPECT_NE(capture.text().find(
                  "Failed to load texture file for \"textures/missing.png\" (not found), creating default texture."),
              std::string::npos);
    EXPECT_EQ(t->width, 64);
    EXPECT_EQ(t->height, 64);
    // The fallback texture keeps no name, not the name that was asked for.
    EXPECT_TRUE(t->name.isEmpty());
    Pixels p = read(GL_TEXTURE_2D, 0, 64, 64);
    // Packs red, green and blue into 0xRRGGBB. Squares are 8 pixels a side: blue where x/8 + y/8
    // is even, green where it is odd. For example, (8, 0) gives 1 and is green, and (63, 63) gives
    // 14 and is blue.
    auto at = [&](int x, int y) {
        const uint8_t* q = &p[size_t(4 * (y * 64 + x))];
        return uint32_t(q[0]) << 16 | uint32_t(q[1]) << 8 | q[2];
    };
    EXPECT_EQ(at(0, 0), 0x0000ffu);
    EXPECT_EQ(at(7, 7), 0x0000ffu);
    EXPECT_EQ(at(8, 0), 0x00ff00u);
    EXPECT_EQ(at(0, 8), 0x00ff00u);
    EXPECT_EQ(at(8, 8), 0x0000ffu);
    EXPECT_EQ(at(63, 63), 0x0000ffu);
}

TEST_F(TextureOnContext, PngAndContainerUploadsReadBack) {
    RefPtr<Texture> rgb(load("textures/rgb3x2.png", 0x10));
    EXPECT_STREQ(rgb->name.c_str(), "textures/rgb3x2.png");
    EXPECT_FALSE(rgb->hasAlpha);
    // Read back as RGBA, so the opaque image's texels come with alpha 255. The top row is red,
    // green, blue and the bottom row white, black, grey.
    EXPECT_EQ(read(GL_TEXTURE_2D, 0, 3, 2), (Pixels{255, 0,   0,   255, 0, 255, 0, 255, 0,   0,   255, 255,
                                                    255, 255, 255, 255, 0, 0,   0, 255, 128, 128, 128, 255}));

    RefPtr<Texture> rgba(load("textures/rgba2x2.png", 0x10));
    EXPECT_TRUE(rgba->hasAlpha);
    EXPECT_EQ(read(GL_TEXTURE_2D, 0, 2, 2), (Pixels{255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 64, 255, 255, 0, 0}));

    // The container carries its mip levels: all three are uploaded.
    RefPtr<Texture> mips(load("textures/mips4x4.png", 0x10));
    // Only mips4x4.qvz is registered. Asked for the .png, the search reaches the .qvz first, and
    // the texture keeps the requested name. Level 1 is 2x2 green at 200 and level 2 is 1x1 blue at
    // 200.
    EXPECT_STREQ(mips->name.c_str(), "textures/mips4x4.png");
    EXPECT_EQ(mips->width, 4);
    EXPECT_EQ(read(GL_TEXTURE_2D, 1, 2, 2), (Pixels{0, 200, 0, 255, 0, 200, 0, 255, 0, 200, 0, 255, 0, 200, 0, 255}));
    EXPECT_EQ(read(GL_TEXTURE_2D, 2, 1, 1), (Pixels{0, 0, 200, 255}));
}

// A DXT1 file of 8x8 pixels with two levels, every block one 5-6-5 colour.
std::string ddsFile(uint16_t level0, uint16_t level1) {
    // The header starts with "DDS " and holds header size 124, height and width 8 at 12 and 16,
    // two levels at 28, and DXT1 at 84. Level 0 (8x8) is four 8-byte blocks and level 1 (4x4) is
    // one, so the file is 128 + 40 bytes.
    std::string f(128, '\0');
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) f[at + size_t(i)] = char(v >> (8 * i));
    };
    f.replace(0, 4, "DDS ");
    put32(4, 124);
    put32(12, 8);
    put32(16, 8);
    put32(28, 2);
    f.replace(84, 4, "DXT1");
    auto block = [&](uint16_t colour) {
        // colour0 > colour1 selects four-colour blocks; every index 0.
        std::string b(8, '\0');
        // colour0 is stored low byte first, and colour1 stays 0.
        b[0] = char(colour & 0xff);
        b[1] = char(colour >> 8);
        return b;
    };
    for (int i = 0; i < 4; ++i) f += block(level0);
    f += block(level1);
    return f;
}

TEST_F(TextureOnContext, DdsUploadReadsBack) {
    // The DDS path needs DXT1 in the context, and the test stops here if the context lacks it.
    ASSERT_TRUE(context->capabilities().dxt1);
    // Stored as stone.dds but loaded as stone.png with 0x800, so the search finds the .dds. Level
    // 0's first and last texels read back as 255, 0, 0, and level 1 as 0, 255, 0.
    system.add("textures/stone.dds", ddsFile(0xF800, 0x07E0));
    RefPtr<Texture> t(load("textures/stone.png", 0x800));
    EXPECT_STREQ(t->name.c_str(), "textures/stone.png");
    EXPECT_EQ(t->width, 8);
    Pixels level0 = read(GL_TEXTURE_2D, 0, 8, 8);
    EXPECT_EQ(Pixels(level0.begin(), level0.begin() + 4), (Pixels{255, 0, 0, 255}));
    EXPECT_EQ(Pixels(level0.end() - 4, level0.end()), (Pixels{255, 0, 0, 255}));
    Pixels level1 = read(GL_TEXTURE_2D, 1, 4, 4);
    EXPECT_EQ(Pixels(level1.begin(), level1.begin() + 4), (Pixels{0, 255, 0, 255}));

    // The same name without the DXT flag finds no file it may use.
    int result = 0;
    // Without 0x800 the .dds is not looked up and there is no .png. The result is -1 and the
    // 64-pixel checkerboard.
    RefPtr<Texture> without(load("textures/stone.png", 0, &result));
    EXPECT_EQ(result, -1);
    EXPECT_EQ(without->width, 64);
}

TEST_F(TextureOnContext, AlphaImagesSampleAsAlpha) {
    RefPtr<Texture> t(load("textures/alpha3x3.png", 0x10 | 0x1000 | 0x100000));
    EXPECT_TRUE(t->hasAlpha);
    ShaderProgram p;
    ShaderProgram::create(&system, context.get(), String("shaders/textured.vert"), String("shaders/textured.frag"),
                          String(), String(), String(), &p);
    ASSERT_NE(p.glName(), 0u) << p.getFailureLog().c_str();
    p.use();
    Uniform<int> sampler;
    p.lookupUniform(String("u_sampler"), sampler);
    sampler.set(0);
    ShaderAttribute vertex, texCoord;
    p.lookupAttribute<Vec2f>(String("a_vertex"), vertex);
    p.lookupAttribute<Vec2f>(String("a_texCoord"), texCoord);
    ASSERT_GE(vertex.location(), 0);
    ASSERT_GE(texCoord.location(), 0);
    // Each vertex is a position and then a texture coordinate, four floats, so the stride is 16
    // and the coordinates start at byte 8. The strip runs bottom left, bottom right, top left, top
    // right, covering the viewport with coordinates 0 to 1.
    static const float quad[] = {-1, -1, 0, 0, 1, -1, 1, 0, -1, 1, 0, 1, 1, 1, 1, 1};
    GLuint buffer = 0;
    gl.GenBuffers(1, &buffer);
    // The buffer is bound through the context and unbound through it again after the draw, before
    // it is deleted.
    context->bindVertexBuffer(buffer);
    gl.BufferData(GL_ARRAY_BUFFER, sizeof quad, quad, GL_STATIC_DRAW);
    gl.EnableVertexAttribArray(GLuint(vertex.location()));
    gl.VertexAttribPointer(GLuint(vertex.location()), 2, GL_FLOAT, GL_FALSE, 16, nullptr);
    gl.EnableVertexAttribArray(GLuint(texCoord.location()));
    gl.VertexAttribPointer(GLuint(texCoord.location()), 2, GL_FLOAT, GL_FALSE, 16, reinterpret_cast<void*>(8));
    gl.ClearColor(1, 1, 1, 1);
    gl.Clear(GL_COLOR_BUFFER_BIT);
    gl.DrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    context->bindVertexBuffer(0);
    gl.DeleteBuffers(1, &buffer);
    // Black with the image's value as alpha; texel (0, 0) lies at the
    // bottom left, texel (2, 2) at the top right.
    EXPECT_EQ(pixel(1, 1), 10u);
    EXPECT_EQ(pixel(8, 8), 50u);
    EXPECT_EQ(pixel(14, 1), 30u);
    EXPECT_EQ(pixel(14, 14), 90u);
}

TEST_F(TextureOnContext, CubeMapLoadsSixFaces) {
    // Faces load from sky_positive_x.png first. The texture's name ends as the last face loaded,
    // negative_z. faces[i] is compared with GL_TEXTURE_CUBE_MAP_POSITIVE_X + i, since GL numbers
    // the six face targets consecutively in +X, -X, +Y, -Y, +Z, -Z order.
    RefPtr<Texture> cube(Texture::createCubeFromFile(&system, context.get(), String("textures/sky.png"), 0x10));
    EXPECT_EQ(cube->target, GLenum(GL_TEXTURE_CUBE_MAP));
    EXPECT_STREQ(cube->name.c_str(), "textures/sky_negative_z.png");
    EXPECT_EQ(system.lookups.front(), "textures/sky_positive_x.png");
    const Pixels faces[6] = {{255, 0, 0, 255},   {0, 255, 0, 255},   {0, 0, 255, 255},
                             {255, 255, 0, 255}, {0, 255, 255, 255}, {255, 0, 255, 255}};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(read(GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + i), 0, 1, 1), faces[i]) << i;

    // A missing face holds the checkerboard; the others load.
    system.remove("textures/sky_positive_y.png");
    RefPtr<Texture> partial(Texture::createCubeFromFile(&system, context.get(), String("textures/sky.png"), 0x10));
    // The +Y face is now the 64x64 checkerboard, whose first texel is blue, so byte 2 is 255,
    // while -Z still loads its own colour.
    EXPECT_EQ(read(GL_TEXTURE_CUBE_MAP_POSITIVE_Y, 0, 64, 64)[2], 255);
    EXPECT_EQ(read(GL_TEXTURE_CUBE_MAP_NEGATIVE_Z, 0, 1, 1), faces[5]);
}

}  // namespace

namespace {

TEST_F(TextureOnContext, WorldPackageUnloadedAndReloadedKeepsItsTextures) {
    // The texture path lets the bare name reach textures/rgb3x2.png. Unloading "world" keeps the
    // Texture object but clears its GL name and width.
    context->setTexturePath(String("textures/"));
    RefPtr<Texture> held = context->loadTexture(&system, String("rgb3x2.png"), 0x10, String());
    ASSERT_NE(held->glName(), 0u);
    context->unloadPackage(String("world"));
    EXPECT_EQ(held->glName(), 0u);
    EXPECT_EQ(held->width, 0);

    RefPtr<Texture> again = context->loadTexture(&system, String("rgb3x2.png"), 0x10, String());
    // Loading the same name again returns the same object and uploads it again. [4 * 5] is the red
    // byte of the sixth texel, the grey one.
    EXPECT_EQ(again.get(), held.get());
    ASSERT_NE(held->glName(), 0u);
    held->bind(GL_TEXTURE0);
    EXPECT_EQ(read(GL_TEXTURE_2D, 0, 3, 2)[4 * 5], 128);  // the grey pixel

    context->unloadPackage(String("world"));
    // reloadPackage uploads the held texture again after an unload. [0] is the red byte of the
    // first texel, 255.
    context->reloadPackage(String("world"));
    ASSERT_NE(held->glName(), 0u);
    held->bind(GL_TEXTURE0);
    EXPECT_EQ(read(GL_TEXTURE_2D, 0, 3, 2)[0], 255);
}

}  // namespace
