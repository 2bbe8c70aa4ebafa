#pragma once
// A recording stand-in for GL: fills the GL entry table with functions that
// answer scripted version and extension texts and limits, hand out fresh
// object names, and record every other call as text ("glEnable(2929)"), so
// that tests can check exact call sequences and formats no local GL offers.
#include <cstdint>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include "gl/GLDefs.h"

namespace kvtest {

// Text of one call argument, as the recorder writes it.
inline std::string glArg(const char* text) { return text ? "\"" + std::string(text) + "\"" : "0"; }
inline std::string glArg(const void* offset) { return std::to_string(uintptr_t(offset)); }
inline std::string glArg(float v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", double(v));
    return buf;
}
inline std::string glArg(double v) { return glArg(float(v)); }
template <class T>
std::string glArg(T* p) {
    return p ? "ptr" : "0";
}
template <class T, class = typename std::enable_if<std::is_integral<T>::value>::type>
std::string glArg(T v) {
    if (std::is_signed<T>::value) return std::to_string((long long)v);
    return std::to_string((unsigned long long)v);
}

// The recorded text of a call: name(arg, arg, ...).
template <class... A>
std::string glCall(const char* name, A... args) {
    std::vector<std::string> parts{glArg(args)...};
    std::string out(name);
    out += "(";
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i) out += ", ";
        out += parts[i];
    }
    out += ")";
    return out;
}

class FakeGL {
public:
    // Script: the answers of glGetString.
    std::string vendor = "Koruvant";
    std::string renderer = "fake";
    std::string version = "4.1 fake";
    std::string shadingLanguageVersion = "4.10 fake";
    // Extensions answered one by one through glGetStringi (with
    // GL_NUM_EXTENSIONS) when indexedExtensions holds, and always as one
    // text through glGetString(GL_EXTENSIONS) (extensionText when set,
    // else the names joined by single spaces).
    std::vector<std::string> extensions;
    bool indexedExtensions = true;
    bool hasExtensionText = false;
    std::string extensionText;
    // glGetIntegerv answers; unknown names answer 0.
    std::map<GLenum, GLint> integers;

    // Every call except the state queries (glGetString, glGetStringi,
    // glGetIntegerv, glGetFloatv, glGetBooleanv, glGetError, glIsEnabled).
    std::vector<std::string> calls;
    GLuint nextName = 1;

    // The kinds of GL names the fake hands out and takes back.
    enum NameKind { Buffers, Textures, VertexArrays, Framebuffers, Renderbuffers, Shaders, Programs, NameKinds };
    static const char* kindName(NameKind kind);
    // The names made and not yet deleted, per kind.
    std::set<GLuint> live[NameKinds];
    size_t liveCount(NameKind kind) const { return live[kind].size(); }
    // "buffers 1, programs 2" for every kind with live names; empty when none.
    std::string liveNames() const;

    // Injected faults, each used up by the call it fails.
    // The next compile status query answers GL_FALSE.
    bool failNextCompile = false;
    // What glCheckFramebufferStatus answers (0, as every recorded call,
    // unless the test sets GL_FRAMEBUFFER_COMPLETE or another status).
    GLenum framebufferStatus = 0;
    // The next glCheckFramebufferStatus answers this status instead (0: no
    // fault).
    GLenum nextFramebufferStatus = 0;
    // The next glGetError answers this error.
    GLenum pendingError = GL_NO_ERROR;
    // The next recorded call of this name ("glTexImage2D") raises
    // errorOfCall: the glGetError after it answers that error.
    std::string failingCall;
    GLenum errorOfCall = GL_INVALID_OPERATION;
    // Whether a compile fault is pending; clears it (for scripted
    // glGetShaderiv replacements).
    bool takeCompileFault() {
        bool f = failNextCompile;
        failNextCompile = false;
        return f;
    }

    // Resets the script to a 4.1 context with 16 attribute locations, 16
    // texture units and 8 colour attachments, clears the calls and fills
    // the GL entry table with the fake.
    static FakeGL& install();
    static FakeGL& instance();

    void clearCalls() { calls.clear(); }
    // The calls whose text starts with the prefix.
    std::vector<std::string> callsStartingWith(const std::string& prefix) const;

    template <class R, class Tuple>
    R record(const char* name, const Tuple& args) {
        std::string text = std::apply([name](auto... a) { return glCall(name, a...); }, args);
        calls.push_back(text);
        if (!failingCall.empty() && failingCall == name) {
            failingCall.clear();
            pendingError = errorOfCall;
        }
        return R();
    }
};

}  // namespace kvtest
