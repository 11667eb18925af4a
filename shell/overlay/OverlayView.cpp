/*
 * Turns the state of an Overlay into a tree of engine nodes and renders that tree over the frame.
 * Each draw() first lets _build remake the nodes if the base length has changed, then runs the
 * _layout methods, which show, hide, size and fill them from the overlay's state, and finally
 * visits the root in a render pass. Nodes carry over from one draw to the next, so each _layout
 * method sets its group's visibility first and returns early when there is nothing to show. The
 * _layout methods rely on _build having run, since it sets both the node pointers and _unit.
 */
#include "shell/overlay/OverlayView.h"

#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <cmath>

#include "engine/render/Renderer.h"
#include "engine/scene/Node.h"
#include "engine/sprite/LayerColor.h"
#include "engine/text/Label.h"
#include "kel/Button.h"
#include "shell/overlay/Overlay.h"
#include "shell/overlay/OverlayLayout.h"

namespace shell {

namespace {

constexpr const char* FONT = "sans-serif";
// Sets both the spacing of the dots and the step in which the spinner turns: 12 dots give 30
// degrees for each.
constexpr int SPINNER_DOTS = 12;
const eng::Color4B WHITE(255, 255, 255, 255);
const eng::Color4B INK(46, 52, 74, 255);

// The layer starts at one by one; its real size comes later, from _build for fixed shapes or from
// a _layout method for those that follow the frame.
eng::LayerColor* layer(eng::Node* parent, const eng::Color4B& color) {
    eng::LayerColor* node = eng::LayerColor::create(color, 1, 1);
    parent->addChild(node);
    return node;
}

eng::LayerColor* gradient(eng::Node* parent, const eng::Color4B& top, const eng::Color4B& bottom) {
    eng::LayerGradient* node = eng::LayerGradient::create(top, bottom);
    parent->addChild(node);
    return node;
}

// z decides the drawing order among siblings, so _build may create the groups in any order: it
// makes the ad before the board, yet the board is drawn below it.
eng::Node* group(eng::Node* parent, int z = 0) {
    eng::Node* node = eng::Node::create();
    parent->addChild(node, z);
    return node;
}

// Drawing order of the overlays, bottom to top.
enum Layer { BANNER, BOARD, AD, HIGHLIGHT, TOAST, SPINNER };

// The position is the rectangle's lower-left corner in the parent's coordinates, not its centre.
void place(eng::Node* node, const eng::Rect& rect) {
    node->setPosition(rect.origin);
    node->setContentSize(rect.size);
}

// The newline goes in front of a line, once there is text before it, so none is added after the
// last: "a" and "b" give "a\nb".
std::string join(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        if (!text.empty()) text.push_back('\n');
        text += line;
    }
    return text;
}

} // namespace

OverlayView::OverlayView() = default;

// The root is null if nothing was ever drawn. Releasing it is enough, as the other nodes hang
// below it.
OverlayView::~OverlayView() {
    if (_root) _root->release();
}

// The font size is fixed here, at creation, which is why a new base length calls for new labels
// and not just a new layout.
eng::Label* OverlayView::_label(eng::Node* parent, float fontSize, const eng::Color4B& color) {
    eng::Label* label = eng::Label::createWithSystemFont("", FONT, fontSize);
    label->setTextColor(color);
    parent->addChild(label);
    return label;
}

// The layouts run on each draw, so the comparison spares an unchanged label from being set again.
void OverlayView::_setText(eng::Label* label, const std::string& text) {
    if (label->getString() != text) label->setString(text);
}

void OverlayView::_build(float unit) {
    // The unit depends on the frame's shorter side alone, so going from 1280x720 to 1600x720 keeps
    // 36 and the nodes with it. The exact float comparison works because equal frames give equal
    // results.
    if (_root && unit == _unit) return;
    // From here on the old node pointers must not be used. Each of them is assigned again below,
    // and the vectors are cleared before they are refilled. A pointer taken earlier from getRoot()
    // is stale too.
    if (_root) _root->release();
    _unit = unit;
    const float u = unit;
    _root = eng::Node::create();
    _root->retain();

    _banner = group(_root, BANNER);
    _bannerBack = gradient(_banner, eng::Color4B(255, 250, 236, 255), eng::Color4B(255, 226, 170, 255));
    _bannerStripe = layer(_banner, eng::Color4B(255, 140, 66, 255));
    _bannerText = _label(_banner, 0.6f * u, INK);

    _toast = group(_root, TOAST);
    _toastBack = layer(_toast, eng::Color4B(34, 38, 54, 230));
    _toastText = _label(_toast, 0.7f * u, WHITE);

    _spinner = group(_root, SPINNER);
    // A dark square behind the dots keeps them visible on light screens.
    eng::LayerColor* backdrop = layer(_spinner, eng::Color4B(34, 38, 54, 190));
    // The spinner's origin is its centre, so that it can turn in place; the backdrop therefore
    // starts half its size to the left and below.
    backdrop->setContentSize(eng::Size(3.2f * u, 3.2f * u));
    backdrop->setPosition(-1.6f * u, -1.6f * u);
    _spinnerDots.clear();
    for (int i = 0; i < SPINNER_DOTS; ++i) {
        eng::LayerColor* dot = layer(_spinner, WHITE);
        dot->setContentSize(eng::Size(0.32f * u, 0.32f * u));
        // Dot i sits i steps behind the head, fading as it trails.
        const float angle = -static_cast<float>(i) * (360.0f / SPINNER_DOTS);
        // Adding 90 degrees puts dot 0 at the top, and the negative angle runs clockwise from
        // there: dot 3 is at -90 + 90 = 0 degrees, on the right.
        const float radians = glm::radians(angle + 90.0f);
        // A ring of radius 1.1 u. Taking off 0.16 u, half a dot's side, centres the square on its
        // point of the ring.
        dot->setPosition(std::cos(radians) * 1.1f * u - 0.16f * u, std::sin(radians) * 1.1f * u - 0.16f * u);
        // Integer arithmetic from 255 down to 72: dot 1 gets 255 - 16 = 239, dot 11 gets 255 - 183
        // = 72, so even the last dot stays visible.
        dot->setOpacity(static_cast<std::uint8_t>(255 - i * 200 / SPINNER_DOTS));
        _spinnerDots.push_back(dot);
    }

    _ad = group(_root, AD);
    _adBack = layer(_ad, eng::Color4B(18, 22, 38, 240));
    _adPanel = gradient(_ad, eng::Color4B(255, 204, 92, 255), eng::Color4B(240, 110, 96, 255));
    _adTitle = _label(_ad, 1.4f * u, WHITE);
    _adStatus = _label(_ad, 0.8f * u, WHITE);
    _adSound = _label(_ad, 0.55f * u, eng::Color4B(255, 255, 255, 200));
    _adTrack = layer(_ad, eng::Color4B(255, 255, 255, 70));
    _adProgress = layer(_ad, WHITE);
    _adClose = _closeButton(_ad, eng::Color4B(255, 255, 255, 230), INK);

    _board = group(_root, BOARD);
    _boardBack = layer(_board, eng::Color4B(18, 22, 38, 200));
    _boardPanel = gradient(_board, eng::Color4B(255, 252, 244, 255), eng::Color4B(236, 232, 220, 255));
    _boardTitle = _label(_board, 1.1f * u, INK);
    // The old columns point into the released tree. _layoutBoard makes new ones as a board needs
    // them.
    _boardColumns.clear();
    _boardClose = _closeButton(_board, eng::Color4B(86, 150, 220, 255), WHITE);

    _highlight = group(_root, HIGHLIGHT);
    _highlightBars.clear();
    // Bars 0 to 3 are the glow and 4 to 7 the frame. _layoutHighlight indexes them by this order,
    // and the frame, added later, is drawn over the glow.
    for (int i = 0; i < 8; ++i) {
        // Firefly yellow, over a dark glow that keeps it visible on light screens.
        const eng::Color4B color = i < 4 ? eng::Color4B(34, 38, 54, 110) : eng::Color4B(255, 214, 64, 255);
        _highlightBars.push_back(layer(_highlight, color));
    }
}

// Needs _unit to be set already, because the size is taken from it. The result only points to
// nodes that the parent's tree holds.
OverlayView::CloseButton OverlayView::_closeButton(eng::Node* parent, const eng::Color4B& back,
                                                   const eng::Color4B& ink) {
    // Button content is centred on the button's origin.
    const eng::Size size = overlay_layout::closeButtonSize(_unit);
    eng::Node* content = eng::Node::create();
    content->setContentSize(size);
    content->setAnchorPoint(eng::Vec2(0.5f, 0.5f));
    CloseButton button;
    button.back = layer(content, back);
    button.back->setContentSize(size);
    button.text = _label(content, 0.65f * _unit, ink);
    button.text->setPosition(size.width * 0.5f, size.height * 0.5f);
    // Presses get no visual response from the button itself.
    kel::Button::PressBehaviour none;
    none.type = kel::Button::PressBehaviour::NONE;
    button.button = kel::Button::create(nullptr, content, none, 1);
    parent->addChild(button.button);
    return button;
}

// The rectangle comes from the function shared with the hit tests, so the drawn button and the
// clickable area agree. The button is placed by its centre: in a 1280x720 frame (u = 36) the
// rectangle starts at 1100, 633.6 and the centre is 1179.2, 666.
void OverlayView::_layoutCloseButton(CloseButton& button, const std::string& text, const eng::Size& frame) {
    const eng::Rect rect = overlay_layout::closeButton(frame);
    button.button->setPosition(rect.getMidX(), rect.getMidY());
    _setText(button.text, text);
}

void OverlayView::_layoutToast(const Overlay& overlay, const eng::Size& frame) {
    const auto& toast = overlay.getToast();
    _toast->setVisible(toast.has_value());
    if (!toast) return;
    const float u = _unit;
    // Clears the wrap width left by an earlier draw. Without this the width measured below would
    // be that of the wrapped text, and the test for a long text could fail.
    _toastText->setDimensions(0, 0);
    _setText(_toastText, toast->text);
    // Long texts wrap at 80 % of the frame.
    if (_toastText->getContentSize().width > frame.width * 0.8f) {
        _toastText->setDimensions(frame.width * 0.8f, 0);
        _toastText->setAlignment(eng::TextHAlignment::CENTER);
    }
    // Measured again, since wrapping makes the text narrower and taller; the box is then padded
    // around the final size.
    const eng::Size text = _toastText->getContentSize();
    const eng::Size box(text.width + 1.6f * u, text.height + 0.8f * u);
    place(_toastBack, eng::Rect((frame.width - box.width) * 0.5f, 2.0f * u, box.width, box.height));
    _toastText->setPosition(frame.width * 0.5f, 2.0f * u + box.height * 0.5f);
    // The last third of a second fades out.
    const float fade = std::clamp(toast->remaining / 0.3f, 0.0f, 1.0f);
    // The factor scales each node's own full opacity, 230 for the box and 255 for the text. With
    // 0.15 s remaining it is 0.5, giving 115 and 127.
    _toastBack->setOpacity(static_cast<std::uint8_t>(230 * fade));
    _toastText->setOpacity(static_cast<std::uint8_t>(255 * fade));
}

void OverlayView::_layoutSpinner(const Overlay& overlay, const eng::Size& frame) {
    _spinner->setVisible(overlay.isSpinnerVisible());
    if (!overlay.isSpinnerVisible()) return;
    _spinner->setPosition(frame.width * 0.5f, frame.height * 0.5f);
    // Turns in whole steps of one dot, like a phone's indicator.
    const float step = 360.0f / SPINNER_DOTS;
    // With steps of 30 degrees, an angle of 47 is drawn as 30 until it reaches 60.
    _spinner->setRotation(std::floor(overlay.getSpinnerAngle() / step) * step);
}

void OverlayView::_layoutBanner(const Overlay& overlay, const eng::Rect& picture) {
    const bool visible = overlay.isBannerVisible() && overlay.getBannerWidth() > 0;
    _banner->setVisible(visible);
    if (!visible) return;
    // The height follows from the width: 300 wide gives 250 tall. The children are then placed
    // relative to the banner's corner, with the stripe covering the top 22 %, here from 195 to
    // 250.
    const eng::Rect rect = overlay_layout::banner(picture, overlay.getBannerWidth());
    _banner->setPosition(rect.origin);
    _bannerBack->setContentSize(rect.size);
    place(_bannerStripe, eng::Rect(0, rect.size.height * 0.78f, rect.size.width, rect.size.height * 0.22f));
    _setText(_bannerText, "Advertisement");
    _bannerText->setPosition(rect.size.width * 0.5f, rect.size.height * 0.4f);
}

void OverlayView::_layoutAd(const Overlay& overlay, const eng::Size& frame) {
    const auto& ad = overlay.getAd();
    _ad->setVisible(ad.has_value());
    // A screen that is gone takes its button's name with it.
    _adClose.button->setAutomationName(overlay.getAdButtonName());
    if (!ad) return;
    const float u = _unit;
    const Overlay::Timing& timing = overlay.getTiming();
    place(_adBack, eng::Rect(0, 0, frame.width, frame.height));
    const eng::Rect panel(frame.width * 0.15f, frame.height * 0.2f, frame.width * 0.7f, frame.height * 0.6f);
    place(_adPanel, panel);
    _setText(_adTitle, "Video ad");
    _adTitle->setPosition(frame.width * 0.5f, panel.getMaxY() - 2.0f * u);

    // A duration of zero or less counts as finished, which also avoids dividing by it. The clamp
    // keeps the bar within its track when the elapsed time runs past the end.
    const float done = timing.adSeconds > 0 ? std::clamp(ad->elapsed / timing.adSeconds, 0.0f, 1.0f) : 1.0f;
    std::string status;
    if (ad->completed) {
        status = "Reward earned";
    } else {
        // Rounded up, so the countdown shows 0 only once the full time has passed: 12.4 s into a
        // 30 s ad, 17.6 s are left and it reads 18.
        const int left = static_cast<int>(std::ceil(std::max(0.0f, timing.adSeconds - ad->elapsed)));
        status = "Reward in " + std::to_string(left) + " s";
    }
    _setText(_adStatus, status);
    _adStatus->setPosition(frame.width * 0.5f, panel.getMidY());
    _setText(_adSound, ad->sound ? "sound on" : "sound off");
    _adSound->setPosition(frame.width * 0.5f, panel.origin.y + 2.2f * u);

    const eng::Rect track(panel.origin.x + u, panel.origin.y + u, panel.size.width - 2 * u, 0.4f * u);
    place(_adTrack, track);
    place(_adProgress, eng::Rect(track.origin.x, track.origin.y, track.size.width * done, track.size.height));

    _layoutCloseButton(_adClose, ad->completed ? "Close" : "Skip", frame);
}

void OverlayView::_layoutBoard(const Overlay& overlay, const eng::Size& frame) {
    const auto& board = overlay.getBoard();
    _board->setVisible(board.has_value());
    _boardClose.button->setAutomationName(overlay.getBoardButtonName());
    if (!board) return;
    const float u = _unit;
    place(_boardBack, eng::Rect(0, 0, frame.width, frame.height));
    const eng::Rect panel(frame.width * 0.1f, frame.height * 0.08f, frame.width * 0.8f, frame.height * 0.78f);
    place(_boardPanel, panel);
    _setText(_boardTitle, board->content.title);
    _boardTitle->setPosition(frame.width * 0.5f, panel.getMaxY() - 1.4f * u);

    const auto& columns = board->content.columns;
    // Columns are a pool that only grows until the next _build. A board with fewer columns hides
    // the surplus in the loop below instead of removing it.
    while (_boardColumns.size() < columns.size()) {
        Column column;
        column.heading = _label(_board, 0.8f * u, eng::Color4B(86, 150, 220, 255));
        column.lines = _label(_board, 0.62f * u, INK);
        _boardColumns.push_back(column);
    }
    // The maximum avoids a division by zero for a board without columns.
    const float width = panel.size.width / static_cast<float>(std::max<std::size_t>(1, columns.size()));
    for (std::size_t i = 0; i < _boardColumns.size(); ++i) {
        Column& column = _boardColumns[i];
        const bool used = i < columns.size();
        column.heading->setVisible(used);
        column.lines->setVisible(used);
        if (!used) continue;
        // The centre of the column's slot: two columns in a panel 1000 wide lie at 250 and 750
        // from its left edge.
        const float x = panel.origin.x + width * (static_cast<float>(i) + 0.5f);
        _setText(column.heading, columns[i].heading);
        column.heading->setPosition(x, panel.getMaxY() - 3.2f * u);
        _setText(column.lines, columns[i].lines.empty() ? std::string("-") : join(columns[i].lines));
        // Lines hang from below the heading.
        column.lines->setAnchorPoint(eng::Vec2(0.5f, 1.0f));
        column.lines->setPosition(x, panel.getMaxY() - 4.2f * u);
    }
    _layoutCloseButton(_boardClose, "Close", frame);
}

void OverlayView::_layoutHighlight(const Overlay& overlay) {
    const auto& rect = overlay.getHighlight();
    _highlight->setVisible(rect.has_value());
    if (!rect) return;
    // The frame lies just outside the button; the glow around the frame.
    const float line = std::max(2.0f, 0.14f * _unit);
    for (int ring = 0; ring < 2; ++ring) {
        // With a line of 5, the glow covers 0 to 15 pixels outside the button and the frame 5 to
        // 10, the middle third of the glow.
        const float width = ring == 0 ? 3 * line : line;
        const float gap = ring == 0 ? 0 : line;
        const eng::Rect r(rect->origin.x - gap - width, rect->origin.y - gap - width,
                          rect->size.width + 2 * (gap + width), rect->size.height + 2 * (gap + width));
        eng::LayerColor* const* bars = &_highlightBars[static_cast<std::size_t>(ring) * 4];
        place(bars[0], eng::Rect(r.origin.x, r.origin.y, width, r.size.height));
        place(bars[1], eng::Rect(r.getMaxX() - width, r.origin.y, width, r.size.height));
        // The horizontal bars stop short of the vertical ones. The glow is translucent, so
        // overlapping corners would come out darker.
        place(bars[2], eng::Rect(r.origin.x + width, r.origin.y, r.size.width - 2 * width, width));
        place(bars[3], eng::Rect(r.origin.x + width, r.getMaxY() - width, r.size.width - 2 * width, width));
    }
}

void OverlayView::draw(const Overlay& overlay, eng::Renderer& renderer, const eng::Size& frame,
                       const eng::Rect& picture) {
    // Must come before the layouts, which use the nodes without checking them for null. The order
    // of the layouts themselves doesn't matter for what covers what; the groups' z does that.
    _build(overlay_layout::unit(frame));
    _layoutBanner(overlay, picture);
    _layoutBoard(overlay, frame);
    _layoutAd(overlay, frame);
    _layoutHighlight(overlay);
    _layoutToast(overlay, frame);
    _layoutSpinner(overlay, frame);

    // A pass of its own over the whole frame, one unit per pixel.
    const eng::RenderTarget target{0, eng::Rect(0, 0, frame.width, frame.height), nullptr};
    // The projection maps node coordinates straight to frame pixels, with the origin at the lower
    // left as in OverlayLayout.h. The push and the pop must stay paired around the visit.
    renderer.pushRenderTarget(target, glm::ortho(0.0f, frame.width, 0.0f, frame.height, -1024.0f, 1024.0f));
    _root->visit(renderer, eng::Mat4(1.0f), eng::Node::FLAGS_TRANSFORM_DIRTY);
    renderer.popRenderTarget();
}

} // namespace shell
