#pragma once
// Textures from image files, cached by the path they were asked for.
//
// Images are read through FileUtils::getDataFromFile (so a file utility that
// decrypts "name.x" files is used) and decoded from memory. A missing or
// undecodable image gives the shared placeholder texture (a magenta and white
// checkerboard) and one message on stderr; the failure is not cached, so a
// later call tries again. The cache retains its textures until they are
// removed. Main thread only, with the renderer's GL context current.

#include <string>
#include <unordered_map>

#include "engine/render/Texture2D.h"

namespace eng {

class TextureCache {
public:
    static TextureCache* getInstance();
    // Releases every cached texture (tests and shutdown).
    static void destroyInstance();

    // The texture of the image at `path`, loaded on first use with the
    // default alpha pixel format; the placeholder when it cannot be loaded.
    Texture2D* addImage(const std::string& path);
    // The cached texture or null.
    Texture2D* getTextureForKey(const std::string& path) const;
    void removeTextureForKey(const std::string& path);
    void removeTexture(Texture2D* texture);
    void removeAllTextures();

    // The visible stand-in for missing images and sprite frames (32 × 32,
    // repeating).
    Texture2D* getPlaceholderTexture();
    bool isPlaceholder(const Texture2D* texture) const { return texture && texture == _placeholder; }

    std::size_t getTextureCount() const { return _textures.size(); }

    TextureCache() = default;
    ~TextureCache();
    TextureCache(const TextureCache&) = delete;
    TextureCache& operator=(const TextureCache&) = delete;

private:
    std::unordered_map<std::string, Texture2D*> _textures; // retained
    Texture2D* _placeholder = nullptr;                     // retained
};

} // namespace eng
