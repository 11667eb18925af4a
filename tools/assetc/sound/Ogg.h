#pragma once
// OGG Vorbis in memory: encoding finished PCM, and decoding it back to check
// what a player will hear.

#include <cstdint>
#include <optional>
#include <string>

#include "tools/assetc/sound/Dsp.h"

namespace assetc::sound {

// Encodes with the VBR quality (-0.1 .. 1). The stream serial number comes
// from the title, so the same sound always gives the same bytes. Empty on
// an encoder failure.
std::string encodeOgg(const Audio& audio, double quality, const std::string& title);

// Decodes a whole stream; nothing when it is no valid OGG Vorbis.
std::optional<Audio> decodeOgg(const std::string& bytes);

} // namespace assetc::sound
