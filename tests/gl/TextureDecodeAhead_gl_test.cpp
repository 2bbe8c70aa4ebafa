// Images decoded ahead on another thread and loaded through the context's
// texture cache on a real Mesa context: the load uploads the pixels decoded
// ahead (read back with glGetTexImage) without decoding the file again; a
// load before the decode has finished, or a second load, decodes the file
// itself.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "GLContextFixture.h"
#include "gl/GLFunctions.h"
#include "gl/Texture.h"
#include "gl/TextureDecodeAhead.h"
#include "system/PNGDecoder.h"

namespace {

typedef std::vector<uint8_t> Pixels;

// The PNG decoders made, counted (the factory is a plain function).
int decodersMade = 0;
ImageDecoder* countedPng(RefPtr<Resource> resource) {
    ++decodersMade;
    return new PNGDecoder(resource);
}

class DecodeAheadOnContext : public kvtest::GLContextFixture {
protected:
    void SetUp() override {
        kvtest::GLContextFixture::SetUp();
        if (HasFatalFailure()) return;
        system.addData("textures/rgb3x2.png", "textures/rgb3x2.png");
        system.addData("textures/rgba2x2.png", "textures/rgba2x2.png");
        system.registerImageDecoder(String("\x89PNG"), countedPng);
        decodersMade = 0;
    }

    Pixels read(const RefPtr<Texture>& texture, int w, int h) {
        texture->bind(GL_TEXTURE0);
        Pixels out(size_t(w * h * 4), 0xEE);
        gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
        gl.GetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
        return out;
    }
};

const Pixels kRgb3x2 = {255, 0,   0,   255, 0, 255, 0, 255, 0,   0,   255, 255,
                        255, 255, 255, 255, 0, 0,   0, 255, 128, 128, 128, 255};
const Pixels kRgba2x2 = {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 64, 255, 255, 0, 0};

TEST_F(DecodeAheadOnContext, LoadsTakeWhatWasDecodedAheadOnce) {
    const struct {
        const char* name;
        bool decodeFirst;
        // Decoders made by the end: one for each file added, one more for
        // each load that decodes by itself.
        int decodersAfterLoad;
        int decodersAfterSecondLoad;
    } cases[] = {
        {"decoded on another thread before the load", true, 2, 3},
        {"loaded before the decode", false, 4, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        decodersMade = 0;
        context->unloadPackage(String("world"));
        TextureDecodeAhead ahead;
        ahead.add(&system, context.get(), String("rgb3x2.png"), 0x10);
        ahead.add(&system, context.get(), String("rgba2x2.png"), 0x10);
        // A missing file is left to its load.
        ahead.add(&system, context.get(), String("missing.png"), 0x10);
        EXPECT_EQ(ahead.size(), 2u);
        if (c.decodeFirst) {
            std::thread worker([&ahead]() { ahead.decode(); });
            worker.join();
            EXPECT_TRUE(ahead.decoded());
        }
        RefPtr<Texture> rgb = context->loadTexture(&system, String("rgb3x2.png"), 0x10, String());
        RefPtr<Texture> rgba = context->loadTexture(&system, String("rgba2x2.png"), 0x10, String());
        EXPECT_EQ(decodersMade, c.decodersAfterLoad);
        EXPECT_EQ(rgb->width, 3);
        EXPECT_EQ(rgb->height, 2);
        EXPECT_FALSE(rgb->hasAlpha);
        EXPECT_TRUE(rgba->hasAlpha);
        EXPECT_EQ(read(rgb, 3, 2), kRgb3x2);
        EXPECT_EQ(read(rgba, 2, 2), kRgba2x2);
        // The pixels went with the first load: loading again decodes.
        context->unloadPackage(String("world"));
        RefPtr<Texture> again = context->loadTexture(&system, String("rgb3x2.png"), 0x10, String());
        EXPECT_EQ(decodersMade, c.decodersAfterSecondLoad);
        EXPECT_EQ(read(again, 3, 2), kRgb3x2);
        if (!c.decodeFirst) ahead.decode();
    }
}

}  // namespace
