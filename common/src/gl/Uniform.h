#pragma once
// Typed uniform handles. A handle is filled once, at load time, by
// ShaderProgram::lookupUniform and shares the program's ShaderUniform record
// for that name, so every handle of a name sees the same value cache: a set
// reaches GL only when the bytes differ from the value last sent. Array
// forms are sent on every set. An empty handle, or one whose name the
// program lacks, ignores sets.
//
// Uniform calls act on the program in use: setting a uniform while another
// program is in use stops debug builds on an assertion.
#include <cassert>

#include "Mat2f"
#include "Mat4f"
#include "RefPtr"
#include "Vec2f"
#include "Vec3f"
#include "Vec4f"
#include "gl/GLFunctions.h"
#include "gl/ShaderUniform.h"

// The one-line forwarders through which every uniform reaches GL.
inline void sendUniform(GLint location, int v) { gl.Uniform1i(location, v); }
inline void sendUniform(GLint location, bool v) { gl.Uniform1i(location, v ? 1 : 0); }
inline void sendUniform(GLint location, float v) { gl.Uniform1f(location, v); }
inline void sendUniform(GLint location, const Vec2f& v) { gl.Uniform2f(location, v.x, v.y); }
inline void sendUniform(GLint location, const Vec3f& v) { gl.Uniform3f(location, v.x, v.y, v.z); }
inline void sendUniform(GLint location, const Vec4f& v) { gl.Uniform4f(location, v.x, v.y, v.z, v.w); }
inline void sendUniform(GLint location, const Mat2f& v) { gl.UniformMatrix2fv(location, 1, GL_FALSE, v.m); }
inline void sendUniform(GLint location, const Mat4f& v) { gl.UniformMatrix4fv(location, 1, GL_FALSE, v.m); }
inline void sendUniforms(GLint location, int count, const float* v) { gl.Uniform1fv(location, count, v); }
inline void sendUniforms(GLint location, int count, const int* v) { gl.Uniform1iv(location, count, v); }
inline void sendUniforms(GLint location, int count, const Vec3f* v) { gl.Uniform3fv(location, count, &v[0].x); }
inline void sendUniforms(GLint location, int count, const Vec4f* v) { gl.Uniform4fv(location, count, &v[0].x); }

class UniformHandle {
public:
    RefPtr<ShaderUniform> record;

    // True when the handle holds a record GL found. The first answer for a
    // record GL did not find marks it refused, so later checks stay cheap.
    static bool isValid(const UniformHandle& handle) {
        ShaderUniform* u = handle.record.get();
        if (!u || u->location == ShaderUniform::Refused) return false;
        if (u->location == ShaderUniform::NotFound) {
            u->location = ShaderUniform::Refused;
            return false;
        }
        return true;
    }
    bool isValid() const { return isValid(*this); }

protected:
    // The record of a valid handle, checked against the program in use.
    ShaderUniform* target() const {
        if (!isValid()) return nullptr;
        assert(record->programInUse() && "uniform set while another program is in use");
        return record.get();
    }
};

// A cached scalar, vector or matrix uniform.
template <class T>
class Uniform : public UniformHandle {
public:
    void set(const T& value) {
        ShaderUniform* u = target();
        // bool is cached as one byte; the other types by their bytes.
        if (u && u->update(&value, sizeof(T))) sendUniform(u->location, value);
    }
};

// An array uniform, sent whole on every set.
template <class T, size_t N>
class Uniform<T[N]> : public UniformHandle {
public:
    void set(const T* values) {
        ShaderUniform* u = target();
        if (!u) return;
        T packed[N];
        for (size_t i = 0; i < N; ++i) packed[i] = values[i];
        sendUniforms(u->location, int(N), packed);
    }
    // The six frustum planes, given one by one.
    template <class... Planes>
    void set(const T& first, const Planes&... rest) {
        static_assert(sizeof...(Planes) + 1 == N, "one value per element");
        const T values[N] = {first, rest...};
        set(values);
    }
};
