#pragma once
// System: the one interface through which the portable engine reaches its
// host: resources by package and path, the current-package stack, localized
// strings, named properties, the clock, text drawn into bitmaps, image
// decoders chosen by a file's first four bytes, named services, settings, an
// HTTP client, an audio back end and the run loop.
//
// The base class implements what needs no platform; a host supplies the
// profiler, the property table and the four resource operations.
#include <cstdint>

#include "HashMap"
#include "RefPtr"
#include "String"
#include "Vector"
#include "system/AudioSystem.h"
#include "system/ImageDecoder.h"
#include "system/Profiler.h"
#include "system/Resource.h"
#include "system/SystemHttpClient.h"
#include "system/SystemSettings.h"
#include "system/TextRenderer.h"

class PropertyTable;
class System;

// Makes a decoder for a resource, owned by the caller, or null.
typedef ImageDecoder* (*ImageDecoderFactory)(RefPtr<Resource> resource);
// Makes a service for a system, or null.
typedef TextRenderer* (*ServiceFactory)(System* system);

struct ServiceEntry {
    ServiceFactory factory = nullptr;
    RefPtr<TextRenderer> instance;
};

class System {
public:
    typedef HashMap<String, String> StringTable;

    System();
    virtual ~System();

    System(const System&) = delete;
    System& operator=(const System&) = delete;

    virtual Profiler* getProfiler() = 0;
    // The user's language code; the base answers "default".
    virtual String getLanguage();
    virtual void clearStrings();
    // Writes content's bytes to a new file at path.
    virtual void writeFile(const String& path, const String& content);
    virtual PropertyTable* getVariables() = 0;
    // The resource at path inside the named package, or empty.
    virtual RefPtr<Resource> getResource(const String& package, const String& path) = 0;
    // "package:path" asks that package; a plain path asks the current package.
    virtual RefPtr<Resource> getResource(const String& path);
    // Mounts a directory or package file under name.
    virtual void addResourcePackage(const String& name, const String& location) = 0;
    virtual void reserved() {}
    virtual void removeResourcePackage(const String& name) = 0;
    virtual void addSearchPackage(const String& name) = 0;
    virtual void pushPackage(const String& name);
    virtual void popPackage();
    virtual String getCurrentPackage();
    // Microseconds since the process start tick.
    virtual uint64_t getTimeUs();
    // Draws text into a new 8-bit grey bitmap owned by the caller (delete[]);
    // the base draws nothing and leaves *bitmap null.
    virtual void drawText(const String& text, float pointSize, uint8_t** bitmap, int* width, int* height);
    // Draws one line of text with the named font into the bound texture at
    // (x, y), at most maxWidth x maxHeight pixels.
    virtual void drawStringToTexture(const String& text, const String& font, float size, uint32_t colour, int x, int y,
                                     int maxWidth, int maxHeight, int* width, int* height);
    // Lays out text markup and draws it into the bound texture.
    virtual int drawRichTextToTexture(int pixelFormat, int pixelType, const String& text, const String& font, int size,
                                      float scale, uint32_t colour, const float* offsets, int flags, bool wrap,
                                      int maxWidth, int maxHeight, int* width, int* height);
    virtual void registerImageDecoder(const String& magic, ImageDecoderFactory factory);
    // The registered factory's decoder for magic (owned by the caller), or null.
    virtual ImageDecoder* createImageDecoder(const String& magic, RefPtr<Resource> resource);
    // The string-table text of key, or "{key}" with a log line.
    virtual String getString(const String& key);
    // A SystemWrapper over this system with a copy of the package stack.
    virtual RefPtr<System> createWrapper();
    virtual void registerService(const String& name, ServiceFactory factory);
    // The named service (the empty name: the first registered in bucket order).
    virtual RefPtr<TextRenderer> getService(const String& name);
    virtual RefPtr<SystemSettings> getSettings();
    virtual RefPtr<SystemHttpClient> getHttpClient();
    virtual RefPtr<AudioSystem> getAudioSystem();
    virtual void setRunning(bool running);
    // Told when a benchmark run starts (true) and stops (false); the base
    // does nothing.
    virtual void notifyRunState(bool running);
    virtual void runEventLoop(bool repeat, const bool* keepRunning);
    virtual void stopEventLoop();
    virtual System* getRootSystem();

protected:
    // Builds the string table of the current package from every package on
    // the stack, bottom first.
    void buildStringTable(StringTable& table);

    HashMap<String, ImageDecoderFactory> decoders;
    HashMap<String, ServiceEntry> services;
    HashMap<String, StringTable> stringTables;
    Vector<String, 10> packageStack;

    friend class SystemWrapper;
};

// The magic under which image decoders are registered: a file's first four bytes.
String imageMagic(const uint8_t* bytes, uint64_t size);
