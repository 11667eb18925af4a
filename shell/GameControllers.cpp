/*
 * Turns SDL controller events into either touches for the game or a walk over the buttons on
 * screen. The choice hangs on _targets, the non-HUD buttons that onFrame collects once per frame:
 * while it is empty, A and X become fingers in the InputMapper, and otherwise A presses the
 * highlighted button. Events that arrive between frames work on that last list, so a menu takes
 * over the pad at the next onFrame. The pads share one dive, one held direction and one highlight,
 * while stick positions are kept per pad.
 */
#include "shell/GameControllers.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "shell/InputMapper.h"

namespace shell {

namespace {

eng::Vec2 centreOf(const eng::Rect& rect) { return {rect.getMidX(), rect.getMidY()}; }

} // namespace

GameControllers::GameControllers(InputMapper& input, Hooks hooks, bool virtualOnly)
    : _input(input), _hooks(std::move(hooks)), _virtualOnly(virtualOnly) {}

// Lifting the dive calls the InputMapper and clearing the highlight calls a hook, so the mapper
// and whatever the hooks refer to must outlive this object. SDL must still be up for the pads to
// close.
GameControllers::~GameControllers() {
    cancelAll();
    if (_hooks.highlight) _hooks.highlight(std::nullopt);
    for (auto& [id, pad] : _pads) SDL_GameControllerClose(pad);
}

void GameControllers::openAttached() {
    for (int i = 0; i < SDL_NumJoysticks(); ++i) {
        if (SDL_IsGameController(i)) _add(i);
    }
}

bool GameControllers::handle(const SDL_Event& event) {
    switch (event.type) {
    // SDL puts a device index in `which` here, but an instance id in the removal, button and axis
    // events. The map is keyed by instance id because indices shift as pads come and go.
    case SDL_CONTROLLERDEVICEADDED: _add(event.cdevice.which); return true;
    case SDL_CONTROLLERDEVICEREMOVED: _remove(event.cdevice.which); return true;
    case SDL_CONTROLLERDEVICEREMAPPED: return true;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
        // Input from a pad that was not opened, such as a real one under `virtualOnly`, is
        // swallowed without effect.
        if (_pads.count(event.cbutton.which)) _button(event.cbutton.button, event.type == SDL_CONTROLLERBUTTONDOWN);
        return true;
    case SDL_CONTROLLERAXISMOTION:
        if (_pads.count(event.caxis.which)) _stick(event.caxis.which, event.caxis.axis, event.caxis.value);
        return true;
    default: return false;
    }
}

void GameControllers::_add(int deviceIndex) {
    // A pad that SDL reports twice (found at start and announced) opens once.
    const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(deviceIndex);
    // A negative id means that the index no longer names a device.
    if (id < 0 || _pads.count(id) || (_virtualOnly && !SDL_JoystickIsVirtual(deviceIndex))) return;
    SDL_GameController* pad = SDL_GameControllerOpen(deviceIndex);
    if (!pad) {
        std::fprintf(stderr, "velmora: cannot use the game controller %d: %s\n", deviceIndex, SDL_GetError());
        return;
    }
    _pads[id] = pad;
}

void GameControllers::_remove(SDL_JoystickID id) {
    auto it = _pads.find(id);
    if (it == _pads.end()) return;
    SDL_GameControllerClose(it->second);
    _pads.erase(it);
    _sticks.erase(id);
    // A run loses its player's hands: it pauses, as its pause button does.
    const bool wasPlaying = _diving || _targets.empty();
    // Whether a run was on has to be read before this call, which resets _diving.
    cancelAll();
    if (!wasPlaying || !_hooks.buttons || !_hooks.press) return;
    // The buttons are asked for afresh, since _targets may be a frame old. The pause is pressed
    // only when its button is there and nothing outside the HUD can be pressed, so an open menu or
    // popup is left as it is.
    const std::vector<UiAutomation::Target> buttons = _hooks.buttons();
    const bool walkable = std::any_of(buttons.begin(), buttons.end(),
                                      [](const UiAutomation::Target& t) { return t.name.rfind(HUD_PREFIX, 0) != 0; });
    const bool pausable = std::any_of(buttons.begin(), buttons.end(),
                                      [](const UiAutomation::Target& t) { return t.name == PAUSE_BUTTON; });
    if (pausable && !walkable) _hooks.press(PAUSE_BUTTON);
}

void GameControllers::_button(Uint8 button, bool down) {
    switch (button) {
    case SDL_CONTROLLER_BUTTON_A:
        // The release is handled before the menu check, so a dive begun in a run still ends if a
        // menu opened while A was down.
        if (!down) {
            _releaseDive();
        } else if (!_targets.empty()) {
            // Picks a highlight at once if there is none yet; a step of 0 adds no time to the
            // stick's repeat.
            if (_highlighted.empty()) onFrame(0);
            if (_hooks.press && !_highlighted.empty()) _hooks.press(_highlighted);
        } else {
            _diving = true;
            _input.diveFinger(InputMapper::SOURCE_PAD_DIVE, true);
        }
        break;
    case SDL_CONTROLLER_BUTTON_X:
    case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER:
        // In a menu a tap on the right half could press whatever lies there.
        if (down && _targets.empty()) _input.switchTap(InputMapper::SOURCE_PAD_TAP);
        break;
    case SDL_CONTROLLER_BUTTON_B:
    case SDL_CONTROLLER_BUTTON_BACK:
    case SDL_CONTROLLER_BUTTON_START:
        // Both edges are passed on, so the back key is held for as long as the button is.
        if (_hooks.back) _hooks.back(down);
        break;
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
        if (down) _move(Direction::LEFT);
        break;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
        if (down) _move(Direction::RIGHT);
        break;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
        if (down) _move(Direction::DOWN);
        break;
    case SDL_CONTROLLER_BUTTON_DPAD_UP:
        if (down) _move(Direction::UP);
        break;
    default: break;
    }
}

void GameControllers::_stick(SDL_JoystickID id, Uint8 axis, Sint16 value) {
    if (axis != SDL_CONTROLLER_AXIS_LEFTX && axis != SDL_CONTROLLER_AXIS_LEFTY) return;
    // A pad's entry starts centred at its first motion. Each event carries one axis, so the other
    // keeps its last value.
    Stick& stick = _sticks[id];
    (axis == SDL_CONTROLLER_AXIS_LEFTX ? stick.x : stick.y) = value;
    // The stronger of the two deflections past the threshold; SDL's y grows
    // downwards.
    Direction direction = Direction::NONE;
    // With x = -20000 and y = 12000 the push is LEFT; with both under 16000 in size it is NONE.
    // Equal deflections count as horizontal. The values are held as int, so the size of -32768
    // fits.
    if (std::max(std::abs(stick.x), std::abs(stick.y)) >= STICK_THRESHOLD) {
        if (std::abs(stick.x) >= std::abs(stick.y)) direction = stick.x < 0 ? Direction::LEFT : Direction::RIGHT;
        else direction = stick.y < 0 ? Direction::UP : Direction::DOWN;
    }
    // Motion within the same direction changes nothing, otherwise the jitter of a held stick would
    // move the highlight with every event. A new direction moves at once and restarts the repeat's
    // clock.
    if (direction == _held) return;
    _held = direction;
    _heldFor = 0;
    _nextRepeat = REPEAT_DELAY;
    if (direction != Direction::NONE) _move(direction);
}

void GameControllers::_move(Direction direction) {
    if (_targets.empty()) return;
    const auto current = std::find_if(_targets.begin(), _targets.end(),
                                      [&](const UiAutomation::Target& t) { return t.name == _highlighted; });
    if (current == _targets.end()) return; // the next frame starts the walk
    // The rectangles have y growing upwards, so DOWN is -1, unlike in the stick's raw values.
    const int dx = direction == Direction::LEFT ? -1 : direction == Direction::RIGHT ? 1 : 0;
    const int dy = direction == Direction::DOWN ? -1 : direction == Direction::UP ? 1 : 0;
    const int next = nearestInDirection(_targets, current->rect, dx, dy);
    if (next < 0) return;
    _highlighted = _targets[static_cast<std::size_t>(next)].name;
    // Shown right away instead of waiting for the next onFrame, which draws it again from the
    // fresh rectangles.
    if (_hooks.highlight) _hooks.highlight(_targets[static_cast<std::size_t>(next)].rect);
}

std::vector<UiAutomation::Target> GameControllers::_walkable() const {
    std::vector<UiAutomation::Target> targets = _hooks.buttons ? _hooks.buttons() : std::vector<UiAutomation::Target>{};
    // rfind from position 0 can match only at the start, so this drops names that begin with the
    // prefix and keeps those that merely contain it.
    targets.erase(std::remove_if(targets.begin(), targets.end(),
                                 [](const UiAutomation::Target& t) { return t.name.rfind(HUD_PREFIX, 0) == 0; }),
                  targets.end());
    return targets;
}

void GameControllers::onFrame(float dt) {
    if (_pads.empty()) {
        // The name is cleared just below, so the highlight is hidden once and not on every frame
        // without a pad.
        if (!_highlighted.empty() && _hooks.highlight) _hooks.highlight(std::nullopt);
        _highlighted.clear();
        _targets.clear();
        return;
    }
    _targets = _walkable();
    const auto current = std::find_if(_targets.begin(), _targets.end(),
                                      [&](const UiAutomation::Target& t) { return t.name == _highlighted; });
    if (_targets.empty()) {
        _highlighted.clear();
    } else if (current == _targets.end()) {
        _highlighted =
            _targets[static_cast<std::size_t>(startingButton(_targets, _hooks.window ? _hooks.window() : eng::Size()))]
                .name;
    }
    if (_hooks.highlight) {
        std::optional<eng::Rect> rect;
        for (const UiAutomation::Target& t : _targets) {
            if (t.name == _highlighted) rect = t.rect;
        }
        _hooks.highlight(rect);
    }
    if (_held != Direction::NONE) {
        _heldFor += dt;
        // A held push moves at 0 s, then at about 0.4, 0.55 and 0.7 s. At most one step is made
        // per frame, however long the frame was.
        if (_heldFor >= _nextRepeat) {
            _nextRepeat += REPEAT_INTERVAL;
            _move(_held);
        }
    }
}

void GameControllers::_releaseDive() {
    // Nothing is sent unless this class put the finger down, so cancelAll may be called at any
    // time.
    if (!_diving) return;
    _diving = false;
    _input.diveFinger(InputMapper::SOURCE_PAD_DIVE, false);
}

void GameControllers::cancelAll() {
    _releaseDive();
    // Stick positions are kept, so a stick that is still pushed counts as a new push at its next
    // motion event.
    _held = Direction::NONE;
    _heldFor = 0;
}

int GameControllers::nearestInDirection(const std::vector<UiAutomation::Target>& targets, const eng::Rect& from, int dx,
                                        int dy) {
    const eng::Vec2 start = centreOf(from);
    int best = -1;
    float bestScore = std::numeric_limits<float>::max();
    for (std::size_t i = 0; i < targets.size(); ++i) {
        const eng::Vec2 d = centreOf(targets[i].rect) - start;
        // For RIGHT (1, 0), a button offset by (100, 0) has along 100 and across 0, scoring 100.
        // One offset by (60, 30) scores 60 + 2 * 30 = 120 and loses, though it is closer. The
        // button the walk leaves has along 0 and so never picks itself.
        const float along = d.x * static_cast<float>(dx) + d.y * static_cast<float>(dy);
        const float across = std::abs(d.x * static_cast<float>(dy) - d.y * static_cast<float>(dx));
        // Only what lies that way; a button off to the side counts as
        // farther than one straight ahead.
        if (along <= 1.0f) continue;
        const float score = along + 2.0f * across;
        if (score < bestScore) {
            bestScore = score;
            best = static_cast<int>(i);
        }
    }
    return best;
}

int GameControllers::startingButton(const std::vector<UiAutomation::Target>& targets, const eng::Size& window) {
    // Squared distances order the same way as real ones, so no root is taken. An empty list gives
    // -1, which is why onFrame checks for that before it indexes with the result.
    const eng::Vec2 middle(window.width * 0.5f, window.height * 0.5f);
    int best = -1;
    float bestDistance = std::numeric_limits<float>::max();
    for (std::size_t i = 0; i < targets.size(); ++i) {
        const eng::Vec2 d = centreOf(targets[i].rect) - middle;
        const float distance = d.x * d.x + d.y * d.y;
        if (distance < bestDistance) {
            bestDistance = distance;
            best = static_cast<int>(i);
        }
    }
    return best;
}

} // namespace shell
