/*
 * Keeps one layer of endless hills moving under the camera and prepares the surface and light data
 * its ground shader draws from. update() first waits for the worker's last cycle, then moves the
 * layer, extends the hills and the strip when their right ends come near the view, gathers lights
 * and hands the next cycle over. The geometry, the light inputs and the data bytes pass between
 * the two threads under one mutex, with _workReady saying whose turn it is. What the worker
 * computes is shown one update later, so the strip's shift is held back by the same amount.
 * preload() has to fill the cache before init() for a layer to get decorations.
 */
#include "game/TerrainLayer.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>

#include "core/Cache.h"
#include "core/GameState.h"
#include "core/Util.h"
#include "engine/io/Random.h"
#include "engine/render/GLProgram.h"
#include "engine/render/GLProgramState.h"
#include "engine/render/Texture2D.h"
#include "engine/render/TextureCache.h"
#include "engine/sprite/Sprite.h"
#include "engine/sprite/SpriteFrame.h"
#include "engine/sprite/SpriteFrameCache.h"
#include "game/Character.h"
#include "game/GameLogic.h"
#include "game/Item.h"
#include "game/Obstacle.h"
#include "game/RunHost.h"
#include "game/Tutorial.h"
#include "game/World.h"
#include "kel/Globals.h"
#include "kel/ShaderEffect.h"

namespace {

constexpr float PI = 3.14159265358979f;
const char* const SEASONS[] = {"spring", "summer", "fall", "winter"};
// Also the most sprites of one season and kind a layer can show at once, since a sprite counts as
// free only while it has no parent.
constexpr int POOL_SIZE = 10;

// Steady clock seconds, so a difference cannot turn negative when the system time is set.
double now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

// Falls back to 3 when the default set's name yields no positive number.
int defaultSetNumber() {
    const int n = Util::extractNumberFromString(GFX_DEFAULT_SET);
    return n > 0 ? n : 3;
}

// Set 3, "fall" and foreground give "graphics/q3/fall_terrain_texture_fg.png".
std::string terrainTextureName(int gfxSet, const std::string& season, bool foreground) {
    return "graphics/q" + std::to_string(gfxSet) + "/" + season + "_terrain_texture_" + (foreground ? "fg" : "bg") +
           ".png";
}

// Repeat wrapping is required: the strip's texture rectangle is several times larger than the
// texture, and the surplus has to tile.
eng::TexParams stripTexParams() {
    eng::TexParams params;
    params.minFilter = params.magFilter = eng::TEX_LINEAR;
    params.wrapS = params.wrapT = eng::TEX_REPEAT;
    return params;
}

} // namespace

// --- Pools -------------------------------------------------------------------------------------

TerrainLayer::Pool::~Pool() {
    for (auto& [key, pooled] : sprites) {
        for (eng::Sprite* sprite : pooled) {
            // The layer showing the sprite may hold a reference too, so releasing the pool's
            // reference alone would leave the sprite on screen.
            sprite->removeFromParent();
            sprite->release();
        }
    }
    if (effect) effect->release();
}

// preload() stores and init() looks up under this key, so both must build it here.
std::string TerrainLayer::poolCacheKey(int gfxSet, bool foreground) {
    return "q" + std::to_string(gfxSet) + "/terrain_" + (foreground ? "fg" : "bg") + "_assets_pool";
}

// Builds sprites for all four seasons at once: 4 × 5 × 10 = 200 for the foreground and 4 × 1 × 10
// = 40 for the background. A layer keeps a plain pointer to its pool, so one created before this
// call must not place decorations after it.
void TerrainLayer::preload(int gfxSet) {
    for (int n = 1; n <= defaultSetNumber(); ++n) {
        Cache::erase(poolCacheKey(n, true));
        Cache::erase(poolCacheKey(n, false));
    }
    for (bool foreground : {true, false}) {
        auto pool = std::make_unique<Pool>();
        // One program for all decorations; each sprite has a program state of
        // its own, so its uniforms are its own.
        pool->effect = kel::ShaderEffect::create("data/asset.frag");
        if (pool->effect) pool->effect->retain();
        std::vector<std::string> kinds{"tree"};
        if (foreground) kinds = {"tree", "bush", "grass_1", "grass_2", "grass_3"};
        for (const char* season : SEASONS) {
            for (const std::string& kind : kinds) {
                const std::string key = std::string(season) + "/" + kind;
                std::vector<eng::Sprite*>& sprites = pool->sprites[key];
                for (int i = 0; i < POOL_SIZE; ++i) {
                    eng::Sprite* sprite = eng::Sprite::createWithSpriteFrameName(key);
                    // The pool's own reference, given back in ~Pool. It keeps the sprite alive
                    // while no layer holds it.
                    sprite->retain();
                    sprite->setTag(TAG_DECORATION);
                    // The name stays the pool key for good, even when a season change gives the
                    // sprite another frame.
                    sprite->setName(key);
                    if (pool->effect) {
                        sprite->setGLProgramState(
                            eng::GLProgramState::create(pool->effect->getGLProgramState()->getGLProgram()));
                    }
                    sprites.push_back(sprite);
                }
            }
        }
        Cache::put(poolCacheKey(gfxSet, foreground), std::move(pool));
    }
}

// The shader gets the frame's place as fractions of the sheet: a frame 128 wide at x 256 in a 1024
// wide sheet gives origin 0.25 and size 0.125. Without a frame, texture or program state, or with
// an empty texture, the uniforms keep their old values.
void TerrainLayer::_updateAssetSpriteFrame(eng::Sprite* sprite, const std::string& frameName) {
    sprite->setSpriteFrame(frameName);
    eng::SpriteFrame* frame = eng::SpriteFrameCache::getInstance()->getSpriteFrameByName(frameName);
    eng::GLProgramState* state = sprite->getGLProgramState();
    if (!frame || !state || !frame->getTexture()) return;
    const eng::Size& texture = frame->getTexture()->getContentSize();
    if (texture.width <= 0 || texture.height <= 0) return;
    const eng::Rect& r = frame->getRect();
    state->setUniformVec2("u_spriteFrameRectOrigin", {r.origin.x / texture.width, r.origin.y / texture.height});
    state->setUniformVec2("u_spriteFrameRectSize", {r.size.width / texture.width, r.size.height / texture.height});
}

// --- Creation --------------------------------------------------------------------------------------

TerrainLayer* TerrainLayer::create(RunHost* scene, bool foreground) {
    return eng::createAutoreleased<TerrainLayer>(scene, foreground);
}

bool TerrainLayer::init(RunHost* scene, bool foreground) {
    if (!eng::Node::init()) return false;
    _scene = scene;
    _foreground = foreground;
    _canvasWidth = scene->getCanvasWidth();
    _canvasHeight = scene->getCanvasHeight();
    // The canvas is four tiles wide, so the strip of 12 tiles covers three canvas widths at scale
    // 1.
    _tileWidth = static_cast<float>(_canvasWidth) * 0.25f;
    _tilesDown = foreground ? 2 : 3;
    _columnsCount = foreground ? 60 : 84;
    // Makes the data cells square: 60 × 2 / 12 = 10 rows in the foreground and 84 × 3 / 12 = 21 in
    // the background, which is 5 and 7 cells per tile in both directions. The division must stay
    // exact.
    _rowsCount = _columnsCount * _tilesDown / terrain::STRIP_TILES;

    // The ground strip: 12 tiles across, R down, repeating; its right edge
    // at its position.
    _strip = TerrainStrip::create(terrainTextureName(scene->getGfxSet(), scene->getSeason(), foreground));
    eng::Texture2D* texture = _strip->getTexture();
    texture->setTexParameters(stripTexParams());
    const eng::Size tile = texture->getContentSize();
    _strip->setTextureRect(
        eng::Rect(0, 0, tile.width * terrain::STRIP_TILES, tile.height * static_cast<float>(_tilesDown)));
    _strip->setScale(tile.width > 0 ? _tileWidth / tile.width : 1.0f);
    // The vertical anchor sets how much ground lies above the layer's zero height: one of two
    // tiles in the foreground, two and a half of three in the background.
    _strip->setAnchorPoint({1.0f, foreground ? 0.5f : 1.0f / 6.0f});
    addChild(_strip);
    _stripEffect = kel::ShaderEffect::create("data/terrain.frag");

    // The data map, all zero to start with.
    _dataBytes.assign(static_cast<std::size_t>(_columnsCount * _rowsCount * 2), 0);
    _uploadBytes = _dataBytes;
    // This reference belongs to the layer and is released in the destructor.
    _dataMap = new eng::Texture2D();
    _dataMap->initWithData(_dataBytes.data(), _dataBytes.size(), eng::Texture2D::PixelFormat::LA88, _columnsCount,
                           _rowsCount);
    if (_stripEffect) {
        _stripEffect->retain();
        const eng::Vec2 numTiles(static_cast<float>(terrain::STRIP_TILES), static_cast<float>(_tilesDown));
        eng::GLProgramState* state = eng::GLProgramState::create(_stripEffect->getGLProgramState()->getGLProgram());
        state->setUniformVec2("u_numTiles", numTiles);
        state->setUniformTexture("u_dataMap", _dataMap);
        // -1 lies left of the strip's range of 0 to 12 tiles; update() sends the same value while
        // the character is not a child of this layer.
        state->setUniformFloat("u_shadowX", -1);
        state->setUniformFloat("u_shadowIntensity", 1);
        _strip->setGLProgramState(state);
        // The same shader built for the glow band below the lip.
        if (eng::GLProgram* glow = eng::GLProgram::createWithFragmentSource(
                TerrainStrip::glowBandSource(_stripEffect->getFragmentSource()))) {
            eng::GLProgramState* glowState = eng::GLProgramState::create(glow);
            glowState->setUniformVec2("u_numTiles", numTiles);
            glowState->setUniformTexture("u_dataMap", _dataMap);
            _strip->setGlowProgramState(glowState);
        }
    }
    _columns.assign(static_cast<std::size_t>(_columnsCount), terrain::Column{});

    // Without a pool the layer still works, but _placeDecorations() returns at once.
    _pool = Cache::get<Pool>(poolCacheKey(scene->getGfxSet(), foreground));
    // One scale serves all kinds and seasons, measured on the winter tree, which becomes 13% of
    // the canvas width. With a canvas of 1000 and a tree of 260 the scale is 130 / 260 = 0.5.
    eng::SpriteFrame* tree = eng::SpriteFrameCache::getInstance()->getSpriteFrameByName("winter/tree");
    const float treeWidth = tree ? tree->getOriginalSize().width : 0;
    _decorationScale = treeWidth > 0 ? static_cast<float>(_canvasWidth) * 0.13f / treeWidth : 1.0f;
    _firstFrame = true;
    // The two layers start on opposite turns, so when both are updated once per frame their hill
    // building falls on different frames.
    _worksThisFrame = foreground;
    _lastMarker = 0;
    return true;
}

TerrainLayer::~TerrainLayer() {
    // No worker exists if update() never ran.
    if (_worker.joinable()) {
        {
            std::lock_guard<std::mutex> lock(_mutex);
            _quit = true;
            // The worker sleeps until _workReady is set, so _quit alone would not wake it and
            // join() would hang. It tests _quit before it starts a cycle.
            _workReady = true;
        }
        _signal.notify_all();
        _worker.join();
    }
    // Decorations go back to their pool.
    for (eng::Node* child : std::vector<eng::Node*>(getChildren())) {
        if (child->getTag() == TAG_DECORATION && child != _strip) removeChild(child);
    }
    if (_stripEffect) _stripEffect->release();
    if (_dataMap) _dataMap->release();
}

// --- Coordinates ---------------------------------------------------------------------------------------

float TerrainLayer::_worldX(float layerX) const { return convertToWorldSpace(eng::Vec2(layerX, 0)).x; }

float TerrainLayer::_stripRightWorldX() const { return _worldX(_strip->getPositionX()); }

// Goes through world space, so it also works when the character is a child of the other layer.
// With a canvas of 1000 a metre is 50 units: if the character stands at layer x 300 after 40 m, x
// 550 is 40 + 250 / 50 = 45 m.
float TerrainLayer::_convertPositionXToMeters(float x) const {
    Character* character = _scene->getCharacter();
    const float c = convertToNodeSpace(character->convertToWorldSpace({0, 0})).x;
    return character->getPassedDistanceInMeters() + (x - c) / (static_cast<float>(_canvasWidth) * 0.05f);
}

// The inverse of _convertPositionXToMeters(): in the same example 45 m gives 300 + 5 × 50 = 550.
float TerrainLayer::_convertXInMetersToPositionX(float meters) const {
    Character* character = _scene->getCharacter();
    const float c = convertToNodeSpace(character->convertToWorldSpace({0, 0})).x;
    return c + (meters - character->getPassedDistanceInMeters()) * static_cast<float>(_canvasWidth) * 0.05f;
}

// The layer point at the camera position lands on the parent's origin. The background's factor of
// 0.82 applies to size and movement alike, so it scrolls more slowly and looks farther away.
void TerrainLayer::_transformForCamera() {
    const float scale = _scene->getCameraZoom() * (_foreground ? 1.0f : 0.82f);
    setScale(scale);
    setPosition(-_scene->getCameraPosition() * scale);
}

void TerrainLayer::updatePhysicsBody() { _scene->updateTerrainPhysicsBody(_points); }

// --- Per frame -----------------------------------------------------------------------------------------------

void TerrainLayer::update(float dt) {
    (void)dt;
    const float cw = static_cast<float>(_canvasWidth), w = _tileWidth;
    const double waitStart = now();
    std::unique_lock<std::mutex> lock(_mutex);
    // The cycle handed over at the end of the last update must be done.
    _signal.wait(lock, [this] { return !_workReady; });
    _lastWaitSeconds = now() - waitStart;

    // Must come before the tests below, which measure the hills and the strip in world space.
    _transformForCamera();
    // The worker has just finished the data for this position, so the strip may move there now.
    _strip->setPositionX(_stripX);
    const float shownStripX = _stripX;

    if (_firstFrame) {
        // A starting point, because the loop below reads _points.back() before any hill exists.
        _points.push_back({0, 0});
        while (_worldX(_points.back().x) < cw + 2 * w) _appendStructure();
        while (_stripRightWorldX() < cw + 0.5f * w) _strip->setPositionX(_strip->getPositionX() + w);
        _stripX = _strip->getPositionX();
        _updateTextureStructureData();
        // The new thread blocks on the mutex until this update unlocks it, so it sees the complete
        // hand-over.
        _worker = std::thread([this] { _runUpdateTextureDataCycleOnThread(); });
    } else {
        if (_worksThisFrame) {
            // At most one hill per working frame spreads the cost. The margin of four tiles is
            // wider than the two of the first frame and is built up gradually.
            if (_worldX(_points.back().x) < cw + 4 * w) _appendStructure();
            if (_stripRightWorldX() < cw + 0.5f * w) {
                // A shift by exactly one tile leaves the repeating texture looking unmoved, and
                // equals a whole number of data columns (5 or 7).
                _strip->setPositionX(_strip->getPositionX() + w);
                _stripX = _strip->getPositionX();
                _updateTextureStructureData();
            }
        }
        _worksThisFrame = !_worksThisFrame;
    }
    _stripX = _strip->getPositionX();

    // Runs while the strip stands at its new position, since the light's tile coordinates must fit
    // the columns the worker is about to fill.
    _updateLights();

    // The data map of the worker's last cycle, bottom row first as the
    // ground shader reads it; the scene uploads it when it draws.
    const std::size_t rowBytes = static_cast<std::size_t>(_columnsCount * 2);
    // With 10 rows, the worker's row 0 is copied to row 9.
    for (int row = 0; row < _rowsCount; ++row) {
        std::copy_n(_dataBytes.begin() + static_cast<std::ptrdiff_t>(row * rowBytes), rowBytes,
                    _uploadBytes.begin() + static_cast<std::ptrdiff_t>((_rowsCount - 1 - row) * rowBytes));
    }
    _uploadPending = true;

    if (!_firstFrame) {
        // The shift shows next frame, together with the data computed for it.
        _strip->setPositionX(shownStripX);
        if (eng::GLProgramState* state = _strip->getGLProgramState()) {
            Character* character = _scene->getCharacter();
            float shadowX = -1;
            if (character->getParent() == this) {
                const eng::Vec2 p = _strip->convertToNodeSpace(convertToWorldSpace(character->getPosition()));
                // In tiles from the strip's left edge, 0 to 12. It is measured after the strip was
                // put back, so it fits the position shown in this frame.
                shadowX = p.x / _strip->getContentSize().width * static_cast<float>(terrain::STRIP_TILES);
            }
            state->setUniformFloat("u_shadowX", shadowX);
            const float darkening = _scene->getWorld()->getDarkeningIntensity();
            state->setUniformFloat("u_shadowIntensity", 1.0f - darkening);
            // Night cools the ground down: a mix by 0.55 × darkening towards
            // the ground × (0.42, 0.48, 0.78).
            auto cool = [darkening](float k) {
                // At full darkening the channels become 174, 182 and 224; with no darkening all
                // are 255 and the texture keeps its colours.
                return static_cast<std::uint8_t>(std::lround(255.0f * (1.0f - darkening * 0.55f * (1.0f - k))));
            };
            _strip->setColor({cool(0.42f), cool(0.48f), cool(0.78f)});
        }
    } else {
        _firstFrame = false;
    }
    // From the unlock on, the worker owns the shared data until it clears this flag.
    _workReady = true;
    lock.unlock();
    _signal.notify_all();
}

// Lights the decorations through their shader uniforms and the character, obstacles and items
// through their colour, then fills the worker's light input. Writing _light is allowed because
// update() calls this with the mutex held.
void TerrainLayer::_updateLights() {
    World* world = _scene->getWorld();
    Character* character = _scene->getCharacter();
    const float darkening = world->getDarkeningIntensity();
    const float fireflies = character->getFirefliesIntensity();
    const eng::Size& stripSize = _strip->getContentSize();
    const float tiles = static_cast<float>(terrain::STRIP_TILES), rows = static_cast<float>(_tilesDown);
    // World point to strip tiles, with y counted downwards from the top edge: half the height of
    // the foreground strip becomes row 1 of 2.
    auto toTile = [&](eng::Vec2 point) {
        const eng::Vec2 p = _strip->convertToNodeSpace(point);
        return eng::Vec2(p.x / stripSize.width * tiles, (1.0f - p.y / stripSize.height) * rows);
    };
    const eng::Vec2 sunWorld = world->getSunPosition();
    const eng::Vec2 characterWorld = character->convertToWorldSpace({0, 0});
    const eng::Vec2 sunTile = toTile(sunWorld), firefliesTile = toTile(characterWorld);

    const eng::Vec2 characterPosition = character->getPosition();
    const std::uint8_t dim = static_cast<std::uint8_t>(std::min(255.0f, std::trunc((1.0f - darkening) * 255.0f)));
    for (eng::Node* child : getChildren()) {
        const int tag = child->getTag();
        // The strip is compared by pointer because it is never given a tag of its own.
        if (tag == TAG_DECORATION && child != _strip) {
            eng::GLProgramState* state = child->getGLProgramState();
            if (!state) continue;
            const eng::Size& size = child->getContentSize();
            if (size.width <= 0 || size.height <= 0) continue;
            const eng::Vec2 sun = child->convertToNodeSpace(sunWorld);
            state->setUniformVec2("u_sunPosition", {sun.x / size.width, 1.0f - sun.y / size.height});
            state->setUniformFloat("u_sunIntensity", 1.0f - darkening);
            const eng::Vec2 light = child->convertToNodeSpace(characterWorld);
            state->setUniformVec2("u_firefliesPosition", {light.x / size.width, 1.0f - light.y / size.width});
            state->setUniformFloat("u_firefliesIntensity", 24.0f * fireflies);
            continue;
        }
        const bool isCharacter = child == character;
        // Firefly items keep their own colour and so do not darken at night.
        const bool lit = isCharacter || tag == TAG_OBSTACLE ||
                         (tag == TAG_ITEM && static_cast<Item*>(child)->getType() != "firefly");
        if (!lit) continue;
        const eng::Vec2 offset = characterPosition - child->getPosition();
        const float dist = std::sqrt(offset.x * offset.x + offset.y * offset.y) / _tileWidth;
        const float k = isCharacter ? 24.0f : 12.0f;
        // The glow fades by one per tile of distance. With fireflies at 0.1, an item 0.4 tiles
        // away gets 12 × 0.1 - 0.4 - 0.3 = 0.5; at darkening 0.5 its brightness is 127 + 127.5,
        // stored as 254.
        const float glow = std::clamp(k * fireflies - dist - 0.3f, 0.0f, 1.0f);
        const auto brightness = static_cast<std::uint8_t>(std::min(255.0f, static_cast<float>(dim) + glow * 255.0f));
        child->setColor({brightness, brightness, brightness});
    }

    _light.sunX = sunTile.x;
    _light.sunY = sunTile.y;
    _light.sunIntensity = world->getSunIntensity();
    _light.firefliesX = firefliesTile.x;
    _light.firefliesY = firefliesTile.y;
    _light.firefliesLight = 12.0f * fireflies;
}

// Call with the mutex held and _stripX already set to the new position, because the columns are
// computed for that x.
void TerrainLayer::_updateTextureStructureData() {
    terrain::StripGeometry strip;
    strip.columns = _columnsCount;
    strip.rows = _rowsCount;
    strip.tilesDown = _tilesDown;
    strip.anchorY = _strip->getAnchorPoint().y;
    strip.tileWidth = _tileWidth;
    terrain::updateColumns(_columns, _points, strip, _stripX, _firstFrame);
    _columnsChanged = true;
}

// The wait releases the mutex, and the fill runs with it held. The main thread therefore cannot
// change columns or lights during a cycle.
void TerrainLayer::_runUpdateTextureDataCycleOnThread() {
    std::unique_lock<std::mutex> lock(_mutex);
    for (;;) {
        _signal.wait(lock, [this] { return _workReady; });
        if (_quit) return;
        const double start = now();
        terrain::fillDataMap(_dataBytes, _columns, _rowsCount, _tilesDown, _columnsChanged, _light);
        _cycleSeconds = now() - start;
        // Later cycles then report unchanged columns to fillDataMap() until the strip moves again.
        _columnsChanged = false;
        _workReady = false;
        _signal.notify_all();
    }
}

// Needs no lock, as the worker never touches _uploadBytes. Drawing twice without an update uploads
// once. The strip gets the same bytes as the texture, so its mesh and the shaded surface agree.
void TerrainLayer::uploadDataMap() {
    if (!_uploadPending) return;
    _uploadPending = false;
    _dataMap->updateWithData(_uploadBytes.data(), _uploadBytes.size(), 0, 0, _columnsCount, _rowsCount);
    _strip->setDataMap(_uploadBytes, _columnsCount, _rowsCount, _tilesDown);
}

// The lock waits for a cycle in progress, but not for one handed over and not yet begun; then the
// time of the cycle before it is returned.
double TerrainLayer::getLastCycleSeconds() {
    std::lock_guard<std::mutex> lock(_mutex);
    return _cycleSeconds;
}

// Waits for a cycle that was handed over but is not finished, so the copy is never half old and
// half new.
std::vector<std::uint8_t> TerrainLayer::copyDataBytes() {
    std::unique_lock<std::mutex> lock(_mutex);
    _signal.wait(lock, [this] { return !_workReady; });
    return _dataBytes;
}

// --- Generation --------------------------------------------------------------------------------------------

void TerrainLayer::_appendStructure() {
    const float w = _tileWidth;

    // Drop the points behind the view.
    std::size_t drop = 0;
    while (drop < _points.size() && _worldX(_points[drop].x) < -w) ++drop;
    _points.erase(_points.begin(), _points.begin() + static_cast<std::ptrdiff_t>(drop));

    // Where the hill starts, its shape, and its points.
    const float x0 = _points.empty() ? 0.0f : _points.back().x;
    const terrain::StructureShape shape =
        terrain::structureShape(_foreground, GameState::isTutorialCompleted(Tutorial::DIVE),
                                GameState::isTutorialCompleted(Tutorial::SWITCH_LAYER), _firstFrame, w,
                                [](float lo, float hi) { return eng::randomReal(lo, hi); });
    const std::vector<eng::Vec2> added =
        terrain::structurePoints(x0, shape, eng::randomReal(0.45f, 0.55f), _foreground);
    _points.insert(_points.end(), added.begin(), added.end());
    const int n = _foreground ? 16 : 24;

    // The character's layer is solid.
    Character* character = _scene->getCharacter();
    if (character->isInForeground() == _foreground) updatePhysicsBody();

    // Objects behind the first point leave the layer.
    const float firstX = _points.front().x;
    // A decoration removed here has no parent any more and is thereby free for reuse from the
    // pool.
    for (eng::Node* child : std::vector<eng::Node*>(getChildren())) {
        const int tag = child->getTag();
        if (child == _strip || (tag != TAG_DECORATION && tag != TAG_OBSTACLE && tag != TAG_ITEM)) continue;
        if (child->getPositionX() < firstX) removeChild(child);
    }

    // Items and obstacles from the rules.
    const float s = _convertPositionXToMeters(x0), e = _convertPositionXToMeters(added.back().x);
    const GameLogic::PlaceCallback place = [this](bool obstacle, const std::string& type, float meters) {
        _placeObject(obstacle, type, meters);
    };
    // The rules are asked again until they answer false, so one hill can receive several objects.
    while (_scene->getLogic()->requestObjectToPlaceOnTerrain(_foreground, s, e, character->getPassedDistanceInMeters(),
                                                             place)) {}

    // Decorations.
    _placeDecorations(n);
    // The distance marker.
    if (!_foreground) _showDistanceMarker(s, e);
}

// From 180 m to 320 m the hundreds are 1 and 3, so the marker is 300 and 200 is passed over. From
// 210 m to 290 m both are 2 and the result is 0.
int TerrainLayer::distanceMarkerFor(float start, float end, int last) {
    const int first = static_cast<int>(start / 100.0f), lastHundred = static_cast<int>(end / 100.0f);
    return lastHundred > first && lastHundred * 100 > last ? lastHundred * 100 : 0;
}

// Depends on the current camera, so _showDistanceMarker() asks for it again on each tick.
eng::Vec2 TerrainLayer::_markerTarget() const {
    return convertToNodeSpace({0.5f * static_cast<float>(_canvasWidth), 0.85f * static_cast<float>(_canvasHeight)});
}

void TerrainLayer::_showDistanceMarker(float startMeters, float endMeters) {
    if (!GameState::isTutorialCompleted(Tutorial::SWITCH_LAYER) || _scene->isRunningTutorialSequence()) return;
    const int marker = distanceMarkerFor(startMeters, endMeters, _lastMarker);
    if (marker == 0) return;
    _lastMarker = marker;
    Character* character = _scene->getCharacter();
    const float meters = static_cast<float>(marker);
    eng::Node* view = _scene->createFloatingTextView(
        std::to_string(marker), "m", static_cast<float>(_canvasHeight) * 0.2f,
        [character, meters](eng::Node*) { return character->getPassedDistanceInMeters() >= meters; });
    view->setPositionX(_convertXInMetersToPositionX(meters));
    view->setPositionZ(static_cast<float>(_canvasHeight) * 0.4f);
    // Order -2 puts the marker behind the decorations at -1.
    addChild(view, -2);
    view->schedule(
        [this, view](float dt) {
            const float target = _markerTarget().y;
            // Closes the share 2 × dt of the remaining gap, so at 60 ticks a second about a
            // thirtieth per tick: the marker follows the camera's height smoothly.
            view->setPositionY(view->getPositionY() + (target - view->getPositionY()) * dt * 2.0f);
        },
        "updateHeight");
}

// Makes 1 to 6 attempts in the foreground and 1 to 4 in the background. An attempt without a free
// sprite or a fitting spot is dropped, so a hill may end up bare.
void TerrainLayer::_placeDecorations(int n) {
    if (!_pool) return;
    auto r = [] { return eng::randomReal(0.0f, 1.0f); };
    const std::string& season = _scene->getSeason();
    const int count = eng::randomInt(1, _foreground ? 6 : 4);
    for (int i = 0; i < count; ++i) {
        std::string kind = "tree";
        if (_foreground) {
            const float q = r();
            // The chances are 10% for each grass, 50% for a bush and 20% for a tree.
            kind = q < 0.1f ? "grass_1" : q < 0.2f ? "grass_2" : q < 0.3f ? "grass_3" : q < 0.8f ? "bush" : "tree";
        }
        auto found = _pool->sprites.find(season + "/" + kind);
        if (found == _pool->sprites.end()) continue;
        eng::Sprite* sprite = nullptr;
        for (eng::Sprite* candidate : found->second) {
            if (!candidate->getParent()) {
                sprite = candidate;
                break;
            }
        }
        if (!sprite) continue;

        const int total = static_cast<int>(_points.size());
        // j counts back from the end of the polyline. The limits keep both neighbours inside it:
        // with n = 16 and 40 points, j runs from 2 to 31, so p has index 38 down to 9. With fewer
        // than four points nothing is placed.
        const int jMax = std::min(2 * n - 1, total - 2);
        if (jMax < 2) continue;
        const int j = eng::randomInt(2, jMax);
        const eng::Vec2 p = _points[static_cast<std::size_t>(total - j)];
        const eng::Vec2 a = _points[static_cast<std::size_t>(total - j - 1)];
        const eng::Vec2 c = _points[static_cast<std::size_t>(total - j + 1)];

        if (_foreground && kind == "tree") {
            // Both layers must exist before the foreground grows. Distances are compared in
            // metres, because the layers' own coordinates differ in scale and position.
            TerrainLayer* background = _scene->getTerrainLayer(false);
            const float here = _convertPositionXToMeters(p.x);
            bool blocked = false;
            for (eng::Node* child : background->getChildren()) {
                if (child->getTag() == TAG_OBSTACLE &&
                    std::fabs(background->_convertPositionXToMeters(child->getPositionX()) - here) < 5.0f) {
                    blocked = true;
                }
            }
            if (blocked) continue;
        }

        // A season change may have left the sprite with another season's frame; its name brings
        // back the one it was pooled under.
        _updateAssetSpriteFrame(sprite, sprite->getName());
        sprite->setScale(eng::randomReal(0.8f, 1.0f) * _decorationScale);
        sprite->setPosition(p);
        const bool grass = kind.rfind("grass", 0) == 0;
        // Grass and bushes may lean with the slope up to 45 degrees; trees and fall bushes stay
        // within 5.
        const float limit = (grass || (kind == "bush" && season != "fall")) ? 45.0f : 5.0f;
        // The slope comes from the neighbours on both sides. Ground rising by 20 degrees gives
        // -20, which a tree cuts to -5.
        const float rotation = std::clamp(-std::atan2(c.y - a.y, c.x - a.x) * 180.0f / PI, -limit, limit);
        sprite->setRotation(rotation);
        // In the background the foot point moves with the lean: 0.25 at -limit, 0.5 when upright
        // and 0.75 at +limit.
        const float anchorX = _foreground ? 0.5f : ((rotation + limit) * 0.5f) / (2.0f * limit) + 0.25f;
        // An anchor slightly above the sprite's lower edge sinks its foot into the ground.
        sprite->setAnchorPoint({anchorX, (_foreground && kind == "tree") ? 0.04f : 0.08f});
        addChild(sprite, -1);
    }
}

void TerrainLayer::_placeObject(bool obstacle, const std::string& type, float meters) {
    const float x = _convertXInMetersToPositionX(meters);
    // The hill must already be in _points, which is why _appendStructure() adds it before asking
    // the rules.
    const float y = getHeightAtPositionX(x);
    if (!obstacle) {
        Item* item = Item::create(_scene, type);
        item->setTag(TAG_ITEM);
        item->setPosition(x, y);
        addChild(item, 2);
        return;
    }
    Obstacle* animal = Obstacle::create(_scene, type);
    animal->setTag(TAG_OBSTACLE);
    animal->setPosition(x, y);
    addChild(animal, 1);
    if (_foreground) return;
    // A foreground tree must not hide an obstacle behind it.
    TerrainLayer* front = _scene->getTerrainLayer(true);
    for (eng::Node* child : front->getChildren()) {
        if (child->getTag() == TAG_DECORATION && child->getName().find("tree") != std::string::npos &&
            std::fabs(front->_convertPositionXToMeters(child->getPositionX()) - meters) < 5.0f) {
            // Leaves the loop at once, because the removal changes the list being walked. The tree
            // becomes free in the foreground's pool.
            front->removeChild(child);
            break;
        }
    }
}

// --- Pause and seasons ------------------------------------------------------------------------------------------

void TerrainLayer::onPauseGame() {
    for (eng::Node* child : getChildren()) {
        if (child->getTag() == TAG_OBSTACLE) static_cast<Obstacle*>(child)->onPauseGame();
    }
}

void TerrainLayer::onUnpauseGame() {
    for (eng::Node* child : getChildren()) {
        if (child->getTag() == TAG_OBSTACLE) static_cast<Obstacle*>(child)->onUnpauseGame();
    }
}

// The scene must already report the new season. Decorations keep their place, lean and size and
// change just their frame.
void TerrainLayer::onChangeSeason() {
    const std::string& season = _scene->getSeason();
    eng::Texture2D* texture =
        eng::TextureCache::getInstance()->addImage(terrainTextureName(_scene->getGfxSet(), season, _foreground));
    // The new season's texture needs the repeat setting too, or the strip would not tile.
    texture->setTexParameters(stripTexParams());
    _strip->setTexture(texture);
    for (eng::Node* child : getChildren()) {
        if (child->getTag() != TAG_DECORATION || child == _strip) continue;
        const std::string& name = child->getName();
        const auto slash = name.find('/');
        // "spring/tree" becomes "fall/tree" for the frame, while the sprite's name and its place
        // in the pool stay as they were.
        _updateAssetSpriteFrame(static_cast<eng::Sprite*>(child),
                                season + "/" + (slash == std::string::npos ? name : name.substr(slash + 1)));
    }
}
