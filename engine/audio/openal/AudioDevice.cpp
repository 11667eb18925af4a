#include "engine/audio/openal/AudioDevice.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "engine/base/Log.h"

namespace eng::audio {

namespace {

// Keeps what the audio libraries print while they look for a device (ALSA's
// and OpenAL's own complaints about a missing sound card) off the terminal:
// the standard error goes to /dev/null for the object's lifetime. Another
// thread's message in that moment is lost with them.
class QuietStandardError {
public:
    QuietStandardError() {
        std::fflush(stderr);
        _saved = dup(STDERR_FILENO);
        const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (_saved >= 0 && null >= 0) dup2(null, STDERR_FILENO);
        if (null >= 0) close(null);
    }
    ~QuietStandardError() {
        std::fflush(stderr);
        if (_saved < 0) return;
        dup2(_saved, STDERR_FILENO);
        close(_saved);
    }
    QuietStandardError(const QuietStandardError&) = delete;
    QuietStandardError& operator=(const QuietStandardError&) = delete;

private:
    int _saved = -1;
};

} // namespace

std::unique_ptr<AudioDevice> AudioDevice::open(AudioOutput output) {
    if (output == AudioOutput::MANUAL_CLOCK) return _openLoopback(AudioDeviceKind::SILENT_MANUAL);

    std::unique_ptr<AudioDevice> device(new AudioDevice());
    bool soundCard = false, made = false;
    {
        const QuietStandardError quiet;
        device->_device = alcOpenDevice(nullptr);
        soundCard = device->_device != nullptr;
        if (!soundCard) {
            // No sound card (a server, a container): OpenAL Soft's null output.
            setenv("ALSOFT_DRIVERS", "null", 1);
            device->_device = alcOpenDevice(nullptr);
        }
        made = device->_device && device->_makeContext(nullptr);
    }
    // No device is normal on a desktop: one line says so, and sounds run on
    // a silent output that keeps their time.
    if (!soundCard || !made) log("no audio device; playing silently");
    if (made) {
        device->_kind = AudioDeviceKind::DEVICE;
        return device;
    }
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
