#include "shell/demo/EngineDemo.h"

#include <cmath>
#include <vector>

#include "engine/action/ActionEase.h"
#include "engine/action/ActionInterval.h"
#include "engine/app/Application.h"
#include "engine/io/FileUtils.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Texture2D.h"
#include "engine/scene/Scene.h"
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
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(size * size * 4));
    const float half = size * 0.5f;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            // Distance outside a rounded square (corner = half: a disc).
            const float dx = std::max(0.0f, std::abs(x + 0.5f - half) - (half - corner));
            const float dy = std::max(0.0f, std::abs(y + 0.5f - half) - (half - corner));
            const float d = std::sqrt(dx * dx + dy * dy) - corner;
            const float alpha = std::clamp(0.5f - d, 0.0f, 1.0f);
            std::uint8_t* p = &pixels[static_cast<std::size_t>((y * size + x) * 4)];
            p[0] = p[1] = p[2] = 255;
            p[3] = static_cast<std::uint8_t>(alpha * 255);
        }
    }
    auto* texture = new eng::Texture2D();
    texture->initWithData(pixels.data(), pixels.size(), eng::Texture2D::PixelFormat::RGBA8888, size, size);
    texture->autorelease();
    return texture;
}

// A soft glow: alpha falls off smoothly from the centre.
eng::Texture2D* makeGlow(int size) {
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(size * size * 4));
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const float dx = (x + 0.5f) / size * 2 - 1, dy = (y + 0.5f) / size * 2 - 1;
            const float falloff = std::max(0.0f, 1.0f - std::sqrt(dx * dx + dy * dy));
            std::uint8_t* p = &pixels[static_cast<std::size_t>((y * size + x) * 4)];
            p[0] = p[1] = p[2] = 255;
            p[3] = static_cast<std::uint8_t>(falloff * falloff * 255);
        }
    }
    auto* texture = new eng::Texture2D();
    texture->initWithData(pixels.data(), pixels.size(), eng::Texture2D::PixelFormat::RGBA8888, size, size);
    texture->autorelease();
    return texture;
}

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
    shadow->setScaleY(shadow->getScaleX() * 0.25f);
    shadow->setOpacity(90);
    shadow->setPosition(0, -size * 0.48f);
    creature->addChild(shadow);
    eng::Node* body = eng::Node::create();
    creature->addChild(body);
    body->addChild(disc(round, size, {110, 70, 160}));
    eng::Sprite* belly = disc(round, size * 0.6f, {190, 160, 220});
    belly->setPosition(0, -size * 0.15f);
    body->addChild(belly);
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
    auto* up = eng::EaseSineInOut::create(eng::MoveBy::create(0.6f, {0, size * 0.12f}));
    auto* down = eng::EaseSineInOut::create(eng::MoveBy::create(0.6f, {0, -size * 0.12f}));
    body->runAction(eng::RepeatForever::create(eng::Sequence::create(up, down)));
    return creature;
}

} // namespace

bool EngineDemo::applicationDidFinishLaunching() {
    eng::Application& app = eng::Application::getInstance();
    if (!app.getView() && !app.createView("Velmora")) return false;
    const eng::Size frame = app.getView()->getFrameSize();
    app.setDesignResolutionSize(frame.width, frame.height, eng::ResolutionPolicy::SHOW_ALL);
    const float w = frame.width, h = frame.height, unit = std::min(w, h);

    eng::Scene* scene = eng::Scene::create();
    eng::Texture2D* round = makeShape(128, 64);
    eng::Texture2D* panel = makeShape(48, 14);
    eng::Texture2D* glow = makeGlow(64);

    // Sky: a vertical gradient, the sun, two rows of rounded hills.
    eng::LayerGradient* sky = eng::LayerGradient::create(eng::Color4B(96, 170, 240, 255), eng::Color4B(226, 242, 255, 255));
    scene->addChild(sky);
    eng::Sprite* sun = disc(round, unit * 0.22f, {255, 236, 150});
    sun->setPosition(w * 0.18f, h * 0.78f);
    scene->addChild(sun);
    const eng::Color3B hillColors[2] = {{120, 190, 110}, {80, 160, 80}};
    for (int row = 0; row < 2; ++row) {
        for (int i = 0; i < 7; ++i) {
            const float size = unit * (row == 0 ? 0.7f : 0.9f) * (0.8f + 0.25f * static_cast<float>((i * 37 % 5)) / 4.0f);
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
    auto* right = eng::EaseSineInOut::create(eng::MoveBy::create(3.0f, {w * 0.35f, 0}));
    auto* left = eng::EaseSineInOut::create(eng::MoveBy::create(3.0f, {-w * 0.35f, 0}));
    creature->runAction(eng::RepeatForever::create(eng::Sequence::create(right, left)));
    scene->addChild(creature);

    // Fireflies: warm dots in additive halos, drifting on their own paths.
    for (int i = 0; i < 24; ++i) {
        eng::Sprite* fly = disc(round, unit * (0.012f + 0.006f * static_cast<float>(i % 3)), {255, 196, 40});
        eng::Sprite* halo = disc(glow, 128 * 5.0f, {255, 170, 40});
        halo->setBlendFunc(eng::BlendFunc::ADDITIVE);
        halo->setOpacity(150);
        halo->setPosition(64, 64);
        fly->addChild(halo, -1);
        fly->setPosition(w * (0.05f + 0.9f * static_cast<float>((i * 53) % 100) / 100.0f),
                         h * (0.3f + 0.4f * static_cast<float>((i * 29) % 100) / 100.0f));
        eng::BezierConfig path{{unit * 0.1f, unit * 0.08f}, {-unit * 0.05f, unit * 0.12f}, {0, 0}};
        fly->runAction(eng::RepeatForever::create(eng::BezierBy::create(2.0f + 0.15f * static_cast<float>(i % 7), path)));
        scene->addChild(fly);
    }

    // A panel: a nine-patch frame around a render texture that is redrawn
    // every frame with spinning shapes, clipped to its window.
    const eng::Size canvasSize(unit * 0.42f, unit * 0.28f);
    eng::NinePatchSprite* frameSprite =
        eng::NinePatchSprite::createWithSpriteFrame(eng::SpriteFrame::createWithTexture(panel, eng::Rect(0, 0, 48, 48)),
                                                    eng::Rect(16, 16, 16, 16));
    frameSprite->setContentSize({canvasSize.width + unit * 0.04f, canvasSize.height + unit * 0.04f});
    frameSprite->setColor({250, 250, 255});
    frameSprite->setOpacity(230);
    frameSprite->setPosition(w * 0.76f, h * 0.55f);
    scene->addChild(frameSprite);
    auto* canvas = eng::RenderTexture::create(static_cast<int>(canvasSize.width), static_cast<int>(canvasSize.height));
    canvas->setPosition(w * 0.76f, h * 0.55f);
    scene->addChild(canvas);
    // Drawn only into the canvas: invisible except while it is drawn there.
    eng::Node* canvasContent = eng::Node::create();
    canvasContent->setVisible(false);
    scene->addChild(canvasContent);
    eng::LayerGradient* night = eng::LayerGradient::create(eng::Color4B(30, 40, 90, 255), eng::Color4B(90, 60, 120, 255));
    night->setContentSize(canvasSize);
    canvasContent->addChild(night);
    for (int i = 0; i < 5; ++i) {
        eng::Sprite* star = eng::Sprite::createWithTexture(panel);
        star->setScale(unit * 0.05f / 48.0f);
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
    title->enableOutline(eng::Color4B(90, 50, 120, 255), std::max(2, static_cast<int>(unit * 0.012f)));
    title->setPosition(w * 0.5f, h * 0.9f);
    scene->addChild(title);
    eng::Label* subtitle = eng::Label::createWithTTF("engine demo", font, unit * 0.045f);
    subtitle->setTextColor(eng::Color4B(70, 40, 100, 255));
    subtitle->setPosition(w * 0.5f, h * 0.9f - unit * 0.1f);
    scene->addChild(subtitle);

    // A clipped strip of scrolling stripes along the bottom.
    eng::ClippingRectangleNode* clip = eng::ClippingRectangleNode::create(eng::Rect(0, 0, w * 0.5f, h * 0.04f));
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
    stripes->runAction(eng::RepeatForever::create(eng::Sequence::create(
        eng::MoveBy::create(4.0f, {-h * 0.8f, 0}), eng::MoveBy::create(0.0f, {h * 0.8f, 0}))));
    clip->addChild(stripes);

    app.runWithScene(scene);
    return true;
}

void EngineDemo::applicationDidEnterBackground() { eng::Application::getInstance().stopAnimation(); }

void EngineDemo::applicationWillEnterForeground() { eng::Application::getInstance().startAnimation(); }

} // namespace shell
