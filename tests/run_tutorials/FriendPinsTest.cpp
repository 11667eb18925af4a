// Friend pins on the real run: the nearest friend ahead shows, slides in
// from under the pause button and fades away once passed; pictures are
// decoded once per player and refused when their data does not fit.

#include "run/RunFixture.h"

#include <cmath>

#include "core/Cache.h"
#include "engine/io/Base64.h"
#include "engine/render/Texture2D.h"
#include "engine/sprite/Sprite.h"
#include "engine/sprite/SpriteFrame.h"
#include "engine/sprite/SpriteFrameCache.h"
#include "engine/text/FontFace.h"
#include "engine/text/Label.h"
#include "game/FriendPin.h"
#include "game/Hud.h"
#include "kel/Button.h"
#include "services/GameServices.h"

namespace {

// Base64 of w × h pixels of one colour.
std::string picture(int w, int h, std::uint8_t red) {
    // All bytes start at 255 and only the first of every four is replaced, so green, blue and
    // alpha stay full. picture(3, 2, 10) encodes 24 bytes.
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(w) * h * 4, 255);
    for (std::size_t i = 0; i < pixels.size(); i += 4) pixels[i] = red;
    return eng::base64Encode(pixels);
}

class FriendPins : public RunTest {
protected:
    void SetUp() override {
        RunTest::SetUp();
        // Decoded pictures are kept in the cache, outside the scene, so those of an earlier test
        // could otherwise answer for the same player id.
        Cache::erase(GameServices::PLAYER_IMAGES_CACHE_KEY);
        scene = startRun();
        character = scene->getCharacter();
    }
    void TearDown() override {
        RunTest::TearDown();
        Cache::erase(GameServices::PLAYER_IMAGES_CACHE_KEY);
    }
    // A friend's message as the shell sends it.
    FriendPin* arrive(const std::string& id, int distance, const std::string& image = "", int w = 0, int h = 0) {
        // The pin is found as the last one in the scene's list. This counts on every message
        // adding a pin at the end, even for an id that has been seen before.
        GameServices::receiveFriendDistanceHighscore(id, "Name of " + id, image, w, h, distance);
        return scene->getFriendPins().back();
    }
    static bool isFallback(const eng::Sprite* sprite) {
        // Texture and rectangle are both compared, because several frames can share one texture. A
        // missing fallback frame gives false.
        const eng::SpriteFrame* fallback =
            eng::SpriteFrameCache::getInstance()->getSpriteFrameByName("player_fallback_image");
        return fallback && sprite->getTexture() == fallback->getTexture() &&
               sprite->getTextureRect() == fallback->getRect();
    }

    // What a pin's label reads at the passed distance: the metres left,
    // rounded, and "m".
    std::string metresLeft(int distance) const {
        // The passed distance is rounded before the subtraction: 300 with 120.4 passed reads 300 -
        // 120 = 180m.
        return std::to_string(distance - static_cast<int>(std::round(character->getPassedDistanceInMeters()))) + "m";
    }

    GameScene* scene = nullptr;
    Character* character = nullptr;
};

TEST_F(FriendPins, TheNearestFriendAheadShowsUntilPassedThenTheNext) {
    // The farther friend arrives first, so a choice by arrival would pick the wrong pin.
    FriendPin* far = arrive("far", 500);
    FriendPin* near = arrive("near", 300);
    EXPECT_EQ(far->getParent(), scene->getHudLayer());
    EXPECT_EQ(scene->getNearestFriendPin(), near) << "the smaller distance, whatever the order";
    character->setPassedDistanceInMeters(120.4f);
    step(40);
    EXPECT_TRUE(near->isVisible());
    EXPECT_EQ(near->getOpacity(), 255) << "faded in";
    EXPECT_FALSE(far->isVisible());
    EXPECT_EQ(near->getDistanceLabel()->getString(), metresLeft(300));
    EXPECT_LT(character->getPassedDistanceInMeters(), 130.0f);
    EXPECT_EQ(near->getNameLabel()->getString(), "Name of near");

    // Half a metre past the near friend, one frame is enough to move the choice on; the 40 after
    // it give both fades time to finish.
    character->setPassedDistanceInMeters(300.5f);
    step(1);
    EXPECT_EQ(scene->getNearestFriendPin(), far);
    step(40);
    EXPECT_FALSE(near->isVisible()) << "faded out and hidden";
    EXPECT_TRUE(far->isVisible());
    EXPECT_EQ(far->getOpacity(), 255);
    EXPECT_EQ(far->getDistanceLabel()->getString(), metresLeft(500));

    character->setPassedDistanceInMeters(501);
    step(40);
    EXPECT_EQ(scene->getNearestFriendPin(), nullptr);
    EXPECT_FALSE(far->isVisible());
    EXPECT_EQ(scene->getFriendPins().size(), 2u) << "passed pins stay until the run ends";
}

TEST_F(FriendPins, AFriendExactlyAtThePassedDistanceIsNotChosen) {
    // No frame is stepped in this test, so the passed distance stays exactly 300 and the choice
    // must already be right when a message arrives. The comparison is strict: 300 is not ahead,
    // 301 is.
    character->setPassedDistanceInMeters(300);
    arrive("at", 300);
    EXPECT_EQ(scene->getNearestFriendPin(), nullptr);
    FriendPin* ahead = arrive("ahead", 301);
    EXPECT_EQ(scene->getNearestFriendPin(), ahead);
    arrive("behind", 200);
    EXPECT_EQ(scene->getNearestFriendPin(), ahead) << "a friend already passed stays hidden";
}

TEST_F(FriendPins, EqualDistancesKeepTheFirstToArrive) {
    // The ids come out of alphabetical order, so neither the smallest id nor the latest message
    // would give the expected pin.
    FriendPin* first = arrive("b", 400);
    arrive("a", 400);
    arrive("c", 400);
    EXPECT_EQ(scene->getNearestFriendPin(), first);
}

TEST_F(FriendPins, AFarFriendWaitsUnderThePauseButtonAndSlidesInWhenItsSpotComesOnScreen) {
    const kel::Button* pause = scene->getHud()->getPauseButton();
    FriendPin* pin = arrive("far", 5000);
    step(2);
    EXPECT_FLOAT_EQ(pin->getPositionX(), pause->getPositionX());
    EXPECT_FLOAT_EQ(pin->getPositionY(), pause->getPositionY() - 2.7f * static_cast<float>(UI_UNIT));

    // Its spot a few metres ahead of the creature: on screen, right of it.
    character->setPassedDistanceInMeters(4997);
    step(1);
    const eng::Node* layer = character->getParent();
    // The pin sits in the HUD layer and the creature in a terrain layer, so its position goes to
    // world space and then through the canvas scale before the two can be compared.
    const float creatureX = layer->convertToWorldSpace(character->getPosition()).x * scene->getCanvasScaleFactor();
    // A twentieth of the canvas width, before scaling. With about 3 m left, the pin stands some 15
    // % of that width ahead of the creature, times the layer's and the canvas's scale.
    const float metre = static_cast<float>(scene->getCanvasWidth()) * 0.05f;
    EXPECT_LT(pin->getPositionX(), pause->getPositionX());
    EXPECT_GT(pin->getPositionX(), creatureX);
    EXPECT_NEAR(pin->getPositionX() - creatureX,
                (5000 - character->getPassedDistanceInMeters()) * metre * layer->getScale() *
                    scene->getCanvasScaleFactor(),
                1.0f);
}

// A friend's name may be in any script: the pin's font has a glyph for every
// letter of a Hebrew name, which the game's own font lacks, and of a Polish
// one.
TEST_F(FriendPins, ANameInAnotherScriptShowsEveryLetter) {
    for (const std::string name : {"שרה", "Łukasz"}) {
        GameServices::receiveFriendDistanceHighscore("far", name, "", 0, 0, 900);
        const eng::Label* label = scene->getFriendPins().back()->getNameLabel();
        ASSERT_EQ(label->getString(), name);
        const eng::FontFace* face = eng::FontFace::get(label->getFontFile(), 32);
        ASSERT_NE(face, nullptr) << "a font for the name: " << label->getFontFile();
        // The name is decoded first because these letters take two bytes each in UTF-8, and a
        // glyph belongs to a code point, not to a byte.
        for (char32_t c : eng::decodeUtf8(name)) EXPECT_TRUE(face->hasGlyph(c)) << "U+" << std::hex << int(c);
    }
}

TEST_F(FriendPins, APictureIsDecodedOnceAndASecondMessageKeepsIt) {
    FriendPin* first = arrive("ann", 900, picture(3, 2, 10), 3, 2);
    ASSERT_FALSE(isFallback(first->getPicture()));
    const eng::Texture2D* texture = first->getPicture()->getTexture();
    EXPECT_EQ(texture->getPixelsWide(), 3);
    EXPECT_EQ(texture->getPixelsHigh(), 2);
    // The picture is shown 0.72 × 2.5 = 1.8 UI units wide, although it has only 3 pixels across.
    const float w = static_cast<float>(UI_UNIT) * 2.5f;
    EXPECT_NEAR(first->getPicture()->getContentSize().width * first->getPicture()->getScale(), 0.72f * w, 1e-3f);

    FriendPin* second = arrive("ann", 950, picture(4, 4, 200), 4, 4);
    EXPECT_EQ(second->getPicture()->getTexture(), texture) << "the cached picture, not the new data";
    FriendPin* third = arrive("ann", 990);
    EXPECT_EQ(third->getPicture()->getTexture(), texture) << "later requests leave the data out";
    const auto* images = Cache::get<PlayerImages>(GameServices::PLAYER_IMAGES_CACHE_KEY);
    ASSERT_NE(images, nullptr);
    EXPECT_EQ(images->sprites.size(), 1u);
}

// width and height are what the message claims and need not fit the data; what only explains a
// failure.
struct BadPicture {
    const char* what;
    std::string base64;
    int width, height;
};

class BadPictures : public FriendPins, public ::testing::WithParamInterface<BadPicture> {};

TEST_P(BadPictures, GetTheFallbackPictureCachedLikeARealOne) {
    const BadPicture& c = GetParam();
    FriendPin* pin = arrive("bad", 700, c.base64, c.width, c.height);
    EXPECT_TRUE(isFallback(pin->getPicture())) << c.what;
    // A valid picture for the same id comes too late: the refusal is remembered under the id and
    // the new data is ignored.
    EXPECT_TRUE(isFallback(FriendPin::cacheImage("bad", picture(2, 2, 0), 2, 2))) << "cached as the fallback";
    step(40);
    EXPECT_EQ(scene->getNearestFriendPin(), pin) << "the friend still shows";
}

// Short offers 24 bytes where 3 × 3 × 4 = 36 are needed, long the reverse. Dropping one of 24
// characters leaves 23, no multiple of four. Two negative sides multiply to 4 pixels, which would
// match the data, so the product alone cannot decide. 65536 × 65536 wraps to 0 in 32 bits. Cases
// are named by index, since a test name may not hold spaces.
INSTANTIATE_TEST_SUITE_P(
    Data, BadPictures,
    ::testing::Values(BadPicture{"empty", "", 0, 0}, BadPicture{"short", picture(3, 2, 0), 3, 3},
                      BadPicture{"long", picture(3, 3, 0), 3, 2}, BadPicture{"not Base64", "not base64 at all!", 2, 2},
                      BadPicture{"broken Base64", picture(2, 2, 0).substr(1), 2, 2},
                      BadPicture{"no width", picture(2, 2, 0), 0, 8}, BadPicture{"negative", picture(2, 2, 0), -2, -2},
                      BadPicture{"too wide", picture(513, 1, 0), 513, 1},
                      BadPicture{"a size that overflows", picture(1, 1, 0), 65536, 65536}),
    [](const ::testing::TestParamInfo<BadPicture>& param) { return "case" + std::to_string(param.index); });

TEST_F(FriendPins, TheLargestPictureIsTaken) {
    // 512 is the largest side taken, one below the refused 513; the data is 512 × 512 × 4 =
    // 1,048,576 bytes.
    FriendPin* pin = arrive("big", 700, picture(512, 512, 90), 512, 512);
    EXPECT_FALSE(isFallback(pin->getPicture()));
    EXPECT_EQ(pin->getPicture()->getTexture()->getPixelsWide(), 512);
}

} // namespace
