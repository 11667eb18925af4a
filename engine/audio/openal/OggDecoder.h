#pragma once
// Decodes Ogg Vorbis held in memory to interleaved 16-bit samples
// (libvorbisfile). Used for whole effects and for streamed music.
//
// Only what the mixer takes is accepted: one or two channels at 8 to 192 kHz,
// the same layout through the whole file. Broken data ends the stream early;
// it never crashes. One decoder is used by one thread at a time.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/io/Data.h"

namespace eng::audio {

class OggDecoder {
public:
    struct Stream; // the bytes and vorbisfile's state (OggDecoder.cpp)

    OggDecoder();
    ~OggDecoder();
    OggDecoder(const OggDecoder&) = delete;
    OggDecoder& operator=(const OggDecoder&) = delete;

    // Opens the bytes (shared, not copied). False, reported once with the
    // name, when they are not a stream this decoder plays.
    bool open(std::shared_ptr<const Data> bytes, const std::string& name);
    bool isOpen() const;

    int getChannels() const { return _channels; }
    int getSampleRate() const { return _sampleRate; }
    std::int64_t getTotalFrames() const { return _totalFrames; }
    double getDuration() const { return _sampleRate > 0 ? double(_totalFrames) / _sampleRate : 0; }

    // Up to `frames` frames into `out` (frames × channels samples); fewer only
    // at the end of the stream, 0 when it is over.
    std::size_t read(std::int16_t* out, std::size_t frames);
    // Moves to a frame (clamped to the stream); false when the data is broken.
    bool seekFrame(std::int64_t frame);
    std::int64_t tellFrame() const { return _position; }

    // A whole file to samples, refusing anything longer than `maxFrames`.
    static bool decodeAll(std::shared_ptr<const Data> bytes, const std::string& name, std::size_t maxFrames,
                          std::vector<std::int16_t>& samples, int& channels, int& sampleRate);

private:
    std::unique_ptr<Stream> _stream;
    std::string _name;
    int _channels = 0;
    int _sampleRate = 0;
    std::int64_t _totalFrames = 0;
    std::int64_t _position = 0;
};

} // namespace eng::audio
