#pragma once
// The popup of a paused run: the standard popup (id 0, 1.1 times the base
// size) with the quest panel (QuestPanel) and three buttons along its foot:
// the sound switch at the left, "to the menu" and "continue" at the right.
//
// The run decides what closing, leaving and continuing mean; the popup plays
// the buttons' sounds and switches the sound itself (the player state, the
// sound engine's muting and the button's picture). Its id is also the lock
// it puts on the scene's buttons while it shows. Main thread only.

#include <functional>
#include <string>

#include "ui/Popup.h"

class PausePopup : public Popup {
public:
    static constexpr int ID = 0;

    struct Actions {
        std::function<void()> close;  // the close button
        std::function<void()> toMenu; // "to_menu"
        std::function<void()> resume; // "continue"
    };

    // A new autoreleased popup, or null.
    static PausePopup* create(const Actions& actions);
    bool init(const Actions& actions);

    // The button of that name: "to_menu", "continue" or "sound"; null for
    // any other.
    kel::Button* getButton(const std::string& name) const;

    // The sound button's frame for the current sound setting.
    static std::string soundFrameName();

    // Use create().
    PausePopup() = default;

private:
    kel::Button* _addButton(const std::string& name, const std::string& frame, float width, float x, float heightFactor,
                            const std::function<void()>& action);
    void _toggleSound();

    kel::Button* _toMenu = nullptr;
    kel::Button* _continue = nullptr;
    kel::Button* _sound = nullptr;
};
