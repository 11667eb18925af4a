#pragma once
// Skeletons: a part drawing (one SVG whose parts are elements with ids, drawn
// in the setup pose) plus a hand-written description of bones, slots and
// animations in the drawing's units, compiled per graphics set into the
// engine's skeleton JSON, an atlas plist and one atlas page.
//
// Source description (JSON):
//   "svg": part drawing; "res": pixels per drawing unit at q3;
//   "anchor": [ax, ay], where the skeleton origin sits in the setup pose's
//     bounds (0..1 from the left and from the bottom);
//   "regionPrefix": prefix of the atlas region names;
//   "bones": [{"name", "parent", "at": [x, y] drawing point of the pivot,
//     "rotation"}] (parents first; the root's pivot is the origin);
//   "slots": [{"name", "bone", "attachment": default element id, "others":
//     [further element ids], "color"}];
//   "animations": the engine's timelines, translations in drawing units, y up.

#include <string>
#include <vector>

#include "tools/assetc/Image.h"

namespace assetc {

struct Context;
class Outputs;

// Files a skeleton source depends on (its drawing).
std::vector<std::string> skeletonInputs(const Context& context, const std::string& sourceFile);
// The setup pose composed from the default attachments, at `scale` pixels per
// drawing unit times the source's "res"; its size is the skeleton's bounds.
Image renderSkeletonSetupPose(const Context& context, const std::string& sourceFile, double scale);

void planSkeletons(const Context& context, std::vector<struct Job>& jobs);

} // namespace assetc
