/*
 * Implements the recording fake. One file-level FakeGL holds the script and the record, and every
 * function here reads or writes it. Generated functions record each listed entry as text through
 * FakeGL::record. Hand-written ones replace the entries that must answer strings, integers or
 * errors, hand out names, or track deletions. install() resets the object, sets three default
 * limits, fills every entry with a recorder and then overwrites the answering entries. Names of
 * all kinds come from one counter, and the per-kind live sets let liveNames report what was never
 * deleted.
 */
#include "FakeGL.h"

#include "gl/GLFunctions.h"

namespace kvtest {

namespace {

// install() assigns a fresh FakeGL to this object, so references from instance() stay valid across
// installs and see the new script.
FakeGL fake;

// For each entry of KV_GL_FUNCTIONS, defines fake_<name>, which records "gl<name>(args)" and
// returns a value-initialised R, so queries that are not overwritten answer 0 or null.
#define KV_FAKE_RECORD(R, name, type, params, args) \
    R APIENTRY fake_##name params { return fake.record<R>("gl" #name, std::make_tuple args); }
KV_GL_FUNCTIONS(KV_FAKE_RECORD)
#undef KV_FAKE_RECORD

std::string joinedExtensions() {
    // An explicit text wins even when empty, which lets a test answer "" where the joined list
    // would answer null.
    if (fake.hasExtensionText) return fake.extensionText;
    std::string out;
    for (size_t i = 0; i < fake.extensions.size(); ++i) {
        if (i) out += " ";
        out += fake.extensions[i];
    }
    return out;
}

const GLubyte* APIENTRY answerString(GLenum name) {
    // The static keeps the returned pointer valid after return, but the next GL_EXTENSIONS query
    // overwrites it. Other answers point into the fake's own strings and change with them.
    static std::string extensionsText;
    const std::string* text = nullptr;
    switch (name) {
        case GL_VENDOR:
            text = &fake.vendor;
            break;
        case GL_RENDERER:
            text = &fake.renderer;
            break;
        case GL_VERSION:
            text = &fake.version;
            break;
        case GL_SHADING_LANGUAGE_VERSION:
            text = &fake.shadingLanguageVersion;
            break;
        case GL_EXTENSIONS:
            extensionsText = joinedExtensions();
            // No extensions and no explicit text answer null rather than "".
            if (extensionsText.empty() && !fake.hasExtensionText) return nullptr;
            text = &extensionsText;
            break;
        default:
            return nullptr;
    }
    return reinterpret_cast<const GLubyte*>(text->c_str());
}

const GLubyte* APIENTRY answerStringi(GLenum name, GLuint index) {
    // With indexedExtensions off, every index answers null, matching the GL_NUM_EXTENSIONS of 0
    // below.
    if (name != GL_EXTENSIONS || !fake.indexedExtensions || index >= fake.extensions.size()) return nullptr;
    return reinterpret_cast<const GLubyte*>(fake.extensions[index].c_str());
}

void APIENTRY answerIntegerv(GLenum pname, GLint* data) {
    // A scripted value wins, GL_NUM_EXTENSIONS included.
    auto it = fake.integers.find(pname);
    if (it != fake.integers.end()) {
        *data = it->second;
    } else if (pname == GL_NUM_EXTENSIONS) {
        *data = fake.indexedExtensions ? GLint(fake.extensions.size()) : 0;
    } else {
        *data = 0;
    }
}

void APIENTRY answerFloatv(GLenum, GLfloat* data) { *data = 0; }
void APIENTRY answerBooleanv(GLenum, GLboolean* data) { *data = 0; }
GLenum APIENTRY answerError() {
    // Read and clear: an error set by a test or by a failing recorded call is answered once, and
    // GL_NO_ERROR after it.
    GLenum e = fake.pendingError;
    fake.pendingError = GL_NO_ERROR;
    return e;
}
GLboolean APIENTRY answerIsEnabled(GLenum) { return GL_FALSE; }

void giveNames(const char* name, FakeGL::NameKind kind, GLsizei n, GLuint* out) {
    for (GLsizei i = 0; i < n; ++i) {
        // One counter for every kind: two buffers get 1 and 2, and a texture made next gets 3. The
        // record shows only the count, e.g. "glGenBuffers(2)".
        out[i] = fake.nextName++;
        fake.live[kind].insert(out[i]);
    }
    fake.calls.push_back(glCall(name, n));
}

void APIENTRY genBuffers(GLsizei n, GLuint* out) { giveNames("glGenBuffers", FakeGL::Buffers, n, out); }
void APIENTRY genVertexArrays(GLsizei n, GLuint* out) { giveNames("glGenVertexArrays", FakeGL::VertexArrays, n, out); }
void APIENTRY genVertexArraysApple(GLsizei n, GLuint* out) {
    giveNames("glGenVertexArraysAPPLE", FakeGL::VertexArrays, n, out);
}
void APIENTRY genTextures(GLsizei n, GLuint* out) { giveNames("glGenTextures", FakeGL::Textures, n, out); }
void APIENTRY genFramebuffers(GLsizei n, GLuint* out) { giveNames("glGenFramebuffers", FakeGL::Framebuffers, n, out); }
void APIENTRY genRenderbuffers(GLsizei n, GLuint* out) {
    giveNames("glGenRenderbuffers", FakeGL::Renderbuffers, n, out);
}

void forget(FakeGL::NameKind kind, GLsizei n, const GLuint* names) {
    for (GLsizei i = 0; i < n; ++i) fake.live[kind].erase(names[i]);
}

// Deletions name the objects, not the pointer.
void deleteNames(const char* name, FakeGL::NameKind kind, GLsizei n, const GLuint* names) {
    // One record per name: deleting buffers 4 and 5 gives "glDeleteBuffers(1, 4)" and
    // "glDeleteBuffers(1, 5)". A name not live is simply not found.
    for (GLsizei i = 0; i < n; ++i) fake.calls.push_back(glCall(name, 1, names[i]));
    forget(kind, n, names);
}
void APIENTRY deleteBuffers(GLsizei n, const GLuint* names) {
    deleteNames("glDeleteBuffers", FakeGL::Buffers, n, names);
}
void APIENTRY deleteVertexArrays(GLsizei n, const GLuint* names) {
    deleteNames("glDeleteVertexArrays", FakeGL::VertexArrays, n, names);
}
void APIENTRY deleteVertexArraysApple(GLsizei n, const GLuint* names) {
    deleteNames("glDeleteVertexArraysAPPLE", FakeGL::VertexArrays, n, names);
}
void APIENTRY deleteTextures(GLsizei n, const GLuint* names) {
    deleteNames("glDeleteTextures", FakeGL::Textures, n, names);
}
// These two keep the recorder's usual text (the count and "ptr").
void APIENTRY deleteFramebuffers(GLsizei n, const GLuint* names) {
    // glArg writes the pointer as "ptr", so this records "glDeleteFramebuffers(2, ptr)".
    fake.calls.push_back(glCall("glDeleteFramebuffers", n, names));
    forget(FakeGL::Framebuffers, n, names);
}
void APIENTRY deleteRenderbuffers(GLsizei n, const GLuint* names) {
    fake.calls.push_back(glCall("glDeleteRenderbuffers", n, names));
    forget(FakeGL::Renderbuffers, n, names);
}
void APIENTRY deleteShader(GLuint name) {
    fake.calls.push_back(glCall("glDeleteShader", name));
    fake.live[FakeGL::Shaders].erase(name);
}
void APIENTRY deleteProgram(GLuint name) {
    fake.calls.push_back(glCall("glDeleteProgram", name));
    fake.live[FakeGL::Programs].erase(name);
}

// The compile status answers GL_FALSE once when a fault is pending; other
// queries are recorded and answer nothing, as every recorded call.
void APIENTRY getShaderiv(GLuint shader, GLenum pname, GLint* v) {
    fake.calls.push_back(glCall("glGetShaderiv", shader, pname, v));
    // Other queries, and a status with no fault pending, leave *v as the caller set it.
    if (pname == GL_COMPILE_STATUS && fake.takeCompileFault()) *v = GL_FALSE;
}
GLenum APIENTRY checkFramebufferStatus(GLenum target) {
    fake.calls.push_back(glCall("glCheckFramebufferStatus", target));
    // The one-shot status wins once; since 0 means no fault, a one-shot answer of 0 cannot be
    // scripted.
    GLenum status = fake.nextFramebufferStatus ? fake.nextFramebufferStatus : fake.framebufferStatus;
    fake.nextFramebufferStatus = 0;
    return status;
}

// Uploads record the target, the size, the usage and the first byte.
void APIENTRY bufferData(GLenum target, GLsizeiptr size, const void* data, GLenum usage) {
    // The pointer is written as the quoted text "data", or 0 when null: glBufferData(target, 64,
    // "data", usage).
    fake.calls.push_back(glCall("glBufferData", target, size, data ? "data" : nullptr, usage));
}

GLuint APIENTRY createShader(GLenum type) {
    fake.calls.push_back(glCall("glCreateShader", type));
    // Shaders and programs draw from the same counter as the generated names.
    fake.live[FakeGL::Shaders].insert(fake.nextName);
    return fake.nextName++;
}
GLuint APIENTRY createProgram() {
    fake.calls.push_back(glCall("glCreateProgram"));
    fake.live[FakeGL::Programs].insert(fake.nextName);
    return fake.nextName++;
}

}  // namespace

FakeGL& FakeGL::instance() { return fake; }

const char* FakeGL::kindName(NameKind kind) {
    // The order must follow the NameKind enum, which indexes this table.
    static const char* const names[NameKinds] = {"buffers",       "textures", "vertex arrays", "framebuffers",
                                                 "renderbuffers", "shaders",  "programs"};
    return names[kind];
}

std::string FakeGL::liveNames() const {
    std::string out;
    for (int k = 0; k < NameKinds; ++k) {
        if (live[k].empty()) continue;
        if (!out.empty()) out += ", ";
        // Kinds follow enum order: "buffers 1, programs 2".
        out += std::string(kindName(NameKind(k))) + " " + std::to_string(live[k].size());
    }
    return out;
}

FakeGL& FakeGL::install() {
    // Assigning a fresh object clears the calls, live names and faults, and sets nextName back to
    // 1.
    fake = FakeGL();
    fake.integers[GL_MAX_VERTEX_ATTRIBS] = 16;
    fake.integers[GL_MAX_TEXTURE_IMAGE_UNITS] = 16;
    fake.integers[GL_MAX_COLOR_ATTACHMENTS] = 8;
#define KV_FAKE_FILL(R, name, type, params, args) gl.name = &fake_##name;
    KV_GL_FUNCTIONS(KV_FAKE_FILL)
#undef KV_FAKE_FILL
    gl.GetString = &answerString;
    gl.GetStringi = &answerStringi;
    gl.GetIntegerv = &answerIntegerv;
    gl.GetFloatv = &answerFloatv;
    gl.GetBooleanv = &answerBooleanv;
    gl.GetError = &answerError;
    gl.IsEnabled = &answerIsEnabled;
    gl.GenBuffers = &genBuffers;
    gl.GenVertexArrays = &genVertexArrays;
    gl.GenVertexArraysAPPLE = &genVertexArraysApple;
    gl.GenTextures = &genTextures;
    gl.GenFramebuffers = &genFramebuffers;
    gl.GenRenderbuffers = &genRenderbuffers;
    gl.DeleteBuffers = &deleteBuffers;
    gl.DeleteVertexArrays = &deleteVertexArrays;
    gl.DeleteVertexArraysAPPLE = &deleteVertexArraysApple;
    gl.DeleteTextures = &deleteTextures;
    gl.DeleteFramebuffers = &deleteFramebuffers;
    gl.DeleteRenderbuffers = &deleteRenderbuffers;
    gl.DeleteShader = &deleteShader;
    gl.DeleteProgram = &deleteProgram;
    gl.GetShaderiv = &getShaderiv;
    gl.CheckFramebufferStatus = &checkFramebufferStatus;
    gl.BufferData = &bufferData;
    gl.CreateShader = &createShader;
    gl.CreateProgram = &createProgram;
    return fake;
}

std::vector<std::string> FakeGL::callsStartingWith(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const std::string& c : calls)
        if (c.compare(0, prefix.size(), prefix) == 0) out.push_back(c);
    return out;
}

}  // namespace kvtest
