#pragma once
// The platform shell's audio support class as the sound back-end finds it:
// three static methods, looked up at every call. The shell installs them at
// start-up (on the desktop shell/AudioSupport.h); a method that is not
// installed makes its call do nothing, so per-effect volume and seeking are
// then silent no-ops. Main thread only.

class PlatformAudioSupport {
public:
    struct Methods {
        // Effect id, volume 0..1.
        void (*setEffectVolume)(int effectId, float volume) = nullptr;
        // Effect id, seconds from the effect's start.
        void (*seekEffectTo)(int effectId, float seconds) = nullptr;
        // Seconds from the music track's start.
        void (*seekBackgroundMusicTo)(float seconds) = nullptr;
    };

    PlatformAudioSupport() = delete;

    // Replaces the installed methods; a default Methods{} uninstalls them.
    static void install(const Methods& methods);
    static const Methods& installed();
};
