#pragma once
// The pose of one skeleton instance: what the animations make of the setup
// pose (per bone an offset from it, per slot the attachment and colour
// shown), and the bones' transforms in skeleton space computed from it.
//
// Poses are plain values owned by an animation node; they refer to their
// SkeletonData by index only, so the owner keeps the data alive.

#include <vector>

#include "engine/skeleton/SkeletonData.h"

namespace eng {

// A bone's change from its setup pose: the rotation (degrees counter-
// clockwise) and translation add to it, the scale multiplies it.
struct BonePose {
    float rotation = 0;
    float x = 0, y = 0;
    float scaleX = 1, scaleY = 1;
};

struct SlotPose {
    int attachment = -1; // index into the slot's attachments, -1: hidden
    Color4F color;
};

// A 2D affine transform: x' = a x + c y + tx, y' = b x + d y + ty.
struct BoneTransform {
    float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

    Vec2 apply(const Vec2& p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
};

struct SkeletonPose {
    std::vector<BonePose> bones;
    std::vector<SlotPose> slots;

    // No offsets; setup attachments and colours.
    void setToSetupPose(const SkeletonData& data);
    // Sets what the animation keys to its values at `time` (seconds from its
    // start, not wrapped); everything else stays as it is, so an animation
    // applied over another pose leaves the unkeyed properties to it.
    void applyAnimation(const AnimationData& animation, float time);
    // This pose becomes the blend from `from` (alpha 0) to `to` (alpha 1):
    // rotations turn the short way round, translations, scales and colours
    // are linear, attachments are those of `to`. Both have this data's shape.
    void blend(const SkeletonPose& from, const SkeletonPose& to, float alpha);

    // Every bone's transform from bone space into skeleton space, parents
    // first (`out` is resized).
    void computeWorldTransforms(const SkeletonData& data, std::vector<BoneTransform>& out) const;
};

} // namespace eng
