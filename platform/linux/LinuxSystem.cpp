/*
 * Backs the Linux System: at construction it fills the property table with device facts read from
 * DMI files, uname and os-release, then registers and creates the text renderer service. Every
 * text request goes through that one renderer and either uploads its pixels into the bound GL
 * texture or hands a bitmap to the caller. Settings and the HTTP client are made on first request
 * and then reused, and writeFile derives its target folder from the settings path. Resource calls
 * pass straight to the store, with the language read from the environment at each lookup.
 */
#include "platform/linux/LinuxSystem.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/Log.h"
#include "core/TaskQueue.h"
#include "gl/GLFunctions.h"
#include "platform/linux/CurlHttpClient.h"
#include "platform/linux/FreeTypeTextRenderer.h"

#ifndef KV_VERSION
// An empty version or build string is published when the build defines no value.
#define KV_VERSION ""
#endif
#ifndef KV_BUILD
#define KV_BUILD ""
#endif

namespace {

// Zero for an empty string, so the trimming loop below stops on empty input instead of reading
// before the start.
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
        // Only a line that starts with the key directly followed by '=' matches, so a longer key
        // that merely begins with this one is skipped; the first match wins.
        if (std::strncmp(buf, key, keyLen) != 0 || buf[keyLen] != '=') continue;
        String v = withoutLineEnd(String(buf + keyLen + 1));
        // Quotes come off only when both ends carry the same quote character: "\"12\"" gives 12,
        // while a lone leading quote stays.
        if (v.length() >= 2 && (v.c_str()[0] == '"' || v.c_str()[0] == '\'') && lastChar(v) == v.c_str()[0])
            v = v.substring(1, v.length() - 1);
        out = v;
        break;
    }
    std::fclose(f);
    return out;
}

// True when any entry of the folder has a name starting with "BAT"; a folder that cannot be opened
// counts as no battery.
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

// The facts are published in the body, after sources has been copied in, since they read the paths
// it names.
LinuxSystem::LinuxSystem(const LinuxSystemSources& src) : profiler(this), variables(17), sources(src) {
    publishDeviceFacts();
    registerService("freetype", &createFreeTypeTextRenderer);
    // Made now, so that the empty name (the first service, which the
    // benchmark loads its fonts through) shares this one renderer with the
    // system's own text drawing instead of making a second one without the
    // fonts.
    getService("freetype");
}

// The members store, profiler and variables are destroyed after this body, so they outlive the
// services cleared here.
LinuxSystem::~LinuxSystem() {
    httpClient.reset();
    settings.reset();
    // The text renderer holds font resources of the store: it goes first.
    services.clear();
}

void LinuxSystem::publishDeviceFacts() {
    // Sources that cannot be read leave facts empty rather than failing: a missing DMI file gives
    // an empty brand or model, a failing uname an empty architecture and kernel release.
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
    // BUILD_ID is preferred; VERSION_CODENAME is the fallback when that key is absent or empty.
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
    // The code is the prefix before the first separator: "de_DE.UTF-8" gives "de", "fil_PH" gives
    // "fil", and "C.UTF-8" gives "C", which then falls back to "en".
    size_t n = std::strcspn(chosen, "_.@-:");
    String code(chosen, 0, n);
    if (code == "C" || code == "POSIX" || n < 2 || n > 3) return String("en");
    // Upper-case letters or digits also fall back, so "DE_de" gives "en".
    for (size_t i = 0; i < n; ++i)
        if (chosen[i] < 'a' || chosen[i] > 'z') return String("en");
    return code;
}

String LinuxSystem::getLanguage() {
    return languageFrom(std::getenv("LANGUAGE"), std::getenv("LC_ALL"), std::getenv("LC_MESSAGES"),
                        std::getenv("LANG"));
}

// The settings folder plus "/debug": "/home/u/.config/koruvant/settings" gives
// "/home/u/.config/koruvant/debug"; a path without a slash gives "./debug", and one whose only
// slash is the first gives "//debug".
String LinuxSystem::debugFolder() {
    const String& settingsPath = linuxSettings()->getPath();
    long slash = -1;
    for (size_t i = 0; i < settingsPath.length(); ++i)
        if (settingsPath.c_str()[i] == '/') slash = long(i);
    String base = slash > 0 ? settingsPath.substring(0, size_t(slash)) : String(slash == 0 ? "/" : ".");
    return base + "/debug";
}

namespace {

// The folder name below dir (made private to the user when missing),
// opened without following a link; -1 on failure. dir is closed.
int enterFolder(int dir, const char* name) {
    // An existing entry is accepted; whether it is a real folder and not a link is left to the
    // openat with O_DIRECTORY and O_NOFOLLOW.
    if (mkdirat(dir, name, 0700) != 0 && errno != EEXIST) {
        ::close(dir);
        return -1;
    }
    int next = openat(dir, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    ::close(dir);
    return next;
}

bool writeWhole(int fd, const String& content) {
    const char* bytes = content.c_str();
    size_t n = content.length();
    while (n > 0) {
        ssize_t w = ::write(fd, bytes, n);
        // An interrupted write is retried; a zero return counts as failure so the loop cannot spin
        // without progress.
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        bytes += w;
        n -= size_t(w);
    }
    return true;
}

}  // namespace

void LinuxSystem::writeFile(const String& path, const String& content) {
    // Files go below the debug folder only, by plain names.
    Vector<String> parts = path.split('/');
    bool escapes = path.isEmpty() || path.c_str()[0] == '/' || parts.empty();
    for (const String& part : parts) escapes = escapes || part.isEmpty() || part == ".." || part == ".";
    if (escapes) {
        logError("LinuxSystem::writeFile refuses %s: not a path below the debug folder.", path.c_str());
        return;
    }
    // The settings folder may not exist yet; below it, every folder is
    // entered without following links.
    String folder = debugFolder();
    // Drops the six characters of "/debug" that debugFolder appended, leaving the settings folder.
    String base = folder.substring(0, folder.length() - 6);
    // Makes each ancestor of the settings folder in turn; failures are ignored here because the
    // open below decides whether the folder is usable.
    for (size_t i = 1; i <= base.length(); ++i)
        if (i == base.length() || base.c_str()[i] == '/') mkdir(base.substring(0, i).c_str(), 0700);
    int dir = ::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) dir = enterFolder(dir, "debug");
    // Every part but the last is a folder: "logs/run.txt" enters "logs" and then opens "run.txt"
    // in it; enterFolder closes each folder it leaves, so only one descriptor is held at a time.
    for (size_t i = 0; dir >= 0 && i + 1 < parts.size(); ++i) dir = enterFolder(dir, parts[i].c_str());
    // O_NOFOLLOW refuses a link as the file itself and O_NONBLOCK keeps the open from waiting on a
    // FIFO; the fstat check below then rejects anything that is not a regular file.
    int fd = dir >= 0 ? openat(dir, parts.last().c_str(),
                               O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600)
                      : -1;
    if (dir >= 0) ::close(dir);
    struct stat st;
    if (fd >= 0 && (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
        ::close(fd);
        fd = -1;
    }
    if (fd < 0) {
        logError("Failed to open %s for writing below %s.", path.c_str(), folder.c_str());
        return;
    }
    bool ok = writeWhole(fd, content);
    // The result of close counts as well, since a write error can first be reported there.
    ok = ::close(fd) == 0 && ok;
    if (!ok) logError("Failed to write %s below %s.", path.c_str(), folder.c_str());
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
        // Made once on first request; a settings path given in the sources takes precedence over
        // the default location.
        String path = sources.settingsPath.isEmpty() ? LinuxSystemSettings::defaultPath() : sources.settingsPath;
        settings = RefPtr<SystemSettings>(new LinuxSystemSettings(path));
    }
    return settings;
}

// The cast holds because getSettings is the only place settings is assigned, and it makes a
// LinuxSystemSettings.
LinuxSystemSettings* LinuxSystem::linuxSettings() { return static_cast<LinuxSystemSettings*>(getSettings().get()); }

FreeTypeTextRenderer* LinuxSystem::textRenderer() {
    return static_cast<FreeTypeTextRenderer*>(getService("freetype").get());
}

void LinuxSystem::drawText(const String& text, float pointSize, uint8_t** bitmap, int* width, int* height) {
    uint8_t* pixels = nullptr;
    int w = 0, h = 0;
    FreeTypeTextRenderer* r = textRenderer();
    RefPtr<TextImage> image =
        r ? r->drawLine(text, r->fontLibrary().defaultFace(), pointSize, 0xffffffffu, 512, 64) : RefPtr<TextImage>();
    if (image && image->width() > 0 && image->height() > 0) {
        w = image->width();
        h = image->height();
        // Allocated with new[], one byte of alpha per pixel, so the caller releases it with
        // delete[]; with no renderer or an empty image the caller gets a null bitmap and zero
        // sizes.
        pixels = new uint8_t[size_t(w) * size_t(h)];
        image->drawAlpha(pixels);
    }
    if (bitmap) *bitmap = pixels;
    if (width) *width = w;
    if (height) *height = h;
}

void LinuxSystem::drawStringToTexture(const String& text, const String& font, float size, uint32_t colour, int x, int y,
                                      int maxWidth, int maxHeight, int* width, int* height) {
    FreeTypeTextRenderer* r = textRenderer();
    if (!r) return;
    // An empty font name or "monospace" picks the monospace face; any other name the library
    // cannot find returns without touching the texture or the sizes.
    int face = font.isEmpty() || font == "monospace" ? r->fontLibrary().monospaceFace() : r->fontLibrary().find(font);
    if (face < 0) {
        logError("LinuxSystem::drawStringToTexture cannot find font \"%s\"", font.c_str());
        return;
    }
    // A negative limit means the full cap and larger limits are clamped: -1 and 2000 both give
    // 1024, while 300 stays 300.
    int64_t maxW = maxWidth < 0 ? 1024 : std::min(maxWidth, 1024);
    int64_t maxH = maxHeight < 0 ? 1024 : std::min(maxHeight, 1024);
    RefPtr<TextImage> image = r->drawLine(text, face, size, colour, maxW, maxH);
    if (!image) return;
    int w = image->width(), h = image->height();
    if (w > 0 && h > 0) {
        uint8_t* pixels = new uint8_t[size_t(w) * size_t(h) * 4];
        image->drawRGBA(pixels);
        // Pixel rows are packed with no padding, so unpacking must not expect rows aligned to four
        // bytes.
        gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
        gl.TexSubImage2D(GL_TEXTURE_2D, 0, x, y, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
        delete[] pixels;
    }
    // The sizes are still written when the image came back empty, though nothing was uploaded.
    if (width) *width = w;
    if (height) *height = h;
}

int LinuxSystem::drawRichTextToTexture(int pixelFormat, int, const String& text, const String& font, int size,
                                       float scale, uint32_t colour, const float* offsets, int flags, bool wrap,
                                       int maxWidth, int maxHeight, int* width, int* height) {
    // Alpha formats upload one byte per pixel with the format itself as the source format; every
    // other format receives RGBA bytes.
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
            // TexImage2D replaces the bound texture's whole image, unlike the sub-image upload of
            // drawStringToTexture.
            gl.TexImage2D(GL_TEXTURE_2D, 0, pixelFormat, w, h, 0, GLenum(pixelFormat), GL_UNSIGNED_BYTE, pixels);
        } else {
            image->drawRGBA(pixels);
            gl.TexImage2D(GL_TEXTURE_2D, 0, pixelFormat, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
        }
        delete[] pixels;
    }
    if (width) *width = w;
    if (height) *height = h;
    // The return tells the caller which of the two layouts the texture holds, even when nothing
    // was drawn.
    return alpha ? 1 : 0;
}

RefPtr<SystemHttpClient> LinuxSystem::getHttpClient() {
    // One client, made on the first call and shared by every later caller.
    if (!httpClient) httpClient = RefPtr<SystemHttpClient>(new CurlHttpClient());
    return httpClient;
}

void LinuxSystem::runEventLoop(bool repeat, const bool* keepRunning) { mainQueue().runEventLoop(repeat, keepRunning); }

void LinuxSystem::stopEventLoop() { mainQueue().stop(); }

System* createLinuxSystem() { return new LinuxSystem(); }
