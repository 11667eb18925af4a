#pragma once
// Draws the overlays' state (Overlay) with the engine's nodes: colour layers
// and labels in the system font, laid out for the frame in pixels and drawn
// into the frame after the scene, in a pass of their own at screen
// resolution. Keeps its nodes between frames and changes label texts only
// when they change. Main thread, with the GL context current.
//
// The close buttons are kel::Buttons for their automation names; no touch
// listener serves them (the tree is never a running scene): the overlay
// tests its clicks itself (Overlay::handleEvent).

#include <string>
#include <vector>

#include "engine/base/Types.h"

namespace eng {
class Label;
class LayerColor;
class Node;
class Renderer;
} // namespace eng

namespace kel {
class Button;
}

namespace shell {

class Overlay;

class OverlayView {
public:
    OverlayView();
    ~OverlayView();
    OverlayView(const OverlayView&) = delete;
    OverlayView& operator=(const OverlayView&) = delete;

    void draw(const Overlay& overlay, eng::Renderer& renderer, const eng::Size& frame, const eng::Rect& picture);
    // The root of every overlay node, in frame pixels; null before the first draw.
    eng::Node* getRoot() const { return _root; }

private:
    struct CloseButton {
        kel::Button* button = nullptr;
        eng::LayerColor* back = nullptr;
        eng::Label* text = nullptr;
    };

    void _layoutToast(const Overlay& overlay, const eng::Size& frame);
    void _layoutSpinner(const Overlay& overlay, const eng::Size& frame);
    void _layoutBanner(const Overlay& overlay, const eng::Rect& picture);
    void _layoutAd(const Overlay& overlay, const eng::Size& frame);
    void _layoutBoard(const Overlay& overlay, const eng::Size& frame);
    void _layoutHighlight(const Overlay& overlay);
    CloseButton _closeButton(eng::Node* parent, const eng::Color4B& back, const eng::Color4B& ink);
    void _layoutCloseButton(CloseButton& button, const std::string& text, const eng::Size& frame);
    // Makes every node for the base length `unit` (again when it changed).
    void _build(float unit);
    eng::Label* _label(eng::Node* parent, float fontSize, const eng::Color4B& color);
    static void _setText(eng::Label* label, const std::string& text);

    eng::Node* _root = nullptr; // retained; the rest are its descendants
    float _unit = 0;

    eng::Node* _toast = nullptr;
    eng::LayerColor* _toastBack = nullptr;
    eng::Label* _toastText = nullptr;

    eng::Node* _spinner = nullptr;
    std::vector<eng::LayerColor*> _spinnerDots;

    eng::Node* _banner = nullptr;
    eng::LayerColor* _bannerBack = nullptr;
    eng::LayerColor* _bannerStripe = nullptr;
    eng::Label* _bannerText = nullptr;

    eng::Node* _ad = nullptr;
    eng::LayerColor* _adBack = nullptr;
    eng::LayerColor* _adPanel = nullptr;
    eng::Label* _adTitle = nullptr;
    eng::Label* _adStatus = nullptr;
    eng::Label* _adSound = nullptr;
    eng::LayerColor* _adTrack = nullptr;
    eng::LayerColor* _adProgress = nullptr;
    CloseButton _adClose;

    eng::Node* _board = nullptr;
    eng::LayerColor* _boardBack = nullptr;
    eng::LayerColor* _boardPanel = nullptr;
    eng::Label* _boardTitle = nullptr;
    struct Column {
        eng::Label* heading = nullptr;
        eng::Label* lines = nullptr;
    };
    std::vector<Column> _boardColumns;
    CloseButton _boardClose;

    // A frame of four bars around the highlighted button, over a soft glow.
    eng::Node* _highlight = nullptr;
    std::vector<eng::LayerColor*> _highlightBars; // glow left, right, bottom, top, then the frame's
};

} // namespace shell
