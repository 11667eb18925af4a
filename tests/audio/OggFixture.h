#pragma once
// Ogg Vorbis files for the audio tests, encoded on the spot (libvorbisenc):
// a quiet sine tone of a given length, channel count and rate.

#include <string>

namespace audio_test {

// Writes the file and returns its path (empty on failure).
std::string writeTone(const std::string& path, float seconds, int channels = 1, int rate = 44100);

} // namespace audio_test
