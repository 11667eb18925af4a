/*
 * Hands calls on to two sets of static functions and keeps no state, so ids, volumes and times
 * pass through unchanged. Playing, pausing and stopping go straight to eng::AudioEngine, while
 * effect volume and the two seeks go through function pointers fetched from PlatformAudioSupport.
 * Such a pointer may be null, so it is copied, tested and then called, and newly installed methods
 * take effect on the next call.
 */
#include "sound/AudioEngineBackend.h"

#include "engine/audio/AudioEngine.h"
#include "sound/PlatformAudioSupport.h"

using eng::AudioEngine;

void AudioEngineBackend::preloadEffect(const std::string& file) { AudioEngine::preloadEffect(file); }

int AudioEngineBackend::playEffect(const std::string& file, bool loop, float pitch, float pan, float gain) {
    const int id = AudioEngine::playEffect(file, loop, pitch, pan, gain);
    // The service and SoundBackend each declare an invalid id; mapping one to the other keeps
    // callers independent of the service's value.
    return id == AudioEngine::INVALID_ID ? INVALID_ID : id;
}

void AudioEngineBackend::pauseEffect(int id) { AudioEngine::pauseEffect(id); }
void AudioEngineBackend::resumeEffect(int id) { AudioEngine::resumeEffect(id); }
void AudioEngineBackend::stopEffect(int id) { AudioEngine::stopEffect(id); }
void AudioEngineBackend::stopAllEffects() { AudioEngine::stopAllEffects(); }

void AudioEngineBackend::setEffectVolume(int id, float volume) {
    // Looked up at each call, as the phone looks its support method up.
    if (auto method = PlatformAudioSupport::installed().setEffectVolume) method(id, volume);
}

void AudioEngineBackend::seekEffect(int id, float seconds) {
    if (auto method = PlatformAudioSupport::installed().seekEffectTo) method(id, seconds);
}

void AudioEngineBackend::playBackgroundMusic(const std::string& file, bool loop) {
    AudioEngine::playBackgroundMusic(file, loop);
}

void AudioEngineBackend::setBackgroundMusicVolume(float volume) { AudioEngine::setBackgroundMusicVolume(volume); }
void AudioEngineBackend::pauseBackgroundMusic() { AudioEngine::pauseBackgroundMusic(); }
void AudioEngineBackend::resumeBackgroundMusic() { AudioEngine::resumeBackgroundMusic(); }
// SoundEngineImpl passes false for an ordinary stop and true when it shuts down.
void AudioEngineBackend::stopBackgroundMusic(bool releaseData) { AudioEngine::stopBackgroundMusic(releaseData); }

void AudioEngineBackend::seekBackgroundMusic(float seconds) {
    if (auto method = PlatformAudioSupport::installed().seekBackgroundMusicTo) method(seconds);
}

void AudioEngineBackend::shutdown() { AudioEngine::end(); }
