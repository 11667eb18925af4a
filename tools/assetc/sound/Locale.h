#pragma once
// The locale table "data/locale.csv": a semicolon-separated table whose
// header is "#" (the key column) and two-letter language codes, one row per
// text key; texts with ';', a line feed or '"' are quoted, with '""' for a
// quote.
//
// Two readers: one that reads exactly as the game does (lenient, never
// fails), and a strict check for the build that stops on anything the game
// would read differently from what the author wrote, or that no player
// should see (empty texts, lost placeholders, stray control bytes).

#include <map>
#include <string>
#include <vector>

#include "tools/assetc/sound/Diagnostic.h"

namespace assetc::sound {

using TableRow = std::map<std::string, std::string>;

// The game's own reading of the table (kel::parseCSV), so the build checks
// exactly what the game will see.
void readTableLikeGame(const std::string& text, std::vector<TableRow>& rows);

// Every fault of the table, each with its line (empty when it is fine).
std::vector<Diagnostic> checkLocale(const std::string& text, const std::string& fileName);

// Number of Unicode characters in UTF-8 text (invalid bytes count as one).
size_t utf8Length(const std::string& text);

} // namespace assetc::sound
