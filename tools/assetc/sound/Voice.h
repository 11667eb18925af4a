#pragma once
// Renders one trigger of a layer: oscillator or noise source, pitch glide,
// vibrato, FM, envelope, tremolo, drift and filters, into a mono buffer.

#include <cstdint>
#include <vector>

#include "tools/assetc/sound/Dsp.h"
#include "tools/assetc/sound/Recipe.h"

namespace assetc::sound {

struct Trigger {
    double length = 0.0;   // seconds the voice sounds, release included
    double baseFreq = 0.0; // the note's frequency (patch layers with ratio)
    double pitch = 1.0;    // frequency multiplier (variants, spreads)
    double gain = 1.0;     // linear
    uint32_t seed = 1;
    // Continuous layers of loops: no envelope, and slow modulations repeat
    // after `period` seconds so the loop joins. 0 for ordinary voices.
    double period = 0.0;
    bool envelope = true;
};

// The voice's samples, `trigger.length` seconds long (plus nothing: the
// release ends inside that length).
std::vector<float> renderVoice(const LayerDef& layer, const Trigger& trigger);

// Envelope level `t` seconds into a voice of `length` seconds.
double envelopeAt(const LayerDef& layer, double t, double length);

} // namespace assetc::sound
