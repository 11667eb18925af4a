#pragma once
// A friend to beat during a run: the friend's picture on its shadow, the
// name and the metres still to go, wobbling gently. The game scene slides
// the nearest pin along the top of the screen towards the spot of the
// friend's best distance and fades it away once the creature has passed it.
//
// Pictures are decoded once per player id and kept in the shared Cache (the
// PlayerImages entry of GameServices) for the rest of the process, so later
// requests may leave the image data out. Sizes are fractions of UI_UNIT.
// Main thread only.

#include <string>

#include "engine/scene/Node.h"

namespace eng {
class Label;
class Sprite;
} // namespace eng
namespace kel {
class TweenNode;
}

class FriendPin : public eng::Node {
public:
    // The largest side of a picture, in pixels.
    static constexpr int MAX_IMAGE_SIDE = 512;

    // The player's cached picture; the first call for an id makes it. A
    // picture is Base64 of raw RGBA pixels, imageWidth × imageHeight, rows in
    // order, each side 1 to MAX_IMAGE_SIDE; empty data, data that is no
    // Base64, or a byte count other than width × height × 4 give the
    // fallback picture, cached the same way. For a cached id the data is not
    // looked at. The sprite belongs to the cache.
    static eng::Sprite* cacheImage(const std::string& playerId, const std::string& base64ImageData, int imageWidth,
                                   int imageHeight);

    // A hidden, transparent pin of a friend whose best distance is `distance`
    // metres.
    static FriendPin* create(const std::string& playerId, const std::string& playerName,
                             const std::string& base64ImageData, int imageWidth, int imageHeight, int distance);
    bool init(const std::string& playerId, const std::string& playerName, const std::string& base64ImageData,
              int imageWidth, int imageHeight, int distance);

    int getDistance() const { return _distance; }
    // The label shows the metres left to the friend: distance − passed, and "m".
    void updateDistance(int passedMeters);

    kel::TweenNode* getContent() const { return _content; }
    eng::Sprite* getPicture() const { return _picture; }
    eng::Label* getNameLabel() const { return _nameLabel; }
    eng::Label* getDistanceLabel() const { return _distanceLabel; }

    // Use create().
    FriendPin() = default;

private:
    int _distance = 0;
    kel::TweenNode* _content = nullptr;
    eng::Sprite* _picture = nullptr;
    eng::Label* _nameLabel = nullptr;
    eng::Label* _distanceLabel = nullptr;
};
