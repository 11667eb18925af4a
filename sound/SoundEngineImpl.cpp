/*
 * Translates the sound engine's names and ids into calls on one SoundBackend, which getBackend
 * creates when first needed. Calls that take an id branch on MUSIC_ID, because the back-end has
 * separate music methods without an id. Only the back-end pointer is stored here; the running
 * sounds are SoundEngine's, whose private table init reads as a friend.
 */
#include "sound/SoundEngineImpl.h"

#include "sound/AudioEngineBackend.h"
#include "sound/SoundEngine.h"

std::unique_ptr<SoundBackend> SoundEngineImpl::_backend;

void SoundEngineImpl::setBackend(std::unique_ptr<SoundBackend> backend) { _backend = std::move(backend); }

SoundBackend& SoundEngineImpl::getBackend() {
    // Also brings the default back after setBackend was given null.
    if (!_backend) _backend = std::make_unique<AudioEngineBackend>();
    return *_backend;
}

std::string SoundEngineImpl::fileFor(const std::string& name) { return "sounds/" + name + ".ogg"; }

void SoundEngineImpl::init() {
    for (const auto& [name, info] : SoundEngine::_registeredSounds) {
        if (!info.music) getBackend().preloadEffect(fileFor(name));
    }
}

int SoundEngineImpl::play(const std::string& name, bool loop, float volume, bool music) {
    SoundBackend& backend = getBackend();
    if (music) {
        backend.playBackgroundMusic(fileFor(name), loop);
        // Starting music takes no gain, unlike playEffect, so the volume needs its own call.
        backend.setBackgroundMusicVolume(volume);
        // SoundEngine finds the track by its own MUSIC_ID constant, so the two must stay equal.
        return MUSIC_ID;
    }
    const int id = backend.playEffect(fileFor(name), loop, 1.0f, 0.0f, volume);
    return id == SoundBackend::INVALID_ID ? INVALID_ID : id;
}

void SoundEngineImpl::pause(int id) {
    if (id == MUSIC_ID) getBackend().pauseBackgroundMusic();
    else getBackend().pauseEffect(id);
}

void SoundEngineImpl::resume(int id) {
    if (id == MUSIC_ID) getBackend().resumeBackgroundMusic();
    else getBackend().resumeEffect(id);
}

void SoundEngineImpl::stop(int id) {
    if (id == MUSIC_ID) getBackend().stopBackgroundMusic(false);
    else getBackend().stopEffect(id);
}

void SoundEngineImpl::setVolume(int id, float volume) {
    if (id == MUSIC_ID) getBackend().setBackgroundMusicVolume(volume);
    else getBackend().setEffectVolume(id, volume);
}

void SoundEngineImpl::seekTo(int id, float seconds) {
    if (id == MUSIC_ID) getBackend().seekBackgroundMusic(seconds);
    else getBackend().seekEffect(id, seconds);
}

void SoundEngineImpl::deinit() {
    // The back-end object itself is kept, so an installed one also serves the next init.
    SoundBackend& backend = getBackend();
    backend.stopAllEffects();
    backend.stopBackgroundMusic(true);
    backend.shutdown();
}
