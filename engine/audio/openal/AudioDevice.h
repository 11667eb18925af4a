#pragma once
// Opens the OpenAL output and makes its context current.
//
// AUTOMATIC: the default device; if that fails, once more with OpenAL Soft's
// null back-end selected through ALSOFT_DRIVERS (OpenAL Soft reads that
// variable when it first starts, so this helps only when nothing opened
// OpenAL before); if that fails too, a loopback device that the engine mixes
// itself (SILENT_REAL_TIME; the audio thread calls mix() in real time).
// MANUAL_CLOCK: a loopback device mixed only when mix() is called.

#include <memory>

#include "engine/audio/AudioTypes.h"

typedef struct ALCdevice_struct ALCdevice;
typedef struct ALCcontext_struct ALCcontext;

namespace eng::audio {

class AudioDevice {
public:
    // The output, or null when none could be made at all.
    static std::unique_ptr<AudioDevice> open(AudioOutput output);
    ~AudioDevice();
    AudioDevice(const AudioDevice&) = delete;
    AudioDevice& operator=(const AudioDevice&) = delete;

    AudioDeviceKind getKind() const { return _kind; }
    // Frames per second of a loopback device (the mixing rate).
    int getSampleRate() const { return _sampleRate; }
    // Loopback devices only: mixes `frames` frames into a scratch buffer.
    void mix(int frames);

    static constexpr int LOOPBACK_RATE = 44100;

private:
    AudioDevice() = default;
    bool _makeContext(const int* attributes);
    static std::unique_ptr<AudioDevice> _openLoopback(AudioDeviceKind kind);

    AudioDeviceKind _kind = AudioDeviceKind::NONE;
    ALCdevice* _device = nullptr;
    ALCcontext* _context = nullptr;
    int _sampleRate = 0;
    void* _render = nullptr; // alcRenderSamplesSOFT
    std::unique_ptr<short[]> _scratch;
    int _scratchFrames = 0;
};

} // namespace eng::audio
