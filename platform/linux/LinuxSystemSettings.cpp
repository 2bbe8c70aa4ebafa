#include "platform/linux/LinuxSystemSettings.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/Log.h"

namespace {

// Values may hold any byte but NUL; backslash, line feed and carriage return
// are written as \\, \n and \r so that each entry stays on one line.
String escape(const String& value) {
    String out;
    for (size_t i = 0; i < value.length(); ++i) {
        char c = value.c_str()[i];
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else {
            out += c;
        }
    }
    return out;
}

bool unescape(const char* text, size_t n, String& out) {
    for (size_t i = 0; i < n; ++i) {
        char c = text[i];
        if (c != '\\') {
            out += c;
            continue;
        }
        if (++i >= n) return false;
        if (text[i] == '\\') {
            out += '\\';
        } else if (text[i] == 'n') {
            out += '\n';
        } else if (text[i] == 'r') {
            out += '\r';
        } else {
            return false;
        }
    }
    return true;
}

bool validKey(const String& key) {
    if (key.isEmpty()) return false;
    for (size_t i = 0; i < key.length(); ++i) {
        char c = key.c_str()[i];
        if (c == '=' || c == '\n' || c == '\r') return false;
    }
    return true;
}

// Makes every folder of dir that is missing, private to the user.
void makeFolders(const String& dir) {
    for (size_t i = 1; i <= dir.length(); ++i) {
        if (i == dir.length() || dir.c_str()[i] == '/') {
            String part = dir.substring(0, i);
            mkdir(part.c_str(), 0700);
        }
    }
}

bool writeAll(int fd, const char* bytes, size_t n) {
    while (n > 0) {
        ssize_t w = ::write(fd, bytes, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes += w;
        n -= size_t(w);
    }
    return true;
}

}  // namespace

LinuxSystemSettings::LinuxSystemSettings(const String& path) : path(path) { load(); }

String LinuxSystemSettings::defaultPath() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    String base;
    if (xdg && xdg[0] == '/') {
        base = xdg;
    } else {
        const char* home = std::getenv("HOME");
        if (!home || !*home) {
            struct passwd* pw = getpwuid(getuid());
            home = pw ? pw->pw_dir : nullptr;
        }
        base = String(home ? home : "/tmp") + "/.config";
    }
    return base + "/koruvant/settings";
}

void LinuxSystemSettings::load() {
    values.clear();
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno != ENOENT) logError("Settings %s cannot be read (%s), starting empty", path.c_str(), strerror(errno));
        return;
    }
    String text;
    char buf[4096];
    ssize_t n;
    while ((n = ::read(fd, buf, sizeof buf)) != 0) {
        if (n < 0) {
            if (errno == EINTR) continue;
            break;
        }
        text.append(buf, size_t(n));
    }
    bool readFailed = n < 0;
    ::close(fd);
    if (readFailed) {
        logError("Settings %s cannot be read, starting empty", path.c_str());
        return;
    }
    const char* t = text.c_str();
    size_t len = text.length();
    size_t line = 1;
    for (size_t start = 0; start < len; ++line) {
        const char* nl = static_cast<const char*>(std::memchr(t + start, '\n', len - start));
        size_t end = nl ? size_t(nl - t) : len;
        const char* eq = static_cast<const char*>(std::memchr(t + start, '=', end - start));
        String value;
        bool ok = eq && eq > t + start && std::memchr(t + start, 0, end - start) == nullptr &&
                  unescape(eq + 1, size_t(t + end - eq - 1), value);
        if (!ok) {
            logError("Settings %s is damaged at line %zu, starting empty", path.c_str(), line);
            values.clear();
            return;
        }
        values.set(String(t, start, size_t(eq - t) - start), value);
        start = end + 1;
    }
}

bool LinuxSystemSettings::save() {
    long slash = -1;
    for (size_t i = 0; i < path.length(); ++i)
        if (path.c_str()[i] == '/') slash = long(i);
    String dir = slash > 0 ? path.substring(0, size_t(slash)) : String(".");
    makeFolders(dir);
    String text;
    for (auto it = values.begin(); it != values.end(); ++it) text += it->key + "=" + escape(it->value) + "\n";
    String tmpl = path + ".XXXXXX";
    int fd = mkstemp(&tmpl[0]);
    if (fd < 0) {
        logError("Settings %s cannot be written (%s)", path.c_str(), strerror(errno));
        return false;
    }
    fchmod(fd, 0600);
    bool ok = writeAll(fd, text.c_str(), text.length()) && fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    if (!ok || rename(tmpl.c_str(), path.c_str()) != 0) {
        logError("Settings %s cannot be written (%s)", path.c_str(), strerror(errno));
        unlink(tmpl.c_str());
        return false;
    }
    return true;
}

void LinuxSystemSettings::set(const String& key, const String& value) {
    if (!validKey(key)) {
        logError("Settings %s: key \"%s\" is empty or holds '=' or a line break, not stored", path.c_str(),
                 key.c_str());
        return;
    }
    values.set(key, value);
    save();
    if (writeObserver) writeObserver(key, value);
}

String LinuxSystemSettings::get(const String& key) {
    const auto* e = values.find(key);
    return e ? e->value : String();
}
