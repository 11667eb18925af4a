/*
 * Shows a button marker that bounces endlessly, while show and hide fade the same sprite under a
 * tag, so bounce and fade run side by side.
 */
#include "menu/InfoMarker.h"

#include "engine/action/ActionEase.h"
#include "engine/action/ActionInterval.h"
#include "engine/sprite/Sprite.h"
#include "kel/Globals.h"
#include "kel/SceneGraph.h"

InfoMarker* InfoMarker::create() { return eng::createAutoreleased<InfoMarker>(); }

bool InfoMarker::init() {
    if (!eng::Node::init()) return false;
    _sprite = eng::Sprite::createWithSpriteFrameName("button_marker");
    const eng::Size size = _sprite->getContentSize();
    // A frame 140 wide on a screen 1000 wide gives 70 / 140 = 0.5, so the first squash is 0.6 by
    // 0.4. A frame of no width keeps 1 and avoids a division by zero.
    const float x = size.width > 0 ? 0.07f * static_cast<float>(SCREEN_WIDTH) / size.width : 1.0f;
    const float hop = 0.01f * static_cast<float>(SCREEN_WIDTH);
    _sprite->setAnchorPoint({0.5f, 0});
    _sprite->setScale(1.2f * x, 0.8f * x);
    addChild(_sprite);
    setContentSize(size * x);
    // The shop's items fade their markers with the info layer.
    setCascadeOpacityEnabled(true);

    // Squash, hop up while stretching back, come down stretched, land.
    auto* stretch = eng::EaseSineIn::create(eng::ScaleTo::create(0.25f, 0.9f * x, 1.1f * x));
    auto* up = eng::Spawn::create(eng::EaseSineOut::create(eng::MoveBy::create(0.4f, eng::Vec2(0, hop))),
                                  eng::EaseSineOut::create(eng::ScaleTo::create(0.4f, x)));
    // MoveTo ends on exactly 0, so rounding from the upward MoveBy cannot add up over the rounds.
    auto* down = eng::Spawn::create(eng::EaseSineIn::create(eng::MoveTo::create(0.4f, eng::Vec2(0, 0))),
                                    eng::EaseSineIn::create(eng::ScaleTo::create(0.4f, 0.9f * x, 1.1f * x)));
    // Ends on the scale init starts with, so the loop closes without a jump.
    auto* land = eng::EaseSineOut::create(eng::ScaleTo::create(0.25f, 1.2f * x, 0.8f * x));
    _sprite->runAction(eng::RepeatForever::create(eng::Sequence::create(stretch, up, down, land)));
    return true;
}

void InfoMarker::show(bool animated) {
    _shown = true;
    _fadeTo(255, animated);
}

void InfoMarker::hide(bool animated) {
    _shown = false;
    _fadeTo(0, animated);
}

void InfoMarker::_fadeTo(std::uint8_t opacity, bool animated) {
    if (animated) {
        kel::replaceAction(_sprite, 0, eng::FadeTo::create(0.2f, opacity));
    } else {
        // Without this an unfinished fade would overwrite the opacity set below.
        _sprite->stopActionByTag(0);
        _sprite->setOpacity(opacity);
    }
}
