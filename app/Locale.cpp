/*
 * Fills the text table in one pass at launch: the rows are parsed once, the first of them decides
 * the language, and that column is copied into LOCALE.
 */
#include "app/Locale.h"

#include <cctype>

#include "kel/Globals.h"

std::string Locale::chooseLanguage(const std::string& deviceCode, const std::vector<kel::CSVRow>& rows) {
    std::string language = deviceCode.substr(0, 2);
    // Without the unsigned char cast, a negative char would be undefined behaviour in tolower.
    for (char& c : language) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (rows.empty() || rows[0].find(language) == rows[0].end()) return FALLBACK_LANGUAGE;
    return language;
}

void Locale::fill(const std::vector<kel::CSVRow>& rows, const std::string& language,
                  std::map<std::string, std::string>& locale) {
    for (const kel::CSVRow& row : rows) {
        auto key = row.find("#");
        if (key == row.end()) continue;
        auto text = row.find(language);
        // Nothing clears the map first, so entries under keys absent from the rows survive.
        locale[key->second] = text == row.end() ? std::string() : text->second;
    }
}

std::string Locale::load(const std::string& deviceCode) {
    std::vector<kel::CSVRow> rows;
    kel::importCSV(FILE, &rows);
    const std::string language = chooseLanguage(deviceCode, rows);
    fill(rows, language, LOCALE);
    return language;
}
