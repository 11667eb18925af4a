// The semicolon-separated table reader.

#include <gtest/gtest.h>

#include "core/StorageSandbox.h"
#include "engine/base/Log.h"
#include "kel/CSV.h"

namespace {

using kel::CSVRow;
using Rows = std::vector<CSVRow>;

// One text and the rows it must give. Each row is a map from header field to value, so a column
// the row lacks is absent from the map, not present with an empty value.
struct CSVCase {
    const char* what;
    std::string text;
    Rows expected;
};

class CSVParse : public ::testing::TestWithParam<CSVCase> {};

TEST_P(CSVParse, GivesOneMapPerDataRow) {
    Rows rows;
    kel::parseCSV(GetParam().text, &rows);
    EXPECT_EQ(rows, GetParam().expected);
}

// Test names may hold only letters, digits and underscores, so "CR LF line ends" becomes
// CR_LF_line_ends. Two descriptions that differ only in punctuation would clash.
std::string caseName(const ::testing::TestParamInfo<CSVCase>& param) {
    std::string name = param.param.what;
    for (char& c : name) {
        // The cast matters: isalnum is undefined for a negative char.
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    }
    return name;
}

// In the empty quoted field, the first quote opens the field and the next two characters do not
// close it: "";x" gives ";x, with the semicolon as text. The unbalanced quote loses its own field
// too, so that row keeps only "#". Blank lines at the end give no rows, while one between rows
// gives a row with an empty "#".
INSTANTIATE_TEST_SUITE_P(
    Texts, CSVParse,
    ::testing::Values(
        CSVCase{"plain rows",
                "#;en;de\nhello;Hello;Hallo\nbye;Bye;Tschüss",
                {{{"#", "hello"}, {"en", "Hello"}, {"de", "Hallo"}}, {{"#", "bye"}, {"en", "Bye"}, {"de", "Tschüss"}}}},
        CSVCase{"semicolons and line feeds in quotes", "#;en\nk;\"a;b\nc\"", {{{"#", "k"}, {"en", "a;b\nc"}}}},
        CSVCase{"doubled quotes give one", "#;en\nk;\"say \"\"hi\"\" now\"", {{{"#", "k"}, {"en", "say \"hi\" now"}}}},
        CSVCase{"an empty quoted field stays in quotes",
                "#;en;de\nk;\"\";x\"\nl;y",
                {{{"#", "k"}, {"en", "\";x"}}, {{"#", "l"}, {"en", "y"}}}},
        CSVCase{"CR LF line ends", "#;en\r\na;A\r\nb;B\r\n", {{{"#", "a"}, {"en", "A"}}, {{"#", "b"}, {"en", "B"}}}},
        CSVCase{"trailing line feeds and blanks", "#;en\na;A\n\n \n\t ", {{{"#", "a"}, {"en", "A"}}}},
        CSVCase{"a short row lacks the missing columns", "#;en;de\na;A", {{{"#", "a"}, {"en", "A"}}}},
        CSVCase{"fields beyond the header are ignored", "#;en\na;A;extra;more", {{{"#", "a"}, {"en", "A"}}}},
        CSVCase{"control bytes are dropped",
                "#;en\na;A\x01\x7f\tB\n\"b\";\"q\x02\tq\"",
                {{{"#", "a"},
                  {"en", "A\x7f"
                         "B"}},
                 {{"#", "b"}, {"en", "qq"}}}},
        CSVCase{"an unbalanced quote swallows the rest", "#;en\na;\"open\nb;B", {{{"#", "a"}}}},
        CSVCase{"only a header", "#;en;de\n", {}}, CSVCase{"no text", "", {}},
        CSVCase{"an empty line is an empty row",
                "#;en\na;A\n\nb;B",
                {{{"#", "a"}, {"en", "A"}}, {{"#", ""}}, {{"#", "b"}, {"en", "B"}}}}),
    caseName);

TEST(CSVImport, AppendsToTheRowsAndReadsThroughTheFileUtility) {
    eng::setLogEnabled(false);
    StorageSandbox sandbox("csv");
    // The file on disk has the suffix .x and encrypted bytes, while importCSV gets the bare name
    // and must still find the text.
    StorageSandbox::writeBytes(sandbox.dir + "table.csv.x", StorageSandbox::encrypt("#;en\nk;text"));
    // A row from before the import shows that importCSV adds to the vector and does not clear it.
    Rows rows = {{{"kept", "yes"}}};
    kel::importCSV("table.csv", &rows);
    EXPECT_EQ(rows, (Rows{{{"kept", "yes"}}, {{"#", "k"}, {"en", "text"}}}));

    kel::importCSV("missing.csv", &rows);
    EXPECT_EQ(rows.size(), 2u) << "a missing file adds no rows";
    eng::setLogEnabled(true);
}

} // namespace
