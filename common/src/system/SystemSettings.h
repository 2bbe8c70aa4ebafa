#pragma once
// SystemSettings: the host's persistent key-value store. Keys in use:
// "score_best", "score_last", "last_submit_id", "client_id", "dev_id".
#include "String"

class SystemSettings {
public:
    virtual ~SystemSettings() {}
    // Stores value under key so that it survives the program.
    virtual void set(const String& key, const String& value) = 0;
    // The stored value; the empty string when there is none.
    virtual String get(const String& key) = 0;
};
