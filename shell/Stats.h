#pragma once
// The run figures of --stats: one JSON object per line, one per second of
// game time and a last one (with "final": true) when the program ends.
// Frame times are of the main thread, over the frames since the previous
// line on a per-second line and over every frame on the final line:
// "update" is the frame up to the after-update event without the drawing of
// the game's canvas, "draw" is the canvas plus the frame's own drawing. The run keys
// (distance, height, health, berries, fireflies, obstacles, season,
// time_of_day, and "run": how many runs have begun, this one included) are
// present only while a run is the running scene; "rss_kb" is the resident
// memory and "fds" the count of open files.

#include <cstdio>
#include <string>

namespace eng {
class EventListenerCustom;
class Scene;
} // namespace eng

namespace shell {

class Stats {
public:
    // Opens the file for writing; isOpen() tells whether that worked.
    explicit Stats(const std::string& path);
    ~Stats();
    Stats(const Stats&) = delete;
    Stats& operator=(const Stats&) = delete;
    bool isOpen() const { return _file != nullptr; }
    // Whether a line could not be written (a full disk).
    bool hasFailed() const { return _failed; }

    // Installs the after-update listener (after the application is set up).
    void install();
    void onFrameStart(long frame);
    void onFrameDrawn();
    // Writes the final line.
    void finish();

    // Resident memory of this process in kB (0 when unknown).
    static long residentKilobytes();
    // The files this process holds open (0 when unknown).
    static int openFiles();

private:
    bool _failed = false;
    // Frame times of a span of frames, in milliseconds.
    struct FrameTimes {
        long samples = 0;
        double updateSum = 0, updateMax = 0, drawSum = 0, drawMax = 0;
        void add(double update, double draw);
    };

    void _write(bool final);

    std::FILE* _file = nullptr;
    eng::EventListenerCustom* _listener = nullptr;
    long _frame = 0;
    double _frameStart = 0, _updateEnd = 0;
    double _canvasSeconds = 0;
    int _lastSecond = 0;
    FrameTimes _sinceLine; // since the previous line
    FrameTimes _run;       // since the start
    bool _finished = false;
    const eng::Scene* _lastScene = nullptr; // compared, never used
    int _runs = 0;
};

} // namespace shell
