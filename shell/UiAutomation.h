#pragma once
// UI automation: what the screen shows, read from the scene graph and the
// shell's overlay, and where a tap presses a button found by its automation
// name (kel::Button::setAutomationName). The desktop shell's `press` script
// command and `--ui-dump` option, and the tests, use it; the game never does.
//
// Two trees are on screen: the running scene, in design units that the view
// maps onto the window (show-all letterboxing), and the shell's overlay, laid
// out in window pixels and drawn over the scene. Rectangles and points here
// are in window pixels with the origin at the lower left. A node's place is
// taken from its transform alone: clipping rectangles and user cameras are
// not applied.
//
// Main thread only; an object reads the trees as they are when it is asked.

#include <SDL2/SDL.h>

#include <string>
#include <vector>

#include "engine/base/Types.h"

namespace eng {
class EventDispatcher;
class Node;
class Scene;
class View;
} // namespace eng

namespace kel {
class Button;
}

namespace shell {

class Overlay;

// One thing on screen: a button with an automation name, or a label with text.
struct UiElement {
    std::string name;  // the button's automation name; empty for a label
    std::string kind;  // "button" or "label"
    eng::Rect rect;    // window pixels
    float opacity = 1; // as drawn, 0..1 (the opacity passed down the ancestors)
    // A button, or a label inside a button: that button's name and lock.
    bool inButton = false;
    std::string button;
    bool locked = false;
    std::string text; // a label's text
};

struct UiSnapshot {
    std::string scene; // the running scene's name, else its class; empty without one
    eng::Size window;
    std::vector<UiElement> elements; // in drawing order, the scene's before the overlay's
};

class UiAutomation {
public:
    // Ordered from nothing found to ready: when several buttons carry the
    // name, the one that came furthest counts.
    enum class PressStatus { NOT_FOUND, HIDDEN, LOCKED, COVERED, READY };
    struct Press {
        PressStatus status = PressStatus::NOT_FOUND;
        eng::Vec2 point; // READY: the button's centre
    };

    // `scene` (the running scene) and `overlay` may be null; `dispatcher` is
    // the one the scene's touches go through.
    UiAutomation(eng::Scene* scene, const eng::View& view, const Overlay* overlay,
                 const eng::EventDispatcher& dispatcher);

    // Whether a tap at the centre of the button named `name` would press it
    // now, for a finger that gets the touch id `touchId`. A button is hidden
    // when it or an ancestor is invisible, it is drawn fully transparent or
    // its centre lies off the area its tree is drawn in; covered when
    // something else would take the touch first: a screen of the overlay over
    // it, or a listener before its own in the dispatcher's dry run.
    Press findPress(const std::string& name, int touchId) const;

    // A drag of a slider by its handle's name: the handle's press status (as
    // findPress), whether the button is a slider's handle, where the finger
    // goes down (the handle's centre) and where it is lifted (the point of
    // the track at `fraction` of the slider's range, at the handle's height).
    struct Drag {
        PressStatus status = PressStatus::NOT_FOUND;
        bool slider = false;
        eng::Vec2 from, to;
    };
    Drag findDrag(const std::string& name, float fraction, int touchId) const;

    // Every visible button with an automation name and every visible label
    // with text.
    UiSnapshot snapshot() const;

    // "not found", "hidden", "locked", "covered" or "ready".
    static const char* describe(PressStatus status);
    // The scene's name (Node::setName), else its class name without
    // namespaces; empty for null.
    static std::string sceneName(const eng::Scene* scene);

private:
    struct Layer {
        eng::Node* root = nullptr;
        float scale = 1;      // window pixels per unit of the tree
        eng::Vec2 offset;     // the tree's origin in the window
        eng::Rect area;       // where the tree is drawn
        bool overlay = false; // the shell's overlay
    };

    // The button of the name that came furthest towards being pressed, and
    // the tree it is in.
    struct Found {
        Press press;
        const kel::Button* button = nullptr;
        Layer layer;
    };
    Found _find(const std::string& name, int touchId) const;

    std::vector<Layer> _layers() const;
    static eng::Rect _rectOf(const eng::Node* node, const Layer& layer);
    PressStatus _statusOf(const kel::Button* button, const Layer& layer, int touchId, eng::Vec2& point) const;
    static void _collect(eng::Node* node, const Layer& layer, const kel::Button* enclosing,
                         std::vector<UiElement>& out);

    eng::Scene* _scene;
    const eng::View& _view;
    const Overlay* _overlay;
    const eng::EventDispatcher& _dispatcher;
};

// The JSON text of `--ui-dump`: {"frame", "scene", "window": {"width",
// "height"}, "nodes": [{"name", "kind", "x", "y", "width", "height",
// "opacity", and "locked" for a button or a label inside one, "button" (its
// name) for such a label, "text" for a label}]}. Malformed UTF-8 in a text is
// written as U+FFFD, as the labels show it.
std::string uiSnapshotToJson(const UiSnapshot& snapshot, long frame);

// The SDL event of the automation's own finger (SDL_FINGERDOWN,
// SDL_FINGERMOTION or SDL_FINGERUP) at a window point (origin lower left),
// as a touch screen would send it.
SDL_Event fingerEvent(Uint32 type, eng::Vec2 point, const eng::Size& window);
// That finger going down or up.
SDL_Event pressFingerEvent(bool down, eng::Vec2 point, const eng::Size& window);

// The SDL finger id of that finger, far from the small ids of real screens.
inline constexpr SDL_FingerID PRESS_FINGER_ID = 0x3ffffff0;

} // namespace shell
