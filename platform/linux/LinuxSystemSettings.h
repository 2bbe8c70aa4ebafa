#pragma once
// LinuxSystemSettings: the persistent settings of the Linux host, a file of
// key=value lines (by default $XDG_CONFIG_HOME/koruvant/settings, else
// ~/.config/koruvant/settings). Every set rewrites the file through a
// temporary file in the same folder and a rename, so that a crash never
// leaves it half written, and syncs the folder after the rename; under a
// lock on the folder it reads the file again first and changes only the
// keys this process set, so that instances and the user's edits do not
// undo each other. The file is created with mode 0600; an existing file
// keeps its mode (a read-only one is not written) and a link its target. A
// damaged line is skipped with a log line and the good ones kept; a file
// that cannot be read, or is larger than kMaxFileBytes, is never replaced
// (the values set are kept in memory only). Old temporaries left by a crash
// are removed at start. The variables KORUVANT_SCORE_SIGNING_KEY and
// KORUVANT_SCORE_AUTH_TOKEN, when set and not empty, answer for
// "score_signing_key" and "score_auth_token".
#include <functional>

#include "HashMap"
#include "String"
#include "system/SystemSettings.h"

class LinuxSystemSettings : public SystemSettings {
public:
    // Settings kept in the file at path; its folder is made when needed.
    explicit LinuxSystemSettings(const String& path);

    void set(const String& key, const String& value) override;
    String get(const String& key) override;
    // The decision is made under the folder's lock on the file as read
    // then; without a file that can be written, on the values in memory.
    String setUnless(const String& key, const String& value,
                     const std::function<bool(const String& stored)>& keep) override;

    const String& getPath() const { return path; }

    // Called after every value set (an unchanged value too), with its key:
    // the host learns of a stored result this way. Null removes it.
    typedef std::function<void(const String& key, const String& value)> WriteObserver;
    void setWriteObserver(WriteObserver observer) { writeObserver = observer; }

    // The default settings file of the user.
    static String defaultPath();

    // The largest settings file read; a larger one is left alone.
    static constexpr size_t kMaxFileBytes = 1 << 20;

private:
    enum ReadResult { Read, Missing, Unreadable };
    // A value to store only if the value found at the write does not keep
    // its place; kept says which way it went.
    struct Conditional {
        const String& key;
        const String& value;
        const std::function<bool(const String& stored)>& keep;
        bool decided;
        bool kept;
    };
    bool validEntry(const String& key, const String& value);
    void decide(Conditional& c, HashMap<String, String>& in);
    void load();
    ReadResult readValues(const String& file, HashMap<String, String>& out, bool logDamage);
    bool writtenFile(String& file);
    bool save(Conditional* c);
    bool writeLocked(const String& file, Conditional* c);
    void removeLeftoverTemporaries();

    String path;
    HashMap<String, String> values;
    // The keys this process set and has not written yet, with their values:
    // what a write changes in the file as it is found then. Emptied by a
    // successful write, so that an older value of this process never
    // replaces what another instance or the user wrote after it.
    HashMap<String, String> changed;
    // The file exists but could not be read: it is never written.
    bool unreadable = false;
    WriteObserver writeObserver;
};
