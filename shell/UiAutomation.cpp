/*
 * Finds buttons by automation name, tells whether a finger at their centre would reach them, and
 * lists the visible buttons and labels as JSON. The search and the snapshot both walk the layers
 * of _layers(), each with the scale and offset that take its world coordinates to window pixels,
 * origin lower left. findPress() and findDrag() share _find() and only report points; sending the
 * touch is left to the caller. The finger events built at the end also serve the reachability
 * check, so that it tests the position a sent event would carry.
 */
#include "shell/UiAutomation.h"

#include <cxxabi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <typeinfo>

#include "engine/event/EventDispatcher.h"
#include "engine/platform/View.h"
#include "engine/scene/Scene.h"
#include "engine/text/FontFace.h"
#include "engine/text/Label.h"
#include "kel/Button.h"
#include "kel/SceneGraph.h"
#include "services/Json.h"
#include "shell/overlay/Overlay.h"
#include "ui/FastLabel.h"
#include "ui/Slider.h"

namespace shell {

namespace {

// The text a label shows, if it is a label.
bool labelText(const eng::Node* node, std::string& text) {
    if (const auto* fast = dynamic_cast<const FastLabel*>(node)) {
        text = fast->getText();
        return true;
    }
    if (const auto* label = dynamic_cast<const eng::Label*>(node)) {
        text = label->getString();
        return true;
    }
    return false;
}

// Well-formed UTF-8: malformed bytes become U+FFFD.
std::string wellFormedUtf8(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (const char32_t cp : eng::decodeUtf8(text)) eng::appendUtf8(out, cp);
    return out;
}

// A fixed number of decimals, so 0.5 with 3 gives "0.500".
std::string number(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

} // namespace

UiAutomation::UiAutomation(eng::Scene* scene, const eng::View& view, const Overlay* overlay,
                           const eng::EventDispatcher& dispatcher)
    : _scene(scene), _view(view), _overlay(overlay), _dispatcher(dispatcher) {}

// There is no default case, so that a compiler can warn when a new status is left out; the last
// return serves values outside the enum.
const char* UiAutomation::describe(PressStatus status) {
    switch (status) {
    case PressStatus::NOT_FOUND: return "not found";
    case PressStatus::HIDDEN: return "hidden";
    case PressStatus::LOCKED: return "locked";
    case PressStatus::COVERED: return "covered";
    case PressStatus::READY: return "ready";
    }
    return "";
}

// The scene's own name wins; without one it is the class name less its namespaces, so "a::b::Menu"
// gives "Menu". No scene gives an empty name.
std::string UiAutomation::sceneName(const eng::Scene* scene) {
    if (!scene) return {};
    if (!scene->getName().empty()) return scene->getName();
    const char* mangled = typeid(*scene).name();
    int status = 0;
    char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    std::string name = status == 0 && demangled ? demangled : mangled;
    // __cxa_demangle allocates with malloc, so the result is freed here, after the copy; free
    // accepts the null of a failed call.
    std::free(demangled);
    const auto colons = name.rfind("::");
    return colons == std::string::npos ? name : name.substr(colons + 2);
}

std::vector<UiAutomation::Layer> UiAutomation::_layers() const {
    const eng::Size window = _view.getFrameSize();
    std::vector<Layer> layers;
    if (_scene) {
        const eng::Rect viewport = _view.getViewport();
        layers.push_back({_scene, _view.getScale(), viewport.origin, viewport, false});
    }
    if (eng::Node* drawn = _overlay ? _overlay->getDrawnNodes() : nullptr) {
        // The overlay's nodes are already laid out in window pixels, hence scale 1 and no offset,
        // and its area is the whole window rather than the scene's viewport.
        layers.push_back({drawn, 1, eng::Vec2(0, 0), eng::Rect(0, 0, window.width, window.height), true});
    }
    return layers;
}

// The upright box around the node in window pixels. All four corners are converted because a
// rotated or mirrored node can have any of them outermost. A button of 100x40 centred at world
// (200, 100), with scale 2 and offset (10, 0), spans x 310 to 510 and y 160 to 240.
eng::Rect UiAutomation::_rectOf(const eng::Node* node, const Layer& layer) {
    const eng::Size& size = node->getContentSize();
    // A button's content is centred on its origin; other nodes span their
    // content box from the origin.
    const bool centred = dynamic_cast<const kel::Button*>(node) != nullptr;
    const eng::Vec2 low = centred ? eng::Vec2(-size.width * 0.5f, -size.height * 0.5f) : eng::Vec2(0, 0);
    const eng::Vec2 corners[] = {low, low + eng::Vec2(size.width, 0), low + eng::Vec2(0, size.height),
                                 low + eng::Vec2(size.width, size.height)};
    float minX = 0, minY = 0, maxX = 0, maxY = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        const eng::Vec2 p = node->convertToWorldSpace(corners[i]) * layer.scale + layer.offset;
        // The first corner sets the bounds; starting from the zeros would stretch the box to the
        // window's corner.
        minX = i == 0 ? p.x : std::min(minX, p.x);
        minY = i == 0 ? p.y : std::min(minY, p.y);
        maxX = i == 0 ? p.x : std::max(maxX, p.x);
        maxY = i == 0 ? p.y : std::max(maxY, p.y);
    }
    return eng::Rect(minX, minY, maxX - minX, maxY - minY);
}

// The checks run from the plainest obstacle to the subtlest, and the first that applies is the
// answer. The point is set in every case, also when the button cannot be pressed.
UiAutomation::PressStatus UiAutomation::_statusOf(const kel::Button* button, const Layer& layer, int touchId,
                                                  eng::Vec2& point) const {
    const eng::Rect rect = _rectOf(button, layer);
    point = eng::Vec2(rect.getMidX(), rect.getMidY());
    // A button whose centre lies outside the layer's area counts as hidden, even if part of it
    // shows.
    if (!kel::isNodeVisibleInSceneGraph(button) || button->getDisplayedOpacity() == 0 ||
        !layer.area.containsPoint(point)) {
        return PressStatus::HIDDEN;
    }
    if (button->isLocked()) return PressStatus::LOCKED;
    if (layer.overlay) {
        // The overlay tests its taps itself: its top screen takes them all.
        return button->getAutomationName() == _overlay->getActiveButtonName() ? PressStatus::READY
                                                                              : PressStatus::COVERED;
    }
    // A modal overlay takes the touches before the scene, which the scene's dispatcher cannot
    // know.
    if (_overlay && _overlay->isModal()) return PressStatus::COVERED;
    // The touch as the input mapper will make it from the finger event.
    const eng::Size window = _view.getFrameSize();
    // Going through the event's fractions and back gives the same rounding as a sent touch, which
    // matters at the edge of a button.
    const SDL_Event down = pressFingerEvent(true, point, window);
    const eng::Touch touch(touchId,
                           _view.frameToDesign({down.tfinger.x * window.width, down.tfinger.y * window.height}));
    const eng::EventListenerTouchOneByOne* claimer = _dispatcher.findTouchClaimer(touch);
    // The null test is needed: with no claimer, a button without a listener would otherwise
    // compare equal and seem ready.
    return claimer && claimer == button->getTouchListener() ? PressStatus::READY : PressStatus::COVERED;
}

// Several buttons may share a name, for instance a hidden one and a shown one, so the search keeps
// the one with the best status over all layers.
UiAutomation::Found UiAutomation::_find(const std::string& name, int touchId) const {
    Found best;
    for (const Layer& layer : _layers()) {
        // Invisible subtrees too: a hidden button is told apart from a missing one.
        kel::traverseNodeDescendants(
            layer.root,
            [&](eng::Node* node) {
                const auto* button = dynamic_cast<const kel::Button*>(node);
                // Once a ready button is found the walk still visits the remaining nodes, but does
                // nothing with them.
                if (!button || button->getAutomationName() != name || best.press.status == PressStatus::READY) return;
                eng::Vec2 point;
                const PressStatus status = _statusOf(button, layer, touchId, point);
                // Relies on the order of the PressStatus values, with READY the highest: a new
                // status has to be placed by how near it is to a press. Among equals the first one
                // found stays.
                if (status > best.press.status) best = {{status, point}, button, layer};
            },
            false, true);
    }
    return best;
}

UiAutomation::Press UiAutomation::findPress(const std::string& name, int touchId) const {
    return _find(name, touchId).press;
}

UiAutomation::Drag UiAutomation::findDrag(const std::string& name, float fraction, int touchId) const {
    const Found found = _find(name, touchId);
    Drag drag;
    drag.status = found.press.status;
    drag.from = found.press.point;
    const auto* slider = found.button ? dynamic_cast<const Slider*>(found.button->getParent()) : nullptr;
    // A button that merely sits in a slider is not enough; it has to be its handle. The status and
    // starting point are returned all the same, with the slider flag left unset.
    if (!slider || slider->getHandle() != found.button) return drag;
    drag.slider = true;
    // In the slider's own coordinates: a track from 20 to 220 with fraction 0.25 gives x = 70. The
    // height stays that of the handle, so the drag runs along the track.
    const float x = slider->getLeftX() + fraction * (slider->getRightX() - slider->getLeftX());
    drag.to = slider->convertToWorldSpace({x, found.button->getPositionY()}) * found.layer.scale + found.layer.offset;
    return drag;
}

// Adds a node before its children, so the list runs from back to front within a branch. The
// enclosing button is the nearest one above the node, or null.
void UiAutomation::_collect(eng::Node* node, const Layer& layer, const kel::Button* enclosing,
                            std::vector<UiElement>& out) {
    // Ends the whole branch, as children of an invisible node are not drawn either.
    if (!node->isVisible()) return;
    const auto* button = dynamic_cast<const kel::Button*>(node);
    std::string text;
    // A button without a name gets no entry, but is still passed down as the enclosing button of
    // its labels.
    if (button && !button->getAutomationName().empty()) {
        UiElement element;
        element.name = button->getAutomationName();
        element.kind = "button";
        element.inButton = true;
        element.button = element.name;
        element.locked = button->isLocked();
        element.rect = _rectOf(node, layer);
        element.opacity = static_cast<float>(node->getDisplayedOpacity()) / 255.0f;
        out.push_back(element);
    } else if (labelText(node, text) && !text.empty()) {
        UiElement element;
        element.kind = "label";
        element.text = text;
        if (enclosing) {
            element.inButton = true;
            element.button = enclosing->getAutomationName();
            element.locked = enclosing->isLocked();
        }
        element.rect = _rectOf(node, layer);
        element.opacity = static_cast<float>(node->getDisplayedOpacity()) / 255.0f;
        out.push_back(element);
    }
    // Drawing order: the children sorted by their z-order.
    node->sortAllChildren();
    // Walked as a copy of the list, taken after the sort so that it has the drawing order.
    const std::vector<eng::Node*> children = node->getChildren();
    for (eng::Node* child : children) _collect(child, layer, button ? button : enclosing, out);
}

UiSnapshot UiAutomation::snapshot() const {
    UiSnapshot snapshot;
    snapshot.scene = sceneName(_scene);
    snapshot.window = _view.getFrameSize();
    for (const Layer& layer : _layers()) _collect(layer.root, layer, nullptr, snapshot.elements);
    return snapshot;
}

// Writes one element per line, so that two dumps compare well line by line. Decimals are fixed: 2
// for positions and sizes, 3 for opacity.
std::string uiSnapshotToJson(const UiSnapshot& snapshot, long frame) {
    std::string out = "{\"frame\":" + std::to_string(frame) + ",\"scene\":" + json::quote(snapshot.scene) +
                      ",\"window\":{\"width\":" + number(snapshot.window.width, 0) +
                      ",\"height\":" + number(snapshot.window.height, 0) + "},\"nodes\":[";
    for (std::size_t i = 0; i < snapshot.elements.size(); ++i) {
        const UiElement& e = snapshot.elements[i];
        out += i == 0 ? "\n  {" : ",\n  {";
        out += "\"name\":" + json::quote(e.name) + ",\"kind\":" + json::quote(e.kind);
        out += ",\"x\":" + number(e.rect.origin.x, 2) + ",\"y\":" + number(e.rect.origin.y, 2);
        out += ",\"width\":" + number(e.rect.size.width, 2) + ",\"height\":" + number(e.rect.size.height, 2);
        out += ",\"opacity\":" + number(e.opacity, 3);
        // "locked" is left out for labels outside any button, and "button" appears only on labels,
        // since a button's own name already says it.
        if (e.inButton) out += std::string(",\"locked\":") + (e.locked ? "true" : "false");
        if (e.inButton && e.kind != "button") out += ",\"button\":" + json::quote(e.button);
        // Labels can hold broken bytes, while JSON has to be valid UTF-8.
        if (e.kind == "label") out += ",\"text\":" + json::quote(wellFormedUtf8(e.text));
        out += "}";
    }
    out += snapshot.elements.empty() ? "]}\n" : "\n]}\n";
    return out;
}

SDL_Event pressFingerEvent(bool down, eng::Vec2 point, const eng::Size& window) {
    return fingerEvent(down ? SDL_FINGERDOWN : SDL_FINGERUP, point, window);
}

SDL_Event fingerEvent(Uint32 type, eng::Vec2 point, const eng::Size& window) {
    SDL_Event event{};
    event.type = type;
    event.tfinger.timestamp = SDL_GetTicks();
    event.tfinger.touchId = 0;
    // The same id for down, move and up ties them into one touch.
    event.tfinger.fingerId = PRESS_FINGER_ID;
    // Touch screens report fractions of the window, from the top left.
    event.tfinger.x = window.width > 0 ? point.x / window.width : 0;
    // Turns the axis over: in a window of 800x600 the point (200, 150) becomes x 0.25 and y 0.75.
    // A window side of zero gives 0 instead of a division by zero.
    event.tfinger.y = window.height > 0 ? 1.0f - point.y / window.height : 0;
    event.tfinger.pressure = type == SDL_FINGERUP ? 0.0f : 1.0f;
    return event;
}

} // namespace shell
