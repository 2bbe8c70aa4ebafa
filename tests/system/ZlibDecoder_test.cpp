/*
 * Checks the image decoder for the QV container versions 1 to 4 against payloads that zlib
 * compresses on the spot. Each test builds a file in memory as magic, format, width and height,
 * then a gzip or zlib stream. The decode helper runs getInfo, then getImageData only if getInfo
 * returned 0, then hasMipmaps, and it captures whatever the decoder writes to stderr. The tests
 * check the pixels and header fields, the failures on broken files with their log text, and which
 * magic the system's registry maps to which version.
 */
#include <gtest/gtest.h>

#include <zlib.h>
#include <cstring>
#include <string>

#include "TestSupport.h"
#include "system/MemResource.h"
#include "system/System.h"
#include "system/ZlibDecoder.h"

namespace {

// Deflates bytes as a gzip (RFC 1952) or zlib (RFC 1950) stream.
std::string deflateBytes(const std::string& raw, bool gzip) {
    // Window bits of 31 (15 plus 16) ask deflateInit2 for a gzip wrapper, and 15 asks for a zlib
    // wrapper. Level 6 and memory level 8 are ordinary settings.
    z_stream z;
    std::memset(&z, 0, sizeof z);
    deflateInit2(&z, 6, Z_DEFLATED, gzip ? 31 : 15, 8, Z_DEFAULT_STRATEGY);
    // The buffer holds deflateBound bytes plus 64 spare, so the single Z_FINISH call below can
    // write the whole stream. The string is then cut back to total_out.
    std::string out(deflateBound(&z, raw.size()) + 64, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(raw.data()));
    z.avail_in = uInt(raw.size());
    z.next_out = reinterpret_cast<Bytef*>(&out[0]);
    z.avail_out = uInt(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

std::string pattern(size_t n) {
    std::string s(n, '\0');
    // Byte i is (7i + i/251) mod 256, so i=1 gives 7 and i=251 gives 1758 mod 256 = 222. The i/251
    // term breaks the plain 256-byte period, which makes a shifted or misplaced block show up as a
    // mismatch.
    for (size_t i = 0; i < n; ++i) s[i] = char((i * 7 + i / 251) & 0xff);
    return s;
}

// A file of version 2 to 4: magic, format, width and height in hex.
std::string container(const char* magic, const char* format, const char* w, const char* h, const std::string& payload) {
    // std::string(magic, 4) takes exactly four bytes. With four-character format, width and height
    // fields, the header comes to the 16 bytes the failure tests name.
    return std::string(magic, 4) + format + w + h + payload;
}

struct Decoded {
    // These default to 1, not 0, so a call that never ran can't be taken for a success (0). The
    // pixels stay empty unless getImageData returned 0.
    int info = 1, data = 1;
    int width = 0, height = 0, bpp = 0, first = 0;
    bool mips = false;
    std::string pixels;
    std::string log;
};

Decoded decode(const std::string& file, int version) {
    Decoded d;
    kvtest::StderrCapture cap;
    {
        RefPtr<Resource> res(
            new MemResource("p", "f", "img.qvz", reinterpret_cast<const uint8_t*>(file.data()), 0, file.size(), false));
        ZlibDecoder dec(res, version);
        d.info = dec.getInfo(&d.first, &d.width, &d.height, &d.bpp);
        if (d.info == 0) {
            void* px = nullptr;
            size_t n = 0;
            d.data = dec.getImageData(&px, &n);
            if (d.data == 0) d.pixels.assign(static_cast<const char*>(px), n);
        }
        d.mips = dec.hasMipmaps();
    }
    d.log = cap.text();
    return d;
}

TEST(ZlibDecoder, MipLevelsOfASquareImage) {
    // A 256x256 image at 4 bytes per pixel is 262144 bytes. The smaller levels add
    // 4*(128²+64²+…+1²) = 87380, for 349524 in all.
    const size_t withLevels = 262144 + 87380;
    std::string raw = pattern(withLevels);
    // Uppercase "QV2Z" is expected to report mipmaps, and lowercase "QV2z" in the next case, with
    // only level 0, is expected not to.
    Decoded a = decode(container("QV2Z", "8888", "0100", "0100", deflateBytes(raw, true)), 2);
    ASSERT_EQ(a.data, 0) << a.log;
    EXPECT_EQ(a.pixels.size(), 349524u);
    EXPECT_EQ(a.pixels, raw);
    EXPECT_TRUE(a.mips);
    std::string level0 = pattern(262144);
    Decoded b = decode(container("QV2z", "8888", "0100", "0100", deflateBytes(level0, true)), 2);
    ASSERT_EQ(b.data, 0) << b.log;
    EXPECT_EQ(b.pixels, level0);
    EXPECT_FALSE(b.mips);
    // 6 x 6 adds the levels 3 and 1.
    std::string six = pattern(36 + 9 + 1);
    // Format "___8" is one byte per pixel, so the levels are 36, 9 and 1. Version 4 takes a zlib
    // stream, not gzip.
    Decoded c = decode(container("QV4Z", "___8", "0006", "0006", deflateBytes(six, false)), 4);
    ASSERT_EQ(c.data, 0) << c.log;
    EXPECT_EQ(c.pixels, six);
}

TEST(ZlibDecoder, HeaderFields) {
    // Version 1 is magic plus an 8-byte format name plus two binary 16-bit sizes. The bytes 01 00
    // and 00 80 read high byte first give 256 by 128.
    std::string v1 = std::string("QV1Z") + "_RGB_565" + std::string("\x01\x00\x00\x80", 4) +
                     deflateBytes(pattern(256 * 128 * 2), true);
    Decoded a = decode(v1, 1);
    EXPECT_EQ(a.data, 0) << a.log;
    EXPECT_EQ(a.width, 256);
    EXPECT_EQ(a.height, 128);
    EXPECT_EQ(a.bpp, 16);
    EXPECT_FALSE(a.mips);
    // The hex fields 0100 and 0040 give 256 by 64.
    Decoded b = decode(container("QV3Z", "_888", "0100", "0040", deflateBytes(pattern(256 * 64 * 3), false)), 3);
    EXPECT_EQ(b.data, 0) << b.log;
    EXPECT_EQ(b.width, 256);
    EXPECT_EQ(b.height, 64);
    Decoded c = decode(container("QV4z", "_888", "000a", "0002", deflateBytes(pattern(60), false)), 4);
    // The 10x2 "_888" image has 60 bytes of payload. The value expected in first equals 10 pixels
    // times 3 bytes, 30.
    EXPECT_EQ(c.first, 30);
    RefPtr<Resource> res(
        new MemResource("p", "f", "n", reinterpret_cast<const uint8_t*>(v1.data()), 0, v1.size(), false));
    EXPECT_EQ(ZlibDecoder(res, 1).getFormatName(), "QVZ16");
}

struct FailCase {
    const char* what;
    std::string file;
    int version;
    // -1 covers files refused from the header alone.
    int expectInfo;  // 0 or -1
    // This is only compared when getInfo returned 0.
    int expectData;  // when getInfo succeeds
    const char* logText;
};

TEST(ZlibDecoder, BrokenFilesFailCleanly) {
    std::string px = pattern(4 * 4 * 4);
    // Each wrong-wrapper case passes getInfo, which reads only the header, and fails in inflate
    // with Z_DATA_ERROR. Each size mismatch also passes getInfo: 4x8x4 wants 128 bytes but gets
    // 64, 4x2x4 wants 32 but gets 64, and ffff by ffff asks for far more than the payload holds.
    // Unknown formats, negative sizes and a magic whose digit differs from the given version are
    // refused at getInfo.
    const FailCase cases[] = {
        {"gzip expected, zlib given", container("QV2z", "8888", "0004", "0004", deflateBytes(px, false)), 2, 0,
         Z_DATA_ERROR, "not a valid gzip stream"},
        {"zlib expected, gzip given", container("QV3Z", "8888", "0004", "0004", deflateBytes(px, true)), 3, 0,
         Z_DATA_ERROR, "not a valid zlib stream"},
        {"shorter than the header", std::string("QV2z8888"), 2, -1, 0, "shorter than its 16-byte header"},
        {"empty file", std::string(), 3, -1, 0, "shorter than its 16-byte header"},
        {"huge size, tiny payload", container("QV4z", "8888", "ffff", "ffff", deflateBytes(px, false)), 4, 0, -1,
         "more than its"},
        {"payload ends early", container("QV4z", "8888", "0004", "0008", deflateBytes(px, false)), 4, 0, -1,
         "DecoderZlib.getImageData error."},
        {"payload too long", container("QV4z", "8888", "0004", "0002", deflateBytes(px, false)), 4, 0, -1,
         "DecoderZlib.getImageData error."},
        {"payload cut", container("QV4z", "8888", "0004", "0004", deflateBytes(px, false).substr(0, 10)), 4, 0, -1,
         "DecoderZlib.getImageData error."},
        {"unknown format", container("QV4z", "9999", "0004", "0004", deflateBytes(px, false)), 4, -1, 0,
         "ZlibDecoder unknown format \"9999\""},
        {"unknown format, empty payload", container("QV4z", "9999", "0004", "0004", deflateBytes("", false)), 4, -1, 0,
         "has an unknown pixel format, refused"},
        {"negative width", container("QV4z", "8888", "-004", "0004", deflateBytes(px, false)), 4, -1, 0,
         "no usable size"},
        {"version digit mismatch", container("QV4z", "8888", "0004", "0004", deflateBytes(px, false)), 3, -1, 0,
         "no usable size"},
    };
    // Every case must leave the pixels empty and put its logText somewhere in the captured stderr.
    for (const FailCase& c : cases) {
        Decoded d = decode(c.file, c.version);
        EXPECT_EQ(d.info, c.expectInfo) << c.what;
        if (d.info == 0) {
            EXPECT_EQ(d.data, c.expectData) << c.what;
        }
        EXPECT_TRUE(d.pixels.empty()) << c.what;
        EXPECT_NE(d.log.find(c.logText), std::string::npos) << c.what << ": " << d.log;
    }
}

// A System whose lookups all return null or do nothing, so only what registerZlibDecoders adds to
// it is exercised.
class BareSystem : public System {
public:
    Profiler* getProfiler() override { return nullptr; }
    PropertyTable* getVariables() override { return nullptr; }
    RefPtr<Resource> getResource(const String&, const String&) override { return RefPtr<Resource>(); }
    void addResourcePackage(const String&, const String&) override {}
    void removeResourcePackage(const String&) override {}
    void addSearchPackage(const String&) override {}
};

TEST(ZlibDecoder, RegisteredMagicsSelectTheirVersion) {
    BareSystem sys;
    registerZlibDecoders(&sys);
    const char* magics[] = {"QV1Z", "QV2z", "QV2Z", "QV3Z", "QV4z", "QV4Z"};
    const char* formats[] = {"_RGB_888", "_888", "_888", "_888", "_888", "_888"};
    // Versions 1 and 2 take gzip and versions 3 and 4 take zlib, as in the other tests.
    const bool gzip[] = {true, true, true, false, false, false};
    for (int i = 0; i < 6; ++i) {
        std::string header = std::string(magics[i], 4) + formats[i];
        // Version 1 stores 2 by 1 as the binary bytes 00 02 00 01, and the others as the hex text
        // "0002" "0001". At 3 bytes per pixel this gives 6 bytes of pixels.
        header += i == 0 ? std::string("\x00\x02\x00\x01", 4) : std::string("00020001");
        std::string file = header + deflateBytes(pattern(6), gzip[i]);
        RefPtr<Resource> res(
            new MemResource("p", "f", "n", reinterpret_cast<const uint8_t*>(file.data()), 0, file.size(), false));
        // createImageDecoder returns a heap object that this loop deletes itself.
        ImageDecoder* dec = sys.createImageDecoder(imageMagic(res->getData(), res->getSize()), res);
        ASSERT_NE(dec, nullptr) << magics[i];
        void* px;
        size_t n;
        int w, h, bpp;
        // A null first pointer must be accepted by getInfo.
        EXPECT_EQ(dec->getInfo(nullptr, &w, &h, &bpp), 0) << magics[i];
        EXPECT_EQ(dec->getImageData(&px, &n), 0) << magics[i];
        EXPECT_EQ(n, 6u);
        delete dec;
    }
    // No decoder is registered for version 5, so no decoder is made, even with an empty resource.
    EXPECT_EQ(sys.createImageDecoder("QV5Z", RefPtr<Resource>()), nullptr);
}

}  // namespace
