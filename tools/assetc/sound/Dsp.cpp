/*
 * Supplies the numeric groundwork for sound rendering: seed mixing, a repeatable random generator,
 * smooth random curves, filter coefficients and a room reverb. SmoothRandom fills its points from
 * a Random when it is built, and reading it afterwards changes nothing. Biquad and Reverb carry
 * state from sample to sample, so samples must pass through them in order.
 */
#include "tools/assetc/sound/Dsp.h"

#include <algorithm>

namespace assetc::sound {

uint32_t mixSeed(uint32_t a, uint32_t b, uint32_t c) {
    uint64_t h = 0x9E3779B97F4A7C15ull;
    for (uint32_t v : {a, b, c}) {
        // The seeds are folded in one after another, so their order matters: swapping two
        // different seeds generally gives another stream.
        h ^= v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
        h *= 0xBF58476D1CE4E5B9ull;
        h ^= h >> 31;
    }
    return static_cast<uint32_t>(h ^ (h >> 32));
}

Random::Random(uint32_t seed) : _state(0x853C49E6748FEA9Bull ^ (static_cast<uint64_t>(seed) * 0x9E3779B97F4A7C15ull)) {
    // Xorshift can never leave zero, so a zero state would return 0 forever.
    if (_state == 0) {
        _state = 1;
    }
    // Discards the first outputs so that similar seeds have time to drift apart.
    for (int i = 0; i < 4; ++i) {
        next();
    }
}

uint32_t Random::next() {
    _state ^= _state << 13;
    _state ^= _state >> 7;
    _state ^= _state << 17;
    return static_cast<uint32_t>(_state >> 16);
}

// Uses the top 24 of 32 bits, so the largest result is 1 - 2^-24 and 1.0 is never reached.
double Random::uniform() { return (next() >> 8) * (1.0 / 16777216.0); }

double Random::uniform(double lo, double hi) { return lo + (hi - lo) * uniform(); }

// For n of 1 or less no number is drawn and the stream does not advance.
int Random::below(int n) { return n <= 1 ? 0 : static_cast<int>(uniform() * n); }

SmoothRandom::SmoothRandom(double rate, double length, double period, uint32_t seed)
    : _rate(rate), _cyclic(period > 0.0) {
    Random rng(seed);
    size_t count;
    if (_cyclic) {
        // Rounds to whole points and then adjusts the rate: 2.5 s at rate 3 is 7.5, so 8 points at
        // rate 3.2 fill the period exactly.
        count = static_cast<size_t>(std::max(1.0, std::round(period * rate)));
        _rate = static_cast<double>(count) / period;
    } else {
        // The two extra points give the curve a right-hand neighbour even at its end.
        count = static_cast<size_t>(std::ceil(std::max(length, 0.0) * rate)) + 2;
    }
    _points.resize(count);
    for (double& p : _points) {
        p = rng.uniform();
    }
}

double SmoothRandom::at(double t) const {
    const double x = std::max(0.0, t * _rate);
    const size_t n = _points.size();
    size_t i = static_cast<size_t>(x);
    const double f = x - static_cast<double>(i);
    size_t j;
    if (_cyclic) {
        i %= n;
        j = (i + 1) % n;
    } else {
        // Past its last point a curve without a period holds that value.
        i = std::min(i, n - 1);
        j = std::min(i + 1, n - 1);
    }
    // The cosine weight flattens the curve at each point, so segments join without a kink.
    const double w = 0.5 - 0.5 * std::cos(f * PI);
    return _points[i] * (1.0 - w) + _points[j] * w;
}

void Biquad::set(Type type, double cutoff, double q) {
    // Keeps the cutoff between 10 Hz and 19845 Hz, below half the sample rate. q is a divisor
    // further down and must not be zero.
    cutoff = std::clamp(cutoff, 10.0, SAMPLE_RATE * 0.45);
    const double w0 = 2.0 * PI * cutoff / SAMPLE_RATE;
    const double cw = std::cos(w0);
    const double alpha = std::sin(w0) / (2.0 * q);
    double b0, b1, b2;
    const double a0 = 1.0 + alpha;
    switch (type) {
    case Type::Lowpass:
        b0 = (1.0 - cw) * 0.5;
        b1 = 1.0 - cw;
        b2 = b0;
        break;
    case Type::Highpass:
        b0 = (1.0 + cw) * 0.5;
        b1 = -(1.0 + cw);
        b2 = b0;
        break;
    case Type::Bandpass: // constant 0 dB peak gain
    default:
        b0 = alpha;
        b1 = 0.0;
        b2 = -alpha;
        break;
    }
    _b0 = b0 / a0;
    _b1 = b1 / a0;
    _b2 = b2 / a0;
    _a1 = -2.0 * cw / a0;
    _a2 = (1.0 - alpha) / a0;
}

namespace {
constexpr int COMB_LENGTHS[8] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
constexpr int ALLPASS_LENGTHS[4] = {556, 441, 341, 225};
// The second channel's delays are 23 samples longer, so the same mono input rings differently on
// each side.
constexpr int STEREO_SPREAD = 23;
constexpr float INPUT_GAIN = 0.015f;
constexpr float WET_SCALE = 3.0f;
} // namespace

Reverb::Reverb(double size, double damping)
    : _feedback(static_cast<float>(0.7 + 0.28 * std::clamp(size, 0.0, 1.0))),
      _damp(static_cast<float>(0.4 * std::clamp(damping, 0.0, 1.0))) {
    for (int ch = 0; ch < 2; ++ch) {
        const int spread = ch * STEREO_SPREAD;
        for (int len : COMB_LENGTHS) {
            Comb c;
            c.buf.assign(static_cast<size_t>(len + spread), 0.0f);
            _combs[ch].push_back(std::move(c));
        }
        for (int len : ALLPASS_LENGTHS) {
            Allpass a;
            a.buf.assign(static_cast<size_t>(len + spread), 0.0f);
            _allpasses[ch].push_back(std::move(a));
        }
    }
}

void Reverb::_clear() {
    for (int ch = 0; ch < 2; ++ch) {
        for (Comb& c : _combs[ch]) {
            std::fill(c.buf.begin(), c.buf.end(), 0.0f);
            c.pos = 0;
            c.store = 0;
        }
        for (Allpass& a : _allpasses[ch]) {
            std::fill(a.buf.begin(), a.buf.end(), 0.0f);
            a.pos = 0;
        }
    }
}

float Reverb::_processChannel(float in, int ch) {
    float out = 0.0f;
    const float x = in * INPUT_GAIN;
    for (Comb& c : _combs[ch]) {
        const float y = c.buf[c.pos];
        // A one-pole lowpass inside the feedback loop, so highs fade faster with each round trip.
        c.store = y * (1.0f - _damp) + c.store * _damp;
        c.buf[c.pos] = x + c.store * _feedback;
        if (++c.pos == c.buf.size()) {
            c.pos = 0;
        }
        out += y;
    }
    for (Allpass& a : _allpasses[ch]) {
        const float b = a.buf[a.pos];
        // The delay line must be written first, because the next line overwrites the input held in
        // out.
        a.buf[a.pos] = out + b * 0.5f;
        out = b - out;
        if (++a.pos == a.buf.size()) {
            a.pos = 0;
        }
    }
    return out * WET_SCALE;
}

void Reverb::apply(Audio& audio, double mix, bool circular) {
    if (mix <= 0.0 || audio.samples.empty()) {
        return;
    }
    _clear();
    const size_t frames = audio.frames();
    const int chans = audio.channels;
    // The wet signal is kept apart because a second pass has to read the dry samples again.
    std::vector<float> wet(audio.samples.size());
    const int passes = circular ? 2 : 1;
    // The delay lines keep their contents between passes, so the second pass starts with the tail
    // of the first and overwrites its output.
    for (int pass = 0; pass < passes; ++pass) {
        for (size_t i = 0; i < frames; ++i) {
            if (chans == 2) {
                const float l = audio.samples[2 * i];
                const float r = audio.samples[2 * i + 1];
                const float mono = 0.5f * (l + r);
                wet[2 * i] = _processChannel(mono, 0);
                wet[2 * i + 1] = _processChannel(mono, 1);
            } else {
                wet[i] = _processChannel(audio.samples[i], 0);
            }
        }
    }
    const float m = static_cast<float>(mix);
    for (size_t i = 0; i < audio.samples.size(); ++i) {
        audio.samples[i] += wet[i] * m;
    }
}

} // namespace assetc::sound
