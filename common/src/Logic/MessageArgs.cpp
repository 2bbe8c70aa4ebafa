/*
 * Turns blank-separated key=value pieces into a map of strings or of floats, through one shared
 * splitter that hands each pair to a storing callable.
 */
#include "Logic/MessageArgs.h"

#include <cstdlib>

#include "core/Log.h"

namespace {

// Calls store(key, value) for every key=value piece of text.
template <class Store>
void eachKeyValue(const char* parser, const String& text, Store store) {
    Vector<String> pieces;
    text.split(' ', pieces);
    for (size_t i = 0; i < pieces.size(); ++i) {
        Vector<String> parts;
        pieces[i].split('=', parts);
        // A piece without '=' gives a single part, so it is logged and skipped.
        if (parts.size() < 2) {
            logError("%s: skipping \"%s\" in \"%s\": no '='", parser, pieces[i].c_str(), text.c_str());
            continue;
        }
        store(parts[0], parts[1]);
    }
}

}  // namespace

RefPtr<HashMap<String, String>> parseKeyValues(const String& text) {
    RefPtr<HashMap<String, String>> map(new HashMap<String, String>(17));
    HashMap<String, String>* m = map.get();
    eachKeyValue("parseKeyValues", text, [m](const String& k, const String& v) { m->set(k, v); });
    return map;
}

RefPtr<HashMap<String, float>> parseKeyFloats(const String& text) {
    RefPtr<HashMap<String, float>> map(new HashMap<String, float>(17));
    HashMap<String, float>* m = map.get();
    eachKeyValue("parseKeyFloats", text,
                 [m](const String& k, const String& v) { m->set(k, float(std::atof(v.c_str()))); });
    return map;
}
