#pragma once
// Renders a sound recipe (an effect or an ambience) to finished PCM.

#include "tools/assetc/sound/Dsp.h"
#include "tools/assetc/sound/Recipe.h"

namespace assetc::sound {

// The sound, exactly `sound.length` seconds long (rounded to samples),
// levelled and, unless it loops, faded at both ends. A looping sound is one
// seamless period: every voice that runs past the end continues at the start.
Audio renderSound(const SoundDef& sound);

// True for a layer that sounds through a whole loop (no start time, length,
// repeats or scatter): it is rendered as a continuous bed.
bool isLoopBed(const LayerDef& layer);

} // namespace assetc::sound
