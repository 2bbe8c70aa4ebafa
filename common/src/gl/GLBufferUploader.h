#pragma once
// Packs the vertex and index data of many meshes into shared GL buffers of
// a fixed block size: while scene objects load, each asks for a slice and
// writes its data into the block's CPU staging memory; when loading ends,
// flush sends every block to GL with one glBufferData each.
#include <cstdint>

#include "Vector"
#include "gl/GLBuffer.h"

class GLContext;

// One staged GL buffer.
struct GLBufferUpload {
    GLBuffer buffer;
    GLenum target = 0;
    unsigned char* staging = nullptr;
    uint64_t used = 0;
    uint64_t capacity = 0;
};

// The answer to one request: the caller writes its data at data + offset.
struct GLBufferSlice {
    GLBuffer buffer;
    GLenum target = 0;
    uint64_t offset = 0;
    uint64_t size = 0;
    unsigned char* data = nullptr;
};

class GLBufferUploader {
public:
    Vector<GLBufferUpload> vertexBlocks;
    Vector<GLBufferUpload> indexBlocks;
    Vector<GLBufferUpload> dedicated;
    uint64_t blockSize;

    explicit GLBufferUploader(uint64_t blockBytes = 2000000) : blockSize(blockBytes) {}
    // Frees the staging memory of anything not flushed.
    ~GLBufferUploader();
    GLBufferUploader(const GLBufferUploader&) = delete;
    GLBufferUploader& operator=(const GLBufferUploader&) = delete;

    // Hands out a slice of size bytes, padded to the next multiple of 16
    // above it. A request larger than a block gets a buffer of its own.
    // False, with out empty and one log line, when memory runs out.
    bool allocate(GLBufferSlice& out, GLenum target, uint64_t size);
    // Uploads the used bytes of every staged buffer and empties the lists;
    // the slices' data pointers are dangling afterwards.
    void flush(GLContext* context);

private:
    static void upload(Vector<GLBufferUpload>& list, GLContext* context, bool byOwnTarget, GLenum target);
};
