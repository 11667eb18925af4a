#pragma once
// The background music: one Ogg Vorbis file streamed through a few OpenAL
// buffers, refilled by the audio thread (service()).
//
// The compressed file stays in memory while loaded (stopping keeps it, so the
// same track starts again without reading the file); release() frees it.
// Every method locks, so the main thread and the audio thread may call them
// at the same time. The OpenAL context must be current while it exists.

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/audio/AudioTypes.h"
#include "engine/audio/openal/OggDecoder.h"

namespace eng::audio {

class MusicStream {
public:
    static constexpr int BUFFER_COUNT = 4;
    static constexpr std::size_t BUFFER_FRAMES = 8192;

    MusicStream() = default;
    ~MusicStream();
    MusicStream(const MusicStream&) = delete;
    MusicStream& operator=(const MusicStream&) = delete;

    // Takes the file's bytes (after stopping what played). False when they
    // are not a playable stream; nothing is loaded then.
    bool load(std::shared_ptr<const Data> bytes, const std::string& name);
    // Stops and frees the data.
    void release();
    bool isLoaded() const;
    std::string getName() const;

    // From the start.
    void play(bool loop);
    void stop();
    void pause();
    void resume();
    // Seconds into the track: while playing or paused, playback goes on from
    // there (a looping track wraps, a position past the end of another stops
    // it); while stopped it does nothing.
    void seek(float seconds);
    // Seconds into the track of what is heard now; 0 while stopped.
    float getTime() const;
    float getDuration() const;
    AudioState getState() const;
    void setVolume(float volume);
    float getVolume() const;

    // Refills played buffers and restarts after an underrun. Audio thread.
    void service();

private:
    struct Queued {
        unsigned buffer;
        std::int64_t startFrame;
        std::int64_t frames;
    };

    bool _fill(unsigned buffer);
    void _fillFree();
    void _unqueueAll();
    void _freeSource();

    mutable std::mutex _mutex;
    OggDecoder _decoder;
    std::string _name;
    unsigned _source = 0;
    unsigned _buffers[BUFFER_COUNT] = {};
    std::deque<Queued> _queued;
    std::vector<unsigned> _free;
    std::vector<std::int16_t> _pcm;
    AudioState _state = AudioState::STOPPED;
    bool _loop = false;
    bool _ended = false; // the decoder ran out and the track does not loop
    float _volume = 1;
};

} // namespace eng::audio
