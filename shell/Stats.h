#pragma once
// The run figures of --stats: one JSON object per line, one per second of
// game time and a last one (with "final": true) when the program ends.
// Frame times are of the main thread since the previous line: "update" is
// the frame up to the after-update event without the drawing of the game's
// canvas, "draw" is the canvas plus the frame's own drawing. The run keys
// (distance, height, health, berries, fireflies, obstacles, season,
// time_of_day) are present only while a run is the running scene.

#include <cstdio>
#include <string>

namespace eng {
class EventListenerCustom;
}

namespace shell {

class Stats {
public:
    // Opens the file for writing; isOpen() tells whether that worked.
    explicit Stats(const std::string& path);
    ~Stats();
    Stats(const Stats&) = delete;
    Stats& operator=(const Stats&) = delete;
    bool isOpen() const { return _file != nullptr; }

    // Installs the after-update listener (once the application exists).
    void install();
    void onFrameStart(long frame);
    void onFrameDrawn();
    // Writes the final line.
    void finish();

    // Resident memory of this process in kB (0 when unknown).
    static long residentKilobytes();

private:
    void _write(bool final);

    std::FILE* _file = nullptr;
    eng::EventListenerCustom* _listener = nullptr;
    long _frame = 0;
    double _frameStart = 0, _updateEnd = 0;
    double _canvasSeconds = 0;
    int _lastSecond = 0;
    // Since the previous line.
    long _samples = 0;
    double _updateSum = 0, _updateMax = 0, _drawSum = 0, _drawMax = 0;
    bool _finished = false;
};

} // namespace shell
