/*
 * Samples animation timelines at a given time and looks up a skeleton's parts by name. The
 * sampleKeys overloads share locate, which picks the key in force and the eased fraction towards
 * the next one; they then blend the two values, except for attachments, which switch without
 * blending. The lookups are linear scans that return the first match, and -1 or null when the name
 * is unknown.
 */
#include "engine/skeleton/SkeletonData.h"

#include <algorithm>

namespace eng {

namespace {

// The key interval holding `time` and the eased fraction of the way through
// it. Returns the index of the key before `time`; `fraction` is 0 before the
// first key and past the last one (the key's value holds).
template <typename Key>
std::size_t locate(const std::vector<Key>& keys, float time, float& fraction, CurveType curve(const Key&)) {
    fraction = 0;
    // First key later than `time`.
    const auto next =
        std::upper_bound(keys.begin(), keys.end(), time, [](float t, const Key& key) { return t < key.time; });
    if (next == keys.begin()) return 0;
    // Of keys sharing a time the last one wins: with keys at 0, 1 and 1 and time 1, `next` is the
    // end and the index is 2.
    const std::size_t i = static_cast<std::size_t>(next - keys.begin()) - 1;
    if (next == keys.end()) return i;
    const float span = next->time - keys[i].time;
    float f = span > 0 ? (time - keys[i].time) / span : 0;
    switch (curve(keys[i])) {
    case CurveType::LINEAR: break;
    case CurveType::STEPPED: f = 0; break;
    // Eases at both ends: a quarter of the way in, 0.25 * 0.25 * (3 - 0.5) gives about 0.156.
    case CurveType::SMOOTH: f = f * f * (3 - 2 * f); break;
    }
    fraction = f;
    return i;
}

template <typename Key>
CurveType curveOf(const Key& key) {
    return key.curve;
}

} // namespace

float sampleKeys(const std::vector<FloatKey>& keys, float time) {
    float f;
    const std::size_t i = locate(keys, time, f, curveOf<FloatKey>);
    // A zero fraction covers the last key, where keys[i + 1] would lie past the end, so this test
    // must come before the blend.
    if (f == 0) return keys[i].value;
    return keys[i].value + (keys[i + 1].value - keys[i].value) * f;
}

Vec2 sampleKeys(const std::vector<Vec2Key>& keys, float time) {
    float f;
    const std::size_t i = locate(keys, time, f, curveOf<Vec2Key>);
    if (f == 0) return keys[i].value;
    return keys[i].value + (keys[i + 1].value - keys[i].value) * f;
}

Color4F sampleKeys(const std::vector<ColorKey>& keys, float time) {
    float f;
    const std::size_t i = locate(keys, time, f, curveOf<ColorKey>);
    const Color4F& a = keys[i].value;
    if (f == 0) return a;
    const Color4F& b = keys[i + 1].value;
    return {a.r + (b.r - a.r) * f, a.g + (b.g - a.g) * f, a.b + (b.b - a.b) * f, a.a + (b.a - a.a) * f};
}

int sampleKeys(const std::vector<AttachmentKey>& keys, float time) {
    float f;
    // An attachment key has no curve and an index cannot be blended, so the fraction stays 0.
    const std::size_t i = locate(
        keys, time, f, +[](const AttachmentKey&) { return CurveType::STEPPED; });
    return keys[i].attachment;
}

int SlotData::findAttachment(const std::string& attachmentName) const {
    for (std::size_t i = 0; i < attachments.size(); ++i) {
        if (attachments[i].name == attachmentName) return static_cast<int>(i);
    }
    return -1;
}

SkeletonData* SkeletonData::create(const std::string& name) { return createAutoreleased<SkeletonData>(name); }

bool SkeletonData::init(const std::string& name) {
    _name = name;
    return true;
}

int SkeletonData::findBone(const std::string& boneName) const {
    for (std::size_t i = 0; i < bones.size(); ++i) {
        if (bones[i].name == boneName) return static_cast<int>(i);
    }
    return -1;
}

int SkeletonData::findSlot(const std::string& slotName) const {
    for (std::size_t i = 0; i < slots.size(); ++i) {
        if (slots[i].name == slotName) return static_cast<int>(i);
    }
    return -1;
}

const AnimationData* SkeletonData::findAnimation(const std::string& animationName) const {
    for (const AnimationData& animation : animations) {
        if (animation.name == animationName) return &animation;
    }
    return nullptr;
}

// The name stays, so an emptied object can still be told apart in messages.
void SkeletonData::clear() {
    size = Size();
    bones.clear();
    slots.clear();
    animations.clear();
}

} // namespace eng
