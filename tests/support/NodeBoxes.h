#pragma once
// Where nodes lie relative to each other, for tests of layouts: a node's
// content rectangle in the coordinates of one of its ancestors, whether two
// rectangles overlap, and the texts of a standard popup against its close
// button.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/scene/Node.h"
#include "kel/Button.h"
#include "ui/FastLabel.h"
#include "ui/Popup.h"

namespace testing_support {

inline eng::Rect boxIn(const eng::Node* ancestor, const eng::Node* node) {
    const eng::Size& size = node->getContentSize();
    std::vector<eng::Vec2> corners = {{0, 0}, {size.width, 0}, {0, size.height}, {size.width, size.height}};
    for (const eng::Node* n = node; n && n != ancestor; n = n->getParent()) {
        for (eng::Vec2& c : corners) {
            const eng::Vec4 p = n->getNodeToParentTransform() * eng::Vec4(c, 0, 1);
            c = {p.x, p.y};
        }
    }
    eng::Vec2 lo(1e30f), hi(-1e30f);
    for (const eng::Vec2& c : corners) {
        lo = glm::min(lo, c);
        hi = glm::max(hi, c);
    }
    return {lo.x, lo.y, hi.x - lo.x, hi.y - lo.y};
}

inline bool overlap(const eng::Rect& a, const eng::Rect& b) {
    return a.getMinX() < b.getMaxX() && b.getMinX() < a.getMaxX() && a.getMinY() < b.getMaxY() &&
           b.getMinY() < a.getMaxY();
}

// Every text of a standard popup can be read: on the card, clear of what
// shows of the close button (its sprite), and not white on the light card.
inline void expectReadableTexts(const Popup* popup, const std::string& what) {
    ASSERT_TRUE(popup && popup->getCloseButton()) << what;
    const eng::Node* closeSprite = popup->getCloseButton()->getContent()->getChildren().front();
    const eng::Rect close = boxIn(popup, closeSprite);
    const float w = popup->getContentSize().width, h = popup->getContentSize().height;
    int texts = 0;
    for (const eng::Node* child : popup->getChildren()) {
        const auto* label = dynamic_cast<const FastLabel*>(child);
        if (!label) continue;
        ++texts;
        const eng::Rect box = boxIn(popup, label);
        EXPECT_FALSE(overlap(box, close)) << what << ": \"" << label->getText() << "\" under the close button";
        EXPECT_TRUE(box.getMinX() >= -0.5f * w && box.getMaxX() <= 0.5f * w && box.getMinY() >= -0.5f * h &&
                    box.getMaxY() <= 0.5f * h)
            << what << ": \"" << label->getText() << "\" off the card";
        const eng::Color4B c = label->getTextColor();
        EXPECT_FALSE(c.r > 200 && c.g > 200 && c.b > 200) << what << ": \"" << label->getText() << "\" in white";
    }
    EXPECT_GT(texts, 0) << what << ": no text";
}

} // namespace testing_support
