/*
 * Lays out three foot buttons on the standard popup and wires their clicks. init builds the base
 * popup first, because button sizes and places are shares of its content size. The menu and
 * continue buttons call the caller's handler and then play a click; the sound button changes the
 * stored setting, the engine's muting and its own picture.
 */
#include "game/PausePopup.h"

#include "core/GameState.h"
#include "engine/base/Ref.h"
#include "engine/sprite/Sprite.h"
#include "game/Hud.h"
#include "kel/Button.h"
#include "sound/SoundEngine.h"

PausePopup* PausePopup::create(const Actions& actions) { return eng::createAutoreleased<PausePopup>(actions); }

bool PausePopup::init(const Actions& actions) {
    if (!initDefaultPopup(ID, actions.close, 1.1f)) return false;
    if (_closeButton) _closeButton->setAutomationName("pause.close");
    const std::function<void()> toMenu = actions.toMenu, resume = actions.resume;
    _toMenu = _addButton("pause.menu", "button_to_menu", 0.23f, 0.08f, 0.68f, [toMenu] {
        if (toMenu) toMenu();
        SoundEngine::play("button_back");
    });
    // Touch zones are shares of the button's size. At full width the two neighbours would overlap,
    // since 0.115 + 0.14 is more than the 0.23 between their centres; cut to 0.4 on the facing
    // sides they reach 0.092 + 0.112 = 0.204.
    _toMenu->setTouchZone(-0.5f, 0.4f, -0.5f, 0.5f);
    _continue = _addButton("pause.resume", "button_continue", 0.28f, 0.31f, 0.62f, [resume] {
        if (resume) resume();
        SoundEngine::play("button_normal");
    });
    _continue->setTouchZone(-0.4f, 0.5f, -0.5f, 0.5f);
    _sound = _addButton("pause.sound", soundFrameName(), 0.23f, -0.33f, 0.68f, [this] { _toggleSound(); });
    return true;
}

kel::Button* PausePopup::_addButton(const std::string& name, const std::string& frame, float width, float x,
                                    float heightFactor, const std::function<void()>& action) {
    const eng::Size& popup = getContentSize();
    kel::Button* button = Hud::createButton(frame, width * popup.width, action);
    button->setAutomationName(name);
    button->setPosition(x * popup.width, -0.49f * popup.height + heightFactor * button->getContentSize().height);
    addChild(button);
    return button;
}

kel::Button* PausePopup::getButton(const std::string& name) const {
    if (name == "to_menu") return _toMenu;
    if (name == "continue") return _continue;
    if (name == "sound") return _sound;
    return nullptr;
}

std::string PausePopup::soundFrameName() {
    return std::string("button_sound_") + (GameState::areSoundsOn() ? "on" : "off");
}

void PausePopup::_toggleSound() {
    // The setting is stored before soundFrameName reads it, and the muting changes before the
    // click plays, so switching on is heard and switching off is silent.
    const bool on = !GameState::areSoundsOn();
    GameState::setSoundsOn(on);
    SoundEngine::setMuted(!on);
    // The picture is the sprite inside the button's wobbling content.
    if (!_sound->getContent()->getChildren().empty()) {
        if (auto* sprite = dynamic_cast<eng::Sprite*>(_sound->getContent()->getChildren().front())) {
            sprite->setSpriteFrame(soundFrameName());
        }
    }
    SoundEngine::play("button_normal");
}
