#pragma once
// The bouncing marker that tells the player an upgrade is affordable: the
// frame "button_marker", 0.07 × SCREEN_WIDTH wide, squashing and hopping
// forever, faded in and out by show and hide. It sits on the menu's shop
// button and on the shop's items, and the results popup shows it too.
//
// The content size is the sprite's size at its base scale; the sprite
// stands on the marker's origin (anchored at its bottom centre), and the
// marker passes its opacity down to it. Ownership as for nodes; main thread
// only.

#include "engine/scene/Node.h"

namespace eng {
class Sprite;
}

class InfoMarker : public eng::Node {
public:
    static InfoMarker* create();
    bool init() override;

    // Fades the marker in (or out) over 0.2 s, or sets it at once when not
    // animated. The fade runs under action tag 0 of the sprite, so a later
    // call replaces an unfinished one.
    void show(bool animated);
    void hide(bool animated);
    // Whether the last call was show.
    bool isShown() const { return _shown; }

    eng::Sprite* getSprite() const { return _sprite; }

private:
    void _fadeTo(std::uint8_t opacity, bool animated);

    eng::Sprite* _sprite = nullptr; // child
    bool _shown = true;
};
