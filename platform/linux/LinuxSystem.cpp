#include "platform/linux/LinuxSystem.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <sys/utsname.h>

#include "core/Log.h"
#include "core/TaskQueue.h"
#include "platform/linux/CurlHttpClient.h"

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
}

LinuxSystem::~LinuxSystem() {
    httpClient.reset();
    settings.reset();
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

void LinuxSystem::writeFile(const String& path, const String& content) {
    // Files are written below the working directory only.
    bool escapes = path.isEmpty() || path.c_str()[0] == '/';
    for (const String& part : path.split('/')) escapes = escapes || part == "..";
    if (escapes) {
        logError("LinuxSystem::writeFile refuses %s: not a path below the working directory.", path.c_str());
        return;
    }
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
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

RefPtr<SystemHttpClient> LinuxSystem::getHttpClient() {
    if (!httpClient) httpClient = RefPtr<SystemHttpClient>(new CurlHttpClient());
    return httpClient;
}

void LinuxSystem::runEventLoop(bool repeat, const bool* keepRunning) { mainQueue().runEventLoop(repeat, keepRunning); }

void LinuxSystem::stopEventLoop() { mainQueue().stop(); }

System* createLinuxSystem() { return new LinuxSystem(); }
