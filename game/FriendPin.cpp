/*
 * Makes a pin from a shadow, a picture and two labels on a wobbling content node, and keeps one
 * picture sprite per player id in the shared cache. init() takes the picture from cacheImage(),
 * which decodes it or falls back to a stock image, and shows it through a sprite of its own. The
 * distance label stays empty until updateDistance() is called.
 */
#include "game/FriendPin.h"

#include <cstdint>
#include <memory>
#include <vector>

#include "core/Cache.h"
#include "core/Util.h"
#include "engine/io/Base64.h"
#include "engine/render/Texture2D.h"
#include "engine/sprite/Sprite.h"
#include "engine/text/Label.h"
#include "kel/Globals.h"
#include "kel/SceneGraph.h"
#include "kel/StringUtils.h"
#include "kel/TweenNode.h"
#include "services/GameServices.h"

namespace {

// A sprite of the picture, or null when the data does not describe one.
eng::Sprite* decodePicture(const std::string& base64, int width, int height) {
    // Checked before the sizes are multiplied, which bounds a picture to 512 × 512 × 4 = 1,048,576
    // bytes.
    if (base64.empty() || width < 1 || height < 1 || width > FriendPin::MAX_IMAGE_SIDE ||
        height > FriendPin::MAX_IMAGE_SIDE) {
        return nullptr;
    }
    const std::size_t bytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
    std::vector<std::uint8_t> pixels;
    // The count must match exactly, because the texture takes its width and height from the caller
    // and not from the data.
    if (!eng::base64Decode(base64, pixels) || pixels.size() != bytes) return nullptr;
    auto* texture = new eng::Texture2D();
    eng::Sprite* sprite = nullptr;
    if (texture->initWithData(pixels.data(), pixels.size(), eng::Texture2D::PixelFormat::RGBA8888, width, height)) {
        sprite = eng::Sprite::createWithTexture(texture);
    }
    // Gives up the reference from new; the sprite holds its own, and without a sprite the texture
    // is freed here.
    texture->release();
    return sprite;
}

// In the system font, which shows names in scripts the game's font lacks.
eng::Label* createPinLabel(const std::string& text, float fontSize, float w, float x, float y) {
    eng::Label* label = eng::Label::createWithSystemFont(text, "", fontSize);
    label->enableOutline(eng::Color4B(64, 64, 64, 128), static_cast<int>(0.065f * w));
    // Anchored at the right edge, so both labels end at the same x and longer text grows to the
    // left.
    label->setAnchorPoint({1.0f, 0.5f});
    label->setPosition(x, y);
    return label;
}

} // namespace

eng::Sprite* FriendPin::cacheImage(const std::string& playerId, const std::string& base64ImageData, int imageWidth,
                                   int imageHeight) {
    PlayerImages* images = Cache::get<PlayerImages>(GameServices::PLAYER_IMAGES_CACHE_KEY);
    if (!images) {
        auto made = std::make_unique<PlayerImages>();
        images = made.get();
        // The move hands over ownership but not the object's address, so images stays valid below.
        Cache::put(GameServices::PLAYER_IMAGES_CACHE_KEY, std::move(made));
    }
    const auto cached = images->sprites.find(playerId);
    if (cached != images->sprites.end()) return cached->second;

    eng::Sprite* sprite = decodePicture(base64ImageData, imageWidth, imageHeight);
    if (!sprite) sprite = eng::Sprite::createWithSpriteFrameName("player_fallback_image");
    // The map holds plain pointers, so this reference keeps the autoreleased sprite alive for
    // later calls.
    sprite->retain();
    images->sprites[playerId] = sprite;
    return sprite;
}

FriendPin* FriendPin::create(const std::string& playerId, const std::string& playerName,
                             const std::string& base64ImageData, int imageWidth, int imageHeight, int distance) {
    return eng::createAutoreleased<FriendPin>(playerId, playerName, base64ImageData, imageWidth, imageHeight, distance);
}

bool FriendPin::init(const std::string& playerId, const std::string& playerName, const std::string& base64ImageData,
                     int imageWidth, int imageHeight, int distance) {
    if (!eng::Node::init()) return false;
    const float w = static_cast<float>(UI_UNIT) * 2.5f;
    _distance = distance;
    _content = kel::TweenNode::create();
    _content->setCascadeOpacityEnabled(true);
    addChild(_content);

    eng::Sprite* shadow = eng::Sprite::createWithSpriteFrameName("player_image_shadow");
    shadow->setScale(kel::scaleToWidth(shadow, w));
    _content->addChild(shadow);

    eng::Sprite* cached = cacheImage(playerId, base64ImageData, imageWidth, imageHeight);
    // A node can have only one parent, so the cached sprite is not added itself; each pin gets a
    // new one on the same texture. The rectangle and the rotation flag are needed for the fallback
    // picture, which may be a part of an atlas.
    _picture =
        eng::Sprite::createWithTexture(cached->getTexture(), cached->getTextureRect(), cached->isTextureRectRotated());
    _picture->setScale(kel::scaleToWidth(_picture, 0.72f * w));
    _content->addChild(_picture);

    _nameLabel = createPinLabel(playerName, 0.28f * w, w, 0.35f * w, -0.65f * w);
    _content->addChild(_nameLabel);
    _distanceLabel = createPinLabel("", 0.3f * w, w, _nameLabel->getPositionX(), -0.95f * w);
    _content->addChild(_distanceLabel);

    Util::bindWobbleAnimation(_content, 1.0f, 0.975f);
    // Set here and on the content, so that a fade of the pin reaches the picture and the labels.
    // Whoever shows the pin must both make it visible and raise its opacity from 0.
    setCascadeOpacityEnabled(true);
    setVisible(false);
    setOpacity(0);
    return true;
}

void FriendPin::updateDistance(int passedMeters) {
    // For a friend at 500 m and 380 m passed this shows "120m". The difference is not clamped and
    // turns negative once the friend is passed.
    _distanceLabel->setString(kel::intToString(_distance - passedMeters) + "m");
}
