#pragma once
// What the sound engine's back-end (SoundEngineImpl) plays through: the audio
// primitives of the engine's audio service by file name, plus the three
// methods of the platform shell's audio support class (per-effect volume,
// effect seeking, music seeking).
//
// The game uses AudioEngineBackend (the engine's audio service and the shell's
// support methods); tests install a FakeSoundBackend. Volumes are gains from 0
// to 1, times are seconds. Effect ids are the service's (> 0); playEffect
// returns -1 when the effect cannot be played. Calls with an id that is not
// playing do nothing. Main thread only.

#include <string>

class SoundBackend {
public:
    static constexpr int INVALID_ID = -1;

    virtual ~SoundBackend() = default;

    // --- Effects --------------------------------------------------------------------------
    virtual void preloadEffect(const std::string& file) = 0;
    virtual int playEffect(const std::string& file, bool loop, float pitch, float pan, float gain) = 0;
    virtual void pauseEffect(int id) = 0;
    virtual void resumeEffect(int id) = 0;
    virtual void stopEffect(int id) = 0;
    virtual void stopAllEffects() = 0;
    // The support class's effect volume and effect seek.
    virtual void setEffectVolume(int id, float volume) = 0;
    virtual void seekEffect(int id, float seconds) = 0;

    // --- Background music -------------------------------------------------------------------
    virtual void playBackgroundMusic(const std::string& file, bool loop) = 0;
    virtual void setBackgroundMusicVolume(float volume) = 0;
    virtual void pauseBackgroundMusic() = 0;
    virtual void resumeBackgroundMusic() = 0;
    // Without releasing, the track's data stays loaded for its next play.
    virtual void stopBackgroundMusic(bool releaseData) = 0;
    // The support class's music seek.
    virtual void seekBackgroundMusic(float seconds) = 0;

    // --- Service ----------------------------------------------------------------------------
    // Shuts the audio service down (it opens again on the next use).
    virtual void shutdown() = 0;
};
