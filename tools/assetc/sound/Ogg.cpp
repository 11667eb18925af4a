/*
 * Encodes audio to Ogg Vorbis in memory and decodes it back. Encoding is a chain: samples go to
 * the analysis state in chunks, come out as blocks, become packets, and leave as pages appended to
 * one string; `drain` runs that chain as far as the data allows after each chunk. For decoding,
 * vorbisfile pulls bytes through the callbacks, which move one position through the caller's
 * string.
 */
#include "tools/assetc/sound/Ogg.h"

#include <algorithm>
#include <cstring>
#include <vorbis/vorbisenc.h>
#include <vorbis/vorbisfile.h>

namespace assetc::sound {

namespace {

// A page points into the stream's own buffers, so its bytes are copied before the next call on the
// stream.
void appendPage(std::string& out, const ogg_page& page) {
    out.append(reinterpret_cast<const char*>(page.header), static_cast<size_t>(page.header_len));
    out.append(reinterpret_cast<const char*>(page.body), static_cast<size_t>(page.body_len));
}

struct MemoryStream {
    const std::string* bytes;
    size_t pos = 0;
};

size_t readMemory(void* dst, size_t size, size_t count, void* source) {
    auto* m = static_cast<MemoryStream*>(source);
    const size_t want = size * count;
    // `pos` never passes the size, as `seekMemory` refuses such targets, so the subtraction cannot
    // wrap. At the end `n` is 0, which vorbisfile takes as end of file.
    const size_t n = std::min(want, m->bytes->size() - m->pos);
    std::memcpy(dst, m->bytes->data() + m->pos, n);
    m->pos += n;
    return size ? n / size : 0;
}

int seekMemory(void* source, ogg_int64_t offset, int whence) {
    auto* m = static_cast<MemoryStream*>(source);
    ogg_int64_t base = whence == SEEK_SET   ? 0
                       : whence == SEEK_CUR ? static_cast<ogg_int64_t>(m->pos)
                                            : static_cast<ogg_int64_t>(m->bytes->size());
    const ogg_int64_t p = base + offset;
    if (p < 0 || p > static_cast<ogg_int64_t>(m->bytes->size())) {
        return -1;
    }
    m->pos = static_cast<size_t>(p);
    return 0;
}

long tellMemory(void* source) { return static_cast<long>(static_cast<MemoryStream*>(source)->pos); }

} // namespace

std::string encodeOgg(const Audio& audio, double quality, const std::string& title) {
    std::string out;
    vorbis_info vi;
    vorbis_info_init(&vi);
    // Settings the encoder refuses give an empty string, the only sign of failure the caller gets.
    if (vorbis_encode_init_vbr(&vi, audio.channels, SAMPLE_RATE, static_cast<float>(quality)) != 0) {
        vorbis_info_clear(&vi);
        return out;
    }
    vorbis_comment vc;
    vorbis_comment_init(&vc);
    vorbis_comment_add_tag(&vc, "TITLE", title.c_str());
    vorbis_dsp_state vd;
    vorbis_block vb;
    vorbis_analysis_init(&vd, &vi);
    vorbis_block_init(&vd, &vb);
    ogg_stream_state os;
    // The serial is computed from the title alone, not drawn at random, so equal titles get equal
    // serials and repeated builds do not differ by it.
    uint32_t serial = 2166136261u;
    for (unsigned char c : title) {
        serial = (serial ^ c) * 16777619u;
    }
    ogg_stream_init(&os, static_cast<int>(serial & 0x7fffffff));

    ogg_packet header, comments, codebooks;
    vorbis_analysis_headerout(&vd, &vc, &header, &comments, &codebooks);
    ogg_stream_packetin(&os, &header);
    ogg_stream_packetin(&os, &comments);
    ogg_stream_packetin(&os, &codebooks);
    ogg_page page;
    // `ogg_stream_flush` closes a page even if it is not full; Vorbis audio must begin on a fresh
    // page after the headers.
    while (ogg_stream_flush(&os, &page) != 0) {
        appendPage(out, page);
    }

    auto drain = [&]() {
        ogg_packet packet;
        while (vorbis_analysis_blockout(&vd, &vb) == 1) {
            vorbis_analysis(&vb, nullptr);
            vorbis_bitrate_addblock(&vb);
            while (vorbis_bitrate_flushpacket(&vd, &packet) == 1) {
                ogg_stream_packetin(&os, &packet);
                while (ogg_stream_pageout(&os, &page) != 0) {
                    appendPage(out, page);
                }
            }
        }
    };

    const size_t frames = audio.frames();
    const int chans = audio.channels;
    constexpr size_t CHUNK = 4096;
    for (size_t start = 0; start < frames; start += CHUNK) {
        // 10000 frames go in as 4096, 4096 and 1808.
        const size_t n = std::min(CHUNK, frames - start);
        float** buf = vorbis_analysis_buffer(&vd, static_cast<int>(n));
        for (size_t i = 0; i < n; ++i) {
            for (int ch = 0; ch < chans; ++ch) {
                buf[ch][i] = audio.samples[(start + i) * static_cast<size_t>(chans) + static_cast<size_t>(ch)];
            }
        }
        vorbis_analysis_wrote(&vd, static_cast<int>(n));
        drain();
    }
    // Zero samples mark the end of the stream, which releases the blocks still held back; the
    // flush after it writes the last, partly filled page.
    vorbis_analysis_wrote(&vd, 0);
    drain();
    while (ogg_stream_flush(&os, &page) != 0) {
        appendPage(out, page);
    }

    ogg_stream_clear(&os);
    vorbis_block_clear(&vb);
    vorbis_dsp_clear(&vd);
    vorbis_comment_clear(&vc);
    vorbis_info_clear(&vi);
    return out;
}

std::optional<Audio> decodeOgg(const std::string& bytes) {
    MemoryStream stream{&bytes, 0};
    // There is no close callback because the string belongs to the caller.
    ov_callbacks callbacks{readMemory, seekMemory, nullptr, tellMemory};
    OggVorbis_File vf;
    if (ov_open_callbacks(&stream, &vf, nullptr, 0, callbacks) != 0) {
        return std::nullopt;
    }
    const vorbis_info* info = ov_info(&vf, -1);
    // Nothing is resampled or downmixed here, so other rates and channel counts are refused.
    if (!info || info->channels < 1 || info->channels > 2 || info->rate != SAMPLE_RATE) {
        ov_clear(&vf);
        return std::nullopt;
    }
    Audio audio;
    audio.channels = info->channels;
    int section = 0;
    for (;;) {
        float** pcm = nullptr;
        const long n = ov_read_float(&vf, &pcm, 4096, &section);
        if (n == 0) {
            break;
        }
        // A damaged stretch fails the whole decode rather than leaving a gap in the samples.
        if (n < 0) {
            ov_clear(&vf);
            return std::nullopt;
        }
        for (long i = 0; i < n; ++i) {
            for (int ch = 0; ch < audio.channels; ++ch) {
                audio.samples.push_back(pcm[ch][i]);
            }
        }
    }
    ov_clear(&vf);
    return audio;
}

} // namespace assetc::sound
