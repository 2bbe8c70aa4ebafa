#pragma once
// ProgramBinding: what every fixed-slot program binding shares: the program,
// the four vertex attributes the system's shaders feed ("a_vertex",
// "a_normal", "a_texCoord", "a_tangent"), the forms in which a binding gets
// its program from the context, and use. A binding adds one uniform field
// per name of its list (an X-macro list of value type, name and whether the
// name is optional) with KV_BINDING_UNIFORM_FIELDS, and looks them up with
// KV_BINDING_LOOKUP_UNIFORMS after lookupAttributes.
//
// Without a program (it did not build) every field is absent and use does
// nothing.
#include "RefPtr"
#include "String"
#include "gl/ShaderAttribute.h"
#include "gl/ShaderProgram.h"
#include "gl/Uniform.h"

class GLContext;
class System;

#define KV_BINDING_UNIFORM_FIELD(T, name, optional) Uniform<T> name;
#define KV_BINDING_UNIFORM_FIELDS(LIST) LIST(KV_BINDING_UNIFORM_FIELD)
#define KV_BINDING_UNIFORM_LOOKUP(T, name, optional) program->lookupUniform(#name, name, optional);
#define KV_BINDING_LOOKUP_UNIFORMS(LIST) LIST(KV_BINDING_UNIFORM_LOOKUP)

class ProgramBinding {
public:
    void use();

    RefPtr<ShaderProgram> program;
    ShaderAttribute a_vertex;
    ShaderAttribute a_normal;
    ShaderAttribute a_texCoord;
    ShaderAttribute a_tangent;

protected:
    ProgramBinding() {}
    explicit ProgramBinding(const RefPtr<ShaderProgram>& shaderProgram) : program(shaderProgram) {}

    // The program from the context by name (stages found by base name).
    static RefPtr<ShaderProgram> fetch(System* system, GLContext* context, const String& name);
    // From the files vertexName + ".vert" and fragmentName + ".frag".
    static RefPtr<ShaderProgram> fetch(System* system, GLContext* context, const String& vertexName,
                                       const String& fragmentName);
    // From four stage files (vertex, control, evaluation, fragment).
    static RefPtr<ShaderProgram> fetch(System* system, GLContext* context, const String& vertex,
                                       const String& control, const String& evaluation, const String& fragment);
    // From five stage files (vertex, control, evaluation, geometry, fragment).
    static RefPtr<ShaderProgram> fetch(System* system, GLContext* context, const String& vertex,
                                       const String& control, const String& evaluation, const String& geometry,
                                       const String& fragment);

    // Looks the four attributes up; "a_vertex" logs its absence unless
    // vertexOptional.
    void lookupAttributes(bool vertexOptional);
};
