// Cameras: the default perspective camera, user cameras with flags and masks,
// and perspective on nodes rotated in 3D.

#include "support/RenderFixture.h"

#include "engine/scene/Camera.h"
#include "engine/scene/Scene.h"
#include "engine/sprite/LayerColor.h"
#include "engine/sprite/Sprite.h"

using namespace eng;
using namespace render_test;

namespace {
// Checks cameras by projecting points and by reading back drawn pixels. The default camera is
// tested for its scale and its perspective, a user camera for drawing only the nodes that carry
// its flag, and the camera mask for how it passes down the tree. The pixel tests build a scene,
// call drawFrame and then probe; countWhite measures the card's width and heights by counting
// pixels whose red is above 128, which suits only white shapes on a dark ground.
int countWhite(int x, int y, int w, int h) {
    int n = 0;
    for (const Rgba& p : readRect(x, y, w, h)) n += p.r > 128;
    return n;
}
} // namespace

class CameraTest : public RenderTest {};

TEST_F(CameraTest, DefaultCameraMapsTheZeroPlaneOneUnitPerPixel) {
    drawFrame(); // the scene's default camera follows the design size
    Camera* camera = scene()->getDefaultCamera();
    // On the plane z = 0 a point must project onto its own coordinates, at the corners as well as
    // inside.
    for (const Vec2 p : {Vec2(0, 0), Vec2(256, 256), Vec2(17, 200)}) {
        const Vec2 projected = camera->projectToDesign(Vec3(p, 0), Size(FRAME, FRAME));
        EXPECT_NEAR(projected.x, p.x, 1e-3f);
        EXPECT_NEAR(projected.y, p.y, 1e-3f);
    }
    // Points nearer the eye spread out: perspective, not orthographic.
    const Vec2 near = camera->projectToDesign(Vec3(228, 128, 50), Size(FRAME, FRAME));
    // The point lies 100 units right of the centre at x = 128. Without perspective it would stay
    // at 228; 50 units nearer the eye it must land further out.
    EXPECT_GT(near.x, 228.5f);
}

TEST_F(CameraTest, RotationAboutYShowsPerspective) {
    LayerColor* card = LayerColor::create(Color4B(255, 255, 255, 255), 100, 100);
    card->setAnchorPoint({0.5f, 0.5f});
    card->setPosition(128, 128);
    card->setRotation3D({0, 60, 0});
    scene()->addChild(card);
    drawFrame();
    // About half as wide, and one side taller than the other.
    const int width = countWhite(0, 128, FRAME, 1);
    // Turned by 60 degrees, the 100 units shrink to 100 * cos(60) = 50; the tolerance leaves room
    // for the perspective.
    EXPECT_NEAR(width, 50, 6);
    int firstColumn = -1, lastColumn = -1;
    const auto row = readRect(0, 128, FRAME, 1);
    for (int x = 0; x < FRAME; ++x) {
        if (row[static_cast<std::size_t>(x)].r > 128) {
            if (firstColumn < 0) firstColumn = x;
            lastColumn = x;
        }
    }
    // Both heights are taken two columns inside the card, away from its slanted outer edges. The
    // test asks only that they differ, not which side is taller.
    const int leftHeight = countWhite(firstColumn + 2, 0, 1, FRAME);
    const int rightHeight = countWhite(lastColumn - 2, 0, 1, FRAME);
    EXPECT_GT(std::abs(leftHeight - rightHeight), 6) << leftHeight << " vs " << rightHeight;
}

TEST_F(CameraTest, UserCameraDrawsOnlyTheNodesWithItsFlag) {
    Camera* camera = Camera::createOrthographic(FRAME, FRAME, -100, 100);
    camera->setCameraFlag(CameraFlag::USER1);
    // A node at x 20 to 40 therefore appears at 70 to 90 through this camera, which is why the
    // probes below use x = 30 for the default view and x = 80 for the shifted one.
    camera->setPosition(-50, 0); // the view moves left: things show 50 pixels further right
    scene()->addChild(camera);

    LayerColor* mine = LayerColor::create(Color4B(255, 0, 0, 255), 20, 20);
    mine->setPosition(20, 20);
    mine->setCameraMask(static_cast<std::uint16_t>(CameraFlag::USER1));
    scene()->addChild(mine);
    LayerColor* others = LayerColor::create(Color4B(0, 255, 0, 255), 20, 20);
    others->setPosition(20, 100);
    scene()->addChild(others);
    drawFrame();

    EXPECT_EQ(readPixel(30, 30), (Rgba{0, 0, 0, 255})) << "the default camera skips USER1 nodes";
    EXPECT_EQ(readPixel(80, 30), (Rgba{255, 0, 0, 255})) << "the user camera draws it, shifted";
    EXPECT_EQ(readPixel(30, 110), (Rgba{0, 255, 0, 255}));
    EXPECT_EQ(readPixel(80, 110), (Rgba{0, 0, 0, 255})) << "the user camera skips default nodes";

    // Without its camera the red layer is drawn by nobody, and the camera list is empty because
    // the default camera is not counted in it.
    camera->removeFromParent();
    drawFrame();
    EXPECT_EQ(readPixel(80, 30), (Rgba{0, 0, 0, 255}));
    EXPECT_TRUE(scene()->getCameras().empty());
}

TEST_F(CameraTest, CameraMaskAppliesToChildrenUnlessAskedNotTo) {
    Node* parent = Node::create();
    Node* child = Node::create();
    parent->addChild(child);
    // The mask is set after the child was added, so the call has to reach the existing child.
    parent->setCameraMask(static_cast<std::uint16_t>(CameraFlag::USER2));
    EXPECT_EQ(child->getCameraMask(), static_cast<std::uint16_t>(CameraFlag::USER2));
    // With false only the parent changes, and the child keeps USER2 from the call before.
    parent->setCameraMask(static_cast<std::uint16_t>(CameraFlag::DEFAULT), false);
    EXPECT_EQ(child->getCameraMask(), static_cast<std::uint16_t>(CameraFlag::USER2));
}
