#pragma once
// The audio tests' sound files (made once per test binary) and a fixture
// with the service on its manually clocked silent output.

#include <gtest/gtest.h>

#include <string>

namespace audio_test {

struct Files {
    std::string dir;
    std::string effect;    // mono, 1 s
    std::string stereo;    // stereo, 2 s
    std::string music;     // stereo, 10 s: many times the streamed buffers
    std::string music2;    // mono, 3 s
    std::string garbage;   // not Ogg at all
    std::string empty;     // zero bytes
    std::string truncated; // the first third of `effect`
};

// Writes the files on first use.
const Files& files();

class ManualClockTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
};

} // namespace audio_test
