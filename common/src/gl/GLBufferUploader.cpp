/*
 * Splits requests for GL vertex and index data into fixed-size blocks of zero-filled CPU memory,
 * with one list of blocks per target and one list of oversized requests that each get a buffer of
 * their own. allocate either advances the used count of the target's last block, or starts a new
 * block or dedicated buffer through startUpload, and hands back a slice into the staging memory.
 * flush later copies each entry's used bytes into its GL buffer and frees the staging memory, so
 * slices must be filled before flush runs.
 */
#include "gl/GLBufferUploader.h"

#include <cstdlib>

#include "core/Log.h"
#include "gl/GLContext.h"
#include "gl/GLFunctions.h"

namespace {

void freeStaging(Vector<GLBufferUpload>& list) {
    for (GLBufferUpload& u : list) {
        std::free(u.staging);
        u.staging = nullptr;
    }
    list.clear();
}

}  // namespace

GLBufferUploader::~GLBufferUploader() {
    freeStaging(vertexBlocks);
    freeStaging(indexBlocks);
    freeStaging(dedicated);
}

// A new staged buffer of capacity bytes whose first `used` bytes answer the
// request in out; on failure nothing is kept and out is empty.
static bool startUpload(GLBufferUpload& entry, GLenum target, uint64_t capacity, uint64_t used, GLBufferSlice& out) {
    entry.staging = static_cast<unsigned char*>(std::calloc(1, size_t(capacity)));
    if (!entry.staging) {
        logError("GLBufferUploader: no memory to stage %llu bytes", (unsigned long long)capacity);
        out.size = 0;
        return false;
    }
    // The GL buffer is created only after calloc succeeds, so a memory failure leaves no GL object
    // behind.
    entry.buffer.create();
    if (entry.buffer.isEmpty()) {
        std::free(entry.staging);
        entry.staging = nullptr;
        out.size = 0;
        return false;
    }
    entry.target = target;
    entry.used = used;
    entry.capacity = capacity;
    out.buffer = entry.buffer;
    out.offset = 0;
    out.data = entry.staging;
    return true;
}

bool GLBufferUploader::allocate(GLBufferSlice& out, GLenum target, uint64_t size) {
    out = GLBufferSlice();
    out.target = target;
    // Rounds up to the next multiple of 16 strictly above size: 100 gives 112, 112 gives 128, 0
    // gives 16. It wraps to a smaller value only for sizes within 15 of UINT64_MAX, which the next
    // check catches.
    uint64_t padded = (size | 15u) + 1u;
    if (padded < size) {
        logError("GLBufferUploader: a request of %llu bytes is too large", (unsigned long long)size);
        return false;
    }
    out.size = padded;

    // An oversized request gets an exact-size buffer, inserted at the front so the newest comes
    // first.
    if (padded > blockSize) {
        GLBufferUpload entry;
        if (!startUpload(entry, target, padded, padded, out)) return false;
        dedicated.insertAt(0, entry);
        return true;
    }

    Vector<GLBufferUpload>& blocks = target == GL_ARRAY_BUFFER ? vertexBlocks : indexBlocks;
    // Only the last block is tried. With 2000000-byte blocks, a block holding 1999900 bytes turns
    // down a 100-byte request (padded to 112), and a fresh block starts.
    if (!blocks.empty() && blocks.last().used + padded <= blockSize) {
        GLBufferUpload& block = blocks.last();
        out.buffer = block.buffer;
        out.offset = block.used;
        out.data = block.staging;
        block.used += padded;
        return true;
    }
    GLBufferUpload entry;
    if (!startUpload(entry, target, blockSize, padded, out)) return false;
    blocks.push_back(entry);
    return true;
}

// Dedicated buffers bind as their own recorded target; block lists bind as the list's target.
// glBufferData copies the bytes, so staging is freed at once.
void GLBufferUploader::upload(Vector<GLBufferUpload>& list, GLContext* context, bool byOwnTarget, GLenum target) {
    for (GLBufferUpload& u : list) {
        GLenum t = byOwnTarget ? u.target : target;
        u.buffer.bindAs(t, context);
        gl.BufferData(t, GLsizeiptr(u.used), u.staging, GL_STATIC_DRAW);
        std::free(u.staging);
        u.staging = nullptr;
    }
    list.clear();
}

void GLBufferUploader::flush(GLContext* context) {
    upload(vertexBlocks, context, false, GL_ARRAY_BUFFER);
    upload(indexBlocks, context, false, GL_ELEMENT_ARRAY_BUFFER);
    upload(dedicated, context, true, 0);
}
