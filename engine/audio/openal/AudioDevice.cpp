#include "engine/audio/openal/AudioDevice.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <cstdlib>

#include "engine/base/Log.h"

namespace eng::audio {

std::unique_ptr<AudioDevice> AudioDevice::open(AudioOutput output) {
    if (output == AudioOutput::MANUAL_CLOCK) return _openLoopback(AudioDeviceKind::SILENT_MANUAL);

    std::unique_ptr<AudioDevice> device(new AudioDevice());
    device->_device = alcOpenDevice(nullptr);
    if (!device->_device) {
        // No sound card (a server, a container): OpenAL Soft's null output.
        log("audio: no default output device; trying OpenAL's null output");
        setenv("ALSOFT_DRIVERS", "null", 1);
        device->_device = alcOpenDevice(nullptr);
    }
    if (device->_device && device->_makeContext(nullptr)) {
        device->_kind = AudioDeviceKind::DEVICE;
        return device;
    }
    log("audio: OpenAL opened no output; sounds run on a silent output of the engine");
    device.reset(); // closes what was opened before another context becomes current
    return _openLoopback(AudioDeviceKind::SILENT_REAL_TIME);
}

std::unique_ptr<AudioDevice> AudioDevice::_openLoopback(AudioDeviceKind kind) {
    auto openLoopback =
        reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
    void* render = alcGetProcAddress(nullptr, "alcRenderSamplesSOFT");
    if (!openLoopback || !render) {
        log("audio: OpenAL has no loopback devices; no sound output");
        return nullptr;
    }
    std::unique_ptr<AudioDevice> device(new AudioDevice());
    device->_device = openLoopback(nullptr);
    const int attributes[] = {ALC_FORMAT_CHANNELS_SOFT,
                              ALC_STEREO_SOFT,
                              ALC_FORMAT_TYPE_SOFT,
                              ALC_SHORT_SOFT,
                              ALC_FREQUENCY,
                              LOOPBACK_RATE,
                              0};
    if (!device->_device || !device->_makeContext(attributes)) {
        log("audio: the loopback device failed; no sound output");
        return nullptr;
    }
    device->_kind = kind;
    device->_sampleRate = LOOPBACK_RATE;
    device->_render = render;
    return device;
}

bool AudioDevice::_makeContext(const int* attributes) {
    _context = alcCreateContext(_device, attributes);
    if (!_context || !alcMakeContextCurrent(_context)) return false;
    ALCint rate = 0;
    alcGetIntegerv(_device, ALC_FREQUENCY, 1, &rate);
    _sampleRate = rate;
    return true;
}

AudioDevice::~AudioDevice() {
    alcMakeContextCurrent(nullptr);
    if (_context) alcDestroyContext(_context);
    if (_device) alcCloseDevice(_device);
}

void AudioDevice::mix(int frames) {
    if (!_render || frames <= 0) return;
    if (frames > _scratchFrames) {
        _scratch.reset(new short[static_cast<std::size_t>(frames) * 2]);
        _scratchFrames = frames;
    }
    reinterpret_cast<LPALCRENDERSAMPLESSOFT>(_render)(_device, _scratch.get(), frames);
}

} // namespace eng::audio
