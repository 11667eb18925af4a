#pragma once
// A sound back-end that plays nothing and remembers everything: what was
// preloaded, each effect's and the music's state, and every call in order.
// For the tests of the sound engine and of anything that plays sounds.
//
//     auto fake = std::make_unique<FakeSoundBackend>();
//     FakeSoundBackend& sounds = *fake;
//     SoundEngineImpl::setBackend(std::move(fake));

#include <map>
#include <set>
#include <string>
#include <vector>

#include "sound/SoundBackend.h"

class FakeSoundBackend : public SoundBackend {
public:
    struct Effect {
        std::string file;
        bool loop = false;
        float pitch = 1, pan = 0, volume = 1;
        bool paused = false;
        bool stopped = false;
        float seekedTo = -1; // last seek, -1 when never sought
    };
    struct Music {
        std::string file; // empty until a track is played
        bool loop = false;
        float volume = 1;
        bool playing = false;
        bool paused = false;
        bool released = false; // the last stop released the track's data
        float seekedTo = -1;
    };

    // Files whose effects fail to play (playEffect returns INVALID_ID).
    std::set<std::string> refusedFiles;

    std::vector<std::string> preloaded;
    std::map<int, Effect> effects; // by id, in the order they were played
    Music music;
    int shutdowns = 0;
    // Every call, e.g. "playEffect sounds/a.ogg", "setEffectVolume 3 0.5".
    std::vector<std::string> calls;

    // The effect with this id; one whose file is "<no such effect>" when the
    // id was never played.
    const Effect& effect(int id) const;
    // The ids of the effects played from this file, in order.
    std::vector<int> idsOf(const std::string& file) const;

    void preloadEffect(const std::string& file) override;
    int playEffect(const std::string& file, bool loop, float pitch, float pan, float gain) override;
    void pauseEffect(int id) override;
    void resumeEffect(int id) override;
    void stopEffect(int id) override;
    void stopAllEffects() override;
    void setEffectVolume(int id, float volume) override;
    void seekEffect(int id, float seconds) override;

    void playBackgroundMusic(const std::string& file, bool loop) override;
    void setBackgroundMusicVolume(float volume) override;
    void pauseBackgroundMusic() override;
    void resumeBackgroundMusic() override;
    void stopBackgroundMusic(bool releaseData) override;
    void seekBackgroundMusic(float seconds) override;

    void shutdown() override;

private:
    Effect* _find(int id);
    void _log(const std::string& call) { calls.push_back(call); }

    int _nextId = 1;
};
