#pragma once
// The physics groups of a run's bodies. The scene's contact handler passes
// every contact that involves the character to it and lets the others be;
// the character tells by the other body's group what it touched.

namespace ContactGroup {

inline constexpr int CHARACTER = 0;
inline constexpr int GROUND = 1; // the edge chain of the character's terrain layer
inline constexpr int OBSTACLE = 2;
inline constexpr int ITEM = 3;

} // namespace ContactGroup
