#include "Graphics/Heightfield.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdlib>

#include "core/Log.h"
#include "gl/GLContext.h"
#include "gl/GLFunctions.h"
#include "gl/Texture.h"

namespace {

const double kPi = 3.14159265358979323846;

[[maybe_unused]] bool isPowerOfTwo(int v) { return v > 0 && (v & (v - 1)) == 0; }

}  // namespace

void* (*Heightfield::allocateHeights)(size_t) = malloc;

Heightfield::~Heightfield() {
    free(heights);
    free(uploadBuffer);
}

int Heightfield::init(uint32_t n, float worldSize, float scale) {
    free(heights);
    heights = nullptr;
    res = 0;
    // A grid whose byte count does not fit a size_t (or is empty) is as
    // unallocatable as one the allocator refuses.
    uint64_t count = uint64_t(n) * n;
    if (n == 0 || count > (uint64_t(1) << 40) / sizeof(float)) return -1;
    heights = static_cast<float*>(allocateHeights(size_t(count) * sizeof(float)));
    if (!heights) return -1;
    res = n;
    size = worldSize;
    heightScale = scale;
    return 0;
}

Vec3f Heightfield::get_normal(uint32_t col, uint32_t row) const {
    const uint32_t count = res * res;
    const uint32_t hid = col + row * res;
    assert(hid < res * res && "hid < res*res");
    const float d = size / float(res);
    const float s = heightScale;
    // Neighbours beyond the grid wrap to other cells of the array.
    auto h = [&](uint32_t index) { return heights[index % count] * s; };
    const Vec3f p[7] = {Vec3f(0, 0, h(hid)),       Vec3f(-d, 0, h(hid - 1)), Vec3f(-d, d, h(hid - 1 + res)),
                        Vec3f(0, d, h(hid + res)), Vec3f(d, 0, h(hid + 1)),  Vec3f(d, -d, h(hid + 1 - res)),
                        Vec3f(0, -d, h(hid - res))};
    Vec3f sum(0, 0, 0);
    for (int t = 0; t < 6; ++t) {
        const Vec3f& b = p[t + 1];
        const Vec3f& c = p[t == 0 ? 6 : t];
        // Triangles (p0, p1, p6), (p0, p2, p1), ..., (p0, p6, p5).
        sum = sum + cross(b - p[0], c - p[0]);
    }
    return normalize(sum);
}

float Heightfield::cornerHeight(int col, int row) const {
    // A corner outside the grid counts 0.0; checking each coordinate keeps
    // a column past the edge from reading the next row.
    if (col < 0 || row < 0 || uint32_t(col) >= res || uint32_t(row) >= res) return 0.0f;
    return heights[uint32_t(col) + uint32_t(row) * res] * heightScale;
}

float Heightfield::heightAt(float x, float y) const {
    if (!heights || res < 3) return 0.0f;
    const double g = double(res) - 2.0;
    const double gu = (double(x) / size + 0.5) * g, gv = (double(y) / size + 0.5) * g;
    if (!(std::fabs(gu) < 1e9 && std::fabs(gv) < 1e9)) return 0.0f;
    // The cell from (x0, y0) to (x0 + 1, y0 + 1). On a grid line floor and
    // ceil would meet and the triangle collapse; the cell beyond keeps the
    // point on the edge of that cell's lower triangle, the same split.
    const int x0 = int(std::floor(gu)), y0 = int(std::floor(gv));
    const double a = gu - x0, b = gv - y0;
    // The mesh splits the cell along the diagonal from (x0 + 1, y0) to
    // (x0, y0 + 1): the lower triangle holds the points with a + b < 1
    // (nearer to (x0, y0) than to (x0 + 1, y0 + 1)). On a triangle the
    // plane's height is the linear blend of its corners.
    const double h10 = cornerHeight(x0 + 1, y0), h01 = cornerHeight(x0, y0 + 1);
    if (a + b < 1.0) {
        const double h00 = cornerHeight(x0, y0);
        return float(h00 + a * (h10 - h00) + b * (h01 - h00));
    }
    const double h11 = cornerHeight(x0 + 1, y0 + 1);
    return float(h11 + (1.0 - a) * (h01 - h11) + (1.0 - b) * (h10 - h11));
}

double Heightfield::discDistance(uint32_t row, uint32_t col, float cx, float cy) const {
    const double r = double(float(res));
    const double half = r / 2.0;
    const double dj = (double(col) - double(cy) / size * r - half) / half;
    const double di = (double(row) - double(cx) / size * r - half) / half;
    return double(size) * std::sqrt(dj * dj + di * di);
}

void Heightfield::addRing(float radius, float width, float amplitude, float cx, float cy) {
    for (uint32_t i = 0; i < res; ++i) {
        for (uint32_t j = 0; j < res; ++j) {
            const double dist = discDistance(i, j, cx, cy);
            if (dist > radius && dist < double(radius) + width)
                at(j, i) +=
                    float((std::cos((dist - radius) * 2.0 * kPi / width + kPi) + 1.0) * 0.5 * amplitude / heightScale);
        }
    }
}

void Heightfield::flattenDisc(float radius, float cx, float cy) {
    double sum = 0.0;
    int count = 0;
    for (uint32_t i = 0; i < res; ++i)
        for (uint32_t j = 0; j < res; ++j)
            if (discDistance(i, j, cx, cy) < radius) {
                sum += at(j, i);
                ++count;
            }
    if (count == 0) return;
    const double mean = sum / count;
    for (uint32_t i = 0; i < res; ++i) {
        for (uint32_t j = 0; j < res; ++j) {
            const double dist = discDistance(i, j, cx, cy);
            if (dist >= radius) continue;
            const double t = (dist / radius) * (dist / radius);
            at(j, i) = float(t * at(j, i) + (1.0 - t) * mean);
        }
    }
}

RefPtr<HeightfieldTexture> Heightfield::createTexture(GLContext* context) {
    texture = RefPtr<HeightfieldTexture>(new HeightfieldTexture());
    texture->dim = int(res) - 1;
    assert(isPowerOfTwo(texture->dim) && "isPowerOfTwo(texture->dim)");
    const int dim = texture->dim;
    free(uploadBuffer);
    uploadBuffer = static_cast<uint8_t*>(malloc(size_t(dim) * dim * 4));
    if (!uploadBuffer) {
        logError("Heightfield: unable to allocate %d x %d texels for the height texture", dim, dim);
        texture = RefPtr<HeightfieldTexture>();
        totalBytes = uploadedBytes = 0;
        return texture;
    }
    totalBytes = dim * dim * 4;
    uploadedBytes = 0;
    uint8_t* t = uploadBuffer;
    for (int i = 0; i < dim; ++i) {
        for (int j = 0; j < dim; ++j, t += 4) {
            const Vec3f n = get_normal(uint32_t(j), uint32_t(i));
            t[0] = uint8_t(int((double(n.x) + 1.0) * 0.5 * 255.0));
            t[1] = uint8_t(int((double(n.y) + 1.0) * 0.5 * 255.0));
            const double h = at(uint32_t(j), uint32_t(i));
            const int v = int(float((h + 1.0 - double(0.004f)) * 0.5) * 65536.0);
            t[2] = uint8_t((v >> 8) & 0xFF);
            t[3] = uint8_t(v & 0xFF);
        }
    }
    if (context) {
        texture->texture = RefPtr<Texture>(new Texture(context, GL_TEXTURE_2D));
        texture->texture->bind(GL_TEXTURE0);
        gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, dim, dim, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_R, GL_REPEAT);
    }
    return texture;
}

int Heightfield::uploadTexture(GLContext*) {
    if (uploadedBytes >= totalBytes || !texture) {
        logError("Heightfield::uploadTexture upload is already completed!");
        return 0;
    }
    const int dim = texture->dim;
    const int rowBytes = dim * 4;
    const int firstRow = uploadedBytes / rowBytes;
    const int rows = std::min(rowsPerUpload, (totalBytes - uploadedBytes) / rowBytes);
    if (texture->texture) {
        texture->texture->bind(GL_TEXTURE0);
        gl.TexSubImage2D(GL_TEXTURE_2D, 0, 0, firstRow, dim, rows, GL_RGBA, GL_UNSIGNED_BYTE,
                         uploadBuffer + uploadedBytes);
    }
    uploadedBytes += rows * rowBytes;
    if (uploadedBytes < totalBytes) return totalBytes - uploadedBytes;
    free(uploadBuffer);
    uploadBuffer = nullptr;
    return 0;
}
