// The settings panel as a player uses it: the tutorials checkbox and what
// it does to the tutorials and the quests, the radar and friends toggles,
// the sound toggle and its touch zone, the graphics-quality slider, and the
// legal links that only the open panel lets through.

#include <string>
#include <vector>

#include "MenuFixture.h"
#include "MenuTestSeam.h"
#include "core/GameState.h"
#include "engine/sprite/Sprite.h"
#include "engine/sprite/SpriteFrameCache.h"
#include "kel/Button.h"
#include "kel/Settings.h"
#include "menu/SettingsPanel.h"
#include "sound/SoundEngine.h"
#include "ui/FastLabel.h"
#include "ui/Slider.h"

namespace menu_test {
namespace {

class SettingsTest : public MenuTest {
protected:
    // The main menu with no popup in front.
    MenuScene* quietMenu() {
        // Stamping both popups as just shown makes neither due, so nothing covers the buttons that
        // the tests press.
        MenuSceneTestSeam::setPopupsLastShown(kel::Settings::now(), kel::Settings::now());
        return startMenu(false, 60);
    }
    // The main menu with the panel open and its links popped in.
    SettingsPanel* openPanel() {
        MenuScene* menu = quietMenu();
        // An EXPECT is used because GoogleTest's ASSERT macros return without a value and so
        // cannot stand in a function that returns one.
        EXPECT_EQ(press("menu.settings"), Status::READY);
        stepSeconds(0.6f);
        return menu->getSettingsPopup();
    }
    // The picture is taken to be the first child of the button's content, so the content must have
    // at least one child. A first child that is not a sprite counts as not showing the frame.
    static bool shows(kel::Button* button, const std::string& frame) {
        auto* sprite = dynamic_cast<eng::Sprite*>(button->getContent()->getChildren().front());
        return sprite && sprite->isFrameDisplayed(eng::SpriteFrameCache::getInstance()->getSpriteFrameByName(frame));
    }
    // Character i stands for tutorial i, so "11100100" means that 0, 1, 2 and 5 are completed. A
    // failed comparison then shows the whole set at a glance.
    static std::string tutorials() {
        std::string flags;
        for (int i = 0; i < GameState::NUM_TUTORIALS; ++i) flags += GameState::isTutorialCompleted(i) ? '1' : '0';
        return flags;
    }
    // The counterpart of tutorials(): `flags` needs a character for each tutorial, and anything
    // other than '1' marks that one as not completed.
    static void setTutorials(const std::string& flags) {
        for (int i = 0; i < GameState::NUM_TUTORIALS; ++i) GameState::setTutorialCompleted(i, flags[i] == '1');
    }
    // A tap of the test's own finger at a point of the button, in fractions
    // of its content size from its centre.
    void tapAt(kel::Button* button, float fx, float fy) {
        // For a button 100 high, `fy` = 0.4 lies 40 above the centre and 0.5 is the upper edge.
        // The point goes through the button's own transform, so its scale and place in the scene
        // are taken into account.
        const eng::Size& size = button->getContentSize();
        fingerDown(button->convertToWorldSpace({fx * size.width, fy * size.height}));
        step(1);
        fingerUp();
        step(1);
    }
};

// --- The tutorials checkbox ----------------------------------------------------------------------------------

struct CheckboxCase {
    // The name also ends the test's name, so it has to be unique within the suite.
    const char* name;
    const char* completed; // tutorials 0 .. 7
    // The end of the picture's frame name, put after "checkbox_"; `shownAfter` is used in the same
    // way.
    const char* shown;
    const char* completedAfter;
    // Whether the press must also empty the two quest slots that the test fills beforehand.
    bool questsCleared;
    const char* sound;
    const char* shownAfter;
    // GoogleTest finds this by its name and prints the case with it; without it a failure would
    // show the bytes of the struct.
    friend void PrintTo(const CheckboxCase& c, std::ostream* out) { *out << c.name; }
};

class TutorialsCheckbox : public SettingsTest, public ::testing::WithParamInterface<CheckboxCase> {};

TEST_P(TutorialsCheckbox, ShowsWhatTheNextRunsWillDoAndPressingTurnsItOver) {
    const CheckboxCase& c = GetParam();
    // The tutorials and quests are set before the panel opens, so the first picture is checked
    // against this state and not against one changed later.
    setTutorials(c.completed);
    GameState::setQuestData(0, "berries", 15, 4);
    GameState::setQuestData(1, "high_jump", 35, 12);
    SettingsPanel* panel = openPanel();
    EXPECT_TRUE(shows(panel->getTutorialsButton(), std::string("checkbox_") + c.shown));

    ASSERT_EQ(press("settings.tutorials"), Status::READY);
    EXPECT_EQ(tutorials(), c.completedAfter);
    EXPECT_TRUE(shows(panel->getTutorialsButton(), std::string("checkbox_") + c.shownAfter));
    // The records are not cleared after the panel was opened, so a count of one also means that
    // opening it did not play this sound.
    EXPECT_EQ(timesPlayed(c.sound), 1u);
    if (c.questsCleared) {
        for (int slot = 0; slot < 2; ++slot) {
            EXPECT_EQ(GameState::getQuestType(slot), "") << slot;
            EXPECT_EQ(GameState::getQuestAmount(slot), 0) << slot;
            EXPECT_EQ(GameState::getQuestProgress(slot), 0) << slot;
        }
    } else {
        // Completing the tutorials must leave the quests alone, down to the progress made: 4 of 15
        // and 12 of 35.
        EXPECT_EQ(GameState::getQuestType(0), "berries");
        EXPECT_EQ(GameState::getQuestProgress(0), 4);
        EXPECT_EQ(GameState::getQuestType(1), "high_jump");
        EXPECT_EQ(GameState::getQuestProgress(1), 12);
    }
}

// "OneLeft" ends like "SomeCompleted": seven of eight is still a mixed state. The tutorials are
// completed by a press only when none was completed before; from any other state here a press
// brings them all back.
INSTANTIATE_TEST_SUITE_P(
    States, TutorialsCheckbox,
    ::testing::Values(
        // Nothing completed: all will be shown; pressing completes them all.
        CheckboxCase{"NoneCompleted", "00000000", "checked", "11111111", false, "button_alt", "unchecked"},
        // Some completed: all come back, and the quests start afresh.
        CheckboxCase{"SomeCompleted", "11100100", "semichecked", "00000000", true, "button_normal", "checked"},
        CheckboxCase{"OneLeft", "11111110", "semichecked", "00000000", true, "button_normal", "checked"},
        CheckboxCase{"AllCompleted", "11111111", "unchecked", "00000000", true, "button_normal", "checked"}),
    [](const auto& c) { return std::string(c.param.name); });

// --- Radar and friends ---------------------------------------------------------------------------------------

struct ToggleCase {
    // The button's automation name, given to press() and also used to pick the button from the
    // panel.
    const char* name;
    // The start of the frame name; "on" or "off" is added for the state expected.
    const char* frame;
    // The getter and setter are plain function pointers, so one test body can serve both settings.
    bool (*get)();
    void (*set)(bool);
    friend void PrintTo(const ToggleCase& c, std::ostream* out) { *out << c.name; }
};

class Toggles : public SettingsTest, public ::testing::WithParamInterface<ToggleCase> {};

TEST_P(Toggles, PressingFlipsTheSettingAndItsPicture) {
    const ToggleCase& c = GetParam();
    // Starting from off fixes the direction of both presses: the first switches on, the second
    // off.
    c.set(false);
    SettingsPanel* panel = openPanel();
    // The name is wrapped in a string because == between two C strings would compare their
    // addresses, not their text.
    kel::Button* toggle = std::string(c.name) == "settings.radar" ? panel->getRadarButton() : panel->getFriendsButton();
    EXPECT_TRUE(shows(toggle, std::string(c.frame) + "off"));

    ASSERT_EQ(press(c.name), Status::READY);
    EXPECT_TRUE(c.get());
    EXPECT_TRUE(shows(toggle, std::string(c.frame) + "on"));
    EXPECT_EQ(timesPlayed("button_normal"), 1u);
    // Written at once: a restart reads it back.
    GameState::init();
    EXPECT_TRUE(c.get());

    // The second press comes after the state was read back from storage, so it also shows that the
    // button goes by the current setting. Switching off has a sound of its own, which is why each
    // of the two is counted once.
    ASSERT_EQ(press(c.name), Status::READY);
    EXPECT_FALSE(c.get());
    EXPECT_TRUE(shows(toggle, std::string(c.frame) + "off"));
    EXPECT_EQ(timesPlayed("button_alt"), 1u);
}

// The tests are named by hand because the automation names contain a dot, and GoogleTest allows
// only letters, digits and underscores there.
INSTANTIATE_TEST_SUITE_P(
    Settings, Toggles,
    ::testing::Values(ToggleCase{"settings.radar", "button_radar_", &GameState::isRadarOn, &GameState::setRadarOn},
                      ToggleCase{"settings.friends", "button_show_friends_", &GameState::isShowFriendsOn,
                                 &GameState::setShowFriendsOn}),
    [](const auto& c) { return std::string(c.param.frame) == "button_radar_" ? "Radar" : "Friends"; });

// --- Sound ---------------------------------------------------------------------------------------------------

TEST_F(SettingsTest, TheSoundToggleMutesTheMusicAtOnceAndSoundsItsReturn) {
    SettingsPanel* panel = openPanel();
    // The music must be playing and audible first, or a volume of 0 after the press would prove
    // nothing.
    ASSERT_TRUE(sounds().music.playing);
    ASSERT_GT(sounds().music.volume, 0);

    ASSERT_EQ(press("settings.sound"), Status::READY);
    EXPECT_FALSE(GameState::areSoundsOn());
    EXPECT_TRUE(SoundEngine::isMusicMuted());
    EXPECT_TRUE(SoundEngine::areSoundsMuted());
    EXPECT_EQ(sounds().music.volume, 0) << "in the same frame";
    EXPECT_TRUE(shows(panel->getSoundButton(), "button_sound_off"));
    // The effect is started all the same, but at volume 0, because the mute is already in force
    // when it begins. So the recorded volume has to be looked at and not just the number of
    // starts.
    const std::vector<int> silent = sounds().idsOf("sounds/button_normal.ogg");
    ASSERT_EQ(silent.size(), 1u);
    EXPECT_EQ(sounds().effect(silent[0]).volume, 0) << "switching off is not heard";

    ASSERT_EQ(press("settings.sound"), Status::READY);
    EXPECT_TRUE(GameState::areSoundsOn());
    EXPECT_FALSE(SoundEngine::isMusicMuted());
    EXPECT_GT(sounds().music.volume, 0);
    EXPECT_TRUE(shows(panel->getSoundButton(), "button_sound_on"));
    // The list still holds the silent start from before, so the new one is at index 1. This toggle
    // plays the same effect both ways, unlike the radar and friends toggles.
    const std::vector<int> heard = sounds().idsOf("sounds/button_normal.ogg");
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_GT(sounds().effect(heard[1]).volume, 0) << "switching on is heard";
}

TEST_F(SettingsTest, TheUpperPartOfTheSoundToggleTakesNoTouch) {
    SettingsPanel* panel = openPanel();
    kel::Button* sound = panel->getSoundButton();
    tapAt(sound, 0, 0.4f); // the upper fifth: left to the slider above
    EXPECT_TRUE(GameState::areSoundsOn());
    // The upper fifth begins at 0.3 above the centre, since the edge is at 0.5. A tap at 0.4 is
    // inside it and one at 0.25 just below, where the toggle answers.
    tapAt(sound, 0, 0.25f);
    EXPECT_FALSE(GameState::areSoundsOn());
    // Close to the lower edge the touch still counts, so the zone is cut at the top and not at
    // both ends.
    tapAt(sound, 0, -0.45f);
    EXPECT_TRUE(GameState::areSoundsOn());
}

// --- Graphics quality ----------------------------------------------------------------------------------------

struct QualityCase {
    // The quality as GameState keeps it, a fraction; `value` is the slider's number for it, a
    // hundred times as large.
    float stored;
    int value;
    // The label reads ten more than the slider's value, so 70 is shown as "80%" and the top value
    // of 90 as "100%".
    const char* shown;
    int position; // 0 .. 3 along the track
    friend void PrintTo(const QualityCase& c, std::ostream* out) { *out << "quality " << c.stored; }
};

class QualitySlider : public SettingsTest, public ::testing::WithParamInterface<QualityCase> {};

TEST_P(QualitySlider, ShowsTheStoredQuality) {
    const QualityCase& c = GetParam();
    GameState::setGraphicsQuality(c.stored);
    SettingsPanel* panel = openPanel();
    Slider* slider = panel->getQualitySlider();
    EXPECT_EQ(slider->getValue(), c.value);
    EXPECT_EQ(panel->getQualityLabel()->getText(), c.shown);
    // The four places divide the track into three equal parts. On a track from 0 to 300, position
    // 2 puts the handle at 200.
    const float x =
        slider->getLeftX() + static_cast<float>(c.position) / 3 * (slider->getRightX() - slider->getLeftX());
    EXPECT_NEAR(slider->getHandle()->getPositionX(), x, 1e-3);
    // Opening the panel must not write the quality back rounded to a step: a stored 0.8 stays 0.8
    // although the handle rests at the place for 70.
    EXPECT_FLOAT_EQ(GameState::getGraphicsQuality(), static_cast<float>(c.value) / 100);
}

// The places stand for 30, 50, 70 and 90. The case of 80 lies between the last two and shares the
// handle's place with 70, while its value and label stay its own.
INSTANTIATE_TEST_SUITE_P(Stored, QualitySlider,
                         ::testing::Values(QualityCase{0.7f, 70, "80%", 2}, QualityCase{0.3f, 30, "40%", 0},
                                           QualityCase{0.9f, 90, "100%", 3},
                                           // The quality test may store a value between two steps.
                                           QualityCase{0.8f, 80, "90%", 2}),
                         [](const auto& c) { return std::to_string(c.param.value); });

TEST_F(SettingsTest, DraggingTheSliderStoresTheQualityStepByStep) {
    SettingsPanel* panel = openPanel();
    // Nothing was stored by this test, so this is the quality a new player starts with, 0.7.
    ASSERT_EQ(panel->getQualityLabel()->getText(), "80%");
    ASSERT_EQ(drag("settings.quality", 1), Status::READY);
    EXPECT_EQ(panel->getQualitySlider()->getValue(), 90);
    EXPECT_EQ(panel->getQualityLabel()->getText(), "100%");
    EXPECT_FLOAT_EQ(GameState::getGraphicsQuality(), 0.9f);
    // From 70 to 90 is one step of 20. The drag sends eight moves, so the sound must follow
    // changes of the value and not the moves.
    EXPECT_EQ(timesPlayed("button_alt"), 1u) << "one step";

    ASSERT_EQ(drag("settings.quality", 0), Status::READY);
    EXPECT_EQ(panel->getQualityLabel()->getText(), "40%");
    EXPECT_FLOAT_EQ(GameState::getGraphicsQuality(), 0.3f);
    // The count goes on from the one before: 1 for the way up plus 3 for 90 to 70, 50 and 30.
    EXPECT_EQ(timesPlayed("button_alt"), 4u) << "three steps down";
    GameState::init();
    EXPECT_FLOAT_EQ(GameState::getGraphicsQuality(), 0.3f) << "written at once";

    // Half way lies between two steps: the nearer one above wins.
    ASSERT_EQ(drag("settings.quality", 0.5f), Status::READY);
    // Half of the way from 30 to 90 is 60, which is as far from 50 as from 70; it becomes 70,
    // shown as "80%".
    EXPECT_EQ(panel->getQualityLabel()->getText(), "80%");
    EXPECT_FALSE(panel->getQualitySlider()->isDragging());
}

TEST_F(SettingsTest, TheSliderCannotBeDraggedWhileThePanelIsClosed) {
    quietMenu();
    // The drag is refused while the handle is looked up, before any finger goes down, so the
    // quality below must still be the starting one.
    EXPECT_EQ(drag("settings.quality", 1), Status::HIDDEN);
    EXPECT_FLOAT_EQ(GameState::getGraphicsQuality(), 0.7f);
}

// --- Legal links ---------------------------------------------------------------------------------------------

TEST_F(SettingsTest, TheLegalLinksOpenTheMakersPagesOnlyWhileThePanelIsOpen) {
    MenuScene* menu = quietMenu();
    // The expected addresses begin with the site that the fixture's SetUp stores, so the two have
    // to be changed together.
    const std::vector<std::pair<std::string, std::string>> links = {
        {"settings.link.general_terms", "https://velmora.example/terms"},
        {"settings.link.legal", "https://velmora.example/imprint"},
        {"settings.link.privacy", "https://velmora.example/mprivacy"}};
    // Closed: transparent and locked; a tap where a link is opens nothing.
    for (eng::Node* node : menu->getLegalLinks()->getChildren()) {
        // The cast is unchecked and relies on the links' holder having buttons as its children and
        // nothing else.
        auto* link = static_cast<kel::Button*>(node);
        const auto& locks = link->getLockIds();
        // This looks for one particular lock, as a button can hold several at a time and being
        // locked for another reason would not be enough.
        EXPECT_NE(std::find(locks.begin(), locks.end(), MenuScene::LOCK_LEGAL_LINKS_HIDDEN), locks.end());
        EXPECT_EQ(link->getOpacity(), 0);
        // The test's own finger does not go through the lookup by name, which would refuse a
        // hidden link, so the touch really reaches the place where the link lies.
        tapAt(link, 0, 0);
    }
    for (const auto& [name, url] : links) EXPECT_EQ(pressStatus(name), Status::HIDDEN) << name;
    EXPECT_FALSE(wasSent("openUrl"));

    ASSERT_EQ(press("menu.settings"), Status::READY);
    stepSeconds(0.6f);
    for (const auto& [name, url] : links) {
        // Cleared for each link, so that the comparison below allows exactly one message and does
        // not see the previous link's.
        sent().clear();
        ASSERT_EQ(press(name), Status::READY) << name;
        EXPECT_EQ(sent(), (std::vector<Message>{{"openUrl", R"({"url":")" + url + R"("})"}})) << name;
    }

    ASSERT_EQ(press("settings.close"), Status::READY);
    stepSeconds(0.6f);
    // The last link's message is still recorded from the loop above and would make the final check
    // fail.
    sent().clear();
    for (const auto& [name, url] : links) EXPECT_EQ(pressStatus(name), Status::HIDDEN) << name;
    for (eng::Node* node : menu->getLegalLinks()->getChildren()) {
        // Here any lock will do, as the closed state's own lock was already looked for before the
        // panel was opened.
        EXPECT_TRUE(static_cast<kel::Button*>(node)->isLocked());
        tapAt(static_cast<kel::Button*>(node), 0, 0);
    }
    EXPECT_FALSE(wasSent("openUrl"));
}

TEST_F(SettingsTest, WithoutAWebSiteTheLegalLinksOpenNothing) {
    // This needs no undoing at the end, as SetUp stores the site again before each test.
    kel::Settings::setWebSiteUrl("");
    openPanel();
    // The link can still be pressed as usual, so it is the handling of the press that must send
    // nothing.
    ASSERT_EQ(press("settings.link.privacy"), Status::READY);
    EXPECT_FALSE(wasSent("openUrl"));
}

} // namespace
} // namespace menu_test
