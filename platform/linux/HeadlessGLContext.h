#pragma once
// A GL context without a window: Mesa's surfaceless EGL platform, no X and
// no display server. Used by glinfo and by the tests that need real GL;
// drawing goes to framebuffer objects the user makes.
class HeadlessGLContext {
public:
    enum Profile {
        // A core profile of at least the requested version.
        CoreProfile,
        // A compatibility context of whatever version the driver offers
        // (MESA_GL_VERSION_OVERRIDE can lower it to 2.1).
        LegacyProfile
    };

    HeadlessGLContext() {}
    ~HeadlessGLContext() { destroy(); }
    HeadlessGLContext(const HeadlessGLContext&) = delete;
    HeadlessGLContext& operator=(const HeadlessGLContext&) = delete;

    // Makes the context and makes it current on this thread. False, with
    // one log line naming what is missing, when EGL or the driver refuses.
    bool create(Profile profile, int major = 3, int minor = 2);
    void destroy();
    bool isValid() const { return context != nullptr; }

    // The address of a GL entry point, for GLFunctions::load.
    static void* procAddress(const char* name);

private:
    void* context = nullptr;
};
