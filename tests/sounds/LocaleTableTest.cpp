// The shipped locale table, read the way the game reads it: every text key
// the game looks up is there in every language, placeholders are kept and
// the texts fit their places.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>

#include "sounds/SoundFiles.h"
#include "tools/assetc/sound/Locale.h"

using namespace assetc::sound;
using namespace sound_tests;

namespace {

// Lists by hand the keys the shipped table must hold, no more and no fewer. The tests compare this
// list with the table in both directions and also require a size limit for each key, so a new text
// needs an entry here, a row in the table and a place in TextsFitTheirPlaces. They share one
// parsed copy of the table, which table() loads on first use.
const std::vector<std::string>& gameTextKeys() {
    // Static, so each call returns the same vector. Code that takes begin() from one call and
    // end() from another relies on this.
    static const std::vector<std::string> keys = {"quest_high_jump",
                                                  "quest_high_jump_completed",
                                                  "quest_far_jump",
                                                  "quest_far_jump_completed",
                                                  "quest_distance",
                                                  "quest_distance_completed",
                                                  "quest_fireflies",
                                                  "quest_fireflies_completed",
                                                  "quest_lifes",
                                                  "quest_lifes_completed",
                                                  "quest_berries",
                                                  "quest_berries_completed",
                                                  "quest_obstacles",
                                                  "quest_obstacles_completed",
                                                  "quest_tutorial_first",
                                                  "quest_tutorial_second",
                                                  "quests_header_pl",
                                                  "quests_header_sg",
                                                  "quests_reward",
                                                  "result_score",
                                                  "result_passed_distance",
                                                  "result_collected_berries",
                                                  "result_highest_jump",
                                                  "result_farthest_jump",
                                                  "result_hit_obstacles",
                                                  "result_collected_fireflies",
                                                  "multiply_sign",
                                                  "result_total_score",
                                                  "result_berry_boost",
                                                  "result_completed_quests",
                                                  "result_new_highscore",
                                                  "menu_restart",
                                                  "menu_back_to_shop",
                                                  "menu_highscores",
                                                  "gameover_continue",
                                                  "gameover_fill_health",
                                                  "gameover_video_ad_result",
                                                  "shop_not_enough_berries",
                                                  "system_no_video_ad_available",
                                                  "system_save_failed",
                                                  "system_save_damaged",
                                                  "tutorial_dive",
                                                  "tutorial_switch_layer",
                                                  "tutorial_crashes",
                                                  "tutorial_obstacles",
                                                  "tutorial_lifes",
                                                  "tutorial_berries",
                                                  "tutorial_fireflies",
                                                  "tutorial_night",
                                                  "tutorial_tap_to_continue",
                                                  "tutorial_dive_release",
                                                  "tutorial_dive_2",
                                                  "tutorial_dive_release_2",
                                                  "tutorial_dive_jump",
                                                  "tutorial_switch_layer_2",
                                                  "menu_play",
                                                  "menu_shop",
                                                  "menu_rating",
                                                  "menu_rating_speech",
                                                  "menu_rating_store",
                                                  "shop_item_max_health",
                                                  "shop_item_health_per_life",
                                                  "shop_item_regeneration",
                                                  "shop_item_fireflies",
                                                  "shop_item_acceleration",
                                                  "shop_item_dodge_chance",
                                                  "shop_item_armor",
                                                  "shop_item_berry_boost",
                                                  "unit_acceleration",
                                                  "shop_video_ad_result",
                                                  "setting_tutorial",
                                                  "setting_radar",
                                                  "setting_show_friends",
                                                  "setting_graphics_quality",
                                                  "setting_sound",
                                                  "menu_general_terms",
                                                  "menu_legal",
                                                  "menu_privacy"};
    return keys;
}

// The texts whose first '*' the game replaces with a number (or, for the
// damaged save, the name of the file kept aside).
bool hasPlaceholder(const std::string& key) {
    // These two lie outside the quest family and are matched by their full names. The similar
    // "gameover_video_ad_result" is not among them and must have no `*`.
    if (key == "shop_video_ad_result" || key == "system_save_damaged") {
        return true;
    }
    // rfind with position 0 can match only at the start, so this is a prefix test. The underscore
    // keeps "quests_header_pl" and "quests_reward" out, and the second condition drops
    // "quest_tutorial_first" and "quest_tutorial_second". "quest_distance" passes both.
    return key.rfind("quest_", 0) == 0 && key.find("tutorial") == std::string::npos;
}

// The parsed table together with what parsing loses: the raw text for the build check, and the
// number of rows before they were indexed by key.
struct Table {
    // Column names other than "#", taken from the first row. The tests loop over them, so a
    // further language is covered without a change here.
    std::vector<std::string> languages;
    std::map<std::string, TableRow> rows; // key -> row
    // Counts rows as read, including those that have no key or are replaced by a later row with
    // the same key. It equals rows.size() only if neither occurs.
    size_t rowCount = 0;
    std::string text;
};

const Table& table() {
    // The lambda runs once, on the first call, and later tests get the same object. It is const,
    // so no test can change what another one sees.
    static const Table t = [] {
        Table out;
        out.text = readShippedText(localePath());
        std::vector<TableRow> rows;
        readTableLikeGame(out.text, rows);
        out.rowCount = rows.size();
        // With no rows there is nothing to index, and `languages` stays empty. The tests that need
        // languages check for this themselves.
        if (!rows.empty()) {
            // The reader does not return the header, so the columns are recovered from a data row.
            // A short row lacks its last columns, so the first row has to be complete for each
            // language to be found.
            for (const auto& [column, text] : rows[0]) {
                if (column != "#") {
                    out.languages.push_back(column);
                }
            }
        }
        for (const TableRow& r : rows) {
            auto key = r.find("#");
            if (key != r.end()) {
                // A later row with the same key replaces the earlier one. Rows with the keys a, b,
                // a leave two entries here against a rowCount of 3, and that difference is how a
                // repeated key is noticed.
                out.rows[key->second] = r;
            }
        }
        return out;
    }();
    return t;
}

} // namespace

TEST(LocaleTable, HasEnglishAndGermanAndPassesTheBuildCheck) {
    const Table& t = table();
    // Stops with the path in the message if no text was read, instead of following up with
    // complaints about languages that could not be there.
    ASSERT_FALSE(t.text.empty()) << localePath();
    EXPECT_NE(std::find(t.languages.begin(), t.languages.end(), "en"), t.languages.end());
    EXPECT_NE(std::find(t.languages.begin(), t.languages.end(), "de"), t.languages.end());
    // One failure for each report, so a single run lists all that the build check finds in the
    // table.
    for (const Diagnostic& d : checkLocale(t.text, localePath())) {
        ADD_FAILURE() << d.text();
    }
}

TEST(LocaleTable, EveryKeyTheGameLooksUpHasATextInEveryLanguage) {
    const Table& t = table();
    // Without languages the inner loop would never run and the missing texts would go unnoticed.
    ASSERT_FALSE(t.languages.empty());
    for (const std::string& key : gameTextKeys()) {
        auto row = t.rows.find(key);
        // Fatal because the iterator is dereferenced right below. A missing key therefore ends the
        // test, and any further missing keys show up only once this one is there.
        ASSERT_NE(row, t.rows.end()) << "missing key " << key;
        for (const std::string& lang : t.languages) {
            auto text = row->second.find(lang);
            // A row that is too short has no entry for the language at all, which is a different
            // fault from an entry that is there but empty. The first stops the test, the second is
            // noted and the loop goes on.
            ASSERT_NE(text, row->second.end()) << key << " has no " << lang << " field";
            EXPECT_FALSE(text->second.empty()) << key << " is empty in " << lang;
        }
    }
    // The opposite direction: each key in the table must also be in the list. A misspelt key is
    // thus reported as unknown here, besides leaving the correct one missing above.
    const std::set<std::string> known(gameTextKeys().begin(), gameTextKeys().end());
    for (const auto& [key, row] : t.rows) {
        EXPECT_TRUE(known.count(key)) << "'" << key << "' is never looked up (a misspelt key?)";
    }
    EXPECT_EQ(t.rowCount, t.rows.size()) << "a row without a key or a key twice";
}

TEST(LocaleTable, NumberPlaceholdersAreKeptWhereTheGameFillsThemIn) {
    const Table& t = table();
    for (const auto& [key, row] : t.rows) {
        for (const std::string& lang : t.languages) {
            // at() throws if the row lacks this language, which the test framework reports as a
            // failure of this test.
            const std::string& text = row.at(lang);
            const auto stars = std::count(text.begin(), text.end(), '*');
            // The count has to match exactly. Without a `*` the number has nowhere to go, a second
            // one would remain in the shown text since just the first is replaced, and in a text
            // that is not filled in even one would be visible.
            EXPECT_EQ(stars, hasPlaceholder(key) ? 1 : 0) << key << " in " << lang << ": \"" << text << "\"";
        }
    }
}

TEST(LocaleTable, TextsFitTheirPlaces) {
    // Labels do not wrap by themselves: a text has at most `maxLines` lines
    // of at most `maxChars` characters each.
    struct Place {
        // Keys that share the same limits. Each must exist in the table, or the test stops at it.
        std::vector<std::string> keys;
        // Applies to each line separately, not to the whole text: with 34 and 2, two lines of 34
        // characters pass, but one line of 35 does not.
        size_t maxChars;
        size_t maxLines;
    };
    // The limits are plain data, each group giving its keys, the characters per line and the
    // number of lines. A `*` is measured as the single character it is, so the limit of a text
    // with a placeholder applies before the number is filled in.
    const std::vector<Place> places = {
        // Labels on buttons.
        {{"menu_play", "menu_shop", "menu_highscores", "menu_restart", "menu_back_to_shop", "menu_rating_store",
          "gameover_fill_health"},
         12,
         1},
        // Short labels: headers, rows, units, settings, legal links.
        {{"quests_header_pl", "quests_header_sg", "quests_reward", "result_score", "result_total_score"}, 12, 1},
        {{"multiply_sign", "unit_acceleration"}, 2, 1},
        {{"result_passed_distance", "result_collected_berries", "result_highest_jump", "result_farthest_jump",
          "result_hit_obstacles", "result_collected_fireflies", "result_berry_boost", "result_completed_quests"},
         18,
         1},
        {{"shop_item_max_health", "shop_item_health_per_life", "shop_item_regeneration", "shop_item_fireflies",
          "shop_item_acceleration", "shop_item_dodge_chance", "shop_item_armor", "shop_item_berry_boost"},
         20,
         1},
        {{"setting_tutorial", "setting_radar", "setting_show_friends", "setting_graphics_quality", "setting_sound"},
         20,
         1},
        {{"menu_general_terms", "menu_legal", "menu_privacy"}, 18, 1},
        // One line of letters circling the results popup; the rating
        // bubble; the tutorial's tap hint.
        {{"result_new_highscore"}, 20, 1},
        {{"menu_rating_speech", "tutorial_tap_to_continue"}, 24, 1},
        // Popup titles and messages.
        {{"gameover_continue", "shop_not_enough_berries"}, 26, 1},
        {{"gameover_video_ad_result", "shop_video_ad_result"}, 34, 2},
        // The rating text in its green box, which the English lines fill.
        {{"menu_rating"}, 28, 2},
        // A message the platform shows in its own box.
        {{"system_no_video_ad_available"}, 80, 1},
        // Without the file name, which follows the damaged save's text.
        {{"system_save_failed", "system_save_damaged"}, 80, 1},
        // Quest lines in the pause panel and floating over the sky.
        {{"quest_high_jump", "quest_high_jump_completed", "quest_far_jump", "quest_far_jump_completed",
          "quest_distance", "quest_distance_completed", "quest_fireflies", "quest_fireflies_completed", "quest_lifes",
          "quest_lifes_completed", "quest_berries", "quest_berries_completed", "quest_obstacles",
          "quest_obstacles_completed"},
         36,
         1},
        {{"quest_tutorial_first", "quest_tutorial_second"}, 60, 1},
        // The tutorial's speech bubble: a sentence or two.
        {{"tutorial_dive", "tutorial_switch_layer", "tutorial_crashes", "tutorial_obstacles", "tutorial_lifes",
          "tutorial_berries", "tutorial_fireflies", "tutorial_night", "tutorial_dive_release", "tutorial_dive_2",
          "tutorial_dive_release_2", "tutorial_dive_jump", "tutorial_switch_layer_2"},
         42,
         2},
    };
    const Table& t = table();
    std::set<std::string> covered;
    for (const Place& p : places) {
        for (const std::string& key : p.keys) {
            // A set, so a key listed in two places counts once in the comparison at the end.
            covered.insert(key);
            auto row = t.rows.find(key);
            ASSERT_NE(row, t.rows.end()) << key;
            for (const std::string& lang : t.languages) {
                const std::string& text = row->second.at(lang);
                // Splits at line feeds: "a\nb" gives two lines, and a line feed at the very end
                // adds none. An empty text gives no lines and passes here;
                // EveryKeyTheGameLooksUpHasATextInEveryLanguage is what rejects it.
                std::istringstream lines(text);
                std::string line;
                size_t count = 0;
                while (std::getline(lines, line)) {
                    ++count;
                    // Measured with utf8Length because size() counts bytes: "zurück" has six
                    // letters but seven bytes in UTF-8, which would put German texts over the
                    // limit too early. Not fatal, so each line that is too long is reported.
                    EXPECT_LE(utf8Length(line), p.maxChars) << key << " in " << lang << ": \"" << line << "\"";
                }
                EXPECT_LE(count, p.maxLines) << key << " in " << lang;
            }
        }
    }
    // Only the sizes are compared. This is enough as long as the keys above are all in the table
    // and the table holds only listed keys, which another test checks. The list is a vector, so a
    // key entered twice in gameTextKeys would also make the numbers differ.
    EXPECT_EQ(covered.size(), gameTextKeys().size()) << "every key has a place with a size";
}
