#pragma once
// The tutorial ids: the index of each tutorial's flag in the player state
// (GameState::isTutorialCompleted / setTutorialCompleted) and the argument
// of the run's startTutorial. Each is named after what it teaches.

namespace Tutorial {

inline constexpr int DIVE = 0;         // hold to dive where the ground falls away
inline constexpr int SWITCH_LAYER = 1; // tap to change to the other terrain layer
inline constexpr int CRASHES = 2;      // a crash landing costs health
inline constexpr int OBSTACLES = 3;    // a sleeping animal costs health
inline constexpr int LIVES = 4;        // a life restores health
inline constexpr int BERRIES = 5;      // berries are the game's currency
inline constexpr int FIREFLIES = 6;    // fireflies are carried into the night
inline constexpr int NIGHT = 7;        // the fireflies light the night

} // namespace Tutorial
