/*
 * Stores the surface size first, then has the viewport updated.
 */
#include "jni/JniView.h"

namespace jni {

void JniView::setFrameSize(eng::Size size) {
    _frameSize = size;
    updateViewport();
}

} // namespace jni
