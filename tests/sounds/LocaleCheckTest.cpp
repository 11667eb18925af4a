// The locale table readers: the game's lenient reading, and the build's
// strict check that stops on every text the game would show differently
// from what was written (or not at all).

#include <gtest/gtest.h>

#include "tools/assetc/sound/Locale.h"

using namespace assetc::sound;

namespace {

// Turns the reader's output parameter into a return value for the tests of the lenient reading,
// which look at single fields of the rows. The tests of the strict check hand similar small tables
// straight to checkLocale and look at the line and message of what it reports.
std::vector<TableRow> readLikeGame(const std::string& text) {
    std::vector<TableRow> rows;
    readTableLikeGame(text, rows);
    return rows;
}

} // namespace

TEST(GameTableReading, QuotesKeepSemicolonsLineBreaksAndDoubledQuotes) {
    // Mixes both kinds of line end and closes with an empty line and one of blanks. Neither
    // becomes a row, and the header is not returned either, which leaves three.
    const auto rows = readLikeGame("#;en\r\na;\"x; y\"\r\nb;\"two\nlines\"\nc;\"say \"\"hi\"\"\"\n\n  ");
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].at("#"), "a");
    EXPECT_EQ(rows[0].at("en"), "x; y");
    EXPECT_EQ(rows[1].at("en"), "two\nlines");
    EXPECT_EQ(rows[2].at("en"), "say \"hi\"");
}

TEST(GameTableReading, AnEmptyQuotedTextSwallowsTheNextSeparator) {
    // The game reads "" as one quote and stays inside quotes.
    const auto rows = readLikeGame("#;en;de\na;\"\";x\"\nb;y;z\n");
    ASSERT_EQ(rows.size(), 2u);
    // The second quote of the pair becomes text, and so does the semicolon after it, until the
    // quote behind x closes the field. The row therefore ends without a "de" column, while row b
    // is read normally again.
    EXPECT_EQ(rows[0].at("en"), "\";x");
    EXPECT_EQ(rows[0].count("de"), 0u);
    EXPECT_EQ(rows[1].at("de"), "z");
}

TEST(GameTableReading, ShortRowsLackColumnsAndLongRowsDropTheRest) {
    const auto rows = readLikeGame("#;en;de\na;x\nb;y;z;extra\n");
    ASSERT_EQ(rows.size(), 2u);
    // A column the row does not reach is absent, not empty, so at() would throw for it.
    EXPECT_EQ(rows[0].count("de"), 0u);
    EXPECT_EQ(rows[1].at("de"), "z");
    // "#", "en" and "de"; the fourth field has no header to go under.
    EXPECT_EQ(rows[1].size(), 3u);
}

TEST(LocaleCheck, AcceptsAWellFormedTable) {
    // Covers what the check must let through: mixed line ends, line breaks and doubled quotes
    // inside quotes, a `*` kept in both languages, letters outside ASCII, and an empty line after
    // the last row. An empty line between rows is a fault, as the "blank_line" case shows.
    const std::string text = "#;en;de\r\n"
                             "menu_play;Play;Spielen\r\n"
                             "menu_rating;\"Do you like it?\nRate it!\";\"Gefällt es dir?\nBewerte es!\"\r\n"
                             "quest_distance;Travel * m;Lege * m zurück\n"
                             "quote;\"Say \"\"cheese\"\"\";\"Sag \"\"Käse\"\"\"\n\n";
    EXPECT_TRUE(checkLocale(text, "locale.csv").empty());
}

struct BadTable {
    const char* what;
    const char* text;
    int line;
    const char* message;
};

class LocaleFaults : public ::testing::TestWithParam<BadTable> {};

TEST_P(LocaleFaults, AreReportedWithTheirLine) {
    const BadTable& c = GetParam();
    const std::vector<Diagnostic> faults = checkLocale(c.text, "data/locale.csv");
    // Must stop here when nothing was reported, because the next lines index the first entry.
    // Later entries are not looked at, so a table may cause further reports.
    ASSERT_FALSE(faults.empty());
    EXPECT_EQ(faults[0].file, "data/locale.csv");
    EXPECT_EQ(faults[0].line, c.line) << faults[0].message;
    EXPECT_NE(faults[0].message.find(c.message), std::string::npos) << faults[0].message;
}

INSTANTIATE_TEST_SUITE_P(
    Tables, LocaleFaults,
    ::testing::Values(BadTable{"unclosed_quote", "#;en;de\na;x;y\nb;\"open;z\nc;x;y\n", 3, "never closed"},
                      BadTable{"stray_quote", "#;en;de\na;say \"hi\";y\n", 2, "quote inside an unquoted text"},
                      BadTable{"after_quote", "#;en;de\na;\"hi\" there;y\n", 2, "after a closing quote"},
                      BadTable{"field_count", "#;en;de\na;x;y\nb;only\n", 3, "2 fields, the header has 3"},
                      BadTable{"empty_text", "#;en;de\na;x;y\nb;x;\n", 3, "the de text of 'b' is empty"},
                      BadTable{"empty_quoted", "#;en;de\na;x;\"\"\n", 2, "the de text of 'a' is empty"},
                      BadTable{"duplicate", "#;en;de\na;x;y\nb;x;y\na;x;y\n", 4, "already on line 2"},
                      BadTable{"placeholder", "#;en;de\nq;Travel * m;Lege m zurück\n", 2, "placeholder"},
                      BadTable{"no_english", "#;de;fr\na;x;y\n", 1, "no 'en' column"},
                      BadTable{"bad_code", "#;en;German\na;x;y\n", 1, "'German' is no two-letter"},
                      BadTable{"key_column", "key;en\na;x\n", 1, "first column of the header must be '#'"},
                      BadTable{"bad_key", "#;en\nMenu Play;x\n", 2, "is no key"},
                      BadTable{"blank_line", "#;en\na;x\n\nb;y\n", 3, "empty line"},
                      BadTable{"tab", "#;en\na;x\ty\n", 2, "control character"},
                      BadTable{"blanks", "#;en\na; x\n", 2, "starts or ends with a blank"},
                      BadTable{"byte_order_mark", "\xEF\xBB\xBF#;en\na;x\n", 1, "byte order mark"},
                      BadTable{"not_utf8", "#;en\na;\xC3\n", 0, "not valid UTF-8"},
                      BadTable{"one_doubled_quote", "#;en;de\na;x;y\nb;x;\"5\"\" tall\"\nc;x;y\n", 3, "differently"}),
    [](const ::testing::TestParamInfo<BadTable>& p) { return std::string(p.param.what); });

TEST(LocaleCheck, ReportsEveryFaultyRowNotJustTheFirst) {
    const std::vector<Diagnostic> faults = checkLocale("#;en;de\na;x;\nb;x;y\nc;;y\n", "locale.csv");
    ASSERT_EQ(faults.size(), 2u);
    EXPECT_EQ(faults[0].line, 2);
    EXPECT_EQ(faults[1].line, 4);
}
