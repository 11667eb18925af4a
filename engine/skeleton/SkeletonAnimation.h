#pragma once
// The drawn skeleton: a node that plays animations of shared SkeletonData
// (see AnimationState for tracks, mixing and completion) and draws one quad
// per visible region attachment, in slot order.
//
// Space: the node's own space is skeleton space (content size 0 × 0, so the
// anchor point plays no part): the skeleton's origin sits at the node's
// position; a negative x scale mirrors it. Colour: each quad shows the slot's
// colour times the node's displayed colour and opacity (setColor tints the
// whole skeleton; cascading works as for any node).
//
// Time: the animations advance in update(), scheduled on the node's own
// scheduler when it enters a running scene. Give the node the scheduler it
// should run on (setScheduler) before adding it to a running scene; a node on
// the game scene's scheduler stops with it. The time scale multiplies the
// time the scheduler passes in.
//
// Drawing: quads sharing a page texture go out as one batch (one draw call
// for a skeleton on one page, unless other nodes' drawing comes between);
// blending is straight alpha (premultiplied for premultiplied pages).
//
// Failure: a node on empty data (a failed load, or none) draws nothing and
// reports unknown animations once. Ownership as for nodes; the node retains
// its data. Main thread only.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/scene/Node.h"
#include "engine/skeleton/AnimationState.h"
#include "engine/skeleton/SkeletonData.h"
#include "engine/skeleton/SkeletonPose.h"

namespace eng {

class SkeletonAnimation : public Node {
public:
    // (track, animation name) of a non-looping animation that reached its end.
    using CompleteListener = std::function<void(int track, const std::string& animation)>;

    // A node on shared data (retained); null data gives an empty node.
    static SkeletonAnimation* createWithData(SkeletonData* data);
    // Loads data of its own (SkeletonJson::readFile); never null.
    static SkeletonAnimation* createWithFile(const std::string& jsonFile, const std::string& atlasFile,
                                             float scale = 1);
    bool initWithData(SkeletonData* data);

    SkeletonData* getSkeletonData() const { return _data; }
    // The skeleton data's size (its "width" and "height"), skeleton space.
    const Size& getSkeletonSize() const { return _data->getSize(); }

    // --- Animation ---------------------------------------------------------------------
    // See AnimationState. The game uses track 0.
    bool setAnimation(int track, const std::string& name, bool loop);
    void clearTrack(int track);
    void clearTracks();
    void setMix(const std::string& from, const std::string& to, float duration);
    // Name of the track's animation, "" when the track is empty.
    std::string getCurrentAnimation(int track) const;
    float getTrackTime(int track) const { return _state.getTrackTime(track); }

    // Multiplies the time that passes for the animations (0 holds them).
    void setTimeScale(float scale) { _timeScale = scale; }
    float getTimeScale() const { return _timeScale; }

    // Called once per completed play (see AnimationState), after the step's
    // poses are advanced. It may set animations, replace itself or remove
    // the node.
    void setCompleteListener(CompleteListener listener) { _completeListener = std::move(listener); }

    // --- Pose -----------------------------------------------------------------------------
    // A bone as posed now: its local values (setup pose with the animations
    // applied; rotation in degrees counter-clockwise) and its origin in the
    // node's space. Empty for an unknown bone.
    struct BoneState {
        float x, y, rotation, scaleX, scaleY;
        Vec2 origin;
    };
    std::optional<BoneState> getBoneState(const std::string& bone);
    // The attachment the slot shows now ("" when hidden or unknown) and its
    // colour.
    std::string getSlotAttachment(const std::string& slot);
    Color4F getSlotColor(const std::string& slot);

    // --- Node -------------------------------------------------------------------------------
    void onEnter() override;
    void update(float dt) override;
    void draw(Renderer& renderer, const Mat4& transform, std::uint32_t flags) override;

    SkeletonAnimation() = default;

protected:
    ~SkeletonAnimation() override = default;

private:
    // Brings the pose and bone transforms up to the animations' times.
    void _refreshPose();

    RefPtr<SkeletonData> _data;
    AnimationState _state;
    SkeletonPose _pose;
    std::vector<BoneTransform> _bones;
    bool _poseDirty = true;
    float _timeScale = 1;
    CompleteListener _completeListener;
    std::vector<AnimationState::Completion> _completions; // scratch of update
    struct DrawQuad {
        const RegionAttachment* attachment;
        const BoneTransform* bone;
        Color4F color;
    };
    std::vector<DrawQuad> _quads; // scratch of draw
};

} // namespace eng
