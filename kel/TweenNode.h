#pragma once
// A plain node that the engine's tween action can drive under a string key:
// the base of buttons and of the counting label, used for wobble animations
// and for animating one free float value.
//
// Keys: "custom" sets the custom value, "x" and "y" the position, "scaleX"
// and "scaleY" the scale; any other key is ignored. Subclasses read the
// custom value to animate something of their own. Main thread only.

#include <string>

#include "engine/action/ActionInterval.h"
#include "engine/scene/Node.h"

namespace kel {

class TweenNode : public eng::Node, public eng::ActionTweenDelegate {
public:
    // A new autoreleased node, or null when init fails.
    static TweenNode* create();
    // Sets the custom value to 0, then initialises the node.
    bool init() override;

    float getCustomValue() const { return _customValue; }
    void setCustomValue(float value) { _customValue = value; }

    void updateTweenAction(float value, const std::string& key) override;

protected:
    float _customValue = 0;
};

} // namespace kel
