#pragma once
// UniformSet: the name-keyed way of driving one shader program. An object
// names the program once, registers the attributes and uniforms it uses by
// their shader names, and then sets uniforms and finds attributes by those
// names every frame. A name the program lacks is never stored, so setting
// it sends nothing and finding it answers null.
//
// Without a program (it did not build) every map stays empty and use does
// nothing.
#include "HashMap"
#include "Mat4f"
#include "RefPtr"
#include "String"
#include "Vec2f"
#include "Vec3f"
#include "Vec4f"
#include "gl/ShaderAttribute.h"
#include "gl/ShaderProgram.h"
#include "gl/Uniform.h"

class GLContext;
class System;

// A vertex attribute record whose element type chooses the lookup and the
// map it is kept in.
template <class T>
class Attribute : public ShaderAttribute {};

class UniformSet {
public:
    // The program from the context by name.
    UniformSet(System* system, GLContext* context, const String& programName);
    // A program made elsewhere.
    explicit UniformSet(const RefPtr<ShaderProgram>& program);

    // Registration by name; optional only decides whether a failed lookup
    // is reported. Each returns the set so that calls chain.
    UniformSet& addMat4UniformByName(const String& name, bool optional);
    UniformSet& addVec4UniformByName(const String& name, bool optional);
    UniformSet& addIntUniformByName(const String& name, bool optional);
    UniformSet& addFloatUniformByName(const String& name, bool optional);
    UniformSet& addAttributeByName(const String& name, bool optional);
    UniformSet& addTexCoordAttributeByName(const String& name, bool optional);

    // Direct registration: inserts or replaces the handle under the name.
    void addUniform(const String& name, const RefPtr<Uniform<Mat4f>>& handle) { mat4Uniforms.set(name, handle); }
    void addUniform(const String& name, const RefPtr<Uniform<Vec4f>>& handle) { vec4Uniforms.set(name, handle); }
    void addUniform(const String& name, const RefPtr<Uniform<Vec3f>>& handle) { vec3Uniforms.set(name, handle); }
    void addUniform(const String& name, const RefPtr<Uniform<int>>& handle) { intUniforms.set(name, handle); }
    void addUniform(const String& name, const RefPtr<Uniform<float>>& handle) { floatUniforms.set(name, handle); }
    void addAttribute(const String& name, const RefPtr<Attribute<Vec3f>>& a) { attributes3.set(name, a); }
    void addAttribute(const String& name, const RefPtr<Attribute<Vec2f>>& a) { attributes2.set(name, a); }

    // The value's type chooses the map; a name not in it sends nothing.
    void setUniform(const String& name, const Mat4f& value);
    void setUniform(const String& name, int value);
    void setUniform(const String& name, const Vec4f& value);
    void setUniform(const String& name, const Vec3f& value);
    void setUniform(const String& name, float value);

    // out := the stored record, or an empty reference. Always 0.
    int getAttribute(const String& name, RefPtr<Attribute<Vec3f>>& out);
    int getAttribute(const String& name, RefPtr<Attribute<Vec2f>>& out);
    // The stored record, or null; valid while the set lives.
    ShaderAttribute* findAttribute(const String& name);
    ShaderAttribute* findTexCoordAttribute(const String& name);

    void use();

    RefPtr<ShaderProgram> program;
    HashMap<String, RefPtr<Attribute<Vec3f>>> attributes3;
    HashMap<String, RefPtr<Attribute<Vec2f>>> attributes2;
    HashMap<String, RefPtr<Uniform<Mat4f>>> mat4Uniforms;
    HashMap<String, RefPtr<Uniform<Vec4f>>> vec4Uniforms;
    HashMap<String, RefPtr<Uniform<Vec3f>>> vec3Uniforms;
    HashMap<String, RefPtr<Uniform<float>>> floatUniforms;
    HashMap<String, RefPtr<Uniform<int>>> intUniforms;

private:
    template <class T>
    void addUniformByName(HashMap<String, RefPtr<Uniform<T>>>& map, const String& name, bool optional);
    template <class T>
    void addAttributeByName(HashMap<String, RefPtr<Attribute<T>>>& map, const String& name, bool optional);
};
