#pragma once
// A System with nothing but a property table, for logic objects that read
// or write system properties.
#include <string>

#include "core/Property.h"
#include "core/PropertyTable.h"
#include "system/Profiler.h"
#include "system/System.h"

namespace kvtest {

class PropertySystem : public System {
public:
    PropertyTable table;
    Profiler profiler{this};
    Profiler* getProfiler() override { return &profiler; }
    PropertyTable* getVariables() override { return &table; }
    RefPtr<Resource> getResource(const String&, const String&) override { return RefPtr<Resource>(); }
    using System::getResource;
    void addResourcePackage(const String&, const String&) override {}
    void removeResourcePackage(const String&) override {}
    void addSearchPackage(const String&) override {}
    // The property's value, or "<none>" when it was never made.
    std::string property(const char* name) {
        Property* p = table.lookup(String(name));
        return p ? p->value.c_str() : "<none>";
    }
};

}  // namespace kvtest
