#pragma once
// The sound back-end of the game: the engine's audio service (eng::AudioEngine)
// for playing, pausing, stopping and music volume, and the platform shell's
// audio support methods (PlatformAudioSupport) for per-effect volume and for
// seeking, as on the phone. Without installed support methods those three
// calls do nothing.

#include "sound/SoundBackend.h"

class AudioEngineBackend : public SoundBackend {
public:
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
};
