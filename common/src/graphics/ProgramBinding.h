#pragma once
// ProgramBinding: what every fixed-slot program binding shares: the program,
// the four vertex attributes the system's shaders feed ("a_vertex",
// "a_normal", "a_texCoord", "a_tangent"), the forms in which a binding gets
// its program from the context, and use. A binding adds one uniform field
// per name of its list (an X-macro list of value type, name and whether the
// name is optional) with KV_BINDING_UNIFORM_FIELDS, and looks them up with
// KV_BINDING_LOOKUP_UNIFORMS after lookupAttributes.
//
// A binding is made in two steps: the base takes the program (fetched from
// the context or made elsewhere), then the binding's one constructor, once
// its fields exist, looks its names up with its bindAll.
//
// Without a program (it did not build) every field is absent and use does
// nothing.
#include <type_traits>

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
    // Lets a binding's forwarding constructor take the forms of the program
    // below but never another binding, which would otherwise slip through
    // to the copy constructor.
    template <typename First>
    using IfProgramSource = std::enable_if_t<!std::is_base_of<ProgramBinding, First>::value>;

    ProgramBinding() {}
    // A program made elsewhere.
    explicit ProgramBinding(const RefPtr<ShaderProgram>& shaderProgram) : program(shaderProgram) {}
    // The program from the context in any form of fetch: by name, by vertex
    // and fragment base names, or by four or five stage files.
    template <typename... Names>
    ProgramBinding(System* system, GLContext* context, const Names&... names)
        : program(fetch(system, context, names...)) {}

    // The program from the context by name (stages found by base name).
    static RefPtr<ShaderProgram> fetch(System* system, GLContext* context, const String& name);
    // From the files vertexName + ".vert" and fragmentName + ".frag".
    static RefPtr<ShaderProgram> fetch(System* system, GLContext* context, const String& vertexName,
                                       const String& fragmentName);
    // From four stage files (vertex, control, evaluation, fragment).
    static RefPtr<ShaderProgram> fetch(System* system, GLContext* context, const String& vertex, const String& control,
                                       const String& evaluation, const String& fragment);
    // From five stage files (vertex, control, evaluation, geometry, fragment).
    static RefPtr<ShaderProgram> fetch(System* system, GLContext* context, const String& vertex, const String& control,
                                       const String& evaluation, const String& geometry, const String& fragment);

    // Looks the four attributes up; "a_vertex" logs its absence unless
    // vertexOptional.
    void lookupAttributes(bool vertexOptional);
};
