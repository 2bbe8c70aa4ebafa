#pragma once
// For the recording fake GL: every shader compiles and every program links,
// and every attribute and uniform name is found (locations handed out by
// first request), so that code drawing through named programs runs its
// whole path on the fake. Call after FakeGL::install.
#include <map>
#include <string>

#include "FakeGL.h"
#include "gl/GLFunctions.h"

namespace kvtest {

inline GLint fakeLocation(const char* name) {
    static std::map<std::string, GLint> locations;
    auto it = locations.find(name);
    if (it != locations.end()) return it->second;
    GLint next = GLint(locations.size());
    locations[name] = next;
    return next;
}

inline void acceptEveryProgram() {
    // A compile fault injected into the fake fails the next compile.
    gl.GetShaderiv = [](GLuint, GLenum pname, GLint* v) {
        *v = pname == GL_COMPILE_STATUS ? !FakeGL::instance().takeCompileFault() : 0;
    };
    gl.GetProgramiv = [](GLuint, GLenum pname, GLint* v) { *v = pname == GL_LINK_STATUS ? 1 : 0; };
    // Locations below 16, the fake's attribute count.
    gl.GetAttribLocation = [](GLuint, const GLchar* name) -> GLint { return fakeLocation(name) % 16; };
    gl.GetUniformLocation = [](GLuint, const GLchar* name) -> GLint { return fakeLocation(name); };
}

}  // namespace kvtest
