/*
 * Checks PNGDecoder on the PngSuite images below tests/data: every header must be read, 8-bit
 * grey, RGB and RGBA images must give the bytes libpng's simplified reader gives, other layouts
 * must be refused and the broken files must fail. Further tests cut a file short, give a chunk a
 * length past the file's end, and call getImageData before getInfo. Every decode goes through
 * decode, which captures standard error so each failure is checked to name the resource.
 */
#include <gtest/gtest.h>

#include <dirent.h>
#include <png.h>
#include <sys/resource.h>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "system/MemResource.h"
#include "system/PNGDecoder.h"

namespace {

// info and data start at 1, neither the 0 of success nor the -1 of failure, so a step never
// reached shows as such.
struct Decoded {
    int info = 1, data = 1;
    int width = 0, height = 0, bpp = 0;
    std::string pixels;
    std::string log;
};

Decoded decode(const std::string& file, const std::string& name) {
    Decoded d;
    kvtest::StderrCapture cap;
    {
        RefPtr<Resource> res(new MemResource("p", "f", name.c_str(), reinterpret_cast<const uint8_t*>(file.data()), 0,
                                             file.size(), false));
        PNGDecoder dec(res);
        EXPECT_FALSE(dec.hasMipmaps());
        d.info = dec.getInfo(nullptr, &d.width, &d.height, &d.bpp);
        if (d.info == 0) {
            void* px = nullptr;
            size_t n = 0;
            d.data = dec.getImageData(&px, &n);
            if (d.data == 0) d.pixels.assign(static_cast<const char*>(px), n);
        }
    }
    d.log = cap.text();
    return d;
}

// The file without its colour-space chunks (gAMA, cHRM, sRGB, iCCP) and
// its transparency chunk (tRNS): the simplified reader would otherwise
// convert the pixels to sRGB or composite them, and the decoder hands them
// out as stored.
std::string withoutColourSpace(const std::string& file) {
    std::string out = file.substr(0, 8);
    size_t p = 8;
    // A chunk is a 4-byte big-endian length, a 4-byte type, the data and a 4-byte CRC, hence 12 +
    // len; copying stops at a chunk that runs past the file's end.
    while (p + 12 <= file.size()) {
        const unsigned char* b = reinterpret_cast<const unsigned char*>(file.data()) + p;
        size_t len = (size_t(b[0]) << 24) | (size_t(b[1]) << 16) | (size_t(b[2]) << 8) | b[3];
        std::string type = file.substr(p + 4, 4);
        if (p + 12 + len > file.size()) break;
        if (type != "gAMA" && type != "cHRM" && type != "sRGB" && type != "iCCP" && type != "tRNS")
            out += file.substr(p, 12 + len);
        p += 12 + len;
    }
    return out;
}

// The same pixels through libpng's simplified reader, in the given format.
std::string reference(const std::string& original, png_uint_32 format) {
    std::string file = withoutColourSpace(original);
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    // The markers never equal real pixels, so the comparison fails.
    if (!png_image_begin_read_from_memory(&image, file.data(), file.size())) return "<begin failed>";
    image.format = format;
    std::string out(PNG_IMAGE_SIZE(image), '\0');
    if (!png_image_finish_read(&image, nullptr, &out[0], 0, nullptr)) return "<finish failed>";
    return out;
}

std::vector<std::string> suiteFiles() {
    std::vector<std::string> names;
    std::string dir = kvtest::dataPath("pngsuite");
    DIR* d = opendir(dir.c_str());
    if (!d) return names;
    while (dirent* e = readdir(d)) {
        std::string n = e->d_name;
        // Only names with an 8-character stem, as in the suite, are taken; "." and ".." fall out.
        if (n.size() == 12 && n.compare(8, 4, ".png") == 0) names.push_back(n);
    }
    closedir(d);
    return names;
}

// Suite names spell the colour type and depth: basn6a08 is type 6, 8 bits.
TEST(PNGDecoder, EverySuiteImage) {
    std::vector<std::string> files = suiteFiles();
    ASSERT_GT(files.size(), 150u);
    int decoded = 0, refused = 0, corrupt = 0;
    for (const std::string& n : files) {
        std::string file = kvtest::readFile(kvtest::dataPath("pngsuite/" + n));
        Decoded d = decode(file, n);
        // Names starting with x are the suite's broken files: either step may refuse them, but the
        // log must name the file.
        if (n[0] == 'x') {
            EXPECT_TRUE(d.info == -1 || d.data == -1) << n;
            EXPECT_TRUE(d.pixels.empty()) << n;
            EXPECT_NE(d.log.find(n), std::string::npos) << n << ": " << d.log;
            ++corrupt;
            continue;
        }
        ASSERT_EQ(d.info, 0) << n << ": " << d.log;
        int type = n[4] - '0';
        int depth = std::stoi(n.substr(6, 2));
        // Type 3, palette, counts one channel, so basn3p04 must report 4 bits per pixel, and
        // basn6a08, four channels of 8 bits, 32.
        int channels = type == 2 ? 3 : type == 4 ? 2 : type == 6 ? 4 : 1;
        EXPECT_EQ(d.bpp, channels * depth) << n;
        // getInfo accepts every layout, but getImageData only 8-bit grey, RGB and RGBA; everything
        // else, 16-bit and palette included, must give -1.
        bool taken = depth == 8 && (type == 0 || type == 2 || type == 6);
        if (!taken) {
            EXPECT_EQ(d.data, -1) << n;
            ++refused;
            continue;
        }
        ASSERT_EQ(d.data, 0) << n << ": " << d.log;
        png_uint_32 format = type == 0 ? PNG_FORMAT_GRAY : type == 2 ? PNG_FORMAT_RGB : PNG_FORMAT_RGBA;
        EXPECT_EQ(d.pixels.size(), size_t(d.width) * d.height * channels) << n;
        EXPECT_TRUE(d.pixels == reference(file, format)) << n;
        ++decoded;
    }
    EXPECT_GT(decoded, 20);
    EXPECT_GT(refused, 50);
    EXPECT_EQ(corrupt, 14);
}

TEST(PNGDecoder, InterlacedMatchesPlain) {
    // Each basi file is the interlaced form of the basn image named beside it, so the decoded
    // bytes must match.
    const char* pairs[][2] = {{"basi6a08", "basn6a08"}, {"basi2c08", "basn2c08"}, {"basi0g08", "basn0g08"}};
    for (auto& p : pairs) {
        Decoded a = decode(kvtest::readFile(kvtest::dataPath(std::string("pngsuite/") + p[0] + ".png")), p[0]);
        Decoded b = decode(kvtest::readFile(kvtest::dataPath(std::string("pngsuite/") + p[1] + ".png")), p[1]);
        ASSERT_EQ(a.data, 0) << p[0];
        EXPECT_TRUE(a.pixels == b.pixels) << p[0];
    }
}

TEST(PNGDecoder, TruncatedFilesFailAtEveryLength) {
    std::string file = kvtest::readFile(kvtest::dataPath("pngsuite/basn6a08.png"));
    // Every seventh length from 0, the empty file included, must fail without pixels and with the
    // name in the log.
    for (size_t cut = 0; cut < file.size(); cut += 7) {
        Decoded d = decode(file.substr(0, cut), "cut.png");
        EXPECT_TRUE(d.info == -1 || d.data == -1) << cut;
        EXPECT_TRUE(d.pixels.empty()) << cut;
        EXPECT_NE(d.log.find("cut.png"), std::string::npos) << cut;
    }
}

// Peak resident memory of the process so far, in megabytes.
long peakMegabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // On Linux ru_maxrss is in kilobytes; being the high-water mark, it shows how far one decode
    // raised the peak.
    return usage.ru_maxrss / 1024;
}

// A chunk that claims far more bytes than the file holds fails at the end
// of the data without libpng first allocating and zeroing the claimed
// length (about 2 GB here): ancillary chunks that libpng buffers whole,
// after a valid header.
TEST(PNGDecoder, ChunkLongerThanTheFileTakesNoMemory) {
    const unsigned char header[] = {0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00,
                                    0x0d, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00,
                                    0x00, 0x01, 0x01, 0x03, 0x00, 0x00, 0x01, 0x52, 0xdc, 0x66, 0x5c};
    for (const char* type : {"sPLT", "tEXt", "zTXt", "iTXt", "pCAL", "sCAL", "iCCP"}) {
        SCOPED_TRACE(type);
        std::string file(reinterpret_cast<const char*>(header), sizeof header);
        // The file ends right after the four length bytes and the type, so the chunk carries
        // neither data nor CRC.
        file += std::string("\x73\x73\x73\x73", 4) + type;
        long before = peakMegabytes();
        Decoded d = decode(file, "claim.png");
        EXPECT_EQ(d.info, -1);
        EXPECT_NE(d.log.find("claim.png: read past the end of the data"), std::string::npos) << d.log;
        // Growth of 64 MB or more counts as the claimed length having been allocated.
        EXPECT_LT(peakMegabytes() - before, 64);
    }
}

TEST(PNGDecoder, ImageDataWithoutHeaderFails) {
    std::string file = kvtest::readFile(kvtest::dataPath("pngsuite/basn6a08.png"));
    RefPtr<Resource> res(
        new MemResource("p", "f", "n", reinterpret_cast<const uint8_t*>(file.data()), 0, file.size(), false));
    PNGDecoder dec(res);
    void* px = nullptr;
    size_t n = 0;
    // getInfo was never called, so the header has not been read.
    EXPECT_EQ(dec.getImageData(&px, &n), -1);
    EXPECT_EQ(dec.getFormatName(), "PNG");
}

}  // namespace
