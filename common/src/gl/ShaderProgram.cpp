/*
 * Turns stage sources into one linked GL program. Both create forms collect up to five sources in
 * stage order and hand them to build, which rewrites each for the context's dialect, compiles it,
 * attaches the present stages in pipeline order and links. On success the program and shader names
 * move into the members, and the destructor deletes them; on failure every object build made is
 * deleted and the program name stays 0. use keeps the context's record of the current program in
 * step. findUniform and findAttribute cache lookups per name, so GL is asked about a name once,
 * except for attributes GL does not know.
 */
#include "gl/ShaderProgram.h"

#include <cstring>

#include "core/Log.h"
#include "gl/GLContext.h"
#include "gl/GLFunctions.h"
#include "gl/ShaderSourceRewriter.h"
#include "gl/ShaderStage.h"
#include "system/System.h"

namespace {

// Indexed by ShaderStage number, so stageTypes[FragmentStage] is GL_FRAGMENT_SHADER; the order
// follows the enum, not the parameter order of create.
const GLenum stageTypes[5] = {GL_VERTEX_SHADER, GL_TESS_CONTROL_SHADER, GL_TESS_EVALUATION_SHADER, GL_GEOMETRY_SHADER,
                              GL_FRAGMENT_SHADER};

// A resource's bytes as text: up to the first NUL, never beyond its size.
String resourceText(const RefPtr<Resource>& r) {
    const char* bytes = reinterpret_cast<const char*>(r->getData());
    uint64_t size = r->getSize();
    uint64_t n = 0;
    while (n < size && bytes[n] != 0) ++n;
    return String(bytes, 0, size_t(n));
}

String infoLog(GLuint object, bool program) {
    GLint length = 0;
    if (program)
        gl.GetProgramiv(object, GL_INFO_LOG_LENGTH, &length);
    else
        gl.GetShaderiv(object, GL_INFO_LOG_LENGTH, &length);
    // GL_INFO_LOG_LENGTH counts the terminating NUL, so a length of 0 or 1 means there is no
    // message.
    if (length <= 1) return String();
    Vector<char> text;
    text.resize(size_t(length));
    GLsizei written = 0;
    if (program)
        gl.GetProgramInfoLog(object, length, &written, text.begin());
    else
        gl.GetShaderInfoLog(object, length, &written, text.begin());
    // A written count outside 0 to length-1 is taken as no text, so the String never reads past
    // the buffer.
    if (written < 0 || written >= length) written = 0;
    return String(text.begin(), 0, size_t(written));
}

void deleteShader(int& shader) {
    // Both 0 and NoShader mean no GL object; the slot always ends as 0, so a second call does
    // nothing.
    if (shader != 0 && shader != ShaderProgram::NoShader) gl.DeleteShader(GLuint(shader));
    shader = 0;
}

}  // namespace

int compileShader(const char* source, GLenum type, int* shader, String* failureLog) {
    GLuint s = gl.CreateShader(type);
    // A failed CreateShader leaves *shader as the caller set it.
    if (s == 0) return -1;
    GLint length = GLint(std::strlen(source));
    gl.ShaderSource(s, 1, &source, &length);
    gl.CompileShader(s);
    GLint status = GL_FALSE;
    gl.GetShaderiv(s, GL_COMPILE_STATUS, &status);
    if (status == GL_FALSE) {
        if (failureLog) *failureLog = infoLog(s, false);
        // The failed object is deleted here, so no name is handed back for it.
        gl.DeleteShader(s);
        return -1;
    }
    *shader = int(s);
    return 0;
}

int linkProgram(GLuint program) {
    gl.LinkProgram(program);
    GLint status = GL_FALSE;
    gl.GetProgramiv(program, GL_LINK_STATUS, &status);
    return status == GL_FALSE ? -1 : 0;
}

ShaderProgram::~ShaderProgram() {
    // Each call skips stages that were never made (0 or NoShader).
    deleteShader(vertexShader);
    deleteShader(fragmentShader);
    deleteShader(tessControlShader);
    deleteShader(tessEvaluationShader);
    deleteShader(geometryShader);
    if (program != 0) {
        // GL may hand the name out again: the context must not believe a
        // later program of that name is already in use.
        if (context && context->getCurrentProgram() == program) context->setCurrentProgram(0);
        gl.DeleteProgram(program);
        program = 0;
    }
}

void ShaderProgram::create(System* system, GLContext* context, const String& vertexPath, const String& fragmentPath,
                           const String& tessControlPath, const String& tessEvaluationPath, const String& geometryPath,
                           ShaderProgram* out) {
    out->context = context;
    // Reordered into stage numbering: the parameters list the fragment path second, the table
    // keeps it last.
    const String* paths[5] = {&vertexPath, &tessControlPath, &tessEvaluationPath, &geometryPath, &fragmentPath};
    String texts[5];
    const String* sources[5] = {nullptr, nullptr, nullptr, nullptr, nullptr};
    for (int stage = 0; stage < 5; ++stage) {
        // Vertex and fragment are fetched even with an empty path; other stages only with a
        // non-empty one.
        bool always = stage == VertexStage || stage == FragmentStage;
        if (!always && paths[stage]->isEmpty()) continue;
        RefPtr<Resource> r = system ? system->getResource(*paths[stage]) : RefPtr<Resource>();
        // A missing resource, or no System, leaves that stage's source null, which build treats as
        // absent.
        if (!r) continue;
        texts[stage] = resourceText(r);
        sources[stage] = &texts[stage];
    }
    // Reports whether the fragment file was read; build fails without it.
    out->build(system, sources, vertexPath, fragmentPath, true, sources[FragmentStage] != nullptr);
}

void ShaderProgram::create(System* system, GLContext* context, const String& vertexSource, const String& fragmentSource,
                           ShaderProgram* out) {
    out->context = context;
    const String* sources[5] = {&vertexSource, nullptr, nullptr, nullptr, &fragmentSource};
    // The name is set only on success, from the GL program name: program 7 becomes "Anonymous7".
    if (out->build(system, sources, String(), String(), false, true))
        out->name = String::format("Anonymous%d", int(out->program));
}

bool ShaderProgram::build(System* system, const String* sources[5], const String& vertexLabel,
                          const String& fragmentLabel, bool fromFiles, bool fragmentFound) {
    // compileShader writes a slot only on success, so a stage that is absent or fails to compile
    // stays NoShader and its return value need not be checked.
    int shaders[5] = {NoShader, NoShader, NoShader, NoShader, NoShader};
    String rewritten;
    for (int stage = 0; stage < 5; ++stage) {
        if (!sources[stage]) continue;
        // rewritten is reused across stages; rewriteShaderSource clears it first.
        rewriteShaderSource(context, stage, *sources[stage], rewritten);
        ProfileSection compiling(system, kProfileShaderCompile);
        // Each failing stage overwrites failureLog, so it holds the log of the last stage that
        // failed.
        compileShader(rewritten.c_str(), stageTypes[stage], &shaders[stage], &failureLog);
    }
    // Clears the members as well as the local objects, so a failed build leaves program 0 and an
    // empty name.
    auto fail = [&](GLuint made) {
        for (int& s : shaders) deleteShader(s);
        if (made) gl.DeleteProgram(made);
        program = 0;
        vertexShader = fragmentShader = tessControlShader = tessEvaluationShader = geometryShader = 0;
        name = String();
        return false;
    };

    // Vertex and fragment are required; the log shows -1 for each of the two that is missing.
    if (!fragmentFound || shaders[VertexStage] == NoShader || shaders[FragmentStage] == NoShader) {
        if (fromFiles)
            logError("ShaderProgram::create unable to load [vertex %s %d] [fragment %s %d]", vertexLabel.c_str(),
                     shaders[VertexStage], fragmentLabel.c_str(), shaders[FragmentStage]);
        else
            logError("ShaderProgram::create unable to load anonymous buffer");
        return fail(0);
    }

    ProfileTimer* t = profileRecord(system, kProfileShaderLink);
    if (t) t->start();
    GLuint made = gl.CreateProgram();
    gl.AttachShader(made, GLuint(shaders[VertexStage]));
    // A lone tessellation stage that compiled is not attached, but it is still stored below and
    // deleted with the program.
    if (shaders[TessControlStage] != NoShader && shaders[TessEvaluationStage] != NoShader) {
        gl.AttachShader(made, GLuint(shaders[TessControlStage]));
        gl.AttachShader(made, GLuint(shaders[TessEvaluationStage]));
    }
    if (shaders[GeometryStage] != NoShader) gl.AttachShader(made, GLuint(shaders[GeometryStage]));
    gl.AttachShader(made, GLuint(shaders[FragmentStage]));
    // The rewritten fragment colour goes to colour 0 also where GLSL has no
    // location qualifier for it.
    if (context && !context->getCapabilities().openGLES && context->getCapabilities().majorVersion >= 3)
        gl.BindFragDataLocation(made, 0, "tovi_FragColor");
    // A CreateProgram result of 0 counts as a link failure.
    int linked = made ? linkProgram(made) : -1;
    if (t) t->stop();
    if (linked != 0) {
        // The link log replaces any stage log.
        if (made) failureLog = infoLog(made, true);
        if (fromFiles)
            logError("ShaderProgram::create unable to link %s / %s", vertexLabel.c_str(), fragmentLabel.c_str());
        else
            logError("ShaderProgram::create unable to link from anonymous buffer");
        return fail(made);
    }

    program = made;
    vertexShader = shaders[VertexStage];
    tessControlShader = shaders[TessControlStage];
    tessEvaluationShader = shaders[TessEvaluationStage];
    geometryShader = shaders[GeometryStage];
    fragmentShader = shaders[FragmentStage];
    // File-made programs are named from both paths, e.g. "a.vert b.frag".
    if (fromFiles) name = vertexLabel + " " + fragmentLabel;
    return true;
}

void ShaderProgram::use() {
    if (context) {
        // Skips the GL call when the context already records this program; with no context
        // UseProgram is always called.
        if (context->getCurrentProgram() == program) return;
        if (context->isLogging()) context->logFormat("glUseProgram(%d [%s])", int(program), name.c_str());
    }
    gl.UseProgram(program);
    if (context) context->setCurrentProgram(program);
}

RefPtr<ShaderUniform> ShaderProgram::findUniform(const String& uniformName, bool optional) {
    for (const RefPtr<ShaderUniform>& u : uniforms) {
        if (u->name != uniformName) continue;
        // A cached record answers without GL; one with location NotFound means GL did not know the
        // name, so null is returned again.
        if (u->location != ShaderUniform::NotFound) return u;
        if (!optional)
            logDebug("Failed to look up uniform \"%s\" in program %d \"%s\"", uniformName.c_str(), int(program),
                     name.c_str());
        return RefPtr<ShaderUniform>();
    }
    // Program 0 gives -1 without asking GL.
    GLint location = program ? gl.GetUniformLocation(program, uniformName.c_str()) : -1;
    RefPtr<ShaderUniform> record(new ShaderUniform(uniformName, location, context, program));
    // The record is cached even when GL did not find the name, so later lookups of it never reach
    // GL.
    uniforms.push_back(record);
    if (location == -1) {
        if (!optional)
            logDebug("Failed to look up uniform \"%s\" in program %d \"%s\"", uniformName.c_str(), int(program),
                     name.c_str());
        return RefPtr<ShaderUniform>();
    }
    return record;
}

bool ShaderProgram::findAttribute(const String& attributeName, ShaderAttribute& out, bool optional) {
    int location = -1;
    bool known = false;
    for (const ShaderAttribute& a : attributes) {
        if (a.name == attributeName) {
            location = a.location();
            known = true;
            break;
        }
    }
    // Unlike uniforms, only found attributes are cached: an unknown name asks GL again on every
    // lookup.
    if (!known) {
        location = program ? gl.GetAttribLocation(program, attributeName.c_str()) : -1;
        if (location == -1) {
            if (!optional)
                logDebug("Failed to look up attribute \"%s\" in program %d \"%s\"", attributeName.c_str(), int(program),
                         name.c_str());
            return false;
        }
    }
    // out is written only once a location is known; a failure returns before touching it.
    out.context = context;
    out.program = this;
    out.name = attributeName;
    out.attributeLocation = location;
    // A copy of out joins the cache, naming this program as owner.
    if (!known) attributes.push_back(out);
    return true;
}
