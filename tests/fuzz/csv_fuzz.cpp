// Fuzzes the semicolon-separated table reader.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "kel/CSV.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<kel::CSVRow> rows;
    kel::parseCSV(text, &rows);
    // Every data row ends a line of the text.
    std::size_t lineFeeds = 0;
    for (char c : text) lineFeeds += c == '\n';
    if (rows.size() > lineFeeds) std::abort();
    return 0;
}
