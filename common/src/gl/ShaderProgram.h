#pragma once
// One linked GL program with the shader objects it was linked from, the
// uniform and attribute records looked up in it, and a readable name. Made
// from up to five stage files fetched through the System (the program cache
// builds the paths) or from a vertex and a fragment source held in memory.
// Every stage source is rewritten for the context's GLSL dialect before it
// is compiled. A failed creation leaves program name 0 and logs one line.
#include "RefPtr"
#include "String"
#include "Vector"
#include "gl/GLDefs.h"
#include "gl/ShaderAttribute.h"
#include "gl/ShaderUniform.h"
#include "gl/Uniform.h"

class GLContext;
class System;

class ShaderProgram {
public:
    // The name of a shader stage that is absent or did not compile.
    static constexpr int NoShader = -1;

    ShaderProgram() {}
    ~ShaderProgram();
    ShaderProgram(const ShaderProgram&) = delete;
    ShaderProgram& operator=(const ShaderProgram&) = delete;

    // Builds out from stage files; an empty path leaves that stage out (the
    // vertex and fragment paths are always used). Tessellation stages are
    // attached only as a pair.
    static void create(System* system, GLContext* context, const String& vertexPath, const String& fragmentPath,
                       const String& tessControlPath, const String& tessEvaluationPath, const String& geometryPath,
                       ShaderProgram* out);
    // Builds out from a vertex and a fragment source text.
    static void create(System* system, GLContext* context, const String& vertexSource, const String& fragmentSource,
                       ShaderProgram* out);

    // Makes the program current unless the context records it as current.
    void use();

    // Fills out with the program's record for the uniform name when GL knows
    // the name; otherwise leaves out as it was. A name GL does not know is
    // remembered, so GL is asked once per name.
    template <class T>
    void lookupUniform(const String& uniformName, Uniform<T>& out, bool optional = false) {
        RefPtr<ShaderUniform> found = findUniform(uniformName, optional);
        if (found) out.record = found;
    }
    // Fills out (name, context, program, location) when GL knows the
    // attribute; otherwise leaves out as it was.
    template <class T>
    void lookupAttribute(const String& attributeName, ShaderAttribute& out, bool optional = false) {
        findAttribute(attributeName, out, optional);
    }

    GLuint glName() const { return program; }
    const String& getName() const { return name; }
    GLContext* getContext() const { return context; }
    // The GL info log of the last stage or link that failed, for debugging.
    const String& getFailureLog() const { return failureLog; }

    GLContext* context = nullptr;
    GLuint program = 0;
    int vertexShader = 0;
    int fragmentShader = 0;
    int tessControlShader = 0;
    int tessEvaluationShader = 0;
    int geometryShader = 0;
    Vector<RefPtr<ShaderUniform>> uniforms;
    Vector<ShaderAttribute> attributes;
    String name;

private:
    RefPtr<ShaderUniform> findUniform(const String& uniformName, bool optional);
    bool findAttribute(const String& attributeName, ShaderAttribute& out, bool optional);
    // Compiles the present stages, links, and stores the result; false after
    // logging when a stage or the link failed (every object made is deleted).
    bool build(System* system, const String* sources[5], const String& vertexLabel, const String& fragmentLabel,
               bool fromFiles, bool fragmentFound);

    String failureLog;
};

// Compiles one rewritten source; writes the shader name through shader on
// success and leaves it untouched on failure (callers preset -1); the GL
// info log of a failure goes to failureLog when given. 0 or -1.
int compileShader(const char* source, GLenum type, int* shader, String* failureLog = nullptr);
// Links program: 0 when linked, -1 when not.
int linkProgram(GLuint program);
