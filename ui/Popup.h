#pragma once
// A modal panel: a background node with the caller's content, shown and
// hidden with a pop animation.
//
// While a popup shows, every other button of its scene holds the popup's id
// as a lock id, so only the popup's own buttons react; its own buttons stay
// locked while it appears and while it vanishes. A popup shown over another
// showing popup frees its own buttons of the lower popup's lock as well. Popups of one scene need
// distinct ids, distinct too from the scene's other lock ids. A popup that
// enters a scene starts hidden (invisible, scale 0.5, opacity 0, no locks).
// Show and hide animate under action tag 0, so each cancels the other's
// remaining steps; the swing of a swinging popup runs under tag 1.
//
// Ownership as for nodes; the back node is the popup's first child. Main
// thread only.

#include <cstdint>
#include <functional>
#include <string>

#include "engine/scene/Node.h"

namespace kel {
class Button;
}

class Popup : public eng::Node {
public:
    // A popup on `back` (centred at the popup's origin; the popup's content
    // size is the back's content size times its scale). With swing set it
    // rocks gently about its vertical axis for its whole life.
    static Popup* create(eng::Node* back, std::int32_t id, bool swing);
    bool init(eng::Node* back, std::int32_t id, bool swing);

    // The standard popup: the frame "popup" sized by `sizeFactor` (see
    // initDefaultPopup), centred on the screen, with a close button at the
    // top right whose press calls onClose (which decides whether to hide the
    // popup) and plays "button_back". Sound on show: "popup".
    static Popup* createDefaultPopup(std::int32_t id, const std::function<void()>& onClose, float sizeFactor);
    // Height: min(0.8 × SCREEN_HEIGHT, sizeFactor × min(11 × UI_UNIT,
    // 0.55 × SCREEN_HEIGHT)); the close button has the same size for every
    // size factor.
    bool initDefaultPopup(std::int32_t id, const std::function<void()>& onClose, float sizeFactor);

    // Locks the scene's buttons with the id and shows the popup, popping up
    // over `duration` seconds (≤ 0: at once, and without the sound on show).
    virtual void show(float duration);
    // Hides the popup over `duration` seconds (≤ 0: at once) and then removes
    // its id from every button of the scene.
    virtual void hide(float duration);

    bool isShowing() const { return _showing; }
    std::int32_t getId() const { return _id; }
    eng::Node* getBack() const { return _back; }
    float getBackScale() const;
    // Sets the back's sprite frame when the back is a sprite; otherwise nothing.
    void setBackSpriteFrame(const std::string& name);
    // The sound played when the popup is shown with animation; empty for none.
    void setSoundOnShow(const std::string& name) { _soundOnShow = name; }
    const std::string& getSoundOnShow() const { return _soundOnShow; }
    // The close button of a standard popup (createDefaultPopup); null for
    // other popups. The popup owns it as a child.
    kel::Button* getCloseButton() const { return _closeButton; }
    // Keeps a text of the popup's own (a child placed in the popup's
    // coordinates) clear of the close button, which keeps its size whatever
    // the popup's size and so covers much of a small popup's top: a text
    // reaching under it moves left, as far as the panel's left margin, and is
    // drawn smaller only when it does not fit there either. A text clear of
    // the button, or a popup without one, is left as it is.
    void keepClearOfCloseButton(eng::Node* text) const;

    void onEnter() override;

    // The action tags of the show/hide animation and of the swing.
    static constexpr int SHOW_HIDE_ACTION_TAG = 0;
    static constexpr int SWING_ACTION_TAG = 1;

protected:
    eng::Node* _back = nullptr;
    std::int32_t _id = 0;
    std::string _soundOnShow;
    bool _showing = false;
    kel::Button* _closeButton = nullptr; // child, standard popups only

private:
    // Locks (or unlocks) with the popup's id every button below the root:
    // the popup itself when ownOnly is set, else the whole scene graph the
    // popup is in. The root itself is not visited.
    void _setUILock(bool lock, bool ownOnly);
    // Unlocks the popup's own buttons at the end of showing: of its own id and
    // of the ids of the other popups that are showing.
    void _freeOwnButtons();
    // Plays the sound on show, if any.
    void _playSoundOnShow();
};
