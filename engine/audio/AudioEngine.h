#pragma once
// The audio service: sound effects by file name, played with an id, and one
// background music track streamed from OGG (OpenAL Soft and libvorbisfile).
//
// Files are Ogg Vorbis read through the shared file utility (so encrypted
// assets work), one or two channels. Effects are decoded whole and kept until
// unloaded; playing one that is not preloaded loads it first. Pan applies to
// mono effects (-1 left .. 1 right). Volumes are gains, 1 = as recorded.
//
// Every call opens the output on first use (AudioOutput::AUTOMATIC) unless
// init chose another. With no sound card the service plays into a silent
// output that keeps time like a real one (AudioTypes.h), so headless runs and
// tests behave as with sound. Failures are reported once on stderr: a missing
// or unplayable file makes playEffect return INVALID_ID and
// playBackgroundMusic return false; calls with an id that is not playing do
// nothing. Main thread only (the service streams music on a thread of its own).

#include <string>

#include "engine/audio/AudioTypes.h"

namespace eng {

class AudioEngine {
public:
    static constexpr int INVALID_ID = -1;
    // Effects that may sound at once; a play beyond that fails.
    static constexpr int MAX_VOICES = 32;

    // --- Output -----------------------------------------------------------------------
    // Opens the output (ending one opened before). False when there is none.
    static bool init(AudioOutput output = AudioOutput::AUTOMATIC);
    static bool isInitialized();
    static AudioDeviceKind getDeviceKind();
    // Stops every sound, frees all data and closes the output. The next call
    // opens it again.
    static void end();
    // SILENT_MANUAL only: mixes `seconds` of sound, so sound time advances by
    // exactly that much (music is refilled as it goes).
    static void advanceClock(float seconds);

    // --- Effects ----------------------------------------------------------------------
    static bool preloadEffect(const std::string& file);
    // Stops the effect's voices and frees its data.
    static void unloadEffect(const std::string& file);
    // An id (> 0, never reused while the service runs), or INVALID_ID.
    static int playEffect(const std::string& file, bool loop = false, float pitch = 1.0f, float pan = 0.0f,
                          float gain = 1.0f);
    static void pauseEffect(int id);
    static void resumeEffect(int id);
    static void stopEffect(int id);
    static void pauseAllEffects();
    static void resumeAllEffects();
    static void stopAllEffects();
    // STOPPED once the effect ended by itself or was stopped, and for unknown ids.
    static AudioState getEffectState(int id);
    static void setEffectVolume(int id, float gain);
    static float getEffectVolume(int id);
    // Seconds into the effect; seeking past its end ends it (a looping one wraps).
    static void seekEffect(int id, float seconds);
    static float getEffectTime(int id);

    // --- Background music -----------------------------------------------------------------
    // Loads the file (unless it is the one loaded) and plays it from the start.
    static bool playBackgroundMusic(const std::string& file, bool loop = true);
    static bool preloadBackgroundMusic(const std::string& file);
    // Without releasing, the track's data stays for the next play of it.
    static void stopBackgroundMusic(bool releaseData = false);
    static void pauseBackgroundMusic();
    static void resumeBackgroundMusic();
    static AudioState getBackgroundMusicState();
    static bool isBackgroundMusicLoaded();
    static void setBackgroundMusicVolume(float gain);
    static float getBackgroundMusicVolume();
    // Seconds into the track while playing or paused (see MusicStream::seek).
    static void seekBackgroundMusic(float seconds);
    static float getBackgroundMusicTime();
    static float getBackgroundMusicDuration();

    class Impl; // the service's state (AudioEngine.cpp)

private:
    static Impl* _get();
    static Impl* _peek();
};

} // namespace eng
