/*
 * Steers the value of a string-keyed tween into one float of the node by comparing the key in
 * turn, so one kind of action serves position, scale and custom value.
 */
#include "kel/TweenNode.h"

namespace kel {

TweenNode* TweenNode::create() { return eng::createAutoreleased<TweenNode>(); }

bool TweenNode::init() {
    _customValue = 0;
    return eng::Node::init();
}

void TweenNode::updateTweenAction(float value, const std::string& key) {
    if (key == "custom") {
        _customValue = value;
    } else if (key == "x") {
        setPositionX(value);
    } else if (key == "y") {
        setPositionY(value);
    } else if (key == "scaleX") {
        setScaleX(value);
    } else if (key == "scaleY") {
        setScaleY(value);
    }
}

} // namespace kel
