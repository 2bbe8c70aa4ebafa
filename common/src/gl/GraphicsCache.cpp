/*
 * Loads shader programs and file textures once per key and gives every later request for that key
 * the same object. Both kinds of key start with the package current at the request. A program
 * build that fails leaves an empty entry, which the next request tries again. Each 2D texture
 * entry stores a function that refills the same Texture object, which is how GLStateImpl's
 * unloadPackage and reloadPackage drop and restore the GL texture while holders keep their
 * pointers.
 */
#include "gl/GraphicsCache.h"

#include "core/PathUtils.h"
#include "gl/GLFunctions.h"
#include "system/System.h"

GraphicsCache::GraphicsCache(GLContext* owner) : context(owner), programs(17), textures(17) {}

GraphicsCache::~GraphicsCache() {
    // Textures first, then programs; objects still held elsewhere live on.
    textures.clear();
    programs.clear();
}

String GraphicsCache::programKey(const String& current, const String& vertex, const String& fragment,
                                 const String& extra) {
    // Example: current "ui", vertex "a.vert", fragment "a.frag" and no extra give
    // "ui-a.vert-a.frag".
    String key = current + "-" + vertex;
    if (!fragment.isEmpty()) key += "-" + fragment;
    if (!extra.isEmpty()) key += "-" + extra;
    return key;
}

String GraphicsCache::textureKey(const String& current, const String& name, TextureFlags flags, const String& package) {
    // The 0x200000 bit is cleared from the flags, so requests that differ only in it share one
    // entry; current "ui", name "stone.png", flags 0x5 and an empty package give
    // "ui-stone.png-5-".
    return String::format("%s-%s-%x-%s", current.c_str(), name.c_str(), flags & ~TextureFlags(0x200000),
                          package.c_str());
}

RefPtr<ShaderProgram> GraphicsCache::loadStages(System* system, const String& key, const String paths[5]) {
    // An existing non-empty entry is returned without building anything; for a new key the lookup
    // also inserts an empty entry.
    RefPtr<ShaderProgram>& entry = programs[key];
    if (entry) return entry;
    String full[5];
    for (int i = 0; i < 5; ++i)
        if (!paths[i].isEmpty()) full[i] = joinPath(shaderPath, paths[i]);
    ShaderProgram* program = new ShaderProgram();
    ShaderProgram::create(system, context, full[0], full[1], full[2], full[3], full[4], program);
    if (program->glName() == 0) {
        // The empty entry stays: the next request tries again.
        delete program;
        return RefPtr<ShaderProgram>();
    }
    RefPtr<ShaderProgram> made(program);
    programs[key] = made;
    return made;
}

RefPtr<ShaderProgram> GraphicsCache::loadProgram(System* system, const String& vertex, const String& fragment,
                                                 const String& extra) {
    String key = programKey(system->getCurrentPackage(), vertex, fragment, extra);
    if (fragment.isEmpty()) {
        const String paths[5] = {vertex + ".vert", vertex + ".frag", vertex + ".tcs", vertex + ".tes", vertex + ".ges"};
        return loadStages(system, key, paths);
    }
    const String paths[5] = {vertex, fragment, String(), String(), String()};
    return loadStages(system, key, paths);
}

RefPtr<ShaderProgram> GraphicsCache::loadTessProgram(System* system, const String& vertex, const String& control,
                                                     const String& evaluation, const String& fragment,
                                                     const String& extra) {
    String key = programKey(system->getCurrentPackage(), vertex, fragment, extra);
    const String paths[5] = {vertex + ".vert", fragment + ".frag", control + ".tcs", evaluation + ".tes", String()};
    return loadStages(system, key, paths);
}

RefPtr<ShaderProgram> GraphicsCache::loadProgramStages(System* system, const String& vertex, const String& control,
                                                       const String& evaluation, const String& geometry,
                                                       const String& fragment, const String& extra) {
    String key = programKey(system->getCurrentPackage(), vertex, fragment, extra);
    const String paths[5] = {vertex + ".vert", fragment + ".frag", control + ".tcs", evaluation + ".tes",
                             geometry + ".ges"};
    return loadStages(system, key, paths);
}

RefPtr<Texture> GraphicsCache::loadTexture(System* system, const String& name, TextureFlags flags,
                                           const String& package) {
    String current = system->getCurrentPackage();
    CachedTexture& entry = textures[textureKey(current, name, flags, package)];
    // A texture whose GL name is 0, whether new or unloaded, is loaded again; any other is shared
    // as it is.
    if (entry.texture && entry.texture->glName() != 0) return entry.texture;
    entry.package = package.isEmpty() ? current : package;

    Texture* made = nullptr;
    if (flags & Texture::CubeMapFlag) {
        made = Texture::createCubeFromFile(system, context, texturePath + name, flags);
        // Cube maps are marked loaded at once and get no reload function, so unloading a package
        // leaves them in place.
        entry.loaded = true;
    } else {
        // An unloaded entry keeps its Texture object and refills it, so every holder of that
        // object sees the reloaded image.
        made = entry.texture ? entry.texture.get() : new Texture(context, GL_TEXTURE_2D);
        Texture* texture = made;
        GraphicsCache* cache = this;
        String fileName = name;
        // The function captures raw pointers to the texture and the cache; the entry's reference
        // keeps the texture alive for as long as the entry exists.
        entry.reload = [texture, system, cache, fileName, flags]() {
            String path = joinPath(cache->texturePath, fileName);
            texture->target = GL_TEXTURE_2D;
            texture->context = cache->context;
            if (texture->texture == 0) gl.GenTextures(1, &texture->texture);
            texture->bind(GL_TEXTURE0);
            // Succeeds when createFromFile returns 0. The folder is read at each call, so a
            // changed texture path applies to later reloads.
            return Texture::createFromFile(system, texture->context, texture, GL_TEXTURE_2D, path, flags) == 0;
        };
        if (entry.reload()) entry.loaded = true;
    }
    // Only a newly made object replaces the entry's pointer; a reused object is already held
    // there.
    if (made != entry.texture.get()) entry.texture = RefPtr<Texture>(made);
    return entry.texture;
}
