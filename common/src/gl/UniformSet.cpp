/*
 * Fills the name-keyed maps of a UniformSet and answers lookups from them. Registration by name
 * asks the program to resolve a shader name into a fresh handle or attribute record, and files it
 * in the map of its type only when the program found it. The set and get calls then look the name
 * up in the map that their argument type picks. Every registration needs a program, so a set built
 * without one keeps its maps empty, and every later call does nothing or answers null.
 */
#include "gl/UniformSet.h"

#include "gl/GLContext.h"

namespace {

// Shared body of every setUniform. A missing name sends nothing, and so does a name stored with an
// empty reference through addUniform. Otherwise the handle's own set decides, through its value
// cache, whether GL is called.
template <class T, class V>
void setIn(HashMap<String, RefPtr<Uniform<T>>>& map, const String& name, const V& value) {
    auto* entry = map.find(name);
    if (entry && entry->value) entry->value->set(value);
}

// Shared body of getAttribute. On a miss, out is cleared so the caller never keeps a record from
// an earlier lookup. A stored empty reference is handed out as it is, and the result is 0 on a hit
// and on a miss alike.
template <class T>
int getFrom(HashMap<String, RefPtr<Attribute<T>>>& map, const String& name, RefPtr<Attribute<T>>& out) {
    auto* entry = map.find(name);
    if (entry) {
        out = entry->value;
    } else {
        out.reset();
    }
    return 0;
}

}  // namespace

UniformSet::UniformSet(System* system, GLContext* context, const String& programName)
    : attributes3(17),
      attributes2(17),
      mat4Uniforms(17),
      vec4Uniforms(17),
      vec3Uniforms(17),
      floatUniforms(17),
      intUniforms(17) {
    // With no context the program stays empty, so every later registration returns at once.
    if (context) program = context->getProgram(system, programName);
}

UniformSet::UniformSet(const RefPtr<ShaderProgram>& shaderProgram)
    : program(shaderProgram),
      attributes3(17),
      attributes2(17),
      mat4Uniforms(17),
      vec4Uniforms(17),
      vec3Uniforms(17),
      floatUniforms(17),
      intUniforms(17) {}

template <class T>
void UniformSet::addUniformByName(HashMap<String, RefPtr<Uniform<T>>>& map, const String& name, bool optional) {
    if (!program) return;
    // Each registration makes a fresh handle for lookupUniform to fill. The handle is filed only
    // when a record came back whose location is not NotFound, and registering a name again
    // replaces the earlier handle.
    RefPtr<Uniform<T>> handle(new Uniform<T>());
    program->lookupUniform(name, *handle, optional);
    if (handle->record && handle->record.useCount() != 0 && handle->record->location != ShaderUniform::NotFound)
        map.set(name, handle);
}

template <class T>
void UniformSet::addAttributeByName(HashMap<String, RefPtr<Attribute<T>>>& map, const String& name, bool optional) {
    if (!program) return;
    RefPtr<Attribute<T>> record(new Attribute<T>());
    program->lookupAttribute<T>(name, *record, optional);
    // An attribute at location -1 is left out, so findAttribute and getAttribute answer as if it
    // had never been registered.
    if (record->location() != -1) map.set(name, record);
}

UniformSet& UniformSet::addMat4UniformByName(const String& name, bool optional) {
    addUniformByName(mat4Uniforms, name, optional);
    return *this;
}

UniformSet& UniformSet::addVec4UniformByName(const String& name, bool optional) {
    addUniformByName(vec4Uniforms, name, optional);
    return *this;
}

UniformSet& UniformSet::addIntUniformByName(const String& name, bool optional) {
    addUniformByName(intUniforms, name, optional);
    return *this;
}

UniformSet& UniformSet::addFloatUniformByName(const String& name, bool optional) {
    addUniformByName(floatUniforms, name, optional);
    return *this;
}

UniformSet& UniformSet::addAttributeByName(const String& name, bool optional) {
    addAttributeByName(attributes3, name, optional);
    return *this;
}

UniformSet& UniformSet::addTexCoordAttributeByName(const String& name, bool optional) {
    addAttributeByName(attributes2, name, optional);
    return *this;
}

void UniformSet::setUniform(const String& name, const Mat4f& value) { setIn(mat4Uniforms, name, value); }
void UniformSet::setUniform(const String& name, int value) { setIn(intUniforms, name, value); }
void UniformSet::setUniform(const String& name, const Vec4f& value) { setIn(vec4Uniforms, name, value); }
void UniformSet::setUniform(const String& name, const Vec3f& value) { setIn(vec3Uniforms, name, value); }
void UniformSet::setUniform(const String& name, float value) { setIn(floatUniforms, name, value); }

int UniformSet::getAttribute(const String& name, RefPtr<Attribute<Vec3f>>& out) {
    return getFrom(attributes3, name, out);
}

int UniformSet::getAttribute(const String& name, RefPtr<Attribute<Vec2f>>& out) {
    return getFrom(attributes2, name, out);
}

ShaderAttribute* UniformSet::findAttribute(const String& name) {
    auto* entry = attributes3.find(name);
    return entry ? entry->value.get() : nullptr;
}

ShaderAttribute* UniformSet::findTexCoordAttribute(const String& name) {
    auto* entry = attributes2.find(name);
    return entry ? entry->value.get() : nullptr;
}

void UniformSet::use() {
    if (program) program->use();
}
