#pragma once
// The semicolon-separated table reader.
//
// The first row names the columns; every following row becomes one map from
// column name to field text. Fields may be quoted with double quotes: inside
// quotes semicolons and line feeds are text, and two double quotes in a row
// give one. Control bytes other than line feeds in quotes are dropped (so
// CR LF line ends read like LF), bytes from 0x80 up are kept. A row with
// fewer fields than the header lacks the missing columns; fields beyond the
// header's columns are ignored. Nothing is reported: any text parses.

#include <map>
#include <string>
#include <vector>

namespace kel {

using CSVRow = std::map<std::string, std::string>;

// Reads the file through the shared file utility and appends its data rows
// to `rows` (which is not cleared first). A missing file parses as empty text:
// no rows.
void importCSV(const std::string& path, std::vector<CSVRow>* rows);

// The same for a text already in memory.
void parseCSV(std::string text, std::vector<CSVRow>* rows);

} // namespace kel
