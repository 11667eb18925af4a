#pragma once
// The desktop shell's audio support class: the three static methods the sound
// back-end calls for what the engine's audio service is asked through the
// shell on a phone — an effect's volume, seeking in an effect and seeking in
// the music track. Here they go to the engine's audio service.
//
// install() makes them the methods the sound back-end finds
// (PlatformAudioSupport); until then those calls do nothing. Main thread only.

namespace shell {

class AudioSupport {
public:
    AudioSupport() = delete;

    // Effect id (as the audio service gave it), volume 0..1.
    static void setEffectVolume(int effectId, float volume);
    // Effect id, seconds from the effect's start.
    static void seekEffectTo(int effectId, float seconds);
    // Seconds from the music track's start.
    static void seekBackgroundMusicTo(float seconds);

    static void install();
    static void uninstall();
};

} // namespace shell
