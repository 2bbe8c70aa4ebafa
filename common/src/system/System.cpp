/*
 * Gives the System base class its default behaviour: resource lookups against a stack of current
 * packages, string tables built on demand, image decoders registered by magic, and named services
 * created on first request. Text drawing, settings, HTTP, audio and the event loop are stubs
 * returning empty results or zero sizes. getResource(path), getCurrentPackage, getString and
 * buildStringTable all read the package stack, so lookups without an explicit package work only
 * while a package is pushed.
 */
#include "system/System.h"

#include <cstring>

#include "core/Log.h"
#include "core/QuickXmlDocument.h"
#include "system/SystemWrapper.h"

System::System() {}

System::~System() {}

String System::getLanguage() { return String("default"); }

// Dropping the tables makes the next getString rebuild its package's table from the stack as it is
// then.
void System::clearStrings() { stringTables.clear(); }

void System::writeFile(const String&, const String&) { logError("System.writeFile not implemented!"); }

RefPtr<Resource> System::getResource(const String& path) {
    long colon = path.find(':');
    // The split is at the first colon: "ui:res/a.png" looks up "res/a.png" in package ui; other
    // paths use the top of the stack.
    if (colon >= 0) {
        String package = path.substring(0, size_t(colon));
        String rest = path.substring(size_t(colon) + 1, path.length());
        return getResource(package, rest);
    }
    return getResource(getCurrentPackage(), path);
}

void System::pushPackage(const String& name) { packageStack.push_back(name); }

void System::popPackage() {
    // Popping an empty stack is ignored.
    if (!packageStack.empty()) packageStack.pop();
}

String System::getCurrentPackage() {
    if (packageStack.empty()) {
        logError("ERROR: System::getCurrentPackage called with empty package stack!");
        logError("ERROR: To load resources outside of deserialize/activate phase");
        logError("ERROR: explicit packages must be used!");
        // After logging, the empty name is returned and the caller's lookup goes on with it.
        return String();
    }
    return packageStack.last();
}

uint64_t System::getTimeUs() { return processMicros(); }

void System::drawText(const String&, float, uint8_t** bitmap, int* width, int* height) {
    // Every output given is zeroed, so callers see no bitmap and no size.
    if (bitmap) *bitmap = nullptr;
    if (width) *width = 0;
    if (height) *height = 0;
}

void System::drawStringToTexture(const String&, const String&, float, uint32_t, int, int, int, int, int* width,
                                 int* height) {
    if (width) *width = 0;
    if (height) *height = 0;
}

int System::drawRichTextToTexture(int, int, const String&, const String&, int, float, uint32_t, const float*, int, bool,
                                  int, int, int* width, int* height) {
    if (width) *width = 0;
    if (height) *height = 0;
    return 0;
}

// Registering the same magic again replaces the earlier factory.
void System::registerImageDecoder(const String& magic, ImageDecoderFactory factory) { decoders.set(magic, factory); }

ImageDecoder* System::createImageDecoder(const String& magic, RefPtr<Resource> resource) {
    auto* e = decoders.find(magic);
    // Null for an unknown magic or a null factory; otherwise the factory gets the resource to
    // decode.
    if (!e || !e->value) return nullptr;
    return e->value(resource);
}

String System::getString(const String& key) {
    String package = getCurrentPackage();
    StringTable& table = stringTables[package];
    // A package's table is built on first use, from every package on the stack at that time.
    if (table.size() == 0) buildStringTable(table);
    auto* e = table.find(key);
    if (e) return e->value;
    logError("Failed to find resource string \"%s\", defaulting..", key.c_str());
    // A missing key yields the key in braces: "title" gives "{title}".
    return "{" + key + "}";
}

RefPtr<System> System::createWrapper() {
    SystemWrapper* w = new SystemWrapper(this);
    // The wrapper starts with a copy of the current stack.
    w->packageStack = packageStack;
    return RefPtr<System>(w);
}

void System::registerService(const String& name, ServiceFactory factory) {
    ServiceEntry& e = services[name];
    e.factory = factory;
    // Resetting the instance makes the next getService build a new one with the replaced factory.
    e.instance.reset();
}

RefPtr<TextRenderer> System::getService(const String& name) {
    auto* found = services.find(name);
    if (!found) {
        // Only the empty name falls back: it is bound to a copy of the map's first entry, with its
        // own instance slot, so if that entry was not yet built the two names build separate
        // instances.
        if (!name.isEmpty()) return RefPtr<TextRenderer>();
        auto it = services.begin();
        if (it == services.end()) return RefPtr<TextRenderer>();
        ServiceEntry first = it->value;
        services.set(name, first);
        found = services.find(name);
    }
    ServiceEntry& entry = found->value;
    if (!entry.instance && entry.factory) {
        TextRenderer* made = entry.factory(this);
        // A factory returning null leaves the instance empty, and the next call tries the factory
        // again.
        if (made) entry.instance = RefPtr<TextRenderer>(made);
    }
    return entry.instance;
}

RefPtr<SystemSettings> System::getSettings() { return RefPtr<SystemSettings>(); }

RefPtr<SystemHttpClient> System::getHttpClient() { return RefPtr<SystemHttpClient>(); }

RefPtr<AudioSystem> System::getAudioSystem() { return RefPtr<AudioSystem>(); }

void System::setRunning(bool) {}

void System::notifyRunState(bool) {}

void System::runEventLoop(bool, const bool*) {}

void System::stopEventLoop() {}

System* System::getRootSystem() { return this; }

namespace {

// The first attribute whose stored name length and bytes match wins; a missing attribute gives the
// empty string.
String attributeText(const QuickXmlNode* node, const char* name) {
    size_t n = std::strlen(name);
    for (const QuickXmlAttribute& a : node->attributes) {
        if (a.nameLength == n && std::memcmp(a.name, name, n) == 0) return String(a.value, 0, a.valueLength);
    }
    return String();
}

bool named(const QuickXmlNode* node, const char* name) {
    size_t n = std::strlen(name);
    return node->nameLength == n && std::memcmp(node->name, name, n) == 0;
}

}  // namespace

// Every package on the stack, bottom first, adds the items of its
// "res/strings.xml"; later packages and later items override earlier ones.
void System::buildStringTable(StringTable& table) {
    Vector<String, 10> stack = packageStack;  // lookups may not change it, but stay safe
    for (const String& package : stack) {
        RefPtr<Resource> res = getResource(package, String("res/strings.xml"));
        if (!res) continue;
        QuickXmlDocument doc(res->getData(), size_t(res->getSize()), QuickXmlDocument::Xml, 0);
        const QuickXmlNode* strings = nullptr;
        // Only the first Strings child of the root is read.
        for (const QuickXmlNode* child : doc.root()->children) {
            if (named(child, "Strings")) {
                strings = child;
                break;
            }
        }
        if (!strings) continue;
        ResourceOrigin origin = res->describe();
        for (const QuickXmlNode* item : strings->children) {
            if (!named(item, "Item")) continue;
            String name = attributeText(item, "name");
            String file = attributeText(item, "file");
            if (!file.isEmpty()) {
                // A file item is resolved in the mount where strings.xml was found, as describe
                // reports it, and the file's whole content becomes the value.
                RefPtr<Resource> content = getResource(origin.package, file);
                if (content) {
                    table.set(name,
                              String(reinterpret_cast<const char*>(content->getData()), 0, size_t(content->getSize())));
                } else {
                    // A missing file gives "{file}", the same brace form getString uses for a
                    // missing key.
                    table.set(name, "{" + file + "}");
                }
            } else {
                // An item with neither a file nor a value attribute gets the empty string.
                table.set(name, attributeText(item, "value"));
            }
        }
    }
}

String imageMagic(const uint8_t* bytes, uint64_t size) {
    // Null bytes or fewer than four bytes give the empty string; otherwise exactly the first four
    // bytes form the key createImageDecoder looks up.
    if (!bytes || size < 4) return String();
    return String(reinterpret_cast<const char*>(bytes), 0, 4);
}
