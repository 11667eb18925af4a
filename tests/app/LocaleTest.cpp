// The language of the texts and the locale table.

#include <gtest/gtest.h>

#include "app/Locale.h"

namespace {

using Rows = std::vector<kel::CSVRow>;

// Checks how a language is chosen from the device's code and how texts are filled by key, against
// one table whose rows include a repeated key, a row without a key and a missing translation.
const Rows ROWS = {{{"#", "play"}, {"en", "Play"}, {"de", "Spielen"}},
                   {{"#", "back"}, {"en", "Back"}, {"de", "Zurück"}},
                   {{"#", "play"}, {"en", "Play!"}, {"de", "Los!"}},
                   {{"en", "no key"}, {"de", "kein Schlüssel"}},
                   {{"#", "untranslated"}, {"en", "Only English"}}};

TEST(Locale, TakesTheFirstTwoLettersOfTheDevicesLanguageInLowerCase) {
    const std::pair<const char*, const char*> cases[] = {
        {"de", "de"}, {"de_DE", "de"}, {"DE", "de"}, {"De-at", "de"}, {"en_US.UTF-8", "en"},
        {"fr", "en"}, {"fr_FR", "en"}, {"d", "en"},  {"", "en"},
    };
    for (auto [code, language] : cases) EXPECT_EQ(Locale::chooseLanguage(code, ROWS), language) << code;
    EXPECT_EQ(Locale::chooseLanguage("de", {}), "en") << "no data rows";
    // Only the second row has a German column here.
    EXPECT_EQ(Locale::chooseLanguage("de", {{{"#", "a"}, {"en", "A"}}, {{"#", "b"}, {"de", "B"}}}), "en")
        << "the first data row decides";
}

TEST(Locale, FillsTheTextsOfTheLanguageByKey) {
    std::map<std::string, std::string> locale;
    Locale::fill(ROWS, "de", locale);
    // The later "play" row replaces the earlier one, the row without a "#" column adds nothing,
    // and the missing German text becomes an empty string.
    EXPECT_EQ(locale, (std::map<std::string, std::string>{{"play", "Los!"}, {"back", "Zurück"}, {"untranslated", ""}}));
}

} // namespace
