/*
 * Holders of one buffer share a heap cell with the GL name and a heap count. Copying shares both
 * cells and bumps the count, and release deletes the GL buffer and both cells when the count
 * reaches zero.
 */
#include "gl/GLBuffer.h"

#include <new>

#include "KvAssert"
#include "core/Log.h"
#include "gl/GLContext.h"
#include "gl/GLFunctions.h"
#include "gl/GLStateImpl.h"

void GLBuffer::share(const GLBuffer& other) {
    // Callers only reach this with an empty handle, so nothing held is lost.
    nameCell = other.nameCell;
    refCount = other.refCount;
    if (refCount) ++*refCount;
}

GLBuffer& GLBuffer::operator=(const GLBuffer& other) {
    if (other.nameCell == nullptr) {
        release();
        return *this;
    }
    // Assigning a handle of the same buffer, itself included, changes nothing. Releasing first
    // could delete the buffer before it is shared again.
    if (other.nameCell == nameCell) return *this;
    release();
    share(other);
    return *this;
}

GLBuffer& GLBuffer::create() {
    // The old buffer is dropped even if allocation then fails, which leaves the handle empty.
    release();
    GLuint* name = new (std::nothrow) GLuint(0);
    int* count = new (std::nothrow) int(1);
    if (!name || !count) {
        delete name;
        delete count;
        logError("GLBuffer: no memory for a buffer handle, no buffer made");
        return *this;
    }
    gl.GenBuffers(1, name);
    nameCell = name;
    refCount = count;
    return *this;
}

void GLBuffer::release() {
    if (!refCount) return;
    if (--*refCount == 0) {
        delete refCount;
        // A zero name was never a GL buffer, so only the cells are freed.
        if (*nameCell != 0) {
            // GL unbinds the buffer and hands its name out again: no binding
            // record may go on naming it.
            GLStateImpl::forgetBufferInLiveContexts(*nameCell);
            gl.DeleteBuffers(1, nameCell);
        }
        delete nameCell;
    }
    nameCell = nullptr;
    refCount = nullptr;
}

GLuint GLBuffer::name() const {
    KV_ASSERT(nameCell != nullptr, "common/src/gl/GLBuffer.cpp", "name");
    return *nameCell;
}

void GLBuffer::bindAs(GLenum target, GLContext* context) const {
    GLuint n = name();
    // With a context, every target other than GL_ARRAY_BUFFER goes to the context's index buffer
    // record.
    if (!context)
        gl.BindBuffer(target, n);
    else if (target == GL_ARRAY_BUFFER)
        context->bindVertexBuffer(n);
    else
        context->bindIndexBuffer(n);
}
