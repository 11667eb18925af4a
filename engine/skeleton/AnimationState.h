#pragma once
// Which animations a skeleton instance plays: tracks with an animation each,
// crossfades between them, and completions.
//
// Tracks are applied in index order over the setup pose; an animation on a
// higher track overrides only what it keys. The game plays everything on
// track 0.
//
// Mixing: setAnimation on a track that plays something crossfades from the
// pose shown then to the new animation over the mix time of the pair
// (setMix; default 0 = switch at once). The old animation keeps running
// while the mix lasts; when a new mix starts before the last one ended, the
// pose shown at that moment is held as the start of the new mix instead.
// The first pose after setAnimation is the mix's start (or the new
// animation's first frame without a mix).
//
// Completion: a non-looping animation completes once, on the update whose
// time reaches its end (it then holds its last pose); a looping one
// completes on every update that passes the end of a round (once, however
// many rounds a long step passes), and plays on. So a listener can let a
// loop finish its round before switching. An animation replaced before its
// end does not complete.
// update() reports completions after every track has advanced, so a
// listener may set the next animation. Main thread only.

#include <string>
#include <unordered_map>
#include <vector>

#include "engine/skeleton/SkeletonData.h"
#include "engine/skeleton/SkeletonPose.h"

namespace eng {

class AnimationState {
public:
    static constexpr int MAX_TRACKS = 16;

    struct Completion {
        int track;
        std::string animation;
    };

    // Retains the data; null gives a state that knows no animation.
    explicit AnimationState(SkeletonData* data = nullptr);

    // Starts the named animation on the track at time 0. An unknown name is
    // reported once (with the skeleton's file) and changes nothing: false.
    bool setAnimation(int track, const std::string& name, bool loop);
    // Empties a track (no crossfade); what it keyed returns to the tracks
    // below it or the setup pose.
    void clearTrack(int track);
    void clearTracks();

    // Crossfade time in seconds from one animation to another (by name;
    // order matters). Unset pairs mix in 0 s.
    void setMix(const std::string& from, const std::string& to, float duration);
    float getMix(const std::string& from, const std::string& to) const;

    // Advances every track by dt seconds (negative counts as 0) and appends
    // the completions of this step to `completed`.
    void update(float dt, std::vector<Completion>& completed);
    // The pose of all tracks at their current times over the setup pose.
    void apply(SkeletonPose& pose);

    // The animation on the track, or null.
    const AnimationData* getCurrent(int track) const;
    // Seconds the track's animation has played (not wrapped); 0 when empty.
    float getTrackTime(int track) const;
    bool isMixing(int track) const;

private:
    struct Entry {
        const AnimationData* animation = nullptr;
        float time = 0;
        bool loop = false;
        bool completed = false;

        // The time to sample: wrapped when looping, held at the end otherwise.
        float sampleTime() const;
    };
    struct Track {
        Entry current;
        bool mixing = false;
        bool fromHeld = false; // the mix starts from `held`, not from `from`
        Entry from;
        SkeletonPose held;
        float mixTime = 0, mixDuration = 0;
    };

    const Track* _track(int track) const;
    // Applies the tracks [0, count) over the setup pose.
    void _applyTracks(SkeletonPose& pose, std::size_t count);

    RefPtr<SkeletonData> _data;
    std::vector<Track> _tracks;
    std::unordered_map<std::string, float> _mixes; // "from\nto" → seconds
    SkeletonPose _fromPose, _toPose;               // scratch of apply
};

} // namespace eng
