// Drawing skeletons: regions where their bones put them (rotated regions
// upright), mirroring by a negative x scale, colour and opacity multiplied
// in, one batch per page, and atlas problems.

#include "support/RenderFixture.h"

#include <filesystem>

#include "TinySkeleton.h"
#include "engine/io/FileUtils.h"
#include "engine/render/Renderer.h"
#include "engine/render/Texture2D.h"
#include "engine/render/TextureCache.h"
#include "engine/scene/Scene.h"
#include "engine/skeleton/SkeletonAnimation.h"
#include "engine/skeleton/SkeletonJson.h"
#include "engine/sprite/SpriteFrameCache.h"

using namespace eng;
using namespace render_test;

// The tiny skeleton at (128, 128), four pixels per unit: the body covers
// 96..160 on both axes, the hand's 16 × 16 pixels are centred on (208, 128).
class SkeletonDraw : public RenderTest {
protected:
    // The base fixture is set up first; the files then go into its directory, where show() finds
    // them by bare name.
    void SetUp() override {
        RenderTest::SetUp();
        tiny_skeleton::writeFiles(dir());
    }
    // Reads the files anew and adds one more node beside those already in the scene. Nearest
    // filtering keeps colours unmixed at the region edges, which the exact pixel comparisons need
    // at four times the size. The page can be absent when the atlas is broken, hence the check.
    SkeletonAnimation* show(const std::string& json = "tiny.json", const std::string& atlas = "tiny.atlas") {
        SkeletonAnimation* node = SkeletonAnimation::createWithData(SkeletonJson::readFile(json, atlas));
        if (Texture2D* page = TextureCache::getInstance()->getTextureForKey("tiny.png")) {
            page->setTexParameters({TEX_NEAREST, TEX_NEAREST, TEX_CLAMP_TO_EDGE, TEX_CLAMP_TO_EDGE});
        }
        node->setPosition(128, 128);
        node->setScale(4);
        scene()->addChild(node);
        return node;
    }
};

TEST_F(SkeletonDraw, RegionsAreDrawnWhereTheirBonesAre) {
    SkeletonAnimation* node = show();
    drawFrame();
    EXPECT_EQ(readPixel(100, 100), RED_PX);
    EXPECT_EQ(readPixel(155, 155), RED_PX);
    // The body ends at 160, so 163 is just outside it, and 185 lies in the gap before the hand,
    // which begins near 200.
    EXPECT_EQ(readPixel(163, 128), BLACK_PX) << "the 8-pixel region is stretched to its 16 units, no further";
    EXPECT_EQ(readPixel(208, 128), GREEN_PX);
    EXPECT_EQ(readPixel(185, 128), BLACK_PX);

    node->setAnimation(0, "bow", false);
    // One step to the end of bow. The arm's origin is then (0, 20), which at four pixels per unit
    // is 128 + 80 = 208 in y.
    node->update(1);
    drawFrame();
    EXPECT_EQ(readPixel(128, 208), GREEN_PX) << "the hand follows the root's turn";
    EXPECT_EQ(readPixel(208, 128), BLACK_PX);
}

TEST_F(SkeletonDraw, ARegionStoredRotatedInThePageShowsUpright) {
    SkeletonAnimation* node = show();
    node->setAnimation(0, "wave", false);
    // At 0.6 s the hand shows hand_open. The first point is (-5, -4) from the centre; turned back
    // by 10° it is about (-5.6, -3.1), inside the lower left quarter of a region reaching 8 to
    // each side and 4 up and down.
    node->update(0.6f);
    drawFrame();
    // hand_open: 16 × 8 pixels turned 10°, left half blue, right half white;
    // its lower left and upper right quarters tell it from a page read sideways.
    EXPECT_EQ(readPixel(203, 124), BLUE_PX);
    EXPECT_EQ(readPixel(212, 131), WHITE_PX);
    EXPECT_EQ(readPixel(208, 136), BLACK_PX) << "only 8 pixels high";
}

TEST_F(SkeletonDraw, ANegativeXScaleMirrorsTheSkeleton) {
    SkeletonAnimation* node = show();
    // The hand moves from 128 + 80 to 128 - 80 = 48. The body is centred on the node and stays
    // red, which also shows that quads whose winding is reversed by the mirroring are still drawn.
    node->setScaleX(-4);
    drawFrame();
    EXPECT_EQ(readPixel(48, 128), GREEN_PX);
    EXPECT_EQ(readPixel(208, 128), BLACK_PX);
    EXPECT_EQ(readPixel(128, 128), RED_PX);
}

TEST_F(SkeletonDraw, NodeColourOpacityAndSlotColourMultiply) {
    struct Case {
        const char* label;
        Color3B color;
        std::uint8_t opacity;
        float waveTime; // < 0: no animation
        int red;        // expected red channel over black
    };
    // Each factor is about one half. The tint or the opacity alone gives 128. The slot colour at
    // 0.5 s halves both red and alpha, so 255 / 4 is about 64; with all three there are four
    // halvings, 255 / 16, about 16.
    for (const Case& c :
         {Case{"tint", {128, 255, 255}, 255, -1, 128}, Case{"opacity", {255, 255, 255}, 128, -1, 128},
          Case{"slot colour", {255, 255, 255}, 255, 0.5f, 64}, Case{"all three", {128, 255, 255}, 128, 0.5f, 16}}) {
        // The skeleton of the case before would otherwise show through the half transparent one.
        scene()->removeAllChildren();
        SkeletonAnimation* node = show();
        node->setColor(c.color);
        node->setOpacity(c.opacity);
        if (c.waveTime >= 0) {
            node->setAnimation(0, "wave", false);
            node->update(c.waveTime);
        }
        drawFrame();
        const Rgba p = readPixel(128, 128);
        // The margin allows for rounding in 8-bit channels.
        EXPECT_NEAR(p.r, c.red, 3) << c.label << ": " << p;
        EXPECT_LE(p.g, 3) << c.label;
    }
}

TEST_F(SkeletonDraw, ASkeletonOnOnePageIsOneDrawCallAndSkeletonsOnTheSameDataBatch) {
    show();
    drawFrame();
    // Two quads are the body and the hand. The counts are per frame: the second frame gives 4, not
    // 6.
    EXPECT_EQ(renderer().getQuads(), 2u);
    EXPECT_EQ(renderer().getDrawCalls(), 1u);
    // The second skeleton draws from the same page texture, so its quads join the first one's
    // batch.
    show()->setPosition(60, 60);
    drawFrame();
    EXPECT_EQ(renderer().getQuads(), 4u);
    EXPECT_EQ(renderer().getDrawCalls(), 1u);

    SkeletonAnimation* hidden = show();
    hidden->setAnimation(0, "wave", false);
    // Past the end of wave at 1 s the hand has no attachment and the body's alpha is 0. The third
    // skeleton therefore adds nothing to the 4 quads of the other two.
    hidden->update(1.5f);
    drawFrame();
    EXPECT_EQ(renderer().getQuads(), 4u) << "a hidden slot and a transparent one draw nothing";
}

TEST_F(SkeletonDraw, ThePageIsCachedUnderTheAtlasFolder) {
    const std::string folder = dir() + "graphics/q9/";
    std::filesystem::create_directories(folder);
    tiny_skeleton::writeFiles(folder);
    SkeletonData* data = SkeletonJson::readFile("graphics/q9/tiny.json", "graphics/q9/tiny.atlas");
    EXPECT_FALSE(data->isEmpty());
    // The key carries the atlas's folder, so pages of the same name in different folders stay
    // apart.
    Texture2D* page = TextureCache::getInstance()->getTextureForKey("graphics/q9/tiny.png");
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(data->slots[0].attachments[0].frame->getTexture(), page);
    EXPECT_EQ(SpriteFrameCache::getInstance()->getSpriteFrameByName("body"), nullptr)
        << "an atlas keeps its frames out of the frame cache";
}

TEST_F(SkeletonDraw, ARegionMissingFromTheAtlasIsReportedAndTheRestDraws) {
    std::string json = tiny_skeleton::json();
    // The 10 characters replaced are exactly the hand's empty object with its name. Should the
    // fixture's text no longer contain them, replace throws on npos instead of testing an
    // unchanged file.
    json.replace(json.find("\"hand\": {}"), 10, "\"hand\": {\"region\": \"nope\"}");
    ASSERT_TRUE(FileUtils::getInstance()->writeStringToFile(json, dir() + "noregion.json"));
    ::testing::internal::CaptureStderr();
    show("noregion.json");
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("tiny.atlas: nope"), std::string::npos) << err;
    drawFrame();
    EXPECT_EQ(readPixel(128, 128), RED_PX);
    EXPECT_EQ(readPixel(208, 128), BLACK_PX);
    // The attachment without a region adds no quad at all, and the body is not affected.
    EXPECT_EQ(renderer().getQuads(), 1u);
}

TEST_F(SkeletonDraw, ABrokenAtlasGivesAMessageAndASkeletonThatDrawsNothing) {
    ASSERT_TRUE(FileUtils::getInstance()->writeStringToFile("<plist><dict><key>frames", dir() + "broken_draw.atlas"));
    ::testing::internal::CaptureStderr();
    // The node is still created and can be added, updated and drawn like any other.
    SkeletonAnimation* node = show("tiny.json", "broken_draw.atlas");
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("broken_draw.atlas"), std::string::npos) << err;
    node->update(0.1f);
    drawFrame();
    EXPECT_EQ(renderer().getQuads(), 0u);
    EXPECT_EQ(readPixel(128, 128), BLACK_PX);
}
