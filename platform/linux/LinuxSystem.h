#pragma once
// LinuxSystem: the System of the Linux host. It owns the resource store, the
// profiling block and the property table with the device facts, answers the
// user's language from the locale environment, writes files and keeps the
// settings file, and hands out the host's HTTP client and run loop.
#include "core/PropertyTable.h"
#include "platform/linux/LinuxSystemSettings.h"

class FreeTypeTextRenderer;
#include "system/Profiler.h"
#include "system/ResourceStore.h"
#include "system/System.h"

// Where the device facts and the settings come from; tests point these at
// folders of their own.
struct LinuxSystemSources {
    String dmiDir = "/sys/class/dmi/id";
    String powerSupplyDir = "/sys/class/power_supply";
    String osRelease = "/etc/os-release";
    String settingsPath;  // empty: LinuxSystemSettings::defaultPath()
};

class LinuxSystem : public System {
public:
    LinuxSystem();
    explicit LinuxSystem(const LinuxSystemSources& sources);
    ~LinuxSystem() override;

    Profiler* getProfiler() override { return &profiler; }
    String getLanguage() override;
    // Writes a file at a relative path below the folder "debug" beside the
    // settings file (made private to the user when missing), never through
    // a symbolic link; an absolute path, an empty part or ".." is refused
    // with a log line.
    void writeFile(const String& path, const String& content) override;
    // The folder writeFile writes below.
    String debugFolder();
    PropertyTable* getVariables() override { return &variables; }
    RefPtr<Resource> getResource(const String& package, const String& path) override;
    using System::getResource;
    void addResourcePackage(const String& name, const String& location) override;
    void removeResourcePackage(const String& name) override;
    void addSearchPackage(const String& name) override;
    RefPtr<SystemSettings> getSettings() override;
    // The same store as the host's own type (made on first use).
    LinuxSystemSettings* linuxSettings();
    // One CurlHttpClient, made on first use.
    RefPtr<SystemHttpClient> getHttpClient() override;
    // Text drawn by the host's text renderer service (FreeType and
    // HarfBuzz): a grey bitmap for the caller (at most 512 x 64), one line
    // into the bound texture at (x, y), or markup as the bound texture's
    // whole image. GL_ALPHA and GL_RED (a core context's alpha texture) are
    // the alpha formats; drawRichTextToTexture returns 1 for them.
    void drawText(const String& text, float pointSize, uint8_t** bitmap, int* width, int* height) override;
    void drawStringToTexture(const String& text, const String& font, float size, uint32_t colour, int x, int y,
                             int maxWidth, int maxHeight, int* width, int* height) override;
    int drawRichTextToTexture(int pixelFormat, int pixelType, const String& text, const String& font, int size,
                              float scale, uint32_t colour, const float* offsets, int flags, bool wrap, int maxWidth,
                              int maxHeight, int* width, int* height) override;
    // The text renderer service, registered as "freetype" at construction.
    FreeTypeTextRenderer* textRenderer();

    // The run loop is the main queue's: it waits for tasks and runs them.
    void runEventLoop(bool repeat, const bool* keepRunning) override;
    void stopEventLoop() override;

    ResourceStore& getStore() { return store; }

    // The language code of the first of LANGUAGE, LC_ALL, LC_MESSAGES and
    // LANG that is set and not empty, cut at '_', '.', '@', '-' or ':';
    // "en" when none is, for "C" and "POSIX", and for anything but 2 or 3
    // lower-case letters.
    static String languageFrom(const char* language, const char* lcAll, const char* lcMessages, const char* lang);

private:
    void publishDeviceFacts();

    Profiler profiler;
    ResourceStore store;
    PropertyTable variables;
    LinuxSystemSources sources;
    RefPtr<SystemSettings> settings;
    RefPtr<SystemHttpClient> httpClient;
};

// The System the host's controller creates; owned by the caller.
System* createLinuxSystem();
