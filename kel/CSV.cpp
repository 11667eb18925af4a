#include "kel/CSV.h"

#include "engine/io/FileUtils.h"
#include "kel/StringUtils.h"

namespace kel {

void importCSV(const std::string& path, std::vector<CSVRow>* rows) {
    parseCSV(eng::FileUtils::getInstance()->getStringFromFile(path), rows);
}

void parseCSV(std::string text, std::vector<CSVRow>* rows) {
    if (!rows) return;
    // Trimmed, and ended by a field separator so that the last field is
    // always terminated and trailing line feeds make no empty row.
    trimString(text);
    text += ';';

    std::string field;
    std::vector<std::string> columns;
    std::size_t column = 0;
    bool headerRow = true, inQuotes = false, togglingQuote = false;

    auto endField = [&] {
        if (headerRow) {
            columns.push_back(field);
        } else if (column < columns.size()) {
            rows->back()[columns[column]] = field;
        }
        field.clear();
    };

    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '"') {
            if (togglingQuote) {
                // The second of two quotes: a literal quote; the quoting state
                // stays as the first one left it.
                field += '"';
                togglingQuote = false;
            } else {
                inQuotes = !inQuotes;
                togglingQuote = true;
            }
            continue;
        }
        togglingQuote = false;
        if (inQuotes) {
            if (c >= 0x20 || c == '\n') field += ch;
        } else if (c == '\n') {
            endField();
            rows->emplace_back();
            column = 0;
            headerRow = false;
        } else if (c == ';') {
            endField();
            ++column;
        } else if (c >= 0x20) {
            field += ch;
        }
    }
}

} // namespace kel
