/*
 * Each override passes the call unchanged to the wrapped system, so resources, drawing, decoders,
 * services, settings, files and HTTP all reach the one system underneath. Members not overridden
 * here, among them pushPackage, popPackage, getCurrentPackage, getString and the run-loop calls,
 * run System's own code on the wrapper itself. Only the plain-path getResource routes differently:
 * it takes its package from the wrapper, not from the wrapped system.
 */
#include "system/SystemWrapper.h"

SystemWrapper::SystemWrapper(System* wrapped) : wrapped(wrapped) {}

Profiler* SystemWrapper::getProfiler() { return wrapped->getProfiler(); }

void SystemWrapper::clearStrings() { wrapped->clearStrings(); }

PropertyTable* SystemWrapper::getVariables() { return wrapped->getVariables(); }

RefPtr<Resource> SystemWrapper::getResource(const String& package, const String& path) {
    return wrapped->getResource(package, path);
}

// getCurrentPackage is not overridden, so it runs on this wrapper. A plain path therefore resolves
// in the wrapper's package even after the wrapped system has pushed or popped others. The
// two-argument call then does the lookup.
RefPtr<Resource> SystemWrapper::getResource(const String& path) {
    return wrapped->getResource(getCurrentPackage(), path);
}

void SystemWrapper::addResourcePackage(const String& name, const String& location) {
    wrapped->addResourcePackage(name, location);
}

void SystemWrapper::removeResourcePackage(const String& name) { wrapped->removeResourcePackage(name); }

void SystemWrapper::addSearchPackage(const String& name) { wrapped->addSearchPackage(name); }

void SystemWrapper::drawText(const String& text, float pointSize, uint8_t** bitmap, int* width, int* height) {
    wrapped->drawText(text, pointSize, bitmap, width, height);
}

void SystemWrapper::drawStringToTexture(const String& text, const String& font, float size, uint32_t colour, int x,
                                        int y, int maxWidth, int maxHeight, int* width, int* height) {
    wrapped->drawStringToTexture(text, font, size, colour, x, y, maxWidth, maxHeight, width, height);
}

int SystemWrapper::drawRichTextToTexture(int pixelFormat, int pixelType, const String& text, const String& font,
                                         int size, float scale, uint32_t colour, const float* offsets, int flags,
                                         bool wrap, int maxWidth, int maxHeight, int* width, int* height) {
    return wrapped->drawRichTextToTexture(pixelFormat, pixelType, text, font, size, scale, colour, offsets, flags, wrap,
                                          maxWidth, maxHeight, width, height);
}

void SystemWrapper::registerImageDecoder(const String& magic, ImageDecoderFactory factory) {
    wrapped->registerImageDecoder(magic, factory);
}

ImageDecoder* SystemWrapper::createImageDecoder(const String& magic, RefPtr<Resource> resource) {
    return wrapped->createImageDecoder(magic, resource);
}

void SystemWrapper::registerService(const String& name, ServiceFactory factory) {
    wrapped->registerService(name, factory);
}

RefPtr<TextRenderer> SystemWrapper::getService(const String& name) { return wrapped->getService(name); }

RefPtr<SystemSettings> SystemWrapper::getSettings() { return wrapped->getSettings(); }

void SystemWrapper::writeFile(const String& path, const String& content) { wrapped->writeFile(path, content); }

RefPtr<SystemHttpClient> SystemWrapper::getHttpClient() { return wrapped->getHttpClient(); }

// This is one level down only: if wrapped is itself a SystemWrapper, that wrapper is returned, not
// the system beneath it.
System* SystemWrapper::getRootSystem() { return wrapped; }
