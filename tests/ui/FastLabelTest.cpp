// FastLabel: layout of lines and glyphs, alignment, outline sprites, the
// shared glyph atlas and its pages, bad input, and what it draws.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <tuple>

#include "UiTestSupport.h"
#include "engine/app/Application.h"
#include "engine/render/Texture2D.h"
#include "engine/scene/Scene.h"
#include "engine/sprite/Sprite.h"
#include "engine/sprite/SpriteFrame.h"
#include "engine/text/Label.h"
#include "kel/Globals.h"
#include "rbp/GuillotineBinPack.h"
#include "shell/DesktopView.h"
#include "support/FastLabelTestSeam.h"
#include "ui/FastLabel.h"

using namespace ui_test;
using render_test::Rgba;

namespace {

// Checks FastLabel at three levels: the positions and sizes of its line nodes and glyph sprites,
// the glyph atlas behind them, and the pixels that end up on screen. Layout results are expected
// as multiples of the font size, which itself follows UI_UNIT and the resolution, so several tests
// set UI_UNIT before making a glyph. The atlas is shared by all labels through static functions,
// and its frames and pages are counted in absolute numbers, so those tests rely on starting with
// an empty cache. The drawing tests put a label into the scene, draw a frame and read the picture
// back.
const char* const FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

class FastLabelTest : public UiTest {
protected:
    static FastLabel* label(const std::string& text, FastLabel::FontResolution resolution = FastLabel::LOW,
                            FastLabel::OutlineSize outline = FastLabel::NONE) {
        return FastLabel::create(text, FONT, resolution, outline);
    }
    // With an outline, text and outline sprites alternate, so the index counts sprites and not
    // letters. The cast gives null for a child that is not a sprite.
    static eng::Sprite* sprite(eng::Node* line, std::size_t i) {
        return dynamic_cast<eng::Sprite*>(line->getChildren().at(i));
    }
    // The advance of a line of a label without outline: 0.675 of each cell.
    static float lineAdvance(eng::Node* line) {
        // Spaces have no sprite and are not counted here, so the sum is a line's true width only
        // for text without spaces and at normal kerning.
        float advance = 0;
        for (eng::Node* glyph : line->getChildren()) advance += 0.675f * glyph->getContentSize().width;
        return advance;
    }
};

} // namespace

// --- Layout -------------------------------------------------------------------------------------

struct LinesCase {
    const char* name;
    const char* text;
    // One entry per line node, counting sprites only: spaces add width but no child.
    std::vector<std::size_t> glyphsPerLine;
    float width; // in font sizes; < 0: not checked
};

class FastLabelLinesTest : public FastLabelTest, public ::testing::WithParamInterface<LinesCase> {};

// One body checks the lines, the glyphs in each and the size of the box. The height is 1.3 font
// sizes per line, so a text without lines has height 0.
TEST_P(FastLabelLinesTest, LinesAndSize) {
    FastLabel* l = label(GetParam().text);
    const float f = l->getFontSize();
    ASSERT_FLOAT_EQ(f, 0.9f * UNIT);
    std::vector<std::size_t> glyphs;
    for (eng::Node* line : l->getLineNodes()) glyphs.push_back(line->getChildrenCount());
    EXPECT_EQ(glyphs, GetParam().glyphsPerLine);
    EXPECT_NEAR(l->getContentSize().height, static_cast<float>(glyphs.size()) * 1.3f * f, 1e-3);
    if (GetParam().width >= 0) {
        EXPECT_NEAR(l->getContentSize().width, GetParam().width * f, 1e-3);
    }
}

// Three spaces give 3 × 0.4 = 1.2 font sizes of width but no line. A break at the end opens no
// further line and breaks alone make none, while an empty line between two others is kept and
// counts towards the height. Widths with letters depend on the font and are left unchecked.
INSTANTIATE_TEST_SUITE_P(Texts, FastLabelLinesTest,
                         ::testing::Values(LinesCase{"Empty", "", {}, 0}, LinesCase{"ThreeSpaces", "   ", {}, 1.2f},
                                           LinesCase{"OneLetter", "a", {1}, -1},
                                           LinesCase{"LetterAndBreak", "a\n", {1}, -1},
                                           LinesCase{"EmptyLineBetween", "a\n\nb", {1, 0, 1}, -1},
                                           LinesCase{"OnlyBreaks", "\n\n", {}, 0},
                                           LinesCase{"SpacesAroundWords", " ab  c", {3}, -1}),
                         [](const auto& c) { return std::string(c.param.name); });

TEST_F(FastLabelTest, GlyphsAdvanceByTheirCellsAndSpaces) {
    FastLabel* l = label("ab c");
    const float f = l->getFontSize();
    eng::Node* line = l->getLineNodes().at(0);
    eng::Sprite* a = sprite(line, 0);
    eng::Sprite* b = sprite(line, 1);
    eng::Sprite* c = sprite(line, 2);
    EXPECT_EQ(a->getAnchorPoint(), eng::Vec2(0, 0.5f));
    EXPECT_FLOAT_EQ(a->getPositionX(), 0);
    EXPECT_FLOAT_EQ(b->getPositionX(), 0.675f * a->getContentSize().width);
    // c stands behind two glyph advances and one space, and a space is 0.4 font sizes wide
    // whatever the font says.
    const float cx = 0.675f * (a->getContentSize().width + b->getContentSize().width) + 0.4f * f;
    EXPECT_FLOAT_EQ(c->getPositionX(), cx);
    EXPECT_FLOAT_EQ(l->getContentSize().width, cx + 0.675f * c->getContentSize().width);

    // Kerning is a factor on the whole advance, spaces included, so every position doubles. The
    // test goes on using the same sprite: changing the kerning moves glyphs and does not rebuild
    // them.
    l->setKerning(2);
    EXPECT_FLOAT_EQ(c->getPositionX(), 2 * cx);
}

TEST_F(FastLabelTest, FirstLineOnTopLineDistanceSpreadsThem) {
    FastLabel* l = label("a\nb");
    const float f = l->getFontSize();
    const auto& lines = l->getLineNodes();
    // Lines are stored from the top down but measured from the bottom: the last one sits half a
    // font size above the lower edge, and each earlier one is a line height of 1.3 font sizes
    // further up.
    EXPECT_FLOAT_EQ(lines[1]->getPositionY(), 0.5f * f);
    EXPECT_FLOAT_EQ(lines[0]->getPositionY(), 0.5f * f + 1.3f * f);
    // The distance multiplies the line height, 2 × 1.3 = 2.6 font sizes, and the box grows with it
    // to 2 × 2.6 = 5.2.
    l->setLineDistance(2);
    EXPECT_FLOAT_EQ(lines[0]->getPositionY(), 0.5f * f + 2.6f * f);
    EXPECT_NEAR(l->getContentSize().height, 2 * 2.6f * f, 1e-3);
    EXPECT_EQ(l->getAnchorPoint(), eng::Vec2(0.5f, 0.5f));
}

struct AlignCase {
    FastLabel::Alignment alignment;
    float factor; // where a line's reference point sits: 0 left edge, 0.5 middle, 1 right edge
};

class FastLabelAlignTest : public FastLabelTest, public ::testing::WithParamInterface<AlignCase> {};

TEST_P(FastLabelAlignTest, EveryLineSitsAtTheSameEdgeOfTheBox) {
    // Three lines of clearly different widths, the widest in the middle, so that a wrong reference
    // line would show in the others.
    FastLabel* l = label("i\nwww\nmm");
    l->setAlignment(GetParam().alignment);
    const float widest = l->getContentSize().width;
    const float a = GetParam().factor;
    for (eng::Node* line : l->getLineNodes()) {
        // A line's left edge in the label's space is the sum of two offsets, since alignment may
        // shift the glyph root as well as the line.
        const float left = l->getGlyphRoot()->getPositionX() + line->getPositionX();
        // The point at fraction a of the line must meet fraction a of the box. For RIGHT that is
        // left + advance = widest, for LEFT simply left = 0.
        EXPECT_NEAR(left + a * lineAdvance(line), a * widest, 1e-3);
    }
    // The widest line fills the box.
    EXPECT_NEAR(widest, lineAdvance(l->getLineNodes()[1]), 1e-3);
}

// The last case is no enumerator at all: an unknown alignment has to behave like CENTER.
INSTANTIATE_TEST_SUITE_P(Alignments, FastLabelAlignTest,
                         ::testing::Values(AlignCase{FastLabel::LEFT, 0}, AlignCase{FastLabel::CENTER, 0.5f},
                                           AlignCase{FastLabel::RIGHT, 1},
                                           AlignCase{static_cast<FastLabel::Alignment>(7), 0.5f}));

TEST_F(FastLabelTest, OutlineSpriteFollowsItsTextSpriteCentred) {
    FastLabel* l = label("ab", FastLabel::LOW, FastLabel::THIN);
    eng::Node* line = l->getLineNodes().at(0);
    ASSERT_EQ(line->getChildrenCount(), 4u);
    // Steps by two because each letter adds its text sprite first and its outline sprite right
    // after.
    for (std::size_t i = 0; i < 4; i += 2) {
        eng::Sprite* text = sprite(line, i);
        eng::Sprite* ring = sprite(line, i + 1);
        EXPECT_EQ(text->getAnchorPoint(), eng::Vec2(0, 0.5f));
        EXPECT_EQ(ring->getAnchorPoint(), eng::Vec2(0.5f, 0.5f));
        EXPECT_EQ(ring->getContentSize(), text->getContentSize()) << "both layers make cells of one size";
        // The text sprite is placed by its left edge and the outline by its centre, so half a cell
        // width makes the two centres coincide.
        EXPECT_FLOAT_EQ(ring->getPositionX(), text->getPositionX() + text->getContentSize().width / 2);
        // Equal sizes but different rectangles: each layer has a cell of its own in the atlas.
        EXPECT_FALSE(ring->getTextureRect() == text->getTextureRect());
        EXPECT_TRUE(text->isFlippedY());
    }
    // The advance comes from the text sprite alone; the outline sprite between the two letters
    // must not push the second one along.
    EXPECT_FLOAT_EQ(sprite(line, 2)->getPositionX(), 0.675f * sprite(line, 0)->getContentSize().width);
}

TEST_F(FastLabelTest, ColoursTintTheirOwnLayer) {
    FastLabel* l = label("ab", FastLabel::LOW, FastLabel::THICK);
    // The colour part goes to the sprite's tint and the alpha to its opacity, and the outline
    // layer keeps its own values for both.
    l->setTextColor(eng::Color4B(10, 20, 30, 128));
    l->setOutlineColor(eng::Color4B(200, 100, 50, 255));
    eng::Node* line = l->getLineNodes().at(0);
    EXPECT_EQ(sprite(line, 0)->getColor(), (eng::Color3B{10, 20, 30}));
    EXPECT_EQ(sprite(line, 0)->getOpacity(), 128);
    EXPECT_EQ(sprite(line, 1)->getColor(), (eng::Color3B{200, 100, 50}));
    EXPECT_EQ(sprite(line, 1)->getOpacity(), 255);
    // A rebuild keeps the colours.
    l->setText("ba");
    // Index 2 is the text sprite of the second letter, so the colour has reached more than the
    // first glyph of the rebuilt line.
    EXPECT_EQ(sprite(l->getLineNodes().at(0), 2)->getColor(), (eng::Color3B{10, 20, 30}));

    FastLabel* plain = label("a");
    plain->setOutlineColor(eng::Color4B(1, 2, 3, 4));
    EXPECT_EQ(plain->getOutlineColor(), eng::Color4B(255, 255, 255, 255)) << "ignored without an outline";
}

TEST_F(FastLabelTest, SameTextAgainRebuildsNothing) {
    FastLabel* l = label("12");
    eng::Node* line = l->getLineNodes().at(0);
    eng::Node* first = line->getChildren().at(0);
    // Identity of the nodes is what counts here: an equal text must leave the very same line and
    // sprite objects in place.
    l->setText("12");
    EXPECT_EQ(l->getLineNodes().at(0), line);
    EXPECT_EQ(line->getChildren().at(0), first);
    l->setText("13");
    EXPECT_NE(l->getLineNodes().at(0), line);
    EXPECT_EQ(l->getText(), "13");
}

TEST_F(FastLabelTest, MalformedUtf8NeverReadsPastTheEnd) {
    // FF can never occur in UTF-8, so it is replaced by itself and the letter before it stays
    // intact: two glyphs.
    EXPECT_EQ(label("a\xFF")->getLineNodes().at(0)->getChildrenCount(), 2u) << "a bad byte shows a replacement";
    // E2 announces three bytes but only one more follows. The decoder must stop at the end of the
    // string instead of fetching the third.
    EXPECT_EQ(label("\xE2\x82")->getLineNodes().at(0)->getChildrenCount(), 2u)
        << "a sequence cut off at the end: a replacement per byte";
    // F0 opens a sequence of four bytes; splitting it into two UTF-16 halves would give two
    // glyphs.
    EXPECT_EQ(label("\xF0\x9F\x98\x80")->getLineNodes().at(0)->getChildrenCount(), 1u)
        << "a character beyond the BMP is one glyph";
    EXPECT_EQ(label("\xC3\xA4\xC3\xB6")->getLineNodes().at(0)->getChildrenCount(), 2u);
}

// --- The glyph atlas --------------------------------------------------------------------------------

TEST_F(FastLabelTest, LabelsShareFramesOfTheSameGlyph) {
    FastLabel* one = label("A");
    FastLabel* two = label("A");
    eng::Sprite* s1 = sprite(one->getLineNodes()[0], 0);
    eng::Sprite* s2 = sprite(two->getLineNodes()[0], 0);
    // The same texture and the same rectangle mean that the second label found the cell of the
    // first instead of rasterising the letter again.
    EXPECT_EQ(s1->getTexture(), s2->getTexture());
    EXPECT_EQ(s1->getTextureRect(), s2->getTextureRect());
    EXPECT_EQ(FastLabel::getGlyphCacheFrameCount(), 1u);
    EXPECT_EQ(FastLabel::getGlyphCachePageCount(), 1u);

    // Another outline size is another entry, for the text layer too.
    label("A", FastLabel::LOW, FastLabel::THIN);
    // The plain A is one entry, and the thin label adds a text and an outline entry of its own: 1
    // + 2 = 3.
    EXPECT_EQ(FastLabel::getGlyphCacheFrameCount(), 3u);
    label("A", FastLabel::MEDIUM);
    EXPECT_EQ(FastLabel::getGlyphCacheFrameCount(), 4u);
    // Asking for the plain low resolution A once more must find the first entry, so the count
    // stays at 4 afterwards.
    eng::SpriteFrame* frame =
        FastLabelTestSeam::getGlyphSpriteFrameFromCache(U'A', FONT, FastLabel::LOW, false, FastLabel::NONE);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->getRect(), s1->getTextureRect());
    EXPECT_EQ(FastLabel::getGlyphCacheFrameCount(), 4u);
}

TEST_F(FastLabelTest, RasterFontSizeFollowsTheResolution) {
    // The resolutions are kept as int so that 7 and −1, which are no enumerators, can be in the
    // table; both have to fall back to the size of HIGH.
    const std::vector<std::pair<int, float>> cases = {
        {FastLabel::LOW, 0.9f}, {FastLabel::MEDIUM, 1.8f}, {FastLabel::HIGH, 3.6f}, {7, 3.6f}, {-1, 3.6f}};
    for (const auto& [resolution, units] : cases) {
        EXPECT_FLOAT_EQ(label("", static_cast<FastLabel::FontResolution>(resolution))->getFontSize(), units * UNIT)
            << "resolution " << resolution;
    }
}

struct CellCase {
    const char* name;
    FastLabel::OutlineSize outline;
    int thickness; // trunc(fraction × 36): 0.075 × 36 = 2.7, 0.15 × 36 = 5.4
};

class FastLabelCellTest : public FastLabelTest, public ::testing::WithParamInterface<CellCase> {};

// A cell is the rasterised glyph (which grows by the outline on each side)
// plus a margin of 0.33 font sizes plus twice the outline size's number.
TEST_P(FastLabelCellTest, CellIsTheRasterSizeWithItsMargin) {
    FastLabel* l = label("W", FastLabel::HIGH, GetParam().outline);
    const float f = l->getFontSize();
    // The thicknesses in the table are worked out for 36 pixels, so another font size would make
    // the comparison below meaningless.
    ASSERT_FLOAT_EQ(f, 36);
    // An ordinary label of the same font and size supplies the measure of the bare glyph.
    const eng::Size plain = eng::Label::createWithTTF("W", FONT, f)->getContentSize();
    // Both parts count twice, once for each side. The second uses the enumerator's numeric value,
    // so renumbering OutlineSize changes the size of the cells.
    const float grow = 2.0f * static_cast<float>(GetParam().thickness) + 2.0f * static_cast<float>(GetParam().outline);
    const eng::Size cell = sprite(l->getLineNodes().at(0), 0)->getContentSize();
    // Rounded up to whole pixels as the last step, after all parts are added; rounding them one by
    // one could give a pixel more.
    EXPECT_EQ(cell.width, std::ceil(0.33f * f + plain.width + grow));
    EXPECT_EQ(cell.height, std::ceil(0.33f * f + plain.height + grow));
}

INSTANTIATE_TEST_SUITE_P(Outlines, FastLabelCellTest,
                         ::testing::Values(CellCase{"None", FastLabel::NONE, 0}, CellCase{"Thin", FastLabel::THIN, 2},
                                           CellCase{"Thick", FastLabel::THICK, 5}),
                         [](const auto& c) { return std::string(c.param.name); });

namespace {

using Options =
    std::tuple<bool, rbp::GuillotineBinPack::FreeRectChoiceHeuristic, rbp::GuillotineBinPack::GuillotineSplitHeuristic>;

// Replays the cells in the given order on an empty page of the atlas's size. The order matters,
// because each placement decides which free rectangles the next one can choose from.
std::vector<rbp::Rect> pack(const std::vector<rbp::RectSize>& sizes, const Options& options) {
    rbp::GuillotineBinPack packer(FastLabel::PAGE_SIZE, FastLabel::PAGE_SIZE);
    std::vector<rbp::Rect> placed;
    for (const rbp::RectSize& size : sizes) {
        placed.push_back(
            packer.Insert(size.width, size.height, std::get<0>(options), std::get<1>(options), std::get<2>(options)));
    }
    return placed;
}

// Only the corners are compared, since both lists are made from the same sizes.
bool samePlaces(const std::vector<rbp::Rect>& a, const std::vector<rbp::Rect>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].x != b[i].x || a[i].y != b[i].y) return false;
    }
    return true;
}

} // namespace

// Cells are placed by a page's packer without merging, choosing free
// rectangles by best area fit and splitting along the shorter leftover.
TEST_F(FastLabelTest, PagePlacesCellsByBestAreaFitAndShorterLeftoverSplit) {
    using P = rbp::GuillotineBinPack;
    // Must be set before the first glyph is made, as the raster size is derived from it.
    UI_UNIT = 25; // HIGH: 90-pixel glyphs; LOW: 22.5
    constexpr auto L = FastLabel::LOW, M = FastLabel::MEDIUM, H = FastLabel::HIGH;
    // Narrow, wide and tiny glyphs in three sizes are mixed so that the free rectangles differ
    // enough for the choice of heuristic to matter.
    const std::vector<std::pair<char32_t, FastLabel::FontResolution>> glyphs = {
        {U'i', L}, {U'M', L}, {U'W', H}, {U'.', M}, {U'l', L}, {U'm', L}, {U'A', L}, {U'g', L}, {U'M', M},
        {U'w', H}, {U'A', H}, {U'!', M}, {U',', H}, {U'T', L}, {U'j', M}, {U'@', L}, {U'm', H}, {U'l', H}};
    std::vector<rbp::RectSize> sizes;
    std::vector<rbp::Rect> placed;
    for (const auto& [c, resolution] : glyphs) {
        eng::SpriteFrame* frame =
            FastLabelTestSeam::getGlyphSpriteFrameFromCache(c, FONT, resolution, false, FastLabel::NONE);
        ASSERT_NE(frame, nullptr);
        // The replay knows a single page, so a glyph that went to a second one would make the
        // comparison pointless.
        ASSERT_EQ(frame->getTexture(), FastLabel::getGlyphCachePageTexture(0)) << "all on the first page";
        const eng::Rect& r = frame->getRect();
        // The cells have whole pixel sizes, so the casts lose nothing.
        sizes.push_back({static_cast<int32_t>(r.size.width), static_cast<int32_t>(r.size.height)});
        placed.push_back({static_cast<int32_t>(r.origin.x), static_cast<int32_t>(r.origin.y),
                          static_cast<int32_t>(r.size.width), static_cast<int32_t>(r.size.height)});
    }
    const Options expected{false, P::BEST_AREA_FIT, P::SPLIT_SHORTER_LEFTOVER};
    EXPECT_TRUE(samePlaces(placed, pack(sizes, expected)));
    // The glyphs tell each other option apart, so the check above can fail.
    for (const Options& other :
         {Options{false, P::BEST_SHORT_SIDE_FIT, P::SPLIT_SHORTER_LEFTOVER},
          Options{false, P::BEST_LONG_SIDE_FIT, P::SPLIT_SHORTER_LEFTOVER},
          Options{false, P::WORST_AREA_FIT, P::SPLIT_SHORTER_LEFTOVER},
          Options{false, P::BEST_AREA_FIT, P::SPLIT_LONGER_LEFTOVER},
          Options{false, P::BEST_AREA_FIT, P::SPLIT_MIN_AREA}, Options{false, P::BEST_AREA_FIT, P::SPLIT_SHORTER_AXIS},
          Options{true, P::BEST_AREA_FIT, P::SPLIT_SHORTER_LEFTOVER}}) {
        // Each alternative differs from the expected options in one setting. Two replays are
        // compared here and not the atlas, so a failure means that the glyph list no longer
        // separates the two options.
        EXPECT_FALSE(samePlaces(pack(sizes, expected), pack(sizes, other)))
            << "options " << std::get<0>(other) << " " << std::get<1>(other) << " " << std::get<2>(other);
    }
}

TEST_F(FastLabelTest, SmallGlyphsStillGoToTheFirstPageAfterASecondOpens) {
    UI_UNIT = 40; // HIGH: 144-pixel glyphs, a few per page
    std::vector<eng::Texture2D*> pages;
    const std::string letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    std::size_t opened = 0;
    for (char c : letters) {
        FastLabel* l = label(std::string(1, c), FastLabel::HIGH);
        pages.push_back(sprite(l->getLineNodes()[0], 0)->getTexture());
        // Stops at the first letter that needed a second page. That letter is then the last entry
        // of pages and the only one not on the first page.
        if (FastLabel::getGlyphCachePageCount() == 2) {
            opened = pages.size();
            break;
        }
    }
    // Three or more letters mean at least two big ones on the first page, so the page was really
    // filled and not given up after one.
    ASSERT_GT(opened, 2u) << "the test needs several big glyphs on the first page";
    for (std::size_t i = 0; i + 1 < opened; ++i) EXPECT_EQ(pages[i], FastLabel::getGlyphCachePageTexture(0));
    EXPECT_EQ(pages.back(), FastLabel::getGlyphCachePageTexture(1));

    FastLabel* small = label(".", FastLabel::LOW);
    // The gaps beside the big glyphs are still large enough for a small full stop, so the first
    // page has to be tried again before the newest one.
    EXPECT_EQ(sprite(small->getLineNodes()[0], 0)->getTexture(), FastLabel::getGlyphCachePageTexture(0));
    EXPECT_EQ(FastLabel::getGlyphCachePageCount(), 2u);
}

TEST_F(FastLabelTest, GlyphTooBigForAPageGetsAnEmptyFrame) {
    UI_UNIT = 200; // HIGH: 720 pixels, more than a page
    FastLabel* big = label("W", FastLabel::HIGH);
    eng::Sprite* glyph = sprite(big->getLineNodes().at(0), 0);
    // The label still gets a sprite for the letter, only of size 0, so its structure stays the
    // same as for any other text.
    EXPECT_EQ(glyph->getContentSize(), eng::Size(0, 0));
    EXPECT_EQ(FastLabel::getGlyphCachePageCount(), 0u) << "no page is opened for it";
    label("W", FastLabel::HIGH);
    EXPECT_EQ(FastLabel::getGlyphCachePageCount(), 0u);
    // The failed attempt is cached too: the second label finds the empty frame, and the count
    // stays at one instead of growing with every label.
    EXPECT_EQ(FastLabel::getGlyphCacheFrameCount(), 1u);
    // Smaller glyphs of the same character still work.
    FastLabel* low = label("W", FastLabel::LOW);
    EXPECT_GT(sprite(low->getLineNodes().at(0), 0)->getContentSize().width, 0);
    EXPECT_EQ(FastLabel::getGlyphCachePageCount(), 1u);
}

TEST_F(FastLabelTest, ClearCacheEmptiesTheAtlasLabelsKeepTheirGlyphs) {
    FastLabel* l = label("xy", FastLabel::LOW, FastLabel::THIN);
    scene()->addChild(l);
    FastLabel::clearCache();
    EXPECT_EQ(FastLabel::getGlyphCachePageCount(), 0u);
    EXPECT_EQ(FastLabel::getGlyphCacheFrameCount(), 0u);
    // The sprite on the label holds on to its texture, so the page outlives its removal from the
    // cache for as long as it is shown.
    EXPECT_NE(sprite(l->getLineNodes()[0], 0)->getTexture(), nullptr);
    drawFrame(); // still drawable
    // A rebuild asks the atlas for its glyphs again, and as that is empty it has to open a page
    // anew.
    l->setText("yx");
    EXPECT_EQ(FastLabel::getGlyphCachePageCount(), 1u);
}

// --- Drawing ------------------------------------------------------------------------------------------

namespace {

// The limits leave a wide gap between the colours: the mixed pixels at smoothed edges match none
// of the three and are dropped by runs.
bool isRed(const Rgba& p) { return p.r > 200 && p.g < 60 && p.b < 60; }
bool isBlue(const Rgba& p) { return p.b > 200 && p.r < 60 && p.g < 60; }
bool isBlack(const Rgba& p) { return p.r < 8 && p.g < 8 && p.b < 8; }

// A row as runs of T (text), O (outline) and . (background); blends skipped.
std::string runs(int y) {
    std::string out;
    for (const Rgba& p : render_test::readRect(0, y, render_test::FRAME, 1)) {
        const char kind = isRed(p) ? 'T' : isBlue(p) ? 'O' : isBlack(p) ? '.' : '~';
        if (kind == '~') continue;
        // A kind is written only when it changes, so widths do not matter: a row of background,
        // ring, bar, ring and background reads ".OTO." however thick each part is.
        if (out.empty() || out.back() != kind) out.push_back(kind);
    }
    return out;
}

} // namespace

TEST_F(FastLabelTest, OutlineColourSurroundsTheTextColour) {
    FastLabel* l = label("I", FastLabel::HIGH, FastLabel::THICK);
    l->setTextColor(eng::Color4B(255, 0, 0, 255));
    l->setOutlineColor(eng::Color4B(0, 0, 255, 255));
    l->setPosition(128, 128);
    scene()->addChild(l);
    drawFrame();
    int textRows = 0;
    for (int y = 90; y < 170; ++y) {
        const std::string r = runs(y);
        // Rows above and below the letter, including those that cut only the outline, say nothing
        // about the order and are passed over.
        if (r.find('T') == std::string::npos) continue;
        ++textRows;
        EXPECT_EQ(r, ".OTO.") << "row " << y;
    }
    // Without this the test would pass on an empty picture, where no row is ever compared.
    EXPECT_GT(textRows, 15) << "the bar of the I spans many rows";
}

// The pages of a lost GL context come back cleared: the atlas draws its
// glyphs again, for the labels on screen and for new ones of the same glyphs.
TEST_F(FastLabelTest, TextDrawsAgainAfterTheGLContextIsLost) {
    FastLabel* l = label("HELLO", FastLabel::HIGH, FastLabel::THIN);
    l->setTextColor(eng::Color4B(255, 0, 0, 255));
    l->setOutlineColor(eng::Color4B(0, 0, 255, 255));
    l->setPosition(128, 128);
    scene()->addChild(l);
    // Draws and reads the whole frame, so each later comparison is exact, pixel by pixel.
    auto drawn = [this] {
        drawFrame();
        return render_test::readRect(0, 0, render_test::FRAME, render_test::FRAME);
    };
    const std::vector<Rgba> before = drawn();
    // Makes sure that both colours are really visible; otherwise an empty frame before and after
    // would count as equal.
    ASSERT_GT(std::count_if(before.begin(), before.end(), isRed), 200);
    ASSERT_GT(std::count_if(before.begin(), before.end(), isBlue), 200);

    auto* view = static_cast<shell::DesktopView*>(eng::Application::getInstance().getView());
    ASSERT_TRUE(view->recreateContext());
    // Recreating the context alone restores nothing: the engine must be told, and true says that
    // the old textures are gone.
    eng::Application::getInstance().notifyRendererRecreated(true);
    EXPECT_EQ(drawn(), before) << "the label on screen";

    // Taken off the scene first, so the next picture shows only what the new label draws from the
    // cached cells.
    l->removeFromParent();
    FastLabel* again = label("HELLO", FastLabel::HIGH, FastLabel::THIN);
    again->setTextColor(eng::Color4B(255, 0, 0, 255));
    again->setOutlineColor(eng::Color4B(0, 0, 255, 255));
    again->setPosition(128, 128);
    scene()->addChild(again);
    EXPECT_EQ(drawn(), before) << "a new label of the cached glyphs";

    // Told again without a lost context, the pages draw the same pixels.
    eng::Application::getInstance().notifyRendererRecreated(false);
    EXPECT_EQ(drawn(), before) << "not blended over themselves";
}

TEST_F(FastLabelTest, GlyphsAreDrawnUpright) {
    // A T: its widest ink is at the top.
    FastLabel* l = label("T", FastLabel::HIGH);
    l->setPosition(128, 128);
    scene()->addChild(l);
    drawFrame();
    int top = -1, bottom = -1;
    std::vector<int> widths(render_test::FRAME, 0);
    for (int y = 80; y < 180; ++y) {
        // A comparison adds 1 or 0, so this counts the pixels of the row that are brighter than
        // half.
        for (const Rgba& p : render_test::readRect(0, y, render_test::FRAME, 1)) widths[y] += p.r > 128;
        if (widths[y] > 0) {
            // Rows are numbered from the bottom of the frame, so the first row with ink is the
            // letter's foot and the last one its top.
            if (bottom < 0) bottom = y;
            top = y;
        }
    }
    ASSERT_GT(top - bottom, 15);
    // One row in from each end avoids the smoothed outermost rows. Near the top lies the crossbar,
    // near the bottom only the stem, so an upside down T would turn the relation round.
    EXPECT_GT(widths[top - 1], 3 * widths[bottom + 1]);
}
