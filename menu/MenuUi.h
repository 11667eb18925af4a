#pragma once
// Small builders shared by the menu scene, the shop and the settings panel:
// texts by key, sprite scaling, the press behaviour of the menu's buttons and
// the usual button content (a sprite of a given width in a tween node). Main
// thread only.

#include <string>

#include "engine/base/Types.h"
#include "kel/Button.h"
#include "ui/FastLabel.h"

class Popup;
namespace eng {
class Sprite;
}
namespace kel {
class TweenNode;
}

class MenuUi {
public:
    MenuUi() = delete;

    // The font of every text of the menu.
    static constexpr const char* FONT = "fonts/font.ttf";
    // The colour of text on the light cards of the shop's items and the
    // popups, where white would not read (the run's quest panel uses it too).
    static eng::Color4B ink() { return eng::Color4B(86, 58, 38, 255); }

    // LOCALE's text of the key, empty when the key is missing.
    static const std::string& text(const std::string& key);

    // The scale that makes `size` as long as `target` (1 for an empty size).
    static float scaleTo(float target, float size);

    // A label of the menu's font whose glyphs are `size` high.
    static FastLabel* label(const std::string& content, FastLabel::FontResolution resolution,
                            FastLabel::OutlineSize outline, float size);

    // A centred text of glyphs `size` high in ink at height `y` on the popup's
    // card, added to the popup and kept clear of its close button.
    static FastLabel* cardText(Popup* popup, const std::string& content, float size, float y);

    // SCALE feedback over 0.1 s down to `scale`.
    static kel::Button::PressBehaviour scaleBehaviour(float scale);

    // A tween node with cascading opacity holding the frame scaled to `width`;
    // its content size is the sprite's scaled size. With `wobble` above 0 it
    // breathes (period 2 s, down to that scale). The sprite is returned through
    // `sprite` when asked.
    static kel::TweenNode* spriteContent(const std::string& frame, float width, float wobble,
                                         eng::Sprite** sprite = nullptr);

    // A button around `content` with the menu's feedback (SCALE, 0.1 s,
    // `pressedScale`), at a fixed touch priority, carrying an automation name.
    static kel::Button* button(const kel::Button::Callback& callback, eng::Node* content, float pressedScale,
                               std::int32_t priority, const std::string& automationName);
};
