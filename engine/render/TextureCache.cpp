/*
 * Loads textures by path and hands out the same object on each later request for that path.
 * addImage looks in the map, then reads the file and decodes it, and falls back to a shared
 * checkerboard that is built on first need and kept outside the map. The cache owns one reference
 * to each texture it stores, and the remove methods give it back, so a texture lives on while
 * others still retain it.
 */
#include "engine/render/TextureCache.h"

#include <memory>
#include <vector>

#include "engine/base/Log.h"
#include "engine/io/FileUtils.h"

namespace eng {

namespace {
std::unique_ptr<TextureCache>& instance() {
    static std::unique_ptr<TextureCache> cache;
    return cache;
}
} // namespace

TextureCache* TextureCache::getInstance() {
    if (!instance()) instance() = std::make_unique<TextureCache>();
    return instance().get();
}

void TextureCache::destroyInstance() { instance().reset(); }

// Dropping a last reference deletes a GL texture, so the context must still be current here.
TextureCache::~TextureCache() {
    removeAllTextures();
    if (_placeholder) _placeholder->release();
}

Texture2D* TextureCache::addImage(const std::string& path) {
    if (Texture2D* cached = getTextureForKey(path)) return cached;
    const Data data = FileUtils::getInstance()->getDataFromFile(path);
    if (data.isNull()) {
        // FileUtils has reported the missing file.
        logOnce(path, "no image, showing a placeholder");
        return getPlaceholderTexture();
    }
    auto* texture = new Texture2D();
    texture->setPath(path);
    // On failure the texture never enters the map, and the release gives up its only reference.
    if (!texture->initWithImageData(data.getBytes(), data.getSize(), path)) {
        texture->release();
        logOnce(path, "undecodable image, showing a placeholder");
        return getPlaceholderTexture();
    }
    // The reference from `new` passes to the map without another retain; callers get a pointer
    // they do not own.
    _textures.emplace(path, texture);
    return texture;
}

Texture2D* TextureCache::getTextureForKey(const std::string& path) const {
    auto it = _textures.find(path);
    return it == _textures.end() ? nullptr : it->second;
}

void TextureCache::removeTextureForKey(const std::string& path) {
    auto it = _textures.find(path);
    if (it == _textures.end()) return;
    Texture2D* texture = it->second;
    _textures.erase(it);
    texture->release();
}

// Searches by value, as the caller gives no key, and gives back one reference per erased entry.
// After the release the pointer is only compared, not followed.
void TextureCache::removeTexture(Texture2D* texture) {
    if (!texture) return;
    for (auto it = _textures.begin(); it != _textures.end();) {
        if (it->second == texture) {
            it = _textures.erase(it);
            texture->release();
        } else {
            ++it;
        }
    }
}

void TextureCache::removeAllTextures() {
    for (auto& entry : _textures) entry.second->release();
    _textures.clear();
}

Texture2D* TextureCache::getPlaceholderTexture() {
    if (_placeholder) return _placeholder;
    constexpr int SIZE = 32, CELL = 8;
    std::vector<std::uint8_t> pixels(SIZE * SIZE * 4);
    for (int y = 0; y < SIZE; ++y) {
        for (int x = 0; x < SIZE; ++x) {
            // Cells alternate in both directions: (0, 0) sums to 0 and is magenta, (8, 0) sums to
            // 1 and is white, (8, 8) sums to 2 and is magenta again.
            const bool magenta = ((x / CELL) + (y / CELL)) % 2 == 0;
            std::uint8_t* p = &pixels[static_cast<std::size_t>((y * SIZE + x) * 4)];
            p[0] = 255;
            p[1] = magenta ? 0 : 255;
            p[2] = 255;
            p[3] = 255;
        }
    }
    _placeholder = new Texture2D();
    // With no path set, the texture keeps these bytes and restores itself from them after a
    // context loss.
    _placeholder->initWithData(pixels.data(), pixels.size(), Texture2D::PixelFormat::RGBA8888, SIZE, SIZE);
    _placeholder->setTexParameters({TEX_NEAREST, TEX_NEAREST, TEX_REPEAT, TEX_REPEAT});
    return _placeholder;
}

} // namespace eng
