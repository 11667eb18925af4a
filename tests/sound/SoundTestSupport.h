#pragma once
// A sound engine on a fake back-end, with its metadata written by the test
// into a private asset folder, stepped by the application's frames.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/app/Application.h"
#include "support/FakeSoundBackend.h"

namespace sound_test {

class SoundEngineTest : public ::testing::Test {
protected:
    // The metadata every test starts with (replace with `start(text)`).
    static constexpr const char* METADATA = "jump;2000\n"
                                            "berry;500\n"
                                            "wind;10000\n"
                                            "music_spring;92000\n"
                                            "music_menu;30000\n"
                                            "silence;0\n";

    void SetUp() override;
    void TearDown() override;

    // Starts the sound engine over the given metadata text (nothing: no file).
    void start(const char* metadata);
    // Runs application frames of dt seconds (the sound clock's update follows
    // each frame's update) until `seconds` have passed.
    void run(float seconds, float dt = 0.1f);
    void frame(float dt) { eng::Application::getInstance().mainLoop(dt); }

    FakeSoundBackend& backend() { return *_backend; }
    std::string dir;

private:
    FakeSoundBackend* _backend = nullptr; // owned by SoundEngineImpl
};

} // namespace sound_test
