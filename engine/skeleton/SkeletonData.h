#pragma once
// Skeleton data: the shared, read-only description of one skeleton — bones
// with their setup pose, slots in draw order, region attachments cut from an
// atlas page, animations, and the skeleton's size.
//
// One SkeletonData is loaded per skeleton file (SkeletonJson) and shared by
// every animation node made on it; each node keeps its own pose and animation
// state. Reference counted; it retains the atlas frames (and through them the
// page textures) that its attachments show. Main thread only.
//
// Units: skeleton space is the animation node's own space: pixels of the
// graphics set times the load scale, y up, origin at the root bone's parent
// (the node's position). Angles are in degrees counter-clockwise.
//
// Failure: a data object that failed to load is empty (no bones, slots or
// animations, size 0 × 0): nodes on it draw nothing and know no animation.

#include <string>
#include <unordered_map>
#include <vector>

#include "engine/base/Ref.h"
#include "engine/base/Types.h"
#include "engine/sprite/SpriteFrame.h"

namespace eng {

class Texture2D;

struct BoneData {
    std::string name;
    int parent = -1; // index of the parent bone, always lower than this bone's; -1 for a root
    float x = 0, y = 0;
    float rotation = 0; // degrees counter-clockwise
    float scaleX = 1, scaleY = 1;
};

// A textured quad placed in its slot's bone space. The corners (bone space)
// and texture coordinates are computed once when the atlas is resolved.
struct RegionAttachment {
    std::string name;
    std::string region; // frame name in the atlas
    float x = 0, y = 0, rotation = 0, scaleX = 1, scaleY = 1;
    float width = 0, height = 0; // size of the untrimmed region in skeleton space; 0: the region's own
    RefPtr<SpriteFrame> frame;   // null when the atlas lacks the region (the attachment draws nothing)
    Vec2 corners[4]{};           // bottom-left, bottom-right, top-left, top-right
    Vec2 uvs[4]{};
};

struct SlotData {
    std::string name;
    int bone = 0;
    int setupAttachment = -1; // index into `attachments`, -1 for none
    Color4F color;            // setup colour
    std::vector<RegionAttachment> attachments;

    int findAttachment(const std::string& attachmentName) const;
};

enum class CurveType { LINEAR, STEPPED, SMOOTH };

// Keys of a timeline, sorted by time. The curve of a key shapes the way to
// the next key.
struct FloatKey {
    float time = 0;
    float value = 0;
    CurveType curve = CurveType::LINEAR;
};
struct Vec2Key {
    float time = 0;
    Vec2 value{0, 0};
    CurveType curve = CurveType::LINEAR;
};
struct ColorKey {
    float time = 0;
    Color4F value;
    CurveType curve = CurveType::LINEAR;
};
struct AttachmentKey {
    float time = 0;
    int attachment = -1; // index into the slot's attachments, -1 hides the slot
};

// What an animation does to one bone, relative to the setup pose: the angle
// adds to the rotation, the translation to the position, the scale
// multiplies the scale. Empty key lists leave the property alone.
struct BoneTimeline {
    int bone = 0;
    std::vector<FloatKey> rotate;
    std::vector<Vec2Key> translate;
    std::vector<Vec2Key> scale;
};

// What an animation does to one slot: the attachment shown and the colour.
struct SlotTimeline {
    int slot = 0;
    std::vector<AttachmentKey> attachment;
    std::vector<ColorKey> color;
};

struct AnimationData {
    std::string name;
    float duration = 0; // the last key's time, seconds
    std::vector<BoneTimeline> bones;
    std::vector<SlotTimeline> slots;
};

// Timeline sampling: the value at `time` (held before the first and after the
// last key). Key lists must not be empty.
float sampleKeys(const std::vector<FloatKey>& keys, float time);
Vec2 sampleKeys(const std::vector<Vec2Key>& keys, float time);
Color4F sampleKeys(const std::vector<ColorKey>& keys, float time);
int sampleKeys(const std::vector<AttachmentKey>& keys, float time);

class SkeletonData : public Ref {
public:
    // An empty data object (autoreleased); the reader fills it.
    static SkeletonData* create(const std::string& name);
    bool init(const std::string& name);

    // The file it came from, used in messages.
    const std::string& getName() const { return _name; }
    // True when it holds nothing to draw or animate (a failed load).
    bool isEmpty() const { return bones.empty(); }

    // The skeleton's size in skeleton space ("width" and "height" of the file).
    const Size& getSize() const { return size; }
    float getWidth() const { return size.width; }
    float getHeight() const { return size.height; }

    int findBone(const std::string& boneName) const;
    int findSlot(const std::string& slotName) const;
    const AnimationData* findAnimation(const std::string& animationName) const;

    // Drops everything: what a failed load leaves.
    void clear();

    // The contents, filled by the reader and read by poses and nodes.
    Size size;
    std::vector<BoneData> bones; // parents before children
    std::vector<SlotData> slots; // draw order: first drawn first
    std::vector<AnimationData> animations;

    SkeletonData() = default;

protected:
    ~SkeletonData() override = default;

private:
    std::string _name;
};

} // namespace eng
