/*
 * Turns wanted sizes into node scales and assembles labels, pictures and buttons from them. Text
 * and pictures are measured after creation and scaled to the size asked for, so callers need not
 * know the font's or frame's own size. A button wraps content that already exists, such as a node
 * from spriteContent.
 */
#include "menu/MenuUi.h"

#include "core/Util.h"
#include "engine/sprite/Sprite.h"
#include "kel/Globals.h"
#include "kel/TweenNode.h"
#include "ui/Popup.h"

// Looks up with find, so a missing key adds nothing to LOCALE; the static string keeps the
// returned reference valid.
const std::string& MenuUi::text(const std::string& key) {
    static const std::string NONE;
    const auto found = LOCALE.find(key);
    return found == LOCALE.end() ? NONE : found->second;
}

// A size of 0 or less gives 1 instead of a division by zero; target 50 over size 200 gives 0.25.
float MenuUi::scaleTo(float target, float size) { return size > 0 ? target / size : 1.0f; }

FastLabel* MenuUi::label(const std::string& content, FastLabel::FontResolution resolution,
                         FastLabel::OutlineSize outline, float size) {
    FastLabel* label = FastLabel::create(content, FONT, resolution, outline);
    label->setScale(scaleTo(size, label->getFontSize()));
    return label;
}

FastLabel* MenuUi::cardText(Popup* popup, const std::string& content, float size, float y) {
    FastLabel* text = label(content, FastLabel::LOW, FastLabel::NONE, size);
    text->setAlignment(FastLabel::CENTER);
    text->setTextColor(ink());
    text->setPositionY(y);
    popup->addChild(text);
    popup->keepClearOfCloseButton(text);
    return text;
}

kel::Button::PressBehaviour MenuUi::scaleBehaviour(float scale) {
    kel::Button::PressBehaviour behaviour;
    behaviour.type = kel::Button::PressBehaviour::SCALE;
    behaviour.duration = 0.1f;
    behaviour.scale = scale;
    return behaviour;
}

kel::TweenNode* MenuUi::spriteContent(const std::string& frame, float width, float wobble, eng::Sprite** sprite) {
    kel::TweenNode* content = kel::TweenNode::create();
    content->setCascadeOpacityEnabled(true);
    eng::Sprite* picture = eng::Sprite::createWithSpriteFrameName(frame);
    picture->setScale(scaleTo(width, picture->getContentSize().width));
    content->addChild(picture);
    // Scaling leaves the picture's own content size unchanged, so it is multiplied in here: a 200
    // by 100 frame at width 50 makes the content 50 by 25.
    content->setContentSize(picture->getContentSize() * picture->getScale());
    if (wobble > 0) Util::bindWobbleAnimation(content, 2, wobble);
    if (sprite) *sprite = picture;
    return content;
}

kel::Button* MenuUi::button(const kel::Button::Callback& callback, eng::Node* content, float pressedScale,
                            std::int32_t priority, const std::string& automationName) {
    kel::Button* made = kel::Button::create(callback, content, scaleBehaviour(pressedScale), priority);
    made->setAutomationName(automationName);
    return made;
}
