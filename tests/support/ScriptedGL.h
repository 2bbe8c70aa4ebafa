#pragma once
// Scripted answers on top of the recording fake GL, for the shader program
// and cache tests: shaders whose source holds "#error" (or that meet an
// injected compile fault) do not compile,
// programs link unless linkFails is set, uniform and attribute locations
// come from maps (unknown names answer -1).
#include <map>
#include <string>

#include "FakeGL.h"
#include "gl/GLFunctions.h"

namespace kvtest {

struct ScriptedGL {
    std::map<GLuint, std::string> sources;
    std::map<std::string, GLint> uniformLocations;
    std::map<std::string, GLint> attributeLocations;
    bool linkFails = false;

    static ScriptedGL& instance() {
        static ScriptedGL s;
        return s;
    }

    // Installs the fake GL with the scripted entries; returns the fake.
    static FakeGL& install() {
        FakeGL& fake = FakeGL::install();
        ScriptedGL& s = instance();
        s = ScriptedGL();
        gl.ShaderSource = &shaderSource;
        gl.GetShaderiv = &getShaderiv;
        gl.GetProgramiv = &getProgramiv;
        gl.GetUniformLocation = &getUniformLocation;
        gl.GetAttribLocation = &getAttribLocation;
        return fake;
    }

private:
    static void APIENTRY shaderSource(GLuint shader, GLsizei, const GLchar* const* strings, const GLint* lengths) {
        instance().sources[shader] = std::string(strings[0], size_t(lengths[0]));
        FakeGL::instance().calls.push_back(glCall("glShaderSource", shader));
    }
    static void APIENTRY getShaderiv(GLuint shader, GLenum pname, GLint* out) {
        // "#error" in the source or a compile fault injected into the fake
        // fails the compile.
        if (pname != GL_COMPILE_STATUS) {
            *out = 0;
            return;
        }
        bool fault = FakeGL::instance().takeCompileFault();
        *out = !fault && instance().sources[shader].find("#error") == std::string::npos;
    }
    static void APIENTRY getProgramiv(GLuint, GLenum pname, GLint* out) {
        *out = pname == GL_LINK_STATUS ? !instance().linkFails : 0;
    }
    static GLint APIENTRY getUniformLocation(GLuint program, const GLchar* name) {
        FakeGL::instance().calls.push_back(glCall("glGetUniformLocation", program, name));
        auto it = instance().uniformLocations.find(name);
        return it == instance().uniformLocations.end() ? -1 : it->second;
    }
    static GLint APIENTRY getAttribLocation(GLuint program, const GLchar* name) {
        FakeGL::instance().calls.push_back(glCall("glGetAttribLocation", program, name));
        auto it = instance().attributeLocations.find(name);
        return it == instance().attributeLocations.end() ? -1 : it->second;
    }
};

}  // namespace kvtest
