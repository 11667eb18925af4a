#pragma once
// Reads skeletons: a JSON file of our own plus an atlas.
//
// Skeleton JSON (coordinates in the graphics set's pixels, y up; angles in
// degrees counter-clockwise; numbers default to 0, scales to 1):
//   {"skeleton": {"width": W, "height": H},
//    "bones": [{"name", "parent" (absent for a root; parents listed before
//               their children), "x", "y", "rotation", "scaleX", "scaleY"}],
//    "slots": [{"name", "bone", "attachment" (the default attachment, may be
//               absent), "color" ("rrggbbaa" hex, default "ffffffff")}],
//              in draw order: first drawn first,
//    "attachments": {slot name: {attachment name: {"region" (frame name in
//               the atlas, default the attachment's name), "x", "y",
//               "rotation", "scaleX", "scaleY", "width", "height" (the
//               untrimmed region's size in skeleton space; 0 or absent: the
//               region's own size)}}},
//    "animations": {name: {
//        "bones": {bone name: {"rotate": [{"time", "angle", "curve"}],
//                              "translate": [{"time", "x", "y", "curve"}],
//                              "scale": [{"time", "x", "y", "curve"}]}},
//        "slots": {slot name: {"attachment": [{"time", "name" (null or
//                                absent hides the slot)}],
//                              "color": [{"time", "color", "curve"}]}}}}}
// Timeline values are relative to the setup pose: an angle adds to the
// bone's rotation, a translation to its position, a scale multiplies its
// scale; colours and attachments replace the slot's. "curve" shapes the way
// from a key to the next: "linear" (default), "stepped" (hold, then jump) or
// "smooth" (smoothstep). Keys are sorted by time; an animation lasts until
// its last key.
//
// Atlas: a sprite-sheet plist (see SpriteFrameCache) whose page image lies
// beside it, loaded through the texture cache under the atlas's folder plus
// the page's name (so "graphics/q3/character.atlas" with page
// "character.png" is the texture "graphics/q3/character.png"). Its frames
// stay with the skeleton; the frame cache is not touched.
//
// Failure: files are read through FileUtils (encrypted assets work). A
// missing or malformed JSON or atlas file gives one message naming the file
// and an empty SkeletonData (never null). An attachment whose region is not
// in the atlas is reported once (atlas and region) and draws nothing; the
// rest of the skeleton works. Main thread only (textures).

#include <string>
#include <unordered_map>

#include "engine/skeleton/SkeletonData.h"

namespace eng {

// Atlas frames by region name.
using SkeletonAtlas = std::unordered_map<std::string, RefPtr<SpriteFrame>>;

class SkeletonJson {
public:
    // Texts larger than this are refused as malformed.
    static constexpr std::size_t MAX_FILE_SIZE = 16 * 1024 * 1024;

    // Loads the skeleton and its atlas; positions and sizes are multiplied by
    // `scale`. Autoreleased, never null (empty on failure, reported).
    static SkeletonData* readFile(const std::string& jsonFile, const std::string& atlasFile, float scale = 1);
    // The same from a JSON text and atlas frames at hand (generated art);
    // `name` stands for the file in messages.
    static SkeletonData* readText(const std::string& json, const SkeletonAtlas& atlas, const std::string& name,
                                  float scale = 1);

    // Parses the JSON text into `data` (cleared first) without resolving
    // regions. False with `error` saying what is wrong and where; `data` is
    // then empty. Needs no GL (fuzzing).
    static bool parse(const std::string& json, float scale, SkeletonData& data, std::string& error);

    // Gives every attachment its frame from the atlas and computes its quad.
    // Missing regions are reported under `atlasName` and draw nothing.
    static void resolveRegions(SkeletonData& data, const SkeletonAtlas& atlas, const std::string& atlasName);

    // Reads an atlas plist's frames. False (reported) when it is missing,
    // malformed or holds no frames.
    static bool readAtlas(const std::string& atlasFile, SkeletonAtlas& atlas);
};

} // namespace eng
