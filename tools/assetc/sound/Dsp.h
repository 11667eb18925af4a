#pragma once
// Small signal-processing pieces for the sound compiler: a seeded random
// source, smooth random curves, biquad filters and a stereo room reverb.
// Everything works on float samples at SAMPLE_RATE; nothing allocates per
// sample.

#include <cmath>
#include <cstdint>
#include <vector>

namespace assetc::sound {

constexpr int SAMPLE_RATE = 44100;
constexpr double PI = 3.14159265358979323846;

// PCM at SAMPLE_RATE, interleaved when stereo.
struct Audio {
    int channels = 1;
    std::vector<float> samples;

    size_t frames() const { return channels > 0 ? samples.size() / static_cast<size_t>(channels) : 0; }
    double seconds() const { return static_cast<double>(frames()) / SAMPLE_RATE; }
};

inline double dbToGain(double db) { return std::pow(10.0, db / 20.0); }

// Mixes seeds into one well-spread value (for per-layer, per-note streams).
uint32_t mixSeed(uint32_t a, uint32_t b, uint32_t c = 0);

// xorshift-based generator: deterministic for a seed on every machine.
class Random {
public:
    explicit Random(uint32_t seed);
    uint32_t next();
    double uniform();                                  // [0, 1)
    double uniform(double lo, double hi);              // [lo, hi)
    double bipolar() { return uniform() * 2.0 - 1.0; } // [-1, 1)
    int below(int n);                                  // 0 .. n-1

private:
    uint64_t _state;
};

// A smooth random curve in [0, 1] with `rate` new points per second,
// cosine-interpolated. With a period it repeats exactly after that many
// seconds (the point count is rounded to fit), so loops stay seamless.
class SmoothRandom {
public:
    SmoothRandom(double rate, double length, double period, uint32_t seed);
    double at(double t) const;

private:
    std::vector<double> _points;
    double _rate;
    bool _cyclic;
};

// RBJ biquad filter, transposed direct form II.
class Biquad {
public:
    enum class Type { Lowpass, Highpass, Bandpass };
    void set(Type type, double cutoff, double q);
    float process(float x) {
        const double y = _b0 * x + _z1;
        _z1 = _b1 * x - _a1 * y + _z2;
        _z2 = _b2 * x - _a2 * y;
        return static_cast<float>(y);
    }
    void reset() { _z1 = _z2 = 0.0; }

private:
    double _b0 = 1, _b1 = 0, _b2 = 0, _a1 = 0, _a2 = 0;
    double _z1 = 0, _z2 = 0;
};

// A stereo room after the classic parallel-comb and series-allpass design.
// `size` 0..1 sets the decay, `damping` 0..1 how fast highs die away.
class Reverb {
public:
    Reverb(double size, double damping);
    // Adds the wet signal times `mix` to the buffer in place (1 or 2
    // channels). With `circular` the buffer is treated as one period of a
    // loop: the room is run over it twice and the second, settled pass is
    // kept, so the tail of the end rings on into the start.
    void apply(Audio& audio, double mix, bool circular);

private:
    struct Comb {
        std::vector<float> buf;
        size_t pos = 0;
        float store = 0;
    };
    struct Allpass {
        std::vector<float> buf;
        size_t pos = 0;
    };
    float _processChannel(float in, int ch);
    void _clear();

    std::vector<Comb> _combs[2];
    std::vector<Allpass> _allpasses[2];
    float _feedback;
    float _damp;
};

} // namespace assetc::sound
