/*
 * Parses sprite sheets into frames and keeps them by name, remembering which sheet supplied each.
 * Loading and plain reading share one loop that checks every entry and hands the resulting frame
 * to a callback; only loading stores it. Three maps have to agree: the frames, the names listed
 * for each sheet, and the sheet that currently owns each name. The last one lets a sheet be
 * removed without taking frames that were replaced since.
 */
#include "engine/sprite/SpriteFrameCache.h"

#include <memory>

#include "engine/base/Log.h"
#include "engine/io/FileUtils.h"
#include "engine/render/TextureCache.h"
#include "engine/sprite/SpriteFrame.h"

namespace eng {

namespace {
std::unique_ptr<SpriteFrameCache>& instance() {
    static std::unique_ptr<SpriteFrameCache> cache;
    return cache;
}

// Keeps the trailing slash so that a file name can be appended: "ui/menu.plist" gives "ui/", and a
// path without a slash gives an empty string.
std::string folderOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The frames of a parsed sheet whose page is `texturePath`, each handed to
// `visit`; frames outside the page are skipped with one message.
void forEachFrame(const ValueMap& sheet, const std::string& texturePath, const std::string& sheetKey,
                  const std::function<void(const std::string&, SpriteFrame*)>& visit) {
    Texture2D* texture = TextureCache::getInstance()->addImage(texturePath);
    const bool placeholder = TextureCache::getInstance()->isPlaceholder(texture);
    const float pageW = static_cast<float>(texture->getPixelsWide()),
                pageH = static_cast<float>(texture->getPixelsHigh());
    for (const auto& [name, value] : valueForKey(sheet, "frames").asValueMap()) {
        const ValueMap& f = value.asValueMap();
        const float x = valueForKey(f, "x").asFloat(), y = valueForKey(f, "y").asFloat();
        const float w = valueForKey(f, "w").asFloat(), h = valueForKey(f, "h").asFloat();
        const bool rotated = valueForKey(f, "rotated").asBool();
        Size source(valueForKey(f, "sourceW").asFloat(), valueForKey(f, "sourceH").asFloat());
        // The frame's own size: turned back when stored rotated.
        const Size own = rotated ? Size(h, w) : Size(w, h);
        if (!(source.width > 0 && source.height > 0)) source = own; // also catches NaN
        Rect rect(x, y, own.width, own.height);
        if (placeholder) {
            // Keep the frame (sprites show the checkerboard) but inside the page.
            rect = Rect(0, 0, own.width, own.height);
        } else if (!(w > 0 && h > 0 && x >= 0 && y >= 0 && x + w <= pageW && y + h <= pageH)) { // NaN fails too
            // The key joins sheet and frame name, so each bad frame is reported separately.
            logOnce(sheetKey + ":" + name, "sprite frame outside its page, skipped");
            continue;
        }
        SpriteFrame* frame = SpriteFrame::createWithTexture(
            texture, rect, rotated, Vec2(valueForKey(f, "offsetX").asFloat(), valueForKey(f, "offsetY").asFloat()),
            source);
        if (frame) visit(name, frame);
    }
}
} // namespace

SpriteFrameCache* SpriteFrameCache::getInstance() {
    if (!instance()) instance() = std::make_unique<SpriteFrameCache>();
    return instance().get();
}

// The destructor releases the frames; the next getInstance starts with an empty cache.
void SpriteFrameCache::destroyInstance() { instance().reset(); }

SpriteFrameCache::~SpriteFrameCache() { removeSpriteFrames(); }

void SpriteFrameCache::addSpriteFramesWithFile(const std::string& plistPath) {
    if (isSpriteFramesWithFileLoaded(plistPath)) return;
    const ValueMap sheet = FileUtils::getInstance()->getValueMapFromFile(plistPath);
    // Returns before the sheet is recorded, so a file that failed to load is tried again on the
    // next call.
    if (sheet.empty()) return;
    const ValueMap& metadata = valueForKey(sheet, "metadata").asValueMap();
    const std::string textureName = valueForKey(metadata, "texture").asString();
    if (textureName.empty()) {
        logOnce(plistPath, "sprite sheet without a texture");
        return;
    }
    addSpriteFramesWithDictionary(sheet, folderOf(plistPath) + textureName, plistPath);
}

bool SpriteFrameCache::readSpriteFrames(const std::string& plistPath,
                                        const std::function<void(const std::string&, SpriteFrame*)>& visit) {
    const ValueMap sheet = FileUtils::getInstance()->getValueMapFromFile(plistPath);
    const std::string textureName = valueForKey(valueForKey(sheet, "metadata").asValueMap(), "texture").asString();
    if (textureName.empty()) {
        // Missing and malformed files were reported under this name already.
        logOnce(plistPath, "sprite sheet without a texture");
        return false;
    }
    // Nothing is stored here, so a visitor that wants to keep a frame must retain it.
    forEachFrame(sheet, folderOf(plistPath) + textureName, plistPath, visit);
    return true;
}

void SpriteFrameCache::addSpriteFramesWithDictionary(const ValueMap& sheet, const std::string& texturePath,
                                                     const std::string& sheetKey) {
    // Creates the entry even if no frame turns out valid, so the sheet counts as loaded from here
    // on. Adding the same key again appends its names a second time, which removal tolerates.
    std::vector<std::string>& names = _framesOfSheet[sheetKey];
    forEachFrame(sheet, texturePath, sheetKey, [&](const std::string& name, SpriteFrame* frame) {
        addSpriteFrame(frame, name);
        // Must follow addSpriteFrame, which erases the name's owner.
        _sheetOfFrame[name] = sheetKey;
        names.push_back(name);
    });
}

bool SpriteFrameCache::isSpriteFramesWithFileLoaded(const std::string& plistPath) const {
    return _framesOfSheet.count(plistPath) != 0;
}

void SpriteFrameCache::removeSpriteFramesFromFile(const std::string& plistPath) {
    auto it = _framesOfSheet.find(plistPath);
    if (it == _framesOfSheet.end()) return;
    // The list is moved out first because erasing the entry would destroy it.
    const std::vector<std::string> names = std::move(it->second);
    _framesOfSheet.erase(it);
    for (const std::string& name : names) {
        // A frame that another sheet has since replaced is that sheet's now.
        auto owner = _sheetOfFrame.find(name);
        // If sheets A and B both define a name and B came later, removing A leaves B's frame in
        // place. A repeated name finds no owner the second time and is passed over.
        if (owner != _sheetOfFrame.end() && owner->second == plistPath) removeSpriteFrameByName(name);
    }
}

void SpriteFrameCache::addSpriteFrame(SpriteFrame* frame, const std::string& name) {
    if (!frame) return;
    // A frame added directly belongs to no sheet, so removing the sheet that once supplied the
    // name no longer affects it.
    _sheetOfFrame.erase(name);
    // Retained before the old entry is released, so adding the same frame again under its name
    // cannot destroy it.
    frame->retain();
    auto it = _frames.find(name);
    if (it != _frames.end()) {
        it->second->release();
        it->second = frame;
    } else {
        _frames.emplace(name, frame);
    }
}

void SpriteFrameCache::removeSpriteFrameByName(const std::string& name) {
    auto it = _frames.find(name);
    if (it == _frames.end()) return;
    it->second->release();
    _frames.erase(it);
    // The name may remain in its sheet's list; without an owner it is ignored when that sheet is
    // removed.
    _sheetOfFrame.erase(name);
}

void SpriteFrameCache::removeSpriteFrames() {
    for (auto& entry : _frames) entry.second->release();
    _frames.clear();
    // Forgetting the sheets as well lets addSpriteFramesWithFile load them again.
    _framesOfSheet.clear();
    _sheetOfFrame.clear();
}

SpriteFrame* SpriteFrameCache::getSpriteFrameByName(const std::string& name) const {
    auto it = _frames.find(name);
    // The cache keeps its own reference and adds none for the caller, who must retain the frame to
    // hold it beyond its removal.
    return it == _frames.end() ? nullptr : it->second;
}

} // namespace eng
