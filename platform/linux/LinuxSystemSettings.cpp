#include "platform/linux/LinuxSystemSettings.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/Log.h"
#include "core/RegularFile.h"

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
        if (c == '=' || c == '\n' || c == '\r' || c == 0) return false;
    }
    return true;
}

// Makes every folder of dir that is missing, private to the user; the errno
// of the first that could not be made, 0 when all are there.
int makeFolders(const String& dir) {
    for (size_t i = 1; i <= dir.length(); ++i) {
        if (i == dir.length() || dir.c_str()[i] == '/') {
            String part = dir.substring(0, i);
            if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return errno;
        }
    }
    return 0;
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

// The folder part of path ("." when it has none).
String folderOf(const String& path) {
    long slash = -1;
    for (size_t i = 0; i < path.length(); ++i)
        if (path.c_str()[i] == '/') slash = long(i);
    if (slash < 0) return String(".");
    return path.substring(0, size_t(slash > 0 ? slash : 1));
}

// Temporaries of save are "<file>.kvtmp-" and six letters or digits.
const char kTemporaryMark[] = ".kvtmp-";
const size_t kTemporaryMarkLength = sizeof kTemporaryMark - 1;
// A temporary younger than this may belong to another instance's write.
const time_t kTemporaryAgeSeconds = 600;

}  // namespace

LinuxSystemSettings::LinuxSystemSettings(const String& path) : path(path) {
    removeLeftoverTemporaries();
    load();
}

// A crash between mkstemp and the rename of save leaves
// "settings.kvtmp-XXXXXX" behind. Only such names go, and only when they are
// old enough not to be another instance's write in progress.
void LinuxSystemSettings::removeLeftoverTemporaries() {
    long slash = -1;
    for (size_t i = 0; i < path.length(); ++i)
        if (path.c_str()[i] == '/') slash = long(i);
    String dir = folderOf(path);
    String base = path.substring(size_t(slash + 1), path.length());
    size_t prefix = base.length() + kTemporaryMarkLength;
    DIR* d = opendir(dir.c_str());
    if (!d) return;
    time_t now = time(nullptr);
    while (dirent* e = readdir(d)) {
        size_t n = std::strlen(e->d_name);
        if (n != prefix + 6 || std::strncmp(e->d_name, base.c_str(), base.length()) != 0 ||
            std::strncmp(e->d_name + base.length(), kTemporaryMark, kTemporaryMarkLength) != 0)
            continue;
        bool temporary = true;
        for (size_t i = prefix; i < n; ++i)
            if (!std::isalnum(static_cast<unsigned char>(e->d_name[i]))) temporary = false;
        String leftover = dir + "/" + e->d_name;
        struct stat st;
        if (!temporary || lstat(leftover.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
            now - st.st_mtime < kTemporaryAgeSeconds)
            continue;
        if (unlink(leftover.c_str()) == 0)
            logError("Settings %s: removed the unfinished temporary %s", path.c_str(), leftover.c_str());
    }
    closedir(d);
}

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
    if (readValues(path, values, true) == Unreadable) {
        logError("Settings %s cannot be read, the values set now are kept in memory only", path.c_str());
        values.clear();
        unreadable = true;
    }
}

LinuxSystemSettings::ReadResult LinuxSystemSettings::readValues(const String& file, HashMap<String, String>& out,
                                                                bool logDamage) {
    int fd = openRegularFile(file.c_str(), "Settings");
    if (fd < 0) {
        if (errno == ENOENT && access(file.c_str(), F_OK) != 0) return Missing;  // no file yet
        return Unreadable;
    }
    // A settings file is a few hundred bytes: a huge one is not read (and
    // never replaced), so that it costs neither the memory nor the time.
    struct stat st;
    if (fstat(fd, &st) == 0 && st.st_size > off_t(kMaxFileBytes)) {
        logError("Settings %s: the file has %lld bytes, more than %zu; it is not read", path.c_str(),
                 (long long)st.st_size, kMaxFileBytes);
        ::close(fd);
        return Unreadable;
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
        if (text.length() > kMaxFileBytes) {
            n = -1;
            break;
        }
    }
    bool readFailed = n < 0;
    ::close(fd);
    if (readFailed) return Unreadable;
    // Line by line: a damaged line is skipped with a log line, every good
    // one is kept. Blank lines are skipped silently.
    const char* t = text.c_str();
    size_t len = text.length();
    size_t line = 1;
    for (size_t start = 0; start < len; ++line) {
        const char* nl = static_cast<const char*>(std::memchr(t + start, '\n', len - start));
        size_t end = nl ? size_t(nl - t) : len;
        size_t next = end + 1;
        if (end == start) {
            start = next;
            continue;
        }
        const char* eq = static_cast<const char*>(std::memchr(t + start, '=', end - start));
        String value;
        bool ok = eq && eq > t + start && std::memchr(t + start, 0, end - start) == nullptr &&
                  unescape(eq + 1, size_t(t + end - eq - 1), value);
        if (ok)
            out.set(String(t, start, size_t(eq - t) - start), value);
        else if (logDamage)
            logError("Settings %s: line %zu is damaged, skipped", path.c_str(), line);
        start = next;
    }
    return Read;
}

// The file written: the settings path, or the file a symbolic link there
// names (the link stays). False, with a log line, when the link leads
// nowhere.
bool LinuxSystemSettings::writtenFile(String& file) {
    file = path;
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return true;
    char* resolved = realpath(path.c_str(), nullptr);
    if (!resolved) {
        logError("Settings %s is a link to nothing that can be written (%s), not written", path.c_str(),
                 strerror(errno));
        return false;
    }
    file = resolved;
    std::free(resolved);
    return true;
}

bool LinuxSystemSettings::save(Conditional* c) {
    String file;
    if (!writtenFile(file)) return false;
    String dir = folderOf(file);
    const int notMade = makeFolders(dir);
    // Other instances (and the user) write the same file: under a lock on
    // its folder, the file is read again and only the keys this process set
    // are changed in it.
    int folder = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0 || flock(folder, LOCK_EX) != 0) {
        // A folder that could not be made is the cause, not the missing
        // folder the open then finds.
        const int cause = folder < 0 && notMade != 0 ? notMade : errno;
        logError("Settings %s cannot be locked for writing (%s)", path.c_str(), strerror(cause));
        if (folder >= 0) ::close(folder);
        return false;
    }
    bool ok = writeLocked(file, c);
    // Closing the folder releases the lock.
    ::close(folder);
    return ok;
}

bool LinuxSystemSettings::writeLocked(const String& file, Conditional* c) {
    HashMap<String, String> merged;
    if (readValues(file, merged, false) == Unreadable) {
        logError("Settings %s cannot be read again, not written", path.c_str());
        return false;
    }
    // A conditional value is weighed against the file as it is now.
    if (c) decide(*c, merged);
    for (auto it = changed.begin(); it != changed.end(); ++it) merged.set(it->key, it->value);
    values = merged;
    // The user's mode stays; a file the user made read-only is not written.
    mode_t mode = 0600;
    struct stat st;
    if (stat(file.c_str(), &st) == 0) {
        mode = st.st_mode & 0777;
        if (!(mode & S_IWUSR)) {
            logError("Settings %s is read-only (mode %o), not written", path.c_str(), unsigned(mode));
            return false;
        }
    }
    String text;
    for (auto it = values.begin(); it != values.end(); ++it) text += it->key + "=" + escape(it->value) + "\n";
    String tmpl = file + kTemporaryMark + "XXXXXX";
    int fd = mkstemp(&tmpl[0]);
    if (fd < 0) {
        logError("Settings %s cannot be written (%s)", path.c_str(), strerror(errno));
        return false;
    }
    fchmod(fd, mode);
    bool ok = writeAll(fd, text.c_str(), text.length()) && fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    if (!ok || rename(tmpl.c_str(), file.c_str()) != 0) {
        logError("Settings %s cannot be written (%s)", path.c_str(), strerror(errno));
        unlink(tmpl.c_str());
        return false;
    }
    // The rename lives in the folder: sync it too, so that a crash right
    // after set does not bring the old file back.
    int folder = ::open(folderOf(file).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        fsync(folder);
        ::close(folder);
    }
    // Written: from now on the file holds these values, and what others
    // write over them stands.
    changed.clear();
    return true;
}

bool LinuxSystemSettings::validEntry(const String& key, const String& value) {
    if (!validKey(key)) {
        logError("Settings %s: key \"%s\" is empty or holds '=', a line break or a NUL, not stored", path.c_str(),
                 key.c_str());
        return false;
    }
    if (std::memchr(value.c_str(), 0, value.length())) {
        logError("Settings %s: the value of \"%s\" holds a NUL, not stored", path.c_str(), key.c_str());
        return false;
    }
    return true;
}

// Weighs a conditional value against the values in: a stored value that
// keeps its place also drops this process's own unwritten one.
void LinuxSystemSettings::decide(Conditional& c, HashMap<String, String>& in) {
    const auto* e = in.find(c.key);
    c.decided = true;
    c.kept = c.keep(e ? e->value : String());
    if (c.kept) {
        changed.erase(c.key);
        values.set(c.key, e ? e->value : String());
    } else {
        values.set(c.key, c.value);
        changed.set(c.key, c.value);
    }
}

void LinuxSystemSettings::set(const String& key, const String& value) {
    if (!validEntry(key, value)) return;
    values.set(key, value);
    changed.set(key, value);
    // A file that could not be read is never replaced by what is known now.
    if (!unreadable) save(nullptr);
    if (writeObserver) writeObserver(key, value);
}

String LinuxSystemSettings::setUnless(const String& key, const String& value,
                                      const std::function<bool(const String& stored)>& keep) {
    if (!validEntry(key, value)) return get(key);
    Conditional c{key, value, keep, false, false};
    if (!unreadable) save(&c);
    // Without the file (unreadable, or not locked) the decision is made on
    // what this process knows.
    if (!c.decided) decide(c, values);
    if (!c.kept && writeObserver) writeObserver(key, value);
    return c.kept ? get(key) : value;
}

String LinuxSystemSettings::get(const String& key) {
    // The score server's secrets can be given to one run through the
    // environment, without being written to the file.
    static const char* const overrides[][2] = {{"score_signing_key", "KORUVANT_SCORE_SIGNING_KEY"},
                                               {"score_auth_token", "KORUVANT_SCORE_AUTH_TOKEN"}};
    for (const auto& o : overrides) {
        if (key != o[0]) continue;
        const char* v = std::getenv(o[1]);
        if (v && *v) return String(v);
    }
    const auto* e = values.find(key);
    return e ? e->value : String();
}
