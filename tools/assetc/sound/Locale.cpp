/*
 * Checks a translation table in stages, from raw bytes to meaning: encoding, quoting, header,
 * rows, and last a comparison with what `kel::parseCSV` reads. `readStrict` splits the text into
 * rows that remember their line numbers, and `checkLocale` works on those rows. Faults pile up
 * within the header stage and within the row stage, but a stage with faults ends the check,
 * because the next one relies on what it has proved. Row faults therefore show up only once the
 * header has none.
 */
#include "tools/assetc/sound/Locale.h"

#include <algorithm>

#include "kel/CSV.h"
#include <set>

namespace assetc::sound {

void readTableLikeGame(const std::string& input, std::vector<TableRow>& rows) { kel::parseCSV(input, &rows); }

size_t utf8Length(const std::string& text) {
    size_t n = 0;
    for (unsigned char c : text) {
        // Continuation bytes have the form 10xxxxxx and are skipped: the two bytes C3 A9 count
        // once.
        if ((c & 0xC0) != 0x80) {
            ++n;
        }
    }
    return n;
}

namespace {

bool validUtf8(const std::string& s) {
    size_t i = 0;
    while (i < s.size()) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        // The lead byte gives the length: E2 shifted right by 4 is E, so 3 bytes. A stray
        // continuation byte such as 80 matches no pattern, gets 0 and is refused.
        size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        // The length test also keeps `s[i + k]` below inside the string when a sequence is cut off
        // at the end.
        if (len == 0 || i + len > s.size()) {
            return false;
        }
        for (size_t k = 1; k < len; ++k) {
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) {
                return false;
            }
        }
        i += len;
    }
    return true;
}

struct StrictRow {
    // Line where the row starts, counted from 1; a quoted field may carry the row over several
    // lines.
    int line = 0;
    std::vector<std::string> fields;
};

// Reads the table by the plain rules of quoting; the first fault stops it.
bool readStrict(const std::string& text, const std::string& file, std::vector<StrictRow>& rows,
                std::vector<Diagnostic>& faults) {
    size_t pos = 0;
    int line = 1;
    StrictRow row;
    row.line = 1;
    auto fail = [&](int at, const std::string& message) {
        faults.push_back(Diagnostic{file, at, message});
        return false;
    };
    // `pos == text.size()` still gets a turn, so that a final ';' yields its empty last field:
    // "a;" gives two fields. A final line feed likewise yields a row with one empty field, which
    // the loop at the end removes; empty input ends up with no rows that way.
    while (pos <= text.size()) {
        std::string field;
        if (pos < text.size() && text[pos] == '"') {
            // An unclosed quote swallows the rest of the file, so the fault names the line where
            // it opened.
            const int startLine = line;
            ++pos;
            for (;;) {
                if (pos >= text.size()) {
                    return fail(startLine, "a quoted text is never closed");
                }
                const char c = text[pos];
                if (c == '"') {
                    if (pos + 1 < text.size() && text[pos + 1] == '"') {
                        field += '"';
                        pos += 2;
                        continue;
                    }
                    ++pos;
                    break;
                }
                if (c == '\n') {
                    ++line;
                } else if (c == '\r' && pos + 1 < text.size() && text[pos + 1] == '\n') {
                    // CR LF is stored as a plain LF: the CR is skipped here and the next pass
                    // counts the line. A lone CR falls through to the control character fault.
                    ++pos;
                    continue;
                } else if (static_cast<unsigned char>(c) < 0x20) {
                    return fail(line, "a control character inside a text (the game drops it)");
                }
                field += c;
                ++pos;
            }
            if (pos < text.size() && text[pos] == '\r' && pos + 1 < text.size() && text[pos + 1] == '\n') {
                ++pos;
            }
            if (pos < text.size() && text[pos] != ';' && text[pos] != '\n') {
                return fail(line, "text after a closing quote: quote the whole text");
            }
        } else {
            while (pos < text.size() && text[pos] != ';' && text[pos] != '\n') {
                const char c = text[pos];
                if (c == '"') {
                    return fail(line, "a quote inside an unquoted text: quote the whole text and double the "
                                      "quote inside it");
                }
                if (c == '\r' && pos + 1 < text.size() && text[pos + 1] == '\n') {
                    ++pos;
                    continue;
                }
                if (static_cast<unsigned char>(c) < 0x20) {
                    return fail(line, "a control character inside a text (the game drops it)");
                }
                field += c;
                ++pos;
            }
        }
        row.fields.push_back(field);
        if (pos >= text.size()) {
            rows.push_back(row);
            break;
        }
        if (text[pos] == '\n') {
            rows.push_back(row);
            row = StrictRow{};
            ++line;
            row.line = line;
        }
        ++pos;
    }
    // Line feeds at the end of the file are fine; the game trims them.
    while (!rows.empty() && rows.back().fields.size() == 1 && rows.back().fields[0].empty()) {
        // Only rows at the end go; an empty line between rows stays for `checkLocale` to report.
        rows.pop_back();
    }
    return true;
}

size_t countStars(const std::string& s) { return static_cast<size_t>(std::count(s.begin(), s.end(), '*')); }

} // namespace

std::vector<Diagnostic> checkLocale(const std::string& text, const std::string& file) {
    std::vector<Diagnostic> faults;
    auto fault = [&](int line, const std::string& message) { faults.push_back(Diagnostic{file, line, message}); };
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        fault(1, "the file starts with a byte order mark; the game would read it as part of the '#' column");
        return faults;
    }
    if (!validUtf8(text)) {
        fault(0, "the file is not valid UTF-8");
        return faults;
    }
    std::vector<StrictRow> rows;
    if (!readStrict(text, file, rows, faults)) {
        return faults;
    }
    if (rows.empty()) {
        fault(0, "the table is empty");
        return faults;
    }
    const std::vector<std::string>& header = rows[0].fields;
    if (header[0] != "#") {
        fault(rows[0].line, "the first column of the header must be '#'");
    }
    std::set<std::string> languages;
    for (size_t c = 1; c < header.size(); ++c) {
        const std::string& code = header[c];
        if (code.size() != 2 ||
            !std::all_of(code.begin(), code.end(), [](char ch) { return ch >= 'a' && ch <= 'z'; })) {
            fault(rows[0].line, "'" + code + "' is no two-letter lower-case language code");
        } else if (!languages.insert(code).second) {
            fault(rows[0].line, "language '" + code + "' has two columns");
        }
    }
    if (!languages.count("en")) {
        fault(rows[0].line, "there is no 'en' column (English is the fallback language)");
    }
    // Past this point the header is known to hold 'en' and no language twice. The search for the
    // 'en' column below relies on the first, the lookups by column name in the game's rows on the
    // second.
    if (!faults.empty()) {
        return faults;
    }

    std::map<std::string, int> keyLines;
    for (size_t r = 1; r < rows.size(); ++r) {
        const StrictRow& row = rows[r];
        if (row.fields.size() == 1 && row.fields[0].empty()) {
            fault(row.line, "an empty line inside the table");
            continue;
        }
        // Equal counts make `row.fields[c]` valid for every header column, here and in the
        // comparison at the end.
        if (row.fields.size() != header.size()) {
            fault(row.line, "the row has " + std::to_string(row.fields.size()) + " fields, the header has " +
                                std::to_string(header.size()));
            continue;
        }
        const std::string& key = row.fields[0];
        if (key.empty() || !std::all_of(key.begin(), key.end(), [](char ch) {
                return (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || ch == '_';
            })) {
            fault(row.line, "'" + key + "' is no key (lower-case letters, digits and '_')");
            continue;
        }
        // `emplace` keeps the first entry, so a third copy of a key is also reported against the
        // first line.
        auto [it, fresh] = keyLines.emplace(key, row.line);
        if (!fresh) {
            fault(row.line, "key '" + key + "' is already on line " + std::to_string(it->second));
            continue;
        }
        // English sets the number of placeholders: with "* of *" in en, a translation with one '*'
        // is a fault. The tests below form an else-chain, so each text reports at most one fault.
        const size_t enStars =
            countStars(row.fields[static_cast<size_t>(std::find(header.begin(), header.end(), "en") - header.begin())]);
        for (size_t c = 1; c < header.size(); ++c) {
            const std::string& t = row.fields[c];
            const std::string where = "the " + header[c] + " text of '" + key + "'";
            if (t.empty()) {
                fault(row.line, where + " is empty");
            } else if (t.front() == ' ' || t.back() == ' ' || t.front() == '\n' || t.back() == '\n') {
                fault(row.line, where + " starts or ends with a blank");
            } else if (countStars(t) != enStars) {
                fault(row.line, where + " has " + std::to_string(countStars(t)) + " '*' placeholder(s), the en text " +
                                    std::to_string(enStars));
            }
        }
    }
    if (!faults.empty()) {
        return faults;
    }

    // Last, what the game itself makes of the file must be what was written.
    std::vector<TableRow> game;
    readTableLikeGame(text, game);
    const size_t dataRows = rows.size() - 1;
    for (size_t r = 1; r < rows.size(); ++r) {
        // The game's rows lack the header, so strict row 1 is compared with `game[0]`. A missing
        // row sets `differs` up front, which keeps the loop from touching `game[r - 1]`.
        const bool missing = r - 1 >= game.size();
        bool differs = missing;
        for (size_t c = 0; c < header.size() && !differs; ++c) {
            auto it = game[r - 1].find(header[c]);
            differs = it == game[r - 1].end() || it->second != rows[r].fields[c];
        }
        if (differs) {
            fault(rows[r].line, "the game would read the row of '" + rows[r].fields[0] +
                                    "' differently: a doubled quote flips its quoting, and an empty quoted "
                                    "text runs on; keep doubled quotes in pairs");
            // One misread quote can shift the rows after it, so the first difference is enough.
            return faults;
        }
    }
    // Only surplus rows can trigger this: with too few, the loop has already returned.
    if (game.size() != dataRows) {
        fault(0, "the game would read " + std::to_string(game.size()) + " rows instead of " + std::to_string(dataRows));
    }
    return faults;
}

} // namespace assetc::sound
