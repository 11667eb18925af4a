#pragma once
// Shared names of the audio service (AudioEngine.h).

namespace eng {

enum class AudioState { STOPPED, PLAYING, PAUSED };

// What the audio service plays into.
enum class AudioOutput {
    // The system's default device. When it cannot be opened: OpenAL Soft's
    // null output, and failing that a silent output mixed by the engine in
    // real time. Either way sounds advance, end and loop as on a sound card.
    AUTOMATIC,
    // A silent output mixed only by AudioEngine::advanceClock: sound time
    // passes exactly as the caller says (tests, reproducible headless runs).
    MANUAL_CLOCK,
};

// What init ended up with.
enum class AudioDeviceKind {
    NONE,             // no output: every play fails
    DEVICE,           // a device opened by OpenAL (a sound card or its null output)
    SILENT_REAL_TIME, // the engine's own silent output, mixed in real time
    SILENT_MANUAL,    // the engine's own silent output, mixed by advanceClock
};

} // namespace eng
