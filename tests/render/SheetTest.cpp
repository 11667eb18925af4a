// Sprite sheets and frames: plist frames with trimming and rotation, the frame
// cache's loading and removal by sheet, and missing names.

#include "support/RenderFixture.h"

#include "engine/base/Log.h"
#include "engine/io/FileUtils.h"
#include "engine/render/Texture2D.h"
#include "engine/render/TextureCache.h"
#include "engine/scene/Scene.h"
#include "engine/sprite/Sprite.h"
#include "engine/sprite/SpriteFrame.h"
#include "engine/sprite/SpriteFrameCache.h"

using namespace eng;
using namespace render_test;

namespace {

// The 4 × 2 image stored rotated: top row blue, blue, white, white; bottom
// row red, red, green, green.
Color4B rotatedImage(int ix, int iy) {
    // Row 0 is the top. The four colours differ per half row, so every wrong turn or mirroring
    // puts another colour in at least one corner.
    if (iy == 0) return ix < 2 ? Color4B(0, 0, 255, 255) : Color4B(255, 255, 255, 255);
    return ix < 2 ? Color4B(255, 0, 0, 255) : Color4B(0, 255, 0, 255);
}

// x, y, w and h describe the pixels as stored on the page, while sourceW and sourceH give the
// upright, untrimmed size. For the rotated frame that is 2 × 4 against 4 × 2. The offset moves the
// trimmed part away from the centre of the untrimmed box.
ValueMap frameEntry(int x, int y, int w, int h, bool rotated, float offsetX, float offsetY, int sourceW, int sourceH) {
    ValueMap f;
    f["x"] = x;
    f["y"] = y;
    f["w"] = w;
    f["h"] = h;
    f["rotated"] = rotated;
    f["offsetX"] = offsetX;
    f["offsetY"] = offsetY;
    f["sourceW"] = sourceW;
    f["sourceH"] = sourceH;
    return f;
}

// Page of 32 × 32: "plain" 8 × 4 red at (0, 0); "trim" 4 × 4 green at (8, 0)
// trimmed out of 12 × 8 with offset (2, -1); "rot" the 4 × 2 image above,
// stored turned 90° clockwise in 2 × 4 pixels at (16, 0).
void writeSheet(const std::string& dir, const std::string& name, const std::string& framePrefix = "") {
    // y counts from the top here, as in the image file. Pixels outside the three frames are
    // transparent, so a wrong rectangle shows the background.
    writePng(dir + name + ".png", 32, 32, [](int x, int y) {
        if (y < 4 && x < 8) return Color4B(255, 0, 0, 255);
        if (y < 4 && x >= 8 && x < 12) return Color4B(0, 255, 0, 255);
        if (y < 4 && x >= 16 && x < 18) {
            // Turned 90° clockwise: page (px, py) holds image (py, 1 - px).
            const int px = x - 16, py = y;
            // Page (16, 0) takes image (0, 1), red, and page (17, 0) takes image (0, 0), blue: the
            // image's top-left corner ends up at the top right, as a clockwise turn does.
            return rotatedImage(py, 1 - px);
        }
        return Color4B(0, 0, 0, 0);
    });
    ValueMap metadata;
    metadata["format"] = 1;
    metadata["texture"] = name + ".png";
    metadata["width"] = 32;
    metadata["height"] = 32;
    ValueMap frames;
    frames[framePrefix + "plain"] = frameEntry(0, 0, 8, 4, false, 0, 0, 8, 4);
    frames[framePrefix + "trim"] = frameEntry(8, 0, 4, 4, false, 2, -1, 12, 8);
    frames[framePrefix + "rot"] = frameEntry(16, 0, 2, 4, true, 0, 0, 4, 2);
    // 30 + 8 = 38 goes past the page edge at 32, so this entry is the one that loading has to
    // reject.
    frames[framePrefix + "outside"] = frameEntry(30, 30, 8, 8, false, 0, 0, 8, 8);
    ValueMap root;
    root["metadata"] = metadata;
    root["frames"] = frames;
    // A failed assertion here leaves only this helper; the calling test goes on and is marked as
    // failed.
    ASSERT_TRUE(FileUtils::getInstance()->writeValueMapToFile(root, dir + name + ".plist"));
}

} // namespace

class SheetFrames : public RenderTest {
protected:
    // The files must be written before the cache loads them. The log is off because the sheet
    // contains the frame that does not fit, and it is turned on again for the tests that count
    // messages.
    void SetUp() override {
        RenderTest::SetUp();
        writeSheet(dir(), "sheet");
        setLogEnabled(false);
        SpriteFrameCache::getInstance()->addSpriteFramesWithFile("sheet.plist");
        setLogEnabled(true);
    }
    // With the anchor at the lower left, position 100 and scale 8, frame unit u begins at pixel
    // 100 + u * 8, the form used in the checks below. Nearest filtering keeps the edges hard, and
    // it is set on the page texture, which the frames of a sheet share.
    Sprite* show(const std::string& name) {
        Sprite* s = Sprite::createWithSpriteFrameName(name);
        s->getTexture()->setTexParameters({TEX_NEAREST, TEX_NEAREST, TEX_CLAMP_TO_EDGE, TEX_CLAMP_TO_EDGE});
        s->setAnchorPoint({0, 0});
        s->setPosition(100, 100);
        s->setScale(8);
        scene()->addChild(s);
        return s;
    }
};

TEST_F(SheetFrames, TrimmedFrameKeepsItsUntrimmedSizeAndSitsAtItsOffset) {
    Sprite* s = show("trim");
    EXPECT_EQ(s->getContentSize(), Size(12, 8));
    drawFrame();
    // The 4 × 4 quad starts at ((12 - 4) / 2 + 2, (8 - 4) / 2 - 1) = (6, 1) units.
    EXPECT_EQ(readPixel(100 + 6 * 8 + 2, 100 + 1 * 8 + 2), GREEN_PX);
    // The quad ends at unit (10, 5), so two pixels back from there is still inside. The black
    // points after it lie to the left, to the right and below, all within or beside the 12 × 8
    // box.
    EXPECT_EQ(readPixel(100 + 10 * 8 - 2, 100 + 5 * 8 - 2), GREEN_PX);
    EXPECT_EQ(readPixel(100 + 6 * 8 - 2, 100 + 3 * 8), BLACK_PX);
    EXPECT_EQ(readPixel(100 + 10 * 8 + 2, 100 + 3 * 8), BLACK_PX);
    EXPECT_EQ(readPixel(100 + 8 * 8, 100 + 1 * 8 - 2), BLACK_PX);
}

TEST_F(SheetFrames, FlippingATrimmedFrameMirrorsItsOffsetInTheBox) {
    Sprite* s = show("trim");
    s->setFlippedX(true);
    drawFrame();
    // Mirrored: x from 12 - (6 + 4) = 2 to 6 units.
    EXPECT_EQ(readPixel(100 + 2 * 8 + 2, 100 + 3 * 8), GREEN_PX);
    // Unit 8 is green in the unflipped frame, which covers 6 to 10, so this fails if only the
    // texture is mirrored and the offset is not.
    EXPECT_EQ(readPixel(100 + 8 * 8, 100 + 3 * 8), BLACK_PX);
}

TEST_F(SheetFrames, RotatedFrameShowsUprightWithItsOwnSize) {
    Sprite* s = show("rot");
    // The size is the upright 4 × 2, although the page stores 2 × 4 pixels.
    EXPECT_EQ(s->getContentSize(), Size(4, 2));
    drawFrame();
    // At scale 8 the image is 32 × 16 pixels, so each colour fills 16 × 8. The four points hit
    // these blocks from the top left to the bottom right, and y counts upwards: 12 is the top row,
    // 4 the bottom row.
    EXPECT_EQ(readPixel(100 + 4, 100 + 12), BLUE_PX);
    EXPECT_EQ(readPixel(100 + 28, 100 + 12), WHITE_PX);
    EXPECT_EQ(readPixel(100 + 4, 100 + 4), RED_PX);
    EXPECT_EQ(readPixel(100 + 28, 100 + 4), GREEN_PX);
}

TEST_F(SheetFrames, PlainFrameCoversExactlyItsRectangle) {
    Sprite* s = show("plain");
    EXPECT_EQ(s->getContentSize(), Size(8, 4));
    drawFrame();
    EXPECT_EQ(readPixel(100 + 2, 100 + 2), RED_PX);
    // 8 * 8 = 64 by 4 * 8 = 32 pixels, so (63, 31) is the last pixel inside and column 64 the
    // first outside.
    EXPECT_EQ(readPixel(100 + 63, 100 + 31), RED_PX);
    EXPECT_EQ(readPixel(100 + 64, 100 + 16), BLACK_PX);
}

TEST_F(SheetFrames, FrameOutsideItsPageIsSkipped) {
    EXPECT_EQ(SpriteFrameCache::getInstance()->getSpriteFrameByName("outside"), nullptr);
    // One bad entry must not stop the rest of its sheet from loading.
    EXPECT_NE(SpriteFrameCache::getInstance()->getSpriteFrameByName("plain"), nullptr);
}

TEST_F(SheetFrames, RemovingASheetRemovesItsFramesOnly) {
    // The prefix keeps the two sets of names apart; with equal names the later sheet would take
    // them over, which a test below covers.
    writeSheet(dir(), "other", "o_");
    SpriteFrameCache* cache = SpriteFrameCache::getInstance();
    cache->addSpriteFramesWithFile("other.plist");
    EXPECT_TRUE(cache->isSpriteFramesWithFileLoaded("sheet.plist"));
    EXPECT_TRUE(cache->isSpriteFramesWithFileLoaded("other.plist"));
    cache->removeSpriteFramesFromFile("sheet.plist");
    EXPECT_FALSE(cache->isSpriteFramesWithFileLoaded("sheet.plist"));
    EXPECT_EQ(cache->getSpriteFrameByName("plain"), nullptr);
    EXPECT_NE(cache->getSpriteFrameByName("o_plain"), nullptr);
    // Loading again after removal works.
    cache->addSpriteFramesWithFile("sheet.plist");
    EXPECT_NE(cache->getSpriteFrameByName("plain"), nullptr);
}

TEST_F(SheetFrames, ASheetLoadedLaterWinsAFrameNameAndKeepsItWhenTheFirstIsRemoved) {
    writeSheet(dir(), "again");
    SpriteFrameCache* cache = SpriteFrameCache::getInstance();
    cache->addSpriteFramesWithFile("again.plist");
    // The pointer identifies the frame object at the end: the cache must return this same object,
    // not merely one with an equal name.
    SpriteFrame* later = cache->getSpriteFrameByName("plain");
    ASSERT_NE(later, nullptr);
    // Both sheets define a "plain" with the same rectangle, so only the page texture tells which
    // one won.
    EXPECT_EQ(later->getTexture(), TextureCache::getInstance()->getTextureForKey("again.png"));
    // Removal goes by sheet, and the name now belongs to the later one, so it has to stay.
    cache->removeSpriteFramesFromFile("sheet.plist");
    EXPECT_EQ(cache->getSpriteFrameByName("plain"), later);
}

TEST_F(SheetFrames, MissingFrameNameGivesThePlaceholderAndOneMessage) {
    ::testing::internal::CaptureStderr();
    // Two requests for the same name must give one message. The name should be used by no other
    // test, since an earlier request might already have used up its message.
    Sprite* a = Sprite::createWithSpriteFrameName("no_such_frame_xyz");
    Sprite* b = Sprite::createWithSpriteFrameName("no_such_frame_xyz");
    const std::string err = ::testing::internal::GetCapturedStderr();
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(TextureCache::getInstance()->isPlaceholder(a->getTexture()));
    std::size_t count = 0;
    for (auto pos = err.find("no_such_frame_xyz"); pos != std::string::npos;
         pos = err.find("no_such_frame_xyz", pos + 1))
        ++count;
    EXPECT_EQ(count, 1u) << err;
    a->setPosition(50, 50);
    scene()->addChild(a);
    drawFrame();
    // The sprite is centred on its position, so this point is 12 pixels to the left of and below
    // the middle. Either colour of the placeholder pattern is accepted.
    const Rgba p = readPixel(50 - 12, 50 - 12);
    EXPECT_TRUE(p == (Rgba{255, 0, 255, 255}) || p == WHITE_PX) << "placeholder is visible: " << p;
}

TEST_F(SheetFrames, MissingSheetAddsNothing) {
    // The failed load is expected, so its message is kept out of the test output.
    setLogEnabled(false);
    SpriteFrameCache::getInstance()->addSpriteFramesWithFile("missing.plist");
    setLogEnabled(true);
    EXPECT_FALSE(SpriteFrameCache::getInstance()->isSpriteFramesWithFileLoaded("missing.plist"));
}
