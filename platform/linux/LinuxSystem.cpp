#include "platform/linux/LinuxSystem.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <sys/utsname.h>

#include "core/Log.h"
#include "core/TaskQueue.h"
#include "gl/GLFunctions.h"
#include "platform/linux/CurlHttpClient.h"
#include "platform/linux/FreeTypeTextRenderer.h"

#ifndef KV_VERSION
#define KV_VERSION ""
#endif
#ifndef KV_BUILD
#define KV_BUILD ""
#endif

namespace {

char lastChar(const String& s) { return s.isEmpty() ? 0 : s.c_str()[s.length() - 1]; }

String withoutLineEnd(String s) {
    while (lastChar(s) == '\n' || lastChar(s) == '\r') s = s.substring(0, s.length() - 1);
    return s;
}

// The first line of a small text file, without its line end; empty when the
// file cannot be read.
String firstLine(const String& path) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return String();
    char buf[256];
    String out;
    if (std::fgets(buf, sizeof buf, f)) {
        out = withoutLineEnd(String(buf));
    }
    std::fclose(f);
    return out;
}

// A value of an os-release file: KEY=value, the value maybe quoted.
String osReleaseValue(const String& path, const char* key) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return String();
    char buf[512];
    String out;
    size_t keyLen = std::strlen(key);
    while (std::fgets(buf, sizeof buf, f)) {
        if (std::strncmp(buf, key, keyLen) != 0 || buf[keyLen] != '=') continue;
        String v = withoutLineEnd(String(buf + keyLen + 1));
        if (v.length() >= 2 && (v.c_str()[0] == '"' || v.c_str()[0] == '\'') && lastChar(v) == v.c_str()[0])
            v = v.substring(1, v.length() - 1);
        out = v;
        break;
    }
    std::fclose(f);
    return out;
}

bool hasBattery(const String& powerSupplyDir) {
    DIR* d = opendir(powerSupplyDir.c_str());
    if (!d) return false;
    bool found = false;
    while (dirent* e = readdir(d)) {
        if (std::strncmp(e->d_name, "BAT", 3) == 0) {
            found = true;
            break;
        }
    }
    closedir(d);
    return found;
}

}  // namespace

LinuxSystem::LinuxSystem() : LinuxSystem(LinuxSystemSources()) {}

LinuxSystem::LinuxSystem(const LinuxSystemSources& src) : profiler(this), variables(17), sources(src) {
    publishDeviceFacts();
    registerService("freetype", &createFreeTypeTextRenderer);
    // Made now, so that the empty name (the first service, which the
    // benchmark loads its fonts through) shares this one renderer with the
    // system's own text drawing instead of making a second one without the
    // fonts.
    getService("freetype");
}

LinuxSystem::~LinuxSystem() {
    httpClient.reset();
    settings.reset();
    // The text renderer holds font resources of the store: it goes first.
    services.clear();
}

void LinuxSystem::publishDeviceFacts() {
    String brand = firstLine(sources.dmiDir + "/sys_vendor");
    String model = firstLine(sources.dmiDir + "/product_name");
    struct utsname u;
    String machine, release;
    if (uname(&u) == 0) {
        machine = u.machine;
        release = u.release;
    }
    String osVersion = osReleaseValue(sources.osRelease, "VERSION_ID");
    String versionCode = osReleaseValue(sources.osRelease, "BUILD_ID");
    if (versionCode.isEmpty()) versionCode = osReleaseValue(sources.osRelease, "VERSION_CODENAME");
    variables.get("device.brand")->value = brand;
    variables.get("device.model")->value = model;
    variables.get("device.pretty_model")->value = model;
    variables.get("device.category")->value = hasBattery(sources.powerSupplyDir) ? "laptop" : "desktop";
    variables.get("device.architecture")->value = machine;
    variables.get("device.kernel.version")->value = release;
    variables.get("device.os")->value = "linux";
    variables.get("device.os.version")->value = osVersion;
    variables.get("device.os.version_code")->value = versionCode;
    variables.get("version")->value = KV_VERSION;
    variables.get("build")->value = KV_BUILD;
}

String LinuxSystem::languageFrom(const char* language, const char* lcAll, const char* lcMessages, const char* lang) {
    const char* vars[] = {language, lcAll, lcMessages, lang};
    const char* chosen = nullptr;
    for (const char* v : vars) {
        if (v && *v) {
            chosen = v;
            break;
        }
    }
    if (!chosen) return String("en");
    size_t n = std::strcspn(chosen, "_.@-:");
    String code(chosen, 0, n);
    if (code == "C" || code == "POSIX" || n < 2 || n > 3) return String("en");
    for (size_t i = 0; i < n; ++i)
        if (chosen[i] < 'a' || chosen[i] > 'z') return String("en");
    return code;
}

String LinuxSystem::getLanguage() {
    return languageFrom(std::getenv("LANGUAGE"), std::getenv("LC_ALL"), std::getenv("LC_MESSAGES"),
                        std::getenv("LANG"));
}

namespace {

// Opens path (relative, without "..") for writing one folder at a time, never
// following a symbolic link: a link below the working directory could lead
// anywhere, the settings folder among others. -1 with errno set on failure
// (ELOOP for a link).
int openBelowWorkingDirectory(const String& path) {
    Vector<String> parts = path.split('/');
    int dir = AT_FDCWD;
    for (size_t i = 0; i < parts.size(); ++i) {
        const bool last = i + 1 == parts.size();
        if (!last && (parts[i].isEmpty() || parts[i] == ".")) continue;
        int next = last ? openat(dir, parts[i].c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644)
                        : openat(dir, parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        int error = errno;
        // A link where a folder should be fails as "not a folder": say link.
        struct stat st;
        if (next < 0 && !last && fstatat(dir, parts[i].c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
            error = ELOOP;
        if (dir != AT_FDCWD) close(dir);
        if (next < 0) {
            errno = error;
            return -1;
        }
        if (last) return next;
        dir = next;
    }
    if (dir != AT_FDCWD) close(dir);
    errno = ENOENT;
    return -1;
}

}  // namespace

void LinuxSystem::writeFile(const String& path, const String& content) {
    // Files are written below the working directory only.
    bool escapes = path.isEmpty() || path.c_str()[0] == '/';
    for (const String& part : path.split('/')) escapes = escapes || part == "..";
    if (escapes) {
        logError("LinuxSystem::writeFile refuses %s: not a path below the working directory.", path.c_str());
        return;
    }
    int fd = openBelowWorkingDirectory(path);
    if (fd < 0 && errno == ELOOP) {
        logError("LinuxSystem::writeFile refuses %s: a symbolic link on the way.", path.c_str());
        return;
    }
    FILE* f = fd < 0 ? nullptr : fdopen(fd, "wb");
    if (!f) {
        if (fd >= 0) close(fd);
        logError("Failed to open %s for writing.", path.c_str());
        return;
    }
    bool ok = std::fwrite(content.c_str(), 1, content.length(), f) == content.length();
    ok = std::fclose(f) == 0 && ok;
    if (!ok) logError("Failed to write %s.", path.c_str());
}

RefPtr<Resource> LinuxSystem::getResource(const String& package, const String& path) {
    return store.getResource(package, path, getLanguage());
}

void LinuxSystem::addResourcePackage(const String& name, const String& location) {
    store.addResourcePackage(name, location);
}

void LinuxSystem::removeResourcePackage(const String& name) { store.removeResourcePackage(name); }

void LinuxSystem::addSearchPackage(const String& name) { store.addSearchPackage(name); }

RefPtr<SystemSettings> LinuxSystem::getSettings() {
    if (!settings) {
        String path = sources.settingsPath.isEmpty() ? LinuxSystemSettings::defaultPath() : sources.settingsPath;
        settings = RefPtr<SystemSettings>(new LinuxSystemSettings(path));
    }
    return settings;
}

LinuxSystemSettings* LinuxSystem::linuxSettings() {
    return static_cast<LinuxSystemSettings*>(getSettings().get());
}

FreeTypeTextRenderer* LinuxSystem::textRenderer() {
    return static_cast<FreeTypeTextRenderer*>(getService("freetype").get());
}

void LinuxSystem::drawText(const String& text, float pointSize, uint8_t** bitmap, int* width, int* height) {
    uint8_t* pixels = nullptr;
    int w = 0, h = 0;
    FreeTypeTextRenderer* r = textRenderer();
    RefPtr<TextImage> image = r ? r->drawLine(text, r->fontLibrary().defaultFace(), pointSize, 0xffffffffu, 512, 64)
                                : RefPtr<TextImage>();
    if (image && image->width() > 0 && image->height() > 0) {
        w = image->width();
        h = image->height();
        pixels = new uint8_t[size_t(w) * size_t(h)];
        image->drawAlpha(pixels);
    }
    if (bitmap) *bitmap = pixels;
    if (width) *width = w;
    if (height) *height = h;
}

void LinuxSystem::drawStringToTexture(const String& text, const String& font, float size, uint32_t colour, int x,
                                      int y, int maxWidth, int maxHeight, int* width, int* height) {
    FreeTypeTextRenderer* r = textRenderer();
    if (!r) return;
    int face = font.isEmpty() || font == "monospace" ? r->fontLibrary().monospaceFace() : r->fontLibrary().find(font);
    if (face < 0) {
        logError("LinuxSystem::drawStringToTexture cannot find font \"%s\"", font.c_str());
        return;
    }
    int64_t maxW = maxWidth < 0 ? 1024 : std::min(maxWidth, 1024);
    int64_t maxH = maxHeight < 0 ? 1024 : std::min(maxHeight, 1024);
    RefPtr<TextImage> image = r->drawLine(text, face, size, colour, maxW, maxH);
    if (!image) return;
    int w = image->width(), h = image->height();
    if (w > 0 && h > 0) {
        uint8_t* pixels = new uint8_t[size_t(w) * size_t(h) * 4];
        image->drawRGBA(pixels);
        gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
        gl.TexSubImage2D(GL_TEXTURE_2D, 0, x, y, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
        delete[] pixels;
    }
    if (width) *width = w;
    if (height) *height = h;
}

int LinuxSystem::drawRichTextToTexture(int pixelFormat, int, const String& text, const String& font, int size,
                                       float scale, uint32_t colour, const float* offsets, int flags, bool wrap,
                                       int maxWidth, int maxHeight, int* width, int* height) {
    bool alpha = pixelFormat == GL_ALPHA || pixelFormat == GL_RED;
    TextRequest request(font, size, scale, colour, offsets, flags, wrap, maxWidth, maxHeight);
    FreeTypeTextRenderer* r = textRenderer();
    RefPtr<TextImage> image = r ? r->drawRichText(text, request) : RefPtr<TextImage>();
    int w = image ? image->width() : 0, h = image ? image->height() : 0;
    if (w > 0 && h > 0) {
        uint8_t* pixels = new uint8_t[size_t(w) * size_t(h) * (alpha ? 1 : 4)];
        gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
        if (alpha) {
            image->drawAlpha(pixels);
            gl.TexImage2D(GL_TEXTURE_2D, 0, pixelFormat, w, h, 0, GLenum(pixelFormat), GL_UNSIGNED_BYTE, pixels);
        } else {
            image->drawRGBA(pixels);
            gl.TexImage2D(GL_TEXTURE_2D, 0, pixelFormat, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
        }
        delete[] pixels;
    }
    if (width) *width = w;
    if (height) *height = h;
    return alpha ? 1 : 0;
}

RefPtr<SystemHttpClient> LinuxSystem::getHttpClient() {
    if (!httpClient) httpClient = RefPtr<SystemHttpClient>(new CurlHttpClient());
    return httpClient;
}

void LinuxSystem::runEventLoop(bool repeat, const bool* keepRunning) { mainQueue().runEventLoop(repeat, keepRunning); }

void LinuxSystem::stopEventLoop() { mainQueue().stop(); }

System* createLinuxSystem() { return new LinuxSystem(); }
