#pragma once
// The sound engine's thin back-end: maps sound names to the files
// "sounds/" + name + ".ogg" and the sound engine's ids to the audio service.
// The id MUSIC_ID (-2) always means the background music track; every other
// id is an effect id of the audio service.
//
// It plays through a SoundBackend: by default the engine's audio service with
// the platform shell's support methods (AudioEngineBackend); tests install a
// FakeSoundBackend. Static members only; main thread only.

#include <memory>
#include <string>

#include "sound/SoundBackend.h"

class SoundEngineImpl {
public:
    static constexpr int MUSIC_ID = -2;
    static constexpr int INVALID_ID = -1;

    SoundEngineImpl() = delete;

    // Preloads the file of every sound the sound engine registered that is not
    // music (music is streamed when played).
    static void init();
    // Music: starts the track as the background music with the loop flag, sets
    // the music volume and returns MUSIC_ID. Effect: plays it with the loop
    // flag, pitch 1, pan 0 and gain = volume, and returns the service's id, or
    // INVALID_ID when the service refused it.
    static int play(const std::string& name, bool loop, float volume, bool music);
    static void pause(int id);
    static void resume(int id);
    // Music is stopped without releasing its data.
    static void stop(int id);
    static void setVolume(int id, float volume);
    static void seekTo(int id, float seconds);
    // Stops every effect, stops the music releasing its data and shuts the
    // audio service down.
    static void deinit();

    // Installs the back-end (null: the default one again).
    static void setBackend(std::unique_ptr<SoundBackend> backend);
    static SoundBackend& getBackend();

    // "sounds/" + name + ".ogg".
    static std::string fileFor(const std::string& name);

private:
    static std::unique_ptr<SoundBackend> _backend;
};
