#pragma once
// LinuxSystemSettings: the persistent settings of the Linux host, a file of
// key=value lines (by default $XDG_CONFIG_HOME/koruvant/settings, else
// ~/.config/koruvant/settings). Every set rewrites the file through a
// temporary file in the same folder and a rename, so that a crash never
// leaves it half written, and syncs the folder after the rename; the file
// is created with mode 0600. A damaged line is skipped with a log line and
// the good ones kept; a file that cannot be read is never replaced (the
// values set are kept in memory only). Temporaries left by a crash are
// removed at start. The variables KORUVANT_SCORE_SIGNING_KEY and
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

    const String& getPath() const { return path; }

    // Called after every value set (an unchanged value too), with its key:
    // the host learns of a stored result this way. Null removes it.
    typedef std::function<void(const String& key, const String& value)> WriteObserver;
    void setWriteObserver(WriteObserver observer) { writeObserver = observer; }

    // The default settings file of the user.
    static String defaultPath();

private:
    void load();
    bool save();
    void removeLeftoverTemporaries();

    String path;
    HashMap<String, String> values;
    // The file exists but could not be read: it is never written.
    bool unreadable = false;
    WriteObserver writeObserver;
};
