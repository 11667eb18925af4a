#pragma once
// The run's quests shown two ways: as a text block in the pause popup, with
// a percentage or a tick per quest and the reward for completing both, and
// as a floating text that glides across the sky (present).
//
// A list whose first quest's type contains "tutorial" is a tutorial list
// (the scene's pseudo-quests "tutorial_first" and "tutorial_second"): it
// shows its texts but no progress, ticks or reward. The panel reads the
// quests and never changes them; the caller keeps them alive while it
// updates. Texts come from LOCALE. Main thread only.

#include <functional>
#include <string>
#include <vector>

namespace eng {
class Node;
class Sprite;
} // namespace eng

class FastLabel;
class RunHost;
struct Quest;

class QuestPanel {
public:
    using Present = std::function<void(const std::vector<Quest*>&)>;

    // Builds the panel into `popup` (laid out on its content size); `reward`
    // is the run's quest reward; `present` shows quests that the panel finds
    // newly completed as a floating text.
    QuestPanel(eng::Node* popup, int reward, Present present);

    // Shows one or two quests, the first as row "a", the second as row "b"
    // (an empty list changes nothing). With progressOnly the texts and what
    // is shown stay and only the percentages and completions are refreshed.
    void update(const std::vector<Quest*>& quests, bool progressOnly);

    // The LOCALE text of "quest_" + type, or of "quest_" + type +
    // "_completed" once completed, with its first "*" replaced by the amount.
    static std::string questText(const Quest& quest);
    static bool isTutorialList(const std::vector<Quest*>& quests);
    // The progress as a rounded percentage followed by "%".
    static std::string percentText(const Quest& quest);

    // The floating text of the quests over the sky of `run`: the first
    // quest's text (and the second's below it) enters at the right, crosses
    // the canvas in 8 s on the game clock and rises and fades past the left
    // quarter. A completed first quest carries a tick. An empty list shows
    // nothing. Returns the view, or null.
    static eng::Node* present(RunHost& run, const std::vector<Quest*>& quests);

private:
    struct Row {
        FastLabel* text = nullptr;
        FastLabel* progress = nullptr;
        eng::Sprite* tick = nullptr;
        float scale = 1; // the text's scale at the panel's font size
    };
    Row _buildRow(const std::string& suffix, float y);
    void _fitText(Row& row, bool real) const;

    eng::Node* _popup;
    float _width = 0;
    Present _present;
    FastLabel* _header = nullptr;
    Row _a, _b;
    eng::Node* _reward = nullptr;
};
