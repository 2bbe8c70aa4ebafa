#pragma once
// Decodes texture image files ahead of their load, so that a level's large
// images cost the main thread only their upload. The owner names the
// images on the main thread while the package that holds them is current
// (add: the file is found as a load would find it), decodes them once on
// any thread (decode), and then loads the textures as always: a load of
// such a file on the main thread (Texture::createFromFile) takes the
// decoded pixels instead of decoding the file again. A load that comes
// before decode has finished decodes the file itself; the decoded pixels
// of a file that no load took go with the record.
#include <atomic>
#include <cstddef>

#include "RefPtr"
#include "String"
#include "Vector"
#include "gl/TextureFlags.h"

class GLContext;
class ImageDecoder;
class Resource;
class System;

class TextureDecodeAhead {
public:
    TextureDecodeAhead() = default;
    ~TextureDecodeAhead();
    TextureDecodeAhead(const TextureDecodeAhead&) = delete;
    TextureDecodeAhead& operator=(const TextureDecodeAhead&) = delete;

    // Main thread, before decode: finds the image file of name for flags
    // as the context's loadTexture would (in its texture folder); a name
    // whose file is missing or is a compressed container is left to its
    // load.
    void add(System* system, GLContext* context, const String& name, TextureFlags flags);
    // Any one thread, once, after the last add: decodes every file added.
    void decode();
    // True once decode has finished.
    bool decoded() const { return done.load(std::memory_order_acquire); }
    // The number of files added.
    size_t size() const { return images.size(); }

    // Main thread: a decoder that hands out the decoded pixels of file (the
    // caller deletes it), or null when no finished record holds the file.
    // The record gives the pixels up.
    static ImageDecoder* take(const Resource& file);

private:
    struct Image;
    Vector<Image*, 10> images;
    std::atomic<bool> done{false};
};
