/*
 * Shows a run's quests inside a popup and as a text gliding over the run. The constructor adds the
 * labels and icons once, without quest texts; update then fills, fits and places them, so it has
 * to run before the panel says anything. A quest that is completed while its tick is still hidden
 * counts as newly completed: update hands it to the present callback and lays the panel out again.
 * The panel keeps plain pointers to the popup's children, so it must not be used after the popup
 * is gone.
 */
#include "game/QuestPanel.h"

#include <cmath>
#include <utility>

#include "engine/action/ActionEase.h"
#include "engine/action/ActionInterval.h"
#include "engine/sprite/Sprite.h"
#include "game/Quest.h"
#include "game/RunHost.h"
#include "game/World.h"
#include "kel/Globals.h"
#include "kel/SceneGraph.h"
#include "kel/StringUtils.h"
#include "ui/FastLabel.h"

namespace {

// The panel's ink: the popup's back is a light card, on which white text
// would not read.
const eng::Color3B INK{86, 58, 38};
// What a percentage ("100%") or a tick takes after a quest's text, in panel
// widths.
constexpr float PROGRESS_ROOM = 0.1f;

// A key without a translation gives an empty text, so a missing entry shows as a blank label.
std::string text(const std::string& key) {
    const auto it = LOCALE.find(key);
    return it == LOCALE.end() ? std::string() : it->second;
}

// A label of the panel, `size` pixels high, anchored at (ax, ay).
FastLabel* panelLabel(const std::string& content, FastLabel::OutlineSize outline, float size, float ax, float ay) {
    FastLabel* label = FastLabel::create(content, "fonts/font.ttf", FastLabel::LOW, outline);
    label->setTextColor(eng::Color4B(INK));
    label->setOutlineColor(eng::Color4B(INK));
    // A height of 30 from a font size of 60 gives scale 0.5; a font size of 0 would divide by
    // zero, so the scale then stays 1.
    label->setScale(label->getFontSize() > 0 ? size / label->getFontSize() : 1.0f);
    label->setAnchorPoint({ax, ay});
    return label;
}

eng::Sprite* icon(const std::string& frame, float width) {
    eng::Sprite* sprite = eng::Sprite::createWithSpriteFrameName(frame);
    sprite->setScale(kel::scaleToWidth(sprite, width));
    return sprite;
}

float scaledWidth(const eng::Node* node) { return kel::scaledSize(node).width; }

} // namespace

QuestPanel::QuestPanel(eng::Node* popup, int reward, Present present) : _popup(popup), _present(std::move(present)) {
    const eng::Size size = popup->getContentSize();
    _width = size.width;
    const float w = size.width, h = size.height;

    _header = panelLabel("", FastLabel::THICK, 0.045f * w, 0, 0);
    _header->setName("quests_header");
    // Alpha 0 hides the fill of the letters, leaving the thick ink outline as the visible shape.
    _header->setTextColor(eng::Color4B(INK, 0));
    _header->setPosition(-0.41f * w, 0.3f * h);
    popup->addChild(_header);

    _a = _buildRow("a", 0.24f * h);
    _b = _buildRow("b", 0.17f * h);

    // The reward line: the text and the amount, then a berry.
    _reward = eng::Node::create();
    _reward->setName("quests_reward");
    _reward->setCascadeOpacityEnabled(true);
    _reward->setPosition(-0.41f * w, 0.06f * h);
    FastLabel* label =
        panelLabel(text("quests_reward") + " " + kel::intToString(reward), FastLabel::NONE, 0.034f * w, 0, 1);
    _reward->addChild(label);
    eng::Sprite* berry = icon("icon_berry", 0.059f * w);
    berry->setAnchorPoint({-0.1f, 0.85f});
    // The label starts at the reward node's origin, so its scaled width is the x at which the text
    // ends.
    berry->setPositionX(scaledWidth(label));
    _reward->addChild(berry);
    _reward->setVisible(false);
    popup->addChild(_reward);
}

QuestPanel::Row QuestPanel::_buildRow(const std::string& suffix, float y) {
    const float w = _width;
    Row row;
    row.text = panelLabel("", FastLabel::NONE, 0.034f * w, 0, 1);
    row.text->setName("quest_text_" + suffix);
    row.text->setPosition(-0.41f * w, y);
    // Kept because _fitText overwrites the label's scale and needs the unshrunk one to start from.
    row.scale = row.text->getScale();
    _popup->addChild(row.text);

    row.progress = panelLabel("-", FastLabel::THICK, 0.034f * w, 0, 1);
    row.progress->setName("quest_progress_" + suffix);
    row.progress->setTextColor(eng::Color4B(INK, 0));
    row.progress->setOutlineColor(eng::Color4B(INK, 128));
    row.progress->setPositionY(y);
    row.progress->setVisible(false);
    _popup->addChild(row.progress);

    row.tick = icon("icon_complete", 0.059f * w);
    row.tick->setName("quest_complete_" + suffix);
    row.tick->setAnchorPoint({0, 1.15f});
    row.tick->setPositionY(y);
    row.tick->setVisible(false);
    _popup->addChild(row.tick);
    return row;
}

// A text wider than the panel (the tutorial texts, longer languages) is drawn
// smaller, so that it and the percentage or tick after it stay between the
// panel's margins; others keep the panel's font size.
void QuestPanel::_fitText(Row& row, bool real) const {
    // Texts start at -0.41 and may reach 0.41 of the panel width, hence 0.82; a real quest gives
    // up 0.12 of that to the gap and the percentage, leaving 0.70. The width is measured at the
    // row's base scale, so a short text set after a long one returns to full size.
    const float room = (0.82f - (real ? 0.02f + PROGRESS_ROOM : 0.0f)) * _width;
    const float width = row.text->getContentSize().width * row.scale;
    row.text->setScale(width > room ? kel::scaleToWidth(row.text, room) : row.scale);
}

// --- Texts ---------------------------------------------------------------------------------------

std::string QuestPanel::questText(const Quest& quest) {
    std::string result = text("quest_" + quest.type + (quest.completed ? "_completed" : ""));
    const auto star = result.find('*');
    if (star != std::string::npos) result.replace(star, 1, kel::intToString(quest.amount));
    return result;
}

bool QuestPanel::isTutorialList(const std::vector<Quest*>& quests) {
    if (quests.empty() || !quests.front()) return false;
    const std::string& type = quests.front()->type;
    return type.size() >= 8 && type.find("tutorial") != std::string::npos;
}

std::string QuestPanel::percentText(const Quest& quest) {
    // Needs an amount other than 0. A progress of 2 out of 3 gives 66.67, shown as 67%.
    const float percent = static_cast<float>(quest.progress) * 100.0f / static_cast<float>(quest.amount);
    return kel::intToString(static_cast<int>(std::round(percent))) + "%";
}

// --- The panel -------------------------------------------------------------------------------------

void QuestPanel::update(const std::vector<Quest*>& quests, bool progressOnly) {
    if (quests.empty() || !quests.front()) return;
    Quest* q1 = quests[0];
    Quest* q2 = quests.size() > 1 ? quests[1] : nullptr;
    const bool real = !isTutorialList(quests);

    if (!progressOnly) {
        _header->setText(text(std::string("quests_header_") + (q2 ? "pl" : "sg")));
        _a.text->setText(questText(*q1));
        _fitText(_a, real);
        if (q2) {
            _b.text->setText(questText(*q2));
            _fitText(_b, real);
        }
        // The ticks also record which completions the panel has already shown; the test at the end
        // of this method relies on them.
        _a.progress->setVisible(real && !q1->completed);
        _a.tick->setVisible(real && q1->completed);
        _b.progress->setVisible(real && q2 && !q2->completed);
        _b.tick->setVisible(real && q2 && q2->completed);
        _reward->setVisible(real);
        if (!real) return;
        // The scaled width is read after _fitText, so the percentage and the tick follow a
        // shrunken text. They share one place, since a row shows one or the other.
        for (Row* row : {&_a, &_b}) {
            const float x = row->text->getPositionX() + scaledWidth(row->text) + 0.02f * _width;
            row->progress->setPositionX(x);
            row->tick->setPositionX(x);
        }
    }
    if (!real) return;

    // Jump quests have no share to show: they keep their "-".
    auto showProgress = [](const Quest& quest, FastLabel* label) {
        if (quest.type == "high_jump" || quest.type == "far_jump") return;
        label->setText(percentText(quest));
    };
    showProgress(*q1, _a.progress);
    if (q2) showProgress(*q2, _b.progress);

    // A full layout has just made the tick of a completed quest visible, so both tests fail there
    // and the nested update below ends the recursion. When both quests finish in one refresh, each
    // is presented on its own before a single new layout.
    const bool firstDone = q1->completed && !_a.tick->isVisible();
    const bool secondDone = q2 && q2->completed && !_b.tick->isVisible();
    if (firstDone) {
        if (_present) _present({q1});
        if (!q2) {
            update(quests, false);
            return;
        }
    }
    if (secondDone && _present) _present({q2});
    if (firstDone || secondDone) update(quests, false);
}

// --- The floating text ---------------------------------------------------------------------------------

eng::Node* QuestPanel::present(RunHost& run, const std::vector<Quest*>& quests) {
    if (quests.empty() || !quests.front()) return nullptr;
    const float w = static_cast<float>(run.getCanvasWidth()), h = static_cast<float>(run.getCanvasHeight());
    std::string lines = questText(*quests[0]);
    if (quests.size() > 1 && quests[1]) lines += "\n" + questText(*quests[1]);
    // The view travels two canvas widths: on a canvas 1000 wide it goes from 1500 to -500, and
    // this condition turns true once it is left of -250.
    eng::Node* view = run.createFloatingTextView(lines, "", h * 0.05f,
                                                 [w](eng::Node* node) { return node->getPositionX() < -0.25f * w; });
    view->setPosition(1.5f * w, 0.75f * h);
    // The tick depends on the first quest alone, even when two texts are shown; half the view's
    // width puts it at the right end of the text.
    if (quests[0]->completed) {
        eng::Sprite* tick = icon("icon_complete", 0.05f * w);
        tick->setAnchorPoint({-0.25f, 0.75f});
        tick->setPositionX(view->getContentSize().width * 0.5f);
        view->addChild(tick);
    }
    run.getWorld()->addChild(view);
    view->runAction(eng::EaseInOut::create(eng::MoveTo::create(8.0f, {-0.5f * w, view->getPositionY()}), 0.5f));
    return view;
}
