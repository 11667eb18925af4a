/*
 * Builds a popup whose toggles keep no state of their own: a press reads the setting from
 * GameState, writes the opposite and then picks the sprite frame that matches. init stacks the
 * rows at fractions of the card's size, and each toggle is placed from the label end that
 * _addRowLabel returns. Frame names are joined from a prefix and the stored state, once when a
 * toggle is built and again when it is pressed, so both spellings must agree. The legal links come
 * from a static method and need no panel.
 */
#include "menu/SettingsPanel.h"

#include <algorithm>
#include <cmath>

#include "core/GameState.h"
#include "core/Util.h"
#include "engine/sprite/Sprite.h"
#include "engine/sprite/SpriteFrame.h"
#include "engine/sprite/SpriteFrameCache.h"
#include "kel/Button.h"
#include "kel/Globals.h"
#include "kel/Settings.h"
#include "kel/StringUtils.h"
#include "kel/TweenNode.h"
#include "menu/MenuScene.h"
#include "menu/MenuUi.h"
#include "services/PlatformBridge.h"
#include "sound/SoundEngine.h"
#include "ui/FastLabel.h"
#include "ui/Slider.h"

namespace {

// The rows' heights, fractions of the panel's height.
constexpr float TUTORIALS_Y = 0.35f, RADAR_Y = 0.23f, FRIENDS_Y = 0.11f, QUALITY_Y = -0.01f, SOUND_Y = -0.23f;
constexpr float LABEL_X = -0.42f;

// The ending of a toggle's frame name: "button_radar_" with true gives "button_radar_on". Artwork
// is needed under both endings.
const char* onOff(bool on) { return on ? "on" : "off"; }

// `name` serves as the tail of both the text key ("menu_legal") and the automation name
// ("settings.link.legal"). `path` is appended to the site's address as it stands, so it brings its
// own slash.
struct LegalLink {
    const char* name;
    const char* path;
    float x; // fraction of the screen's width
};
constexpr LegalLink LEGAL_LINKS[] = {
    {"general_terms", "/terms", 0.2f}, {"legal", "/imprint", 0.5f}, {"privacy", "/mprivacy", 0.8f}};

} // namespace

SettingsPanel* SettingsPanel::create(const std::function<void()>& onClose) {
    return eng::createAutoreleased<SettingsPanel>(onClose);
}

bool SettingsPanel::init(const std::function<void()>& onClose) {
    // Goes first because every position below is a fraction of the content size the popup has
    // after this call.
    if (!initDefaultPopup(MenuScene::SETTINGS_POPUP_ID, onClose, 1.7f)) return false;
    if (_closeButton) _closeButton->setAutomationName("settings.close");
    const float pw = getContentSize().width, ph = getContentSize().height;
    const float x = LABEL_X * pw;

    _tutorials = _addToggle(
        "checkbox_" + tutorialsState(), _addRowLabel("setting_tutorial", x, TUTORIALS_Y * ph), TUTORIALS_Y * ph,
        [this] { _onTutorials(); }, "settings.tutorials");
    _radar = _addToggle(
        std::string("button_radar_") + onOff(GameState::isRadarOn()), _addRowLabel("setting_radar", x, RADAR_Y * ph),
        RADAR_Y * ph, [this] { _onRadar(); }, "settings.radar");
    _friends = _addToggle(
        std::string("button_show_friends_") + onOff(GameState::isShowFriendsOn()),
        _addRowLabel("setting_show_friends", x, FRIENDS_Y * ph), FRIENDS_Y * ph, [this] { _onFriends(); },
        "settings.friends");
    _sound = _addToggle(
        std::string("button_sound_") + onOff(GameState::areSoundsOn()), _addRowLabel("setting_sound", x, SOUND_Y * ph),
        SOUND_Y * ph, [this] { _onSound(); }, "settings.sound");
    // The upper part of the sound toggle takes no touch: it is meant for the
    // slider above.
    _sound->setTouchZone(-0.5f, 0.5f, -0.5f, 0.3f);

    _addRowLabel("setting_graphics_quality", x, QUALITY_Y * ph);
    _qualitySlider = Slider::create(30, 90, 20);
    const float sliderWidth = _qualitySlider->getContentSize().width;
    _qualitySlider->setScale(MenuUi::scaleTo(0.56f * pw, sliderWidth));
    // The slider is 0.56 of the panel wide after scaling, so its position lies 0.51 * 0.56 = 0.286
    // panel widths right of the labels' left edge, at about -0.134. That leaves room for the
    // percentage at 0.25.
    _qualitySlider->setPosition(x + sliderWidth * 0.51f * _qualitySlider->getScale(), QUALITY_Y * ph - 0.095f * ph);
    _qualitySlider->getHandle()->setAutomationName("settings.quality");
    addChild(_qualitySlider);
    _qualityLabel = FastLabel::create("", MenuUi::FONT, FastLabel::LOW, FastLabel::NONE);
    _qualityLabel->setScale(MenuUi::scaleTo(0.03f * pw, _qualityLabel->getFontSize()));
    _qualityLabel->setTextColor(MenuUi::ink());
    _qualityLabel->setPosition(0.25f * pw, _qualitySlider->getPositionY() + 0.01f * ph);
    addChild(_qualityLabel);
    // The label exists and the callback is set before the first value goes in, because _onQuality
    // writes to the label.
    _qualitySlider->setOnChangeValueCallback([this](int value) { _onQuality(value); });
    // Rounded, not cut off, so that a product a hair under 70 still gives the slider's step 70.
    _qualitySlider->setValue(static_cast<int>(std::lround(GameState::getGraphicsQuality() * 100.0f)));
    return true;
}

float SettingsPanel::_addRowLabel(const std::string& key, float x, float y) {
    FastLabel* label = FastLabel::create(MenuUi::text(key), MenuUi::FONT, FastLabel::LOW, FastLabel::NONE);
    label->setScale(MenuUi::scaleTo(0.03f * getContentSize().width, label->getFontSize()));
    label->setTextColor(MenuUi::ink());
    label->setAnchorPoint({0, 0.5f});
    label->setPosition(x, y);
    addChild(label);
    // The content size is unscaled, so the scale has to be multiplied in to get the end in panel
    // coordinates.
    return x + label->getContentSize().width * label->getScale();
}

kel::Button* SettingsPanel::_addToggle(const std::string& frame, float labelEnd, float y,
                                       const std::function<void()>& callback, const std::string& automationName) {
    // About a seventh of the panel wide, but no taller than a tenth of it,
    // so that round controls keep their rows apart.
    const eng::Size& panel = getContentSize();
    float width = 0.145f * panel.width;
    if (eng::SpriteFrame* shown = eng::SpriteFrameCache::getInstance()->getSpriteFrameByName(frame)) {
        // Capping the height at 0.1 of the panel means capping the width at that height times the
        // frame's aspect. On a panel of 1000 x 1200 a square frame gets min(145, 120) = 120, a
        // frame twice as wide as high min(145, 240) = 145. An unknown or empty frame keeps the
        // plain 0.145.
        const eng::Size& size = shown->getOriginalSize();
        if (size.width > 0 && size.height > 0) width = std::min(width, 0.1f * panel.height * size.width / size.height);
    }
    kel::TweenNode* content = MenuUi::spriteContent(frame, width, 0.975f);
    kel::Button* toggle = MenuUi::button(callback, content, 0.975f, 1, automationName);
    // At 0.65 of its width from the label's end, a centred toggle leaves a gap of 0.15 of its
    // width.
    toggle->setPosition(labelEnd + 0.65f * toggle->getContentSize().width, y);
    addChild(toggle);
    return toggle;
}

// Swaps the picture only. The scale worked out in _addToggle stays, so the frames of one toggle
// should share a size.
void SettingsPanel::_showFrame(kel::Button* button, const std::string& frame) {
    // The toggle's content holds its one sprite.
    if (auto* sprite = dynamic_cast<eng::Sprite*>(button->getContent()->getChildren().front())) {
        sprite->setSpriteFrame(frame);
    }
}

eng::Node* SettingsPanel::createLegalLinks() {
    const float w = static_cast<float>(SCREEN_WIDTH), u = static_cast<float>(UI_UNIT);
    eng::Node* links = eng::Node::create();
    links->setCascadeOpacityEnabled(true);
    for (const LegalLink& link : LEGAL_LINKS) {
        kel::TweenNode* content = kel::TweenNode::create();
        content->setCascadeOpacityEnabled(true);
        // Boxes 0.25 of the screen wide around centres 0.3 apart leave 0.05 between neighbours, so
        // the links do not overlap: the first spans 0.075 to 0.325, the second starts at 0.375.
        content->setContentSize(eng::Size(0.25f * w, 2.5f * u));
        FastLabel* label = FastLabel::create(MenuUi::text(std::string("menu_") + link.name), MenuUi::FONT,
                                             FastLabel::LOW, FastLabel::THIN);
        label->setScale(MenuUi::scaleTo(0.6f * u, label->getFontSize()));
        label->setTextColor(eng::Color4B(255, 255, 255, 128));
        label->setOutlineColor(eng::Color4B(64, 64, 64, 128));
        content->addChild(label);
        Util::bindWobbleAnimation(content, 2, 0.975f);
        const std::string path = link.path;
        kel::Button* button = MenuUi::button(
            [path] {
                // The address is read at the press, not when the button is built, so a setting
                // that arrives later still counts.
                const std::string& site = kel::Settings::getWebSiteUrl();
                if (!site.empty()) PlatformBridge::openUrl(site + path);
            },
            content, 0.975f, 1, std::string("settings.link.") + link.name);
        button->setPosition(link.x * w, 1.25f * u);
        button->lock(MenuScene::LOCK_LEGAL_LINKS_HIDDEN);
        button->setOpacity(0);
        links->addChild(button);
    }
    return links;
}

std::string SettingsPanel::tutorialsState() {
    int completed = 0;
    for (int i = 0; i < GameState::NUM_TUTORIALS; ++i) completed += GameState::isTutorialCompleted(i) ? 1 : 0;
    if (completed == GameState::NUM_TUTORIALS) return "unchecked";
    return completed == 0 ? "checked" : "semichecked";
}

// --- The controls --------------------------------------------------------------------------------------------

void SettingsPanel::_onTutorials() {
    // "semichecked" falls into the other branch, so a partly played set is first reset to
    // "checked" and only the next press completes it.
    if (tutorialsState() == "checked") {
        for (int i = 0; i < GameState::NUM_TUTORIALS; ++i) GameState::setTutorialCompleted(i, true);
        SoundEngine::play("button_alt", false, 1.0f);
    } else {
        for (int i = 0; i < GameState::NUM_TUTORIALS; ++i) GameState::setTutorialCompleted(i, false);
        for (int slot = 0; slot < GameState::NUM_QUEST_SLOTS; ++slot) GameState::setQuestData(slot, "", 0, 0);
        SoundEngine::play("button_normal", false, 1.0f);
    }
    // The state is worked out again from what was just stored, so the box cannot drift from the
    // player state.
    _showFrame(_tutorials, "checkbox_" + tutorialsState());
}

void SettingsPanel::_onRadar() {
    const bool on = !GameState::isRadarOn();
    GameState::setRadarOn(on);
    _showFrame(_radar, std::string("button_radar_") + onOff(on));
    SoundEngine::play(on ? "button_normal" : "button_alt", false, 1.0f);
}

void SettingsPanel::_onFriends() {
    const bool on = !GameState::isShowFriendsOn();
    GameState::setShowFriendsOn(on);
    _showFrame(_friends, std::string("button_show_friends_") + onOff(on));
    SoundEngine::play(on ? "button_normal" : "button_alt", false, 1.0f);
}

void SettingsPanel::_onSound() {
    const bool on = !GameState::areSoundsOn();
    GameState::setSoundsOn(on);
    // Comes before the sound below: in the other order the click would be swallowed when switching
    // on and heard when switching off.
    SoundEngine::setMuted(!on);
    _showFrame(_sound, std::string("button_sound_") + onOff(on));
    // Heard only when the sound came on.
    SoundEngine::play("button_normal", false, 1.0f);
}

void SettingsPanel::_onQuality(int value) {
    // Only the text is shifted by 10. The slider's 70 reads "80%" but is stored as 0.7, which init
    // turns back into 70.
    _qualityLabel->setText(kel::intToString(value + 10) + "%");
    GameState::setGraphicsQuality(static_cast<float>(value) / 100.0f);
}
