// Frame animations: which frame shows when, loops, and restoring the frame.

#include "support/RenderFixture.h"

#include "engine/render/Texture2D.h"
#include "engine/scene/Scene.h"
#include "engine/sprite/Animation.h"
#include "engine/sprite/Sprite.h"
#include "engine/sprite/SpriteFrame.h"
#include "support/TestEnv.h"

using namespace eng;
using namespace render_test;

// Steps the animation clock by fixed amounts and asks a sprite which of four sheet frames it
// displays. SetUp cuts the frames and puts the sprite in the scene; each test then runs an Animate
// on it, steps time and reads the result through shown(). The first step of 0 starts the action,
// so the later steps count from its beginning.
class AnimateTest : public RenderTest {
protected:
    void SetUp() override {
        RenderTest::SetUp();
        Texture2D* page =
            makeTexture(16, 4, [](int x, int) { return Color4B(static_cast<std::uint8_t>(x * 16), 0, 0, 255); });
        for (int i = 0; i < 4; ++i) frames.push_back(SpriteFrame::createWithTexture(page, Rect(i * 4.f, 0, 4, 4)));
        // No animation here plays frame 3, so a restored frame can be told from a played one.
        sprite = Sprite::createWithSpriteFrame(frames[3]);
        // The member is a plain pointer; this reference keeps it valid until TearDown releases it.
        sprite->retain();
        scene()->addChild(sprite);
    }
    int shown() const {
        for (std::size_t i = 0; i < frames.size(); ++i) {
            if (sprite->isFrameDisplayed(frames[i].get())) return static_cast<int>(i);
        }
        return -1;
    }
    std::vector<RefPtr<SpriteFrame>> frames; // held: stepping a frame drains the autorelease pool
    Sprite* sprite = nullptr;
    void TearDown() override {
        sprite->release();
        RenderTest::TearDown();
    }
};

TEST_F(AnimateTest, ShowsEachFrameForItsDelayAndLoops) {
    Animation* animation =
        Animation::createWithSpriteFrames({frames[0].get(), frames[1].get(), frames[2].get()}, 0.1f, 2);
    Animate* animate = Animate::create(animation);
    EXPECT_FLOAT_EQ(animate->getDuration(), 0.6f);
    sprite->runAction(animate);
    struct Step {
        float dt;
        int frame;
    };
    // The starting step shows the first frame.
    const Step steps[] = {{0.0f, 0}, {0.05f, 0}, {0.06f, 1}, {0.1f, 2}, {0.1f, 0}, {0.1f, 1}, {0.1f, 2}, {0.1f, 2}};
    // The times add up to 0, 0.05, 0.11, 0.21, 0.31, 0.41, 0.51 and 0.61: the second loop begins
    // past 0.3, and the last step passes the end at 0.6 with frame 2 still showing.
    for (const Step& s : steps) {
        testing_support::stepFrame(s.dt);
        EXPECT_EQ(shown(), s.frame);
    }
    EXPECT_EQ(sprite->getNumberOfRunningActions(), 0u);
}

TEST_F(AnimateTest, UnitsLengthenAFrame) {
    Animation* animation = Animation::createWithSpriteFrames({}, 0.1f);
    // Three units of 0.1 s hold frame 0 until 0.3, so it shows at 0.25 and is gone at 0.35.
    animation->addSpriteFrame(frames[0], 3);
    animation->addSpriteFrame(frames[1], 1);
    sprite->runAction(Animate::create(animation));
    testing_support::stepFrame(0);
    testing_support::stepFrame(0.25f);
    EXPECT_EQ(shown(), 0);
    testing_support::stepFrame(0.1f);
    EXPECT_EQ(shown(), 1);
}

TEST_F(AnimateTest, RestoresTheOriginalFrameWhenAsked) {
    Animation* animation = Animation::createWithSpriteFrames({frames[0].get(), frames[1].get()}, 0.1f);
    animation->setRestoreOriginalFrame(true);
    sprite->runAction(Animate::create(animation));
    testing_support::stepFrame(0);
    EXPECT_EQ(shown(), 0);
    // Two frames end at 0.2 s, so this step finishes the action and brings frame 3 back.
    testing_support::stepFrame(0.3f);
    EXPECT_EQ(shown(), 3);
}
