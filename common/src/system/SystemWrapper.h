#pragma once
// SystemWrapper: a System that keeps the package stack of the moment it was
// made and forwards everything else to the system it wraps, so that an object
// can resolve plain paths in its own package after its document was loaded.
#include "system/System.h"

class SystemWrapper : public System {
public:
    // Made only through System::createWrapper.
    explicit SystemWrapper(System* wrapped);

    Profiler* getProfiler() override;
    void clearStrings() override;
    PropertyTable* getVariables() override;
    RefPtr<Resource> getResource(const String& package, const String& path) override;
    RefPtr<Resource> getResource(const String& path) override;
    void addResourcePackage(const String& name, const String& location) override;
    void removeResourcePackage(const String& name) override;
    void addSearchPackage(const String& name) override;
    void drawText(const String& text, float pointSize, uint8_t** bitmap, int* width, int* height) override;
    void drawStringToTexture(const String& text, const String& font, float size, uint32_t colour, int x, int y,
                             int maxWidth, int maxHeight, int* width, int* height) override;
    int drawRichTextToTexture(int pixelFormat, int pixelType, const String& text, const String& font, int size,
                              float scale, uint32_t colour, const float* offsets, int flags, bool wrap, int maxWidth,
                              int maxHeight, int* width, int* height) override;
    void registerImageDecoder(const String& magic, ImageDecoderFactory factory) override;
    ImageDecoder* createImageDecoder(const String& magic, RefPtr<Resource> resource) override;
    void registerService(const String& name, ServiceFactory factory) override;
    RefPtr<TextRenderer> getService(const String& name) override;
    RefPtr<SystemSettings> getSettings() override;
    void writeFile(const String& path, const String& content) override;
    RefPtr<SystemHttpClient> getHttpClient() override;
    System* getRootSystem() override;

private:
    System* wrapped;  // not owned; outlives the wrapper
};
