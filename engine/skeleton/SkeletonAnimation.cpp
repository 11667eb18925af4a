/*
 * Plays skeleton animations on a node and turns the resulting pose into textured quads. Time and
 * pose are kept apart: update() and the calls that change tracks only mark the pose dirty, and
 * _refreshPose() rebuilds it when a query or draw() next needs it. That rebuild fills _pose and
 * then derives _bones from it, so code that reads either one calls _refreshPose() first.
 * Completions are handed to the listener only after the animation state has finished its step.
 */
#include "engine/skeleton/SkeletonAnimation.h"

#include <algorithm>

#include "engine/render/Renderer.h"
#include "engine/render/Texture2D.h"
#include "engine/skeleton/SkeletonJson.h"

namespace eng {

SkeletonAnimation* SkeletonAnimation::createWithData(SkeletonData* data) {
    auto* node = new SkeletonAnimation();
    if (node->initWithData(data)) {
        node->autorelease();
        return node;
    }
    node->release();
    return nullptr;
}

SkeletonAnimation* SkeletonAnimation::createWithFile(const std::string& jsonFile, const std::string& atlasFile,
                                                     float scale) {
    return createWithData(SkeletonJson::readFile(jsonFile, atlasFile, scale));
}

bool SkeletonAnimation::initWithData(SkeletonData* data) {
    if (!Node::init()) return false;
    // Missing data is replaced by an empty object, so the methods below can use _data without a
    // null check.
    _data = data ? data : SkeletonData::create("no skeleton data");
    // A fresh state also drops the tracks and mix times set before.
    _state = AnimationState(_data);
    _poseDirty = true;
    return true;
}

// --- Animation ---------------------------------------------------------------------------------

bool SkeletonAnimation::setAnimation(int track, const std::string& name, bool loop) {
    // A refused animation leaves the tracks as they were, so the pose stays valid.
    if (!_state.setAnimation(track, name, loop)) return false;
    _poseDirty = true;
    return true;
}

void SkeletonAnimation::clearTrack(int track) {
    _state.clearTrack(track);
    _poseDirty = true;
}

void SkeletonAnimation::clearTracks() {
    _state.clearTracks();
    _poseDirty = true;
}

void SkeletonAnimation::setMix(const std::string& from, const std::string& to, float duration) {
    _state.setMix(from, to, duration);
}

std::string SkeletonAnimation::getCurrentAnimation(int track) const {
    const AnimationData* animation = _state.getCurrent(track);
    return animation ? animation->name : std::string();
}

void SkeletonAnimation::onEnter() {
    Node::onEnter();
    // Scheduled on entering, so the scheduler given before that is the one.
    scheduleUpdate();
}

void SkeletonAnimation::update(float dt) {
    _completions.clear();
    // A negative time scale does not play backwards: the state treats a negative step as 0.
    _state.update(dt * _timeScale, _completions);
    _poseDirty = true;
    if (_completions.empty() || !_completeListener) return;
    // The listener may set animations, drop this node or replace itself.
    RefPtr<SkeletonAnimation> keep(this);
    // Moved to a local list, because a listener that leads to another update() would clear
    // _completions during the loop.
    const std::vector<AnimationState::Completion> completions = std::move(_completions);
    for (const AnimationState::Completion& completion : completions) {
        // Copied for each call, so a listener that replaces itself does not destroy the function
        // being run. The replacement gets the remaining completions, and clearing the listener
        // stops them.
        CompleteListener listener = _completeListener;
        if (listener) listener(completion.track, completion.animation);
    }
}

// --- Pose ----------------------------------------------------------------------------------------

void SkeletonAnimation::_refreshPose() {
    if (!_poseDirty) return;
    // However many queries and draws follow one update, the pose is computed once.
    _poseDirty = false;
    _state.apply(_pose);
    _pose.computeWorldTransforms(*_data, _bones);
}

std::optional<SkeletonAnimation::BoneState> SkeletonAnimation::getBoneState(const std::string& bone) {
    const int index = _data->findBone(bone);
    if (index < 0) return std::nullopt;
    _refreshPose();
    const auto i = static_cast<std::size_t>(index);
    const BoneData& setup = _data->bones[i];
    const BonePose& pose = _pose.bones[i];
    // Animated position and rotation are offsets from the setup pose, while scales are factors: a
    // setup rotation of 30 with a pose of 15 gives 45, and a setup scale of 2 with a pose of 0.5
    // gives 1. The origin comes from the world transform instead, so it includes the parent bones.
    return BoneState{setup.x + pose.x,           setup.y + pose.y,           setup.rotation + pose.rotation,
                     setup.scaleX * pose.scaleX, setup.scaleY * pose.scaleY, Vec2(_bones[i].tx, _bones[i].ty)};
}

std::string SkeletonAnimation::getSlotAttachment(const std::string& slot) {
    const int index = _data->findSlot(slot);
    if (index < 0) return {};
    _refreshPose();
    const int attachment = _pose.slots[static_cast<std::size_t>(index)].attachment;
    if (attachment < 0) return {};
    // The pose stores an index into this slot's own attachment list; a negative one means that
    // nothing is shown.
    return _data->slots[static_cast<std::size_t>(index)].attachments[static_cast<std::size_t>(attachment)].name;
}

Color4F SkeletonAnimation::getSlotColor(const std::string& slot) {
    const int index = _data->findSlot(slot);
    // An unknown slot gives a default-constructed colour, so the result alone does not tell
    // whether the slot exists.
    if (index < 0) return {};
    _refreshPose();
    return _pose.slots[static_cast<std::size_t>(index)].color;
}

// --- Drawing -------------------------------------------------------------------------------------

void SkeletonAnimation::draw(Renderer& renderer, const Mat4& m, std::uint32_t) {
    if (_data->isEmpty() || _displayedOpacity == 0) return;
    _refreshPose();

    // The slots that show a region, with their bone and colour, in draw order.
    std::vector<DrawQuad>& quads = _quads;
    // Clearing keeps the capacity, so later frames can reuse the storage. The entries point into
    // _data and _bones and are meant for this call only.
    quads.clear();
    for (std::size_t i = 0; i < _data->slots.size(); ++i) {
        const SlotData& slot = _data->slots[i];
        const SlotPose& pose = _pose.slots[i];
        if (pose.attachment < 0 || pose.color.a <= 0) continue;
        const RegionAttachment& a = slot.attachments[static_cast<std::size_t>(pose.attachment)];
        if (!a.frame) continue;
        quads.push_back({&a, &_bones[static_cast<std::size_t>(slot.bone)], pose.color});
    }

    const float nodeR = _displayedColor.r, nodeG = _displayedColor.g, nodeB = _displayedColor.b;
    const float nodeA = _displayedOpacity;
    auto channel = [](float v) { return static_cast<std::uint8_t>(std::clamp(v, 0.0f, 255.0f) + 0.5f); };

    // One submission per run of quads on the same page.
    for (std::size_t start = 0; start < quads.size();) {
        Texture2D* texture = quads[start].attachment->frame->getTexture();
        std::size_t end = start + 1;
        while (end < quads.size() && quads[end].attachment->frame->getTexture() == texture) ++end;
        const bool premultiplied = texture->hasPremultipliedAlpha();
        const RenderState state{texture, _glProgramState,
                                premultiplied ? BlendFunc::ALPHA_PREMULTIPLIED : BlendFunc::ALPHA_NON_PREMULTIPLIED};
        // Reserves four vertices per quad, and the loop below fills every one of them.
        V3F_C4B_T2F* out = renderer.allocateQuads(_globalZOrder, state, end - start);
        for (std::size_t q = start; q < end; ++q, out += 4) {
            const DrawQuad& quad = quads[q];
            const float alpha = quad.color.a * nodeA;
            // Slot colours run from 0 to 1, node colour and opacity from 0 to 255. For a
            // premultiplied page, a slot red of 1 and alpha of 0.5 on a node with red 200 and
            // opacity 255 give alpha 127.5 and tint 0.5, so red is written as 100 and alpha,
            // rounded, as 128.
            const float tint = premultiplied ? alpha / 255.f : 1.0f;
            const std::uint8_t r = channel(quad.color.r * nodeR * tint), g = channel(quad.color.g * nodeG * tint),
                               b = channel(quad.color.b * nodeB * tint), a = channel(alpha);
            for (int k = 0; k < 4; ++k) {
                const Vec2 p = quad.bone->apply(quad.attachment->corners[k]);
                V3F_C4B_T2F& v = out[k];
                // The matrix is indexed by column, then row. Corners lie at z = 0, so the third
                // column drops out and the fourth adds the translation.
                v.x = m[0][0] * p.x + m[1][0] * p.y + m[3][0];
                v.y = m[0][1] * p.x + m[1][1] * p.y + m[3][1];
                v.z = m[0][2] * p.x + m[1][2] * p.y + m[3][2];
                v.r = r;
                v.g = g;
                v.b = b;
                v.a = a;
                v.u = quad.attachment->uvs[k].x;
                v.v = quad.attachment->uvs[k].y;
            }
        }
        start = end;
    }
}

} // namespace eng
