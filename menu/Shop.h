#pragma once
// The shop, the menu's second view: a vertically scrolling list of the eight
// upgrades in two columns, where berries buy the next level of an upgrade.
// The node is the menu scene's shop layer (hidden while the main menu shows).
//
// Each item shows the upgrade's current value and, in red, what the next
// level adds, a buy button with the price, and a bouncing marker while the
// player can afford it. The info mode lays the upgrades' names over the
// values. The berry count stands at the top right beside the video button
// (a rewarded video earns MenuScene::VIDEO_AD_REWARD berries) and the info
// button; the back button at the top left goes back to the main menu.
//
// The top edge is a frosted band cut out of the blurred menu background:
// items scrolled under it vanish, and a buy button most of whose height is
// under it is locked (MenuScene::LOCK_UNDER_OVERLAY). A maxed upgrade's
// button is locked for good (MenuScene::LOCK_UPGRADE_MAXED) and shows "-".
//
// Opening shows the list whole at a small scale with the two columns turned
// away like doors, swings them in and zooms to the normal size; closing
// goes back to that overview. Locks of the view (MenuScene::LOCK_VIEW_CLOSED)
// and of video ads are the scene's.
//
// Scene graph (parents first): the shop node, holding the scroll layer with
// the two columns of items; the overlay node with the top and bottom bands;
// the back button, the berries counter, the video button, the info button
// and the not-enough-berries popup. The video result popup is built here and
// added to the scene by the scene. An item is a node named after its upgrade;
// its parts carry the tags below and are found again by them.
//
// Ownership as for nodes; the shop keeps its own references to the two band
// textures. Main thread only.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/scene/Node.h"

namespace eng {
class Texture2D;
}
namespace kel {
class Button;
}

class FastLabel;
class InfoMarker;
class Popup;
class ScrollLayer;

class Shop : public eng::Node {
public:
    // Tags of an item's parts.
    static constexpr int TAG_BUY_BUTTON = 0;
    static constexpr int TAG_BUY_CONTENT = 1;
    static constexpr int TAG_PRICE_LABEL = 2;
    static constexpr int TAG_BUY_SPRITE = 3;
    static constexpr int TAG_PRICE_ANIMATOR = 4; // also the berries counter's animator
    static constexpr int TAG_PIVOT = 5;
    static constexpr int TAG_INFO_LAYER = 6;
    static constexpr int TAG_CURRENT_VALUE = 7; // 8: the fireflies' second row
    static constexpr int TAG_NEXT_VALUE = 9;    // 10: the fireflies' second row
    static constexpr int TAG_MARKER = 11;
    // Action tags: the buy content's wobble, the price's and the pivot's bump
    // after buying, the info layer's turn.
    static constexpr int WOBBLE_ACTION_TAG = 3;
    static constexpr int BUMP_ACTION_TAG = 1;
    static constexpr int INFO_ACTION_TAG = 4;

    // What the shop asks of the scene: going back to the main menu (the back
    // button) and playing a rewarded video ad (the video button).
    struct Callbacks {
        std::function<void()> back;
        std::function<void()> playVideo;
    };

    // `menuMarker` is the marker on the main menu's shop button, shown while
    // an upgrade is affordable; it must outlive the shop (both belong to the
    // scene). Builds the shop open; the scene closes it before it is seen.
    static Shop* create(InfoMarker* menuMarker, const Callbacks& callbacks);
    bool init(InfoMarker* menuMarker, const Callbacks& callbacks);

    // The shop's side of opening and closing the view, animated or at once.
    // Opening shows the layer and unlocks the scroll layer; closing hides the
    // layer (after 0.25 s when animated), locks the scroll layer, jumps the
    // list back to its top and hides a showing not-enough-berries popup.
    void open(bool animated);
    void close(bool animated);

    // Refreshes an item after buying (animated, with the price before) or at
    // construction (previousPrice -1, not animated): price, values, and the
    // locked "-" button of a maxed upgrade.
    void updateItem(eng::Node* item, int previousPrice, bool animated);
    // Shows the marker of every affordable item and hides the others; the
    // menu's shop button shows its marker while any upgrade is affordable.
    void updateUpgradeMarkers(bool animated);
    // A value label of an item's row: the current value or unit, or the next
    // level's gain (outlined, red).
    FastLabel* createValueLabel(const std::string& text, bool next, bool unit) const;
    // Buys the next level of the upgrade, as its buy button does: nothing in
    // info mode or when maxed; the not-enough-berries popup when the berries
    // do not reach the price.
    void buy(const std::string& upgrade);
    void toggleInfoMode();

    // The item of an upgrade name, or null.
    eng::Node* getItem(const std::string& upgrade) const;
    eng::Node* getShopNode() const { return _shopNode; }
    ScrollLayer* getScrollLayer() const { return _scrollLayer; }
    eng::Node* getOverlayNode() const { return _overlayNode; }
    // The top (0) and bottom (1) band textures; null when the blurred
    // background could not be read.
    eng::Texture2D* getOverlayTexture(int index) const { return _overlayTextures[index]; }
    // The world y below which the top band shows the list: a buy button
    // whose point 0.2 of its height below its centre lies above it is locked.
    float getTopBandLowerEdge() const { return _topBandLowerEdge; }
    eng::Node* getLeftColumn() const { return _leftColumn; }
    eng::Node* getRightColumn() const { return _rightColumn; }
    float getItemWidth() const { return _itemWidth; }
    kel::Button* getBackButton() const { return _backButton; }
    kel::Button* getInfoButton() const { return _infoButton; }
    bool isInfoMode() const { return _infoMode; }
    kel::Button* getVideoButton() const { return _videoButton; }
    eng::Node* getBerriesCounter() const { return _berriesCounter; }
    FastLabel* getBerriesCounterLabel() const { return _berriesCounterLabel; }
    Popup* getNotEnoughBerriesPopup() const { return _notEnoughBerriesPopup; }
    Popup* getVideoResultPopup() const { return _videoResultPopup; }

protected:
    ~Shop() override;

private:
    void _buildOverlays();
    void _buildItems();
    eng::Node* _buildItem(int k, const std::string& upgrade, float& offset);
    void _buildValueRows(eng::Node* content, const std::string& upgrade);
    // Returns the button's height.
    float _buildBuyButton(eng::Node* content, eng::Node* infoLayer, const std::string& upgrade, float scale,
                          float itemHeight);
    void _buildControls();
    void _buildPopups();
    // The start of a drag of the list: no press survives it, and a popup in
    // front goes.
    void _onStartScroll();
    // The overview of the closed shop: the whole list centred at a small
    // scale; the shop node's scale and y.
    void _overview(float& scale, float& y) const;
    // The counter, back, info and video buttons.
    std::vector<eng::Node*> _cornerNodes() const;

    InfoMarker* _menuMarker = nullptr; // the scene's
    Callbacks _callbacks;
    eng::Node* _shopNode = nullptr;
    ScrollLayer* _scrollLayer = nullptr;
    eng::Node* _overlayNode = nullptr;
    eng::Texture2D* _overlayTextures[2] = {nullptr, nullptr}; // retained
    float _blurredScale = 1;
    float _topBandLowerEdge = 0;
    eng::Node* _leftColumn = nullptr;
    eng::Node* _rightColumn = nullptr;
    float _itemWidth = 0;
    kel::Button* _backButton = nullptr;
    kel::Button* _infoButton = nullptr;
    bool _infoMode = false;
    kel::Button* _videoButton = nullptr; // absent when video ads are not available
    Popup* _notEnoughBerriesPopup = nullptr;
    eng::Node* _berriesCounter = nullptr;
    FastLabel* _berriesCounterLabel = nullptr;
    Popup* _videoResultPopup = nullptr; // the scene adds it as its child in its init
};
