// Textures on the recording fake GL: the file search, the compressed
// formats this machine's GL lacks (PVRTC, ATITC, ETC1), flags, binding, and
// the failures that end in the checkerboard.
#include "gl/Texture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "FakeGL.h"
#include "GLTestSystem.h"
#include "ScriptedText.h"
#include "TestSupport.h"
#include "gl/GLFunctions.h"
#include "gl/GLStateImpl.h"
#include "system/TextRenderer.h"

using kvtest::FakeGL;
using kvtest::glCall;

namespace {

// Recorded GL calls as printed by FakeGL, compared whole.
typedef std::vector<std::string> Calls;

// Stands for a data pointer in expected upload calls.
struct PtrTag {};
const PtrTag kPtr{};
// glCall formats each argument through a glArg overload. This one makes kPtr print as "ptr",
// matching what calls() puts in place of real addresses.
std::string glArg(PtrTag) { return "ptr"; }

// Four bytes, little-endian, for building container headers in strings. For example, le32(124)
// gives 7C 00 00 00.
std::string le32(uint32_t v) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i) s[size_t(i)] = char(v >> (8 * i));
    return s;
}

// A decoder whose header and data sizes the test chooses.
struct FakeImage {
    // FakeDecoder reads these on every call, so a test sets fakeImage before a load. dataSize is
    // the byte count handed out and can be shorter or longer than width * height * bpp / 8.
    int width = 4, height = 4, bpp = 32;
    size_t dataSize = 64;
    bool mipmaps = false;
};
FakeImage fakeImage;
// Owns the bytes getImageData hands out. They stay valid until the next getImageData assigns the
// vector again.
std::vector<uint8_t> fakePixels;

class FakeDecoder : public ImageDecoder {
public:
    String getFormatName() override { return String("fake"); }
    int getInfo(int* first, int* w, int* h, int* bpp) override {
        *first = fakeImage.width * fakeImage.bpp / 8;
        *w = fakeImage.width;
        *h = fakeImage.height;
        *bpp = fakeImage.bpp;
        return 0;
    }
    int getImageData(void** data, size_t* size) override {
        // Every byte is 0x5a; only the count matters to the code under test.
        fakePixels.assign(fakeImage.dataSize, 0x5a);
        *data = fakePixels.data();
        *size = fakePixels.size();
        return 0;
    }
    bool hasMipmaps() override { return fakeImage.mipmaps; }
};
// Registered in useContext for data starting with "FAKE", so such a file decodes through
// FakeDecoder whatever its extension. The resource is ignored.
ImageDecoder* makeFakeDecoder(RefPtr<Resource>) { return new FakeDecoder(); }

class TextureFake : public ::testing::Test {
protected:
    // The default context is GL 4.1 with DXT1 as its only compression extension, which decides
    // which extensions the file search tries.
    void SetUp() override { useContext("4.1 fake", {"GL_EXT_texture_compression_dxt1"}); }
    void TearDown() override {
        // The texture is released while its context still exists, then the context is deleted and
        // the installed GL functions are reset.
        texture.reset();
        delete context;
        gl.reset();
    }
    // Releases the old texture before deleting the context. FakeGL::install gives a new recorder
    // whose version and extensions are set before GLStateImpl is built on them. Every context gets
    // the "world" package and the FAKE decoder. Calls and lookups made during this setup are
    // cleared, so expectations see only the test's own.
    void useContext(const char* version, std::vector<std::string> extensions) {
        texture.reset();
        delete context;
        FakeGL& fake = FakeGL::install();
        fake.version = version;
        fake.extensions = extensions;
        context = new GLStateImpl(true);
        system.pushPackage("world");
        system.registerImageDecoder(String("FAKE"), &makeFakeDecoder);
        fake.clearCalls();
        system.lookups.clear();
    }
    int load(const char* name, TextureFlags flags) {
        texture.reset();
        texture = RefPtr<Texture>(new Texture(context, GL_TEXTURE_2D));
        // Calls are cleared after the bind, so the recording holds only what createFromFile
        // issues. The return value is its result, 0 or -1.
        texture->bind(GL_TEXTURE0);
        FakeGL::instance().clearCalls();
        return Texture::createFromFile(&system, context, texture.get(), GL_TEXTURE_2D, String(name), flags);
    }
    // The calls starting with prefix; the recorder writes data pointers as
    // addresses, which are left out here ("ptr" in their place).
    Calls calls(const char* prefix) {
        Calls out = FakeGL::instance().callsStartingWith(prefix);
        for (std::string& c : out) {
            // Only uploads carry a data pointer, as their last argument. It is replaced by "ptr"
            // unless it begins with 0, so a null pointer stays visible.
            bool upload = c.compare(0, 12, "glTexImage2D") == 0 || c.compare(0, 22, "glCompressedTexImage2D") == 0;
            size_t comma = c.rfind(", ");
            if (upload && comma != std::string::npos && c.compare(comma + 2, 1, "0") != 0)
                c = c.substr(0, comma) + ", ptr)";
        }
        return out;
    }
    bool madeCheckerboard() {
        // The checkerboard is one 64x64 upload: 3553 is GL_TEXTURE_2D, 6407 is GL_RGB and 5121 is
        // GL_UNSIGNED_BYTE.
        return calls("glTexImage2D") == Calls{"glTexImage2D(3553, 0, 6407, 64, 64, 0, 6407, 5121, ptr)"};
    }

    kvtest::GLTestSystem system;
    GLStateImpl* context = nullptr;
    RefPtr<Texture> texture;
};

TEST_F(TextureFake, SearchTriesTheAllowedExtensionsInOrder) {
    // With flags 0 the search tries the name, then .qvz, then the .png again. With 0xF00 it adds
    // only the compressed formats the context offers, here .dds. With all four extensions the
    // order is atitc, pvr, pvrtv, pkm and dds before qvz. Only the part after the last dot
    // changes, so dir/a.b.png keeps "dir/a.b".
    EXPECT_EQ(load("a.png", 0), -1);
    EXPECT_EQ(system.lookups, (std::vector<std::string>{"a.png", "a.qvz", "a.png"}));
    system.lookups.clear();
    load("a.png", 0xF00);  // only DXT is offered by this context
    EXPECT_EQ(system.lookups, (std::vector<std::string>{"a.png", "a.dds", "a.qvz", "a.png"}));

    useContext("4.1 fake", {"GL_IMG_texture_compression_pvrtc", "GL_AMD_compressed_ATC_texture",
                            "GL_OES_compressed_ETC1_RGB8_texture", "GL_EXT_texture_compression_dxt1"});
    load("dir/a.b.png", 0xF00);
    EXPECT_EQ(system.lookups, (std::vector<std::string>{"dir/a.b.png", "dir/a.b.atitc", "dir/a.b.pvr", "dir/a.b.pvrtv",
                                                        "dir/a.b.pkm", "dir/a.b.dds", "dir/a.b.qvz", "dir/a.b.png"}));
}

TEST_F(TextureFake, CompressedReadersUploadWithTheirFormats) {
    useContext("4.1 fake", {"GL_IMG_texture_compression_pvrtc", "GL_AMD_compressed_ATC_texture",
                            "GL_OES_compressed_ETC1_RGB8_texture", "GL_EXT_texture_compression_dxt1"});
    // Header size 52, height and width 8, mip count 0, format word 25 and data length 32. Sixteen
    // zero bytes reach the alpha mask 0xff at 40, and two more words end the header at 52. The 32
    // data bytes are 8x8 at 4 bits a pixel.
    std::string pvrLegacy = le32(52) + le32(8) + le32(8) + le32(0) + le32(25) + le32(32) + std::string(16, '\0') +
                            le32(0xff) + le32(0) + le32(1) + std::string(32, 'x');
    // Version word, then zeros through the pixel format at 8, height and width 16 at 24 and 28,
    // zeros up to the level count 1 at 44, and metadata 0 at 48. The 64 data bytes are 16x16 at 2
    // bits a pixel.
    std::string pvr3 = le32(0x03525650) + le32(0) + le32(0) + le32(0) + std::string(8, '\0') + le32(16) + le32(16) +
                       std::string(12, '\0') + le32(1) + le32(0) + std::string(64, 'x');
    // 'A' at byte 5 gives alpha, the 4x4 sides sit at 8 and 12, and there is one 16-byte block.
    std::string atitc = std::string(5, '\0') + "A" + std::string(2, '\0') + le32(4) + le32(4) + std::string(16, 'x');
    // After "PKM 10" and two zero bytes, the sides are big-endian 8 and 8 at bytes 8 to 11. A
    // 16-byte header is followed by four 8-byte blocks for 8x8.
    std::string pkm = std::string("PKM 10") + std::string(2, '\0') + std::string("\x00\x08\x00\x08", 4) +
                      std::string(4, '\0') + std::string(32, 'x');
    struct Case {
        const char* file;
        std::string content;
        TextureFlags flags;
        std::string upload;
        bool alpha;
    } cases[] = {
        {"t.pvrtv", pvrLegacy, 0x100, glCall("glCompressedTexImage2D", GL_TEXTURE_2D, 0, 0x8C02, 8, 8, 0, 32, kPtr),
         true},
        {"t.pvr", pvr3, 0x100, glCall("glCompressedTexImage2D", GL_TEXTURE_2D, 0, 0x8C01, 16, 16, 0, 64, kPtr), false},
        {"t.atitc", atitc, 0x201, glCall("glCompressedTexImage2D", GL_TEXTURE_2D, 0, 0x8C93, 4, 4, 0, 16, kPtr), true},
        {"t.pkm", pkm, 0x400, glCall("glCompressedTexImage2D", GL_TEXTURE_2D, 0, 0x8D64, 8, 8, 0, 32, kPtr), false},
    };
    for (const Case& c : cases) {
        // Files are cleared so that t.png finds only this case's container. The texture keeps the
        // requested name, t.png.
        system.files.clear();
        system.add(c.file, c.content);
        EXPECT_EQ(load("t.png", c.flags), 0) << c.file;
        EXPECT_EQ(calls("glCompressedTexImage2D"), Calls{c.upload}) << c.file;
        EXPECT_EQ(texture->hasAlpha, c.alpha) << c.file;
        EXPECT_STREQ(texture->name.c_str(), "t.png");
    }
}

TEST_F(TextureFake, FailuresEndInTheCheckerboard) {
    // Magic, header size 124, flags 0, height 8 at 12 and width 0 at 16. Zeros reach DXT1 at 84,
    // more zeros reach 128, and one 32-byte data part follows.
    std::string ddsZeroWidth = "DDS " + le32(124) + le32(0) + le32(8) + le32(0) + std::string(64, '\0') + "DXT1" +
                               std::string(40, '\0') + std::string(32, 'x');
    system.add("tiny.png", "abc");
    system.add("flat.dds", ddsZeroWidth);
    struct Case {
        const char* name;
        TextureFlags flags;
        const char* line;
    } cases[] = {
        {"noextension", 0, "Failed to create texture noextension, creating default texture."},
        {".png", 0, "Failed to create texture .png, creating default texture."},
        {"gone.png", 0, "Failed to load texture file for \"gone.png\" (not found), creating default texture."},
        {"tiny.png", 0, "Failed to load texture tiny.png (too small), creating default texture."},
        {"flat.png", 0x800, "Failed to create texture flat.dds, creating default texture."},
    };
    for (const Case& c : cases) {
        // Every failure logs its line, makes the checkerboard upload and no compressed one, and
        // leaves width 64 and an empty name. tiny.png is 3 bytes. flat.png with 0x800 finds
        // flat.dds, whose zero width fails, and the log names the .dds.
        kvtest::StderrCapture capture;
        EXPECT_EQ(load(c.name, c.flags), -1) << c.name;
        EXPECT_NE(capture.text().find(c.line), std::string::npos) << capture.text();
        EXPECT_TRUE(madeCheckerboard()) << c.name;
        EXPECT_TRUE(calls("glCompressedTexImage2D").empty()) << c.name;
        EXPECT_EQ(texture->width, 64);
        EXPECT_TRUE(texture->name.isEmpty());
    }
}

TEST_F(TextureFake, DecodedMipChainStopsAtTheEndOfTheData) {
    // The data starts with "FAKE", so it goes through FakeDecoder.
    system.add("img.png", "FAKE and some bytes");
    // Four levels described, data for level 0 and a part of level 1.
    fakeImage = FakeImage{8, 8, 32, 8 * 8 * 4 + 20, true};
    // Level 0 is 8 * 8 * 4 = 256 bytes. Level 1 would need 64 more but only 20 remain, so there is
    // one upload and the min filter is plain GL_LINEAR. 10241 is GL_TEXTURE_MIN_FILTER.
    EXPECT_EQ(load("img.png", 0x10), 0);
    EXPECT_EQ(calls("glTexImage2D"),
              Calls{glCall("glTexImage2D", GL_TEXTURE_2D, 0, GL_RGBA, 8, 8, 0, GL_RGBA, GL_UNSIGNED_BYTE, kPtr)});
    EXPECT_EQ(calls("glTexParameteri(3553, 10241"),
              Calls{glCall("glTexParameteri", GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR)});

    // 256 + 64 + 16 + 4 = 340 bytes hold all four levels, 8x8 down to 1x1, so there are four
    // uploads.
    fakeImage = FakeImage{8, 8, 32, 8 * 8 * 4 + 16 * 4 + 4 * 4 + 4, true};
    EXPECT_EQ(load("img.png", 0x10), 0);
    EXPECT_EQ(calls("glTexImage2D").size(), 4u);

    // Less data than the image itself: refused, nothing read beyond it.
    fakeImage = FakeImage{8, 8, 32, 100, false};
    // 100 bytes is less than level 0's 256, so the load fails and ends in the checkerboard.
    EXPECT_EQ(load("img.png", 0x10), -1);
    EXPECT_TRUE(madeCheckerboard());
}

TEST_F(TextureFake, AlphaImagesOnCoreAndLegacyContexts) {
    system.add("glyph.png", "FAKE");
    // 3x3 at 8 bits is 9 bytes. On the 4.1 context the upload is GL_R8 from GL_RED, swizzled so
    // red samples as alpha and the colour channels as zero.
    fakeImage = FakeImage{3, 3, 8, 9, false};
    EXPECT_EQ(load("glyph.png", 0x80), 0);
    EXPECT_EQ(calls("glTexImage2D"),
              Calls{glCall("glTexImage2D", GL_TEXTURE_2D, 0, GL_R8, 3, 3, 0, GL_RED, GL_UNSIGNED_BYTE, kPtr)});
    // The prefix matches the four swizzle parameter enums, 36418 to 36421.
    EXPECT_EQ(calls("glTexParameteri(3553, 364"),  // the four swizzle parameters
              (Calls{glCall("glTexParameteri", GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_R, GL_ZERO),
                     glCall("glTexParameteri", GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_G, GL_ZERO),
                     glCall("glTexParameteri", GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_B, GL_ZERO),
                     glCall("glTexParameteri", GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_A, GL_RED)}));
    EXPECT_TRUE(texture->hasAlpha);

    // The legacy 2.1 context uploads GL_ALPHA directly and sets no swizzle.
    useContext("2.1 fake", {});
    system.add("glyph.png", "FAKE");
    EXPECT_EQ(load("glyph.png", 0x80), 0);
    EXPECT_EQ(calls("glTexImage2D"),
              Calls{glCall("glTexImage2D", GL_TEXTURE_2D, 0, GL_ALPHA, 3, 3, 0, GL_ALPHA, GL_UNSIGNED_BYTE, kPtr)});
    EXPECT_TRUE(calls("glTexParameteri(3553, 364").empty());
}

TEST_F(TextureFake, FlagsSetWrappingFiltersAndAnisotropy) {
    // Only this context offers anisotropic filtering. Calls come in order: wrap S and T (absent
    // with flags 0), mag filter, min filter, then the anisotropy float. The min filter is a mipmap
    // filter exactly in the cases passed mipmapped true.
    useContext("4.1 fake", {"GL_EXT_texture_filter_anisotropic"});
    struct Case {
        TextureFlags flags;
        bool mipmapped;
        Calls expected;
    } cases[] = {
        {0,
         false,
         {glCall("glTexParameteri", GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR),
          glCall("glTexParameteri", GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR)}},
        {0x100000,
         true,
         {glCall("glTexParameteri", GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE),
          glCall("glTexParameteri", GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE),
          glCall("glTexParameteri", GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR),
          glCall("glTexParameteri", GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR)}},
        {0x300000 | 0x1000 | 0x2000,
         true,
         {glCall("glTexParameteri", GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_MIRRORED_REPEAT),
          glCall("glTexParameteri", GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_MIRRORED_REPEAT),
          glCall("glTexParameteri", GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST),
          glCall("glTexParameteri", GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_NEAREST)}},
        {0x200000 | 0x1000 | 0x40000,
         false,
         {glCall("glTexParameteri", GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST),
          glCall("glTexParameteri", GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST),
          glCall("glTexParameterf", GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, 4.0f)}},
        {0x4000 | 0x1000,
         true,
         {glCall("glTexParameteri", GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST),
          glCall("glTexParameteri", GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST_MIPMAP_NEAREST)}},
    };
    for (const Case& c : cases) {
        // Cleared for each case, so an expectation holds only that applyFlags call's parameters.
        FakeGL::instance().clearCalls();
        Texture::applyFlags(context, GL_TEXTURE_2D, c.flags, c.mipmapped);
        EXPECT_EQ(FakeGL::instance().calls, c.expected) << std::hex << c.flags;
    }
    // A cube face sets the parameters of the cube map.
    FakeGL::instance().clearCalls();
    // A face target sets its parameters on GL_TEXTURE_CUBE_MAP, and only the first call is
    // compared.
    Texture::applyFlags(context, GL_TEXTURE_CUBE_MAP_NEGATIVE_Z, 0, false);
    EXPECT_EQ(FakeGL::instance().calls[0],
              glCall("glTexParameteri", GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAG_FILTER, GL_LINEAR));
}

TEST_F(TextureFake, BindingGoesThroughTheContextRecords) {
    RefPtr<Texture> t(new Texture(context, GL_TEXTURE_2D));
    // The name is set so that it shows in the command log entry.
    t->name = String("stone.png");
    context->enableLog();
    FakeGL::instance().clearCalls();
    t->bind(GL_TEXTURE0);
    // The second bind to unit 0 reaches GL no more, because the context has recorded the binding.
    // Unit 2 needs glActiveTexture again.
    t->bind(GL_TEXTURE0);
    EXPECT_EQ(FakeGL::instance().calls,
              (Calls{glCall("glActiveTexture", GL_TEXTURE0), glCall("glBindTexture", GL_TEXTURE_2D, t->glName())}));
    FakeGL::instance().clearCalls();
    t->bind(GL_TEXTURE0 + 2);
    EXPECT_EQ(FakeGL::instance().calls,
              (Calls{glCall("glActiveTexture", GL_TEXTURE0 + 2), glCall("glBindTexture", GL_TEXTURE_2D, t->glName())}));
    // The log holds the two binds that reached GL. Entry 1 shows unit 2, the GL name and the
    // texture's name.
    ASSERT_EQ(context->getCommandLog().size(), 2u);
    EXPECT_EQ(std::string(context->getCommandLog()[1].c_str()),
              " glBindTexture([unit 2] " + std::to_string(t->glName()) + " [stone.png])");
    // A deleted texture leaves the records: GL may give its name out again.
    GLuint name = t->glName();
    t.reset();
    EXPECT_EQ(context->getTextureBinding(GL_TEXTURE_2D, GL_TEXTURE0 + 2), 0u);
    EXPECT_EQ(FakeGL::instance().callsStartingWith("glDeleteTextures"), Calls{glCall("glDeleteTextures", 1, name)});
}

TEST_F(TextureFake, CubeMapNeedsADot) {
    kvtest::StderrCapture capture;
    // "sky" has no dot, so the call logs, uploads nothing, and still returns a texture whose
    // target is the cube map.
    RefPtr<Texture> cube(Texture::createCubeFromFile(&system, context, String("sky"), 0));
    EXPECT_NE(capture.text().find("Texture::createCubeFromFile Incorrect naming of cube map, need a dot (sky is bad)"),
              std::string::npos);
    EXPECT_TRUE(calls("glTexImage2D").empty());
    EXPECT_EQ(cube->target, GLenum(GL_TEXTURE_CUBE_MAP));
}

}  // namespace

namespace {

using kvtest::makeScriptedTextService;
using kvtest::textScript;

// Records what the text path hands to the System's own text drawing.
class TextDrawingSystem : public kvtest::GLTestSystem {
public:
    // Counts the calls and flattens every argument into one string, using offsets[1] or -1 when
    // offsets is null. It reports a 40x12 image without drawing.
    int richCalls = 0;
    std::string richArgs;
    int drawRichTextToTexture(int pixelFormat, int pixelType, const String& text, const String& font, int size,
                              float scale, uint32_t colour, const float* offsets, int flags, bool wrap, int maxWidth,
                              int maxHeight, int* width, int* height) override {
        ++richCalls;
        richArgs = std::to_string(pixelFormat) + " " + std::to_string(pixelType) + " " + text.c_str() + " " +
                   font.c_str() + " " + std::to_string(size) + " " + std::to_string(scale) + " " +
                   std::to_string(colour) + " " + std::to_string(offsets ? offsets[1] : -1.0f) + " " +
                   std::to_string(flags) + " " + std::to_string(wrap) + " " + std::to_string(maxWidth) + " " +
                   std::to_string(maxHeight);
        *width = 40;
        *height = 12;
        return 0;
    }
};

TEST(TextureText, ServiceImageIsUploadedElseTheSystemDraws) {
    // No fixture here: a new 4.1 recorder, a context, and the scripted text service under
    // "coretext". Whether the profile is core decides which alpha format the service's image is
    // uploaded with.
    FakeGL& fake = FakeGL::install();
    fake.version = "4.1 fake";
    GLStateImpl* context = new GLStateImpl(true);
    TextDrawingSystem system;
    system.registerService(String("coretext"), &makeScriptedTextService);
    const bool core = context->getCapabilities().coreProfile;
    const float offsets[2] = {0.5f, 0.25f};

    struct Case {
        GLenum pixelFormat;
        const char* font;
        int serviceWidth, serviceHeight;
        int width, height;  // stored in the texture
        bool serviceAsked, systemDraws;
        std::string upload;  // the glTexImage2D call, when the service's image is uploaded
    };
    // GL_RED on a core profile, GL_ALPHA otherwise, as for alpha images loaded from files.
    const std::string alpha = std::to_string(core ? GL_RED : GL_ALPHA);
    const Case cases[] = {
        {GL_ALPHA, "Sans", 3, 2, 3, 2, true, false,
         "glTexImage2D(3553, 0, " + alpha + ", 3, 2, 0, " + alpha + ", 5121, ptr)"},
        {GL_RGBA, "Sans", 5, 1, 5, 1, true, false, "glTexImage2D(3553, 0, 6408, 5, 1, 0, 6408, 5121, ptr)"},
        {GL_RGBA, "Sans", 0, 0, 40, 12, true, true, ""},  // the service draws nothing
        {GL_RGBA, "", 5, 1, 40, 12, false, true, ""},     // no font name: the service is not asked
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.upload + " font '" + c.font + "'");
        // The script is reset for each case. The texture's system and pixelFormat are set
        // directly, without a load.
        textScript() = kvtest::TextServiceScript();
        textScript().width = c.serviceWidth;
        textScript().height = c.serviceHeight;
        system.richCalls = 0;
        RefPtr<Texture> texture(new Texture(context, GL_TEXTURE_2D));
        texture->system = &system;
        texture->pixelFormat = c.pixelFormat;
        fake.clearCalls();
        int w = -1, h = -1;
        // Arguments: size 20, colour 0x11223344, offsets, scale 2, flags 3, wrap true, out width
        // and height, then a maximum of 100 by 50.
        texture->renderText(String("<b>hi</b>"), String(c.font), 20, 0x11223344u, offsets, 2.0f, 3, true, &w, &h, 100,
                            50);
        // When the service draws 0x0, or is not asked because the font is empty, the System's
        // 40x12 is what is returned and stored.
        EXPECT_EQ(w, c.width);
        EXPECT_EQ(h, c.height);
        EXPECT_EQ(texture->width, c.width);
        EXPECT_EQ(texture->height, c.height);
        EXPECT_EQ(textScript().calls, c.serviceAsked ? 1 : 0);
        EXPECT_EQ(system.richCalls, c.systemDraws ? 1 : 0);
        if (c.serviceAsked) {
            EXPECT_EQ(textScript().lastText, "<b>hi</b>");
            EXPECT_EQ(textScript().lastRequest.fontName, String(c.font));
            EXPECT_EQ(textScript().lastRequest.size, 20);
            EXPECT_EQ(textScript().lastRequest.colour, 0x11223344u);
            EXPECT_EQ(textScript().lastRequest.offsets[1], 0.25f);
            EXPECT_EQ(textScript().lastRequest.maxHeight, 50);
        }
        if (c.systemDraws) {
            // 6408 is GL_RGBA and 5121 GL_UNSIGNED_BYTE. 287454020 is 0x11223344 in decimal, and
            // 2.000000 and 0.250000 are std::to_string's float output. Then come flags 3, wrap 1,
            // and 100 and 50.
            EXPECT_EQ(system.richArgs,
                      "6408 5121 <b>hi</b> " + std::string(c.font) + " 20 2.000000 287454020 0.250000 3 1 100 50");
        }
        Calls uploads = fake.callsStartingWith("glTexImage2D");
        // Unlike the fixture's calls(), every upload's last argument becomes "ptr" here.
        for (std::string& u : uploads) u = u.substr(0, u.rfind(", ")) + ", ptr)";
        EXPECT_EQ(uploads, c.upload.empty() ? Calls{} : Calls{c.upload});
        // The script's alpha or RGBA drawing is expected to match the texture's pixelFormat, and
        // only when the service's image was uploaded.
        EXPECT_EQ(textScript().drewAlpha, !c.upload.empty() && c.pixelFormat == GL_ALPHA);
        EXPECT_EQ(textScript().drewRGBA, !c.upload.empty() && c.pixelFormat == GL_RGBA);
    }
    // Without a fixture the context is deleted here, before the GL functions it uses are reset.
    delete context;
    gl.reset();
}

}  // namespace
