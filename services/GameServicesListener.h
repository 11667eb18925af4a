#pragma once
// Implemented by the scenes that show game-services answers (the game scene
// and the menu). Scenes do not register: an answer goes to the scene the
// application runs at that moment if it implements this interface, and is
// dropped otherwise. Called on the main thread.

#include <string>

class GameServicesListener {
public:
    virtual ~GameServicesListener() = default;

    virtual void onReceivedGameServicesLoginState(bool loggedIn) = 0;
    // One friend's best distance in metres. The picture is Base64 of raw RGBA
    // pixels, imageWidth × imageHeight, rows in order; it is empty when the
    // shell has none or the game said it already holds this player's picture.
    virtual void onReceivedFriendDistanceHighscore(const std::string& playerId, const std::string& playerName,
                                                   const std::string& base64ImageData, int imageWidth, int imageHeight,
                                                   int distance) = 0;
};
