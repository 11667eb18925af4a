#pragma once
// The settings panel: the menu's default popup (MenuScene::SETTINGS_POPUP_ID)
// opened and closed with the settings button, with five rows — replaying
// the tutorials (a checkbox), the radar, showing friends on the track, the
// graphics quality (a slider from 30 to 90 in steps of 20, shown as 40 % to
// 100 %) and the sound. Every change is written to the player state at once;
// the sound engine mutes or unmutes at once, the rest takes effect in the
// next run.
//
// The tutorials checkbox shows what the next runs will do: "checked" when no
// tutorial is completed (they will all be shown), "unchecked" when all are,
// "semichecked" otherwise. Pressing a checked box completes all tutorials;
// pressing any other state brings them all back and empties both quest
// slots, so the quests start afresh with the tutorials.
//
// The three legal links (terms, imprint, privacy: the maker's web-site
// setting plus "/terms", "/imprint", "/mprivacy") are buttons under a node of
// their own that the scene keeps beside its layers; they start transparent
// and locked (MenuScene::LOCK_LEGAL_LINKS_HIDDEN), and the scene pops them in
// while the panel shows. Without a web-site setting they open nothing.
//
// Automation names: "settings.tutorials", "settings.radar",
// "settings.friends", "settings.quality" (the slider's handle),
// "settings.sound", "settings.close", and "settings.link.general_terms",
// "settings.link.legal", "settings.link.privacy".
//
// Ownership as for nodes; main thread only.

#include <functional>
#include <string>

#include "ui/Popup.h"

namespace eng {
class Sprite;
}

class FastLabel;
class Slider;

class SettingsPanel : public Popup {
public:
    // `onClose` runs when the panel's close button is pressed.
    static SettingsPanel* create(const std::function<void()>& onClose);
    bool init(const std::function<void()>& onClose);

    // The node of the three legal links, for the scene to add.
    static eng::Node* createLegalLinks();

    // "unchecked", "semichecked" or "checked", from the tutorials completed
    // now.
    static std::string tutorialsState();

    kel::Button* getTutorialsButton() const { return _tutorials; }
    kel::Button* getRadarButton() const { return _radar; }
    kel::Button* getFriendsButton() const { return _friends; }
    kel::Button* getSoundButton() const { return _sound; }
    Slider* getQualitySlider() const { return _qualitySlider; }
    FastLabel* getQualityLabel() const { return _qualityLabel; }

private:
    // A row's label at (x, y), anchored at its left end; returns its right
    // end.
    float _addRowLabel(const std::string& key, float x, float y);
    // A toggle just right of its label's end.
    kel::Button* _addToggle(const std::string& frame, float labelEnd, float y, const std::function<void()>& callback,
                            const std::string& automationName);
    static void _showFrame(kel::Button* button, const std::string& frame);

    void _onTutorials();
    void _onRadar();
    void _onFriends();
    void _onSound();
    void _onQuality(int value);

    kel::Button* _tutorials = nullptr;
    kel::Button* _radar = nullptr;
    kel::Button* _friends = nullptr;
    kel::Button* _sound = nullptr;
    Slider* _qualitySlider = nullptr;
    FastLabel* _qualityLabel = nullptr;
};
