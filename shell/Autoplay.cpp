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
    // In the air: come down onto a falling slope, float over a rising one.
    return vy < 0 && slopeAhead < -0.2f;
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
