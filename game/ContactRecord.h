#pragma once
// What one contact of the character did to the run beyond the character
// itself: an animal hit (dodged or not) or an item collected. The character
// makes it inside the physics callback, where it answers at once whether the
// bodies collide and applies its own effects (health, crash, animations,
// sounds, the item's and the animal's reactions); the scene handles the
// record after the physics step: the run's statistics, the quests and the
// tutorial the contact starts.

#include <string>

struct ContactRecord {
    enum class Kind {
        OBSTACLE_HIT,   // an animal was hit for the first time
        ITEM_COLLECTED, // an item was collected
    };
    Kind kind = Kind::OBSTACLE_HIT;
    // The animal ("bear", "boar", "wolf") or item ("firefly", "life", "berry").
    std::string type;
    // What it did to the health: the damage of a hit as a negative number
    // (0 when dodged or spared), the health a life gave back.
    int healthChange = 0;
};
