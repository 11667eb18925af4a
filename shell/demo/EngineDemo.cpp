/*
 * Builds one animated scene that exercises much of the engine: sprites, gradients, actions, a
 * skeleton, particles, a render texture, labels and clipping. The helpers at the top paint white
 * textures in memory and assemble the creature, the bird and the particle systems; the launch
 * callback sizes them from the window, adds them to the scene from back to front and then runs it.
 * After that no code here drives the frames directly: repeating actions, two scheduled callbacks
 * and the bird's completion listener keep things moving. Those callbacks hold plain pointers to
 * nodes, so the nodes must stay in the scene for as long as the callbacks can run.
 */
#include "shell/demo/EngineDemo.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/action/ActionEase.h"
#include "engine/action/ActionInterval.h"
#include "engine/app/Application.h"
#include "engine/io/FileUtils.h"
#include "engine/particles/ParticleSystem.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Texture2D.h"
#include "engine/scene/Scene.h"
#include "engine/skeleton/SkeletonAnimation.h"
#include "engine/skeleton/SkeletonJson.h"
#include "engine/sprite/ClippingRectangleNode.h"
#include "engine/sprite/LayerColor.h"
#include "engine/sprite/NinePatchSprite.h"
#include "engine/sprite/Sprite.h"
#include "engine/sprite/SpriteFrame.h"
#include "engine/text/FontFace.h"
#include "engine/text/Label.h"

namespace shell {

namespace {

// White shapes made from raw bytes, tinted by the nodes that show them.
eng::Texture2D* makeShape(int size, float corner) {
    // Four bytes a pixel, red, green, blue and alpha, in rows of `size` pixels; the index (y *
    // size + x) * 4 below relies on this layout.
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(size * size * 4));
    const float half = size * 0.5f;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            // Distance outside a rounded square (corner = half: a disc).
            const float dx = std::max(0.0f, std::abs(x + 0.5f - half) - (half - corner));
            // The distance is measured from an inner square of half-side half - corner, and only
            // beyond it. For size 48 and corner 14 that half-side is 10: a pixel in the middle of
            // the left edge has dx 13.5 and dy 0, so d is -0.5 and it is opaque, while the corner
            // pixel has 13.5 both ways, d about 5.1, and is transparent.
            const float dy = std::max(0.0f, std::abs(y + 0.5f - half) - (half - corner));
            const float d = std::sqrt(dx * dx + dy * dy) - corner;
            // Turns the distance into a soft edge one pixel wide: opaque from half a pixel inside
            // the outline, transparent from half a pixel outside, and half covered on the outline
            // itself.
            const float alpha = std::clamp(0.5f - d, 0.0f, 1.0f);
            std::uint8_t* p = &pixels[static_cast<std::size_t>((y * size + x) * 4)];
            // The shape lives in alpha alone. With white everywhere, a node's tint comes out as
            // exactly the colour it was given.
            p[0] = p[1] = p[2] = 255;
            p[3] = static_cast<std::uint8_t>(alpha * 255);
        }
    }
    auto* texture = new eng::Texture2D();
    texture->initWithData(pixels.data(), pixels.size(), eng::Texture2D::PixelFormat::RGBA8888, size, size);
    // Gives the reference made by `new` to the autorelease pool, so the caller gets a texture it
    // must not release, and has to hand it to something that retains it if it is to last.
    texture->autorelease();
    return texture;
}

// A soft glow: alpha falls off smoothly from the centre.
eng::Texture2D* makeGlow(int size) {
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(size * size * 4));
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            // Maps pixel centres to -1..1 in both directions, so the glow reaches zero at the
            // middle of each side and the corners, which lie farther out than 1, are clamped to
            // transparent.
            const float dx = (x + 0.5f) / size * 2 - 1, dy = (y + 0.5f) / size * 2 - 1;
            const float falloff = std::max(0.0f, 1.0f - std::sqrt(dx * dx + dy * dy));
            std::uint8_t* p = &pixels[static_cast<std::size_t>((y * size + x) * 4)];
            p[0] = p[1] = p[2] = 255;
            // Squaring makes the light gather near the centre and fade out gently at the rim:
            // halfway out the falloff is 0.5, its square 0.25 and the alpha byte 63.
            p[3] = static_cast<std::uint8_t>(falloff * falloff * 255);
        }
    }
    auto* texture = new eng::Texture2D();
    texture->initWithData(pixels.data(), pixels.size(), eng::Texture2D::PixelFormat::RGBA8888, size, size);
    texture->autorelease();
    return texture;
}

// A sprite of the given diameter in the parent's units, whatever the texture's size: a diameter of
// 64 on a 128 wide texture gives a scale of 0.5. The scale also applies to children, whose
// positions and sizes are therefore in texture units and not in the parent's.
eng::Sprite* disc(eng::Texture2D* texture, float diameter, eng::Color3B color) {
    eng::Sprite* s = eng::Sprite::createWithTexture(texture);
    s->setScale(diameter / texture->getContentSize().width);
    s->setColor(color);
    return s;
}

// The creature: a round body with big eyes, bobbing.
eng::Node* makeCreature(eng::Texture2D* round, float size) {
    eng::Node* creature = eng::Node::create();
    eng::Sprite* shadow = disc(round, size * 0.9f, {40, 70, 40});
    // Must follow disc(), which sets both scales: the height is a quarter of the width that was
    // worked out there, giving a flat oval.
    shadow->setScaleY(shadow->getScaleX() * 0.25f);
    shadow->setOpacity(90);
    shadow->setPosition(0, -size * 0.48f);
    creature->addChild(shadow);
    // The bobbing parts get a node of their own. The shadow stays outside it and so keeps to the
    // ground, and the caller can move the whole creature with another action that does not disturb
    // the bob.
    eng::Node* body = eng::Node::create();
    creature->addChild(body);
    body->addChild(disc(round, size, {110, 70, 160}));
    eng::Sprite* belly = disc(round, size * 0.6f, {190, 160, 220});
    belly->setPosition(0, -size * 0.15f);
    body->addChild(belly);
    // Each eye is added as white, pupil, glint, so that the later ones draw on top. The offsets
    // added to pupil and glint do not change sign with the side, which makes both eyes look to the
    // right: for size 100 the eyes sit at x -18 and 18, the pupils at -13 and 19.
    for (int side : {-1, 1}) {
        eng::Sprite* eye = disc(round, size * 0.34f, {255, 255, 255});
        eye->setPosition(side * size * 0.18f, size * 0.14f);
        body->addChild(eye);
        eng::Sprite* pupil = disc(round, size * 0.16f, {30, 20, 40});
        pupil->setPosition(side * size * 0.16f + size * 0.03f, size * 0.12f);
        body->addChild(pupil);
        eng::Sprite* glint = disc(round, size * 0.05f, {255, 255, 255});
        glint->setPosition(side * size * 0.14f + size * 0.05f, size * 0.17f);
        body->addChild(glint);
    }
    // The two moves are relative and cancel out, so the body is back at its start after each 1.2 s
    // round. If their heights differed, the body would drift away a little more with each repeat.
    auto* up = eng::EaseSineInOut::create(eng::MoveBy::create(0.6f, {0, size * 0.12f}));
    auto* down = eng::EaseSineInOut::create(eng::MoveBy::create(0.6f, {0, -size * 0.12f}));
    body->runAction(eng::RepeatForever::create(eng::Sequence::create(up, down)));
    return creature;
}

// --- A skeleton and particles ------------------------------------------------------------------

// The bird's atlas page: white shapes the slots tint. A disc (64 × 64 at
// 0, 0), a wing (64 × 32 at 64, 0) and a small disc (16 × 16 at 66, 34,
// clear of the wing so that filtering does not bleed it in).
eng::Texture2D* makeBirdPage() {
    constexpr int W = 128, H = 64;
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(W * H * 4), 0);
    // Fills a w × h box with its top left pixel at x0, y0 of the page. It writes each pixel of the
    // box, transparent corners included, so boxes must not overlap or the later one would erase
    // part of the earlier.
    auto ellipse = [&](int x0, int y0, int w, int h) {
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const float dx = (x + 0.5f) / w * 2 - 1, dy = (y + 0.5f) / h * 2 - 1;
                // The radius is 1 on the outline, so the excess over 1 is scaled back to pixels by
                // half the shorter side. That is exact for the discs; for the 64 × 32 wing it is
                // exact along the short axis, and the edge is about two pixels wide at the two
                // tips.
                const float d = (std::sqrt(dx * dx + dy * dy) - 1) * std::min(w, h) * 0.5f;
                std::uint8_t* p = &pixels[static_cast<std::size_t>(((y0 + y) * W + x0 + x) * 4)];
                p[0] = p[1] = p[2] = 255;
                p[3] = static_cast<std::uint8_t>(std::clamp(0.5f - d, 0.0f, 1.0f) * 255);
            }
        }
    };
    // These boxes are repeated as frame rectangles in makeBird() and must be changed together with
    // them. The last box starts two pixels below the wing and two to the right of the big disc.
    ellipse(0, 0, 64, 64);
    ellipse(64, 0, 64, 32);
    ellipse(66, 34, 16, 16);
    auto* texture = new eng::Texture2D();
    texture->initWithData(pixels.data(), pixels.size(), eng::Texture2D::PixelFormat::RGBA8888, W, H);
    texture->autorelease();
    return texture;
}

// A round bird in our skeleton format: it bobs and flaps in "idle", blinks
// now and then, and loops up in "hop". About 100 units tall.
constexpr const char* BIRD_JSON = R"({
  "skeleton": {"width": 100, "height": 100},
  "bones": [
    {"name": "root"},
    {"name": "body", "parent": "root", "y": 50},
    {"name": "wing", "parent": "body", "x": -12, "y": -4, "rotation": 200},
    {"name": "eyes", "parent": "body", "y": 12}
  ],
  "slots": [
    {"name": "tail", "bone": "body", "attachment": "tail", "color": "2c6496ff"},
    {"name": "body", "bone": "body", "attachment": "disc", "color": "4696d2ff"},
    {"name": "belly", "bone": "body", "attachment": "disc", "color": "c8e8faff"},
    {"name": "wing", "bone": "wing", "attachment": "wing", "color": "2c6496ff"},
    {"name": "eye_l", "bone": "eyes", "attachment": "eye", "color": "ffffffff"},
    {"name": "eye_r", "bone": "eyes", "attachment": "eye", "color": "ffffffff"},
    {"name": "pupil_l", "bone": "eyes", "attachment": "pupil", "color": "281e32ff"},
    {"name": "pupil_r", "bone": "eyes", "attachment": "pupil", "color": "281e32ff"},
    {"name": "beak", "bone": "eyes", "attachment": "beak", "color": "ffaa3cff"}
  ],
  "attachments": {
    "tail": {"tail": {"region": "wing", "x": 40, "y": 4, "rotation": 20, "width": 36, "height": 18}},
    "body": {"disc": {"region": "disc", "width": 80, "height": 80}},
    "belly": {"disc": {"region": "disc", "y": -14, "width": 50, "height": 44}},
    "wing": {"wing": {"region": "wing", "x": 18, "width": 40, "height": 20}},
    "eye_l": {"eye": {"region": "dot", "x": -15, "width": 22, "height": 24}},
    "eye_r": {"eye": {"region": "dot", "x": 15, "width": 22, "height": 24}},
    "pupil_l": {"pupil": {"region": "dot", "x": -12, "y": -1, "width": 10, "height": 12}},
    "pupil_r": {"pupil": {"region": "dot", "x": 18, "y": -1, "width": 10, "height": 12}},
    "beak": {"beak": {"region": "wing", "y": -11, "width": 14, "height": 8}}
  },
  "animations": {
    "idle": {"bones": {
      "body": {"translate": [{"time": 0, "curve": "smooth"}, {"time": 0.6, "y": 6, "curve": "smooth"}, {"time": 1.2}],
               "scale": [{"time": 0, "curve": "smooth"}, {"time": 0.6, "x": 1.04, "y": 0.97, "curve": "smooth"}, {"time": 1.2}]},
      "wing": {"rotate": [{"time": 0, "curve": "smooth"}, {"time": 0.3, "angle": -50, "curve": "smooth"}, {"time": 0.6, "curve": "smooth"},
                          {"time": 0.9, "angle": -50, "curve": "smooth"}, {"time": 1.2}]},
      "eyes": {"scale": [{"time": 0}, {"time": 1.0}, {"time": 1.08, "y": 0.1}, {"time": 1.16}]}}},
    "hop": {"bones": {
      "root": {"translate": [{"time": 0, "curve": "smooth"}, {"time": 0.35, "y": 60, "curve": "smooth"}, {"time": 0.7}]},
      "body": {"rotate": [{"time": 0, "curve": "smooth"}, {"time": 0.7, "angle": 360}],
               "scale": [{"time": 0, "x": 1.1, "y": 0.85, "curve": "smooth"}, {"time": 0.2, "curve": "smooth"},
                         {"time": 0.6, "curve": "smooth"}, {"time": 0.7, "x": 1.1, "y": 0.85}]},
      "wing": {"rotate": [{"time": 0, "curve": "smooth"}, {"time": 0.15, "angle": -70, "curve": "smooth"},
                          {"time": 0.35, "angle": 10, "curve": "smooth"}, {"time": 0.55, "angle": -70, "curve": "smooth"}, {"time": 0.7}]}}}
  }
})";

// Joins the page to the skeleton text. The atlas keys have to be the "region" names used in the
// JSON (disc, wing, dot), and the names given to setMix() and setAnimation() have to be its
// animation names.
eng::SkeletonAnimation* makeBird() {
    eng::Texture2D* page = makeBirdPage();
    eng::SkeletonAtlas atlas;
    atlas["disc"] = eng::SpriteFrame::createWithTexture(page, eng::Rect(0, 0, 64, 64));
    atlas["wing"] = eng::SpriteFrame::createWithTexture(page, eng::Rect(64, 0, 64, 32));
    atlas["dot"] = eng::SpriteFrame::createWithTexture(page, eng::Rect(66, 34, 16, 16));
    eng::SkeletonData* data = eng::SkeletonJson::readText(BIRD_JSON, atlas, "demo bird");
    eng::SkeletonAnimation* bird = eng::SkeletonAnimation::createWithData(data);
    // Blend times in seconds for each direction: a quick change into the hop, so the take-off
    // stays crisp, and a slower one back to idle. Without them the pose would have no blend time
    // set for these two changes.
    bird->setMix("idle", "hop", 0.15f);
    bird->setMix("hop", "idle", 0.25f);
    bird->setAnimation(0, "idle", true);
    return bird;
}

// Packs a colour for the particle dictionaries, with channels as fractions of 1 and not as bytes.
eng::ValueVector rgba(float r, float g, float b, float a) {
    return {eng::Value(r), eng::Value(g), eng::Value(b), eng::Value(a)};
}

// Cool sparkles rising around the bird, for ever.
eng::ParticleSystem* makeSparkles(float unit) {
    // Lengths and speeds are multiples of `unit`, so the stream looks alike at each window size.
    // With a unit of 1000 a typical sparkle leaves upwards at 80 a second under a pull of 20, and
    // has risen 160 - 40 = 120 when its 2 s are over. The end colour has no alpha, so sparkles
    // fade out rather than vanish.
    return eng::ParticleSystem::createWithDictionary({{"maxParticles", 60},
                                                      {"life", 2.0f},
                                                      {"lifeVariance", 0.5f},
                                                      {"angle", 90.0f},
                                                      {"angleVariance", 25.0f},
                                                      {"speed", unit * 0.08f},
                                                      {"speedVariance", unit * 0.03f},
                                                      {"gravityY", -unit * 0.02f},
                                                      {"positionVarianceX", unit * 0.09f},
                                                      {"positionVarianceY", unit * 0.02f},
                                                      {"startColor", rgba(0.7f, 0.9f, 1, 0.8f)},
                                                      {"startColorVariance", rgba(0.1f, 0.1f, 0, 0.1f)},
                                                      {"endColor", rgba(0.5f, 0.7f, 1, 0)},
                                                      {"startSize", unit * 0.03f},
                                                      {"startSizeVariance", unit * 0.01f},
                                                      {"endSize", unit * 0.01f},
                                                      {"additive", true}},
                                                     "demo sparkles");
}

// A short ring of stars: emits for 0.1 s, then removes itself once they are gone.
eng::ParticleSystem* makeBurst(float unit) {
    // 400 particles a second for 0.1 s make 40, which is also the maximum, so raising one without
    // the other changes little or cuts the ring short. The angle variance of 180 either way covers
    // the full circle. The negative radial acceleration slows the stars on their way out: for a
    // unit of 1000, from 350 a second to about 110 after 0.8 s.
    return eng::ParticleSystem::createWithDictionary({{"maxParticles", 40},
                                                      {"duration", 0.1f},
                                                      {"emissionRate", 400.0f},
                                                      {"life", 0.8f},
                                                      {"lifeVariance", 0.2f},
                                                      {"angleVariance", 180.0f},
                                                      {"speed", unit * 0.35f},
                                                      {"speedVariance", unit * 0.1f},
                                                      {"radialAccel", -unit * 0.3f},
                                                      {"startColor", rgba(1, 0.9f, 0.6f, 0.8f)},
                                                      {"endColor", rgba(1, 0.5f, 0.8f, 0)},
                                                      {"startSize", unit * 0.035f},
                                                      {"endSize", 0.0f},
                                                      {"rotationEnd", 180.0f},
                                                      {"additive", true}},
                                                     "demo burst");
}

} // namespace

bool EngineDemo::applicationDidFinishLaunching() {
    eng::Application& app = eng::Application::getInstance();
    // A view that already exists is used as it is. Launching fails here alone, when there is none
    // and none can be created.
    if (!app.getView() && !app.createView("Velmora")) return false;
    const eng::Size frame = app.getView()->getFrameSize();
    // The design size is the frame size at launch, so one unit of the scene is one unit of the
    // frame, and the layout below can work in fractions of w and h.
    app.setDesignResolutionSize(frame.width, frame.height, eng::ResolutionPolicy::SHOW_ALL);
    // `unit` is the shorter side. Sizes are taken from it and places mostly from w and h, so
    // shapes keep their proportions in both wide and tall windows.
    const float w = frame.width, h = frame.height, unit = std::min(w, h);

    eng::Scene* scene = eng::Scene::create();
    eng::Texture2D* round = makeShape(128, 64);
    eng::Texture2D* panel = makeShape(48, 14);
    eng::Texture2D* glow = makeGlow(64);

    // Sky: a vertical gradient, the sun, two rows of rounded hills.
    eng::LayerGradient* sky =
        eng::LayerGradient::create(eng::Color4B(96, 170, 240, 255), eng::Color4B(226, 242, 255, 255));
    // Children added without an order of their own are drawn in the order they are added, so the
    // sequence of addChild() calls from here on is the layering, starting with the sky.
    scene->addChild(sky);
    eng::Sprite* sun = disc(round, unit * 0.22f, {255, 236, 150});
    sun->setPosition(w * 0.18f, h * 0.78f);
    scene->addChild(sun);
    const eng::Color3B hillColors[2] = {{120, 190, 110}, {80, 160, 80}};
    // The centres lie below the window's bottom edge, so just the tops of the discs show as hills.
    // i * 37 % 5 gives 0, 2, 4, 1, 3, 0, 2, an uneven but repeatable series that varies the size
    // factor from 0.8 to 1.05. The second row is larger, lower and shifted by 0.08 w, so its hills
    // do not line up with those behind.
    for (int row = 0; row < 2; ++row) {
        for (int i = 0; i < 7; ++i) {
            const float size =
                unit * (row == 0 ? 0.7f : 0.9f) * (0.8f + 0.25f * static_cast<float>((i * 37 % 5)) / 4.0f);
            eng::Sprite* hill = disc(round, size, hillColors[row]);
            hill->setPosition(w * (static_cast<float>(i) / 6.0f) + (row ? w * 0.08f : 0), (row ? -0.28f : -0.12f) * h);
            scene->addChild(hill);
        }
    }
    eng::LayerColor* ground = eng::LayerColor::create(eng::Color4B(70, 150, 70, 255), w, h * 0.12f);
    scene->addChild(ground);

    // The creature slides back and forth over the hills.
    eng::Node* creature = makeCreature(round, unit * 0.2f);
    creature->setPosition(w * 0.3f, h * 0.22f);
    // Slides from 0.3 w to 0.65 w and back in six seconds; as with the bob, equal and opposite
    // moves keep the path from wandering.
    auto* right = eng::EaseSineInOut::create(eng::MoveBy::create(3.0f, {w * 0.35f, 0}));
    auto* left = eng::EaseSineInOut::create(eng::MoveBy::create(3.0f, {-w * 0.35f, 0}));
    creature->runAction(eng::RepeatForever::create(eng::Sequence::create(right, left)));
    scene->addChild(creature);

    // A skeleton: the bird flaps and bobs, loops up every few seconds and,
    // when the loop completes, sheds a burst of stars over a stream of
    // sparkles.
    eng::Node* birdPlace = eng::Node::create();
    // One origin for the bird, its sparkles and the bursts, so each of them is placed relative to
    // the bird and moving this node moves them all.
    birdPlace->setPosition(w * 0.2f, h * 0.42f);
    scene->addChild(birdPlace);
    eng::ParticleSystem* sparkles = makeSparkles(unit);
    sparkles->setPosition(0, unit * 0.1f);
    birdPlace->addChild(sparkles);
    eng::SkeletonAnimation* bird = makeBird();
    // Scales by the height the skeleton declares, 100 in the JSON: a unit of 1000 gives 220 / 100
    // = 2.2. A change of that declared height changes the size on screen.
    bird->setScale(unit * 0.22f / bird->getSkeletonSize().height);
    birdPlace->addChild(bird);
    // The pointers are captured without retaining: the bird holds this listener, and a retained
    // bird or parent inside it would form a cycle that keeps them alive.
    bird->setCompleteListener([bird, birdPlace, unit](int, const std::string& animation) {
        // Other animations are ignored; reacting to idle as well would restart it and shed stars
        // when no loop was flown.
        if (animation != "hop") return;
        bird->setAnimation(0, "idle", true);
        eng::ParticleSystem* burst = makeBurst(unit);
        burst->setPosition(0, unit * 0.11f);
        // Order -1 puts the burst behind the bird. No pointer is kept, as the burst removes
        // itself.
        birdPlace->addChild(burst, -1);
    });
    // The hop is played without looping, so that it completes and the listener can bring idle
    // back. It lasts 0.7 s of the 3 s interval; an interval shorter than the hop would restart it
    // before it completes.
    scene->schedule([bird](float) { bird->setAnimation(0, "hop", false); }, 3.0f, "birdHop");

    // Fireflies: warm dots in additive halos, drifting on their own paths.
    for (int i = 0; i < 24; ++i) {
        eng::Sprite* fly = disc(round, unit * (0.012f + 0.006f * static_cast<float>(i % 3)), {255, 196, 40});
        // The halo is a child of the fly and so is measured in the fly's texture units, where the
        // fly itself is 128 wide. 128 * 5 makes the halo five times the fly's diameter for each of
        // the three fly sizes, and (64, 64) is the fly's centre.
        eng::Sprite* halo = disc(glow, 128 * 5.0f, {255, 170, 40});
        halo->setBlendFunc(eng::BlendFunc::ADDITIVE);
        halo->setOpacity(150);
        halo->setPosition(64, 64);
        fly->addChild(halo, -1);
        // Scatters the flies without random numbers, so each run looks the same. 53 and 29 share
        // no factor with 100, so no two of the 24 flies get the same x or the same y: fly 1 is at
        // 0.527 w, 0.416 h and fly 2 at 0.104 w, 0.532 h.
        fly->setPosition(w * (0.05f + 0.9f * static_cast<float>((i * 53) % 100) / 100.0f),
                         h * (0.3f + 0.4f * static_cast<float>((i * 29) % 100) / 100.0f));
        eng::BezierConfig path{{unit * 0.1f, unit * 0.08f}, {-unit * 0.05f, unit * 0.12f}, {0, 0}};
        // Seven different durations, 2 s to 2.9 s, put the flies out of step although they share
        // one curve.
        fly->runAction(
            eng::RepeatForever::create(eng::BezierBy::create(2.0f + 0.15f * static_cast<float>(i % 7), path)));
        scene->addChild(fly);
    }

    // A panel: a nine-patch frame around a render texture that is redrawn
    // every frame with spinning shapes, clipped to its window.
    const eng::Size canvasSize(unit * 0.42f, unit * 0.28f);
    // The middle 16 × 16 of the 48 pixel panel is what stretches, leaving 16 pixel corners. The
    // rounding radius is 14, so the curves lie wholly inside those corners and are not distorted.
    eng::NinePatchSprite* frameSprite = eng::NinePatchSprite::createWithSpriteFrame(
        eng::SpriteFrame::createWithTexture(panel, eng::Rect(0, 0, 48, 48)), eng::Rect(16, 16, 16, 16));
    // Larger than the canvas by 0.04 unit each way and centred on the same point, which leaves an
    // even border of 0.02 unit around it.
    frameSprite->setContentSize({canvasSize.width + unit * 0.04f, canvasSize.height + unit * 0.04f});
    frameSprite->setColor({250, 250, 255});
    frameSprite->setOpacity(230);
    frameSprite->setPosition(w * 0.76f, h * 0.55f);
    scene->addChild(frameSprite);
    // At least a pixel each way: a render target of none cannot be made.
    auto* canvas = eng::RenderTexture::create(std::max(1, static_cast<int>(canvasSize.width)),
                                              std::max(1, static_cast<int>(canvasSize.height)));
    canvas->setPosition(w * 0.76f, h * 0.55f);
    scene->addChild(canvas);
    // Drawn only into the canvas: invisible except while it is drawn there.
    eng::Node* canvasContent = eng::Node::create();
    canvasContent->setVisible(false);
    // Being a child of the scene keeps the content alive for the callback below, which holds a
    // plain pointer to it.
    scene->addChild(canvasContent);
    eng::LayerGradient* night =
        eng::LayerGradient::create(eng::Color4B(30, 40, 90, 255), eng::Color4B(90, 60, 120, 255));
    night->setContentSize(canvasSize);
    canvasContent->addChild(night);
    for (int i = 0; i < 5; ++i) {
        eng::Sprite* star = eng::Sprite::createWithTexture(panel);
        star->setScale(unit * 0.05f / 48.0f);
        // The green value runs from 180 to 240 over the five stars. A sixth would reach 255, the
        // largest a byte holds; a seventh would wrap round.
        star->setColor({255, static_cast<std::uint8_t>(180 + 15 * i), 120});
        star->setPosition(canvasSize.width * (0.15f + 0.17f * static_cast<float>(i)), canvasSize.height * 0.5f);
        star->runAction(eng::RepeatForever::create(eng::RotateBy::create(1.5f + 0.3f * static_cast<float>(i), 360)));
        canvasContent->addChild(star);
    }
    eng::Label* canvasLabel = eng::Label::createWithSystemFont("render texture", "sans-serif", unit * 0.035f);
    canvasLabel->setPosition(canvasSize.width * 0.5f, canvasSize.height * 0.18f);
    canvasContent->addChild(canvasLabel);
    scene->schedule(
        [canvas, canvasContent](float) {
            // The order matters: what is visited between beginWithClear() and end() goes into the
            // canvas. The content is made visible just for that visit and hidden again at once, so
            // the scene's own pass does not draw it a second time over the window.
            canvas->beginWithClear(0, 0, 0, 1);
            canvasContent->setVisible(true);
            canvasContent->visit();
            canvasContent->setVisible(false);
            canvas->end();
        },
        "drawCanvas");

    // A title with an outline.
    const std::string font = eng::FileUtils::getInstance()->isFileExist("fonts/font.ttf")
                                 ? "fonts/font.ttf"
                                 : eng::FontFace::findSystemFontFile("sans-serif");
    eng::Label* title = eng::Label::createWithTTF("Velmora", font, unit * 0.12f);
    title->setTextColor(eng::Color4B(255, 250, 235, 255));
    // At least 2, so that the outline survives in small windows: a unit of 100 would give 1.2, cut
    // to 1.
    title->enableOutline(eng::Color4B(90, 50, 120, 255), std::max(2, static_cast<int>(unit * 0.012f)));
    title->setPosition(w * 0.5f, h * 0.9f);
    scene->addChild(title);
    eng::Label* subtitle = eng::Label::createWithTTF("engine demo", font, unit * 0.045f);
    subtitle->setTextColor(eng::Color4B(70, 40, 100, 255));
    subtitle->setPosition(w * 0.5f, h * 0.9f - unit * 0.1f);
    scene->addChild(subtitle);

    // A clipped strip of scrolling stripes along the bottom.
    eng::ClippingRectangleNode* clip = eng::ClippingRectangleNode::create(eng::Rect(0, 0, w * 0.5f, h * 0.04f));
    // The strip is half the window wide, so starting at a quarter centres it. The clipping
    // rectangle starts at the node's own origin and goes where the node goes.
    clip->setPosition(w * 0.25f, h * 0.03f);
    scene->addChild(clip);
    eng::Node* stripes = eng::Node::create();
    for (int i = 0; i < 40; ++i) {
        eng::Sprite* stripe = eng::Sprite::createWithTexture(panel);
        stripe->setScale(h * 0.03f / 48.0f);
        stripe->setColor(i % 2 ? eng::Color3B{250, 220, 120} : eng::Color3B{240, 140, 90});
        stripe->setPosition(static_cast<float>(i) * h * 0.04f, h * 0.02f);
        stripes->addChild(stripe);
    }
    // In 4 s the stripes move left by 0.8 h, which is 20 steps of their 0.04 h spacing, then jump
    // back in no time. Stripe 20 has then reached the place where stripe 0 began, and 20 being
    // even, it has the same colour. A distance of an odd number of steps would swap the colours at
    // each jump.
    stripes->runAction(eng::RepeatForever::create(
        eng::Sequence::create(eng::MoveBy::create(4.0f, {-h * 0.8f, 0}), eng::MoveBy::create(0.0f, {h * 0.8f, 0}))));
    clip->addChild(stripes);

    app.runWithScene(scene);
    return true;
}

// Stops the animation while the application is in the background; the foreground callback below is
// its counterpart, and without it the scene would stay frozen on return.
void EngineDemo::applicationDidEnterBackground() { eng::Application::getInstance().stopAnimation(); }

void EngineDemo::applicationWillEnterForeground() { eng::Application::getInstance().startAnimation(); }

} // namespace shell
