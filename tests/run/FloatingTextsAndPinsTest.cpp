// Texts drifting over the game world (the distance markers among them) and
// the animals' radar pins, on the real run.

#include "run/RunFixture.h"

#include <cmath>

#include "game/Obstacle.h"
#include "ui/FastLabel.h"

namespace {

// The helpers go by child order: the number is child 0 and the unit child 1 of a floating text.
// The casts are unchecked, so pass in only views made by createFloatingTextView or markers built
// the same way.
FastLabel* mainLabel(eng::Node* view) { return static_cast<FastLabel*>(view->getChildren().at(0)); }
FastLabel* unitLabel(eng::Node* view) { return static_cast<FastLabel*>(view->getChildren().at(1)); }

std::vector<eng::Node*> markers(TerrainLayer* layer) {
    std::vector<eng::Node*> found;
    for (eng::Node* child : layer->getChildren()) {
        // A marker is told from the layer's other children by its z order of -2 alone. Another
        // kind of child placed at -2 would be taken for one and cast to a label by the helpers
        // above.
        if (child->getLocalZOrder() == -2) found.push_back(child);
    }
    return found;
}

// --- Floating texts ----------------------------------------------------------------------------------

TEST_F(RunTest, AFloatingTextShowsItsUnitAtHalfItsSizeAndTurnsToTheViewerAtTheCentre) {
    GameScene* scene = startRun(3);
    bool done = false;
    // The callback holds `done` by reference and answers for as long as the view lives, so
    // flipping the variable later is enough to end the text.
    eng::Node* view = scene->createFloatingTextView("300", "m", 40, [&done](eng::Node*) { return done; });
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->getParent(), nullptr) << "the caller adds it";
    FastLabel* text = mainLabel(view);
    FastLabel* unit = unitLabel(view);
    EXPECT_EQ(text->getText(), "300");
    EXPECT_EQ(unit->getText(), "m");
    // Scale times font size is the size on the canvas, whatever size the font was loaded at: 40 as
    // asked for the number and 20 for the unit.
    EXPECT_FLOAT_EQ(text->getScale() * text->getFontSize(), 40);
    EXPECT_FLOAT_EQ(unit->getScale() * unit->getFontSize(), 20);
    EXPECT_NEAR(view->getContentSize().width,
                text->getContentSize().width * text->getScale() + unit->getContentSize().width * unit->getScale(),
                1e-3f);

    const float w = static_cast<float>(scene->getCanvasWidth());
    scene->getCanvasContent()->addChild(view); // canvas space: its x is its world x
    struct Case {
        float x;        // canvas x
        int opacity;    // 255 × (1 − d²), d = |centre − x| ÷ 0.6 w
        float scale;    // 0.8 + 0.2 × (1 − d²)
        float rotation; // about the vertical axis
    };
    // At either edge d is 0.5 ÷ 0.6 = 0.833, so 1 − d² is 0.306: an opacity of 77 and a scale of
    // 0.861. At 1.5 w d is 1.67 and the term is held at 0, while the rotation keeps growing by 30
    // degrees per canvas width.
    const float d = 0.5f / 0.6f;
    const Case cases[] = {{static_cast<float>(scene->getCanvasWidth() / 2), 255, 1.0f, 0.0f},
                          {0, static_cast<int>(255 * (1 - d * d)), 0.8f + 0.2f * (1 - d * d), -15.0f},
                          {w, static_cast<int>(255 * (1 - d * d)), 0.8f + 0.2f * (1 - d * d), 15.0f},
                          {1.5f * w, 0, 0.8f, 30.0f}};
    for (const Case& c : cases) {
        view->setPositionX(c.x);
        step(1);
        EXPECT_NEAR(view->getOpacity(), c.opacity, 1) << c.x;
        EXPECT_NEAR(view->getScale(), c.scale, 1e-4f) << c.x;
        EXPECT_NEAR(view->getRotation3D().y, c.rotation, 1e-3f) << c.x;
    }

    // By night the grey outline fades.
    EXPECT_NEAR(text->getOutlineColor().a, 255 * (1 - scene->getWorld()->getDarkeningIntensity()), 1);
    // The outline follows the darkening only as frames pass, hence the steps before reading it.
    // The assertion on the darkening makes sure that it is really night, or the outline would have
    // had no reason to change.
    scene->getWorld()->setTimeOfDay(23);
    step(2);
    const float darkening = scene->getWorld()->getDarkeningIntensity();
    ASSERT_GT(darkening, 0.5f);
    EXPECT_NEAR(text->getOutlineColor().a, 255 * (1 - darkening), 2);
    EXPECT_EQ(unit->getOutlineColor().r, 166);

    // Done: it rises, fades and goes within three quarters of a second.
    view->setPositionX(static_cast<float>(scene->getCanvasWidth() / 2));
    // The view takes itself off its parent when it is finished, which may drop the last reference.
    // Holding one keeps the reads after the loop valid; the release at the end pairs with it.
    view->retain();
    const float y = view->getPositionY();
    float highest = y;
    int frames = 0;
    done = true;
    // The loop ends at the removal or after 60 frames. 0.75 s is 45 frames, so the limit of 50
    // below leaves a few to spare.
    for (; frames < 60 && view->getParent(); ++frames) {
        step(1);
        highest = std::max(highest, view->getPositionY());
    }
    EXPECT_LE(frames, 50) << "0.75 s at most, then removed";
    EXPECT_GT(highest, y + 0.1f * static_cast<float>(scene->getCanvasHeight()));
    EXPECT_EQ(view->getParent(), nullptr);
    EXPECT_LT(view->getOpacity(), 64);
    view->release();
}

TEST_F(RunTest, EveryHundredMetresTheBackgroundShowsOneMarkerThatLeavesOnceItIsPassed) {
    enableAutoplay();
    GameScene* scene = startRun(3);
    TerrainLayer* background = scene->getTerrainLayer(false);
    Character* character = scene->getCharacter();
    std::vector<int> shown;
    // Up to 40 seconds of play at 60 frames a second, cut short if another scene takes over.
    for (int frame = 0; frame < 40 * 60 && running() == scene; ++frame) {
        step(1);
        for (eng::Node* marker : markers(background)) {
            const int metres = std::stoi(mainLabel(marker)->getText());
            EXPECT_EQ(unitLabel(marker)->getText(), "m");
            // A marker stays for many frames, but its text and place are checked once, when its
            // number first exceeds the last one recorded. With 100 recorded, the marker for 100 is
            // passed over and the one for 200 is checked.
            if (shown.empty() || shown.back() < metres) {
                shown.push_back(metres);
                EXPECT_EQ(metres % 100, 0);
                EXPECT_NEAR(TerrainLayerTestSeam::convertPositionXToMeters(background, marker->getPositionX()), metres,
                            0.5f)
                    << "it stands at its distance";
                EXPECT_FLOAT_EQ(marker->getPositionZ(), static_cast<float>(scene->getCanvasHeight()) * 0.4f);
            }
            // A marker the creature passed long ago is gone.
            EXPECT_LT(character->getPassedDistanceInMeters(), metres + 60.0f) << "marker " << metres;
        }
    }
    // Three markers mean that the run got far enough to show 300 m. The assertion also keeps
    // front() below from being called on an empty list.
    ASSERT_GE(shown.size(), 3u);
    for (std::size_t i = 1; i < shown.size(); ++i) EXPECT_GT(shown[i], shown[i - 1]) << "never repeated";
    EXPECT_EQ(shown.front(), 100);
    EXPECT_TRUE(markers(scene->getTerrainLayer(true)).empty()) << "only the background shows them";
}

// --- Radar pins -----------------------------------------------------------------------------------------

TEST_F(RunTest, WithTheRadarOnEachAnimalHasAPinThatWaitsAtTheRightEdgeWhileItIsAhead) {
    // The setting has to be on before the animal is created, because creation decides whether it
    // gets a pin.
    GameState::setRadarOn(true);
    GameScene* scene = startRun(3);
    TerrainLayer* layer = scene->getTerrainLayer(true);
    const float w = static_cast<float>(scene->getCanvasWidth());
    Obstacle* animal = Obstacle::create(scene, "boar");
    animal->setTag(TerrainLayer::TAG_OBSTACLE);
    layer->addChild(animal, 1);
    eng::Node* pin = animal->getPin();
    ASSERT_NE(pin, nullptr);
    // The pin is a child of the HUD and not of its animal, so it does not move, scale or leave
    // with the animal by itself.
    EXPECT_EQ(pin->getParent(), scene->getHudLayer());

    const float sw = static_cast<float>(SCREEN_WIDTH);
    struct Case {
        float canvasX; // where the animal stands
        bool atEdge;
    };
    for (const Case c : {Case{0.5f * w, false}, Case{1.4f * w, true}, Case{3 * w, true}}) {
        // The layer scrolls with the run, so the wanted canvas position is converted into the
        // layer's own space at this moment.
        animal->setPosition(
            layer->convertToNodeSpace({c.canvasX, 0.3f * static_cast<float>(scene->getCanvasHeight())}));
        step(2);
        // The animal's top is in canvas units and the pin in screen units; the canvas scale factor
        // brings the two together.
        const eng::Vec2 top =
            animal->convertToWorldSpace({0, animal->getContentSize().height}) * scene->getCanvasScaleFactor();
        // The argument is how far the animal lies beyond 0.67 of the screen's width, in screen
        // widths: roughly -0.17, 0.73 and 2.33 for the three cases.
        EXPECT_NEAR(pin->getScale(), Obstacle::pinScale((top.x - 0.67f * sw) / sw), 1e-4f) << c.canvasX;
        EXPECT_NEAR(pin->getPositionY(), top.y, 1e-2f);
        if (c.atEdge) {
            // The pin's centre is held half its unscaled width inside the right edge, even when it
            // is drawn smaller.
            EXPECT_FLOAT_EQ(pin->getPositionX(), sw - pin->getContentSize().width * 0.5f) << c.canvasX;
        } else {
            EXPECT_NEAR(pin->getPositionX(), top.x, 1e-2f) << c.canvasX;
        }
    }
    // At three canvas widths the distance is about 2.3, yet the scale is 0.33: it stops falling
    // there and does not turn negative.
    EXPECT_FLOAT_EQ(pin->getScale(), 1.33f - 1) << "far ahead it is a third of its size";

    // Taking the animal away also drops its pin, so the test holds the pin to be able to ask for
    // its parent afterwards.
    pin->retain();
    animal->removeFromParent();
    step(1); // the animal goes once nothing holds it
    EXPECT_EQ(pin->getParent(), nullptr) << "the pin leaves with its animal";
    pin->release();

    GameState::setRadarOn(false);
    Obstacle* unmarked = Obstacle::create(scene, "wolf");
    EXPECT_EQ(unmarked->getPin(), nullptr) << "the setting is read for each animal";
}

} // namespace
