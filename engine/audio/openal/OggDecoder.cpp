/*
 * Decodes an Ogg Vorbis file held in memory into interleaved 16-bit samples. vorbisfile asks for
 * the compressed bytes through callbacks that read from the shared data and move an offset within
 * it. open must succeed before read and seekFrame have any effect, since it checks the format and
 * sets the channel count that read measures frames by. decodeAll takes the same path once for a
 * whole sound, with a decoder of its own.
 */
#include "engine/audio/openal/OggDecoder.h"

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "engine/base/Log.h"

namespace eng::audio {

// The bytes and the read position vorbisfile works on.
struct OggDecoder::Stream {
    // Shared ownership keeps the bytes alive while vorbisfile goes on reading from them during
    // decoding.
    std::shared_ptr<const Data> bytes;
    std::size_t offset = 0;
    OggVorbis_File file{};
    // Set once ov_open_callbacks has succeeded; after a failed open there is nothing left for
    // ov_clear to free.
    bool open = false;

    ~Stream() {
        if (open) ov_clear(&file);
    }
};

namespace {

std::size_t readBytes(void* out, std::size_t size, std::size_t count, void* source) {
    auto* stream = static_cast<OggDecoder::Stream*>(source);
    if (size == 0) return 0;
    const std::size_t available = stream->bytes->getSize() - stream->offset;
    // Whole items only, as with fread: with 10 bytes left and items of 4, at most 2 are copied. A
    // result of 0 tells vorbisfile that the data is over.
    const std::size_t items = std::min(count, available / size);
    std::memcpy(out, stream->bytes->getBytes() + stream->offset, items * size);
    stream->offset += items * size;
    return items;
}

int seekBytes(void* source, ogg_int64_t offset, int whence) {
    auto* stream = static_cast<OggDecoder::Stream*>(source);
    const auto size = static_cast<ogg_int64_t>(stream->bytes->getSize());
    ogg_int64_t target = offset;
    if (whence == SEEK_CUR) target += static_cast<ogg_int64_t>(stream->offset);
    else if (whence == SEEK_END) target += size;
    // The end itself is a valid position, which vorbisfile seeks to when it measures the file. A
    // target outside the data leaves the offset as it was.
    if (target < 0 || target > size) return -1;
    stream->offset = static_cast<std::size_t>(target);
    return 0;
}

long tellBytes(void* source) { return static_cast<long>(static_cast<OggDecoder::Stream*>(source)->offset); }

// There is no close callback because the shared pointer owns the bytes.
const ov_callbacks MEMORY_CALLBACKS = {readBytes, seekBytes, nullptr, tellBytes};

} // namespace

OggDecoder::OggDecoder() = default;
OggDecoder::~OggDecoder() = default;

bool OggDecoder::isOpen() const { return _stream && _stream->open; }

bool OggDecoder::open(std::shared_ptr<const Data> bytes, const std::string& name) {
    // The old stream is closed whatever happens next, so a failed open leaves the decoder closed,
    // with zero channels, rate and length.
    _stream.reset();
    _name = name;
    _channels = _sampleRate = 0;
    _totalFrames = _position = 0;
    if (!bytes || bytes->isNull()) return false;

    // vorbisfile keeps the address passed below, so the stream lives on the heap, where moving the
    // unique_ptr into _stream does not change it.
    auto stream = std::make_unique<Stream>();
    stream->bytes = std::move(bytes);
    if (ov_open_callbacks(stream.get(), &stream->file, nullptr, 0, MEMORY_CALLBACKS) != 0) {
        logOnce(name, "not an Ogg Vorbis sound");
        return false;
    }
    stream->open = true;
    const vorbis_info* info = ov_info(&stream->file, -1);
    const ogg_int64_t total = ov_pcm_total(&stream->file, -1);
    // ov_pcm_total returns a negative error code when the length cannot be told. Leaving here
    // destroys the local stream, which closes the file.
    if (!info || info->channels < 1 || info->channels > 2 || info->rate < 8000 || info->rate > 192000 || total < 0) {
        logOnce(name, "unsupported sound (needs one or two channels at 8 to 192 kHz)");
        return false;
    }
    _channels = info->channels;
    _sampleRate = static_cast<int>(info->rate);
    _totalFrames = total;
    _stream = std::move(stream);
    return true;
}

std::size_t OggDecoder::read(std::int16_t* out, std::size_t frames) {
    if (!isOpen()) return 0;
    const std::size_t frameBytes = sizeof(std::int16_t) * static_cast<std::size_t>(_channels);
    std::size_t done = 0;
    while (done < frames) {
        int section = 0;
        char* target = reinterpret_cast<char*>(out + done * static_cast<std::size_t>(_channels));
        // ov_read counts in bytes and may return less than asked, hence the loop. A stereo frame
        // is 4 bytes, so 4096 bytes received are 1024 frames.
        const int want = static_cast<int>(std::min<std::size_t>((frames - done) * frameBytes, 1 << 16));
        // The arguments 0, 2, 1 ask for little-endian, 16-bit, signed samples.
        const long got = ov_read(&_stream->file, target, want, 0, 2, 1, &section);
        if (got == OV_HOLE) continue; // a gap in the data: skip it
        if (got <= 0) break;          // the end, or broken data
        // A chained file that changes its layout midway ends here.
        const vorbis_info* info = ov_info(&_stream->file, section);
        // The piece just decoded is not added to done, so the caller does not take it for sound in
        // the old layout.
        if (!info || info->channels != _channels || info->rate != _sampleRate) {
            logOnce(_name, "sound changes its channels or rate midway; cut short");
            break;
        }
        done += static_cast<std::size_t>(got) / frameBytes;
    }
    _position += static_cast<std::int64_t>(done);
    return done;
}

bool OggDecoder::seekFrame(std::int64_t frame) {
    if (!isOpen()) return false;
    // Seeking to the very end is allowed; the next read then returns 0.
    frame = std::clamp<std::int64_t>(frame, 0, _totalFrames);
    if (ov_pcm_seek(&_stream->file, frame) != 0) return false;
    _position = frame;
    return true;
}

bool OggDecoder::decodeAll(std::shared_ptr<const Data> bytes, const std::string& name, std::size_t maxFrames,
                           std::vector<std::int16_t>& samples, int& channels, int& sampleRate) {
    OggDecoder decoder;
    if (!decoder.open(std::move(bytes), name)) return false;
    // Checked before the samples are allocated, since the length found in the file sets the size
    // of the vector.
    if (static_cast<std::uint64_t>(decoder.getTotalFrames()) > maxFrames) {
        logOnce(name, "sound too long to keep decoded");
        return false;
    }
    channels = decoder.getChannels();
    sampleRate = decoder.getSampleRate();
    samples.assign(static_cast<std::size_t>(decoder.getTotalFrames()) * static_cast<std::size_t>(channels), 0);
    const std::size_t frames = decoder.read(samples.data(), static_cast<std::size_t>(decoder.getTotalFrames()));
    // Damaged or cut short files give fewer frames than announced; the zeros left at the end are
    // trimmed off.
    samples.resize(frames * static_cast<std::size_t>(channels));
    return frames > 0;
}

} // namespace eng::audio
