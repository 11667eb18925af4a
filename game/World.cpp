/*
 * Draws the backdrop behind the terrain and runs the time of day that drives it. Each update
 * advances the clock, derives the darkness and the tint from it, and then moves and colours the
 * sky's bodies, clouds and mountains, so the later steps rely on values set earlier in the same
 * frame. The clock also picks the ambient sound and the place in the music. visit leaves out what
 * opaque hills cover. The season comes from the scene: pictures change in onChangeSeason, the
 * music one frame after midnight.
 */
#include "game/World.h"

#include <algorithm>
#include <cmath>

#include "core/GameState.h"
#include "core/Util.h"
#include "engine/action/ActionInstant.h"
#include "engine/action/ActionInterval.h"
#include "engine/io/Random.h"
#include "engine/render/GLProgramState.h"
#include "engine/render/Renderer.h"
#include "engine/sprite/Sprite.h"
#include "game/Character.h"
#include "game/RunHost.h"
#include "game/TerrainLayer.h"
#include "game/Tutorial.h"
#include "kel/SceneGraph.h"
#include "kel/ShaderEffect.h"
#include "sound/SoundEngine.h"

namespace {

constexpr float PI = 3.14159265358979f;

// The backdrop's sprites span the canvas with wide transparent parts (the
// clouds' sky, the sky above the mountains): fitted, they leave those out.
eng::Sprite* frameSprite(const std::string& name) {
    eng::Sprite* sprite = eng::Sprite::createWithSpriteFrameName(name);
    sprite->setFitted(true);
    return sprite;
}

// Scale that makes the sprite `width` wide (1 for an empty sprite).
} // namespace

// The world that last started the music. Others leave it alone, so an old world destroyed after a
// new one has begun does not silence the new one's track.
World* World::_musicOwner = nullptr;

World* World::create(RunHost* scene) { return eng::createAutoreleased<World>(scene); }

// Children are added from back to front: sky, sun and moon, far mountains, far clouds, near
// mountains, near clouds and the darkening on top.
bool World::init(RunHost* scene) {
    if (!eng::Node::init()) return false;
    _scene = scene;
    _canvasWidth = scene->getCanvasWidth();
    _canvasHeight = scene->getCanvasHeight();
    const float w = static_cast<float>(_canvasWidth), h = static_cast<float>(_canvasHeight);
    const bool winter = scene->getSeason() == "winter";
    // The sky and the clouds have a winter set and one for the rest of the year; the mountains
    // have one per season.
    const std::string prefix = winter ? "winter/" : "";

    _sky = frameSprite(prefix + "sky");
    _sky->setScale(kel::scaleToWidth(_sky, w));
    _sky->setAnchorPoint({0, 1});
    _sky->setPosition(0, h);
    addChild(_sky);

    _sun = frameSprite("sun");
    _sun->setScale(kel::scaleToWidth(_sun, w * 0.13f));
    addChild(_sun);
    _moon = frameSprite("moon");
    _moon->setScale(_sun->getScale());
    addChild(_moon);

    _farMountains = frameSprite(scene->getSeason() + "/far_mountains");
    _farMountains->setScale(kel::scaleToWidth(_farMountains, w));
    _farMountains->setAnchorPoint({0, 1});
    const float mountainsHeight = _farMountains->getContentSize().height * _farMountains->getScaleY();
    // The gap above the mountains is half the free height, but at least 9% of the canvas. With a
    // height of 1000, mountains 600 high get a gap of 200 and end at 200; those 900 high get 90
    // and end at 10.
    const float mountainsTop = h - std::max(0.09f * h, (h - mountainsHeight) / 2);
    _farMountains->setPosition(0, mountainsTop);
    _farMountainsBottom = mountainsTop - mountainsHeight;
    addChild(_farMountains);

    // Two copies of one picture side by side, the second a canvas width to the right, so that
    // _updateClouds can scroll them without a seam.
    for (eng::Sprite** cloud : {&_farClouds1, &_farClouds2}) {
        *cloud = frameSprite(prefix + "far_clouds");
        (*cloud)->setScale(kel::scaleToWidth(*cloud, w));
        (*cloud)->setAnchorPoint({0, 1});
        (*cloud)->setPosition(cloud == &_farClouds1 ? 0 : w, 0.9f * h);
        addChild(*cloud);
    }

    _horizon = eng::Node::create();
    // Puts the near mountains' origin at the middle of the canvas, so the camera's zoom scales
    // them about that point.
    _horizon->setPosition(static_cast<float>(_canvasWidth / 2), static_cast<float>(_canvasHeight / 2));
    addChild(_horizon);
    _nearMountains = eng::Node::create();
    // Passes the tint on to the mountains, which are children that come and go.
    _nearMountains->setCascadeColorEnabled(true);
    _horizon->addChild(_nearMountains);

    for (eng::Sprite** cloud : {&_nearClouds1, &_nearClouds2}) {
        *cloud = frameSprite(prefix + "near_clouds");
        (*cloud)->setScale(kel::scaleToWidth(*cloud, w));
        (*cloud)->setAnchorPoint({0, 0});
        (*cloud)->setPosition(cloud == &_nearClouds1 ? 0 : w, _farMountainsBottom);
        addChild(*cloud);
    }

    _darkening = eng::Sprite::create("graphics/q" + std::to_string(scene->getGfxSet()) + "/darkening.png");
    _darkening->setScale(kel::scaleToWidth(_darkening, w));
    _darkening->setAnchorPoint({0, 1});
    // Sets the top edge by the canvas's shape: 0.8 of the height at 4:3 and 0.9 at 16:9, in a
    // straight line between and beyond.
    _darkening->setPosition(0, (0.8f + (w / h - 4.0f / 3.0f) / (4.0f / 9.0f) * 0.1f) * h);
    _darkeningEffect = kel::ShaderEffect::create("data/darkening.frag");
    if (_darkeningEffect) {
        // Held for the world's lifetime and given back in the destructor.
        _darkeningEffect->retain();
        // A state of its own on the shared program, for the uniforms _updateDarkening sets each
        // frame.
        _darkening->setGLProgramState(
            eng::GLProgramState::create(_darkeningEffect->getGLProgramState()->getGLProgram()));
    }
    _darkening->setVisible(false);
    addChild(_darkening);

    // Read once here and cleared only at a noon, so completing the tutorial does not change the
    // light in the middle of that night.
    _nightTutorialPending = !GameState::isTutorialCompleted(Tutorial::NIGHT);
    _darkeningColor = eng::Color3B::WHITE;
    // The backdrop's bands across the canvas, for clipping it behind the hills.
    _bandEdges.resize(BACKDROP_BANDS + 1);
    // One more edge than there are bands. The last is set to the width itself, so rounding leaves
    // no sliver at the right.
    for (int i = 0; i <= BACKDROP_BANDS; ++i) {
        _bandEdges[static_cast<std::size_t>(i)] = i == BACKDROP_BANDS ? w : w * static_cast<float>(i) / BACKDROP_BANDS;
    }
    // Never seen: its scale serves as the music's volume, so that an ordinary ScaleTo can fade it.
    // The scheduled function below copies it to the sound engine.
    _musicVolumeNode = eng::Node::create();
    addChild(_musicVolumeNode);
    schedule([this](float) { SoundEngine::setMusicVolume(_musicVolumeNode->getScale()); }, "updateMusicVolume");
    return true;
}

// Outside winter the run begins with the day's sound; _updateSounds changes it when the clock
// reaches the evening.
void World::onEnter() {
    eng::Node::onEnter();
    _startMusic();
    _startAmbientSound(_scene->getSeason() == "winter" ? "winter" : "day");
}

void World::visit(eng::Renderer& renderer, const eng::Mat4& parentTransform, std::uint32_t parentFlags) {
    const float h = static_cast<float>(_canvasHeight);
    // Per band of the canvas's width, how far up from the canvas's bottom the
    // two strips' opaque ground reaches across all of it (the world sits at
    // the canvas's origin, so their world space is the canvas's).
    _bandTops.assign(BACKDROP_BANDS, 0.0f);
    // The spans are in world space and the clipping in the canvas's, so they can be compared only
    // while the world is neither moved nor scaled. Otherwise every top stays 0 and the backdrop is
    // drawn whole.
    if (_clipsBehindHills && isVisible() && getNodeToWorldTransform() == eng::Mat4(1.0f)) {
        for (bool foreground : {true, false}) {
            TerrainLayer* layer = _scene->getTerrainLayer(foreground);
            if (!layer) continue;
            layer->getStrip()->findOpaqueSpans(_bandEdges, _stripSpans[foreground ? 0 : 1]);
        }
        for (std::size_t band = 0; band < _bandTops.size(); ++band) {
            float& top = _bandTops[band];
            // A span counts only if it joins the ground already found below it. The second pass
            // catches a strip that rests on the one looked at later: with spans of 100 to 300 and
            // 0 to 150, the first pass reaches 150 and the second 300.
            for (int pass = 0; pass < 2; ++pass) {
                for (const std::vector<TerrainStrip::Span>& spans : _stripSpans) {
                    if (band < spans.size() && spans[band].covers && spans[band].bottom <= top)
                        top = std::max(top, spans[band].top);
                }
            }
        }
    }
    // A layer missing in the next frame then leaves no old spans behind.
    for (std::vector<TerrainStrip::Span>& spans : _stripSpans) spans.clear();
    // Drawn once per run of neighbouring bands with the same top, clipped
    // above it; bands the ground covers to the canvas's top are left out.
    _clippedBands =
        static_cast<int>(std::count_if(_bandTops.begin(), _bandTops.end(), [](float top) { return top > 0; }));
    // Nothing is covered, so one ordinary pass without clipping will do.
    if (_clippedBands == 0) {
        eng::Node::visit(renderer, parentTransform, parentFlags);
        return;
    }
    std::uint32_t flags = parentFlags;
    for (std::size_t band = 0; band < _bandTops.size();) {
        // Tops of 100, 100, 0 and the full height give one pass for the first two bands, one for
        // the third and none for the last.
        std::size_t next = band + 1;
        while (next < _bandTops.size() && _bandTops[next] == _bandTops[band]) ++next;
        const float top = _bandTops[band];
        if (top < h) {
            const float x0 = _bandEdges[band], x1 = _bandEdges[next];
            renderer.pushScissor(_globalZOrder, eng::Rect(x0, top, x1 - x0, h - top));
            eng::Node::visit(renderer, parentTransform, flags);
            renderer.popScissor(_globalZOrder);
            // What moved was worked out in the first pass.
            flags = parentFlags & ~eng::Node::FLAGS_TRANSFORM_DIRTY;
        }
        band = next;
    }
}

// --- The clock's arithmetic -------------------------------------------------------------

bool World::hasPassed(float previous, float now, float hour) {
    // Midnight is the wrap from just under 24 to just over 0, so the clock running backwards is
    // the sign. Other hours count when reached: 11.9 to 12 passes noon and 12 to 12.1 does not, so
    // each is reported once a day. A clock standing still passes nothing.
    if (hour == 0) return now < previous;
    return previous < hour && hour <= now;
}

// Rises from 0 at 23.8 to 1 at midnight and falls back to 0 at 0.2: 23.9 gives 0.5 and 0.05 gives
// 0.75.
float World::midnightFactor(float t) {
    if (t >= 23.8f) return (0.2f - std::fabs(24.0f - t)) / 0.2f;
    if (t < 0.2f) return (0.2f - t) / 0.2f;
    return 0;
}

// 0 at noon, rising evenly to 1 at 20:00 and staying there until 4:00; 16:00 gives 0.5. While the
// night tutorial is pending the night reaches only 0.85, except around midnight, where the larger
// midnight factor takes over.
float World::darknessAt(float t, bool nightTutorialPending) {
    const float m = midnightFactor(t);
    const float l = (t < 4.0f || t > 20.0f) ? 1.0f : std::fabs(t - 12.0f) * 0.125f;
    const float k = nightTutorialPending ? 0.85f : 1.0f;
    return std::max(m, k * l);
}

// Stays 0 until the darkness exceeds a third, then climbs faster to meet it at 1: a darkness of
// 0.5 gives 0.25.
float World::darkeningIntensityFor(float darkness) {
    const float d = 1.0f - 1.5f * (1.0f - darkness);
    return d > 0 ? d : 0.0f;
}

// f is the share of each channel that full intensity takes away. After noon it depends on D, which
// makes the dusk warm: D = 0.25 without midnight gives about (255, 211, 170). At D = 1 these
// formulas reach the fixed 0.9, 0.9 and 0.8, so dusk runs into night without a jump.
eng::Color3B World::darkeningColorFor(float t, float D, float m, bool winter, bool nightTutorialPending) {
    float f[3] = {0.9f, 0.9f, 0.8f};
    if (t >= 12.0f && !winter && !nightTutorialPending) {
        f[0] = 1.3f * D - 0.4f;
        f[1] = 0.6f + 0.3f * D;
        f[2] = 1.5f - 0.7f * D;
    }
    std::uint8_t channel[3];
    for (int i = 0; i < 3; ++i) {
        // m moves each share towards 1, so at midnight with full intensity every channel reaches
        // black.
        const float value = 255.0f * (1.0f - (f[i] + (1.0f - f[i]) * m) * D);
        // The dusk's red share falls below 0 at low D, which would put the channel above 255.
        channel[i] = static_cast<std::uint8_t>(std::clamp(value, 0.0f, 255.0f));
    }
    return {channel[0], channel[1], channel[2]};
}

// Turns 15 degrees an hour: at 6:00 the sun is at -0.1 of the width and 0.4 of the height, at noon
// at 0.5 and 0.9, at 18:00 at 1.1 and 0.4. The absolute sine repeats the same arch at night, which
// the moon uses mirrored.
eng::Vec2 World::sunPositionAt(float t, int w, int h) {
    const float a = (-t * 360.0f / 24.0f - 90.0f) * PI / 180.0f;
    return {(std::cos(a) * 0.6f + 0.5f) * static_cast<float>(w),
            (std::fabs(std::sin(a)) * 0.5f + 0.4f) * static_cast<float>(h)};
}

eng::Vec2 World::getSunPosition() const { return _sun->getPosition(); }

// --- Per frame ----------------------------------------------------------------------------

void World::update(float dt) {
    const float w = static_cast<float>(_canvasWidth), h = static_cast<float>(_canvasHeight);
    // The clock.
    _previousTime = _timeOfDay;
    // DAY_LENGTH seconds make 24 hours. A frozen clock leaves both times equal, so no hour passes
    // and no event repeats.
    if (!_timeFrozen) _timeOfDay = std::fmod(_timeOfDay + dt * 24.0f / DAY_LENGTH, 24.0f);
    const float t = _timeOfDay;

    // Noon.
    if (hasPassedTimeOfDayThisFrame(12)) {
        ++_countNights;
        // Noon hides the change: darkness is 0 there with or without the tutorial's factor.
        if (GameState::isTutorialCompleted(Tutorial::NIGHT)) _nightTutorialPending = false;
    }

    // Sun and moon.
    const eng::Vec2 sun = sunPositionAt(t, _canvasWidth, _canvasHeight);
    _sun->setPosition(sun);
    _sun->setVisible(isDay());
    // Mirrored about the middle, the moon enters on the left as the sun leaves on the right.
    _moon->setPosition(w - sun.x, sun.y);
    _moon->setVisible(!_sun->isVisible());

    // Darkness and the backdrop tint.
    const float m = midnightFactor(t);
    // These values must be ready before the clouds, the mountains and the overlay below use them.
    const float d = darknessAt(t, _nightTutorialPending);
    _sunIntensity = 1.0f - d;
    _darkeningIntensity = darkeningIntensityFor(d);
    _darkeningColor =
        darkeningColorFor(t, _darkeningIntensity, m, _scene->getSeason() == "winter", _nightTutorialPending);
    _sky->setColor(_darkeningColor);
    _farMountains->setColor(_darkeningColor);

    // Far clouds.
    _updateClouds(_farClouds1, _farClouds2, 0.004f, dt);

    // Near mountains: a slow parallax layer.
    const float zoom = _scene->getCameraZoom();
    // Follows 30% of the camera's zoom: a zoom of 0.5 gives a scale of 0.85. The movement below
    // follows 15% of the camera's way.
    const float scale = 1.0f - (1.0f - zoom) * 0.3f;
    _nearMountains->setScale(scale);
    _nearMountains->setPosition(-_scene->getCameraPosition() * 0.15f * scale);
    // Mountains are added from left to right, so the first child is the leftmost. It goes once its
    // middle is half a canvas beyond the left edge.
    while (!_nearMountains->getChildren().empty() &&
           _nearMountains->convertToWorldSpace(_nearMountains->getChildren().front()->getPosition()).x < -0.5f * w) {
        _nearMountains->removeChild(_nearMountains->getChildren().front());
    }
    _addNearMountains();
    // Set after the new mountains are added, so they take the tint in their first frame.
    _nearMountains->setColor(_darkeningColor);

    // Near clouds.
    _updateClouds(_nearClouds1, _nearClouds2, 0.012f, dt);

    // The night overlay.
    _updateDarkening();
    (void)h;

    // Ambient sounds and the season's music.
    _updateSounds();
}

void World::_updateSounds() {
    // Winter has one ambient sound for day and night.
    if (_scene->getSeason() != "winter") {
        if (hasPassedTimeOfDayThisFrame(5.75f)) _startAmbientSound("day");
        if (hasPassedTimeOfDayThisFrame(17.75f)) _startAmbientSound("night");
    }
    // Midnight only sets the flag; the music changes in the next update, when getSeason gives the
    // new season.
    if (!_seasonSwitched) {
        _seasonSwitched = hasPassedTimeOfDayThisFrame(0);
    } else {
        // The frame after midnight: the scene has changed the season.
        _seasonSwitched = false;
        _intro = false;
        _startMusic();
        const std::string& season = _scene->getSeason();
        if (season == "winter") {
            // Only entering winter or leaving it for spring needs a change; in the other seasons
            // the night's sound, begun at 17:45, goes on.
            _startAmbientSound("winter");
        } else if (season == "spring") {
            _startAmbientSound("night");
        }
    }
}

// Tracks follow the clock after a first second: the intro starts at START_TIME, the others at
// midnight. Noon in a track without intro is 1 s plus half of DAY_LENGTH.
float World::musicPositionFor(float t, bool intro) {
    return 1.0f + (t - (intro ? START_TIME : 0.0f)) / 24.0f * DAY_LENGTH;
}

// Seeks right after starting, so the track also fits the hour when it begins in the middle of a
// day.
void World::_startMusic() {
    const std::string name = "music_" + _scene->getSeason() + (_intro ? "_intro" : "");
    SoundEngine::playMusic(name, false, 0);
    _musicOwner = this;
    _updateMusicPosition();
}

void World::_updateMusicPosition() { SoundEngine::seekMusicTo(musicPositionFor(_timeOfDay, _intro)); }

void World::_startAmbientSound(const std::string& name) {
    // The old sound must be faded before its handle is overwritten, as it could not be reached
    // afterwards. Both fades take 5 s, so the sounds cross.
    SoundEngine::fadeVolumeTo(_ambientSound, 0, 5.0f, true);
    _ambientSound = SoundEngine::play("ambient_" + name, true, 0);
    SoundEngine::fadeVolumeTo(_ambientSound, 1, 5.0f);
}

void World::_updateClouds(eng::Sprite* first, eng::Sprite* second, float speed, float dt) {
    const float w = static_cast<float>(_canvasWidth);
    // The speed is a share of the canvas's width per second: 0.004 takes 250 s to cross it. With a
    // width of 1000, a first copy at -1001 moves to -1 and the second follows at 999; as both show
    // the same picture, the step is not seen.
    first->setPositionX(first->getPositionX() - dt * speed * w);
    if (first->getPositionX() <= -w) first->setPositionX(first->getPositionX() + w);
    second->setPositionX(first->getPositionX() + w);
    first->setColor(_darkeningColor);
    second->setColor(_darkeningColor);
}

void World::_addNearMountains() {
    const float w = static_cast<float>(_canvasWidth), h = static_cast<float>(_canvasHeight);
    const std::string& season = _scene->getSeason();
    for (;;) {
        const auto& children = _nearMountains->getChildren();
        // Goes on until the last mountain's middle is at or beyond the right edge; an empty row
        // always gets at least one.
        if (!children.empty() && _nearMountains->convertToWorldSpace(children.back()->getPosition()).x >= w) break;
        // Leaves out the last number, so neighbours differ.
        const int k = Util::randomExcept(0, 3, _lastNearMountain);
        _lastNearMountain = k;
        const std::string name = "near_mountain_" + std::to_string(k);
        // The name without the season is kept on the sprite, so onChangeSeason can find the same
        // mountain's picture in another season.
        eng::Sprite* mountain = frameSprite(season + "/" + name);
        mountain->setName(name);
        mountain->setScale(_farMountains->getScale() * 0.6f);
        mountain->setAnchorPoint({0.5f, 0});
        // Positions are relative to the canvas's middle, so the first mountain starts counting
        // from the left edge. Each stands 0.25 to 0.6 of the width after the one before; the
        // height is shifted by half a canvas for the same reason.
        const float lastX = children.empty() ? -0.5f * w : children.back()->getPositionX();
        mountain->setPosition(lastX + (0.25f + 0.35f * eng::randomReal(0.0f, 1.0f)) * w,
                              _farMountainsBottom - 0.5f * h);
        _nearMountains->addChild(mountain);
    }
}

void World::_updateDarkening() {
    // The fifth power of the darkness keeps the overlay faint until late: 0.5 gives about 0.03, or
    // 8 of 255 levels, while 0.25 gives a quarter of a level and is not drawn.
    const float alpha = std::pow(1.0f - _sunIntensity, 5.0f);
    // Below half a colour level at its most opaque texel the overlay changes
    // no pixel: it is not drawn then (most of the day).
    _darkening->setVisible(alpha * 255.0f >= 0.5f);
    if (!_darkening->isVisible()) return;
    // Around midnight the backdrop's tint fades to black; the overlay fades
    // with it by the same ratio, or the fireflies' light cut out of it would
    // show a sky darker than the overlay around it.
    const eng::Color3B night =
        darkeningColorFor(_timeOfDay, _darkeningIntensity, 0, _scene->getSeason() == "winter", _nightTutorialPending);
    // The ratio on a scale of 255: a tint of 10 where the night without midnight has 25 gives 102.
    // A channel that is 0 anyway keeps 255, which avoids dividing by zero.
    auto fade = [](std::uint8_t now, std::uint8_t without) {
        return static_cast<std::uint8_t>(without > 0 ? std::min(255 * now / without, 255) : 255);
    };
    _darkening->setColor(
        {fade(_darkeningColor.r, night.r), fade(_darkeningColor.g, night.g), fade(_darkeningColor.b, night.b)});
    eng::GLProgramState* state = _darkening->getGLProgramState();
    if (!state) return;
    state->setUniformFloat("u_alpha", alpha);
    Character* character = _scene->getCharacter();
    if (!character) return;
    const eng::Vec2 p = _darkening->convertToNodeSpace(character->convertToWorldSpace({0, 0}));
    const eng::Size& size = _darkening->getContentSize();
    if (size.width > 0 && size.height > 0) {
        // The character's origin as a share of the overlay's size, with y turned round to count
        // from the top: a quarter of the way up becomes 0.75.
        state->setUniformVec2("u_firefliesPosition", {p.x / size.width, 1.0f - p.y / size.height});
    }
    state->setUniformFloat("u_firefliesIntensity", 4.0f * character->getFirefliesIntensity());
}

// --- Seasons and the run's phases ----------------------------------------------------------

void World::onChangeSeason() {
    // The scene must already hold the new season. Only the pictures are swapped; positions and
    // scales stay, so nothing jumps.
    const std::string& season = _scene->getSeason();
    const std::string prefix = season == "winter" ? "winter/" : "";
    _sky->setSpriteFrame(prefix + "sky");
    for (eng::Sprite* cloud : {_farClouds1, _farClouds2}) cloud->setSpriteFrame(prefix + "far_clouds");
    for (eng::Sprite* cloud : {_nearClouds1, _nearClouds2}) cloud->setSpriteFrame(prefix + "near_clouds");
    _farMountains->setSpriteFrame(season + "/far_mountains");
    for (eng::Node* child : _nearMountains->getChildren()) {
        // The cast holds because _addNearMountains puts only sprites into this node.
        static_cast<eng::Sprite*>(child)->setSpriteFrame(season + "/" + child->getName());
    }
}

// The ambient sound is this world's own and always stops; the music stops only if no other world
// has taken it over.
World::~World() {
    SoundEngine::stop(_ambientSound);
    if (_musicOwner == this) {
        SoundEngine::stopMusic();
        _musicOwner = nullptr;
    }
    if (_darkeningEffect) _darkeningEffect->release();
}

void World::onPauseGame() {
    kel::replaceAction(_musicVolumeNode, 0,
                       eng::Sequence::create(eng::ScaleTo::create(0.5f, 0), eng::CallFunc::create([this] {
                                                 // Another world may have started its music during
                                                 // the half second of fading, and that must not be
                                                 // paused.
                                                 if (_musicOwner == this) SoundEngine::pauseMusic();
                                             })));
}

void World::onUnpauseGame() {
    SoundEngine::resumeMusic();
    // Silent at once, before the seek, so the jump is not heard; the node's scale then brings the
    // volume back.
    SoundEngine::setMusicVolume(0);
    _updateMusicPosition();
    // Shares tag 0 with the pause, so unpausing within half a second also cancels the pause still
    // waiting at the end of the fade.
    kel::replaceAction(_musicVolumeNode, 0, eng::ScaleTo::create(0.5f, 1));
}

// Fades only the ambient sound; the music plays on.
void World::onEndGame() { SoundEngine::fadeVolumeTo(_ambientSound, 0, 0.5f, true); }
