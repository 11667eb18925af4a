// TTF labels: outline around the text, the content size the rasteriser
// reports, alignment and wrapping, fonts by file or system name, UTF-8.

#include "support/RenderFixture.h"

#include <filesystem>

#include "engine/base/Log.h"
#include "engine/scene/Scene.h"
#include "engine/text/FontFace.h"
#include "engine/text/Label.h"

using namespace eng;
using namespace render_test;

namespace {

// Draws labels into the fixture's frame and reads pixels back, or asks a label for its size and
// line count without drawing. The colour tests sort pixels into plain kinds, from which runs,
// extents and ink centres are worked out. A label has to be in the scene before drawFrame for its
// pixels to show, while its measures are there as soon as it is made. The UTF-8 table needs no
// frame and calls the decoder directly.
const char* const FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// The bounds leave a gap between the kinds: a half-covered red edge pixel such as (128, 0, 0) is
// neither red, blue nor black. Alpha is not looked at.
bool isRed(const Rgba& p) { return p.r > 200 && p.g < 60 && p.b < 60; }
bool isBlue(const Rgba& p) { return p.b > 200 && p.r < 60 && p.g < 60; }
bool isBlack(const Rgba& p) { return p.r < 8 && p.g < 8 && p.b < 8; }

// The horizontal extent of lit pixels in a row.
std::pair<int, int> inkSpan(int y) {
    const auto row = readRect(0, y, FRAME, 1);
    int first = -1, last = -1;
    for (int x = 0; x < FRAME; ++x) {
        if (!isBlack(row[static_cast<std::size_t>(x)])) {
            if (first < 0) first = x;
            last = x;
        }
    }
    return {first, last};
}

} // namespace

class LabelTest : public RenderTest {};

TEST_F(LabelTest, OutlineSurroundsTheTextInItsOwnColour) {
    Label* label = Label::createWithTTF("I", FONT, 60);
    ASSERT_NE(label, nullptr);
    label->setTextColor(Color4B(255, 0, 0, 255));
    label->enableOutline(Color4B(0, 0, 255, 255), 4);
    label->setPosition(128, 128);
    scene()->addChild(label);
    drawFrame();
    // Across the bar of the I: black, outline, text, outline, black.
    const auto row = readRect(0, 128, FRAME, 1);
    std::vector<char> runs;
    for (const Rgba& p : row) {
        const char kind = isRed(p) ? 'T' : isBlue(p) ? 'O' : isBlack(p) ? '.' : '~';
        if (kind == '~') continue; // anti-aliased edges
        // Equal neighbours collapse into one letter, and skipped edge pixels do not break a run,
        // so only the order of the colours counts.
        if (runs.empty() || runs.back() != kind) runs.push_back(kind);
    }
    EXPECT_EQ(std::string(runs.begin(), runs.end()), ".OTO.");
    // The ring is about as thick as asked.
    int blue = 0;
    for (const Rgba& p : row) blue += isBlue(p);
    // The row crosses the ring twice, so a thickness of 4 gives about 8 blue pixels; the bounds
    // allow 4 either way.
    EXPECT_GE(blue, 4);
    EXPECT_LE(blue, 12);
}

TEST_F(LabelTest, TransparentTextLeavesOnlyTheRing) {
    Label* label = Label::createWithTTF("I", FONT, 60);
    label->setTextColor(Color4B(255, 255, 255, 0));
    label->enableOutline(Color4B(0, 0, 255, 255), 4);
    label->setPosition(128, 128);
    scene()->addChild(label);
    drawFrame();
    const auto [first, last] = inkSpan(128);
    // An empty row gives -1 for both ends and stops here; otherwise the span leaves room for a
    // middle between the two sides of the ring.
    ASSERT_GT(last - first, 10);
    EXPECT_TRUE(isBlack(readPixel((first + last) / 2, 128))) << "the glyph's inside is empty";
    // One pixel in, because the first lit one may be a softened edge.
    EXPECT_TRUE(isBlue(readPixel(first + 1, 128)));
}

TEST_F(LabelTest, ContentSizeIsWhatTheRasteriserMakes) {
    Label* plain = Label::createWithTTF("ab", FONT, 30);
    const Size one = plain->getContentSize();
    EXPECT_GT(one.width, 20);
    EXPECT_GT(one.height, 25);
    Label* outlined = Label::createWithTTF("ab", FONT, 30);
    outlined->enableOutline(Color4B(0, 0, 0, 255), 3);
    // The ring adds its thickness on both sides of each axis: 3 + 3 = 6.
    EXPECT_EQ(outlined->getContentSize(), Size(one.width + 6, one.height + 6));
    Label* two = Label::createWithTTF("ab\nab", FONT, 30);
    EXPECT_EQ(two->getContentSize(), Size(one.width, one.height * 2));
    EXPECT_EQ(two->getLineCount(), 2);
    Label* boxed = Label::createWithTTF("ab", FONT, 30, Size(200, 80));
    EXPECT_EQ(boxed->getContentSize(), Size(200, 80));
    plain->setString("");
    EXPECT_EQ(plain->getContentSize(), Size(0, 0));
    plain->setString("abab");
    EXPECT_GT(plain->getContentSize().width, one.width * 1.5f);
}

TEST_F(LabelTest, AlignmentPlacesTheTextInItsBox) {
    struct Case {
        TextHAlignment h;
        TextVAlignment v;
        float expectX, expectY; // ink centre in the 200 × 120 box, from its lower left
    };
    // In pixels, LEFT and TOP expect the ink centre at x = 20 and y = 102, counted upwards from
    // the bottom row.
    const Case cases[] = {
        {TextHAlignment::LEFT, TextVAlignment::TOP, 0.1f, 0.85f},
        {TextHAlignment::CENTER, TextVAlignment::CENTER, 0.5f, 0.5f},
        {TextHAlignment::RIGHT, TextVAlignment::BOTTOM, 0.9f, 0.15f},
    };
    for (const Case& c : cases) {
        // Text left from an earlier case would pull the centre of the ink.
        scene()->removeAllChildren();
        Label* label = Label::createWithTTF("II", FONT, 30, Size(200, 120), c.h, c.v);
        label->setAnchorPoint({0, 0});
        label->setPosition(20, 20);
        scene()->addChild(label);
        drawFrame();
        long sx = 0, sy = 0, n = 0;
        const auto pixels = readRect(20, 20, 200, 120);
        for (int y = 0; y < 120; ++y) {
            for (int x = 0; x < 200; ++x) {
                if (!isBlack(pixels[static_cast<std::size_t>(y * 200 + x)])) {
                    sx += x;
                    sy += y;
                    ++n;
                }
            }
        }
        ASSERT_GT(n, 0);
        SCOPED_TRACE(static_cast<int>(c.h));
        // The mean column as a fraction of the box width; 0.08 allows 16 pixels.
        EXPECT_NEAR(static_cast<float>(sx) / static_cast<float>(n) / 200.f, c.expectX, 0.08f);
        EXPECT_NEAR(static_cast<float>(sy) / static_cast<float>(n) / 120.f, c.expectY, 0.12f);
    }
}

TEST_F(LabelTest, WrapsAtSpacesToTheGivenWidth) {
    // Height 0 leaves the height free to grow with the lines, while the width stays at the 100
    // asked for.
    Label* label = Label::createWithTTF("one two three four five six", FONT, 20, Size(100, 0));
    EXPECT_GE(label->getLineCount(), 3);
    EXPECT_EQ(label->getContentSize().width, 100);
    Label* single = Label::createWithTTF("one", FONT, 20);
    EXPECT_GT(label->getContentSize().height, single->getContentSize().height * 2.5f);
    Label* longWord = Label::createWithTTF("abcdefghijklmnopqrstuvwxyz", FONT, 20, Size(60, 0));
    EXPECT_GE(longWord->getLineCount(), 3) << "a word wider than the box is broken";
}

TEST_F(LabelTest, FontsComeFromFilesOrTheSystem) {
    std::filesystem::create_directories(dir() + "fonts");
    std::filesystem::copy_file(FONT, dir() + "fonts/font.ttf");
    Label* fromAssets = Label::createWithTTF("Hi", "fonts/font.ttf", 24);
    Label* fromSystem = Label::createWithSystemFont("Hi", "sans-serif", 24);
    ASSERT_NE(fromAssets, nullptr);
    ASSERT_NE(fromSystem, nullptr);
    EXPECT_GT(fromAssets->getContentSize().width, 10);
    EXPECT_GT(fromSystem->getContentSize().width, 10);
    EXPECT_FALSE(FontFace::findSystemFontFile("").empty());

    ::testing::internal::CaptureStderr();
    Label* missing = Label::createWithTTF("Hi", "fonts/missing_font_q.ttf", 24);
    missing->setString("Hello");
    const std::string err = ::testing::internal::GetCapturedStderr();
    ASSERT_NE(missing, nullptr);
    EXPECT_GT(missing->getContentSize().width, 10) << "falls back to the system font";
    // The first and last find agree only if the name is written once, though the label got its
    // text twice. Both would also agree on npos, so the next line asks for its presence.
    EXPECT_EQ(err.find("missing_font_q.ttf"), err.rfind("missing_font_q.ttf")) << err;
    EXPECT_NE(err.find("missing_font_q.ttf"), std::string::npos) << err;
}

TEST(Utf8, DecodesCodePointsAndReplacesMalformedBytes) {
    struct Case {
        std::string bytes;
        std::u32string expected;
    };
    // Each malformed byte gives its own U+FFFD, so the three bytes of the surrogate give three. In
    // a valid sequence, E2 82 AC carries 2, 02 and 2C: 0x2000 + 0x80 + 0x2C = 0x20AC. The last
    // literal is split because b is a hex digit and would be read into the escape.
    const Case cases[] = {
        {"Az", U"Az"},
        {"\xC3\xA9", U"\u00E9"},
        {"\xE2\x82\xAC", U"\u20AC"},
        {"\xF0\x9F\x98\x80", U"\U0001F600"},
        {"a\xC3", U"a\uFFFD"},                   // truncated
        {"\xC0\xAF", U"\uFFFD\uFFFD"},           // overlong
        {"\xED\xA0\x80", U"\uFFFD\uFFFD\uFFFD"}, // surrogate
        {"\xFF"
         "b",
         U"\uFFFDb"},
    };
    for (const Case& c : cases) EXPECT_EQ(decodeUtf8(c.bytes), c.expected) << c.bytes;
}
