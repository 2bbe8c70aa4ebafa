#pragma once
// A vertex attribute of a shader program with its GL location, looked up by
// name once and kept by the renderers as a handle.
#include "String"

class GLContext;
class ShaderProgram;

class ShaderAttribute {
public:
    String name;
    GLContext* context = nullptr;
    ShaderProgram* program = nullptr;
    // The GL attribute location; -1 until a lookup found the attribute.
    int attributeLocation = -1;

    ShaderAttribute() {}
    ShaderAttribute(const String& attributeName, int location) : name(attributeName), attributeLocation(location) {}

    int location() const { return attributeLocation; }
};
