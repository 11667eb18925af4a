#pragma once
// What a particle system emits, read from a plist dictionary (our format;
// the asset compiler writes it, e.g. "graphics/spring_particles.plist").
//
// Keys (default in brackets when missing):
//   "maxParticles" integer, live particles at most [100], 0 to MAX_PARTICLES;
//   "duration" real seconds of emission, negative (−1) = forever [−1];
//   "emissionRate" real particles per second [maxParticles ÷ life; 0 when
//       life is 0];
//   "life", "lifeVariance" reals, seconds [1, 0];
//   "angle", "angleVariance" reals, degrees, 0 = +x, counter-clockwise [90, 0];
//   "speed", "speedVariance" reals, pixels per second [100, 0];
//   "gravityX", "gravityY" reals, pixels per second² [0, 0];
//   "radialAccel", "radialAccelVariance", "tangentialAccel",
//       "tangentialAccelVariance" reals, pixels per second², away from and
//       counter-clockwise around the system's origin [0];
//   "startColor", "startColorVariance", "endColor", "endColorVariance": arrays
//       of four reals r, g, b, a in 0..1 [white opaque, 0, white transparent, 0];
//   "startSize", "startSizeVariance", "endSize", "endSizeVariance" reals,
//       pixels (the longer side of the particle's image); endSize −1 = the
//       start size [16, 0, −1, 0];
//   "positionVarianceX", "positionVarianceY" reals, pixels [0, 0];
//   "rotationStart", "rotationStartVariance", "rotationEnd",
//       "rotationEndVariance" reals, degrees clockwise like node rotation [0];
//   "texture" string: a sprite frame name (looked up in the frame cache
//       first) or an image file path; "" = a soft white dot [""];
//   "additive" bool, additive blending [false].
// Variances are ± uniform around the value. Results are clamped where they
// must be: lives and sizes at 0, colour channels to 0..1.
//
// Malformed: a key of the wrong type (a number that is no finite number, a
// colour that is not four numbers, a count out of range) fails the whole
// description; unknown keys are ignored.

#include <string>

#include "engine/base/Types.h"
#include "engine/base/Value.h"

namespace eng {

struct ParticleDescription {
    static constexpr int MAX_PARTICLES = 10000;

    int maxParticles = 100;
    float duration = -1;
    float emissionRate = 100;
    float life = 1, lifeVariance = 0;
    float angle = 90, angleVariance = 0;
    float speed = 100, speedVariance = 0;
    Vec2 gravity{0, 0};
    float radialAccel = 0, radialAccelVariance = 0;
    float tangentialAccel = 0, tangentialAccelVariance = 0;
    Color4F startColor{1, 1, 1, 1}, startColorVariance{0, 0, 0, 0};
    Color4F endColor{1, 1, 1, 0}, endColorVariance{0, 0, 0, 0};
    float startSize = 16, startSizeVariance = 0;
    float endSize = -1, endSizeVariance = 0;
    Vec2 positionVariance{0, 0};
    float rotationStart = 0, rotationStartVariance = 0;
    float rotationEnd = 0, rotationEndVariance = 0;
    std::string texture;
    bool additive = false;

    // Reads a description over the defaults. False with `error` naming the
    // first bad key; `out` is then left at the defaults.
    static bool fromValueMap(const ValueMap& map, ParticleDescription& out, std::string& error);
};

} // namespace eng
