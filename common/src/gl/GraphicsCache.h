#pragma once
// The program and texture cache of the GL context: every shader program and
// file texture loaded by name through the context, so that all graphics
// objects asking for the same program or texture file share one GL object.
// Keys begin with the resource package current at the request ("ui" while
// the interface loads, "world" once the level package is mounted), so the
// interface and the level get separate objects for the same files. Each
// cached 2D texture keeps a function that loads its file again into the
// same Texture object after its package was unloaded.
#include <functional>

#include "HashMap"
#include "RefPtr"
#include "String"
#include "gl/ShaderProgram.h"
#include "gl/Texture.h"

class GLContext;
class System;

struct CachedTexture {
    // The package the texture belongs to (the load's package argument, or
    // the package current at the load when that was empty).
    String package;
    // Loads the file into the texture again; empty for cube maps and for
    // entries made by findTexture or addTexture.
    std::function<bool()> reload;
    RefPtr<Texture> texture;
    // The GL texture holds the file's image.
    bool loaded = false;
};

class GraphicsCache {
public:
    explicit GraphicsCache(GLContext* owner);
    ~GraphicsCache();
    GraphicsCache(const GraphicsCache&) = delete;
    GraphicsCache& operator=(const GraphicsCache&) = delete;

    // A program from a base name (fragment empty: the five stage files are
    // the name with ".vert", ".frag", ".tcs", ".tes", ".ges") or from a
    // vertex and a fragment file. Empty when it does not build.
    RefPtr<ShaderProgram> loadProgram(System* system, const String& vertex, const String& fragment,
                                      const String& extra);
    RefPtr<ShaderProgram> loadTessProgram(System* system, const String& vertex, const String& control,
                                          const String& evaluation, const String& fragment, const String& extra);
    RefPtr<ShaderProgram> loadProgramStages(System* system, const String& vertex, const String& control,
                                            const String& evaluation, const String& geometry, const String& fragment,
                                            const String& extra);
    // A 2D texture, or a cube map when flags hold 0x4000000; never empty.
    RefPtr<Texture> loadTexture(System* system, const String& name, TextureFlags flags, const String& package);

    // "package-vertex[-fragment][-extra]" and "package-name-flags-package".
    static String programKey(const String& current, const String& vertex, const String& fragment, const String& extra);
    static String textureKey(const String& current, const String& name, TextureFlags flags, const String& package);

    GLContext* context;
    HashMap<String, RefPtr<ShaderProgram>> programs;
    HashMap<String, CachedTexture> textures;
    String texturePath;
    String shaderPath;

private:
    RefPtr<ShaderProgram> loadStages(System* system, const String& key, const String paths[5]);
};
