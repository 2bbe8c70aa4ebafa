/*
 * Defines the process-wide entry table and, for every row of KV_GL_FUNCTIONS, a fallback function
 * named missing_ plus the entry name, which logs once and returns a zero value. reset points every
 * entry at its fallback; load then overwrites each entry the loader resolves. isLoaded tells the
 * two apart by comparing an entry with its fallback's address.
 */
#include "gl/GLFunctions.h"

#include <cstring>

#include "core/Log.h"

GLFunctions gl;

namespace {

// Keeps the fallback's parameters used.
template <class... A>
void discardArgs(A&&...) {}

// T() is a null pointer, 0 or GL_FALSE for value returns, and a void expression when R is void.
template <class T>
T zeroValue() {
    return T();
}

// Stand-ins for entries the loader did not provide: each names itself in the
// log the first time it is called and answers zero.
#define KV_GL_MISSING(R, name, type, params, args)                                           \
    R APIENTRY missing_##name params {                                                       \
        discardArgs args;                                                                    \
        static bool told = false;                                                            \
        if (!told) {                                                                         \
            told = true;                                                                     \
            logError("GLFunctions: gl" #name " called but the context does not provide it"); \
        }                                                                                    \
        return zeroValue<R>();                                                               \
    }
// Each fallback has its own told flag, so each missing entry is logged once per process, not on
// every call.
KV_GL_FUNCTIONS(KV_GL_MISSING)
#undef KV_GL_MISSING

}  // namespace

GLFunctions::GLFunctions() { reset(); }

void GLFunctions::reset() {
#define KV_GL_RESET(R, name, type, params, args) name = &missing_##name;
    KV_GL_FUNCTIONS(KV_GL_RESET)
#undef KV_GL_RESET
}

bool GLFunctions::load(GLProcLoader loader) {
    // Clearing first keeps entries from an earlier load from surviving when the new loader lacks
    // them.
    reset();
    if (!loader) {
        logError("GLFunctions: no loader given, GL entry points not loaded");
        return false;
    }
#define KV_GL_LOAD(R, name, type, params, args) \
    if (void* p = loader("gl" #name)) name = reinterpret_cast<type>(p);
    KV_GL_FUNCTIONS(KV_GL_LOAD)
#undef KV_GL_LOAD
    if (GetString == &missing_GetString || GetIntegerv == &missing_GetIntegerv) {
        logError("GLFunctions: the loader does not provide glGetString and glGetIntegerv");
        return false;
    }
    return true;
}

bool GLFunctions::isLoaded(const char* name) const {
#define KV_GL_IS_LOADED(R, entry, type, params, args) \
    if (std::strcmp(name, "gl" #entry) == 0) return entry != &missing_##entry;
    // A name that matches no row answers false.
    KV_GL_FUNCTIONS(KV_GL_IS_LOADED)
#undef KV_GL_IS_LOADED
    return false;
}
