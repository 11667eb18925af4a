/*
 * Defines the white and black constants that Types.h only declares.
 */
#include "engine/base/Types.h"

namespace eng {

const Color3B Color3B::WHITE{255, 255, 255};
const Color3B Color3B::BLACK{0, 0, 0};
const Color4B Color4B::WHITE{255, 255, 255, 255};
const Color4B Color4B::BLACK{0, 0, 0, 255};

} // namespace eng
