/*
 * Forwards three sound requests to the engine's static audio functions, unchanged and without
 * checking ids or ranges; install hands their addresses to PlatformAudioSupport as one table, so
 * no object of this class is needed.
 */
#include "shell/AudioSupport.h"

#include "engine/audio/AudioEngine.h"
#include "sound/PlatformAudioSupport.h"

namespace shell {

void AudioSupport::setEffectVolume(int effectId, float volume) { eng::AudioEngine::setEffectVolume(effectId, volume); }

void AudioSupport::seekEffectTo(int effectId, float seconds) { eng::AudioEngine::seekEffect(effectId, seconds); }

void AudioSupport::seekBackgroundMusicTo(float seconds) { eng::AudioEngine::seekBackgroundMusic(seconds); }

void AudioSupport::install() {
    PlatformAudioSupport::Methods methods;
    methods.setEffectVolume = &AudioSupport::setEffectVolume;
    methods.seekEffectTo = &AudioSupport::seekEffectTo;
    methods.seekBackgroundMusicTo = &AudioSupport::seekBackgroundMusicTo;
    PlatformAudioSupport::install(methods);
}

// Passes an empty table instead of clearing the three entries one by one.
void AudioSupport::uninstall() { PlatformAudioSupport::install({}); }

} // namespace shell
