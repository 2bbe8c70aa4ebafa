#pragma once
// PropertyTable: the named properties that documents and code share (device
// and driver facts, version and build, settings, values scenes declare).
// A name maps to a RefPtr<Property>; an entry with an empty reference counts
// as missing. Entries are never removed while the table lives.
#include "HashMap"
#include "RefPtr"
#include "String"
#include "core/Property.h"

class PropertyTable : public HashMap<String, RefPtr<Property>> {
public:
    typedef HashMap<String, RefPtr<Property>> Base;

    explicit PropertyTable(size_t nBuckets = 17) : Base(nBuckets) {}

    // The property of name, created with an empty value when missing. The
    // pointer stays valid while the table holds the entry.
    Property* get(const String& name);
    Property* get(const char* name) { return get(String(name)); }

    // Lookup without insertion: the property or null.
    Property* lookup(const String& name) const;

private:
    PropertyTable(const PropertyTable&) = delete;
    PropertyTable& operator=(const PropertyTable&) = delete;
};

// A copy of the value of name; the empty string when it is missing. Nothing
// is inserted.
String propertyValue(const PropertyTable& table, const String& name);
