#pragma once
// The tests' way to the menu scene's private state: when its popups were last
// shown, and the video flag that the back key looks at.

#include <limits>

#include "menu/MenuScene.h"

class MenuSceneTestSeam {
public:
    // As after launch: neither popup was ever shown.
    static void forgetPopups() {
        MenuScene::_adsPopupLastShownTimestamp = -std::numeric_limits<double>::infinity();
        MenuScene::_ratingPopupLastShownTimestamp = -std::numeric_limits<double>::infinity();
    }
    // Both shown at these times (kel::Settings' clock).
    static void setPopupsLastShown(double ads, double rating) {
        MenuScene::_adsPopupLastShownTimestamp = ads;
        MenuScene::_ratingPopupLastShownTimestamp = rating;
    }
    static double adsPopupLastShown() { return MenuScene::_adsPopupLastShownTimestamp; }
    static double ratingPopupLastShown() { return MenuScene::_ratingPopupLastShownTimestamp; }

    static void setVideoRequestedFromShop(MenuScene* scene, bool requested) {
        scene->_videoRequestedFromShop = requested;
    }
    static void openShop(MenuScene* scene) {
        scene->_closeMenu(true);
        scene->_openShop(true);
    }
};
