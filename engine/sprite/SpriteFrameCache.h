#pragma once
// Sprite frames by name, loaded from sprite-sheet plists.
//
// Sheet format (a plist dictionary, written by the asset compiler):
//   "metadata": {"format": 1, "texture": page image relative to the plist's
//                folder, "width", "height": page size in pixels}
//   "frames":   {name: {"x", "y", "w", "h": the frame's rectangle in the page
//                (pixels, origin top left, w × h as it appears in the page),
//                "rotated": stored turned 90° clockwise (its own w' × h' then
//                occupies h' × w'), "offsetX", "offsetY": trimmed centre minus
//                untrimmed centre (pixels, y up), "sourceW", "sourceH": the
//                untrimmed size}}
// The page is loaded through the texture cache. A missing or malformed sheet
// adds nothing (FileUtils reports the file); frames whose rectangle leaves the
// page are skipped with one message. A later sheet's frame of the same name
// replaces the earlier one. Main thread only.

#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/base/Value.h"

namespace eng {

class SpriteFrame;

class SpriteFrameCache {
public:
    static SpriteFrameCache* getInstance();
    static void destroyInstance();

    void addSpriteFramesWithFile(const std::string& plistPath);
    // Adds the frames of an already parsed sheet whose page is `texturePath`.
    void addSpriteFramesWithDictionary(const ValueMap& sheet, const std::string& texturePath,
                                       const std::string& sheetKey);
    bool isSpriteFramesWithFileLoaded(const std::string& plistPath) const;
    // Reads a sheet without adding its frames to the cache (a skeleton's
    // atlas keeps its frames to itself): calls `visit` with every valid frame
    // (autoreleased). False, with one message naming the file, when the sheet
    // is missing, malformed or names no texture.
    static bool readSpriteFrames(const std::string& plistPath,
                                 const std::function<void(const std::string& name, SpriteFrame* frame)>& visit);
    // Removes the frames that the sheet added (frames since replaced by
    // another sheet stay).
    void removeSpriteFramesFromFile(const std::string& plistPath);
    void addSpriteFrame(SpriteFrame* frame, const std::string& name);
    void removeSpriteFrameByName(const std::string& name);
    void removeSpriteFrames();

    // The frame or null (no message; sprites report missing names).
    SpriteFrame* getSpriteFrameByName(const std::string& name) const;

    SpriteFrameCache() = default;
    ~SpriteFrameCache();
    SpriteFrameCache(const SpriteFrameCache&) = delete;
    SpriteFrameCache& operator=(const SpriteFrameCache&) = delete;

private:
    std::unordered_map<std::string, SpriteFrame*> _frames;                    // retained
    std::unordered_map<std::string, std::vector<std::string>> _framesOfSheet; // sheet → names
    std::unordered_map<std::string, std::string> _sheetOfFrame;               // name → sheet that set it
};

} // namespace eng
