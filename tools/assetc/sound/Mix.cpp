/*
 * Adds mono voices into interleaved audio and brings the finished mix to its level. Voices are
 * summed without a limit, so peaks may pass full scale until `finish` runs. There the order
 * matters: DC is removed before the level is measured, gain and limiter follow, and fades come
 * last since they only lower samples. Loops use another DC method and skip the fades, so that
 * their ends stay joined.
 */
#include "tools/assetc/sound/Mix.h"

#include <algorithm>
#include <cmath>

namespace assetc::sound {

void addVoice(Audio& audio, const std::vector<float>& voice, long startFrame, double pan, bool wrap) {
    const long frames = static_cast<long>(audio.frames());
    if (frames == 0) {
        return;
    }
    double gl = 1.0, gr = 1.0;
    if (audio.channels == 2) {
        // Maps pan -1..1 to an angle of 0..90 degrees. The factor sqrt(2) makes the centre unity:
        // cos(45 degrees) times sqrt(2) is 1 on both sides, while hard left gives 1.41 and 0.
        const double a = (std::clamp(pan, -1.0, 1.0) + 1.0) * PI * 0.25;
        gl = std::cos(a) * std::sqrt(2.0);
        gr = std::sin(a) * std::sqrt(2.0);
    }
    for (size_t i = 0; i < voice.size(); ++i) {
        long f = startFrame + static_cast<long>(i);
        if (wrap) {
            f %= frames;
            // `%` keeps the sign of the dividend: with 10 frames, -3 stays -3 and becomes 7 here.
            if (f < 0) {
                f += frames;
            }
        } else if (f < 0 || f >= frames) {
            continue;
        }
        const size_t idx = static_cast<size_t>(f);
        if (audio.channels == 2) {
            audio.samples[2 * idx] += static_cast<float>(voice[i] * gl);
            audio.samples[2 * idx + 1] += static_cast<float>(voice[i] * gr);
        } else {
            audio.samples[idx] += voice[i];
        }
    }
}

std::vector<float> foldLoopBed(const std::vector<float>& bed, size_t period) {
    std::vector<float> out(bed.begin(), bed.begin() + static_cast<long>(std::min(period, bed.size())));
    out.resize(period, 0.0f);
    if (bed.size() <= period) {
        return out;
    }
    // With a period of 100 and a bed of 125, frames 100..124 are blended over 0..24, so frame 99
    // is followed by what came next in the bed. Anything beyond two periods is dropped.
    const size_t extra = std::min(bed.size() - period, period);
    // The weights depend on how alike the two crossfaded stretches are:
    // alike stretches add linearly, unrelated ones (noise) by power.
    double sab = 0.0, saa = 0.0, sbb = 0.0;
    for (size_t i = 0; i < extra; ++i) {
        const double a = bed[i], b = bed[period + i];
        sab += a * b;
        saa += a * a;
        sbb += b * b;
    }
    // Negative likeness counts as 0; at -1 the norm below would come to zero in the middle of the
    // fade. Silent stretches also get 0, which avoids a division by zero.
    const double rho = (saa > 0.0 && sbb > 0.0) ? std::clamp(sab / std::sqrt(saa * sbb), 0.0, 1.0) : 0.0;
    for (size_t i = 0; i < extra; ++i) {
        const double u = (static_cast<double>(i) + 0.5) / static_cast<double>(extra);
        const double a = u;       // the start of the period fades in
        const double b = 1.0 - u; // the overhang fades out
        // Halfway, a and b are 0.5: identical stretches (rho 1) give a norm of 1, unrelated ones
        // 0.71, which lifts the sum enough to keep its power.
        const double norm = std::sqrt(a * a + b * b + 2.0 * rho * a * b);
        out[i] = static_cast<float>((bed[i] * a + bed[period + i] * b) / norm);
    }
    return out;
}

double peakOf(const Audio& audio) {
    double p = 0.0;
    for (float s : audio.samples) {
        p = std::max(p, static_cast<double>(std::fabs(s)));
    }
    return p;
}

double rmsOf(const Audio& audio) {
    if (audio.samples.empty()) {
        return 0.0;
    }
    double sum = 0.0;
    for (float s : audio.samples) {
        sum += static_cast<double>(s) * s;
    }
    return std::sqrt(sum / static_cast<double>(audio.samples.size()));
}

void applyGain(Audio& audio, double gain) {
    for (float& s : audio.samples) {
        s = static_cast<float>(s * gain);
    }
}

namespace {

void removeDc(Audio& audio, bool loop) {
    const int chans = audio.channels;
    const size_t frames = audio.frames();
    for (int ch = 0; ch < chans; ++ch) {
        // A filter starts from rest and would treat the start of a loop differently from its end,
        // opening a step at the join; subtracting a constant moves all samples alike.
        if (loop) {
            double mean = 0.0;
            for (size_t i = 0; i < frames; ++i) {
                mean += audio.samples[i * chans + ch];
            }
            mean /= static_cast<double>(std::max<size_t>(frames, 1));
            for (size_t i = 0; i < frames; ++i) {
                audio.samples[i * chans + ch] -= static_cast<float>(mean);
            }
        } else {
            // One-pole DC blocker, about 10 Hz.
            const double r = 1.0 - 2.0 * PI * 10.0 / SAMPLE_RATE;
            double x1 = 0.0, y1 = 0.0;
            for (size_t i = 0; i < frames; ++i) {
                const double x = audio.samples[i * chans + ch];
                const double y = x - x1 + r * y1;
                x1 = x;
                y1 = y;
                audio.samples[i * chans + ch] = static_cast<float>(y);
            }
        }
    }
}

float softLimit(float x) {
    const double a = std::fabs(x);
    if (a <= LIMIT_KNEE) {
        return x;
    }
    const double room = LIMIT_CEILING - LIMIT_KNEE;
    // `tanh` has slope 1 at zero, so the curve leaves the knee without a corner. An input of 1.0
    // comes out near 0.87.
    const double y = LIMIT_KNEE + room * std::tanh((a - LIMIT_KNEE) / room);
    return static_cast<float>(x < 0 ? -y : y);
}

void fadeEdges(Audio& audio, double fadeIn, double fadeOut) {
    const int chans = audio.channels;
    const size_t frames = audio.frames();
    const size_t in = std::min(frames, static_cast<size_t>(fadeIn * SAMPLE_RATE));
    const size_t out = std::min(frames, static_cast<size_t>(fadeOut * SAMPLE_RATE));
    for (size_t i = 0; i < in; ++i) {
        const double g = 0.5 - 0.5 * std::cos(PI * static_cast<double>(i) / static_cast<double>(in));
        for (int ch = 0; ch < chans; ++ch) {
            audio.samples[i * chans + ch] *= static_cast<float>(g);
        }
    }
    for (size_t k = 0; k < out; ++k) {
        // Counted from the end, so the very last frame gets gain 0.
        const size_t i = frames - 1 - k;
        const double g = 0.5 - 0.5 * std::cos(PI * static_cast<double>(k) / static_cast<double>(out));
        for (int ch = 0; ch < chans; ++ch) {
            audio.samples[i * chans + ch] *= static_cast<float>(g);
        }
    }
}

} // namespace

void finish(Audio& audio, const FinishSettings& settings) {
    removeDc(audio, settings.loop);
    double gain = 1.0;
    // A loudness target wins over a peak target when both are set. Silence keeps a gain of 1
    // instead of dividing by zero.
    if (settings.loudnessDb) {
        const double rms = rmsOf(audio);
        gain = rms > 0.0 ? dbToGain(*settings.loudnessDb) / rms : 1.0;
    } else {
        const double peak = peakOf(audio);
        gain = peak > 0.0 ? dbToGain(settings.peakDb.value_or(-3.0)) / peak : 1.0;
    }
    for (float& s : audio.samples) {
        s = softLimit(static_cast<float>(s * gain));
    }
    if (!settings.loop) {
        fadeEdges(audio, settings.fadeIn, settings.fadeOut);
    }
}

} // namespace assetc::sound
