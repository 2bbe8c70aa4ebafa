#pragma once
// SystemSettings: the host's persistent key-value store. Keys in use:
// "score_best", "score_last", "last_submit_id", "client_id", "dev_id".
#include <functional>

#include "String"

class SystemSettings {
public:
    virtual ~SystemSettings() {}
    // Stores value under key so that it survives the program.
    virtual void set(const String& key, const String& value) = 0;
    // The stored value; the empty string when there is none.
    virtual String get(const String& key) = 0;
    // Stores value under key unless keep(the value stored now) holds, and
    // returns what the key holds afterwards. A store shared with other
    // processes decides on the value as it stands when it writes, not on
    // what this process read before, so a better value stored meanwhile
    // by another instance is not replaced by a stale decision.
    virtual String setUnless(const String& key, const String& value,
                             const std::function<bool(const String& stored)>& keep) {
        String stored = get(key);
        if (keep(stored)) return stored;
        set(key, value);
        return value;
    }
};
