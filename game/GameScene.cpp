/*
 * Plays one run: it builds the world, terrain, creature and HUD, advances them in update(), and
 * draws the world into an off-screen canvas that is scaled to the screen. Touches go to the
 * creature, physics contacts are collected as records and turned into statistics, quests and
 * tutorials after the physics step. _paused, _activeTutorial, _dying and _timeScale together
 * decide whether the simulation moves. A test run uses the same loop without HUD or input to
 * measure the frame rate. Leaving goes through _deinit(), which saves the quests, before the next
 * scene is created.
 */
#include "game/GameScene.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "app/AppDelegate.h"
#include "app/PreloadScene.h"
#include "core/Cache.h"
#include "core/GameState.h"
#include "core/Util.h"
#include "engine/action/ActionEase.h"
#include "engine/action/ActionInstant.h"
#include "engine/action/ActionInterval.h"
#include "engine/action/ActionManager.h"
#include "engine/app/Application.h"
#include "engine/event/EventDispatcher.h"
#include "engine/event/EventListener.h"
#include "engine/io/FileUtils.h"
#include "engine/io/Random.h"
#include "engine/particles/ParticleSystem.h"
#include "engine/physics/PhysicsBody.h"
#include "engine/physics/PhysicsContact.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/render/GLProgramState.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Renderer.h"
#include "engine/render/Texture2D.h"
#include "engine/render/TextureCache.h"
#include "engine/sprite/Sprite.h"
#include "engine/sprite/SpriteFrame.h"
#include "engine/sprite/SpriteFrameCache.h"
#include "engine/time/Scheduler.h"
#include "game/Character.h"
#include "game/ContactGroup.h"
#include "game/ContinueOffer.h"
#include "game/FriendPin.h"
#include "game/Hud.h"
#include "game/Item.h"
#include "game/Obstacle.h"
#include "game/PausePopup.h"
#include "game/QuestPanel.h"
#include "game/ResultsPopup.h"
#include "game/TerrainLayer.h"
#include "game/Tutorial.h"
#include "game/TutorialOverlay.h"
#include "game/World.h"
#include "kel/Button.h"
#include "kel/Globals.h"
#include "kel/SceneGraph.h"
#include "kel/Screen.h"
#include "kel/ShaderEffect.h"
#include "kel/TweenNode.h"
#include "menu/MenuScene.h"
#include "services/GameServices.h"
#include "services/PlatformBridge.h"
#include "sound/SoundEngine.h"
#include "ui/FastLabel.h"
#include "ui/Popup.h"

namespace {

// These names are parts of file names, sprite frame names and cache keys as well as the values
// accepted for the saved season, so the spelling has to match the assets.
const char* const SEASONS[] = {"spring", "summer", "fall", "winter"};

// Takes the number out of the default set's name and falls back to 3 when it holds no positive
// number.
int defaultSetNumber() {
    const int n = Util::extractNumberFromString(GFX_DEFAULT_SET);
    return n > 0 ? n : 3;
}

std::string setFolder(int gfxSet) { return "graphics/q" + std::to_string(gfxSet) + "/"; }

// Repeats sideways, because the grass strip shows a rectangle three textures wide; clamped
// vertically, so that the upper and lower edges do not bleed into each other.
eng::TexParams grassTexParams() {
    eng::TexParams params;
    params.minFilter = params.magFilter = eng::TEX_LINEAR;
    params.wrapS = eng::TEX_REPEAT;
    params.wrapT = eng::TEX_CLAMP_TO_EDGE;
    return params;
}

int roundHalfAway(float v) { return static_cast<int>(std::round(v)); }

// The canvas height for a width: the screen's aspect, rounded up in whole
// pixels (an exact height stays as it is) and raised to an even number, so
// that the canvas scaled by width covers the whole screen: truncated, it
// would end a few rows below the screen's top for many widths, and the
// run's scene is opaque, so nothing else clears those rows.
int canvasHeightFor(int width) {
    if (SCREEN_WIDTH <= 0) return 0;
    const long long screenWidth = SCREEN_WIDTH;
    // The product is formed in 64 bits and the division rounds up. On a 1920 x 1080 screen a width
    // of 1000 gives 562.5, hence 563, which the next line raises to 564.
    int height = static_cast<int>((static_cast<long long>(width) * SCREEN_HEIGHT + screenWidth - 1) / screenWidth);
    if (height % 2 != 0) ++height;
    return height;
}

} // namespace

// --- Graphics quality and sets ------------------------------------------------------------------------

void GameScene::getCanvasSizeForGraphicsQuality(float quality, int& width, int& height) {
    width = static_cast<int>(quality * static_cast<float>(SCREEN_WIDTH));
    // Later code halves the width as an integer to find the canvas centre; an even width makes
    // that exact. Quality 0.7 on a 1920 x 1080 screen gives 1344 x 756.
    if (width % 2 != 0) ++width;
    height = canvasHeightFor(width);
    // A screen of a pixel or two still gets a canvas that can be made.
    width = std::max(width, 2);
    height = std::max(height, 2);
}

void GameScene::fitCanvasToTextureLimit(int maxSize, int& width, int& height) {
    // Within the limit nothing changes. Otherwise the width is rounded down to an even number,
    // since rounding up could pass the limit again, and the height follows from it: 2560 x 1440
    // with a limit of 2048 becomes 2048 x 1152.
    if (width <= maxSize && height <= maxSize) return;
    // The screen is at least as wide as high (4:3 to 16:9), so the width is
    // the side that meets the limit.
    width = std::max(std::min(width, maxSize) / 2 * 2, 2);
    height = std::max(canvasHeightFor(width), 2);
}

// Chooses the set by the canvas size, not by the quality itself, so the same quality can give
// different sets on different screens. Reaching either the width or the height is enough: 1344 x
// 756 gives set 4 if the default set is q4, otherwise set 3.
int GameScene::getGfxSetForGraphicsQuality(float quality) {
    int w = 0, h = 0;
    getCanvasSizeForGraphicsQuality(quality, w, h);
    const float fw = static_cast<float>(w), fh = static_cast<float>(h);
    if (GFX_DEFAULT_SET == "q4" && (fw >= 1126.4f || fh >= 844.8f)) return 4;
    if (fw >= 563.2f || fh >= 422.4f) return 3;
    if (fw >= 281.6f || fh >= 211.2f) return 2;
    return 1;
}

// Replaces the loaded graphics set: the other sets are removed before the new one is read, so that
// two sets do not fill the memory together. init() relies on this when it takes one sheet's
// presence as proof of the set.
void GameScene::preload(int gfxSet) {
    eng::TextureCache* textures = eng::TextureCache::getInstance();
    eng::SpriteFrameCache* frames = eng::SpriteFrameCache::getInstance();
    eng::FileUtils* files = eng::FileUtils::getInstance();
    static const char* const TERRAIN[] = {"_terrain_texture_fg.png", "_terrain_texture_fg_blurred.png",
                                          "_terrain_texture_bg.png", "_terrain_texture_bg_blurred.png"};
    // Unload every set.
    for (int n = defaultSetNumber(); n >= 1; --n) {
        const std::string folder = setFolder(n);
        for (const char* season : SEASONS) {
            for (const char* name : TERRAIN) textures->removeTextureForKey(folder + season + name);
            textures->removeTextureForKey(folder + season + "_grass_texture.png");
        }
        textures->removeTextureForKey(folder + "darkening.png");
        // The number of sheets is stored nowhere; the loop ends at the first missing plist. Sheets
        // therefore have to be numbered from 0 without gaps, both here and in the loading loop
        // below.
        for (int i = 0;; ++i) {
            const std::string sheet = folder + "spritesheet_ingame_" + std::to_string(i);
            if (!files->isFileExist(sheet + ".plist")) break;
            frames->removeSpriteFramesFromFile(sheet + ".plist");
            textures->removeTextureForKey(sheet + ".png");
        }
    }
    // Load the set: opaque terrain, the grass and darkening in their own
    // format, the sheets.
    const std::string folder = setFolder(gfxSet);
    for (const char* season : SEASONS) {
        // The default pixel format is a global setting that later image loads use too. It has to
        // return to AUTO before the grass, or images with transparency would lose it.
        eng::Texture2D::setDefaultAlphaPixelFormat(eng::Texture2D::PixelFormat::RGB888);
        for (const char* name : TERRAIN) textures->addImage(folder + season + name);
        eng::Texture2D::setDefaultAlphaPixelFormat(eng::Texture2D::PixelFormat::AUTO);
        textures->addImage(folder + season + "_grass_texture.png");
    }
    textures->addImage(folder + "darkening.png");
    for (int i = 0;; ++i) {
        const std::string sheet = folder + "spritesheet_ingame_" + std::to_string(i) + ".plist";
        if (!files->isFileExist(sheet)) break;
        frames->addSpriteFramesWithFile(sheet);
    }
    // The season particle descriptions.
    for (const char* season : SEASONS) {
        // _recreateParticleEmitter() looks the description up under this key, so a change of
        // season in the run does not read the file again.
        Cache::put(std::string(season) + "_particles", std::make_unique<eng::ValueMap>(files->getValueMapFromFile(
                                                           std::string("graphics/") + season + "_particles.plist")));
    }
    // The parts' own caches.
    TerrainLayer::preload(gfxSet);
    Character::preload(gfxSet);
    Obstacle::preload(gfxSet);
    Item::preload(gfxSet);
}

// Canvas pixels times this factor are screen pixels. It comes from the width alone; the canvas
// height is chosen to cover the screen at that scale.
float GameScene::getCanvasScaleFactor() const {
    return static_cast<float>(SCREEN_WIDTH) / static_cast<float>(_canvasWidth);
}

// --- Creation -----------------------------------------------------------------------------------------

GameScene* GameScene::create(bool testing, float quality) {
    return eng::createAutoreleased<GameScene>(testing, quality);
}

// The order of the steps matters: the canvas size and the run's own clocks exist before the
// content that reads them, the foreground before it is set as the occluder, and the creature
// before the camera and the firefly counter, which start from it.
bool GameScene::init(bool testing, float quality) {
    if (!eng::Scene::initWithPhysics()) return false;
    _testing = testing;
    // The quality argument counts in a test run alone; a normal run takes the saved value, which
    // is why _restart() can pass 0.
    _quality = testing ? quality : GameState::getGraphicsQuality();
    // Written as a negated comparison so that NaN is caught as well as zero and negative values.
    if (!(_quality > 0)) _quality = 0.7f;
    kel::resetScreenAttributes();
    const float sw = static_cast<float>(SCREEN_WIDTH);

    // The cover: the loading layer for a test run, else the menu's
    // blurred background fading away.
    if (testing) {
        addChild(PreloadScene::createLoadingLayer());
    } else {
        _menuBackground = eng::Sprite::create(
            "graphics/" + (GFX_DEFAULT_SET.empty() ? std::string("q3") : GFX_DEFAULT_SET) + "/menu_bg_blurred.jpg");
        _menuBackground->setAnchorPoint({0, 0});
        _menuBackground->setScale(kel::scaleToWidth(_menuBackground, sw));
        _menuBackground->setGlobalZOrder(1);
        addChild(_menuBackground);
        // The cover is hidden, not removed: _gotoMenuScene() shows it again and fades it in on the
        // way out.
        _menuBackground->runAction(eng::Sequence::create(eng::FadeTo::create(0.33f, 0), eng::Hide::create()));
    }

    // The rules.
    _logic = std::make_unique<GameLogic>(this);
    // Fixed at the start of the run. Quests completed on the way raise the count this is computed
    // from, so asking again at the end could pay a different reward than the panel showed.
    _questReward = GameLogic::getQuestRewardedNumBerries();

    // Canvas, own clocks, graphics set (reloaded when another set or
    // nothing is loaded).
    _buildCanvas();
    // These two are advanced by _simulate() alone. Whatever is registered on them stands still
    // when the run does and slows down with it while dying, unlike the scene's own actions. The
    // references are released in the destructor.
    _actionManager = eng::ActionManager::create();
    _actionManager->retain();
    _scheduler = eng::Scheduler::create();
    _scheduler->retain();
    _gfxSet = getGfxSetForGraphicsQuality(_quality);
    // preload() removes the other sets, so this sheet in the texture cache tells which set is
    // loaded. The terrain pool is checked as well, as the textures alone are not enough to build
    // the layers.
    if (!eng::TextureCache::getInstance()->getTextureForKey(setFolder(_gfxSet) + "spritesheet_ingame_0.png") ||
        !Cache::get<TerrainLayer::Pool>(TerrainLayer::poolCacheKey(_gfxSet, true))) {
        preload(_gfxSet);
    }

    // The season the last run reached; a fresh frame-time ring.
    _season = GameState::getLastSeason();
    if (std::find(std::begin(SEASONS), std::end(SEASONS), _season) == std::end(SEASONS)) _season = "spring";
    _frameTimes.fill(0);

    // World, terrain, character, grass, camera, particles, flares, ground.
    const float cw = static_cast<float>(_canvasWidth), ch = static_cast<float>(_canvasHeight);
    _world = World::create(this);
    _canvasContent->addChild(_world);
    _terrainContainer = eng::Node::create();
    _terrainContainer->setPosition(cw * 0.5f, ch * 0.5f);
    _canvasContent->addChild(_terrainContainer);
    _background = TerrainLayer::create(this, false);
    _terrainContainer->addChild(_background);
    _foreground = TerrainLayer::create(this, true);
    _terrainContainer->addChild(_foreground);
    // The front hills' ground hides what lies behind it of the back hills'.
    _background->getStrip()->setOccluder(_foreground->getStrip());
    _character = Character::create(this);
    // The creature is a child of the layer it runs on, so its position is in that layer's
    // coordinates.
    getTerrainLayer(_character->isInForeground())->addChild(_character);
    _buildGrass();
    // This is the target stepCamera() computes for a creature at height 0, together with zoom 1,
    // so the first frames do not start with a long camera glide.
    _cameraPosition = {_character->getPositionX() + cw * 0.3f, ch * 0.5f - cw * 0.1f};
    _cameraZoom = 1;
    _particleContainer = eng::Node::create();
    _particleContainer->setPosition(cw * 0.5f, ch * 0.5f);
    _canvasContent->addChild(_particleContainer);
    _recreateParticleEmitter();
    _buildSunFlares();
    _groundNode = eng::Node::create();
    _groundNode->setAnchorPoint({0.5f, 0.5f});
    addChild(_groundNode);

    // Counters start with the fireflies the character brings.
    _collectedFireflies = _character->getNumFireflies(true);

    // The HUD layer, drawn over the canvas at screen resolution; the
    // fireflies fly into it when collected and the radar pins live in it.
    _hudLayer = eng::Node::create();
    addChild(_hudLayer);
    // In a test run the HUD, popups, quest panel, tutorial overlay and continue offer stay null.
    // The other methods check for that before using them.
    if (!testing) _buildPresentation();

    // Physics stepped by the update.
    getPhysicsWorld()->setGravity(eng::PhysicsWorld::DEFAULT_GRAVITY * (cw * 0.003f));
    // Runs on the scene's normal scheduler, not on _scheduler: update() has to go on while the run
    // stands still, for the HUD, the dying sequence and the results.
    scheduleUpdate();
    return true;
}

GameScene::~GameScene() {
    // Children first, while the scene is whole: their physics nodes leave it.
    removeAllChildren();
    _continueOffer.reset();
    _questPanel.reset();
    _tutorialOverlay.reset();
    _hud.reset();
    SoundEngine::stop(_pauseJingle);
    SoundEngine::stop(_tutorialSound);
    // The destructor may run when no application exists any more. If there is one, queued draw
    // commands are finished before the objects they may use are released.
    if (eng::Application::hasInstance()) {
        if (eng::Renderer* renderer = eng::Application::getInstance().getRenderer()) renderer->flush();
    }
    // The rules hold a plain pointer to this scene as their host, so they go before the scene
    // does.
    _logic.reset();
    if (_blurEffect) _blurEffect->release();
    if (_actionManager) _actionManager->release();
    if (_scheduler) _scheduler->release();
    // Normally null already, because onExit() releases the listener and clears the pointer.
    if (_contactListener) _contactListener->release();
}

void GameScene::_buildCanvas() {
    getCanvasSizeForGraphicsQuality(_quality, _canvasWidth, _canvasHeight);
    // The canvas is one texture: a device that cannot hold one that large
    // draws the largest it can, scaled up to the screen like any other.
    fitCanvasToTextureLimit(eng::Texture2D::getMaxTextureSize(), _canvasWidth, _canvasHeight);
    _canvas = eng::RenderTexture::create(_canvasWidth, _canvasHeight, eng::Texture2D::PixelFormat::RGB888);
    addChild(_canvas);
    _canvas->getTexture()->setAntiAliasTexParameters();
    eng::Sprite* sprite = _canvas->getSprite();
    sprite->setAnchorPoint({0, 0});
    sprite->setPosition(0, 0);
    sprite->setScale(getCanvasScaleFactor());
    // The canvas covers the screen: the frame is not cleared under it.
    setOpaque(true);
    // The content is a child of the scene but invisible, so the normal drawing pass skips it.
    // _drawCanvas() makes it visible just for its own visit into the canvas.
    _canvasContent = eng::Node::create();
    _canvasContent->setVisible(false);
    addChild(_canvasContent);
    _blurEffect = kel::ShaderEffect::create("data/blur.frag");
    // Without the shader the pointer stays null and _freezeCanvas() does nothing, so a paused
    // picture simply stays sharp.
    if (_blurEffect) {
        _blurEffect->retain();
        // The shader works in texture coordinates: this is one and a half canvas pixels in both
        // directions.
        _blurEffect->getGLProgramState()->setUniformVec2(
            "u_shift", {1.5f / static_cast<float>(_canvasWidth), 1.5f / static_cast<float>(_canvasHeight)});
    }
}

void GameScene::_buildGrass() {
    const float cw = static_cast<float>(_canvasWidth), ch = static_cast<float>(_canvasHeight);
    _grassRoot = eng::Node::create();
    _grassRoot->setPosition(cw * 0.5f, ch * 0.5f);
    _canvasContent->addChild(_grassRoot);
    _grassLayer = eng::Node::create();
    // The colour has to cascade through both nodes so that the night tint, set on the layer in
    // _simulate(), reaches the strip and the tufts.
    _grassLayer->setCascadeColorEnabled(true);
    _grassRoot->addChild(_grassLayer);
    _grassTufts = eng::Node::create();
    _grassTufts->setCascadeColorEnabled(true);
    _grassLayer->addChild(_grassTufts);
    _grassStrip = eng::Sprite::create(setFolder(_gfxSet) + _season + "_grass_texture.png");
    eng::Texture2D* texture = _grassStrip->getTexture();
    texture->setTexParameters(grassTexParams());
    const eng::Size size = texture->getContentSize();
    // One texture width is scaled to one canvas width, so the strip covers three canvases.
    // _updateGrass() can then move it on by exactly one repeat without a visible jump.
    _grassStrip->setTextureRect(eng::Rect(0, 0, size.width * 3, size.height));
    _grassStrip->setScale(size.width > 0 ? cw / size.width : 1.0f);
    // Anchored at its right edge, so the strip's position is the end that _updateGrass() watches.
    _grassStrip->setAnchorPoint({1.0f, 0.75f});
    _grassLayer->addChild(_grassStrip);
}

void GameScene::_buildSunFlares() {
    const float cw = static_cast<float>(_canvasWidth);
    _sunFlares = eng::Node::create();
    _sunFlares->setCascadeOpacityEnabled(true);
    static const int FRAMES[] = {0, 1, 2, 1, 2};
    static const float SIZES[] = {0.4f, 0.1f, 0.075f, 0.05f, 0.15f};
    for (int i = 0; i < 5; ++i) {
        eng::Sprite* flare = eng::Sprite::createWithSpriteFrameName("sun_flare_" + std::to_string(FRAMES[i]));
        flare->setScale(kel::scaleToWidth(flare, SIZES[i] * cw));
        // The order of adding matters, since _updateParticlesAndFlares() spaces the flares by
        // their index among the children.
        _sunFlares->addChild(flare);
    }
    _canvasContent->addChild(_sunFlares);
}

// A node registered here moves only with the simulation: it stops during a pause or a tutorial and
// slows down while the creature is dying.
void GameScene::registerOnGameActionManagerAndScheduler(eng::Node* node) {
    node->setActionManager(_actionManager);
    node->setScheduler(_scheduler);
}

void GameScene::addPhysicsNode(eng::Node* node) { addChild(node); }

// The rules are built before the world; until it exists it counts as day.
bool GameScene::isDay() const { return !_world || _world->isDay(); }

eng::Vec2 GameScene::getHudFireflyViewPosition(int index) const {
    // A test run has no HUD: its fireflies come from the top-left corner.
    return _hud ? _hud->getFireflyViewPosition(index) : eng::Vec2(0, static_cast<float>(SCREEN_HEIGHT));
}

// --- Floating texts -----------------------------------------------------------------------------------

eng::Node* GameScene::createFloatingTextView(const std::string& text, const std::string& unit, float fontSize,
                                             FloatingTextDone done) {
    // The text lives on the run's own clocks, so it freezes with the run. Its display is updated
    // on each step until `done` says that it may leave.
    kel::TweenNode* view = kel::TweenNode::create();
    view->setCascadeOpacityEnabled(true);
    registerOnGameActionManagerAndScheduler(view);
    FastLabel* main = FastLabel::create(text, "fonts/font.ttf", FastLabel::MEDIUM, FastLabel::THIN);
    // The label is made at a fixed font size and scaled to the wanted one; a size of 0 falls back
    // to scale 1 instead of dividing by it.
    main->setScale(main->getFontSize() > 0 ? fontSize / main->getFontSize() : 1.0f);
    main->setLineDistance(1.2f);
    FastLabel* units = FastLabel::create(unit, "fonts/font.ttf", FastLabel::LOW, FastLabel::THIN);
    units->setScale(units->getFontSize() > 0 ? fontSize * 0.5f / units->getFontSize() : 1.0f);
    const eng::Size mainSize(main->getContentSize().width * main->getScale(),
                             main->getContentSize().height * main->getScale());
    const eng::Size unitSize(units->getContentSize().width * units->getScale(),
                             units->getContentSize().height * units->getScale());
    // Number and unit are centred as a pair. With centred anchors, a number 100 wide and a unit 20
    // wide, the number spans -60 to 40 and the unit 40 to 60.
    main->setPositionX(-unitSize.width * 0.5f);
    units->setPosition(mainSize.width * 0.5f, -mainSize.height * 0.32f);
    view->addChild(main);
    view->addChild(units);
    view->setContentSize(eng::Size(mainSize.width + unitSize.width, mainSize.height));

    view->schedule(
        [this, view, main, units, done](float) {
            // The outline fades with the night.
            const float darkening = _world ? _world->getDarkeningIntensity() : 0.0f;
            const eng::Color4B outline(166, 166, 166, static_cast<std::uint8_t>(255.0f * (1.0f - darkening)));
            main->setOutlineColor(outline);
            units->setOutlineColor(outline);
            // Facing the viewer and brightest at the canvas centre.
            const float w = static_cast<float>(_canvasWidth);
            const eng::Node* parent = view->getParent();
            const float worldX = parent ? parent->convertToWorldSpace(view->getPosition()).x : view->getPositionX();
            const float b = static_cast<float>(_canvasWidth / 2) - worldX;
            // The fade reaches its end at 0.6 canvas widths from the centre. On a canvas 1000
            // wide, 300 pixels off centre gives d = 0.5 and near = 0.75: opacity 191, scale 0.95
            // and a turn of 9 degrees.
            const float d = std::clamp(std::fabs(b) / (w * 0.6f), 0.0f, 1.0f);
            const float near = 1.0f - d * d;
            view->setOpacity(static_cast<std::uint8_t>(255.0f * near));
            view->setScale(0.8f + 0.2f * near);
            view->setRotation3D({0, -30.0f * std::clamp(b / w, -1.0f, 1.0f), 0});
            if (!done(view)) return;
            // The update has to stop before the exit animation starts, since it sets the opacity
            // on each step and would undo the fade.
            view->unschedule("updateDisplay");
            view->stopAllActions();
            eng::PhysicsBody* body = _character ? _character->getBody() : nullptr;
            const float vx = body ? body->getVelocity().x : 0.0f;
            // The faster the creature, the shorter the exit: half a canvas width per second gives
            // 0.5 s, within the limits of 0.3 and 0.75 s.
            const float t = std::clamp(1.0f - vx / w, 0.3f, 0.75f);
            view->runAction(eng::Sequence::create(
                eng::Spawn::create(
                    eng::EaseBackIn::create(eng::MoveBy::create(t, {0, static_cast<float>(_canvasHeight) * 0.3f})),
                    eng::FadeTo::create(t, 0)),
                eng::RemoveSelf::create()));
        },
        "updateDisplay");
    return view;
}

// Builds a new body from the points and hands it to the same ground node on each call, so
// _groundBody has to be renewed as well and an older pointer must not be kept.
void GameScene::updateTerrainPhysicsBody(const std::vector<eng::Vec2>& points) {
    eng::PhysicsBody* body = eng::PhysicsBody::createEdgeChain(points, eng::PhysicsMaterial(0, 0, 1), 1.0f);
    body->setContactTestBitmask(1);
    // _handlePhysicsContact() recognises the ground by this group; it is the one thing the
    // creature can collide with in a test run.
    body->setGroup(ContactGroup::GROUND);
    _groundNode->setPhysicsBody(body);
    _groundBody = body;
}

// --- Entering and leaving ----------------------------------------------------------------------------------

void GameScene::onEnter() {
    eng::Scene::onEnter();
    eng::EventDispatcher& events = eng::Application::getInstance().getEventDispatcher();
    _contactListener = eng::PhysicsContactListener::create();
    _contactListener->retain();
    // All four contact events go to one handler; the number tells it the phase: 0 begin, 1 before
    // solving, 2 after solving, 3 separate.
    _contactListener->onContactBegin = [this](eng::PhysicsContact& c) { return _handlePhysicsContact(0, c); };
    _contactListener->onContactPreSolve = [this](eng::PhysicsContact& c) { return _handlePhysicsContact(1, c); };
    _contactListener->onContactPostSolve = [this](eng::PhysicsContact& c) { return _handlePhysicsContact(2, c); };
    _contactListener->onContactSeparate = [this](eng::PhysicsContact& c) { return _handlePhysicsContact(3, c); };
    getPhysicsWorld()->addContactListener(_contactListener, 1);
    // A test run needs the contacts to stand on the ground, but takes no input, background or
    // platform events.
    if (_testing) return;

    auto* touch = eng::EventListenerTouchOneByOne::create();
    touch->onTouchBegan = [this](eng::Touch* t, eng::Event*) { return onTouchBegan(t); };
    touch->onTouchEnded = [this](eng::Touch* t, eng::Event*) { onTouchEnded(t); };
    touch->onTouchCancelled = [this](eng::Touch* t, eng::Event*) { onTouchEnded(t); };
    events.addEventListenerWithFixedPriority(touch, 1);
    // These listeners are registered with a fixed priority and are not tied to a node, so the
    // pointers are kept for onExit() to remove them.
    _touchListener = touch;
    auto* keys = eng::EventListenerKeyboard::create();
    keys->onKeyReleased = [this](eng::KeyCode key, eng::Event* event) { onKeyReleased(key, event); };
    events.addEventListenerWithFixedPriority(keys, 1);
    _keyListener = keys;
    _backgroundListener = events.addCustomEventListener(AppDelegate::EVENT_DID_ENTER_BACKGROUND,
                                                        [this](eng::EventCustom*) { onEnterBackground(); });
    _rendererListener = events.addCustomEventListener(eng::EVENT_RENDERER_RECREATED,
                                                      [this](eng::EventCustom*) { onRendererRecreated(); });
    // Friends to beat, once the berries are known and the player wants them.
    // Signed in, the answer also uploads the scores.
    _friendsWanted = GameState::isTutorialCompleted(Tutorial::BERRIES) && GameState::isShowFriendsOn();
    // The answer arrives in onReceivedGameServicesLoginState(), which uses the flag set just
    // before; the flag therefore has to be set before the request.
    GameServices::requestLoginState();
}

void GameScene::onExit() {
    if (_contactListener) {
        getPhysicsWorld()->removeContactListener(_contactListener);
        _contactListener->release();
        // Cleared so that the destructor does not release the listener a second time.
        _contactListener = nullptr;
    }
    eng::EventDispatcher& events = eng::Application::getInstance().getEventDispatcher();
    // The loop runs over the addresses of the members so that it can clear them too. A test run
    // registered none of them, hence the null check.
    for (eng::EventListener** listener : {&_touchListener, &_keyListener, &_backgroundListener, &_rendererListener}) {
        if (*listener) events.removeEventListener(*listener);
        *listener = nullptr;
    }
    eng::Scene::onExit();
}

// --- Input ---------------------------------------------------------------------------------------------------

bool GameScene::onTouchBegan(eng::Touch* touch) {
    // Returning false leaves the touch unclaimed, and no end event follows for it. The touch that
    // starts a dive is the one that is claimed.
    if (_inputBlocked || _paused) return false;
    if (_dying) {
        _requestResultsFastForward();
        return false;
    }
    // A shown tutorial takes a touch only once its "tap to continue" shows;
    // those after the layer switch complete on any touch.
    if (_activeTutorial >= 0) {
        if (!_isTapToContinueShown()) return false;
        // Compares ids, so the numbering of the tutorials has meaning here. A touch that completes
        // a later tutorial is used up by it and does not steer the creature.
        if (_activeTutorial > Tutorial::SWITCH_LAYER) {
            completeActiveTutorial();
            return false;
        }
    }
    if (touch->getLocation().x < static_cast<float>(SCREEN_WIDTH / 2)) {
        // One finger dives at a time; a second touch on the left half is ignored until the first
        // one ends.
        if (_diveTouchId != -1) return false;
        // Completing comes before the check, so the touch that ends the dive tutorial also starts
        // the first dive. The layer switch below works the same way.
        if (_activeTutorial == Tutorial::DIVE) completeActiveTutorial();
        if (!GameState::isTutorialCompleted(Tutorial::DIVE)) return false;
        _diveTouchId = touch->getId();
        _character->startDiving();
        return true;
    }
    if (_activeTutorial == Tutorial::SWITCH_LAYER) completeActiveTutorial();
    if (GameState::isTutorialCompleted(Tutorial::SWITCH_LAYER)) _character->trySwitchTerrainLayer();
    // A switch is done at once and needs no end event, so the touch is not claimed.
    return false;
}

void GameScene::onTouchEnded(eng::Touch* touch) {
    // Pausing, dying or a tutorial sets the id to -1 while the finger may still be down; its later
    // release then matches nothing and is ignored.
    if (touch->getId() != _diveTouchId) return;
    _diveTouchId = -1;
    _character->stopDiving();
}

void GameScene::onKeyReleased(eng::KeyCode key, eng::Event* event) {
    if (key != eng::KeyCode::BACK) return;
    // The key is taken here even when it has no effect below, so that it does not reach another
    // listener.
    event->stopPropagation();
    if (_inputBlocked || (_continueOffer && _continueOffer->isVideoPlaying())) return;
    if (_dying) {
        _onBackKeyWhileDying();
        return;
    }
    _setPaused(!_paused);
}

void GameScene::onEnterBackground() {
    // Has no effect on a run that is already paused, and a dying run keeps its own sequence.
    if (!_dying) _setPaused(true);
    // An app in the background may be ended without another word (a closed
    // window, a phone short of memory): the run's quest progress is kept now.
    // Once every quest is completed their reward waits for the run's end, and
    // clearing their slots now would lose it with the app: they are left as
    // they were, to be offered again should the app end first (completed
    // then, they count once more towards the completed quests).
    if (!_logic->areAllQuestsCompleted()) _logic->reorganizeQuests();
}

void GameScene::onRendererRecreated() {
    if (!_canvas) return;
    // The canvas picture is lost with the old graphics context and has to be drawn again. The blur
    // is then repeated for the two states that show it: a pause outside a tutorial, and a death
    // whose slow motion has ended.
    _drawCanvas();
    if ((_paused && _activeTutorial < 0) || (_dying && _timeScale <= 0)) _freezeCanvas();
}

void GameScene::_onBackKeyWhileDying() {
    // The continue offer gets the key first; if it does not use it, the key speeds up the results.
    if (_continueOffer && _continueOffer->onBackKey()) return;
    _requestResultsFastForward();
}

void GameScene::_requestResultsFastForward() {
    if (_resultsPopup) _resultsPopup->requestFastForward();
}

bool GameScene::_isTapToContinueShown() const { return _tutorialOverlay && _tutorialOverlay->isTapToContinueShown(); }

// --- Tutorials ----------------------------------------------------------------------------------------

void GameScene::startTutorial(int id) {
    // One at a time: a second trigger in the frame that froze the run (two
    // items in one step) waits for its own event again.
    if (_testing || _dying || !_tutorialOverlay || _activeTutorial >= 0) return;
    _activeTutorial = id;
    _runningTutorialSequence = true;
    // The dive is ended here because the release of the finger may come while the run stands
    // still; with the id cleared that release is ignored.
    _diveTouchId = -1;
    _character->stopDiving();
    _tutorialOverlay->show(id);
    _showTutorialSpeech(TutorialOverlay::speechText(id), 0);
    // Pause and tutorial share one jingle: whichever comes second finds it running and starts no
    // second copy.
    if (!SoundEngine::isRunning(_pauseJingle)) {
        _tutorialSound = SoundEngine::play("jingle_pause", true, 0);
        SoundEngine::fadeVolumeTo(_tutorialSound, 0.33f, 0.5f);
    }
    // The run stands still while the tutorial shows; its picture stays sharp.
    _delegatePausedState(true);
}

void GameScene::completeActiveTutorial() {
    if (_activeTutorial < 0) return;
    // Copied because the member is reset below, while the hint callback may still need the id
    // later.
    const int id = _activeTutorial;
    // Has to happen before the return to onTouchBegan(), which asks for the completed state right
    // after this call to let the same touch act.
    GameState::setTutorialCompleted(id, true);
    _tutorialOverlay->dismiss();
    _hideTutorialSpeech();
    // The dive and the layer switch go on with hints while the run moves;
    // the others end their sequence here.
    _tutorialOverlay->playHints(id, [this, id] {
        if (id == Tutorial::SWITCH_LAYER) _finishTutorialSequence();
        else _runningTutorialSequence = false;
    });
    _activeTutorial = -1;
    _fadeOutSound(_tutorialSound);
    _delegatePausedState(false);
}

void GameScene::_showTutorialSpeech(const std::string& text, float seconds) {
    // The firefly slots, once they show, push the bubble down.
    const bool belowSlots =
        GameState::isTutorialCompleted(Tutorial::FIREFLIES) || _activeTutorial == Tutorial::FIREFLIES;
    _tutorialOverlay->showSpeech(text, seconds, belowSlots);
}

void GameScene::_hideTutorialSpeech() { _tutorialOverlay->hideSpeech(); }

void GameScene::_finishTutorialSequence() {
    _tutorialSecondQuest.type = "tutorial_second";
    _presentQuests({&_tutorialSecondQuest});
    _updateQuestDefinitions({&_tutorialSecondQuest}, false);
    // The metres run during the tutorial do not count: the run's distance starts again from 0
    // here.
    _character->setPassedDistanceInMeters(0);
    _runningTutorialSequence = false;
}

// --- Friends ---------------------------------------------------------------------------------------------

void GameScene::onReceivedFriendDistanceHighscore(const std::string& playerId, const std::string& playerName,
                                                  const std::string& base64ImageData, int imageWidth, int imageHeight,
                                                  int distance) {
    // A test run has no HUD to show friends in.
    if (!_hud) return;
    FriendPin* pin = FriendPin::create(playerId, playerName, base64ImageData, imageWidth, imageHeight, distance);
    const kel::Button* pause = _hud->getPauseButton();
    pin->setPosition(pause->getPositionX(), pause->getPositionY() - 2.7f * static_cast<float>(UI_UNIT));
    _hudLayer->addChild(pin, -1);
    // The pins of all friends are kept; _updateNearestFriend() decides which one is shown.
    _friendPins.push_back(pin);
    _updateNearestFriend();
}

// Picks the smallest distance still ahead of the creature. With friends at 300 and 500 m and 350 m
// passed it is the pin at 500; past the last friend there is none, and the old pin just fades out.
void GameScene::_updateNearestFriend() {
    const float passed = _character->getPassedDistanceInMeters();
    FriendPin* nearest = nullptr;
    for (FriendPin* pin : _friendPins) {
        const int distance = pin->getDistance();
        if (static_cast<float>(distance) > passed && (!nearest || distance < nearest->getDistance())) nearest = pin;
    }
    // Leaving early when nothing changed keeps a running fade from being restarted.
    if (nearest == _nearestFriendPin) return;
    if (_nearestFriendPin) {
        // Both fades share a tag, so a new one replaces the one still running and the two do not
        // pull the opacity in different directions.
        kel::replaceAction(_nearestFriendPin, FRIEND_PIN_FADE_TAG,
                           eng::Sequence::create(eng::FadeTo::create(0.5f, 0), eng::Hide::create()));
    }
    _nearestFriendPin = nearest;
    if (nearest) {
        nearest->setVisible(true);
        kel::replaceAction(nearest, FRIEND_PIN_FADE_TAG, eng::FadeTo::create(0.5f, 255));
    }
}

void GameScene::_updateFriendPins() {
    if (!_hud) return;
    const float passed = _character->getPassedDistanceInMeters();
    // A new search is needed only when the shown friend has been passed; friends that arrive later
    // trigger one themselves.
    if (_nearestFriendPin && static_cast<float>(_nearestFriendPin->getDistance()) < passed) _updateNearestFriend();
    if (!_nearestFriendPin) return;
    _nearestFriendPin->updateDistance(roundHalfAway(passed));
    // The spot of the friend's distance on the creature's layer, on screen;
    // while it lies beyond the screen the pin waits under the pause button.
    const TerrainLayer* layer = getTerrainLayer(_character->isInForeground());
    eng::Vec2 spot = _character->getPosition();
    // One metre is 0.05 canvas widths on the layer, so a friend 10 m ahead stands half a canvas
    // width to the right of the creature, before the camera's zoom.
    spot.x +=
        (static_cast<float>(_nearestFriendPin->getDistance()) - passed) * static_cast<float>(_canvasWidth) * 0.05f;
    const float x = layer->convertToWorldSpace(spot).x * getCanvasScaleFactor();
    // The smaller x wins: the pin waits below the pause button and leaves it to the left once the
    // friend's spot comes into view.
    _nearestFriendPin->setPositionX(std::min(x, _hud->getPauseButton()->getPositionX()));
}

// --- Pausing ------------------------------------------------------------------------------------------

void GameScene::_fadeOutSound(int& id) {
    if (id == -1) return;
    SoundEngine::fadeVolumeTo(id, 0, 0.5f, true);
    id = -1;
}

void GameScene::_setPaused(bool paused) {
    if (_paused && !paused) {
        _paused = false;
        if (_pausePopup) _pausePopup->hide(0.25f);
        _fadeOutSound(_pauseJingle);
        // If a tutorial was showing beneath the pause, the run stays frozen for it, and
        // completeActiveTutorial() releases it later.
        if (_activeTutorial < 0) _delegatePausedState(false);
    } else if (!_paused && paused) {
        // There has to be at least one measured frame before a pause. The index returns to 0 when
        // the ring wraps, so the full flag is needed to tell that from the start.
        if (_frameIndex < 1 && !_frameTimesFull) return;
        // Nothing pauses a run that is running down.
        if (_dying) return;
        _paused = true;
        _diveTouchId = -1;
        _character->stopDiving();
        // A pause over a tutorial leaves the picture sharp, as there the parts are already paused
        // and the canvas is no longer redrawn.
        if (_activeTutorial < 0) _freezeCanvas();
        if (_pausePopup) {
            // The popup locks every button; the pause button stays usable.
            _pausePopup->show(0.25f);
            if (kel::Button* button = _hud ? _hud->getPauseButton() : nullptr) button->unlock(PausePopup::ID);
        }
        if (!SoundEngine::isRunning(_tutorialSound)) {
            _pauseJingle = SoundEngine::play("jingle_pause", true, 0);
            SoundEngine::fadeVolumeTo(_pauseJingle, 0.33f, 0.5f);
        }
        // During a tutorial the parts were told to pause when it started, so they are not told
        // again.
        if (_activeTutorial < 0) _delegatePausedState(true);
    }
}

void GameScene::_onPauseButton() {
    if (_inputBlocked || _dying) return;
    _setPaused(!_paused);
    // The sound belongs to resuming: by now _paused holds the new state.
    if (!_paused) SoundEngine::play("button_back");
}

void GameScene::_leaveToMenu() {
    // This way out does not pass through _endGame(), which pays the same reward at the end of a
    // run, so it has to be paid here.
    if (_logic->areAllQuestsCompleted()) GameState::setNumBerries(GameState::getNumBerries() + _questReward);
    _pausePopup->hide(0.25f);
    _fadeOutSound(_pauseJingle);
    _fadeOutSound(_tutorialSound);
    // Nothing of the run answers the player any more; the menu takes its
    // place.
    _inputBlocked = true;
    _gotoMenuScene(false);
    _world->onEndGame();
}

// Keeps a second button press from starting another change of scene while the fade to the menu is
// running.
void GameScene::_lockAllButtons() {
    kel::traverseNodeDescendants(
        this,
        [](eng::Node* node) {
            if (auto* button = dynamic_cast<kel::Button*>(node)) button->lock(-1);
        },
        false, true);
}

// --- Quests -------------------------------------------------------------------------------------------

std::vector<Quest*> GameScene::_existingQuests(bool openOnly) {
    // The pointers lead into _logic and stay valid as long as it does. Empty slots, which the
    // getters report as null, are left out.
    std::vector<Quest*> quests;
    for (Quest* quest : {_logic->getQuestA(), _logic->getQuestB()}) {
        if (quest && !(openOnly && quest->completed)) quests.push_back(quest);
    }
    return quests;
}

void GameScene::updateLogicQuests() { _updateQuestDefinitions(_existingQuests(false), true); }

void GameScene::_updateQuestDefinitions(const std::vector<Quest*>& quests, bool progressOnly) {
    if (_questPanel) _questPanel->update(quests, progressOnly);
}

void GameScene::_presentQuests(const std::vector<Quest*>& quests) { QuestPanel::present(*this, quests); }

std::string GameScene::_generateQuestString(Quest* quest) const {
    return quest ? QuestPanel::questText(*quest) : std::string();
}

// Later parts are built from earlier ones: the tutorial overlay takes the HUD, and the quest panel
// goes into the pause popup. Changing the order would hand over null pointers.
void GameScene::_buildPresentation() {
    _hud = std::make_unique<Hud>(*this, _hudLayer, [this] { _onPauseButton(); });
    _tutorialOverlay = std::make_unique<TutorialOverlay>(*this, *_hud, _hudLayer, this);
    PausePopup::Actions actions;
    actions.close = [this] { _setPaused(false); };
    actions.resume = [this] { _setPaused(false); };
    actions.toMenu = [this] { _leaveToMenu(); };
    _pausePopup = PausePopup::create(actions);
    _hudLayer->addChild(_pausePopup, 2);
    // Gets the reward fixed at the start of the run, the same number that is paid at its end.
    _questPanel = std::make_unique<QuestPanel>(_pausePopup, _questReward,
                                               [this](const std::vector<Quest*>& quests) { _presentQuests(quests); });
    if (GameState::isTutorialCompleted(Tutorial::SWITCH_LAYER)) {
        _updateQuestDefinitions(_existingQuests(false), false);
    } else {
        // Until the layer switch has been learned the panel shows a placeholder quest. It is not
        // part of _logic, so no statistic advances it.
        _tutorialQuest.type = "tutorial_first";
        _updateQuestDefinitions({&_tutorialQuest}, false);
    }

    ResultsPopup::Actions results;
    results.restart = [this] { _restart(); };
    results.backToShop = [this] { _gotoMenuScene(true); };
    results.highscores = [this] { _onHighscores(); };
    _resultsPopup = ResultsPopup::create(results);
    _hudLayer->addChild(_resultsPopup, 2);
    if (GameServices::canBeDisabledIfNotAvailable()) {
        // Hidden until a positive login answer arrives; onReceivedGameServicesLoginState() then
        // shows the button and arranges the row again.
        _resultsPopup->setHighscoresButtonVisible(false);
        _resultsPopup->relocateButtons();
    }
    ContinueOffer::Actions offer;
    offer.giveUp = [this] { _endGame(); };
    offer.continueRun = [this] { _continueBeforeGameOver(); };
    _continueOffer = std::make_unique<ContinueOffer>(_hudLayer, offer);
}

// Passes the news on to the parts and nothing more; the simulation itself is held back by the
// flags tested in update().
void GameScene::_delegatePausedState(bool paused) {
    if (paused) {
        _world->onPauseGame();
        _character->onPauseGame();
        _foreground->onPauseGame();
        _background->onPauseGame();
    } else {
        _world->onUnpauseGame();
        _character->onUnpauseGame();
        _foreground->onUnpauseGame();
        _background->onUnpauseGame();
    }
}

bool GameScene::_handlePhysicsContact(int phase, eng::PhysicsContact& contact) {
    eng::PhysicsBody* a = contact.getBodyA();
    eng::PhysicsBody* b = contact.getBodyB();
    // A body may already be gone when the contact is reported; such a contact is let through.
    if (!a || !b) return true;
    if (a->getGroup() != ContactGroup::CHARACTER && b->getGroup() != ContactGroup::CHARACTER) return true;
    eng::PhysicsBody* other = a->getGroup() == ContactGroup::CHARACTER ? b : a;
    // In a test run the creature passes through everything but the ground, so items and obstacles
    // cannot change the course of the measurement.
    if (_testing && other->getGroup() != ContactGroup::GROUND) return false;
    // The creature notes the effects in _contactRecords instead of applying them here, in the
    // middle of a physics step. _handleContactRecords() applies them when the step is over.
    return _character->handlePhysicsContact(phase, other, _contactRecords) != 0;
}

void GameScene::_handleContactRecords() {
    for (const ContactRecord& record : _contactRecords) {
        bool quest = false;
        if (record.kind == ContactRecord::Kind::OBSTACLE_HIT) {
            incrementHitObstacles();
            quest = _logic->tryUpdateQuest("obstacles", 1, true);
        } else if (record.type == "firefly") {
            incrementCollectedFireflies();
            quest = _logic->tryUpdateQuest("fireflies", 1, true);
            // startTutorial() ignores the call while another tutorial shows. As this one is then
            // still not completed, the next firefly triggers it again.
            if (!GameState::isTutorialCompleted(Tutorial::FIREFLIES)) startTutorial(Tutorial::FIREFLIES);
        } else if (record.type == "life") {
            // Lives count towards a quest but, unlike berries, fireflies and obstacles, not
            // towards the run's own statistics.
            quest = _logic->tryUpdateQuest("lifes", 1, true);
            if (!GameState::isTutorialCompleted(Tutorial::LIVES)) startTutorial(Tutorial::LIVES);
        } else if (record.type == "berry") {
            incrementCollectedBerries();
            quest = _logic->tryUpdateQuest("berries", 1, true);
            if (!GameState::isTutorialCompleted(Tutorial::BERRIES)) startTutorial(Tutorial::BERRIES);
        }
        if (quest) updateLogicQuests();
    }
    // Records are used once; left in the list, they would count again after the next sub-step.
    _contactRecords.clear();
}

// --- Per frame ---------------------------------------------------------------------------------------------------

void GameScene::update(float dt) {
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    // Reset because a frame without simulation may not draw the canvas, and the old value would
    // then be subtracted from the wrong frame.
    _lastCanvasDrawSeconds = 0;
    // The frame-time ring; the first update only starts it.
    if (_frameIndex == -1) {
        // The time step of the first update reaches back to before the run and would spoil the
        // average, so it is not recorded.
        _frameIndex = 0;
        return;
    }
    _updateFrameTimes(dt);
    // A test run decides once the ring is full.
    if (_testing && _frameTimesFull) {
        _finishGraphicsQualityTesting();
        return;
    }
    // The smoothed step, truncated to 0.1 ms.
    const float step = std::trunc(_averageUpdateTime * 10000.0f) / 10000.0f;
    // The simulation, unless paused, in a tutorial or at the end of dying.
    if (!_paused && _activeTutorial < 0 && _timeScale > 0) _simulate(dt, step);
    // The HUD and the friend pins follow the run, paused or not.
    if (_hud) _hud->update();
    _updateFriendPins();
    // Death.
    _watchHealth(dt, step);
    // The canvas drawing happens inside this span and is taken out again, which leaves the time of
    // the update work alone.
    _lastUpdateSeconds = std::chrono::duration<double>(Clock::now() - start).count() - _lastCanvasDrawSeconds;
}

void GameScene::_updateFrameTimes(float dt) {
    if (_inputBlocked && _frameIndex == 1) _inputBlocked = false;
    _frameTimes[static_cast<std::size_t>(_frameIndex)] = dt;
    if (_frameIndex + 1 == 60) {
        _frameIndex = 0;
        if (!_frameTimesFull) {
            // The flag stays set while the index goes round: from now on the average covers all 60
            // entries, and a test run can decide.
            _frameTimesFull = true;
            // About a second in, the run has settled: the quests glide past.
            if (!_testing) _presentQuests(_existingQuests(false));
        }
    } else {
        ++_frameIndex;
    }
    // Until the ring is full the index equals the number of entries written: after the third frame
    // it is 3 and the sum covers entries 0 to 2.
    const int count = _frameTimesFull ? 60 : _frameIndex;
    float sum = 0;
    for (int i = 0; i < count; ++i) sum += _frameTimes[static_cast<std::size_t>(i)];
    _averageUpdateTime = count > 0 ? sum / static_cast<float>(count) : 0;
}

void GameScene::_simulate(float dt, float step) {
    // Dying starts at a quarter of the normal speed and slows to a stop as _watchHealth() lowers
    // _timeScale; otherwise the factor is 1.
    const float s = _dying ? _timeScale * 0.25f : 1.0f;
    _actionManager->update(dt * s);
    _scheduler->update(dt * s);
    eng::PhysicsWorld* physics = getPhysicsWorld();
    // The contacts of a sub-step are handled before the next sub-step runs,
    // so their effects on the run come in the sub-step they happened in.
    for (int i = 0; i < 15; ++i) {
        // Small sub-steps keep a fast body from moving far between two collision tests. A step of
        // 1/60 s becomes fifteen steps of 1/900 s.
        physics->step(step * s / 15.0f);
        _handleContactRecords();
    }
    // The world gets the unscaled time, unlike the layers and the creature after it, so the slow
    // motion of dying is not applied to it here.
    _world->update(dt);
    _foreground->update(step * s);
    _background->update(step * s);
    _character->update(step * s);
    // The change of season comes at hour 0 of the world's clock, and the branch below tests hour
    // 4.
    if (_world->hasPassedTimeOfDayThisFrame(0)) {
        _changeSeason();
    } else if (_world->hasPassedTimeOfDayThisFrame(4) && _world->getCountNights() % 2 == 1) {
        // The open quests come back after every second night.
        _presentQuests(_existingQuests(true));
    }
    // The camera follows the creature's new position and the grass follows the camera, so they
    // come in this order, and the canvas is drawn after all of them.
    _updateCamera(step * s);
    _updateGrass();
    _grassLayer->setColor(_world->getDarkeningColor());
    _updateParticlesAndFlares();
    _drawCanvas();
}

// Moves camera and zoom a part of the way towards their targets. The higher the creature, the
// further ahead the camera looks and the further it zooms out. It uses nothing but its arguments.
void GameScene::stepCamera(eng::Vec2& camera, float& zoom, const eng::Vec2& character, int canvasWidth,
                           int canvasHeight, float step) {
    const float w = static_cast<float>(canvasWidth), h = static_cast<float>(canvasHeight);
    const float x = character.x, y = character.y;
    // The share is 0 up to 0.2 canvas heights and 1 from a full height on. At 0.6 heights it is
    // 0.5: the camera aims 0.6 canvas widths ahead and the zoom goes to 0.75.
    const float f = std::clamp((y - 0.2f * h) / (0.8f * h), 0.0f, 1.0f);
    const float b = 0.3f * std::min(y, h);
    // The share of the remaining gap closed in this step, about 0.058 at 60 frames a second. The
    // cap at 1 keeps a long step from overshooting the target.
    const float r = std::min(step * 3.5f, 1.0f);
    camera.x += (x + (2 * f + 1) * 0.3f * w - camera.x) * r;
    camera.y += (0.5f * h - 0.1f * w + b - camera.y) * r;
    zoom += r * (1.0f - 0.5f * f - zoom);
}

void GameScene::_updateCamera(float step) {
    stepCamera(_cameraPosition, _cameraZoom, _character->getPosition(), _canvasWidth, _canvasHeight, step);
}

void GameScene::_updateGrass() {
    const float w = static_cast<float>(_canvasWidth);
    // The grass is scaled a tenth more than the camera zoom, so it slides past faster and seems
    // nearer than what lies behind it.
    const float scale = _cameraZoom * 1.1f;
    _grassLayer->setScale(scale);
    _grassLayer->setPosition(-_cameraPosition.x * scale, -(_cameraPosition.y * 1.1f) * scale);
    // Once the right end would come into view the strip jumps one canvas width, which is one
    // repeat of its texture, so the picture does not change.
    if (_grassLayer->convertToWorldSpace(_grassStrip->getPosition()).x < w) {
        _grassStrip->setPositionX(_grassStrip->getPositionX() + w);
    }

    const auto& tufts = _grassTufts->getChildren();
    // Tufts are added from left to right, so the first child is the leftmost. The margin of 0.2
    // widths lets it leave the canvas before it is removed.
    if (!tufts.empty() && _grassTufts->convertToWorldSpace(tufts.front()->getPosition()).x < -0.2f * w) {
        _grassTufts->removeChild(tufts.front());
    }
    // The list is a reference and already reflects the removal above, so it has to be tested for
    // emptiness again. A new tuft follows when the last one has come into view.
    if (tufts.empty() || _grassTufts->convertToWorldSpace(tufts.back()->getPosition()).x < w) {
        const int index = Util::randomExcept(0, 3, _lastTuftIndex);
        _lastTuftIndex = index;
        const std::string name = "grass_" + std::to_string(index);
        eng::Sprite* tuft = eng::Sprite::createWithSpriteFrameName(_season + "/" + name);
        // The name without the season is kept, because _changeSeason() combines it with the new
        // season to find the matching frame.
        tuft->setName(name);
        tuft->setScale(eng::randomReal(0.5f, 0.7f) * _grassStrip->getScale());
        const float lastX = tufts.empty() ? -0.2f * w : tufts.back()->getPositionX();
        tuft->setPosition(lastX + eng::randomReal(0.4f, 1.0f) * w, 0);
        const float anchorY = (index == 0 && _season == "fall") ? 0.6f : eng::randomReal(0.1f, 0.6f);
        tuft->setAnchorPoint({0.5f, anchorY});
        _grassTufts->addChild(tuft);
    }
}

void GameScene::_updateParticlesAndFlares() {
    // The container sits at the canvas centre, so the zoom grows and shrinks the particles around
    // the middle of the picture.
    _particleContainer->setScale(_cameraZoom);
    // Particles are born over the whole canvas whatever the zoom, and fade
    // with the night.
    if (_particleEmitter) {
        const float scale = _particleEmitter->getScale() * _particleContainer->getScale();
        if (scale > 0) {
            // Dividing by the total scale cancels it: half a canvas of 640 pixels at scale 2 needs
            // a variance of 320 to cover the same width.
            _particleEmitter->setPositionVariance(
                {static_cast<float>(_canvasWidth / 2) / scale, static_cast<float>(_canvasHeight / 2) / scale});
        }
        eng::Color4F color = _particleEmitter->getStartColor();
        // At a darkening of 1 a tenth of the opacity remains, so the particles do not vanish
        // completely.
        color.a = 1.0f - _world->getDarkeningIntensity() * 0.9f;
        _particleEmitter->setStartColor(color);
    }

    const float w = static_cast<float>(_canvasWidth), h = static_cast<float>(_canvasHeight);
    const float t = _world->getTimeOfDay();
    const eng::Vec2 p = _world->getSunPosition();
    // The flares peak at 12 o'clock and fade to nothing at 8 and 16; at 10 o'clock the opacity is
    // 127.
    const float opacity = (t >= 8 && t <= 16) ? 255.0f * (1.0f - std::fabs(t - 12.0f) * 0.25f) : 0.0f;
    _sunFlares->setOpacity(static_cast<std::uint8_t>(std::clamp(opacity, 0.0f, 255.0f)));
    _sunFlares->setPosition(p);
    const auto& flares = _sunFlares->getChildren();
    for (std::size_t i = 0; i < flares.size(); ++i) {
        const float k = 0.25f * static_cast<float>(i);
        // The flares lie on a line that starts at the sun, to whose position their parent was just
        // moved. The fifth has k = 1 and ends at the sun's x mirrored across the canvas, at half
        // its height.
        flares[i]->setPosition((w - 2 * p.x) * k, (0.5f * h - p.y) * k);
    }
}

void GameScene::_drawCanvas() {
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    // The layers' data is brought up to date before the visit below draws them with it.
    _foreground->uploadDataMap();
    _background->uploadDataMap();
    _canvas->begin();
    _canvasContent->setVisible(true);
    _canvasContent->visit();
    _canvasContent->setVisible(false);
    _canvas->end();
    _lastCanvasDrawSeconds = std::chrono::duration<double>(Clock::now() - start).count();
}

void GameScene::_recreateParticleEmitter() {
    _particleContainer->removeAllChildren();
    // The old emitter went with the container's children. If the new season has no description the
    // pointer stays null, which _updateParticlesAndFlares() checks.
    _particleEmitter = nullptr;
    auto* description = Cache::get<eng::ValueMap>(_season + "_particles");
    if (!description) return;
    _particleEmitter =
        eng::ParticleSystem::createWithDictionary(*description, "graphics/" + _season + "_particles.plist");
    registerOnGameActionManagerAndScheduler(_particleEmitter);
    const float variance = _particleEmitter->getPositionVariance().x;
    // Scales the emitter so that the position variance from its file reaches half the canvas
    // width.
    _particleEmitter->setScale(variance > 0 ? static_cast<float>(_canvasWidth / 2) / variance : 1.0f);
    _particleContainer->addChild(_particleEmitter);
}

void GameScene::_watchHealth(float dt, float step) {
    if (_character->getHealth() > 0) return;
    if (!_dying) {
        _dying = true;
        // The count sets the price of the continue offer, which rises with each death in the run.
        ++_deaths;
        _diveTouchId = -1;
        _character->stopDiving();
        if (kel::Button* button = _hud ? _hud->getPauseButton() : nullptr) {
            // Locked under its own id, so that _continueBeforeGameOver() can lift exactly this
            // lock again.
            button->lock(DYING_LOCK);
            button->runAction(eng::FadeTo::create(0.5f, 0));
        }
        // The parts are told to pause already here, although _simulate() goes on in slow motion
        // until _timeScale runs out.
        _delegatePausedState(true);
    }
    if (_timeScale > 0) {
        // Falls from 1 by the smoothed step, so the slow motion lasts about a second. The crossing
        // below 0 happens once, and with it the sequence that follows.
        _timeScale -= step;
        if (_timeScale <= 0) {
            // These actions run on the scene's own action manager; the run's manager is no longer
            // advanced once _timeScale has reached 0.
            runAction(
                eng::Sequence::create(eng::CallFunc::create([this] { _freezeCanvas(); }), eng::CallFunc::create([this] {
                                          _delegatePausedState(true);
                                          // Once the berries are known, a death may be bought back.
                                          if (_continueOffer && GameState::isTutorialCompleted(Tutorial::BERRIES)) {
                                              _showContinueBeforeGameOverPopup(true);
                                          } else {
                                              _endGame();
                                          }
                                      })));
        }
    }
    // The results advance with the frame's real time, as the run's clocks stand still by now.
    if (_resultsPopup) _resultsPopup->stepPresentation(dt);
}

// --- Canvas freeze ------------------------------------------------------------------------------------------------

void GameScene::_freezeCanvas() {
    if (!_blurEffect) return;
    // The blur reads the frozen picture and writes the canvas; it goes
    // through a scratch texture, since GL cannot sample the texture it draws
    // into.
    eng::RenderTexture* scratch =
        eng::RenderTexture::create(_canvasWidth, _canvasHeight, eng::Texture2D::PixelFormat::RGB888);
    scratch->setVisible(false);
    eng::Sprite* blurred = eng::Sprite::createWithTexture(_canvas->getTexture());
    // The tag counts the blur passes. From 1 to 10 that is one pass in each of ten frames, each
    // blurring the result of the one before, so the blur grows gradually.
    blurred->setTag(1);
    blurred->setAnchorPoint({0, 0});
    // Render textures are stored upside down, so both copies are flipped to keep the picture
    // upright.
    blurred->setFlippedY(true);
    blurred->setGLProgramState(_blurEffect->getGLProgramState());
    blurred->setVisible(false);
    scratch->addChild(blurred);
    eng::Sprite* back = eng::Sprite::createWithTexture(scratch->getTexture());
    back->setAnchorPoint({0, 0});
    back->setFlippedY(true);
    back->setVisible(false);
    scratch->addChild(back);
    addChild(scratch);
    scratch->schedule(
        [this, scratch, blurred, back](float) {
            // If the run resumes before the ten passes are done, the blurring is skipped and the
            // scratch texture removed at once; the simulation draws a sharp canvas again.
            if (_paused || _dying) {
                blurred->setVisible(true);
                scratch->begin();
                blurred->visit();
                scratch->end();
                blurred->setVisible(false);
                back->setVisible(true);
                _canvas->begin();
                back->visit();
                _canvas->end();
                back->setVisible(false);
                if (blurred->getTag() != 10) {
                    blurred->setTag(blurred->getTag() + 1);
                    return;
                }
            }
            // Queued commands may still use the scratch texture, so they are carried out before it
            // is removed.
            if (eng::Renderer* renderer = eng::Application::getInstance().getRenderer()) renderer->flush();
            scratch->removeFromParent();
        },
        "blurCanvas");
}

// --- Seasons and the end of a run ----------------------------------------------------------------------------------

void GameScene::_changeSeason() {
    static const std::map<std::string, std::string> NEXT = {
        {"spring", "summer"}, {"summer", "fall"}, {"fall", "winter"}, {"winter", "spring"}};
    const auto next = NEXT.find(_season);
    _season = next == NEXT.end() ? "spring" : next->second;
    // The calls from here on read _season, so they have to follow its change.
    _recreateParticleEmitter();
    _world->onChangeSeason();
    _foreground->onChangeSeason();
    _background->onChangeSeason();
    eng::Texture2D* grass =
        eng::TextureCache::getInstance()->addImage(setFolder(_gfxSet) + _season + "_grass_texture.png");
    // The wrap mode belongs to the texture, not to the sprite: the new season's texture needs it
    // too, or the strip of three repeats would break.
    grass->setTexParameters(grassTexParams());
    _grassStrip->setTexture(grass);
    for (eng::Node* tuft : _grassTufts->getChildren()) {
        // The cast holds because _updateGrass() adds nothing but sprites to this node.
        static_cast<eng::Sprite*>(tuft)->setSpriteFrame(_season + "/" + tuft->getName());
    }
    // Saved at once, so that the next run starts in this season.
    GameState::setLastSeason(_season);
}

int GameScene::computeScore(int distance, float highestJump, float farthestJump, int berries, int fireflies,
                            int obstacles) {
    const float high = static_cast<float>(GameLogic::getScoreMultiplier("highest_jump")) * std::round(highestJump);
    const float far = static_cast<float>(GameLogic::getScoreMultiplier("farthest_jump")) * std::round(farthestJump);
    return distance + static_cast<int>(high) + static_cast<int>(far) +
           GameLogic::getScoreMultiplier("collected_berries") * berries +
           GameLogic::getScoreMultiplier("collected_fireflies") * fireflies +
           GameLogic::getScoreMultiplier("hit_obstacles") * obstacles;
}

void GameScene::_endGame() {
    // Berry boost and quest reward (the collected berries themselves went to
    // the player state when collected).
    _berryBoostBonus =
        roundHalfAway(GameLogic::getBerryBoost(false) * static_cast<float>(_collectedBerries)) - _collectedBerries;
    // Just the extra share is added. With a boost of 1.1 and 30 collected berries that is 33 - 30
    // = 3.
    GameState::setNumBerries(GameState::getNumBerries() + _berryBoostBonus);
    if (_logic->areAllQuestsCompleted()) GameState::setNumBerries(GameState::getNumBerries() + _questReward);
    // Distance.
    const int distance = roundHalfAway(_character->getPassedDistanceInMeters());
    if (distance > GameState::getTopDistance()) GameState::setTopDistance(distance);
    // Score and highscore.
    _lastScore = computeScore(distance, _character->getHighestHeightInMeters(), _character->getFarthestFlightInMeters(),
                              _collectedBerries, _collectedFireflies, _hitObstacles);
    // Compared before the new value is saved; equalling the old highscore does not count as a new
    // one.
    const bool newHighscore = _lastScore > GameState::getHighscore();
    if (newHighscore) GameState::setHighscore(_lastScore);
    // Totals.
    GameState::setTotalProgress("distance", GameState::getTotalProgress("distance") + distance);
    GameState::setTotalProgress("berries", GameState::getTotalProgress("berries") + _collectedBerries);
    GameState::setTotalProgress("obstacles", GameState::getTotalProgress("obstacles") + _hitObstacles);
    ++_endedRuns;
    // The answer uploads the new values.
    GameServices::requestLoginState();
    // Comes after the berries have been paid, since the popup asks whether the balance now buys an
    // upgrade.
    _showGameOverPopup(_lastScore, newHighscore);
    _world->onEndGame();
}

void GameScene::_showGameOverPopup(int score, bool newHighscore) {
    if (!_resultsPopup) return;
    ResultsPopup::Run run;
    run.score = score;
    run.newHighscore = newHighscore;
    run.berryBoostBonus = _berryBoostBonus;
    run.questsCompleted = _logic->areAllQuestsCompleted();
    run.questReward = _questReward;
    run.distance = _character->getPassedDistanceInMeters();
    run.highestJump = _character->getHighestHeightInMeters();
    run.farthestJump = _character->getFarthestFlightInMeters();
    run.berries = _collectedBerries;
    run.obstacles = _hitObstacles;
    run.fireflies = _collectedFireflies;
    run.upgradePurchasable = GameLogic::isAnyUpgradePurchasable();
    _resultsPopup->present(run);
}

void GameScene::_showContinueBeforeGameOverPopup(bool countdown) {
    _continueOffer->show(countdown, GameLogic::getRefillHealthPrice(_deaths));
}

void GameScene::_continueBeforeGameOver() {
    // An answer that arrives when the creature is no longer dying changes nothing.
    if (!_dying) return;
    // Health has to be back before the next update, or _watchHealth() would begin a new death.
    _character->refillHealth();
    _dying = false;
    // A positive time scale lets update() simulate again, and the next canvas drawing replaces the
    // blurred picture.
    _timeScale = 1;
    if (kel::Button* button = _hud ? _hud->getPauseButton() : nullptr) {
        button->unlock(DYING_LOCK);
        button->runAction(eng::FadeTo::create(0.5f, 255));
    }
    _delegatePausedState(false);
}

void GameScene::_restart() {
    // The quests are saved before the new scene is created, because its rules load them from the
    // player state while it is being built.
    _deinit();
    eng::Application::getInstance().replaceScene(GameScene::create(false, 0));
}

void GameScene::_onHighscores() {
    if (PlatformBridge::isBusy()) return;
    // Remembers that the player asked for the leaderboard; the login answer opens it.
    _highscoresRequested = true;
    GameServices::login(true);
}

// --- Platform answers ----------------------------------------------------------------------------------------------

void GameScene::onReceivedGameServicesLoginState(bool loggedIn) {
    // Any answer ends both requests: the leaderboards open and the friends
    // come at most once for what was asked.
    const bool highscoresWanted = _highscoresRequested;
    const bool friendsWanted = _friendsWanted;
    _highscoresRequested = false;
    _friendsWanted = false;
    if (!loggedIn) return;
    if (highscoresWanted) {
        GameServices::requestHighscores("");
        // Signing in by way of the button is taken as consent to do it automatically from now on.
        GameState::setAutomaticGameServicesLogin(true);
    }
    if (friendsWanted) GameServices::requestFriendsDistanceHighscores();
    if (_resultsPopup) {
        _resultsPopup->setHighscoresButtonVisible(true);
        _resultsPopup->relocateButtons();
    }
}

void GameScene::onReceivedVideoAdState(const std::string& state) {
    if (_continueOffer) _continueOffer->onVideoAdState(state);
}

void GameScene::_gotoMenuScene(bool openShop) {
    _lockAllButtons();
    // Runs at the end of the fade in both cases below: the run is saved first, and then the menu
    // is built from the saved state.
    auto* leave = eng::CallFunc::create([this, openShop] {
        _deinit();
        eng::Application::getInstance().replaceScene(MenuScene::create(openShop));
    });
    // A test run has no cover to fade in, so it leaves after a short delay.
    if (!_menuBackground) {
        runAction(eng::Sequence::create(eng::DelayTime::create(0.1f), leave));
        return;
    }
    _menuBackground->stopAllActions();
    _menuBackground->setVisible(true);
    _menuBackground->runAction(
        eng::Sequence::create(eng::FadeTo::create(0.33f, 255), eng::DelayTime::create(0.1f), leave));
}

void GameScene::_deinit() {
    // Left during the hints of the dive or the layer switch: that tutorial
    // shows again in the next run.
    if (_runningTutorialSequence && _activeTutorial < 0) {
        // The layer switch is tested first because it comes after the dive: once it is completed,
        // the hints playing are its own, and the dive stays learned.
        if (GameState::isTutorialCompleted(Tutorial::SWITCH_LAYER)) {
            GameState::setTutorialCompleted(Tutorial::SWITCH_LAYER, false);
        } else if (GameState::isTutorialCompleted(Tutorial::DIVE)) {
            GameState::setTutorialCompleted(Tutorial::DIVE, false);
        }
    }
    _logic->reorganizeQuests();
    _world->onEndGame();
}

void GameScene::_finishGraphicsQualityTesting() {
    // Frames faster than a thousand a second count as a thousand.
    const int fps = _averageUpdateTime > 0.001f ? static_cast<int>(1.0f / _averageUpdateTime) : 1000;
    const float q = _quality;
    eng::Scene* next = nullptr;
    // Tests again one step lower when the frame rate is 54 or less above quality 0.75, or 34 or
    // less above 0.45. 50 frames at 0.9 lead to a test at 0.8; 50 frames at 0.7 are accepted.
    if (fps <= 54 && (q > 0.75f || (fps <= 34 && q > 0.45f))) {
        _deinit();
        next = GameScene::create(true, q - 0.1f);
    } else {
        // The saved quality lies one step below the tested one, which leaves some reserve: a test
        // passed at 0.9 saves 0.8.
        GameState::setGraphicsQuality(q - 0.1f);
        _deinit();
        next = MenuScene::create(false);
    }
    _testing = false; // decided once
    _frameTimesFull = false;
    eng::Application::getInstance().replaceScene(next);
}

// --- Statistics --------------------------------------------------------------------------------------------------------

namespace {
// Counts the node itself along with its descendants; countNodes() subtracts the scene again.
std::size_t countSubtree(const eng::Node* node) {
    std::size_t n = 1;
    for (const eng::Node* child : node->getChildren()) n += countSubtree(child);
    return n;
}
} // namespace

std::size_t GameScene::countNodes() const { return countSubtree(this) - 1; }

double GameScene::getLastTerrainWaitSeconds() const {
    return _foreground->getLastWaitSeconds() + _background->getLastWaitSeconds();
}
