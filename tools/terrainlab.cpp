// terrainlab: builds one level of the fractal terrain without GL and prints
// what it is made of; see usage() for the switches and the output.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Graphics/FractalHeightfield.h"
#include "Graphics/Heightfield.h"
#include "Graphics/TerrainXL.h"
#include "Vector"
#include "system/PNGEncoder.h"

namespace {

// Returns status, so callers can print and exit in one step with return usage(stream, code).
int usage(FILE* out, int status) {
    std::fprintf(out,
                 "usage: terrainlab --level L [options]\n"
                 "Builds level L (1-12) of the fractal terrain as the terrain does, without GL,\n"
                 "and prints its heights, its patch mesh and the memory they take.\n"
                 "  --level L        the level: 2^L + 1 heights per side\n"
                 "  --mode M         the program mode of the patch mesh (2 flat, 4 shaded; default 4)\n"
                 "  --at X,Y         print the world height at the point X,Y\n"
                 "  --texture FILE   write the baked height texture (RGBA: normal x and y, height\n"
                 "                   as two bytes) as a PNG\n"
                 "  --render FILE    write the relief seen from above, shaded by a light from -y, as\n"
                 "                   a PNG of at most 1024 pixels a side\n"
                 "  --help           this text\n"
                 "Output: \"level L\", \"heights N x N\", \"height min MIN max MAX mean MEAN\" (world\n"
                 "units), \"patches P x P of V x V vertices\", \"vertices N\", \"triangles N\",\n"
                 "\"memory heights B vertices B indices B\" (bytes), then \"at X,Y height H\" for --at.\n"
                 "Exit status: 0, 1 when a level cannot be built or a file written, 2 on bad usage\n"
                 "(a level outside 1-12 included).\n");
    return status;
}

// The PNG is encoded in memory first, so a failed encoding creates no file. The result of fclose
// counts too, since buffered bytes may only be written at close.
bool writePng(const char* file, int width, int height, const std::vector<uint8_t>& rgba) {
    Vector<uint8_t> bytes;
    if (!encodePNG(width, height, rgba.data(), bytes)) return false;
    FILE* f = std::fopen(file, "wb");
    if (!f) return false;
    const bool ok = std::fwrite(bytes.data, 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
    // level starts at 0, so leaving out --level is caught by the 1-12 check below. mode defaults
    // to 4, shaded.
    int level = 0, mode = 4;
    bool at = false;
    float x = 0, y = 0;
    const char* textureFile = nullptr;
    const char* renderFile = nullptr;
    for (int i = 1; i < argc; ++i) {
        const bool more = i + 1 < argc;
        if (!std::strcmp(argv[i], "--help")) return usage(stdout, 0);
        if (!std::strcmp(argv[i], "--level") && more) {
            // atoi gives 0 for text that is not a number, and the range check then rejects it.
            level = std::atoi(argv[++i]);
        } else if (!std::strcmp(argv[i], "--mode") && more) {
            // mode is not range-checked here; any integer reaches setMode.
            mode = std::atoi(argv[++i]);
        } else if (!std::strcmp(argv[i], "--at") && more) {
            // Both numbers must parse, joined by a comma, for example 10.5,-3; otherwise the exit
            // status is 2.
            if (std::sscanf(argv[++i], "%f,%f", &x, &y) != 2) return usage(stderr, 2);
            at = true;
        } else if (!std::strcmp(argv[i], "--texture") && more) {
            textureFile = argv[++i];
        } else if (!std::strcmp(argv[i], "--render") && more) {
            renderFile = argv[++i];
        } else {
            return usage(stderr, 2);
        }
    }
    // Level L has 2^L + 1 heights a side, so level 12 has 4097 x 4097 = 16785409 heights.
    if (level < 1 || level > 12) {
        std::fprintf(stderr, "terrainlab: level %d is not a terrain level (1-12)\n", level);
        return 2;
    }
    FractalHeightfield fractal;
    // Any non-zero result from buildLevel is reported as an allocation failure and exits 1.
    if (fractal.buildLevel(level) != 0) {
        std::fprintf(stderr, "terrainlab: the heights of level %d cannot be allocated\n", level);
        return 1;
    }
    Heightfield& h = *fractal.heightfield;
    // The product is formed in 64 bits so res * res cannot overflow, and the loop index matches
    // that width.
    const uint64_t count = uint64_t(h.res) * h.res;
    // lo and hi start beyond any expected height, so the first sample replaces both. Each height
    // is scaled by heightScale into world units before the min, max and sum.
    double lo = 1e30, hi = -1e30, sum = 0;
    for (uint64_t k = 0; k < count; ++k) {
        const double v = double(h.heights[k]) * h.heightScale;
        lo = std::min(lo, v);
        hi = std::max(hi, v);
        sum += v;
    }
    std::printf("level %d\nheights %u x %u\nheight min %.3f max %.3f mean %.3f\n", level, h.res, h.res, lo, hi,
                sum / double(count));

    // Built with an empty shader set and a null second argument, since the tool has no GL context.
    TerrainXL xl(RefPtr<TerrainShaderSet>(), nullptr);
    xl.setMode(mode);
    // flat is set together with the mode, so only mode 2 builds the flat layout.
    xl.flat = mode == 2;
    xl.setHeightfield(&h);
    // build runs only after allocatePatches succeeds, because || stops at the first failure;
    // either failure exits 1.
    if (!xl.allocatePatches(nullptr) || !xl.build()) {
        std::fprintf(stderr, "terrainlab: the patch mesh of level %d cannot be built\n", level);
        return 1;
    }
    // The vertex count of patches[0] is used for every patch, so all patches are counted as the
    // same size.
    const uint64_t vertices = uint64_t(xl.patchCount) * uint64_t(xl.patches[0].vertexCount);
    std::printf("patches %u x %u of %u x %u vertices\nvertices %llu\ntriangles %llu\n", xl.patchesPerSide,
                xl.patchesPerSide, xl.patchRes, xl.patchRes, (unsigned long long)vertices,
                (unsigned long long)(uint64_t(xl.patchCount) * xl.trianglesPerPatch));
    // Vertex memory uses the short stride below mode 4 and the long stride otherwise. The index
    // figure is one patch's triangles times 3 indices times 2 bytes, not multiplied by patchCount.
    std::printf("memory heights %llu vertices %llu indices %llu\n", (unsigned long long)(count * sizeof(float)),
                (unsigned long long)(vertices * uint64_t(mode < 4 ? TerrainXL::kShortStride : TerrainXL::kLongStride)),
                (unsigned long long)(uint64_t(xl.trianglesPerPatch) * 3 * 2));
    if (at) std::printf("at %g,%g height %.4f\n", double(x), double(y), double(h.heightAt(x, y)));

    if (textureFile) {
        // The PNG is written from the first totalBytes bytes of h.uploadBuffer at t->dim a side,
        // so after createTexture those bytes must hold dim * dim * 4 RGBA values.
        RefPtr<HeightfieldTexture> t = h.createTexture(nullptr);
        if (!t || !writePng(textureFile, t->dim, t->dim,
                            std::vector<uint8_t>(h.uploadBuffer, h.uploadBuffer + size_t(h.totalBytes)))) {
            std::fprintf(stderr, "terrainlab: unable to write %s\n", textureFile);
            return 1;
        }
    }
    if (renderFile) {
        // One pixel per height (every n-th beyond 1024), the first row the
        // far edge (+y): light from -y, low as the run's sun.
        const uint32_t step = h.res > 1024 ? (h.res + 1023) / 1024 : 1;
        const int side = int((h.res + step - 1) / step);
        std::vector<uint8_t> rgba(size_t(side) * side * 4);
        for (int py = 0; py < side; ++py) {
            for (int px = 0; px < side; ++px) {
                // row counts down from res - 1, so image row 0 is the +y edge. Because side is a
                // ceiling, (side - 1) * step stays below res and neither index leaves the grid.
                const uint32_t col = uint32_t(px) * step, row = h.res - 1 - uint32_t(py) * step;
                const Vec3f n = h.get_normal(col, row);
                // A normal's -y part, clamped at 0, is mixed with its z part. A flat normal
                // (0,0,1) gives 0.3, and slopes facing -y come out brighter.
                const double light = std::max(0.0, -double(n.y)) * 0.7 + double(n.z) * 0.3;
                // Height is normalised to 0..1 between the min and max found above. The 1e-6 floor
                // avoids dividing by zero on a level with no relief.
                const double height = (double(h.at(col, row)) * h.heightScale - lo) / std::max(hi - lo, 1e-6);
                uint8_t* p = &rgba[(size_t(py) * side + size_t(px)) * 4];
                // Higher ground shifts toward blue: red spans 0.6 to 1.0 of the light, green 0.7
                // to 1.0 and blue 0.5 to 1.0. min caps each channel at 255 before it is narrowed
                // to a byte.
                p[0] = uint8_t(std::min(255.0, 255.0 * light * (0.6 + 0.4 * height)));
                p[1] = uint8_t(std::min(255.0, 255.0 * light * (0.7 + 0.3 * height)));
                p[2] = uint8_t(std::min(255.0, 255.0 * light * (0.5 + 0.5 * height)));
                p[3] = 255;
            }
        }
        if (!writePng(renderFile, side, side, rgba)) {
            std::fprintf(stderr, "terrainlab: unable to write %s\n", renderFile);
            return 1;
        }
    }
    return 0;
}
