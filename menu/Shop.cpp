/*
 * Builds a scrolling two-column list of upgrades, sells their levels for berries and turns the
 * whole list in and out of view. The items are plain node trees without a class of their own:
 * _buildItem assembles one, names it after its upgrade and tags its parts, and updateItem and
 * toggleInfoMode later find those parts by tag. A purchase runs through buy, which changes
 * GameState first and then has updateItem and updateUpgradeMarkers read the new prices and values
 * back through GameLogic. The opening and closing animations share action tag 0, so starting one
 * replaces the other on the same node.
 */
#include "menu/Shop.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/GameState.h"
#include "core/Util.h"
#include "engine/action/Action.h"
#include "engine/action/ActionEase.h"
#include "engine/action/ActionInstant.h"
#include "engine/action/ActionInterval.h"
#include "engine/io/Data.h"
#include "engine/io/FileUtils.h"
#include "engine/render/Texture2D.h"
#include "engine/sprite/Sprite.h"
#include "game/GameLogic.h"
#include "kel/Button.h"
#include "kel/Globals.h"
#include "kel/SceneGraph.h"
#include "kel/StringUtils.h"
#include "kel/TweenNode.h"
#include "menu/InfoMarker.h"
#include "menu/MenuScene.h"
#include "menu/MenuUi.h"
#include "services/PlatformBridge.h"
#include "sound/SoundEngine.h"
#include "ui/FastLabel.h"
#include "ui/LabelDigitAnimator.h"
#include "ui/Popup.h"
#include "ui/ScrollLayer.h"

namespace {

const eng::Color4B NEXT_VALUE_COLOR(203, 33, 63, 255);
constexpr float ITEM_MARKER_SCALE = 0.5f;

float screenWidth() { return static_cast<float>(SCREEN_WIDTH); }
float screenHeight() { return static_cast<float>(SCREEN_HEIGHT); }
float unit() { return static_cast<float>(UI_UNIT); }

// The rows of values an upgrade shows: two for the fireflies (light and
// number), one for the others.
int rowsOf(const std::string& upgrade) { return upgrade == "fireflies" ? 2 : 1; }

// To the nearest whole number, halves away from zero: 12.5 gives "13".
std::string rounded(float value) { return kel::intToString(static_cast<int>(std::lround(value))); }

// The current value and the next level's gain of an upgrade's row.
void valueTexts(const std::string& upgrade, int row, std::string& current, std::string& next) {
    // In each pair the getter's false form supplies the current value and its true form the next
    // level's figure. A name that matches no branch leaves both strings as they came in, which is
    // empty when updateItem calls.
    if (upgrade == "max_health") {
        current = kel::intToString(GameLogic::getMaxHealth(false));
        next = "+" + kel::intToString(GameLogic::getMaxHealth(true));
    } else if (upgrade == "health_per_life") {
        current = kel::intToString(GameLogic::getHealthPerLife(false));
        next = "+" + kel::intToString(GameLogic::getHealthPerLife(true));
    } else if (upgrade == "regeneration") {
        const int interval = GameLogic::getRegenerationInterval(false);
        // An interval of 0 is shown as a dash, not as "0 s". The next interval is printed without
        // a plus sign, unlike the gains of the other upgrades.
        current = interval == 0 ? "-" : kel::intToString(interval);
        next = kel::intToString(GameLogic::getRegenerationInterval(true));
    } else if (upgrade == "fireflies" && row == 0) {
        // The light of a firefly, in metres of sight.
        current = kel::floatToString(GameLogic::getIntensityPerFirefly(false) * 8.5f - 2.2f, 1);
        // The constant 2.2 belongs to the current value only, since a gain is a difference and the
        // offset drops out of it. An intensity of 1 shows as 6.3, a gain of 0.2 as "+1.7".
        next = "+" + kel::floatToString(GameLogic::getIntensityPerFirefly(true) * 8.5f, 1);
    } else if (upgrade == "fireflies") {
        current = kel::intToString(GameLogic::getMaxNumFireflies(false));
        // No number here, just a plus sign in front of the firefly icon. An empty string means the
        // next level adds no firefly, and updateItem then hides the icon as well.
        next = GameLogic::getMaxNumFireflies(true) != 0 ? "+" : "";
    } else if (upgrade == "acceleration") {
        current = kel::floatToString(GameLogic::getDiveAcceleration(false), 2);
        next = "+" + kel::floatToString(GameLogic::getDiveAcceleration(true), 2);
    } else if (upgrade == "dodge_chance") {
        current = rounded(GameLogic::getDodgeChance(false));
        next = "+" + rounded(GameLogic::getDodgeChance(true));
    } else if (upgrade == "armor") {
        current = rounded(GameLogic::getArmor(false));
        next = "+" + rounded(GameLogic::getArmor(true));
    } else if (upgrade == "berry_boost") {
        current = kel::floatToString(GameLogic::getBerryBoost(false), 2);
        next = "+" + kel::floatToString(GameLogic::getBerryBoost(true), 2);
    }
}

// An RGBA texture of `rows` rows of an RGB image from `first` on, each row
// with the alpha `alphaOf(row)`; null when there is nothing to show.
template <typename AlphaOf>
eng::Texture2D* bandTexture(const std::vector<std::uint8_t>& rgb, int width, int first, int rows, AlphaOf alphaOf) {
    // Covers an empty band. The caller has to keep `first` and `first + rows` within the image,
    // because the copy below indexes the pixels without further checks.
    if (width <= 0 || rows <= 0) return nullptr;
    const auto w = static_cast<std::size_t>(width);
    std::vector<std::uint8_t> rgba(w * static_cast<std::size_t>(rows) * 4);
    for (int r = 0; r < rows; ++r) {
        const std::uint8_t alpha = alphaOf(first + r);
        // The source has three bytes a pixel and the target four. The source row is counted from
        // the top of the image, the target row from the top of the band.
        const std::uint8_t* from = rgb.data() + static_cast<std::size_t>(first + r) * w * 3;
        std::uint8_t* to = rgba.data() + static_cast<std::size_t>(r) * w * 4;
        for (std::size_t x = 0; x < w; ++x) {
            to[4 * x] = from[3 * x];
            to[4 * x + 1] = from[3 * x + 1];
            to[4 * x + 2] = from[3 * x + 2];
            to[4 * x + 3] = alpha;
        }
    }
    // The reference that comes with `new` goes to the caller. The shop keeps its textures in
    // _overlayTextures and gives them up in its destructor.
    auto* texture = new eng::Texture2D();
    if (!texture->initWithData(rgba.data(), rgba.size(), eng::Texture2D::PixelFormat::RGBA8888, width, rows)) {
        texture->release();
        return nullptr;
    }
    texture->setAntiAliasTexParameters();
    return texture;
}

} // namespace

Shop* Shop::create(InfoMarker* menuMarker, const Callbacks& callbacks) {
    return eng::createAutoreleased<Shop>(menuMarker, callbacks);
}

bool Shop::init(InfoMarker* menuMarker, const Callbacks& callbacks) {
    if (!eng::Node::init()) return false;
    // May be null; updateUpgradeMarkers then serves the items' own markers only.
    _menuMarker = menuMarker;
    _callbacks = callbacks;
    setCascadeOpacityEnabled(true);
    setVisible(false);

    const float w = screenWidth(), h = screenHeight();
    _shopNode = eng::Node::create();
    _shopNode->setPosition(w / 2, h / 2);
    addChild(_shopNode);
    _scrollLayer = ScrollLayer::create(1);
    // The shop node sits at half the screen's height, so this puts the start of the list at h / 2
    // + h / 2 - 4.5 units, just below the strip that the top band covers.
    _scrollLayer->setInitialPosition(0, 0.5f * h - 4.5f * unit());
    _scrollLayer->setOnStartScrollCallback([this] { _onStartScroll(); });
    _shopNode->addChild(_scrollLayer);
    _leftColumn = eng::Node::create();
    _rightColumn = eng::Node::create();
    // These are the hinges of the opening and closing turns: each column rotates about its own
    // origin, a quarter of the screen's width beyond the edge. The items do not shift with them,
    // because _buildItem converts screen positions into the column's space.
    _leftColumn->setPositionX(-0.75f * w);
    _rightColumn->setPositionX(0.75f * w);
    for (eng::Node* column : {_leftColumn, _rightColumn}) {
        column->setCascadeOpacityEnabled(true);
        _scrollLayer->addChild(column);
    }

    // The order of these calls sets what covers what: the bands lie over the list, the corner
    // controls over the bands, and the popup added last over them all. The items also need the
    // columns attached and placed by now.
    _buildOverlays();
    _buildItems();
    _buildControls();
    _buildPopups();
    // Needs the finished items, whose markers it looks up by tag.
    updateUpgradeMarkers(false);
    return true;
}

Shop::~Shop() {
    for (eng::Texture2D*& texture : _overlayTextures) {
        if (texture) texture->release();
        texture = nullptr;
    }
}

// --- Building ------------------------------------------------------------------------------------------------

void Shop::_buildOverlays() {
    // The bands repeat the blurred background behind them: the top one
    // opaque for about 4.5 UI units and then fading out, the bottom one
    // fading in over the last 2 % of the image. The image is scaled to the
    // screen's width and anchored at the bottom, as the menu shows it.
    _overlayNode = eng::Node::create();
    _overlayNode->setCascadeOpacityEnabled(true);
    addChild(_overlayNode);
    // The value for a shop without a band: if the image cannot be read, the returns below leave
    // the edge at the top of the screen, and only buttons beyond it get locked.
    _topBandLowerEdge = screenHeight();

    const std::string path = "graphics/" + GFX_DEFAULT_SET + "/menu_bg_blurred.jpg";
    const eng::Data data = eng::FileUtils::getInstance()->getDataFromFile(path);
    if (data.isNull()) return;
    // Three bytes a pixel is the layout bandTexture reads.
    auto format = eng::Texture2D::PixelFormat::RGB888;
    std::vector<std::uint8_t> rgb;
    int w = 0, h = 0;
    if (!eng::Texture2D::decodeImage(data.getBytes(), data.getSize(), path, format, rgb, w, h) || w <= 0 || h <= 0) {
        return;
    }
    const float imageAspect = static_cast<float>(w) / static_cast<float>(h);
    // The share of the image's height that the screen shows once the image is as wide as the
    // screen. An image of 750 x 2000 on a screen of 1000 x 2000 gives 0.375 / 0.5 = 0.75.
    const float aspect = imageAspect / (screenWidth() / screenHeight());
    // With the image anchored at the bottom, the hidden share is cut off at the top: 0.25 * 2000
    // makes row 500 the first visible one. An image too short for the screen would give a negative
    // row and is clamped to 0.
    const int topRow = std::clamp(static_cast<int>(static_cast<float>(h) * (1 - aspect)), 0, h - 1);
    // Both ramps divide by this, so it is kept at 1 or more for images of under 50 rows. With 2000
    // rows it is 40.
    const int fade = std::max(1, static_cast<int>(0.02f * static_cast<float>(h)));

    const int topEnd =
        static_cast<int>(static_cast<float>(topRow) + 4.5f * unit() / screenWidth() * static_cast<float>(h));
    // Opaque above `topEnd`, then falling evenly. With a fade of 40, the row 20 below `topEnd`
    // gets 255 - 127.5, cut to 127. The comparison with 255 also keeps a negative number out of
    // the unsigned cast.
    auto topAlpha = [topEnd, fade](int row) -> std::uint8_t {
        if (row < topEnd) return 255;
        const float f = static_cast<float>(row - topEnd) * 255.0f / static_cast<float>(fade);
        return f < 255 ? static_cast<std::uint8_t>(255.0f - f) : 0;
    };
    // Down to the first transparent row.
    const int topRows = std::min(h - topRow, topEnd + fade - topRow + 1);
    // In an image of 2000 rows the band starts at row 1960 with alpha 0, reaches 127 at row 1980
    // and ends at row 1999 with 248.
    const int bottomStart = static_cast<int>(0.98f * static_cast<float>(h));
    auto bottomAlpha = [bottomStart, fade](int row) -> std::uint8_t {
        return static_cast<std::uint8_t>(
            std::min(255.0f, static_cast<float>(row - bottomStart) * 255.0f / static_cast<float>(fade)));
    };
    _overlayTextures[0] = bandTexture(rgb, w, topRow, topRows, topAlpha);
    _overlayTextures[1] = bandTexture(rgb, w, bottomStart, h - bottomStart, bottomAlpha);

    // One scale for both axes and both bands, so that their pixels fall on those of the
    // background.
    _blurredScale = screenWidth() / static_cast<float>(w);
    // Each band stands on its own: if its texture could not be made, it is left out and the other
    // one still shows.
    if (eng::Texture2D* top = _overlayTextures[0]) {
        eng::Sprite* band = eng::Sprite::createWithTexture(top);
        band->setAnchorPoint({0, 1});
        band->setPosition(0, screenHeight());
        band->setScale(_blurredScale);
        _overlayNode->addChild(band);
        // Measured from the top of the screen, where the band's first row
        // is: the image's rows above it lie off the screen.
        _topBandLowerEdge = screenHeight() - static_cast<float>(top->getPixelsHigh()) * _blurredScale;
    }
    if (eng::Texture2D* bottom = _overlayTextures[1]) {
        eng::Sprite* band = eng::Sprite::createWithTexture(bottom);
        band->setAnchorPoint({0, 0});
        band->setPosition(0, 0);
        band->setScale(_blurredScale);
        _overlayNode->addChild(band);
    }
}

void Shop::_buildItems() {
    float offset = 0;
    for (std::size_t k = 0; k < GameState::UPGRADE_NAMES.size(); ++k) {
        _buildItem(static_cast<int>(k), GameState::UPGRADE_NAMES[k], offset);
    }
    // `offset` has run to minus the length of the list, and the visible window reaches from 4.5
    // units below the top to 2 % above the bottom. With a screen 20 units high and a list of 25.2
    // units, 25.2 - (19.6 - 4.5) = 10.1 units are left to scroll.
    _scrollLayer->setScrollableHeight(-offset - (0.98f * screenHeight() - 4.5f * unit()));
}

eng::Node* Shop::_buildItem(int k, const std::string& upgrade, float& offset) {
    const float w = screenWidth();
    eng::Sprite* back = eng::Sprite::createWithSpriteFrameName("shop_item_back_normal");
    const float backWidth = back->getContentSize().width;
    // The card takes 0.4 of the screen's width but at most 15 UI units. The same scale is used for
    // the icon, the info layer and the buy button, which keeps the artwork in proportion.
    const float s = MenuUi::scaleTo(std::min(0.4f * w, 15.0f * unit()), backWidth);
    back->setScale(s);
    eng::Sprite* icon = eng::Sprite::createWithSpriteFrameName("shop_item_" + upgrade);
    icon->setScale(s);
    icon->setPositionX(-0.351f * backWidth * s);

    eng::Node* item = eng::Node::create();
    // The name is the item's identity: getItem searches by it, and updateItem and
    // updateUpgradeMarkers pass it to GameLogic.
    item->setName(upgrade);
    item->setCascadeOpacityEnabled(true);
    item->setContentSize(back->getContentSize() * s);
    const float itemWidth = item->getContentSize().width, itemHeight = item->getContentSize().height;
    // Taken from the first item and used for all of them. It has to be set before _buildValueRows
    // and _buildBuyButton, which size everything from it.
    if (_itemWidth == 0) _itemWidth = itemWidth;

    // Turning the pivot tilts the whole item about a point on its left, near
    // the icon.
    eng::Node* pivot = eng::Node::create();
    pivot->setTag(TAG_PIVOT);
    pivot->setCascadeOpacityEnabled(true);
    pivot->setPositionX(-0.35f * backWidth * s);
    item->addChild(pivot);
    eng::Node* content = eng::Node::create();
    content->setCascadeOpacityEnabled(true);
    // Undoes the pivot's shift, so that at rest the parts stand as if the pivot were not there and
    // only a rotation shows where it is.
    content->setPosition(-pivot->getPosition());
    content->addChild(back);
    content->addChild(icon);
    pivot->addChild(content);

    // Where the item stands: the first row's top edge 4.5 UI units below the
    // top of the screen, the columns side by side around the middle.
    const bool right = k % 2 == 1;
    // The two centres are 1.2 item widths apart. With an item of 0.4 of the screen's width they
    // fall at 0.26 and 0.74, which leaves 0.06 free at either edge and 0.08 between the cards.
    const eng::Vec2 world(w / 2 + ((right ? 1.0f : 0.0f) - 0.5f) * 1.2f * itemWidth,
                          _shopNode->getPositionY() + _scrollLayer->getPositionY() - itemHeight * 0.5f + offset);
    eng::Node* column = right ? _rightColumn : _leftColumn;
    // The conversion goes through the column's present ancestors, so it counts on the list being
    // unscaled and at its initial scroll position, as it is during init.
    item->setPosition(column->convertToNodeSpace(world));
    column->addChild(item);
    // Only a right-hand item closes a row. The left one leaves the offset alone so that its
    // neighbour lands at the same height.
    if (right) offset -= itemHeight + 1.3f * unit();

    // The info layer, turned in over the values in info mode.
    eng::Node* infoLayer = eng::Node::create();
    infoLayer->setTag(TAG_INFO_LAYER);
    infoLayer->setCascadeOpacityEnabled(true);
    // Hidden, transparent and without width: the state from which toggleInfoMode unfolds the layer
    // and to which it folds it back.
    infoLayer->setVisible(false);
    infoLayer->setOpacity(0);
    infoLayer->setScaleX(0);
    eng::Sprite* infoBack = eng::Sprite::createWithSpriteFrameName("shop_item_info_layer");
    infoBack->setScale(s);
    infoBack->setAnchorPoint({0.3f, 0.5f});
    // The anchor at 0.3 makes the layer unfold from a point left of its middle. Placed at -0.2 of
    // its width, the full layer still reaches from -0.5 to 0.5 and so stays centred on the item.
    infoLayer->setPositionX((0.3f - 0.5f) * infoBack->getContentSize().width * s);
    infoLayer->addChild(infoBack);
    FastLabel* title =
        FastLabel::create(MenuUi::text("shop_item_" + upgrade), MenuUi::FONT, FastLabel::LOW, FastLabel::NONE);
    title->setScale(MenuUi::scaleTo(0.036f * itemWidth, title->getFontSize()));
    title->setAnchorPoint({0, 0.5f});
    title->setPosition(0.015f * itemWidth, 0.03f * itemHeight);
    infoLayer->addChild(title);
    // The higher order keeps the layer above the value rows and the buy button, which are added
    // after it with the default order.
    content->addChild(infoLayer, 1);

    _buildValueRows(content, upgrade);
    const float buyHeight = _buildBuyButton(content, infoLayer, upgrade, s, itemHeight);

    // At half the size of the menu's marker and on the buy button's upper
    // left shoulder, so that it does not hide the price.
    InfoMarker* marker = InfoMarker::create();
    marker->setTag(TAG_MARKER);
    marker->setScale(ITEM_MARKER_SCALE);
    marker->setPosition(0.27f * itemWidth, 0.184f * itemHeight + 0.3f * buyHeight);
    // Follows the info layer frame by frame, so the marker fades against it without an action of
    // its own. Both nodes hang in the same item, which is why the plain pointer will do.
    marker->schedule([marker, infoLayer](float) { marker->setOpacity(255 - infoLayer->getOpacity()); },
                     "updateVisibility");
    content->addChild(marker);

    // Fills in the texts that were built empty. It comes last because it finds value rows, price
    // and button by tag. The previous price is not used without animation.
    updateItem(item, -1, false);
    return item;
}

// A row's position is the seam between number and unit: the number is anchored at its right end
// and the unit at its left, so both grow away from it. Upgrades without a unit have the number
// centred instead.
void Shop::_buildValueRows(eng::Node* content, const std::string& upgrade) {
    const float iw = _itemWidth;
    for (int r = 0; r < rowsOf(upgrade); ++r) {
        float x = 0;
        std::string unitText;
        bool centred = false;
        if (upgrade == "regeneration") {
            x = 0.02f * iw;
            unitText = "s";
        } else if (upgrade == "fireflies") {
            x = r == 0 ? -0.03f * iw : 0.11f * iw;
            unitText = "m";
        } else if (upgrade == "acceleration") {
            x = 0.04f * iw;
            unitText = MenuUi::text("unit_acceleration");
        } else if (upgrade == "dodge_chance" || upgrade == "armor") {
            unitText = "%";
        } else {
            centred = true;
        }
        for (const bool next : {false, true}) {
            eng::Node* row = eng::Node::create();
            // The row's index is added to the tag, so the two base tags must be far enough apart
            // for the fireflies' second row.
            row->setTag((next ? TAG_NEXT_VALUE : TAG_CURRENT_VALUE) + r);
            row->setCascadeOpacityEnabled(true);
            row->setPosition(x, (next ? -0.026f : 0.062f) * iw);
            FastLabel* value = createValueLabel("", next, false);
            if (centred) value->setAnchorPoint({0.5f, 0.5f});
            // The number goes in first and the unit or icon second, because updateItem takes them
            // as children 0 and 1. Where there is no unit, an empty label holds the second place.
            row->addChild(value);
            if (upgrade == "fireflies" && r == 1) {
                eng::Sprite* firefly = eng::Sprite::createWithSpriteFrameName("icon_firefly");
                firefly->setScale(MenuUi::scaleTo(0.1f * iw, firefly->getContentSize().width));
                firefly->setAnchorPoint({0, 0.6f});
                row->addChild(firefly);
            } else {
                row->addChild(createValueLabel(unitText, next, true));
            }
            content->addChild(row);
        }
    }
}

float Shop::_buildBuyButton(eng::Node* content, eng::Node* infoLayer, const std::string& upgrade, float s,
                            float itemHeight) {
    const float iw = _itemWidth;
    kel::TweenNode* buyContent = kel::TweenNode::create();
    buyContent->setTag(TAG_BUY_CONTENT);
    buyContent->setCascadeOpacityEnabled(true);
    eng::Sprite* sprite = eng::Sprite::createWithSpriteFrameName("button_upgrade");
    sprite->setTag(TAG_BUY_SPRITE);
    sprite->setScale(s);
    buyContent->addChild(sprite);
    const eng::Size spriteSize = sprite->getContentSize() * s;
    buyContent->setContentSize(spriteSize);
    FastLabel* price = FastLabel::create("", MenuUi::FONT, FastLabel::LOW, FastLabel::NONE);
    price->setTag(TAG_PRICE_LABEL);
    price->setScale(MenuUi::scaleTo(0.07f * iw, price->getFontSize()));
    price->setPosition(-0.03f * spriteSize.width, -0.1f * spriteSize.height);
    buyContent->addChild(price);
    // The animator is a child of the same content, where updateItem finds it by tag to count the
    // price up or down.
    buyContent->addChild(LabelDigitAnimator::create(price, TAG_PRICE_ANIMATOR));
    Util::bindWobbleAnimation(buyContent, 2, 0.975f);
    // The wobble arrives without a tag of its own. It gets one here, while it is the content's
    // only action, so that updateItem can stop exactly this action once the upgrade is maxed.
    if (eng::Action* wobble = buyContent->getActionByTag(eng::Action::INVALID_TAG)) wobble->setTag(WOBBLE_ACTION_TAG);

    kel::Button* button =
        MenuUi::button([this, upgrade] { buy(upgrade); }, buyContent, 0.95f, 2, "shop.buy." + upgrade);
    button->setTag(TAG_BUY_BUTTON);
    button->setPosition(0.34f * iw, 0.184f * itemHeight);
    // Every frame: locked while most of the button is under the top band,
    // and as transparent as the info layer is opaque.
    button->schedule(
        [this, button, infoLayer](float) {
            // The point tested lies a fifth of the button's height below its origin, so a button
            // that just touches the band can still be pressed. World coordinates take in the
            // scrolling and any scaling of the list.
            const float y = button->convertToWorldSpace({0, -0.2f * button->getContentSize().height}).y;
            // The lock has its own id, so lifting it as the button scrolls out from under the band
            // does not lift the permanent one of a maxed upgrade.
            if (y > _topBandLowerEdge) button->lock(MenuScene::LOCK_UNDER_OVERLAY);
            else button->unlock(MenuScene::LOCK_UNDER_OVERLAY);
            button->setOpacity(255 - infoLayer->getOpacity());
        },
        "checkCascading");
    content->addChild(button);
    return button->getContentSize().height;
}

void Shop::_buildControls() {
    const float w = screenWidth(), h = screenHeight(), margin = 0.015f * w;

    _backButton = MenuUi::button(
        [this] {
            if (_callbacks.back) _callbacks.back();
        },
        MenuUi::spriteContent("button_back", 2.3f * unit(), 0.95f), 0.925f, 1, "shop.back");
    const eng::Size& backSize = _backButton->getContentSize();
    _backButton->setPosition(margin * 1.3f + backSize.width / 2, h - margin - backSize.height / 2);
    addChild(_backButton);

    kel::TweenNode* counter = MenuUi::spriteContent("hud_num_berries", 5.0f * unit(), 0);
    const eng::Size counterSize = counter->getContentSize();
    _berriesCounterLabel =
        FastLabel::create(kel::intToString(GameState::getNumBerries()), MenuUi::FONT, FastLabel::LOW, FastLabel::NONE);
    _berriesCounterLabel->setScale(MenuUi::scaleTo(0.8f * unit(), _berriesCounterLabel->getFontSize()));
    _berriesCounterLabel->setPosition(-0.05f * counterSize.width, 0.06f * counterSize.height);
    counter->addChild(_berriesCounterLabel);
    Util::bindWobbleAnimation(counter, 2, 0.975f);
    counter->addChild(LabelDigitAnimator::create(_berriesCounterLabel, TAG_PRICE_ANIMATOR));
    counter->setPosition(w - margin - counterSize.width / 2, h - margin - counterSize.height / 2);
    _berriesCounter = counter;
    addChild(counter);

    // `left` is the free edge as the controls are set from right to left. Measured from the right
    // margin, the counter of 5 units puts it at 5.5, and a video button of 4 units is centred at
    // 7.9 and moves it to 10.3. Without video ads the info button takes that place.
    float left = counter->getPositionX() - 0.6f * counterSize.width;
    if (PlatformBridge::areVideoAdsAvailable()) {
        _videoButton = MenuUi::button(
            [this] {
                if (_callbacks.playVideo) _callbacks.playVideo();
            },
            MenuUi::spriteContent("button_video_shop", 4.0f * unit(), 0.975f), 0.925f, 1, "shop.video");
        const eng::Size& size = _videoButton->getContentSize();
        _videoButton->setPosition(left - 0.6f * size.width, h - margin - 0.55f * size.height);
        left -= 1.2f * size.width;
        addChild(_videoButton);
    }

    eng::Sprite* infoSprite = nullptr;
    kel::TweenNode* infoContent = MenuUi::spriteContent("button_info_off", 3.0f * unit(), 0.95f, &infoSprite);
    // The tag is the one the buy buttons' sprites carry. There is no clash, since toggleInfoMode
    // searches below the info button only.
    infoSprite->setTag(TAG_BUY_SPRITE);
    _infoButton = MenuUi::button([this] { toggleInfoMode(); }, infoContent, 0.925f, 1, "shop.info");
    const eng::Size& infoSize = _infoButton->getContentSize();
    _infoButton->setPosition(left - 0.5f * infoSize.width, h - margin + 0.39f * unit() - 0.5f * infoSize.height);
    addChild(_infoButton);
}

void Shop::_buildPopups() {
    _notEnoughBerriesPopup = Popup::createDefaultPopup(
        MenuScene::NOT_ENOUGH_BERRIES_POPUP_ID, [this] { _notEnoughBerriesPopup->hide(0.25f); }, 1.0f);
    if (kel::Button* close = _notEnoughBerriesPopup->getCloseButton()) {
        close->setAutomationName("not_enough_berries.close");
    }
    const eng::Size& size = _notEnoughBerriesPopup->getContentSize();
    eng::Sprite* sad = eng::Sprite::createWithSpriteFrameName("icon_sad_character");
    sad->setScale(MenuUi::scaleTo(0.32f * size.width, sad->getContentSize().width));
    _notEnoughBerriesPopup->addChild(sad);
    MenuUi::cardText(_notEnoughBerriesPopup, MenuUi::text("shop_not_enough_berries"), 0.05f * size.width,
                     0.32f * size.height);
    addChild(_notEnoughBerriesPopup);

    _videoResultPopup = Popup::createDefaultPopup(
        MenuScene::VIDEO_RESULT_POPUP_ID, [this] { _videoResultPopup->hide(0.25f); }, 0.75f);
    if (kel::Button* close = _videoResultPopup->getCloseButton()) close->setAutomationName("video_result.close");
    std::string thanks = MenuUi::text("shop_video_ad_result");
    // The first asterisk of the text stands for the reward. A translation without one is shown
    // unchanged.
    if (const auto star = thanks.find('*'); star != std::string::npos) {
        thanks.replace(star, 1, kel::intToString(MenuScene::VIDEO_AD_REWARD));
    }
    MenuUi::cardText(_videoResultPopup, thanks, 0.056f * _videoResultPopup->getContentSize().width, 0);
}

// --- Items ---------------------------------------------------------------------------------------------------

FastLabel* Shop::createValueLabel(const std::string& text, bool next, bool unit) const {
    FastLabel* label = FastLabel::create(text, MenuUi::FONT, FastLabel::LOW, next ? FastLabel::THICK : FastLabel::NONE);
    const float f = unit ? (next ? 0.036f : 0.045f) : (next ? 0.055f : 0.07f);
    label->setScale(MenuUi::scaleTo(f * _itemWidth, label->getFontSize()));
    label->setAnchorPoint(unit ? eng::Vec2(0, 0.8f) : eng::Vec2(1, 0.5f));
    // The current values are inked: white would not read on the item's card.
    label->setTextColor(next ? NEXT_VALUE_COLOR : MenuUi::ink());
    return label;
}

// Brings an item in line with the stored upgrade level, so the level must be written before the
// call. `previousPrice` is only where the animated price starts counting. With `animated` false
// the item jumps to its final state.
void Shop::updateItem(eng::Node* item, int previousPrice, bool animated) {
    const std::string& upgrade = item->getName();
    const float iw = _itemWidth;
    const int price = GameLogic::getPriceForUpgrade(upgrade);
    const bool maxed = price == -1;
    auto* priceLabel = static_cast<FastLabel*>(kel::getDescendantByTag(item, TAG_PRICE_LABEL));
    auto* animator = static_cast<LabelDigitAnimator*>(kel::getDescendantByTag(item, TAG_PRICE_ANIMATOR));
    eng::Node* pivot = kel::getDescendantByTag(item, TAG_PIVOT);

    if (animated) {
        // Stopped so that a count still running cannot write over the dash set at the end.
        if (maxed) animator->stop();
        else animator->run(previousPrice, price, "", 0.4f);
        // The price bumps about the size it has.
        const float scale = MenuUi::scaleTo(0.07f * iw, priceLabel->getFontSize());
        kel::replaceAction(priceLabel, BUMP_ACTION_TAG,
                           eng::Sequence::create(eng::EaseSineOut::create(eng::ScaleTo::create(0.15f, 1.2f * scale)),
                                                 eng::EaseSineIn::create(eng::ScaleTo::create(0.25f, scale))));
        // A short tilt of the whole card about the point near the icon, which then bounces back to
        // level.
        kel::replaceAction(pivot, BUMP_ACTION_TAG,
                           eng::Sequence::create(eng::EaseSineOut::create(eng::RotateTo::create(0.1f, -2.75f)),
                                                 eng::EaseBounceOut::create(eng::RotateTo::create(0.5f, 0))));
    } else if (!maxed) {
        priceLabel->setText(kel::intToString(price));
    }
    if (maxed)
        static_cast<eng::Sprite*>(kel::getDescendantByTag(item, TAG_BUY_SPRITE))
            ->setSpriteFrame("button_upgrade_disabled");

    for (int r = 0; r < rowsOf(upgrade); ++r) {
        std::string current, next;
        valueTexts(upgrade, r, current, next);
        // With no level left there is no gain to show, whatever the getters return.
        if (maxed) next.clear();
        eng::Node* currentNode = kel::getDescendantByTag(item, TAG_CURRENT_VALUE + r);
        eng::Node* nextNode = kel::getDescendantByTag(item, TAG_NEXT_VALUE + r);
        auto* currentLabel = static_cast<FastLabel*>(currentNode->getChildren()[0]);
        auto* nextLabel = static_cast<FastLabel*>(nextNode->getChildren()[0]);
        eng::Node* nextUnit = nextNode->getChildren()[1];

        if (animated) {
            // The gain flies up onto the current value, which then changes.
            eng::Node* flyOver = eng::Node::create();
            flyOver->setCascadeOpacityEnabled(true);
            flyOver->setPosition(nextNode->getPosition());
            // Copies the old gain, the one just bought. This works because nextLabel gets its new
            // text only further down, after the copy is made.
            FastLabel* gain = createValueLabel(nextLabel->getText(), true, false);
            gain->setAnchorPoint(nextLabel->getAnchorPoint());
            flyOver->addChild(gain);
            eng::Node* unitCopy = nullptr;
            // The second child is the firefly icon in one row and a label in all the others, so
            // the copy is made according to what is found.
            if (auto* icon = dynamic_cast<eng::Sprite*>(nextUnit)) {
                unitCopy = eng::Sprite::createWithSpriteFrame(icon->getSpriteFrame());
            } else {
                unitCopy = createValueLabel(static_cast<FastLabel*>(nextUnit)->getText(), true, true);
            }
            unitCopy->setPosition(nextUnit->getPosition());
            unitCopy->setAnchorPoint(nextUnit->getAnchorPoint());
            unitCopy->setScale(nextUnit->getScaleX(), nextUnit->getScaleY());
            unitCopy->setVisible(nextUnit->isVisible());
            flyOver->addChild(unitCopy);
            nextNode->getParent()->addChild(flyOver);
            // Set after the children are in place, so that the copy is drawn by the same camera as
            // the item it belongs to.
            flyOver->setCameraMask(item->getCameraMask());

            const eng::Vec2 target = currentNode->getPosition();
            eng::BezierConfig path;
            // Both control points coincide above and to the left of the target, so the gain swings
            // out in an arc and does not rise in a straight line.
            path.controlPoint1 = path.controlPoint2 = target + eng::Vec2(-0.05f * iw, 0.05f * iw);
            path.endPosition = target;
            // The flight takes 0.4 s. The copy is half faded at 0.3 s, the current value changes
            // at that moment, and the rest of the fade covers the switch. The text is captured by
            // value because it is a local of this loop.
            flyOver->runAction(eng::Sequence::create(
                eng::Spawn::create(eng::EaseSineOut::create(eng::BezierTo::create(0.4f, path)),
                                   eng::Sequence::create(eng::DelayTime::create(0.2f), eng::FadeTo::create(0.1f, 128),
                                                         eng::CallFunc::create([currentLabel, current] {
                                                             currentLabel->setText(current);
                                                         }),
                                                         eng::FadeTo::create(0.1f, 0))),
                eng::RemoveSelf::create()));
            // Once the copy has landed, the remaining value slides from 0.062 to 0.02 item widths,
            // towards the middle of the space the two rows shared.
            if (maxed) {
                currentNode->runAction(eng::Sequence::create(
                    eng::DelayTime::create(0.4f),
                    eng::EaseSineInOut::create(eng::MoveTo::create(0.3f, {currentNode->getPositionX(), 0.02f * iw}))));
            }
        } else {
            currentLabel->setText(current);
            if (maxed) currentNode->setPositionY(0.02f * iw);
        }
        nextLabel->setText(next);
        // Units normally stay visible and are hidden only when the upgrade is maxed. The firefly
        // icon is checked at every update, since a level may add light without adding a firefly,
        // and the one after it may add one again.
        if (maxed || (upgrade == "fireflies" && r == 1)) nextUnit->setVisible(!maxed && !next.empty());
    }

    if (maxed) {
        priceLabel->setText("-");
        auto* buy = static_cast<kel::Button*>(kel::getDescendantByTag(item, TAG_BUY_BUTTON));
        buy->lock(MenuScene::LOCK_UPGRADE_MAXED);
        eng::Node* content = kel::getDescendantByTag(item, TAG_BUY_CONTENT);
        // Stopping the wobble can catch the content in mid-breath, hence the reset to its full
        // size.
        content->stopActionByTag(WOBBLE_ACTION_TAG);
        content->setScale(1);
    }
}

// Compares prices with the berries held at this moment, so it has to be called again whenever
// berries or levels change.
void Shop::updateUpgradeMarkers(bool animated) {
    const int berries = GameState::getNumBerries();
    for (eng::Node* column : {_leftColumn, _rightColumn}) {
        for (eng::Node* item : column->getChildren()) {
            auto* marker = static_cast<InfoMarker*>(kel::getDescendantByTag(item, TAG_MARKER));
            const int price = GameLogic::getPriceForUpgrade(item->getName());
            // The test for -1 is needed: any number of berries exceeds it, and a maxed upgrade
            // would otherwise be advertised as affordable.
            if (price == -1 || berries < price) marker->hide(animated);
            else marker->show(animated);
        }
    }
    if (!_menuMarker) return;
    if (GameLogic::isAnyUpgradePurchasable()) _menuMarker->show(animated);
    else _menuMarker->hide(animated);
}

// Null for a name that has no item; buy relies on this to ignore it.
eng::Node* Shop::getItem(const std::string& upgrade) const {
    for (eng::Node* column : {_leftColumn, _rightColumn}) {
        if (eng::Node* item = column->getChildByName(upgrade)) return item;
    }
    return nullptr;
}

// --- Buying and info mode ------------------------------------------------------------------------------------

void Shop::buy(const std::string& upgrade) {
    eng::Node* item = getItem(upgrade);
    // In info mode the buy buttons are faded out, so a press that still gets here is ignored.
    if (_infoMode || !item) return;
    const int price = GameLogic::getPriceForUpgrade(upgrade);
    if (price < 0) return; // maxed: its button is locked for good
    const int berries = GameState::getNumBerries();
    // A balance that equals the price is enough.
    if (berries < price) {
        _notEnoughBerriesPopup->show(0.25f);
        // The way back stays open while the popup is up.
        _backButton->unlock(MenuScene::NOT_ENOUGH_BERRIES_POPUP_ID);
        return;
    }
    // The price was read before this line because it depends on the level. From here on GameLogic
    // reports the next one, and the old price serves for the deduction and as the start of the
    // animated count. With 500 berries and a price of 120 the counter runs from 500 to 380.
    GameState::setUpgrade(upgrade, GameState::getUpgrade(upgrade) + 1);
    static_cast<LabelDigitAnimator*>(_berriesCounter->getChildByTag(TAG_PRICE_ANIMATOR))
        ->run(berries, berries - price, "", 0.4f);
    GameState::setNumBerries(berries - price);
    updateItem(item, price, true);
    // Follows the deduction, since the purchase may have made other upgrades too expensive.
    updateUpgradeMarkers(true);
    SoundEngine::play("button_cash", false, 1.0f);
}

void Shop::toggleInfoMode() {
    _infoMode = !_infoMode;
    auto* sprite = static_cast<eng::Sprite*>(kel::getDescendantByTag(_infoButton, TAG_BUY_SPRITE));
    sprite->setSpriteFrame(_infoMode ? "button_info_on" : "button_info_off");
    for (eng::Node* column : {_leftColumn, _rightColumn}) {
        for (eng::Node* item : column->getChildren()) {
            eng::Node* layer = kel::getDescendantByTag(item, TAG_INFO_LAYER);
            // The action's tag is shared by both directions, so a quick second press drops the
            // running one and turns the layer round from where it is. The buy buttons and markers
            // need no action here, as they follow the layer's opacity.
            if (_infoMode) {
                // Opens a little beyond full width and settles: 0.125 s and 0.025 s add up to the
                // 0.15 s of the fade. The layer has to be shown first, since a hidden node would
                // not be drawn while it fades in.
                auto* widen = eng::Sequence::create(eng::EaseSineOut::create(eng::ScaleTo::create(0.125f, 1.025f, 1)),
                                                    eng::EaseSineInOut::create(eng::ScaleTo::create(0.025f, 1, 1)));
                kel::replaceAction(layer, INFO_ACTION_TAG,
                                   eng::Sequence::create(eng::Show::create(),
                                                         eng::Spawn::create(eng::FadeTo::create(0.15f, 255), widen)));
            } else {
                // The unfolding in reverse. Hiding comes after the fade, otherwise nothing of it
                // would be seen.
                auto* narrow =
                    eng::Sequence::create(eng::EaseSineInOut::create(eng::ScaleTo::create(0.025f, 1.025f, 1)),
                                          eng::EaseSineIn::create(eng::ScaleTo::create(0.125f, 0, 1)));
                kel::replaceAction(layer, INFO_ACTION_TAG,
                                   eng::Sequence::create(eng::Spawn::create(eng::FadeTo::create(0.15f, 0), narrow),
                                                         eng::Hide::create()));
            }
        }
    }
    SoundEngine::play(_infoMode ? "button_normal" : "button_alt", false, 1.0f);
}

// A finger that starts to drag may have come down on a button. Releasing every button by force
// keeps the drag from ending as a purchase. Scrolling also dismisses whichever popup is open.
void Shop::_onStartScroll() {
    kel::traverseNodeDescendants(
        this,
        [](eng::Node* node) {
            if (auto* button = dynamic_cast<kel::Button*>(node)) button->forceRelease();
        },
        false, true);
    if (_videoResultPopup->isShowing()) _videoResultPopup->hide(0.25f);
    else if (_notEnoughBerriesPopup->isShowing()) _notEnoughBerriesPopup->hide(0.25f);
}

// --- Opening and closing -------------------------------------------------------------------------------------

std::vector<eng::Node*> Shop::_cornerNodes() const {
    std::vector<eng::Node*> nodes{_berriesCounter, _backButton, _infoButton};
    if (_videoButton) nodes.push_back(_videoButton);
    return nodes;
}

void Shop::_overview(float& scale, float& y) const {
    const float h = screenHeight();
    const float height = _scrollLayer->getScrollableHeight();
    const float initialY = _scrollLayer->getInitialPosition().y;
    // The list is to fill 0.8 of the screen's height and is never scaled above 0.8. A screen of
    // 1000 with 900 to scroll gives 800 / 1600 = 0.5.
    scale = std::min(0.8f, 0.8f * h / (height + 0.7f * h));
    // The top and the bottom of the list under a node of that scale at H / 2.
    const float top = h / 2 + scale * initialY;
    const float bottom = h / 2 + scale * (initialY - height - 0.7f * h);
    // Moves the node so that the margins above and below are equal. At scale 0.5 with initialY
    // 300, the top is at 650 and the bottom at -150. The node then goes to 750, and the list spans
    // 100 to 900.
    y = h / 2 + (h - top - bottom) * 0.5f;
}

// Animated opening starts from the pose that close leaves. The columns turn in first, then the
// list zooms from the overview to slightly over full size and settles, 1.3 s in all. Input does
// not wait for that: the scroll layer is unlocked at once.
void Shop::open(bool animated) {
    const float w = screenWidth(), h = screenHeight();
    if (animated) {
        // The bands belong to the full-size list, so they wait until the zoom is nearly done.
        kel::replaceAction(_overlayNode, 0,
                           eng::Sequence::create(eng::DelayTime::create(1), eng::FadeTo::create(0.25f, 255)));
        auto* zoom = eng::Spawn::create(eng::ScaleTo::create(0.5f, 1.05f), eng::MoveTo::create(0.5f, {w / 2, h / 2}));
        kel::replaceAction(_shopNode, 0,
                           eng::Sequence::create(eng::DelayTime::create(0.55f),
                                                 eng::EaseSineIn::create(eng::EaseCubicOut::create(zoom)),
                                                 eng::EaseSineInOut::create(eng::ScaleTo::create(0.25f, 1))));
        for (eng::Node* column : {_leftColumn, _rightColumn}) {
            kel::replaceAction(column, 0,
                               eng::Spawn::create(eng::FadeTo::create(0.5f, 255),
                                                  eng::EaseCubicOut::create(eng::RotateTo::create(0.5f, {0, 0, 0}))));
        }
        // Cancels the delayed hiding of a close that is still running. Without this, reopening
        // within 0.25 s would make the shop vanish again.
        stopActionByTag(0);
        for (eng::Node* node : _cornerNodes()) kel::replaceAction(node, 0, eng::FadeTo::create(0.5f, 255));
    } else {
        // Each node's running animation is stopped before its final value is set, or the animation
        // would overwrite that value in the next frame.
        _overlayNode->stopActionByTag(0);
        _overlayNode->setOpacity(255);
        _shopNode->stopActionByTag(0);
        _shopNode->setScale(1);
        _shopNode->setPosition(w / 2, static_cast<float>(SCREEN_HEIGHT / 2));
        for (eng::Node* column : {_leftColumn, _rightColumn}) {
            column->stopActionByTag(0);
            column->setRotation3D({0, 0, 0});
            column->setOpacity(255);
        }
        stopActionByTag(0);
        for (eng::Node* node : _cornerNodes()) {
            node->stopActionByTag(0);
            node->setOpacity(255);
        }
    }
    setVisible(true);
    _scrollLayer->unlock();
}

// Leaves the shop hidden, scrolled to the top and in the overview pose, from which the next
// animated opening starts. The pose is computed up front and copied into the delayed callback.
void Shop::close(bool animated) {
    float scale = 1, y = 0;
    _overview(scale, y);
    const eng::Vec2 overview(screenWidth() / 2, y);
    const float initialY = _scrollLayer->getInitialPosition().y;
    if (animated) {
        kel::replaceAction(_overlayNode, 0,
                           eng::Sequence::create(eng::DelayTime::create(0.125f), eng::FadeTo::create(0.125f, 0)));
        kel::replaceAction(
            _shopNode, 0,
            eng::Sequence::create(eng::DelayTime::create(0.25f), eng::CallFunc::create([this, scale, overview] {
                                      _shopNode->setScale(scale);
                                      _shopNode->setPosition(overview);
                                  })));
        auto turnAway = [](float degrees) {
            return eng::Spawn::create(eng::EaseCubicIn::create(eng::RotateTo::create(0.25f, {0, degrees, 0})),
                                      eng::FadeTo::create(0.25f, 0));
        };
        // Both columns hang in the same scroll layer, so a single reset is enough, and it too
        // waits until the columns are gone. The right column turns by the opposite angle to mirror
        // the movement.
        kel::replaceAction(_leftColumn, 0, eng::Sequence::create(turnAway(90), eng::CallFunc::create([this, initialY] {
                                                                     _scrollLayer->scrollTo(0, initialY);
                                                                 })));
        kel::replaceAction(_rightColumn, 0, turnAway(-90));
        kel::replaceAction(this, 0, eng::Sequence::create(eng::DelayTime::create(0.25f), eng::Hide::create()));
        for (eng::Node* node : _cornerNodes()) kel::replaceAction(node, 0, eng::FadeTo::create(0.25f, 0));
    } else {
        // The same end state without the animation, again stopping each action before setting its
        // result.
        _overlayNode->stopActionByTag(0);
        _overlayNode->setOpacity(0);
        _shopNode->stopActionByTag(0);
        _shopNode->setScale(scale);
        _shopNode->setPosition(overview);
        const float degrees[] = {90, -90};
        eng::Node* columns[] = {_leftColumn, _rightColumn};
        for (int i = 0; i < 2; ++i) {
            columns[i]->stopActionByTag(0);
            columns[i]->setRotation3D({0, degrees[i], 0});
            columns[i]->setOpacity(0);
        }
        _scrollLayer->scrollTo(0, initialY);
        stopActionByTag(0);
        setVisible(false);
        for (eng::Node* node : _cornerNodes()) {
            node->stopActionByTag(0);
            node->setOpacity(0);
        }
    }
    if (_notEnoughBerriesPopup->isShowing()) _notEnoughBerriesPopup->hide(animated ? 0.25f : 0);
    // Locked at once even when animated, so that the list cannot be dragged while it turns away.
    _scrollLayer->lock();
}
