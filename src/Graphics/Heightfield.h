#pragma once
// Heightfield: a square grid of float heights centred on the origin, with a
// world extent and a height scale. It answers height and normal queries,
// shapes itself with rings and flattened discs, and bakes its normals and
// heights into an RGBA texture that goes to the GL in slices of 16 rows.
//
// Heights are stored unscaled (world height = stored height x heightScale).
// Grid and world coordinates relate as grid = (world / size + 0.5) x
// (res - 2), the convention of the terrain's patch mesh too.
//
// Once filled, a heightfield does not change: heightAt only reads and may be
// called from any thread.
#include <cstddef>
#include <cstdint>

#include "RefPtr"
#include "Vec3f"
#include "gl/Texture.h"

class GLContext;

// The baked texture of a heightfield: R and G the normal's x and y, B and A
// the height as a 16-bit fraction.
class HeightfieldTexture {
public:
    RefPtr<Texture> texture;
    int dim = 0;  // texels per side: res - 1
};

class Heightfield {
public:
    static constexpr int kRowsPerUpload = 16;

    Heightfield() {}
    ~Heightfield();
    Heightfield(const Heightfield&) = delete;
    Heightfield& operator=(const Heightfield&) = delete;

    // Allocates res x res heights (contents undefined). -1 when the
    // allocation fails (res 0 or too large counts as failing), else 0.
    int init(uint32_t res, float size, float heightScale);
    // What init allocates the heights with (malloc); a test puts in one
    // that refuses, to play a level whose heights cannot be had.
    static void* (*allocateHeights)(size_t bytes);

    // The unit normal at a grid vertex, from the six triangles around it;
    // neighbours beyond the grid wrap to other cells of the array.
    Vec3f get_normal(uint32_t col, uint32_t row) const;
    // The world height at a world position, on the mesh triangle that holds
    // it; corners outside the grid count 0.0.
    float heightAt(float x, float y) const;
    // Adds a raised cosine ring between radius and radius + width whose
    // middle rises amplitude world units.
    void addRing(float radius, float width, float amplitude, float cx, float cy);
    // Blends the cells of a disc towards their mean height, the more the
    // nearer to the centre.
    void flattenDisc(float radius, float cx, float cy);

    // Bakes the texels into the upload buffer and makes the GL texture
    // without contents. Null (logged) when the buffer cannot be allocated.
    RefPtr<HeightfieldTexture> createTexture(GLContext* context);
    // Sends the next slice of at most 16 rows; the bytes still to send, 0
    // when everything is on the GL.
    int uploadTexture(GLContext* context);

    // The cell distance of addRing and flattenDisc.
    double discDistance(uint32_t row, uint32_t col, float cx, float cy) const;
    float& at(uint32_t col, uint32_t row) { return heights[col + row * res]; }
    float at(uint32_t col, uint32_t row) const { return heights[col + row * res]; }

    float size = -1.0f;
    float heightScale = -1.0f;
    uint32_t res = 0;
    float* heights = nullptr;
    RefPtr<HeightfieldTexture> texture;
    uint8_t* uploadBuffer = nullptr;
    int totalBytes = 0;
    int uploadedBytes = 0;
    int rowsPerUpload = kRowsPerUpload;

private:
    float cornerHeight(int col, int row) const;
};
