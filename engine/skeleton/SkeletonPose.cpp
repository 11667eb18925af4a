/*
 * Turns keyed animation values into bone matrices. A pose is first reset to the setup pose, which
 * also sizes its arrays; animations then overwrite the properties they key, two poses may be
 * blended into one, and the offsets are finally combined with the setup bones. Animations and
 * transforms index the arrays by position, so the reset has to come first and use the same
 * skeleton data.
 */
#include "engine/skeleton/SkeletonPose.h"

#include <cmath>

namespace eng {

void SkeletonPose::setToSetupPose(const SkeletonData& data) {
    bones.assign(data.bones.size(), BonePose());
    slots.resize(data.slots.size());
    for (std::size_t i = 0; i < data.slots.size(); ++i) {
        slots[i].attachment = data.slots[i].setupAttachment;
        slots[i].color = data.slots[i].color;
    }
}

void SkeletonPose::applyAnimation(const AnimationData& animation, float time) {
    for (const BoneTimeline& timeline : animation.bones) {
        BonePose& bone = bones[static_cast<std::size_t>(timeline.bone)];
        if (!timeline.rotate.empty()) bone.rotation = sampleKeys(timeline.rotate, time);
        if (!timeline.translate.empty()) {
            const Vec2 t = sampleKeys(timeline.translate, time);
            bone.x = t.x;
            bone.y = t.y;
        }
        if (!timeline.scale.empty()) {
            const Vec2 s = sampleKeys(timeline.scale, time);
            bone.scaleX = s.x;
            bone.scaleY = s.y;
        }
    }
    for (const SlotTimeline& timeline : animation.slots) {
        SlotPose& slot = slots[static_cast<std::size_t>(timeline.slot)];
        if (!timeline.attachment.empty()) slot.attachment = sampleKeys(timeline.attachment, time);
        if (!timeline.color.empty()) slot.color = sampleKeys(timeline.color, time);
    }
}

void SkeletonPose::blend(const SkeletonPose& from, const SkeletonPose& to, float alpha) {
    auto mix = [alpha](float a, float b) { return a + (b - a) * alpha; };
    // The result may be `from` or `to` itself: each element is computed in full before it is
    // stored, and no later element reads it. `from` needs at least as many bones and slots as
    // `to`.
    bones.resize(to.bones.size());
    for (std::size_t i = 0; i < to.bones.size(); ++i) {
        const BonePose& a = from.bones[i];
        const BonePose& b = to.bones[i];
        // The difference wrapped into [-180, 180): the short way round.
        const float turn = b.rotation - a.rotation;
        // From 170 to -170 the turn is -340; the floor gives -1, so the short turn is 20 and
        // halfway lies at 180 rather than at 0.
        const float shortTurn = turn - 360.f * std::floor((turn + 180.f) / 360.f);
        bones[i] = {a.rotation + shortTurn * alpha, mix(a.x, b.x), mix(a.y, b.y), mix(a.scaleX, b.scaleX),
                    mix(a.scaleY, b.scaleY)};
    }
    slots.resize(to.slots.size());
    for (std::size_t i = 0; i < to.slots.size(); ++i) {
        const Color4F& a = from.slots[i].color;
        const Color4F& b = to.slots[i].color;
        // Attachments cannot be mixed, so the one of `to` shows even at alpha 0.
        slots[i].attachment = to.slots[i].attachment;
        slots[i].color = Color4F(mix(a.r, b.r), mix(a.g, b.g), mix(a.b, b.b), mix(a.a, b.a));
    }
}

void SkeletonPose::computeWorldTransforms(const SkeletonData& data, std::vector<BoneTransform>& out) const {
    out.resize(data.bones.size());
    for (std::size_t i = 0; i < data.bones.size(); ++i) {
        const BoneData& setup = data.bones[i];
        const BonePose& pose = bones[i];
        const float radians = (setup.rotation + pose.rotation) * 3.14159265358979f / 180.f;
        const float c = std::cos(radians), s = std::sin(radians);
        const float sx = setup.scaleX * pose.scaleX, sy = setup.scaleY * pose.scaleY;
        // Local: translate, then rotate, then scale.
        BoneTransform local{c * sx, s * sx, -s * sy, c * sy, setup.x + pose.x, setup.y + pose.y};
        if (setup.parent < 0) {
            out[i] = local;
            continue;
        }
        // Already final, because parents are listed before their children; in another order this
        // would read a transform not yet computed.
        const BoneTransform& p = out[static_cast<std::size_t>(setup.parent)];
        // Parent times local, so the child's offset is turned and scaled by the parent: under a
        // parent at (10, 0) rotated by 90 degrees, a child at (5, 0) lands at (10, 5).
        out[i] = {p.a * local.a + p.c * local.b,          p.b * local.a + p.d * local.b,
                  p.a * local.c + p.c * local.d,          p.b * local.c + p.d * local.d,
                  p.a * local.tx + p.c * local.ty + p.tx, p.b * local.tx + p.d * local.ty + p.ty};
    }
}

} // namespace eng
