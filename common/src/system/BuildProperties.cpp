/*
 * Reads res/build.prop from a package through the root system and writes each named entry's value
 * into the root's PropertyTable. The file is copied into a String so the KeyValue parser gets
 * NUL-terminated text. Without a table or a file, nothing happens.
 */
#include "system/BuildProperties.h"

#include "core/PropertyTable.h"
#include "core/QuickXmlDocument.h"
#include "system/System.h"

void loadBuildProperties(System* system, const String& package) {
    System* root = system->getRootSystem();
    PropertyTable* table = root->getVariables();
    if (!table) return;
    RefPtr<Resource> res = root->getResource(package, String("res/build.prop"));
    if (!res) return;
    // The parser reads a NUL-terminated copy of the text.
    String text(reinterpret_cast<const char*>(res->getData()), 0, size_t(res->getSize()));
    QuickXmlDocument doc(reinterpret_cast<const uint8_t*>(text.c_str()), text.length(), QuickXmlDocument::KeyValue, 0);
    for (const QuickXmlNode* entry : doc.root()->children) {
        if (!entry->hasName()) continue;
        String value;
        for (const QuickXmlAttribute& a : entry->attributes) {
            // An entry's value is its first attribute with an empty name; an entry without one
            // keeps an empty value and is skipped.
            if (a.nameLength == 0) {
                value = String(a.value, 0, a.valueLength);
                break;
            }
        }
        if (value.isEmpty()) continue;
        table->get(String(entry->name, 0, entry->nameLength))->value = value;
    }
}
