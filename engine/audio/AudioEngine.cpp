/*
 * Plays sound effects and one music stream through OpenAL behind a set of static functions. These
 * forward to a single Impl, which _get creates on demand and _peek only returns if it exists.
 * Effects are decoded whole into buffers cached by file name and played on a pool of reusable
 * sources, while music goes through a MusicStream. A thread keeps the music fed, except on the
 * manually clocked silent output, where advanceClock does that work. The effect and voice tables
 * have no lock and the thread doesn't touch them, so the static functions belong on one thread.
 */
#include "engine/audio/AudioEngine.h"

#include <AL/al.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cmath>
#include <memory>
#include <thread>
#include <unordered_map>
#include <vector>

#include "engine/audio/openal/AudioDevice.h"
#include "engine/audio/openal/MusicStream.h"
#include "engine/audio/openal/OggDecoder.h"
#include "engine/base/Log.h"
#include "engine/io/FileUtils.h"

namespace eng {

using audio::AudioDevice;
using audio::MusicStream;

namespace {

// Effects longer than this (10 minutes of stereo at 48 kHz) are refused.
constexpr std::size_t MAX_EFFECT_FRAMES = 48000 * 600;
// The engine's silent output mixes this many frames at a time.
constexpr int MIX_CHUNK_FRAMES = 1024;

// Returns null for a missing file and for an empty one alike, and callers report both as a failed
// load.
std::shared_ptr<const Data> readFile(const std::string& file) {
    auto data = std::make_shared<Data>(FileUtils::getInstance()->getDataFromFile(file));
    if (data->isNull()) {
        logOnce(file, "sound file missing or empty");
        return nullptr;
    }
    return data;
}

// One decoded sound, shared by all voices that play the file. OpenAL won't delete a buffer while a
// source still holds it, so voices must let go first.
struct EffectBuffer {
    ALuint buffer = 0;
    float duration = 0;
    bool mono = true;
};

// One OpenAL source with the sound it was last given. The source outlives the sound and is reused;
// duration and loop have meaning only while id isn't 0.
struct Voice {
    ALuint source = 0;
    int id = 0; // 0: free
    std::string file;
    float duration = 0;
    bool loop = false;
};

} // namespace

// --- The service -------------------------------------------------------------------------------

class AudioEngine::Impl {
public:
    explicit Impl(std::unique_ptr<AudioDevice> device) : _device(std::move(device)) {
        // Started in the constructor body, when every member is initialised, because _run uses the
        // music stream and the stop flag at once.
        if (_device->getKind() != AudioDeviceKind::SILENT_MANUAL) _thread = std::thread([this] { _run(); });
    }

    ~Impl() {
        _stopping = true;
        // Joined before anything is torn down, since the thread uses the device and the music
        // stream.
        if (_thread.joinable()) _thread.join();
        _music.reset();
        for (Voice& voice : _voices) {
            // Sources are deleted before the buffers, because a buffer attached to a source can't
            // be deleted. The device is still open here; it goes with the members after this body.
            alSourceStop(voice.source);
            alDeleteSources(1, &voice.source);
        }
        for (auto& [file, effect] : _effects) alDeleteBuffers(1, &effect.buffer);
    }

    AudioDeviceKind kind() const { return _device->getKind(); }

    void advanceClock(float seconds) {
        // Written as a negated comparison so that NaN is refused along with zero and negative
        // times.
        if (kind() != AudioDeviceKind::SILENT_MANUAL || !(seconds > 0)) return;
        // For example, 0.5 s at 48000 Hz gives 24000 frames: 23 chunks of 1024 and a last one of
        // 448. The music is serviced after each chunk, so a long advance doesn't outrun its data.
        long frames = std::lround(double(seconds) * _device->getSampleRate());
        while (frames > 0) {
            const int chunk = static_cast<int>(std::min<long>(frames, MIX_CHUNK_FRAMES));
            _device->mix(chunk);
            _music->service();
            frames -= chunk;
        }
    }

    // --- Effects ---------------------------------------------------------------------------

    const EffectBuffer* loadEffect(const std::string& file) {
        // The returned pointer stays valid while other effects are loaded, as unordered_map
        // doesn't move its elements; only unloading this file ends it.
        if (auto it = _effects.find(file); it != _effects.end()) return &it->second;
        auto bytes = readFile(file);
        if (!bytes) return nullptr;
        std::vector<std::int16_t> samples;
        int channels = 0, rate = 0;
        // A failure isn't cached, so the next request for the file tries again.
        if (!audio::OggDecoder::decodeAll(bytes, file, MAX_EFFECT_FRAMES, samples, channels, rate)) return nullptr;
        EffectBuffer effect;
        alGenBuffers(1, &effect.buffer);
        alBufferData(effect.buffer, channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16, samples.data(),
                     static_cast<ALsizei>(samples.size() * sizeof(std::int16_t)), rate);
        if (alGetError() != AL_NO_ERROR) {
            alDeleteBuffers(1, &effect.buffer);
            logOnce(file, "the audio output refused the sound");
            return nullptr;
        }
        // Samples are interleaved, so they are divided by the channel count first: 96000 stereo
        // samples are 48000 frames, or 1 s at 48000 Hz.
        effect.duration = static_cast<float>(double(samples.size() / static_cast<std::size_t>(channels)) / rate);
        effect.mono = channels == 1;
        return &_effects.emplace(file, effect).first->second;
    }

    void unloadEffect(const std::string& file) {
        auto it = _effects.find(file);
        if (it == _effects.end()) return;
        for (Voice& voice : _voices) {
            // A voice whose sound ended by itself still has the file name and the buffer attached,
            // so it is caught here too.
            if (voice.file == file) freeVoice(voice);
        }
        alDeleteBuffers(1, &it->second.buffer);
        _effects.erase(it);
    }

    int play(const std::string& file, bool loop, float pitch, float pan, float gain) {
        const EffectBuffer* effect = loadEffect(file);
        if (!effect) return INVALID_ID;
        Voice* voice = _takeVoice();
        if (!voice) {
            if (!_reportedFullVoices) log("audio: more than %d sounds at once; further ones are dropped", MAX_VOICES);
            // Never reset, so the message appears once in the life of this Impl however many
            // sounds are dropped.
            _reportedFullVoices = true;
            return INVALID_ID;
        }
        const ALuint source = voice->source;
        // OpenAL accepts a new buffer only on a source that isn't playing or paused, which
        // _takeVoice ensures. All the settings below are written on each play because a reused
        // source keeps those of its last sound.
        alSourcei(source, AL_BUFFER, static_cast<ALint>(effect->buffer));
        alSourcei(source, AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
        alSourcef(source, AL_PITCH, std::clamp(pitch, 0.01f, 100.0f));
        alSourcef(source, AL_GAIN, std::max(gain, 0.0f));
        // Pan: a point on a unit half circle in front of the listener, so the
        // loudness stays the same from left to right.
        const float p = std::clamp(pan, -1.0f, 1.0f);
        // Pan 0 gives (0, 0, -1), 0.6 gives (0.6, 0, -0.8) and 1 gives (1, 0, 0), each at distance
        // 1. The clamp above keeps the root's argument from going negative. OpenAL positions mono
        // buffers only, so stereo sounds don't move with pan.
        alSource3f(source, AL_POSITION, p, 0, -std::sqrt(1 - p * p));
        alSourcePlay(source);
        voice->id = _nextId;
        // Ids run from 1 to INT_MAX and then start at 1 again, which avoids signed overflow and
        // never yields 0, the mark of a free voice.
        _nextId = _nextId == INT_MAX ? 1 : _nextId + 1;
        voice->file = file;
        voice->duration = effect->duration;
        voice->loop = loop;
        return voice->id;
    }

    // The pointer leads into a vector that the next play may grow, so don't keep it. A sound that
    // ended by itself is still found until its voice is taken again.
    Voice* find(int id) {
        // Without this check an id of 0 would match the first free voice.
        if (id <= 0) return nullptr;
        for (Voice& voice : _voices) {
            if (voice.id == id) return &voice;
        }
        return nullptr;
    }

    static ALint sourceState(const Voice& voice) {
        // Preset so that a failed query reads as stopped.
        ALint state = AL_STOPPED;
        alGetSourcei(voice.source, AL_SOURCE_STATE, &state);
        return state;
    }

    void pause(Voice& voice) {
        if (sourceState(voice) == AL_PLAYING) alSourcePause(voice.source);
    }

    void resume(Voice& voice) {
        // Only a paused source is played: alSourcePlay would restart a playing one from the
        // beginning and replay one that has ended.
        if (sourceState(voice) == AL_PAUSED) alSourcePlay(voice.source);
    }

    void seek(Voice& voice, float seconds) {
        if (sourceState(voice) == AL_STOPPED) return;
        float at = std::max(seconds, 0.0f);
        if (at >= voice.duration) {
            // A one-shot sound sought past its end is finished, so its voice is freed. The
            // duration test also keeps a zero length away from fmod.
            if (!voice.loop || voice.duration <= 0) {
                freeVoice(voice);
                return;
            }
            // A looping sound wraps round: seeking to 5 s in a 2 s loop lands at 1 s.
            at = std::fmod(at, voice.duration);
        }
        alSourcef(voice.source, AL_SEC_OFFSET, at);
    }

    // Includes free voices, so callers check the id before acting on one.
    std::vector<Voice>& voices() { return _voices; }

    void freeVoice(Voice& voice) {
        alSourceStop(voice.source);
        // Detaches the buffer so that it can be deleted later; the source stays in the pool for
        // the next sound.
        alSourcei(voice.source, AL_BUFFER, 0);
        voice.id = 0;
        voice.file.clear();
    }

    // --- Music -----------------------------------------------------------------------------

    MusicStream& music() { return *_music; }

    bool loadMusic(const std::string& file) {
        // Music already loaded under this name is kept without reading the file. If a new file
        // can't be read, the stream isn't touched either.
        if (_music->isLoaded() && _music->getName() == file) return true;
        auto bytes = readFile(file);
        return bytes && _music->load(bytes, file);
    }

private:
    // Tries a free voice, then one whose sound has ended, then a new source up to MAX_VOICES.
    // Ended voices are reclaimed only when needed, and until then their ids still resolve. Adding
    // a voice may move the vector's elements and invalidate earlier pointers to them.
    Voice* _takeVoice() {
        for (Voice& voice : _voices) {
            if (voice.id == 0) return &voice;
        }
        // Voices of effects that ended by themselves are free again.
        for (Voice& voice : _voices) {
            if (sourceState(voice) == AL_STOPPED) {
                freeVoice(voice);
                return &voice;
            }
        }
        if (_voices.size() >= static_cast<std::size_t>(MAX_VOICES)) return nullptr;
        Voice voice;
        alGenSources(1, &voice.source);
        if (alGetError() != AL_NO_ERROR) return nullptr;
        // Positions are relative to the listener, and with no rolloff distance doesn't change
        // loudness. Both are set once per source because play leaves them alone.
        alSourcei(voice.source, AL_SOURCE_RELATIVE, AL_TRUE);
        alSourcef(voice.source, AL_ROLLOFF_FACTOR, 0);
        _voices.push_back(voice);
        return &_voices.back();
    }

    // The audio thread: keeps the music fed and, on the engine's own silent
    // output, mixes in real time so that sounds advance as on a sound card.
    void _run() {
        using Clock = std::chrono::steady_clock;
        const bool mixing = kind() == AudioDeviceKind::SILENT_REAL_TIME;
        // At 48000 Hz a chunk lasts 1024 / 48000 s, about 21.3 ms. The lower limit of 1 keeps a
        // zero rate from dividing by zero.
        const auto chunk = std::chrono::duration_cast<Clock::duration>(
            std::chrono::duration<double>(double(MIX_CHUNK_FRAMES) / std::max(_device->getSampleRate(), 1)));
        auto next = Clock::now();
        while (!_stopping) {
            if (mixing) {
                _device->mix(MIX_CHUNK_FRAMES);
                // Advanced from the last due time rather than from now, so a late wake-up shortens
                // the next wait and the delays don't add up.
                next += chunk;
                // After a stall, go on from now instead of catching up in a burst.
                if (Clock::now() - next > std::chrono::milliseconds(250)) next = Clock::now();
            } else {
                // On other outputs the thread doesn't mix and only has to refill the music, about
                // every 10 ms.
                next = Clock::now() + std::chrono::milliseconds(10);
            }
            _music->service();
            std::this_thread::sleep_until(next);
        }
    }

    // Declared first, so it is destroyed after all other members.
    std::unique_ptr<AudioDevice> _device;
    std::unique_ptr<MusicStream> _music = std::make_unique<MusicStream>();
    std::unordered_map<std::string, EffectBuffer> _effects;
    std::vector<Voice> _voices;
    int _nextId = 1;
    bool _reportedFullVoices = false;
    // Atomic because the destructor sets it while the audio thread reads it.
    std::atomic<bool> _stopping{false};
    std::thread _thread;
};

// --- The static interface ---------------------------------------------------------------------

namespace {
std::unique_ptr<AudioEngine::Impl>& instance() {
    static std::unique_ptr<AudioEngine::Impl> impl;
    return impl;
}
// Keeps _get from trying to open a device again on every call after a failure; end() and an
// explicit init() clear it.
bool INIT_FAILED = false;
} // namespace

bool AudioEngine::init(AudioOutput output) {
    // Closes the old device before another is opened. A new Impl numbers its sounds from 1 again,
    // so ids kept from before may name a different sound.
    end();
    std::unique_ptr<AudioDevice> device = AudioDevice::open(output);
    INIT_FAILED = !device;
    if (device) instance() = std::make_unique<Impl>(std::move(device));
    return !INIT_FAILED;
}

bool AudioEngine::isInitialized() { return instance() != nullptr; }

AudioDeviceKind AudioEngine::getDeviceKind() { return instance() ? instance()->kind() : AudioDeviceKind::NONE; }

void AudioEngine::end() {
    instance().reset();
    // Lets a later call that goes through _get open the device afresh.
    INIT_FAILED = false;
}

// For calls that need a device: opens the automatic output on first use, and may still return
// null.
AudioEngine::Impl* AudioEngine::_get() {
    if (!instance() && !INIT_FAILED) init(AudioOutput::AUTOMATIC);
    return instance().get();
}

// For queries and for calls that only affect existing sounds, which have nothing to do without a
// device and shouldn't open one.
AudioEngine::Impl* AudioEngine::_peek() { return instance().get(); }

void AudioEngine::advanceClock(float seconds) {
    if (Impl* impl = _peek()) impl->advanceClock(seconds);
}

bool AudioEngine::preloadEffect(const std::string& file) {
    Impl* impl = _get();
    return impl && impl->loadEffect(file);
}

void AudioEngine::unloadEffect(const std::string& file) {
    if (Impl* impl = _peek()) impl->unloadEffect(file);
}

int AudioEngine::playEffect(const std::string& file, bool loop, float pitch, float pan, float gain) {
    Impl* impl = _get();
    return impl ? impl->play(file, loop, pitch, pan, gain) : INVALID_ID;
}

void AudioEngine::pauseEffect(int id) {
    if (Impl* impl = _peek()) {
        if (Voice* voice = impl->find(id)) impl->pause(*voice);
    }
}

void AudioEngine::resumeEffect(int id) {
    if (Impl* impl = _peek()) {
        if (Voice* voice = impl->find(id)) impl->resume(*voice);
    }
}

void AudioEngine::stopEffect(int id) {
    if (Impl* impl = _peek()) {
        if (Voice* voice = impl->find(id)) impl->freeVoice(*voice);
    }
}

void AudioEngine::pauseAllEffects() {
    if (Impl* impl = _peek()) {
        for (Voice& voice : impl->voices()) {
            if (voice.id) impl->pause(voice);
        }
    }
}

void AudioEngine::resumeAllEffects() {
    if (Impl* impl = _peek()) {
        for (Voice& voice : impl->voices()) {
            if (voice.id) impl->resume(voice);
        }
    }
}

void AudioEngine::stopAllEffects() {
    if (Impl* impl = _peek()) {
        for (Voice& voice : impl->voices()) {
            if (voice.id) impl->freeVoice(voice);
        }
    }
}

AudioState AudioEngine::getEffectState(int id) {
    Impl* impl = _peek();
    Voice* voice = impl ? impl->find(id) : nullptr;
    // An unknown id and a finished sound give the same answer, so callers needn't track when a
    // voice is reused.
    if (!voice) return AudioState::STOPPED;
    switch (Impl::sourceState(*voice)) {
    case AL_PLAYING: return AudioState::PLAYING;
    case AL_PAUSED: return AudioState::PAUSED;
    default: return AudioState::STOPPED;
    }
}

void AudioEngine::setEffectVolume(int id, float gain) {
    Impl* impl = _peek();
    // OpenAL rejects a negative gain, so it is raised to 0, which is silence.
    if (Voice* voice = impl ? impl->find(id) : nullptr) alSourcef(voice->source, AL_GAIN, std::max(gain, 0.0f));
}

float AudioEngine::getEffectVolume(int id) {
    Impl* impl = _peek();
    Voice* voice = impl ? impl->find(id) : nullptr;
    if (!voice) return 0;
    float gain = 0;
    alGetSourcef(voice->source, AL_GAIN, &gain);
    return gain;
}

void AudioEngine::seekEffect(int id, float seconds) {
    Impl* impl = _peek();
    if (Voice* voice = impl ? impl->find(id) : nullptr) impl->seek(*voice, seconds);
}

float AudioEngine::getEffectTime(int id) {
    Impl* impl = _peek();
    Voice* voice = impl ? impl->find(id) : nullptr;
    // A sound that has ended reports 0, not its length.
    if (!voice || Impl::sourceState(*voice) == AL_STOPPED) return 0;
    float seconds = 0;
    alGetSourcef(voice->source, AL_SEC_OFFSET, &seconds);
    return seconds;
}

// --- Music --------------------------------------------------------------------------------------

bool AudioEngine::playBackgroundMusic(const std::string& file, bool loop) {
    Impl* impl = _get();
    if (!impl) return false;
    // Stopped before loading, so the old music ends even when the new file can't be loaded.
    impl->music().stop();
    if (!impl->loadMusic(file)) return false;
    impl->music().play(loop);
    return true;
}

bool AudioEngine::preloadBackgroundMusic(const std::string& file) {
    Impl* impl = _get();
    if (!impl) return false;
    // There is one stream for all music, so a different piece must stop before the load replaces
    // it; preloading the current piece leaves it playing.
    if (impl->music().isLoaded() && impl->music().getName() != file) impl->music().stop();
    return impl->loadMusic(file);
}

void AudioEngine::stopBackgroundMusic(bool releaseData) {
    Impl* impl = _peek();
    if (!impl) return;
    if (releaseData) impl->music().release();
    else impl->music().stop();
}

void AudioEngine::pauseBackgroundMusic() {
    if (Impl* impl = _peek()) impl->music().pause();
}

void AudioEngine::resumeBackgroundMusic() {
    if (Impl* impl = _peek()) impl->music().resume();
}

AudioState AudioEngine::getBackgroundMusicState() {
    Impl* impl = _peek();
    return impl ? impl->music().getState() : AudioState::STOPPED;
}

bool AudioEngine::isBackgroundMusicLoaded() {
    Impl* impl = _peek();
    return impl && impl->music().isLoaded();
}

void AudioEngine::setBackgroundMusicVolume(float gain) {
    // Uses _get, unlike the getter, so a volume set before any music has a stream to go to.
    if (Impl* impl = _get()) impl->music().setVolume(gain);
}

float AudioEngine::getBackgroundMusicVolume() {
    Impl* impl = _peek();
    // Full volume is reported while there is no device.
    return impl ? impl->music().getVolume() : 1.0f;
}

void AudioEngine::seekBackgroundMusic(float seconds) {
    if (Impl* impl = _peek()) impl->music().seek(seconds);
}

float AudioEngine::getBackgroundMusicTime() {
    Impl* impl = _peek();
    return impl ? impl->music().getTime() : 0.0f;
}

float AudioEngine::getBackgroundMusicDuration() {
    Impl* impl = _peek();
    return impl ? impl->music().getDuration() : 0.0f;
}

} // namespace eng
