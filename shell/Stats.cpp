/*
 * Times each frame and writes the figures as lines of JSON. install() comes once the application
 * exists; then each frame runs onFrameStart(), the after-update event and onFrameDrawn(), in that
 * order, and finish() ends the run. The event's time splits a frame into update and draw. Each
 * frame goes into two sums, one emptied after every line and one kept for the final line.
 */
#include "shell/Stats.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>

#include "core/GameState.h"
#include "engine/app/Application.h"
#include "engine/event/EventDispatcher.h"
#include "engine/event/EventListener.h"
#include "engine/scene/Scene.h"
#include "game/Character.h"
#include "game/GameScene.h"
#include "game/World.h"

namespace shell {

namespace {

// A steady clock, so that setting the system time cannot bend a measurement. Only differences
// between two readings mean anything.
double now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

// Counts the descendants without the node itself, which must not be null: a root with two
// children, one of which has a child, gives 3.
std::size_t countNodes(const eng::Node* node) {
    std::size_t n = 0;
    for (const eng::Node* child : node->getChildren()) n += 1 + countNodes(child);
    return n;
}

} // namespace

Stats::Stats(const std::string& path) : _file(std::fopen(path.c_str(), "w")) {}

Stats::~Stats() {
    // The listener's callback holds this object, so it has to go first; the application may
    // already be gone at exit.
    if (_listener && eng::Application::hasInstance()) {
        eng::Application::getInstance().getEventDispatcher().removeEventListener(_listener);
    }
    if (_file) std::fclose(_file);
}

int Stats::openFiles() {
    std::error_code error;
    int count = 0;
    for (auto it = std::filesystem::directory_iterator("/proc/self/fd", error);
         !error && it != std::filesystem::directory_iterator(); it.increment(error))
        ++count;
    // Without a readable folder the count is 0, and the test keeps the result from being -1.
    return count > 0 ? count - 1 : 0; // less the folder being read
}

long Stats::residentKilobytes() {
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == "VmRSS:") {
            long kb = 0;
            status >> kb;
            return kb;
        }
        // Skips the rest of the line, so that the next word read is again a key.
        status.ignore(1 << 12, '\n');
    }
    return 0;
}

void Stats::install() {
    _listener = eng::Application::getInstance().getEventDispatcher().addCustomEventListener(
        eng::Application::EVENT_AFTER_UPDATE, [this](eng::EventCustom*) {
            _updateEnd = now();
            auto* scene = dynamic_cast<GameScene*>(eng::Application::getInstance().getRunningScene());
            // Zero outside a game scene, so that a menu's frames are not charged with the canvas
            // time of the last run.
            _canvasSeconds = scene ? scene->getLastCanvasDrawSeconds() : 0;
        });
}

void Stats::onFrameStart(long frame) {
    _frame = frame;
    _frameStart = now();
    // Zero marks that the event has not come in this frame yet.
    _updateEnd = 0;
}

void Stats::FrameTimes::add(double update, double draw) {
    ++samples;
    updateSum += update;
    drawSum += draw;
    updateMax = std::max(updateMax, update);
    drawMax = std::max(drawMax, draw);
}

void Stats::onFrameDrawn() {
    if (!_file || _frameStart == 0) return;
    // A run begins with each game scene, from the menu or from the last
    // run's results.
    const eng::Scene* running = eng::Application::getInstance().getRunningScene();
    if (running != _lastScene) {
        _lastScene = running;
        if (dynamic_cast<const GameScene*>(running)) ++_runs;
    }
    const double end = now();
    const double updateEnd = _updateEnd > 0 ? _updateEnd : end;
    // The canvas is drawn during the update, so its time moves from one figure to the other. With
    // an update end 6 ms after the start, 2 ms of canvas and a frame end at 9 ms, update is 4 ms
    // and draw 5 ms.
    const double update = std::max(0.0, updateEnd - _frameStart - _canvasSeconds) * 1000;
    const double draw = (end - updateEnd + _canvasSeconds) * 1000;
    _sinceLine.add(update, draw);
    _run.add(update, draw);
    const int second = static_cast<int>(std::floor(eng::Application::getInstance().getTotalTime()));
    // The first line comes once game time reaches 1 second. A frame that jumps over several
    // seconds writes one line, not one for each.
    if (second > _lastSecond) {
        _lastSecond = second;
        _write(false);
    }
}

void Stats::finish() {
    // A second call does nothing, so there is one final line at most.
    if (_finished) return;
    _finished = true;
    _write(true);
}

void Stats::_write(bool final) {
    if (!_file) return;
    eng::Application& app = eng::Application::getInstance();
    eng::Scene* running = app.getRunningScene();
    const FrameTimes& times = final ? _run : _sinceLine;
    // At least 1, so that a line without samples shows means of 0 instead of dividing by zero.
    const double n = times.samples > 0 ? static_cast<double>(times.samples) : 1.0;
    // The object stays open here; the last print of this method closes it, with the run keys in
    // between when there is a run.
    std::fprintf(_file,
                 "{\"frame\":%ld,\"time\":%.4f,\"update_ms_mean\":%.4f,\"update_ms_max\":%.4f,\"draw_ms_mean\":%.4f,"
                 "\"draw_ms_max\":%.4f",
                 _frame + 1, app.getTotalTime(), times.updateSum / n, times.updateMax, times.drawSum / n,
                 times.drawMax);
    auto* scene = dynamic_cast<GameScene*>(running);
    if (scene && scene->getCharacter() && scene->getWorld()) {
        Character* character = scene->getCharacter();
        std::fprintf(
            _file,
            ",\"distance\":%.2f,\"height\":%.2f,\"health\":%d,\"berries\":%d,\"fireflies\":%d,\"obstacles\":%d,"
            "\"season\":\"%s\",\"time_of_day\":%.3f,\"run\":%d",
            character->getPassedDistanceInMeters(), character->getHeightInMeters(), character->getHealth(),
            scene->getCollectedBerries(), scene->getCollectedFireflies(), scene->getHitObstacles(),
            scene->getSeason().c_str(), scene->getWorld()->getTimeOfDay(), _runs);
    }
    std::fprintf(_file, ",\"nodes\":%zu,\"rss_kb\":%ld,\"fds\":%d%s}\n", running ? countNodes(running) : 0,
                 residentKilobytes(), openFiles(), final ? ",\"final\":true" : "");
    // Flushed line by line, so that a full disk shows at once and finished lines outlive a crash.
    // The failure flag is not cleared again.
    if (std::fflush(_file) != 0 || std::ferror(_file)) _failed = true;
    _sinceLine = FrameTimes{};
}

} // namespace shell
