#pragma once
// The game's sound: effects and the one music track by name, with a list of
// everything playing, per-sound volumes with timed fades, pausing single
// sounds and everything at once (also while the application is in the
// background), muting effects and music separately without losing their
// volumes, seeking, and a playback clock per sound.
//
// Names and durations come from "sounds/metadata.csv", read through the shared
// file utility (so it may be stored encrypted): one sound per line, the name,
// ";" and the duration in milliseconds, each line ended by a line feed. A name
// that begins with "music" is music, every other one an effect. Bytes below
// 0x20 and from 0x80 up are dropped; a further ";" starts the duration again;
// a last line without a line feed is not registered; a name seen twice keeps
// its later line. Lines whose name is longer than MAX_NAME_LENGTH bytes or
// whose duration is longer than MAX_DURATION_LENGTH characters, and lines
// without a ";" or without a name, are skipped.
//
// Ids: a playing effect has the audio service's id; the music track always has
// MUSIC_ID (-2); -1 means "not playing" and every call with an id that is not
// running does nothing. Volumes are 0..1, times in seconds.
//
// The clock: after each frame's update (the engine's after-update event) every
// running sound that is not paused advances by the frame's delta time; a sound
// that does not loop leaves the list once it has run one second past its
// duration. Nothing advances while everything is paused.
//
// Static members only; main thread only.

#include <string>
#include <unordered_map>
#include <vector>

namespace eng {
class EventListenerCustom;
}

class SoundEngine {
public:
    static constexpr int MUSIC_ID = -2;
    static constexpr int INVALID_ID = -1;
    static constexpr const char* METADATA_FILE = "sounds/metadata.csv";
    static constexpr std::size_t MAX_NAME_LENGTH = 63;
    static constexpr std::size_t MAX_DURATION_LENGTH = 11;
    // Seconds a sound that does not loop stays in the list past its duration.
    static constexpr float END_GRACE_SECONDS = 1.0f;

    struct SoundInfo {
        bool music = false;
        float duration = 0; // seconds
    };

    struct Sound {
        int id = INVALID_ID;
        bool music = false;
        float volume = 1;    // last asked for; kept while muted
        bool paused = false; // paused on its own
        float duration = 0;  // seconds
        bool loop = false;
        float elapsed = 0; // seconds
        bool fading = false;
        float fadeDuration = 0;
        float fadeElapsed = 0;
        float fadeStartVolume = 0;
        float fadeTargetVolume = 0;
        bool stopAfterFade = false;
    };

    SoundEngine() = delete;

    // Registers the metadata, listens to the background, foreground and
    // after-update events, then preloads every effect (SoundEngineImpl::init).
    static void init();
    // Stops listening, stops everything and shuts the audio down; the engine
    // is as before init().
    static void deinit();

    // The sound's id, or -1 when the name is not registered or the audio
    // refused it. Music first stops the music that plays. A sound of a muted
    // category starts at volume 0 but keeps `volume` for unmuting. While
    // everything is paused a new sound starts paused (and resumes with the
    // rest).
    static int play(const std::string& name, bool loop = false, float volume = 1.0f);
    // The same as play(); the name decides whether it is music.
    static int playMusic(const std::string& name, bool loop = true, float volume = 1.0f);

    static void stop(int id);
    static void stopMusic();

    // A sound paused on its own stays paused through pauseAll/resumeAll.
    static void pause(int id);
    static void resume(int id);
    static void pauseMusic();
    static void resumeMusic();
    static void pauseAll();
    static void resumeAll();

    // Fades from the sound's current volume to `volume` over `seconds`
    // (replacing a fade under way); with `stopAtEnd` the sound stops when the
    // fade ends. A fade of 0 s takes effect on the next frame.
    static void fadeVolumeTo(int id, float volume, float seconds, bool stopAtEnd = false);
    static void fadeMusicVolumeTo(float volume, float seconds, bool stopAtEnd = false);

    // Stores the volume; it is heard unless the sound's category is muted.
    static void setVolume(int id, float volume);
    static void setMusicVolume(float volume);

    // Sets the sound's clock and seeks its playback.
    static void seekTo(int id, float seconds);
    static void seekMusicTo(float seconds);

    // The clock modulo the duration (the clock itself when the duration is 0);
    // 0 for an id that is not running.
    static float getElapsedTime(int id);
    static float getMusicElapsedTime();
    // The registered duration in seconds, 0 for an unknown name.
    static float getDuration(const std::string& name);
    // Whether a sound with the id is in the running list.
    static bool isRunning(int id);

    static void muteSounds();
    static void unmuteSounds();
    static void muteMusic();
    static void unmuteMusic();
    // Music and sounds together, as the player's sound setting switches them.
    static void setMuted(bool muted);
    static bool areSoundsMuted() { return _soundsMute; }
    static bool isMusicMuted() { return _musicMute; }

private:
    friend class SoundEngineImpl;

    static void _registerMetadata(const std::string& text);
    static void _removeListeners();
    static Sound* _find(int id);
    static bool _isMuted(const Sound& sound) { return sound.music ? _musicMute : _soundsMute; }
    static void _setVolume(Sound& sound, float volume);
    static void _remove(int id);

    static void _onUpdateEvent(float dt);
    static void _onApplicationDidEnterBackgroundEvent();
    static void _onApplicationWillEnterForegroundEvent();

    static std::unordered_map<std::string, SoundInfo> _registeredSounds;
    static std::vector<Sound> _runningSounds;
    static bool _musicMute;
    static bool _soundsMute;
    static bool _allPaused;
    static eng::EventListenerCustom* _updateEventListener;
    static eng::EventListenerCustom* _applicationDidEnterBackgroundEventListener;
    static eng::EventListenerCustom* _applicationWillEnterForegroundEventListener;
};
