/*
 * Encodes a sine tone and writes it as an Ogg Vorbis file. Samples go to the encoder in chunks,
 * the encoder's blocks become packets, the packets are gathered into pages, and finished pages go
 * to the file. The library's structures build on each other, so they are cleared in the reverse
 * order of their setup.
 */
#include "audio/OggFixture.h"

#include <vorbis/vorbisenc.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace audio_test {

namespace {

// Without flush, a page comes out only once enough data has gathered; with it, whatever is left is
// forced out as well.
void writePages(ogg_stream_state& stream, FILE* file, bool flush) {
    ogg_page page;
    while (flush ? ogg_stream_flush(&stream, &page) : ogg_stream_pageout(&stream, &page)) {
        std::fwrite(page.header, 1, static_cast<std::size_t>(page.header_len), file);
        std::fwrite(page.body, 1, static_cast<std::size_t>(page.body_len), file);
    }
}

} // namespace

std::string writeTone(const std::string& path, float seconds, int channels, int rate) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return {};
    vorbis_info info;
    vorbis_info_init(&info);
    if (vorbis_encode_init_vbr(&info, channels, rate, 0.1f) != 0) {
        std::fclose(file);
        return {};
    }
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_dsp_state dsp;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block block;
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    ogg_stream_init(&stream, 1);

    ogg_packet header, headerComment, headerCode;
    vorbis_analysis_headerout(&dsp, &comment, &header, &headerComment, &headerCode);
    ogg_stream_packetin(&stream, &header);
    ogg_stream_packetin(&stream, &headerComment);
    ogg_stream_packetin(&stream, &headerCode);
    // Flushed so that the audio begins on a fresh page, as the Vorbis mapping to Ogg requires.
    writePages(stream, file, true);

    const long total = std::lround(double(seconds) * rate);
    const long chunk = 4096;
    for (long at = 0;; at += chunk) {
        // For 1 s at 44100 Hz, ten chunks of 4096 leave 3140 samples for the eleventh; then n is
        // 44100 - 45056 = -956, which ends the input.
        const long n = std::min(chunk, total - at);
        if (n > 0) {
            float** buffer = vorbis_analysis_buffer(&dsp, static_cast<int>(n));
            for (long i = 0; i < n; ++i) {
                // The phase comes from the position in the whole tone, so the wave runs on
                // smoothly from chunk to chunk.
                const float value = 0.2f * std::sin(2 * float(M_PI) * 440.0f * float(at + i) / float(rate));
                for (int c = 0; c < channels; ++c) buffer[c][i] = value;
            }
        }
        vorbis_analysis_wrote(&dsp, static_cast<int>(std::max(n, 0L))); // 0 marks the end
        // A chunk may complete no block or several, so all that are ready are drained before more
        // samples go in.
        while (vorbis_analysis_blockout(&dsp, &block) == 1) {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&dsp, &packet)) {
                ogg_stream_packetin(&stream, &packet);
                writePages(stream, file, false);
            }
        }
        // Leaves only after the end mark has been passed on and the last blocks drained, or the
        // tail would be lost.
        if (n <= 0) break;
    }
    writePages(stream, file, true);

    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    std::fclose(file);
    return path;
}

} // namespace audio_test
