#include "shell/Autoplay.h"

#include <algorithm>
#include <cmath>

#include "core/GameState.h"
#include "engine/app/Application.h"
#include "engine/physics/PhysicsBody.h"
#include "engine/physics/PhysicsWorld.h"
#include "game/Character.h"
#include "game/ContinueOffer.h"
#include "game/GameLogic.h"
#include "game/GameScene.h"
#include "game/Obstacle.h"
#include "game/ResultsPopup.h"
#include "game/TerrainLayer.h"
#include "game/Tutorial.h"
#include "game/TutorialOverlay.h"
#include "kel/Globals.h"
#include "menu/MenuScene.h"
#include "shell/InputMapper.h"
#include "ui/Popup.h"

namespace shell {

namespace {

constexpr float PI = 3.14159265358979f;

float length(eng::Vec2 v) { return std::sqrt(v.x * v.x + v.y * v.y); }

// The first point at or right of x whose x differs from its predecessor's,
// and that predecessor ((0, 0) before the first point), as the terrain's
// own height query walks them.
bool segmentAt(const std::vector<eng::Vec2>& points, float x, eng::Vec2& from, eng::Vec2& to) {
    auto it =
        std::lower_bound(points.begin(), points.end(), x, [](const eng::Vec2& p, float value) { return p.x < value; });
    for (; it != points.end(); ++it) {
        from = it == points.begin() ? eng::Vec2(0, 0) : *(it - 1);
        if (it->x != from.x) {
            to = *it;
            return true;
        }
    }
    return false;
}

// The candidates in the air: letting go or holding until the landing, and
// changing once after a few frames.
std::vector<Autoplay::Policy> airPolicies() {
    std::vector<Autoplay::Policy> policies{{false, 1 << 20}, {true, 1 << 20}};
    for (int k : {6, 15, 30, 60}) policies.push_back({false, k});
    for (int k : {6, 15}) policies.push_back({true, k});
    return policies;
}

constexpr int LOOK_AHEAD_FRAMES = 240;

} // namespace

// --- The ground --------------------------------------------------------------------------------

float Autoplay::Ground::heightAt(float x) const {
    eng::Vec2 a, b;
    if (!points || !segmentAt(*points, x, a, b)) return 0;
    return a.y + (x - a.x) / (b.x - a.x) * (b.y - a.y);
}

float Autoplay::Ground::slopeAt(float x) const {
    eng::Vec2 a, b;
    if (!points || !segmentAt(*points, x, a, b)) return 0;
    return (b.y - a.y) / (b.x - a.x);
}

float Autoplay::Ground::nextCrestAfter(float x) const {
    if (!points || points->empty()) return x;
    const auto& p = *points;
    auto it = std::lower_bound(p.begin(), p.end(), x, [](const eng::Vec2& q, float value) { return q.x < value; });
    std::size_t i = static_cast<std::size_t>(it - p.begin());
    if (i == 0) i = 1;
    bool rising = false;
    for (; i < p.size(); ++i) {
        const float dy = p[i].y - p[i - 1].y;
        if (dy > 0) rising = true;
        else if (rising && dy < 0) return p[i - 1].x;
    }
    return p.back().x;
}

bool Autoplay::Ground::obstacleBetween(float x0, float x1, float reach) const {
    return std::any_of(obstacles.begin(), obstacles.end(),
                       [&](const eng::Vec2& o) { return o.x >= x0 - reach && o.x <= x1 + reach; });
}

// --- The flight model -----------------------------------------------------------------------------

Autoplay::Outcome Autoplay::predict(const Ground& ground, const Model& model, State s, const Policy& policy,
                                    int maxFrames) {
    Outcome outcome;
    const float w = model.canvasWidth;
    const float lastX = ground.points && !ground.points->empty() ? ground.points->back().x : 0.0f;
    for (int frame = 0; frame < maxFrames; ++frame) {
        // The physics step: gravity, then the move.
        s.velocity.y += model.gravity * model.dt;
        s.position += s.velocity * model.dt;
        if (s.position.x >= lastX) break; // beyond the known ground
        for (const eng::Vec2& o : ground.obstacles) {
            if (length(s.position - o) < model.obstacleReach) {
                outcome.obstacle = true;
                outcome.frames = frame;
                outcome.landingX = s.position.x;
                outcome.landed = true;
                return outcome;
            }
        }
        const float slope = ground.slopeAt(s.position.x);
        if (s.position.y - ground.heightAt(s.position.x) <= model.radius * std::sqrt(1 + slope * slope)) {
            // The landing, judged as the character judges it.
            outcome.landed = true;
            outcome.frames = frame;
            outcome.landingX = s.position.x;
            const eng::Vec2 n = eng::Vec2(-slope, 1) / std::sqrt(1 + slope * slope);
            const float r = (90.0f - s.rotation) * PI / 180.0f;
            const float cosine = n.x * std::cos(r) + n.y * std::sin(r);
            outcome.crash = length(s.velocity) > w * 0.4f && cosine < 0.5f; // more than 60°
            const eng::Vec2 t = eng::Vec2(1, slope) / std::sqrt(1 + slope * slope);
            outcome.speedAlongGround = outcome.crash ? 0.0f : std::max(0.0f, s.velocity.x * t.x + s.velocity.y * t.y);
            outcome.obstacle =
                ground.obstacleBetween(s.position.x, ground.nextCrestAfter(s.position.x), model.obstacleReach);
            return outcome;
        }
        // The character's update: the body turns to the flight direction,
        // the least speed, the dive.
        const float target = -std::atan2(s.velocity.y, s.velocity.x) * 180.0f / PI;
        const float k = std::min(0.5f, length(s.velocity) / (w * 0.04f) * model.dt);
        s.rotation += k * (target - s.rotation);
        if (s.velocity.x < model.minSpeedX) {
            s.velocity.x = model.minSpeedX;
        } else if (policy.divesAt(frame)) {
            s.velocity.y += model.dive * model.dt;
        }
    }
    outcome.frames = maxFrames;
    outcome.speedAlongGround = length(s.velocity);
    return outcome;
}

float Autoplay::score(const Outcome& outcome, const Model& model) {
    float value = outcome.speedAlongGround / model.canvasWidth * 10.0f;
    if (outcome.crash) value -= 40.0f;
    if (outcome.obstacle) value -= 100.0f;
    return value;
}

bool Autoplay::wantsDiveOnGround(const Ground& ground, const State& state, const Model& model) {
    const float w = model.canvasWidth;
    // As far ahead as the creature gets in a tenth of a second.
    const float ahead = state.position.x + std::max(w * 0.04f, state.velocity.x * 0.1f);
    const float slope = (ground.heightAt(ahead + w * 0.02f) - ground.heightAt(ahead)) / (w * 0.02f);
    return slope < -0.05f;
}

// --- Playing ------------------------------------------------------------------------------------------

namespace {

Autoplay::Ground groundOf(const TerrainLayer& layer) {
    Autoplay::Ground ground;
    ground.points = &layer.getPoints();
    for (const eng::Node* child : layer.getChildren()) {
        if (child->getTag() != TerrainLayer::TAG_OBSTACLE) continue;
        const auto* animal = static_cast<const Obstacle*>(child);
        if (animal->isHit()) continue;
        // The sensor sits a fifth of the animal's size below its foot.
        ground.obstacles.push_back(child->getPosition() - eng::Vec2(0, 0.2f * child->getContentSize().height));
    }
    return ground;
}

struct Choice {
    float score = -1e9f;
    bool dive = false;
};

Choice bestFlight(const Autoplay::Ground& ground, const Autoplay::Model& model, const Autoplay::State& state) {
    Choice best;
    for (const Autoplay::Policy& policy : airPolicies()) {
        const float value = Autoplay::score(Autoplay::predict(ground, model, state, policy, LOOK_AHEAD_FRAMES), model);
        if (value > best.score) best = {value, policy.divesAt(0)};
    }
    return best;
}

// The best flight for a player who has given up: one that ends in an
// animal, else one that ends in a crash, else the fastest, which carries it
// on to the next animal soonest.
Choice worstFlight(const Autoplay::Ground& ground, const Autoplay::Model& model, const Autoplay::State& state) {
    Choice worst;
    for (const Autoplay::Policy& policy : airPolicies()) {
        const Autoplay::Outcome outcome = Autoplay::predict(ground, model, state, policy, LOOK_AHEAD_FRAMES);
        float value = outcome.speedAlongGround / model.canvasWidth * 10.0f;
        if (outcome.crash) value += 40.0f;
        if (outcome.obstacle) value += 100.0f;
        if (value > worst.score) worst = {value, policy.divesAt(0)};
    }
    return worst;
}

// The distance to the nearest sleeping animal at or ahead of x (within its
// reach); a very large number when there is none.
float nearestObstacleAhead(const Autoplay::Ground& ground, float x, float reach) {
    float nearest = 1e30f;
    for (const eng::Vec2& o : ground.obstacles) {
        if (o.x + reach >= x) nearest = std::min(nearest, std::max(0.0f, o.x - x));
    }
    return nearest;
}

} // namespace

void Autoplay::_tap() {
    const eng::Vec2 tap(static_cast<float>(SCREEN_WIDTH) * 0.75f, static_cast<float>(SCREEN_HEIGHT) * 0.5f);
    _input.fingerDown(SOURCE_TAP, tap);
    _input.fingerUp(SOURCE_TAP);
    _tapCooldown = 10;
}

bool Autoplay::_read(GameScene& scene, View& view) {
    Character* character = scene.getCharacter();
    view.layer = scene.getTerrainLayer(character->isInForeground());
    view.other = scene.getTerrainLayer(!character->isInForeground());
    eng::PhysicsBody* body = character->getBody();
    if (!view.layer || !view.other || !body || view.layer->getPoints().empty() || view.other->getPoints().empty()) {
        return false;
    }
    const float w = static_cast<float>(scene.getCanvasWidth());
    Model& model = view.model;
    model.canvasWidth = w;
    model.gravity = scene.getPhysicsWorld()->getGravity().y;
    model.dive = GameLogic::getDiveAcceleration(false) * -6.0f * w;
    model.minSpeedX = w * 0.2f;
    model.radius = w * 0.065f * 0.4f;
    model.obstacleReach = w * 0.12f * 0.75f + model.radius;
    model.dt = scene.getAverageUpdateTime() > 0 ? scene.getAverageUpdateTime() : 1.0f / 60;

    view.state = {character->getPosition(), body->getVelocity(), character->getBodyNode()->getRotation()};
    view.ground = groundOf(*view.layer);
    const float x = view.state.position.x;
    const float slope = view.ground.slopeAt(x);
    const float above = view.state.position.y - view.ground.heightAt(x) - model.radius * std::sqrt(1 + slope * slope);
    view.inAir = above > w * 0.004f;
    // The creature's place on the other layer, and whether it is above that
    // layer's ground, as a switch needs.
    view.onOther = view.other->convertToNodeSpace(view.layer->convertToWorldSpace(view.state.position));
    view.canSwitch =
        view.other->getHeightAtPositionX(view.onOther.x) < view.onOther.y - character->getContentSize().height * 0.5f;
    return true;
}

bool Autoplay::_decide(GameScene& scene, bool& tap) {
    tap = false;
    View view;
    if (!_read(scene, view)) return false;
    const Model& model = view.model;
    const State& state = view.state;
    const Ground& ground = view.ground;
    const bool inAir = view.inAir;

    // Here: the dive on the ground, or the best flight in the air.
    Choice here;
    bool threat = false;
    if (inAir) {
        here = bestFlight(ground, model, state);
        threat = here.score < -20;
    } else {
        here.dive = wantsDiveOnGround(ground, state, model);
        threat = ground.obstacleBetween(state.position.x, ground.nextCrestAfter(state.position.x), model.obstacleReach);
    }

    // There: the other layer, where the creature is above its ground.
    if (_tapCooldown == 0 && threat && view.canSwitch) {
        const Ground otherGround = groundOf(*view.other);
        const Choice there = bestFlight(otherGround, model, {view.onOther, state.velocity, state.rotation});
        if (there.score > here.score + 5) {
            tap = true;
            return there.dive;
        }
    }
    return here.dive;
}

bool Autoplay::_decideToLose(GameScene& scene, bool& tap) {
    tap = false;
    View view;
    if (!_read(scene, view)) return false;
    const Model& model = view.model;
    // The layer of the nearest sleeping animal ahead; a tap goes there
    // whenever the creature is above that layer's ground.
    const Ground otherGround = groundOf(*view.other);
    const float here = nearestObstacleAhead(view.ground, view.state.position.x, model.obstacleReach);
    const float there = nearestObstacleAhead(otherGround, view.onOther.x, model.obstacleReach);
    const bool toOther = there < here && view.canSwitch;
    if (toOther && _tapCooldown == 0) tap = true;
    // On the ground it dives where the ground falls, for the speed that
    // carries it to the animals and into hard landings; in the air it takes
    // the way that ends in an animal, else one that crashes, else the fastest.
    if (!view.inAir) return wantsDiveOnGround(view.ground, view.state, model);
    if (toOther) return worstFlight(otherGround, model, {view.onOther, view.state.velocity, view.state.rotation}).dive;
    return worstFlight(view.ground, model, view.state).dive;
}

void Autoplay::_hold(bool dive) {
    if (dive && !_holding) {
        _input.fingerDown(InputMapper::SOURCE_AUTOPLAY,
                          {static_cast<float>(SCREEN_WIDTH) * 0.25f, static_cast<float>(SCREEN_HEIGHT) * 0.5f});
        _holding = true;
    } else if (!dive && _holding) {
        _input.fingerUp(InputMapper::SOURCE_AUTOPLAY);
        _holding = false;
    }
}

void Autoplay::_answerTutorial(const GameScene& scene) {
    // The finger comes off while the tutorial explains; once it asks to
    // continue, a tap where it points: the left half for the dive (the
    // finger stays down and dives), the right half for the layer switch and
    // for every other tutorial, which any tap completes.
    const TutorialOverlay* overlay = scene.getTutorialOverlay();
    if (!overlay || !overlay->isTapToContinueShown() || _holding) {
        _hold(false);
        return;
    }
    if (scene.getActiveTutorial() == Tutorial::DIVE) {
        _hold(true);
    } else if (_tapCooldown == 0) {
        _tap();
    }
}

void Autoplay::_pressFirst(std::initializer_list<const char*> names) {
    if (_pressCooldown > 0) {
        --_pressCooldown;
        return;
    }
    for (const char* name : names) {
        if (_press(name)) {
            _pressCooldown = PRESS_COOLDOWN;
            return;
        }
    }
}

void Autoplay::_playMenu() {
    // A popup in front first; the play button is locked while one shows.
    _pressFirst({"ads.close", "rating.close", "menu.play"});
}

void Autoplay::_playEndOfRun(GameScene& scene) {
    const ContinueOffer* offer = scene.getContinueOffer();
    const ResultsPopup* results = scene.getResultsPopup();
    if (offer && offer->getPopup()->isShowing()) {
        // Berries when it has them; otherwise the countdown runs out.
        if (GameState::getNumBerries() >= offer->getPrice()) _pressFirst({"continue.berries"});
    } else if (results && results->hasCounted()) {
        _pressFirst({"results.restart"});
    }
}

void Autoplay::_countRunTime(GameScene* scene) {
    if (scene != _run) {
        _run = scene;
        _runTime = 0;
        return;
    }
    if (scene && !scene->isPaused()) _runTime += eng::Application::getInstance().getDeltaTime();
}

void Autoplay::onFrame() {
    if (_tapCooldown > 0) --_tapCooldown;
    eng::Scene* running = eng::Application::getInstance().getRunningScene();
    if (_press && dynamic_cast<MenuScene*>(running)) {
        _hold(false);
        _playMenu();
        return;
    }
    auto* scene = dynamic_cast<GameScene*>(running);
    _countRunTime(scene && !scene->isTesting() ? scene : nullptr);
    bool dive = false, tap = false;
    // A paused run is left alone, with the finger off the screen, as a
    // player rests it on the edge of the phone.
    if (scene && !scene->isTesting() && !scene->isPaused() && scene->getCharacter() &&
        scene->getCharacter()->getHealth() > 0) {
        if (scene->getActiveTutorial() >= 0) {
            _answerTutorial(*scene);
            return;
        }
        dive = _hasGivenUp() ? _decideToLose(*scene, tap) : _decide(*scene, tap);
    }
    if (_press && scene && scene->isDying()) _playEndOfRun(*scene);
    if (tap) _tap();
    _hold(dive);
}

} // namespace shell
