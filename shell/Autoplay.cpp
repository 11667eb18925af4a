#include "shell/Autoplay.h"

#include <algorithm>

#include "engine/app/Application.h"
#include "engine/physics/PhysicsBody.h"
#include "game/Character.h"
#include "game/GameScene.h"
#include "game/TerrainLayer.h"
#include "kel/Globals.h"
#include "shell/InputMapper.h"

namespace shell {

bool Autoplay::wantsDive(float heightAboveGround, float slopeAhead, float vx, float vy, float canvasWidth) {
    (void)vx;
    const bool nearGround = heightAboveGround < canvasWidth * 0.03f;
    if (nearGround) return slopeAhead < -0.05f; // downhill ahead: press; uphill: let go before the crest
    // In the air: come down onto a steeply falling slope, float otherwise.
    return vy < 0 && slopeAhead < -0.6f;
}

bool Autoplay::obstacleAhead(const TerrainLayer& layer, float x, float canvasWidth) {
    for (const eng::Node* child : layer.getChildren()) {
        if (child->getTag() != TerrainLayer::TAG_OBSTACLE) continue;
        const float dx = child->getPositionX() - x;
        if (dx > -canvasWidth * 0.05f && dx < canvasWidth * 0.6f) return true;
    }
    return false;
}

void Autoplay::onFrame() {
    auto* scene = dynamic_cast<GameScene*>(eng::Application::getInstance().getRunningScene());
    bool dive = false;
    if (scene && !scene->isTesting() && scene->getCharacter() && scene->getCharacter()->getHealth() > 0) {
        Character* character = scene->getCharacter();
        TerrainLayer* layer = scene->getTerrainLayer(character->isInForeground());
        eng::PhysicsBody* body = character->getBody();
        if (layer && body && !layer->getPoints().empty()) {
            const float w = static_cast<float>(scene->getCanvasWidth());
            const eng::Vec2 p = character->getPosition();
            const eng::Vec2 v = body->getVelocity();
            // Look as far ahead as the creature gets in a tenth of a second.
            const float ahead = p.x + std::max(w * 0.04f, v.x * 0.1f);
            const float slope = (layer->getHeightAtPositionX(ahead + w * 0.02f) - layer->getHeightAtPositionX(ahead)) / (w * 0.02f);
            const float above = p.y - layer->getHeightAtPositionX(p.x) - character->getContentSize().height * 0.4f;
            dive = wantsDive(above, slope, v.x, v.y, w);
            // An animal sleeping ahead on this layer: move to the other one
            // as soon as the creature is above its ground.
            if (_tapCooldown > 0) --_tapCooldown;
            // And a steep fall towards a rising slope is better ended on the
            // other layer.
            const bool switchWanted = obstacleAhead(*layer, p.x, w) ||
                                      (above > w * 0.05f && v.y < -w * 0.5f && slope > 0.3f);
            if (_tapCooldown == 0 && switchWanted) {
                const eng::Vec2 tap(static_cast<float>(SCREEN_WIDTH) * 0.75f, static_cast<float>(SCREEN_HEIGHT) * 0.5f);
                _input.fingerDown(SOURCE_TAP, tap);
                _input.fingerUp(SOURCE_TAP);
                _tapCooldown = 6;
            }
        }
    }
    if (dive && !_holding) {
        _input.fingerDown(InputMapper::SOURCE_AUTOPLAY,
                          {static_cast<float>(SCREEN_WIDTH) * 0.25f, static_cast<float>(SCREEN_HEIGHT) * 0.5f});
        _holding = true;
    } else if (!dive && _holding) {
        _input.fingerUp(InputMapper::SOURCE_AUTOPLAY);
        _holding = false;
    }
}

} // namespace shell
