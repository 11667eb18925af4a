#pragma once
// Implemented by the scenes that offer rewarded video ads. A state goes to the
// scene the application runs at that moment if it implements this interface,
// and is dropped otherwise. Called on the main thread.
//
// States in the order the shell reports them: "started" (the ad is on
// screen), then "completed" (watched to the end: the reward is due) and/or
// "ended" (closed); or "unavailable" instead of all of them.

#include <string>

class VideoAdListener {
public:
    virtual ~VideoAdListener() = default;

    virtual void onReceivedVideoAdState(const std::string& state) = 0;
};
