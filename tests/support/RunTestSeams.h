#pragma once
// The tests' way to the private run flow of the game scene and the terrain
// layers: each function forwards to the private member of the same name, so
// that a test can drive a season change, a pause, a contact or the way back
// to the menu without the frames that would lead to it.

#include <vector>

#include "game/ContactRecord.h"
#include "game/GameScene.h"
#include "game/TerrainLayer.h"

namespace eng {
class PhysicsContact;
}

class GameSceneTestSeam {
public:
    static void changeSeason(GameScene* scene) { scene->_changeSeason(); }
    static void setPaused(GameScene* scene, bool paused) { scene->_setPaused(paused); }
    // What the pause popup's and the results' menu and shop buttons do.
    static void gotoMenuScene(GameScene* scene, bool openShop) { scene->_gotoMenuScene(openShop); }
    // A contact as a physics sub-step of the run delivers it: the answer of
    // the contact callback, then the records it left handled.
    static bool handlePhysicsContact(GameScene* scene, int phase, eng::PhysicsContact& contact) {
        const bool collide = scene->_handlePhysicsContact(phase, contact);
        scene->_handleContactRecords();
        return collide;
    }
    // The contact callback alone; its records wait until handleContactRecords.
    static bool contactCallback(GameScene* scene, int phase, eng::PhysicsContact& contact) {
        return scene->_handlePhysicsContact(phase, contact);
    }
    static const std::vector<ContactRecord>& pendingContactRecords(GameScene* scene) { return scene->_contactRecords; }
    static void handleContactRecords(GameScene* scene) { scene->_handleContactRecords(); }
};

class TerrainLayerTestSeam {
public:
    static float convertPositionXToMeters(const TerrainLayer* layer, float x) {
        return layer->_convertPositionXToMeters(x);
    }
    static float convertXInMetersToPositionX(const TerrainLayer* layer, float meters) {
        return layer->_convertXInMetersToPositionX(meters);
    }
};
