/*
 * get fills a missing or empty slot with a new empty Property. lookup and propertyValue only read,
 * and give null or an empty string.
 */
#include "core/PropertyTable.h"

Property* PropertyTable::get(const String& name) {
    RefPtr<Property>& slot = (*this)[name];
    if (!slot) slot = RefPtr<Property>(new Property());
    return slot.get();
}

Property* PropertyTable::lookup(const String& name) const {
    Entry* e = find(name);
    return e ? e->value.get() : nullptr;
}

String propertyValue(const PropertyTable& table, const String& name) {
    Property* p = table.lookup(name);
    return p ? p->value : String();
}
