#pragma once
// The record of one uniform of one shader program, shared by every handle
// that looked the name up in that program. It keeps the bytes last sent to
// GL, so that setting a uniform to the value it already holds costs one
// comparison and no GL call.
#include <cstddef>

#include "String"
#include "Vector"

class GLContext;

class ShaderUniform {
public:
    // Location of a name GL did not find, and of a record whose handle was
    // asked for its validity after that.
    static constexpr int NotFound = -1;
    static constexpr int Refused = -2;

    ShaderUniform() {}
    ShaderUniform(const String& uniformName, int uniformLocation, GLContext* owner, unsigned int programName)
        : name(uniformName), location(uniformLocation), context(owner), program(programName) {}

    // True when size bytes at value differ from the cached value, which then
    // becomes that value; false when the cache already holds exactly them.
    bool update(const void* value, size_t size);

    // False when another program than this record's is in use on its
    // context: uniform calls act on the program in use.
    bool programInUse() const;

    String name;
    int location = NotFound;
    // The bytes of the value last sent; empty until the first set.
    Vector<unsigned char> cache;
    // The context and GL program the record belongs to.
    GLContext* context = nullptr;
    unsigned int program = 0;
};
