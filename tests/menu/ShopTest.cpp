// The shop as a player uses it, by synthetic touches: what an item shows,
// buying up to the last level, the markers, scrolling under the top band,
// the info mode, the rewarded video, opening and closing, and presses that
// come too fast or with too few berries.

#include <algorithm>
#include <string>
#include <vector>

#include "MenuFixture.h"
#include "MenuTestSeam.h"
#include "app/Locale.h"
#include "core/GameState.h"
#include "engine/app/Application.h"
#include "engine/sprite/Sprite.h"
#include "engine/sprite/SpriteFrameCache.h"
#include "kel/Button.h"
#include "kel/Globals.h"
#include "kel/SceneGraph.h"
#include "kel/Settings.h"
#include "menu/InfoMarker.h"
#include "menu/Shop.h"
#include "services/PlatformBridge.h"
#include "sound/SoundEngine.h"
#include "support/NodeBoxes.h"
#include "ui/FastLabel.h"
#include "ui/Popup.h"
#include "ui/ScrollLayer.h"

namespace menu_test {
namespace {

// Drives the running menu's shop by touches and by button names, then reads the outcome from
// GameState, the labels and the sprites. A test first sets the upgrade levels it needs, then calls
// openShop(), which sets the berries and starts the menu. The static helpers look the shop up
// through running() on each call, so they need that menu and follow a newer one. A purchase is in
// GameState at once, while labels and markers follow over later frames, so checks of the screen
// come after stepSeconds().
class ShopTest : public MenuTest {
protected:
    // A menu made for the shop, with no popup in front and the opening
    // finished.
    Shop* openShop(int berries) {
        // The berries go in before the menu starts, so the markers and the counter begin with this
        // sum.
        GameState::setNumBerries(berries);
        // With both times at "now", no popup is due that could come up in front of the shop.
        MenuSceneTestSeam::setPopupsLastShown(kel::Settings::now(), kel::Settings::now());
        // The 100 gives the opening time to finish; the test of the opening itself passes 1 to
        // catch its beginning.
        MenuScene* menu = startMenu(true, 100);
        // EXPECT rather than ASSERT, because ASSERT macros return without a value and so can't be
        // used in a function that returns one.
        EXPECT_NE(menu, nullptr);
        return menu ? menu->getShopLayer() : nullptr;
    }
    static Shop* shop() { return running()->getShopLayer(); }
    // Tags repeat from item to item, so the search starts at the upgrade's own item and not at the
    // shop.
    static eng::Node* part(const std::string& upgrade, int tag) {
        return kel::getDescendantByTag(shop()->getItem(upgrade), tag);
    }
    static kel::Button* buyButton(const std::string& upgrade) {
        return static_cast<kel::Button*>(part(upgrade, Shop::TAG_BUY_BUTTON));
    }
    // The cast is unchecked: the tag must belong to a FastLabel. The text is the price of the next
    // level, or "-" once there is none.
    static std::string price(const std::string& upgrade) {
        return static_cast<FastLabel*>(part(upgrade, Shop::TAG_PRICE_LABEL))->getText();
    }
    // The value label (child 0) or the unit (child 1) of a row.
    static eng::Node* rowChild(const std::string& upgrade, int rowTag, int child) {
        return part(upgrade, rowTag)->getChildren().at(static_cast<std::size_t>(child));
    }
    // Row tags are consecutive, so TAG_CURRENT_VALUE + 1 is the second row. Only the fireflies are
    // read with row 1 here; the other upgrades use the default 0.
    static std::string current(const std::string& upgrade, int row = 0) {
        return static_cast<FastLabel*>(rowChild(upgrade, Shop::TAG_CURRENT_VALUE + row, 0))->getText();
    }
    static std::string next(const std::string& upgrade, int row = 0) {
        return static_cast<FastLabel*>(rowChild(upgrade, Shop::TAG_NEXT_VALUE + row, 0))->getText();
    }
    static InfoMarker* marker(const std::string& upgrade) {
        return static_cast<InfoMarker*>(part(upgrade, Shop::TAG_MARKER));
    }
    // The dynamic_cast gives null both for a missing node and for one that is no sprite, so either
    // case fails the expectation instead of crashing the test.
    static bool shows(eng::Node* sprite, const std::string& frame) {
        auto* shown = dynamic_cast<eng::Sprite*>(sprite);
        return shown && shown->isFrameDisplayed(eng::SpriteFrameCache::getInstance()->getSpriteFrameByName(frame));
    }
    // A node's own origin is its centre, as the other positions in these tests rely on too: a top
    // edge is read at y = +height / 2.
    static eng::Vec2 centreOf(eng::Node* node) { return node->convertToWorldSpace({0, 0}); }
    // A tap of the test's own finger at a point, held for one frame.
    void tap(eng::Vec2 at) {
        fingerDown(at);
        // The frame between down and up lets the button be seen as pressed before it is released.
        step(1);
        // No frame follows the release. A purchase takes effect on the release itself, so
        // GameState can be read right after tap().
        fingerUp();
    }
    static std::string counter() { return shop()->getBerriesCounterLabel()->getText(); }
};

// --- What an item shows --------------------------------------------------------------------------------------

struct ShownCase {
    const char* upgrade;
    // The level already owned. The price and the gain belong to the one after it: max_health at
    // level 0 costs 10 and would go from 50 to 53.
    int level;
    const char* current;
    // The change and not the new value, with its sign: regeneration at 5 shows "-1" because the
    // time between ticks gets shorter. From level 0 there is nothing to subtract from, so the
    // plain "25" stands there.
    const char* next;
    const char* price;
    // GoogleTest finds this friend by argument-dependent lookup and prints the case with it;
    // without it a failure would show the struct as raw bytes.
    friend void PrintTo(const ShownCase& c, std::ostream* out) { *out << c.upgrade << " at level " << c.level; }
};

class ShopValues : public ShopTest, public ::testing::WithParamInterface<ShownCase> {};

TEST_P(ShopValues, AnItemShowsTheCurrentValueTheNextLevelsGainAndThePrice) {
    const ShownCase& c = GetParam();
    // Set before openShop(), so the item is built with this level. With 0 berries the texts must
    // be right even though nothing can be bought.
    GameState::setUpgrade(c.upgrade, c.level);
    openShop(0);
    EXPECT_EQ(current(c.upgrade), c.current);
    EXPECT_EQ(next(c.upgrade), c.next);
    EXPECT_EQ(price(c.upgrade), c.price);
}

// The texts are compared as strings, so the number of decimals counts: "0.40" for the acceleration
// but "0.3" for the fireflies. Price depends on the level and is the same for the four upgrades
// listed at level 0. The generated names, such as max_health_0, must be unique and may hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Levels, ShopValues,
    ::testing::Values(ShownCase{"max_health", 0, "50", "+3", "10"}, ShownCase{"health_per_life", 1, "17", "+3", "14"},
                      // No regeneration yet, then one tick every 25 s.
                      ShownCase{"regeneration", 0, "-", "25", "10"}, ShownCase{"regeneration", 5, "21", "-1", "38"},
                      ShownCase{"fireflies", 0, "0.3", "+0.3", "10"},
                      ShownCase{"acceleration", 0, "0.40", "+0.03", "10"},
                      ShownCase{"dodge_chance", 2, "8", "+3", "20"}, ShownCase{"armor", 9, "24", "+2", "67"},
                      ShownCase{"berry_boost", 10, "1.50", "+0.05", "75"}),
    [](const auto& c) { return std::string(c.param.upgrade) + "_" + std::to_string(c.param.level); });

// The fireflies are the upgrade with two value rows: row 0 holds the light, row 1 the number. The
// number doesn't grow with each level, so its gain has to appear at level 4 and be gone at level
// 5.
TEST_F(ShopTest, TheFirefliesShowTheirLightAndTheirNumberSideBySide) {
    GameState::setUpgrade("fireflies", 4);
    openShop(0);
    EXPECT_EQ(current("fireflies", 0), "1.3");
    EXPECT_EQ(current("fireflies", 1), "5");
    // The fifth level carries one more firefly: "+" and the icon.
    EXPECT_EQ(next("fireflies", 1), "+");
    // Child 1 of a row is its unit, here the firefly icon beside the "+".
    EXPECT_TRUE(rowChild("fireflies", Shop::TAG_NEXT_VALUE + 1, 1)->isVisible());
    const float light = centreOf(part("fireflies", Shop::TAG_CURRENT_VALUE)).x;
    const float number = centreOf(part("fireflies", Shop::TAG_CURRENT_VALUE + 1)).x;
    // Side by side means a smaller x for the light and, below, the same y for both rows.
    EXPECT_LT(light, number);
    EXPECT_FLOAT_EQ(part("fireflies", Shop::TAG_CURRENT_VALUE)->getPositionY(),
                    part("fireflies", Shop::TAG_CURRENT_VALUE + 1)->getPositionY());

    // Without a firefly more at the next level the "+" and its icon go.
    GameState::setUpgrade("fireflies", 5);
    // Opens a second menu, built with level 5; the helpers read this one from here on because they
    // ask running() anew.
    openShop(0);
    EXPECT_EQ(next("fireflies", 1), "");
    EXPECT_FALSE(rowChild("fireflies", Shop::TAG_NEXT_VALUE + 1, 1)->isVisible());
}

// --- Buying ------------------------------------------------------------------------------------------------

class ShopLastLevel : public ShopTest, public ::testing::WithParamInterface<const char*> {};

// Goes from level 19 to 20 with a real purchase and checks what has to change at the end of the
// scale: the lock, the dash, the wobble and the layout of the values. The last part then calls
// buy() directly to test the limit without the lock.
TEST_P(ShopLastLevel, BuyingTheTwentiethLevelLocksTheButtonShowsADashAndMovesTheCurrentValue) {
    const std::string upgrade = GetParam();
    GameState::setUpgrade(upgrade, 19);
    openShop(154); // exactly the last level's price
    // The positions within an item scale with its width, so the expected height below is a
    // fraction of it.
    const float itemWidth = shop()->getItemWidth();
    ASSERT_EQ(press("shop.buy." + upgrade), Status::READY);
    // The sum and the level are written at once, but the texts, the picture and the positions need
    // this second to reach their final state.
    stepSeconds(1);

    EXPECT_EQ(GameState::getUpgrade(upgrade), 20);
    EXPECT_EQ(GameState::getNumBerries(), 0);
    EXPECT_EQ(counter(), "0");
    EXPECT_EQ(price(upgrade), "-");
    EXPECT_TRUE(shows(part(upgrade, Shop::TAG_BUY_SPRITE), "button_upgrade_disabled"));
    const auto& locks = buyButton(upgrade)->getLockIds();
    // A button can carry several locks at a time. LOCKED alone would also be reported for a
    // different one, so the lock for the last level is looked up by its id.
    EXPECT_NE(std::find(locks.begin(), locks.end(), MenuScene::LOCK_UPGRADE_MAXED), locks.end());
    EXPECT_EQ(pressStatus("shop.buy." + upgrade), Status::LOCKED);
    eng::Node* content = part(upgrade, Shop::TAG_BUY_CONTENT);
    EXPECT_EQ(content->getActionByTag(Shop::WOBBLE_ACTION_TAG), nullptr) << "the wobble stops";
    // A wobble stopped halfway would leave the content stretched, so its scale must be back at
    // exactly 1.
    EXPECT_FLOAT_EQ(content->getScaleX(), 1);
    // Both rows of the fireflies have to lose their gain; the other upgrades have just one row.
    for (int r = 0; r < (upgrade == "fireflies" ? 2 : 1); ++r) {
        EXPECT_EQ(next(upgrade, r), "") << r;
        EXPECT_FALSE(rowChild(upgrade, Shop::TAG_NEXT_VALUE + r, 1)->isVisible()) << "the next unit goes: " << r;
        // With the gain gone, the current value moves to the place for a value standing alone,
        // 0.02 of the item width above the item's centre line.
        EXPECT_NEAR(part(upgrade, Shop::TAG_CURRENT_VALUE + r)->getPositionY(), 0.02f * itemWidth, 1e-3) << r;
    }
    // The end values run in opposite directions: health rises from 50 to 100, while the seconds
    // between two ticks fall from 25 to 6.
    if (upgrade == "max_health") {
        EXPECT_EQ(current(upgrade), "100");
    } else if (upgrade == "regeneration") {
        EXPECT_EQ(current(upgrade), "6");
    }

    // Nothing passes level 20, not even the buy itself called past the lock.
    GameState::setNumBerries(1000);
    // With 1000 berries the refusal can't come from a lack of money, so it must come from a level
    // check within buy().
    shop()->buy(upgrade);
    EXPECT_EQ(GameState::getUpgrade(upgrade), 20);
    EXPECT_EQ(GameState::getNumBerries(), 1000);
}

// There is no name generator here, so GoogleTest numbers the cases from 0: a failure in .../2 is
// the fireflies.
INSTANTIATE_TEST_SUITE_P(Upgrades, ShopLastLevel, ::testing::Values("max_health", "regeneration", "fireflies"));

// 30 berries less the first price of 10 leave 20. The test separates the state, which changes with
// the press, from the labels, which catch up afterwards. At the end the item's number of children
// is compared with that of regeneration, which wasn't bought and so has no extra node.
TEST_F(ShopTest, BuyingCountsTheBerriesDownAndTheCurrentValueUp) {
    openShop(30);
    ASSERT_EQ(press("shop.buy.max_health"), Status::READY);
    EXPECT_EQ(GameState::getUpgrade("max_health"), 1);
    EXPECT_EQ(GameState::getNumBerries(), 20) << "written at once";
    EXPECT_EQ(timesPlayed("button_cash"), 1u);
    EXPECT_EQ(current("max_health"), "50") << "the gain is still on its way up";
    // Longer than the counting and the flight of the gain, so the label has gone from 50 to 53 and
    // the next price, 14, stands there.
    stepSeconds(0.6f);
    EXPECT_EQ(current("max_health"), "53");
    EXPECT_EQ(next("max_health"), "+3");
    EXPECT_EQ(price("max_health"), "14");
    EXPECT_EQ(counter(), "20");
    // The fly-over copy of the gain has gone again.
    EXPECT_EQ(part("max_health", Shop::TAG_CURRENT_VALUE)->getParent()->getChildrenCount(),
              part("regeneration", Shop::TAG_CURRENT_VALUE)->getParent()->getChildrenCount());
}

// At level 0 each upgrade costs 10, so 19 berries can pay for any one of them, but not for two.
// After one purchase 9 are left and no marker has a reason to stay.
TEST_F(ShopTest, BuyingUntilNothingIsAffordableHidesEveryMarkerAndTheShopButtons) {
    openShop(19);
    for (const std::string& upgrade : GameState::UPGRADE_NAMES) EXPECT_TRUE(marker(upgrade)->isShown()) << upgrade;
    EXPECT_TRUE(running()->getShopButtonMarker()->isShown());

    ASSERT_EQ(press("shop.buy.regeneration"), Status::READY);
    // isShown() and the opacity are two separate checks: the marker must be switched off and must
    // also have finished fading by now.
    stepSeconds(0.5f);
    EXPECT_EQ(GameState::getNumBerries(), 9);
    for (const std::string& upgrade : GameState::UPGRADE_NAMES) {
        EXPECT_FALSE(marker(upgrade)->isShown()) << upgrade;
        EXPECT_EQ(marker(upgrade)->getSprite()->getOpacity(), 0) << upgrade;
    }
    // The marker on the menu's shop button follows the same rule, although that button lies
    // outside the shop.
    EXPECT_FALSE(running()->getShopButtonMarker()->isShown());
    EXPECT_EQ(running()->getShopButtonMarker()->getSprite()->getOpacity(), 0);
}

TEST_F(ShopTest, TooFewBerriesShowThePopupAndChangeNothingButTheWayBackStaysOpen) {
    openShop(9);
    // Too few berries are no lock: the button is READY, the press goes through, and only the
    // purchase is turned into the popup.
    ASSERT_EQ(press("shop.buy.fireflies"), Status::READY);
    stepSeconds(0.5f);
    Popup* popup = shop()->getNotEnoughBerriesPopup();
    EXPECT_TRUE(popup->isShowing());
    EXPECT_EQ(GameState::getNumBerries(), 9);
    EXPECT_EQ(GameState::getUpgrade("fireflies"), 0);
    EXPECT_EQ(timesPlayed("button_cash"), 0u);
    // The popup locks the buttons of the list and the info button, but "shop.back" is left out of
    // that lock.
    EXPECT_EQ(pressStatus("shop.buy.max_health"), Status::LOCKED);
    EXPECT_EQ(pressStatus("shop.info"), Status::LOCKED);
    EXPECT_EQ(pressStatus("shop.back"), Status::READY);
    ASSERT_EQ(press("not_enough_berries.close"), Status::READY);
    stepSeconds(0.5f);
    EXPECT_FALSE(popup->isShowing());
    // Closing must take the popup's lock away again, or nothing could be bought after the first
    // shortage.
    EXPECT_EQ(pressStatus("shop.buy.max_health"), Status::READY);
}

// Presses that come faster than the animations, or several in one frame,
// each buy one level at its own price, never below zero berries.
struct FastCase {
    const char* name;
    int berries;
    // Each press is a full tap, down and up. Those that find too few berries count as well, so
    // this can be larger than the level reached.
    int presses;
    int level;      // of max_health afterwards
    int left;       // berries afterwards
    bool notEnough; // the popup came up
    friend void PrintTo(const FastCase& c, std::ostream* out) { *out << c.name; }
};

class ShopFastPresses : public ShopTest, public ::testing::WithParamInterface<FastCase> {};

TEST_P(ShopFastPresses, EachPressChargesOnceAndNeverBelowZero) {
    const FastCase& c = GetParam();
    openShop(c.berries);
    // The button is fetched once and stays the same node over all presses; only its texts change
    // with a purchase.
    kel::Button* button = buyButton("max_health");
    for (int i = 0; i < c.presses; ++i) {
        // A finger at the button's place, not press() by name, so the touch handling is part of
        // the test.
        tap(centreOf(button));
        step(2); // well within the 0.4 s of counting
    }
    EXPECT_EQ(GameState::getUpgrade("max_health"), c.level);
    EXPECT_EQ(GameState::getNumBerries(), c.left);
    stepSeconds(0.6f);
    // After the counting the label must show the final sum, even though several counts were
    // started on top of each other.
    EXPECT_EQ(counter(), std::to_string(c.left));
    EXPECT_EQ(shop()->getNotEnoughBerriesPopup()->isShowing(), c.notEnough);
}

// The prices from level 0 on are 10, 14, 20, 25 and 31. So 24 pays for exactly two levels and a
// third press finds 0 berries, while 23 leaves 13 after the first, one short of 14. Five levels
// cost 100 together and leave 900 of 1000.
INSTANTIATE_TEST_SUITE_P(Presses, ShopFastPresses,
                         ::testing::Values(FastCase{"TwoPressesWithTheirExactPrices", 24, 2, 2, 0, false},
                                           FastCase{"ThreePressesForTwoLevels", 24, 3, 2, 0, true},
                                           FastCase{"TheSecondPressIsShortOfOneBerry", 23, 2, 1, 13, true},
                                           FastCase{"FivePressesDuringTheCounting", 1000, 5, 5,
                                                    1000 - 10 - 14 - 20 - 25 - 31, false}),
                         [](const auto& c) { return std::string(c.param.name); });

// Going by the sums, only one level is bought: the first tap takes 10 of the 23 berries, and the
// second needs 14 but finds 13. It must therefore see the new level's price and the reduced sum
// although no frame has run in between.
TEST_F(ShopTest, TwoTapsInOneFrameBuyTwoLevelsAtTheirOwnPrices) {
    openShop(23);
    // Down and up twice before the frame runs.
    const eng::Vec2 at = centreOf(buyButton("health_per_life"));
    for (int i = 0; i < 2; ++i) {
        fingerDown(at);
        fingerUp();
    }
    step(1);
    EXPECT_EQ(GameState::getUpgrade("health_per_life"), 1) << "the second tap lacks one berry";
    EXPECT_EQ(GameState::getNumBerries(), 13);
    stepSeconds(0.5f);
    EXPECT_TRUE(shop()->getNotEnoughBerriesPopup()->isShowing());
}

// --- Scrolling and the top band ----------------------------------------------------------------------------

TEST_F(ShopTest, TheTopBandEndsBetweenTheTopOfTheScreenAndTheFirstRow) {
    openShop(0);
    const float h = static_cast<float>(SCREEN_HEIGHT), u = static_cast<float>(UI_UNIT);
    // The band's edge has to lie in the gap from 2 to 4.5 UI units below the top of the screen.
    // The lower bound is where the first row's top edge rests once the shop is open.
    const float edge = shop()->getTopBandLowerEdge();
    EXPECT_LT(edge, h - 2 * u) << "the band shows on screen";
    EXPECT_GT(edge, h - 4.5f * u) << "the first row starts below it";
    // At the list's starting position the band must not cover these buttons so far that they get
    // locked.
    for (const char* upgrade : {"max_health", "health_per_life"}) {
        EXPECT_EQ(pressStatus(std::string("shop.buy.") + upgrade), Status::READY) << upgrade;
    }
}

// The lock depends on one point, 0.2 of the button's height below its centre: above the band's
// edge the button is locked, below it free. The test puts that point one unit to either side of
// the edge.
TEST_F(ShopTest, AButtonMostlyUnderTheTopBandCannotBePressed) {
    openShop(100);
    kel::Button* button = buyButton("max_health");
    ScrollLayer* list = shop()->getScrollLayer();
    const float low = button->convertToWorldSpace({0, -0.2f * button->getContentSize().height}).y;
    const float edge = shop()->getTopBandLowerEdge();
    // The distance to scroll is edge - low, so the point has to start below the edge for the list
    // to move up.
    ASSERT_LT(low, edge);

    // The point 0.2 of the button's height below its centre just above the
    // band's lower edge: locked, and a tap at its centre buys nothing.
    list->scrollTo(0, list->getInitialPosition().y + (edge - low) + 1);
    // For example, with the point at 500 and the edge at 560 the list moves up by 61 and the point
    // lands at 561. The frames let the lock follow the new position.
    step(2);
    EXPECT_EQ(pressStatus("shop.buy.max_health"), Status::LOCKED);
    tap(centreOf(button));
    EXPECT_EQ(GameState::getUpgrade("max_health"), 0);
    EXPECT_EQ(GameState::getNumBerries(), 100);

    // Just below it: free again.
    list->scrollTo(0, list->getInitialPosition().y + (edge - low) - 1);
    // In the same example the list now stands 59 above its start, which puts the point at 559,
    // just clear of the band.
    step(2);
    EXPECT_EQ(pressStatus("shop.buy.max_health"), Status::READY);
    // The centre is 0.2 of the height above the tested point and so still behind the band. The tap
    // buys all the same: the lock decides, not the band's picture.
    tap(centreOf(button));
    EXPECT_EQ(GameState::getUpgrade("max_health"), 1);
}

TEST_F(ShopTest, DraggingTheListCancelsAPressedBuyButton) {
    openShop(100);
    kel::Button* button = buyButton("regeneration");
    const eng::Vec2 at = centreOf(button);
    fingerDown(at);
    step(1);
    // Without this check the later "not pressed" would also hold for a touch that never reached
    // the button.
    ASSERT_TRUE(button->isPressed());
    const float u = static_cast<float>(UI_UNIT);
    // Six moves of half a UI unit, 3 units in all, with a frame after each. A single half unit
    // isn't yet a drag, as the test of the short move shows.
    for (int i = 1; i <= 6; ++i) {
        fingerMove(at + eng::Vec2(0, 0.5f * u * static_cast<float>(i)));
        step(1);
    }
    EXPECT_FALSE(button->isPressed()) << "released when the drag started";
    EXPECT_GT(shop()->getScrollLayer()->getPositionY(), shop()->getScrollLayer()->getInitialPosition().y);
    // The finger is still over the list when it lifts, but the press was cancelled, so the release
    // must not buy.
    fingerUp();
    step(1);
    EXPECT_EQ(GameState::getUpgrade("regeneration"), 0);
    EXPECT_EQ(GameState::getNumBerries(), 100);
}

TEST_F(ShopTest, AShortMoveIsNoDragAndThePressBuys) {
    openShop(100);
    const eng::Vec2 at = centreOf(buyButton("regeneration"));
    fingerDown(at);
    step(1);
    fingerMove(at + eng::Vec2(0, 0.5f * static_cast<float>(UI_UNIT)));
    step(1);
    // The press survived the small move, so this release buys at once; no frame is needed before
    // the level is read.
    fingerUp();
    EXPECT_EQ(GameState::getUpgrade("regeneration"), 1);
}

// The parameter picks the popup: true for the result of a video, false for the lack of berries.
class ShopScrollClosesPopup : public ShopTest, public ::testing::WithParamInterface<bool> {};

TEST_P(ShopScrollClosesPopup, StartingADragClosesThePopupInFront) {
    const bool videoResult = GetParam();
    openShop(0);
    Popup* popup = videoResult ? running()->getVideoResultPopup() : shop()->getNotEnoughBerriesPopup();
    // The result popup is opened directly, without playing an ad. The other one comes up by its
    // usual way, a purchase with 0 berries.
    if (videoResult) popup->show(0.25f);
    else ASSERT_EQ(press("shop.buy.regeneration"), Status::READY);
    stepSeconds(0.5f);
    ASSERT_TRUE(popup->isShowing());

    // A drag on the list beside the popup.
    const float w = static_cast<float>(SCREEN_WIDTH), h = static_cast<float>(SCREEN_HEIGHT);
    // Starts at 5 % of the screen's width, so that the finger lands on the list and not on the
    // popup's card.
    const eng::Vec2 from(0.05f * w, 0.3f * h);
    fingerDown(from);
    for (int i = 1; i <= 6; ++i) {
        fingerMove(from + eng::Vec2(0, 0.5f * static_cast<float>(UI_UNIT) * static_cast<float>(i)));
        step(1);
    }
    fingerUp();
    stepSeconds(0.5f);
    EXPECT_FALSE(popup->isShowing());
    EXPECT_EQ(pressStatus("shop.info"), Status::READY) << "no lock of the popup is left";
}

INSTANTIATE_TEST_SUITE_P(Popups, ShopScrollClosesPopup, ::testing::Bool(),
                         [](const auto& c) { return c.param ? "VideoResult" : "NotEnoughBerries"; });

// --- Info mode -----------------------------------------------------------------------------------------------

TEST_F(ShopTest, InfoModeMakesTheButtonsAndMarkersTransparentAndInert) {
    // 100 berries can pay for each upgrade, so the markers would be shown; if they vanish, the
    // info mode is the reason.
    openShop(100);
    ASSERT_EQ(press("shop.info"), Status::READY);
    stepSeconds(0.5f);
    EXPECT_TRUE(shop()->isInfoMode());
    // The info button's picture carries the same tag as the picture of a buy button, so the search
    // has to start at the info button.
    EXPECT_TRUE(shows(kel::getDescendantByTag(shop()->getInfoButton(), Shop::TAG_BUY_SPRITE), "button_info_on"));
    EXPECT_EQ(timesPlayed("button_normal"), 1u);
    for (const std::string& upgrade : GameState::UPGRADE_NAMES) {
        EXPECT_EQ(part(upgrade, Shop::TAG_INFO_LAYER)->getOpacity(), 255) << upgrade;
        EXPECT_EQ(buyButton(upgrade)->getOpacity(), 0) << upgrade;
        EXPECT_EQ(marker(upgrade)->getDisplayedOpacity(), 0) << upgrade;
        // Marker and picture are both checked by the opacity they are drawn with, so that neither
        // can still be seen by itself.
        EXPECT_EQ(marker(upgrade)->getSprite()->getDisplayedOpacity(), 0) << upgrade;
    }
    // HIDDEN, not LOCKED: the status tells a transparent button apart from one that is visible but
    // blocked.
    EXPECT_EQ(pressStatus("shop.buy.max_health"), Status::HIDDEN);
    // A tap where the button is buys nothing.
    tap(centreOf(buyButton("max_health")));
    stepSeconds(0.5f);
    EXPECT_EQ(GameState::getUpgrade("max_health"), 0);
    EXPECT_EQ(GameState::getNumBerries(), 100);
    EXPECT_FALSE(shop()->getNotEnoughBerriesPopup()->isShowing());

    // The same button switches the mode off again, with a different sound: "button_normal" on the
    // way in and "button_alt" on the way out.
    ASSERT_EQ(press("shop.info"), Status::READY);
    stepSeconds(0.5f);
    EXPECT_FALSE(shop()->isInfoMode());
    EXPECT_EQ(timesPlayed("button_alt"), 1u);
    EXPECT_FALSE(part("max_health", Shop::TAG_INFO_LAYER)->isVisible());
    EXPECT_EQ(buyButton("max_health")->getOpacity(), 255);
    EXPECT_EQ(marker("max_health")->getSprite()->getDisplayedOpacity(), 255);
    ASSERT_EQ(press("shop.buy.max_health"), Status::READY);
    EXPECT_EQ(GameState::getUpgrade("max_health"), 1);
}

// --- The rewarded video --------------------------------------------------------------------------------------

TEST_F(ShopTest, AWatchedVideoAddsExactly75BerriesAndRefreshesTheMarkers) {
    openShop(5);
    EXPECT_FALSE(marker("max_health")->isShown());
    // Drops the messages sent during the start, so the comparison below sees just those of the
    // press and in their order: first the busy animation, then the ad.
    sent().clear();
    ASSERT_EQ(press("shop.video"), Status::READY);
    EXPECT_EQ(sent(), (std::vector<Message>{{"setBusyAnimation", R"({"visible":true})"},
                                            {"playVideoAd", R"({"sound":true})"}}));
    EXPECT_EQ(timesPlayed("button_normal"), 1u);
    // From the press until the answer the shop is blocked as a whole, the way back included,
    // unlike with the popup for too few berries.
    for (const char* name : {"shop.back", "shop.info", "shop.video", "shop.buy.max_health"}) {
        EXPECT_EQ(pressStatus(name), Status::LOCKED) << name;
    }
    backKey();
    step(1);
    EXPECT_EQ(running()->getCurrentView(), "shop") << "the back key waits for the ad";

    receive("onReceivedVideoAdState", R"({"state":"started"})");
    step(1);
    // "started" ends the busy state and pauses the music; the music stays paused until "ended".
    EXPECT_FALSE(PlatformBridge::isBusy());
    EXPECT_TRUE(sounds().music.paused);
    receive("onReceivedVideoAdState", R"({"state":"completed"})");
    step(1);
    // "completed" is what pays: 5 + 75 = 80. That is enough for a first level of each upgrade at
    // 10, so the markers come up without the shop being opened again.
    EXPECT_EQ(GameState::getNumBerries(), 80);
    EXPECT_EQ(counter(), "80");
    for (const std::string& upgrade : GameState::UPGRADE_NAMES) EXPECT_TRUE(marker(upgrade)->isShown()) << upgrade;
    EXPECT_TRUE(running()->getShopButtonMarker()->isShown());
    EXPECT_TRUE(running()->getVideoResultPopup()->isShowing());
    receive("onReceivedVideoAdState", R"({"state":"ended"})");
    stepSeconds(0.5f);
    EXPECT_FALSE(sounds().music.paused);
    // "ended" must not pay a second time, so the sum is checked again after it.
    EXPECT_EQ(GameState::getNumBerries(), 80);
    EXPECT_EQ(pressStatus("shop.back"), Status::LOCKED) << "behind the result popup";
    ASSERT_EQ(press("video_result.close"), Status::READY);
    stepSeconds(0.5f);
    EXPECT_EQ(pressStatus("shop.buy.max_health"), Status::READY);
    EXPECT_EQ(pressStatus("shop.back"), Status::READY);
}

TEST_F(ShopTest, AnUnavailableVideoSaysSoAndFreesTheButtons) {
    openShop(5);
    ASSERT_EQ(press("shop.video"), Status::READY);
    // Cleared after the press, so a "showMessage" found later must come from the answer
    // "unavailable".
    sent().clear();
    receive("onReceivedVideoAdState", R"({"state":"unavailable"})");
    step(1);
    EXPECT_FALSE(PlatformBridge::isBusy());
    EXPECT_TRUE(wasSent("showMessage"));
    EXPECT_EQ(GameState::getNumBerries(), 5);
    EXPECT_FALSE(running()->getVideoResultPopup()->isShowing());
    EXPECT_EQ(pressStatus("shop.video"), Status::READY);
    // The back key was ignored while a video was awaited; after the refusal it has to lead to the
    // menu again.
    backKey();
    stepSeconds(0.5f);
    EXPECT_EQ(running()->getCurrentView(), "menu");
}

// --- Opening and closing -------------------------------------------------------------------------------------

TEST_F(ShopTest, OpeningSwingsTheColumnsInAndZoomsTheListToItsSize) {
    GameState::setNumBerries(0);
    MenuSceneTestSeam::setPopupsLastShown(kel::Settings::now(), kel::Settings::now());
    // Not openShop(), which would run the opening to its end: with 1 the menu is caught near the
    // first moment of the swing.
    MenuScene* menu = startMenu(true, 1);
    Shop* s = menu->getShopLayer();
    const float w = static_cast<float>(SCREEN_WIDTH), h = static_cast<float>(SCREEN_HEIGHT);
    // The list may start at a scale of 0.8 at most; the tiny addition allows for float rounding.
    EXPECT_LT(s->getShopNode()->getScale(), 0.8f + 1e-6f) << "the whole list at first";
    EXPECT_GT(s->getLeftColumn()->getRotation3D().y, 45);
    // The list can be scrolled from the start and doesn't wait for the opening to end.
    EXPECT_FALSE(s->getScrollLayer()->isLocked());
    stepSeconds(1.5f);
    EXPECT_FLOAT_EQ(s->getShopNode()->getScale(), 1);
    EXPECT_FLOAT_EQ(s->getShopNode()->getPositionX(), w / 2);
    EXPECT_FLOAT_EQ(s->getShopNode()->getPositionY(), h / 2);
    for (eng::Node* column : {s->getLeftColumn(), s->getRightColumn()}) {
        EXPECT_FLOAT_EQ(column->getRotation3D().y, 0);
        EXPECT_EQ(column->getOpacity(), 255);
    }
    EXPECT_EQ(s->getOverlayNode()->getOpacity(), 255);
    EXPECT_EQ(s->getBackButton()->getOpacity(), 255);
    EXPECT_EQ(timesPlayed("shop_buttons"), 1u);
    // The first row's top edge 4.5 UI units below the top of the screen.
    eng::Node* first = s->getItem("max_health");
    // Half the height above the centre gives the item's top edge, in world coordinates, so the
    // list's scale and position are included.
    const float top = first->convertToWorldSpace({0, first->getContentSize().height / 2}).y;
    EXPECT_NEAR(top, h - 4.5f * static_cast<float>(UI_UNIT), 0.5f);
}

TEST_F(ShopTest, BackClosesTheShopToItsOverviewAndTheListStartsAtTheTopAgain) {
    Shop* s = openShop(0);
    ScrollLayer* list = s->getScrollLayer();
    // Moves the list away from its start; otherwise the check that it returns to the top would
    // pass without any reset.
    list->scrollTo(0, list->getInitialPosition().y + 100);
    ASSERT_EQ(press("shop.back"), Status::READY);
    EXPECT_EQ(timesPlayed("button_back"), 1u);
    stepSeconds(0.6f);
    EXPECT_EQ(running()->getCurrentView(), "menu");
    EXPECT_FALSE(s->isVisible());
    EXPECT_TRUE(list->isLocked());
    EXPECT_FLOAT_EQ(list->getPositionY(), list->getInitialPosition().y);
    EXPECT_LT(s->getShopNode()->getScale(), 1);
    // The columns fold away as mirror images, to 90 and -90 degrees, the position from which the
    // next opening swings them in.
    EXPECT_FLOAT_EQ(s->getLeftColumn()->getRotation3D().y, 90);
    EXPECT_FLOAT_EQ(s->getRightColumn()->getRotation3D().y, -90);
    // The invisible shop's buttons must be locked, so that a touch meant for the menu can't buy
    // anything.
    EXPECT_TRUE(buyButton("max_health")->isLocked());
    EXPECT_EQ(pressStatus("menu.shop"), Status::READY);
}

// The shop's popups in every language: each text on its card, clear of the
// close button and in ink.
class ShopPopupTexts : public ShopTest, public ::testing::WithParamInterface<const char*> {
protected:
    // The loaded language outlives the test, so English is put back for the tests that run later
    // in the same process.
    void TearDown() override {
        Locale::load("en");
        ShopTest::TearDown();
    }
};

TEST_P(ShopPopupTexts, CanBeRead) {
    // The language is loaded before the menu starts, so that the popups are built with its texts.
    Locale::load(GetParam());
    openShop(0);
    // Neither popup has been opened at this point; the texts are measured on the popups as they
    // were built.
    testing_support::expectReadableTexts(shop()->getNotEnoughBerriesPopup(),
                                         std::string("the not-enough-berries popup in ") + GetParam());
    testing_support::expectReadableTexts(shop()->getVideoResultPopup(),
                                         std::string("the video-result popup in ") + GetParam());
}

INSTANTIATE_TEST_SUITE_P(Languages, ShopPopupTexts, ::testing::Values("en", "de", "fr"));

} // namespace
} // namespace menu_test
