/*
 * Keeps the clocks of each track's animation and crossfade, and turns them into a pose on request.
 * setAnimation changes a track and decides where a mix starts, update() moves the clocks and
 * collects completions, and apply() samples them without advancing anything. Both apply() and a
 * mix that interrupts another go through _applyTracks, which layers tracks from index 0 upwards.
 */
#include "engine/skeleton/AnimationState.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "engine/base/Log.h"

namespace eng {

namespace {
// The separator keeps pairs apart that would otherwise join to the same key, such as "a" + "bc"
// and "ab" + "c".
std::string mixKey(const std::string& from, const std::string& to) { return from + '\n' + to; }
} // namespace

// With a duration of 2 and a time of 5, a loop samples at 1 and a non-looping animation at 2. A
// duration of 0 returns early, since fmod by zero gives NaN.
float AnimationState::Entry::sampleTime() const {
    const float duration = animation->duration;
    if (duration <= 0) return 0;
    if (loop) return std::fmod(time, duration);
    return std::min(time, duration);
}

AnimationState::AnimationState(SkeletonData* data) : _data(data) {}

bool AnimationState::setAnimation(int track, const std::string& name, bool loop) {
    assert(track >= 0 && track < MAX_TRACKS && "setAnimation: track index out of range (0 to MAX_TRACKS - 1)");
    if (track < 0 || track >= MAX_TRACKS) return false;
    const AnimationData* animation = _data ? _data->findAnimation(name) : nullptr;
    if (!animation) {
        logOnce(name + " (" + (_data ? _data->getName() : std::string("no skeleton")) + ")",
                "unknown skeleton animation, ignored");
        return false;
    }
    const std::size_t index = static_cast<std::size_t>(track);
    // Growing may add empty tracks below this one; update and _applyTracks skip them because their
    // animation is null.
    if (_tracks.size() <= index) _tracks.resize(index + 1);
    Track& t = _tracks[index];
    // Must be read before current is overwritten below. An empty track has nothing to fade from,
    // so it switches at once.
    const float mix = t.current.animation ? getMix(t.current.animation->name, name) : 0;
    if (mix > 0) {
        if (t.mixing) {
            // Crossfading already: hold what is shown now as the new start
            // (computed aside: the current held pose is part of it).
            SkeletonPose shown;
            // Includes this track and the ones below it, because the blend in _applyTracks
            // replaces the whole pose built so far.
            _applyTracks(shown, index + 1);
            t.held = std::move(shown);
            t.fromHeld = true;
        } else {
            // Copies the time and loop flag too, so the old animation goes on from where it was.
            t.from = t.current;
            t.fromHeld = false;
        }
        t.mixing = true;
        t.mixTime = 0;
        t.mixDuration = mix;
    } else {
        t.mixing = false;
    }
    t.current = Entry{animation, 0, loop, false};
    return true;
}

void AnimationState::clearTrack(int track) {
    if (track < 0 || static_cast<std::size_t>(track) >= _tracks.size()) return;
    _tracks[static_cast<std::size_t>(track)] = Track();
}

void AnimationState::clearTracks() { _tracks.clear(); }

void AnimationState::setMix(const std::string& from, const std::string& to, float duration) {
    // Negative and non-finite times become 0, so a mix that starts has a finite length and can
    // end.
    _mixes[mixKey(from, to)] = std::isfinite(duration) ? std::max(0.0f, duration) : 0.0f;
}

float AnimationState::getMix(const std::string& from, const std::string& to) const {
    auto it = _mixes.find(mixKey(from, to));
    return it == _mixes.end() ? 0 : it->second;
}

void AnimationState::update(float dt, std::vector<Completion>& completed) {
    // Written as a negated test so that a NaN step also counts as 0.
    if (!(dt > 0)) dt = 0;
    for (std::size_t i = 0; i < _tracks.size(); ++i) {
        Track& t = _tracks[i];
        if (!t.current.animation) continue;
        const float before = t.current.time;
        t.current.time += dt;
        if (t.mixing) {
            // A held start is a fixed pose and has no clock to advance.
            if (!t.fromHeld) t.from.time += dt;
            t.mixTime += dt;
            if (t.mixTime >= t.mixDuration) t.mixing = false;
        }
        Entry& e = t.current;
        const float duration = e.animation->duration;
        bool ended = false;
        if (e.loop && duration > 0) {
            // Compares whole rounds before and after the step. With a duration of 0.8, going from
            // 0.7 to 0.9 moves the count from 0 to 1 and completes; going from 0.9 to 1.1 stays at
            // 1 and does not.
            ended = std::floor(e.time / duration) > std::floor(before / duration);
        } else if (!e.completed && e.time >= duration) {
            // A looping animation of zero length also lands here, so it completes once instead of
            // dividing by zero.
            ended = true;
            e.completed = true;
        }
        if (ended) completed.push_back({static_cast<int>(i), e.animation->name});
    }
}

void AnimationState::_applyTracks(SkeletonPose& pose, std::size_t count) {
    if (!_data) {
        pose = SkeletonPose();
        return;
    }
    // Starting from the setup pose each time means nothing is left over from an earlier apply,
    // such as values of a cleared track.
    pose.setToSetupPose(*_data);
    count = std::min(count, _tracks.size());
    for (std::size_t i = 0; i < count; ++i) {
        const Track& t = _tracks[i];
        if (!t.current.animation) continue;
        if (!t.mixing) {
            pose.applyAnimation(*t.current.animation, t.current.sampleTime());
            continue;
        }
        if (t.fromHeld) {
            _fromPose = t.held;
        } else {
            // Both sides of the mix start from the pose of the lower tracks, so whatever neither
            // animation keys stays as those tracks left it.
            _fromPose = pose;
            _fromPose.applyAnimation(*t.from.animation, t.from.sampleTime());
        }
        _toPose = pose;
        _toPose.applyAnimation(*t.current.animation, t.current.sampleTime());
        // The weight runs from 0 to 1: 0.05 s into a 0.2 s mix it is 0.25.
        pose.blend(_fromPose, _toPose, t.mixDuration > 0 ? std::min(1.0f, t.mixTime / t.mixDuration) : 1.0f);
    }
}

void AnimationState::apply(SkeletonPose& pose) { _applyTracks(pose, _tracks.size()); }

const AnimationState::Track* AnimationState::_track(int track) const {
    if (track < 0 || static_cast<std::size_t>(track) >= _tracks.size()) return nullptr;
    return &_tracks[static_cast<std::size_t>(track)];
}

const AnimationData* AnimationState::getCurrent(int track) const {
    const Track* t = _track(track);
    return t ? t->current.animation : nullptr;
}

float AnimationState::getTrackTime(int track) const {
    const Track* t = _track(track);
    return t && t->current.animation ? t->current.time : 0;
}

bool AnimationState::isMixing(int track) const {
    const Track* t = _track(track);
    return t && t->mixing;
}

} // namespace eng
