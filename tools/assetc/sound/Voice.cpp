/*
 * Turns one trigger of a layer into mono samples. renderVoice sets up an Oscillator, the filter
 * chain and the optional slow random curves, then loops over the samples: raw wave, filters, then
 * a level made of gain, envelope, tremolo and drift. Pitch, FM index and moving cutoffs are
 * refreshed once per CONTROL_STEP samples, while the level is worked out for every sample. The
 * oscillator carries its phases, noise state and string from one call to the next, so samples must
 * be drawn in order, and a plucked string must be filled by pluck() before the first next().
 */
#include "tools/assetc/sound/Voice.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace assetc::sound {

namespace {

constexpr int CONTROL_STEP = 16; // samples between updates of pitch and filters
// Floor for the release time: envelopeAt divides by it, so a layer with release 0 still gets a 2
// ms fade and no division by zero.
constexpr double MIN_RELEASE = 0.002;

// Correction that rounds off the jump of a saw or square, which would otherwise alias. `t` is the
// phase in 0..1 and `dt` the phase step per sample; only phases within one step of the wrap are
// changed. With dt = 0.01 and t = 0.005 the result is 0.5 + 0.5 - 0.25 - 1 = -0.25, so a saw at
// -0.99 becomes -0.74.
double polyBlep(double t, double dt) {
    if (t < dt) {
        t /= dt;
        return t + t - t * t - 1.0;
    }
    if (t > 1.0 - dt) {
        t = (t - 1.0) / dt;
        return t * t + t + t + 1.0;
    }
    return 0.0;
}

// How much of a decay or release is still to go, bent by the layer's curve
// exponent: `u` runs from 1 at the segment's start to 0 at its end.
double envelopeCurve(double u, double curve) {
    u = std::clamp(u, 0.0, 1.0);
    return curve == 2.0 ? u * u : std::pow(u, curve);
}

// Rounds a modulation rate to a whole number of cycles per period so that
// it joins at the loop point; unchanged without a period.
double loopSyncedRate(double rate, double period) {
    if (period <= 0.0 || rate <= 0.0) {
        return rate;
    }
    // At 5.3 Hz and a period of 2 s, 10.6 cycles become 11, so the rate is 5.5 Hz. At least one
    // cycle is kept, so a slow rate does not round to a standstill.
    return std::max(1.0, std::round(rate * period)) / period;
}

class Oscillator {
public:
    Oscillator(const LayerDef& layer, uint32_t seed) : _layer(layer), _rng(seed) {
        double norm = 0.0;
        for (double a : layer.harmonics) {
            norm += a;
        }
        // Scales the partials by the sum of their amplitudes: 1, 0.5 and 0.5 are halved, so their
        // peaks together reach 1.
        _harmonicNorm = norm > 0.0 ? 1.0 / norm : 1.0;
    }

    // Prepares a plucked string of frequency f.
    void pluck(double f) {
        // The string holds one period, rounded to whole samples. Frequencies under 20 Hz count as
        // 20, which bounds the buffer. The pitch is fixed here, as next() ignores `f` for this
        // wave.
        const double period = std::max(2.0, SAMPLE_RATE / std::max(f, 20.0) - 0.5);
        _string.assign(static_cast<size_t>(std::lround(period)), 0.0f);
        const double b = 0.15 + 0.85 * _layer.brightness;
        double lp = 0.0;
        double mean = 0.0;
        for (float& s : _string) {
            lp += b * (_rng.bipolar() - lp);
            s = static_cast<float>(lp);
            mean += lp;
        }
        // Removes the constant offset: averaging neighbours in next() does not reduce it, so it
        // would fade only through the small loss per pass.
        mean /= static_cast<double>(_string.size());
        for (float& s : _string) {
            s -= static_cast<float>(mean);
        }
        _stringPos = 0;
        _stringBlend = 0.5 - 0.4 * _layer.brightness;
    }

    // One sample at frequency f (hertz) with FM index `fmIndex`.
    double next(double f, double fmIndex) {
        const double dt = f / SAMPLE_RATE;
        double out = 0.0;
        switch (_layer.wave) {
        case Wave::Sine:
            out = _sine(_phase, f, fmIndex);
            if (_layer.detune != 0.0) {
                out = 0.5 * (out + _sine(_phase2, f, fmIndex));
            }
            break;
        case Wave::Triangle:
            out = 1.0 - 4.0 * std::fabs(_phase - 0.5);
            if (_layer.detune != 0.0) {
                out = 0.5 * (out + 1.0 - 4.0 * std::fabs(_phase2 - 0.5));
            }
            break;
        case Wave::Saw:
            out = 2.0 * _phase - 1.0 - polyBlep(_phase, dt);
            if (_layer.detune != 0.0) {
                out = 0.5 * (out + 2.0 * _phase2 - 1.0 - polyBlep(_phase2, dt));
            }
            break;
        case Wave::Square: {
            const double w = _layer.width;
            // The wave jumps up at phase 0 and down at phase w. The second correction shifts the
            // phase so that the falling edge lands on 0: with w = 0.5, phase 0.5 gives fmod(1.0,
            // 1.0) = 0.
            out = (_phase < w ? 1.0 : -1.0) + polyBlep(_phase, dt) - polyBlep(std::fmod(_phase + 1.0 - w, 1.0), dt);
            break;
        }
        case Wave::Noise: out = _rng.bipolar(); break;
        case Wave::Pink: {
            const double w = _rng.bipolar();
            _p[0] = 0.99886 * _p[0] + w * 0.0555179;
            _p[1] = 0.99332 * _p[1] + w * 0.0750759;
            _p[2] = 0.96900 * _p[2] + w * 0.1538520;
            _p[3] = 0.86650 * _p[3] + w * 0.3104856;
            _p[4] = 0.55000 * _p[4] + w * 0.5329522;
            _p[5] = -0.7616 * _p[5] - w * 0.0168980;
            // _p[6] is read before it is overwritten below, so it contributes the noise value of
            // the previous sample.
            out = (_p[0] + _p[1] + _p[2] + _p[3] + _p[4] + _p[5] + _p[6] + w * 0.5362) * 0.11;
            _p[6] = w * 0.115926;
            break;
        }
        case Wave::Brown:
            // Dividing by 1.02 pulls the running sum back towards 0, so it cannot wander off
            // without limit.
            _p[0] = (_p[0] + 0.02 * _rng.bipolar()) / 1.02;
            out = _p[0] * 3.5;
            break;
        case Wave::Crackle:
            // A chance of density / SAMPLE_RATE per sample averages `density` clicks a second. A
            // new click replaces one still fading.
            if (_rng.uniform() < _layer.density / SAMPLE_RATE) {
                _grain = (_rng.uniform() < 0.5 ? -1.0 : 1.0) * _rng.uniform(0.3, 1.0);
            }
            out = _grain * _rng.bipolar();
            _grain *= 0.972; // a grain dies within about a millisecond
            break;
        case Wave::Pluck: {
            const size_t n = _string.size();
            if (n == 0) {
                return 0.0;
            }
            const size_t j = (_stringPos + 1) % n;
            const double y = _string[_stringPos];
            const double filtered = (1.0 - _stringBlend) * y + _stringBlend * _string[j];
            // The string loses 0.15 % on each pass, and a pass takes one period, so high notes die
            // sooner: after about 440 passes, one second at 440 Hz, 0.9985^440 leaves roughly 52
            // %.
            _string[_stringPos] = static_cast<float>(filtered * 0.9985);
            _stringPos = j;
            return y;
        }
        }
        _phase += dt;
        _phase -= std::floor(_phase);
        if (_layer.detune != 0.0) {
            _phase2 += dt * std::pow(2.0, _layer.detune / 1200.0);
            _phase2 -= std::floor(_phase2);
        }
        if (_layer.fmIndex > 0.0) {
            _modPhase += dt * _layer.fmRatio;
            _modPhase -= std::floor(_modPhase);
        }
        return out;
    }

private:
    double _sine(double phase, double f, double fmIndex) const {
        double p = phase;
        if (fmIndex > 0.0) {
            p += fmIndex * std::sin(2.0 * PI * _modPhase) / (2.0 * PI);
        }
        if (_layer.harmonics.empty()) {
            return std::sin(2.0 * PI * p);
        }
        double sum = 0.0;
        for (size_t k = 0; k < _layer.harmonics.size(); ++k) {
            const double n = static_cast<double>(k + 1);
            // Partials this high would alias. _harmonicNorm still counts them, so the remaining
            // ones are not made louder.
            if (n * f >= SAMPLE_RATE * 0.45) {
                break;
            }
            sum += _layer.harmonics[k] * std::sin(2.0 * PI * p * n);
        }
        return sum * _harmonicNorm;
    }

    const LayerDef& _layer;
    Random _rng;
    double _phase = 0.0, _phase2 = 0.37, _modPhase = 0.0;
    double _p[7] = {0, 0, 0, 0, 0, 0, 0};
    double _grain = 0.0;
    double _harmonicNorm = 1.0;
    std::vector<float> _string;
    size_t _stringPos = 0;
    double _stringBlend = 0.5;
};

} // namespace

// The release occupies the end of the voice and starts from whatever level was reached at `gate`,
// so a voice cut off during its attack or decay does not jump. With length 1, release 0.2 and
// curve 2, the gate is 0.8, and at t = 0.9 a quarter of the held level is left.
double envelopeAt(const LayerDef& layer, double t, double length) {
    const double release = std::max(layer.release, MIN_RELEASE);
    const double gate = std::max(0.0, length - release);
    auto held = [&](double u) {
        if (u < layer.attack) {
            return u / layer.attack;
        }
        const double d = u - layer.attack;
        if (layer.decay > 0.0) {
            if (d < layer.decay) {
                return layer.sustain + (1.0 - layer.sustain) * envelopeCurve(1.0 - d / layer.decay, layer.curve);
            }
            return layer.sustain;
        }
        // Without a decay the level stays at 1 and `sustain` has no effect.
        return 1.0;
    };
    if (t <= gate) {
        return held(t);
    }
    return held(gate) * envelopeCurve(1.0 - (t - gate) / release, layer.curve);
}

std::vector<float> renderVoice(const LayerDef& layer, const Trigger& trigger) {
    const size_t n = static_cast<size_t>(std::max(0.0, std::round(trigger.length * SAMPLE_RATE)));
    std::vector<float> out(n, 0.0f);
    if (n == 0) {
        return out;
    }
    Oscillator osc(layer, trigger.seed);
    // In a ratio layer a freq of 2 on a 220 Hz note gives 440 Hz; other layers ignore baseFreq.
    const double freqScale = trigger.pitch * (layer.ratio ? trigger.baseFreq : 1.0);
    if (layer.wave == Wave::Pluck) {
        osc.pluck(layer.freq.at(0.0, trigger.length) * freqScale);
    }

    std::vector<Biquad> filters(layer.filters.size());
    bool modulatedFilters = layer.wobbleOctaves > 0.0;
    for (const FilterDef& f : layer.filters) {
        modulatedFilters = modulatedFilters || f.cutoff.gliding;
    }
    std::unique_ptr<SmoothRandom> wobble;
    if (layer.wobbleOctaves > 0.0) {
        wobble =
            std::make_unique<SmoothRandom>(layer.wobbleRate, trigger.length, trigger.period, mixSeed(trigger.seed, 11));
    }
    std::unique_ptr<SmoothRandom> drift;
    if (layer.driftDepth > 0.0) {
        drift =
            std::make_unique<SmoothRandom>(layer.driftRate, trigger.length, trigger.period, mixSeed(trigger.seed, 23));
    }
    const double vibRate = loopSyncedRate(layer.vibratoRate, trigger.period);
    const double tremRate = loopSyncedRate(layer.tremoloRate, trigger.period);
    const double gain = trigger.gain * dbToGain(layer.gainDb);
    const double nyquistGuard = SAMPLE_RATE * 0.45;

    auto updateFilters = [&](double t) {
        const double w = wobble ? std::pow(2.0, layer.wobbleOctaves * (2.0 * wobble->at(t) - 1.0)) : 1.0;
        for (size_t k = 0; k < filters.size(); ++k) {
            const FilterDef& f = layer.filters[k];
            const Biquad::Type type = f.type == FilterType::Lowpass    ? Biquad::Type::Lowpass
                                      : f.type == FilterType::Highpass ? Biquad::Type::Highpass
                                                                       : Biquad::Type::Bandpass;
            filters[k].set(type, f.cutoff.at(t, trigger.length) * w, f.q);
        }
    };
    // Filters without a glide or wobble get their coefficients just this once.
    updateFilters(0.0);

    double f = 0.0;
    double fmIndex = layer.fmIndex;
    for (size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / SAMPLE_RATE;
        if (i % CONTROL_STEP == 0) {
            f = layer.freq.at(t, trigger.length) * freqScale;
            if (layer.vibratoDepth > 0.0) {
                f *= std::pow(2.0, layer.vibratoDepth / 12.0 * std::sin(2.0 * PI * vibRate * t));
            }
            f = std::min(f, nyquistGuard);
            if (layer.fmIndex > 0.0 && layer.fmDecay > 0.0) {
                fmIndex = layer.fmIndex * std::exp(-t / layer.fmDecay);
            }
            if (modulatedFilters && i > 0) {
                updateFilters(t);
            }
        }
        // Filtering comes before the envelope, so the ringing of the filters is faded out along
        // with the wave.
        double s = osc.next(f, fmIndex);
        for (Biquad& bq : filters) {
            s = bq.process(static_cast<float>(s));
        }
        double level = gain;
        if (trigger.envelope) {
            level *= envelopeAt(layer, t, trigger.length);
        }
        if (layer.tremoloDepth > 0.0) {
            // Starts at full level and dips to 1 - depth: a depth of 0.4 swings between 1 and 0.6.
            level *= 1.0 - layer.tremoloDepth * (0.5 - 0.5 * std::cos(2.0 * PI * tremRate * t));
        }
        if (drift) {
            level *= 1.0 - layer.driftDepth * drift->at(t);
        }
        out[i] = static_cast<float>(s * level);
    }
    return out;
}

} // namespace assetc::sound
