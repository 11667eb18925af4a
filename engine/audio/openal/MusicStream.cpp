/*
 * Keeps a source fed by passing a fixed set of buffers round: _fill decodes the next piece of the
 * track into a free one and queues it, and service takes played ones back and has them filled
 * again. _queued mirrors the source's own queue, in order, and remembers where in the track each
 * buffer starts, which is how getTime finds its answer. play and seek rebuild the queue in a set
 * order: stop the source, unqueue, move the decoder, fill, start. The private helpers take no
 * lock; they expect the caller to hold _mutex.
 */
#include "engine/audio/openal/MusicStream.h"

#include <AL/al.h>

#include <algorithm>
#include <cmath>

namespace eng::audio {

MusicStream::~MusicStream() {
    std::lock_guard<std::mutex> lock(_mutex);
    _freeSource();
}

bool MusicStream::load(std::shared_ptr<const Data> bytes, const std::string& name) {
    std::lock_guard<std::mutex> lock(_mutex);
    // The old track goes first, so a failed load leaves nothing playing and isLoaded false.
    _freeSource();
    _name.clear();
    if (!_decoder.open(std::move(bytes), name)) return false;
    _name = name;
    alGenSources(1, &_source);
    alGenBuffers(BUFFER_COUNT, _buffers);
    if (alGetError() != AL_NO_ERROR) {
        _freeSource();
        _name.clear();
        return false;
    }
    // Music is not placed in space: straight to the speakers.
    alSourcei(_source, AL_SOURCE_RELATIVE, AL_TRUE);
    alSource3f(_source, AL_POSITION, 0, 0, 0);
    alSourcef(_source, AL_ROLLOFF_FACTOR, 0);
    // The volume outlives the track: one set before a load, or during an earlier track, is applied
    // to the new source here.
    alSourcef(_source, AL_GAIN, _volume);
    _free.assign(_buffers, _buffers + BUFFER_COUNT);
    // One buffer's worth of interleaved samples, 8192 for mono or 16384 for stereo. _fill can
    // reuse it at once because alBufferData copies the data.
    _pcm.resize(BUFFER_FRAMES * static_cast<std::size_t>(_decoder.getChannels()));
    return true;
}

void MusicStream::release() {
    std::lock_guard<std::mutex> lock(_mutex);
    _freeSource();
    _decoder.open(nullptr, "");
    _name.clear();
}

void MusicStream::_freeSource() {
    if (_source) {
        alSourceStop(_source);
        // OpenAL refuses to delete buffers that are still queued, so they come off first.
        _unqueueAll();
        alDeleteSources(1, &_source);
        alDeleteBuffers(BUFFER_COUNT, _buffers);
        // Zero marks that nothing is loaded; isLoaded, play and service test for it.
        _source = 0;
    }
    _queued.clear();
    _free.clear();
    _state = AudioState::STOPPED;
}

bool MusicStream::isLoaded() const {
    std::lock_guard<std::mutex> lock(_mutex);
    return _source != 0;
}

std::string MusicStream::getName() const {
    std::lock_guard<std::mutex> lock(_mutex);
    return _name;
}

// --- Playback ----------------------------------------------------------------------------

void MusicStream::play(bool loop) {
    std::lock_guard<std::mutex> lock(_mutex);
    if (!_source) return;
    alSourceStop(_source);
    _unqueueAll();
    _loop = loop;
    // A track that ran to its end left this set, and _fill would then refuse to decode anything.
    _ended = false;
    _decoder.seekFrame(0);
    _fillFree();
    alSourcePlay(_source);
    _state = AudioState::PLAYING;
}

void MusicStream::stop() {
    std::lock_guard<std::mutex> lock(_mutex);
    if (!_source) return;
    alSourceStop(_source);
    _unqueueAll();
    _decoder.seekFrame(0);
    _state = AudioState::STOPPED;
}

void MusicStream::pause() {
    std::lock_guard<std::mutex> lock(_mutex);
    if (_state != AudioState::PLAYING) return;
    alSourcePause(_source);
    _state = AudioState::PAUSED;
}

void MusicStream::resume() {
    std::lock_guard<std::mutex> lock(_mutex);
    // Only a paused track resumes: after a stop the queue is empty and there would be nothing to
    // play.
    if (_state != AudioState::PAUSED) return;
    alSourcePlay(_source);
    _state = AudioState::PLAYING;
}

void MusicStream::seek(float seconds) {
    std::lock_guard<std::mutex> lock(_mutex);
    if (!_source || _state == AudioState::STOPPED) return;
    const std::int64_t total = _decoder.getTotalFrames();
    std::int64_t frame = std::max<std::int64_t>(0, std::llround(double(seconds) * _decoder.getSampleRate()));
    if (frame >= total) {
        if (!_loop || total == 0) {
            alSourceStop(_source);
            _unqueueAll();
            _state = AudioState::STOPPED;
            return;
        }
        // In a looping track of 441000 frames at 44100 Hz (10 s), a seek to 12.5 s gives frame
        // 551250, which wraps to 110250, or 2.5 s.
        frame %= total;
    }
    // Drop what is queued and decode from the new place.
    alSourceStop(_source);
    _unqueueAll();
    _ended = false;
    _decoder.seekFrame(frame);
    _fillFree();
    if (_state == AudioState::PLAYING) alSourcePlay(_source);
    // A paused track stays stopped at the head of its new queue; resume plays it.
}

float MusicStream::getTime() const {
    std::lock_guard<std::mutex> lock(_mutex);
    if (!_source || _state == AudioState::STOPPED || _queued.empty()) return 0;
    ALint offset = 0;
    alGetSourcei(_source, AL_SAMPLE_OFFSET, &offset);
    // The offset counts from the first buffer still queued.
    std::int64_t left = offset;
    // Walks the queue to the buffer being heard. With a first buffer that starts at frame 432808
    // and holds the last 8192 frames of a loop, and a second that starts at 0, an offset of 10000
    // leaves 1808 in the second: about 0.04 s into the track.
    for (const Queued& q : _queued) {
        if (left < q.frames) return static_cast<float>(double(q.startFrame + left) / _decoder.getSampleRate());
        left -= q.frames;
    }
    // The offset lies at or past the end of the queue, so the answer is the end of the last
    // buffer.
    const Queued& last = _queued.back();
    return static_cast<float>(double(last.startFrame + last.frames) / _decoder.getSampleRate());
}

float MusicStream::getDuration() const {
    std::lock_guard<std::mutex> lock(_mutex);
    return static_cast<float>(_decoder.getDuration());
}

AudioState MusicStream::getState() const {
    std::lock_guard<std::mutex> lock(_mutex);
    return _state;
}

void MusicStream::setVolume(float volume) {
    std::lock_guard<std::mutex> lock(_mutex);
    _volume = std::max(volume, 0.0f);
    if (_source) alSourcef(_source, AL_GAIN, _volume);
}

float MusicStream::getVolume() const {
    std::lock_guard<std::mutex> lock(_mutex);
    return _volume;
}

// --- Streaming ---------------------------------------------------------------------------

void MusicStream::service() {
    std::lock_guard<std::mutex> lock(_mutex);
    if (!_source || _state != AudioState::PLAYING) return;
    ALint processed = 0;
    alGetSourcei(_source, AL_BUFFERS_PROCESSED, &processed);
    // Buffers come off in the order they went on, so the one OpenAL returns is the front of
    // _queued.
    for (ALint i = 0; i < processed && !_queued.empty(); ++i) {
        ALuint buffer = 0;
        alSourceUnqueueBuffers(_source, 1, &buffer);
        _queued.pop_front();
        _free.push_back(buffer);
    }
    // Four full buffers hold 32768 frames, about 0.74 s at 44100 Hz; calls further apart than that
    // let the source run dry.
    _fillFree();

    // Asked after the refill, so an empty queue below means that the decoder had nothing more to
    // give.
    ALint state = AL_STOPPED;
    alGetSourcei(_source, AL_SOURCE_STATE, &state);
    if (state == AL_PLAYING) return;
    if (!_queued.empty()) alSourcePlay(_source); // ran dry before the refill: go on
    else _state = AudioState::STOPPED;           // the end of a track that does not loop
}

// A buffer leaves _free only once _fill has queued it, so those not needed at the end of a track
// stay free.
void MusicStream::_fillFree() {
    while (!_free.empty() && _fill(_free.back())) _free.pop_back();
}

bool MusicStream::_fill(unsigned buffer) {
    if (_ended) return false;
    std::int64_t start = _decoder.tellFrame();
    // The last piece of a track may be shorter than a buffer and is queued as it is; the wrap
    // comes with the next buffer, when this read returns 0. A loop of 20000 frames is queued as
    // 8192, 8192, 3616, then 8192 from frame 0.
    std::size_t frames = _decoder.read(_pcm.data(), BUFFER_FRAMES);
    if (frames == 0 && _loop && _decoder.getTotalFrames() > 0) {
        // One wrap per buffer: a buffer never spans the loop point, so its
        // start frame says where in the track it plays.
        _decoder.seekFrame(0);
        start = 0;
        frames = _decoder.read(_pcm.data(), BUFFER_FRAMES);
    }
    // Nothing even after a wrap also ends the track, so a looping file that yields no sound is not
    // tried again at each refill.
    if (frames == 0) {
        _ended = true;
        return false;
    }
    const ALenum format = _decoder.getChannels() == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16;
    alBufferData(buffer, format, _pcm.data(),
                 static_cast<ALsizei>(frames * static_cast<std::size_t>(_decoder.getChannels()) * sizeof(std::int16_t)),
                 _decoder.getSampleRate());
    alSourceQueueBuffers(_source, 1, &buffer);
    _queued.push_back({buffer, start, static_cast<std::int64_t>(frames)});
    return true;
}

void MusicStream::_unqueueAll() {
    // A stopped source counts every queued buffer as processed.
    ALint queued = 0;
    alGetSourcei(_source, AL_BUFFERS_QUEUED, &queued);
    for (ALint i = 0; i < queued; ++i) {
        ALuint buffer = 0;
        alSourceUnqueueBuffers(_source, 1, &buffer);
    }
    _queued.clear();
    // The whole set is free again, whichever buffers were queued or free before.
    _free.assign(_buffers, _buffers + BUFFER_COUNT);
}

} // namespace eng::audio
