#pragma once
// The localisation table: which language to show, and filling LOCALE from
// "data/locale.csv" (a "#" column of text keys and one column per two-letter
// lower-case language code). Main thread, at launch.

#include <map>
#include <string>
#include <vector>

#include "kel/CSV.h"

class Locale {
public:
    static constexpr const char* FILE = "data/locale.csv";
    static constexpr const char* FALLBACK_LANGUAGE = "en";

    Locale() = delete;

    // The first two characters of the device's language code, lower-cased
    // ("de_DE" and "DE" give "de"), or "en" when the first data row has no
    // column of that name (or there is no data row).
    static std::string chooseLanguage(const std::string& deviceCode, const std::vector<kel::CSVRow>& rows);

    // Stores every row's text in `language` under its "#" field, in file
    // order (a repeated key keeps its last text). Rows without a "#" field are
    // skipped; a row without a text for the language stores an empty text.
    static void fill(const std::vector<kel::CSVRow>& rows, const std::string& language,
                     std::map<std::string, std::string>& locale);

    // Reads FILE and fills LOCALE in the device's language. Returns the
    // language chosen.
    static std::string load(const std::string& deviceCode);
};
