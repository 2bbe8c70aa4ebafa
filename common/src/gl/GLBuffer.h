#pragma once
// Shared handles of GL buffer objects: the last holder deletes the buffer.
// The two kinds differ only in the target they bind to.
#include "gl/GLDefs.h"

class GLContext;

class GLBuffer {
public:
    GLBuffer() {}
    GLBuffer(const GLBuffer& other) { share(other); }
    GLBuffer& operator=(const GLBuffer& other);
    ~GLBuffer() { release(); }

    // Generates a new GL buffer and makes this handle its only holder
    // (releasing what it held). Left empty, with a log line, when the
    // handle's cells cannot be allocated.
    GLBuffer& create();
    // Drops this holder's reference; the last one deletes the GL buffer.
    void release();

    bool isEmpty() const { return nameCell == nullptr; }
    // The GL name; the handle must not be empty.
    GLuint name() const;
    int useCount() const { return refCount ? *refCount : 0; }

    // Binds to the target through the context's records, or directly when
    // the context is null.
    void bindAs(GLenum target, GLContext* context) const;

private:
    GLuint* nameCell = nullptr;
    int* refCount = nullptr;

    void share(const GLBuffer& other);
};

class GLVertexBuffer : public GLBuffer {
public:
    GLVertexBuffer() {}
    GLVertexBuffer(const GLBuffer& other) : GLBuffer(other) {}
    GLVertexBuffer& create() {
        GLBuffer::create();
        return *this;
    }
    void bind(GLContext* context) const { bindAs(GL_ARRAY_BUFFER, context); }
};

class GLIndexBuffer : public GLBuffer {
public:
    GLIndexBuffer() {}
    GLIndexBuffer(const GLBuffer& other) : GLBuffer(other) {}
    GLIndexBuffer& create() {
        GLBuffer::create();
        return *this;
    }
    void bind(GLContext* context) const { bindAs(GL_ELEMENT_ARRAY_BUFFER, context); }
};
