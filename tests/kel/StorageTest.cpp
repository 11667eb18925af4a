// The key-value store: its reading rules, typed reads, writes that survive a
// restart, and what happens to a storage file that cannot be read.

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <random>

#include "core/StorageSandbox.h"
#include "engine/base/Log.h"
#include "kel/Storage.h"
#include "support/TestEnv.h"

namespace {

namespace fs = std::filesystem;
using kel::Storage;
using Value = Storage::StorageValue;
using Sandbox = StorageSandbox;

// An integer entry keeps its digits as text, so parse can be checked without any conversion; only
// the typed read turns them into a number.
Value integer(const std::string& text) { return {true, text}; }

// Names of table cases for the test list.
template <typename Case>
std::string caseName(const ::testing::TestParamInfo<Case>& param) {
    // Works for any case struct with a member called what, which lets the parse cases and the
    // damaged files share it.
    std::string name = param.param.what;
    for (char& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    }
    return name;
}
Value string(const std::string& text) { return {false, text}; }

// --- Reading rules -----------------------------------------------------------------

struct ParseCase {
    // The text is given to parse directly, with no file or encryption between, and the table must
    // match in keys, types and texts.
    const char* what;
    std::string text;
    Storage::Table expected;
};

class StorageParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(StorageParse, FollowsTheReadingRules) { EXPECT_EQ(Storage::parse(GetParam().text), GetParam().expected); }

// Outside quotes, bytes that are not allowed simply vanish: "graphics quality=0.7+" gives the key
// graphicsquality and the integer text 07, and "a=1=2" gives 12 because the second = is dropped.
// Inside quotes everything counts until an unescaped quote, even a line feed. A line feed ends an
// entry and does not begin one, so "a=1\n" has one entry, but a second line feed ends an empty
// line and stores the empty key.
INSTANTIATE_TEST_SUITE_P(
    Rules, StorageParse,
    ::testing::Values(ParseCase{"an integer", "num_berries=250\n", {{"num_berries", integer("250")}}},
                      ParseCase{"a string", "last_season=\"winter\"\n", {{"last_season", string("winter")}}},
                      ParseCase{"no final line feed", "a=1\nb=\"x\"", {{"a", integer("1")}, {"b", string("x")}}},
                      ParseCase{"carriage returns", "a=1\r\nb=\"x\"\r\n", {{"a", integer("1")}, {"b", string("x")}}},
                      ParseCase{"negative numbers", "n=-12\n", {{"n", integer("-12")}}},
                      ParseCase{"bytes outside the key set are dropped",
                                "graphics quality=0.7+\xC3\xA4\n",
                                {{"graphicsquality", integer("07")}}},
                      ParseCase{"a second = changes nothing", "a=1=2\n", {{"a", integer("12")}}},
                      ParseCase{"a line without =", "flag\n", {{"flag", integer("")}}},
                      ParseCase{"escapes", "s=\"a\\\"b\\\\c\"\n", {{"s", string("a\"b\\c")}}},
                      ParseCase{"line feeds and = inside quotes", "s=\"one\ntwo=2\"\n", {{"s", string("one\ntwo=2")}}},
                      ParseCase{"an unterminated quote takes the rest", "s=\"abc\nt=1", {{"s", string("abc\nt=1")}}},
                      ParseCase{"an escape at the very end", "s=\"abc\\", {{"s", string("abc")}}},
                      ParseCase{"the later of two lines wins", "a=1\na=\"two\"\n", {{"a", string("two")}}},
                      ParseCase{
                          "a blank line stores an empty key", "a=1\n\n", {{"a", integer("1")}, {"", integer("")}}},
                      ParseCase{"nothing", "", {}}),
    caseName<ParseCase>);

TEST(StorageFormat, WritesEveryEntryOnItsOwnLineWithEscapedStrings) {
    const Storage::Table table = {{"num_berries", integer("250")}, {"s", string("say \"hi\" \\ bye\nnext")}};
    // The sorted form has a fixed order, so it can be compared as exact text. Quotes and
    // backslashes get a backslash, while a line feed stays as it is inside the quotes.
    EXPECT_EQ(Storage::serializeSorted(table), "num_berries=250\ns=\"say \\\"hi\\\" \\\\ bye\nnext\"\n");
    // The order of serialize does not matter here, since the text is parsed back before the
    // comparison.
    EXPECT_EQ(Storage::parse(Storage::serialize(table)), table);
}

// --- Typed reads and writes ---------------------------------------------------------------

class StorageTest : public ::testing::Test {
protected:
    // Each test begins with a restarted store, so entries from an earlier test cannot show up in
    // its reads.
    void SetUp() override {
        eng::setLogEnabled(false);
        sandbox.restart();
    }
    void TearDown() override { eng::setLogEnabled(true); }
    // Puts a file on the disk without going through Storage. The tests restart the sandbox
    // afterwards so that the store loads it.
    void writeStorageText(const std::string& text) const {
        Sandbox::writeBytes(sandbox.storagePath(), Sandbox::encrypt(text));
    }
    Sandbox sandbox{"storage"};
};

// The type of the default selects the read: a string default asks for a string, so the integer
// count gives "default". Numbers out of range are clamped, not wrapped: 99999999999 is above
// INT_MAX and reads as INT_MAX.
TEST_F(StorageTest, ReadsGiveTheDefaultForMissingKeysAndTheOtherType) {
    writeStorageText("count=5\nname=\"five\"\nempty=\nzero=07\nhuge=99999999999\nlow=-99999999999\n");
    sandbox.restart();
    EXPECT_EQ(Storage::read("count", -1), 5);
    EXPECT_EQ(Storage::read("name", "default"), "five");
    EXPECT_EQ(Storage::read("count", "default"), "default");
    EXPECT_EQ(Storage::read("name", -1), -1);
    EXPECT_EQ(Storage::read("missing", -1), -1);
    EXPECT_EQ(Storage::read("missing", "default"), "default");
    EXPECT_EQ(Storage::read("empty", -1), 0) << "an empty integer is 0, not the default";
    EXPECT_EQ(Storage::read("zero", -1), 7);
    EXPECT_EQ(Storage::read("huge", 0), INT_MAX);
    EXPECT_EQ(Storage::read("low", 0), INT_MIN);
}

TEST_F(StorageTest, WrittenValuesSurviveARestart) {
    // Holds each character the format treats specially: quotes, a backslash, a line feed and an
    // equals sign. The second line looks like an entry of its own and must not become one.
    const std::string tricky = "a \"quoted\" word, a \\ backslash\nand a second line=\"x\"";
    Storage::write("text", tricky);
    Storage::write("negative", -12);
    Storage::write("count", 1);
    Storage::write("count", 2);
    // A key has one entry whatever its type, so the string replaces the integer and the later
    // integer read gives its default, 0.
    Storage::write("changes", 3);
    Storage::write("changes", "three");
    // After the restart the values have to come from the file, not from the table in memory.
    sandbox.restart();
    EXPECT_EQ(Storage::read("text", ""), tricky);
    EXPECT_EQ(Storage::read("negative", 0), -12);
    EXPECT_EQ(Storage::read("count", 0), 2);
    EXPECT_EQ(Storage::read("changes", ""), "three");
    EXPECT_EQ(Storage::read("changes", 0), 0);
}

// The entry old was only loaded, never written by this test, yet it must still be in the file
// after the other two writes.
TEST_F(StorageTest, EveryWriteRewritesTheWholeTable) {
    writeStorageText("old=1\n");
    sandbox.restart();
    Storage::write("first", 1);
    Storage::write("second", "two");
    EXPECT_EQ(sandbox.storageTable(),
              (Storage::Table{{"old", integer("1")}, {"first", integer("1")}, {"second", string("two")}}));
    // getFilename gives the name without the suffix .x that the file has on the disk.
    EXPECT_EQ(Storage::getFilename() + ".x", sandbox.storagePath());
    EXPECT_EQ(testing_support::namesIn(sandbox.dir),
              std::vector<std::string>{fs::path(sandbox.storagePath()).filename().string()})
        << "no temporary file stays behind";
}

// Checks the carriage return rule through the encrypted file and the typed reads, not just through
// parse.
TEST_F(StorageTest, AFileWithCarriageReturnsReadsLikeOneWithLineFeeds) {
    writeStorageText("a=1\r\nb=\"two\"\r\n");
    sandbox.restart();
    EXPECT_EQ(Storage::read("a", 0), 1);
    EXPECT_EQ(Storage::read("b", ""), "two");
}

// The raw bytes go straight to parse with no decryption, and a restart must then read the same
// plain file back.
TEST(StoragePlain, WithoutTheEncryptingUtilityTheFileIsPlainText) {
    eng::setLogEnabled(false);
    Sandbox sandbox("storage-plain", false);
    sandbox.restart();
    Storage::write("count", 4);
    Storage::write("name", "four");
    const auto bytes = Sandbox::readBytes(sandbox.storagePath());
    EXPECT_EQ(Storage::parse(std::string(bytes.begin(), bytes.end())),
              (Storage::Table{{"count", integer("4")}, {"name", string("four")}}));
    sandbox.restart();
    EXPECT_EQ(Storage::read("count", 0), 4);
    eng::setLogEnabled(true);
}

// --- Damaged files ----------------------------------------------------------------------------

std::string randomBytes(std::size_t size, unsigned seed) {
    // The fixed seed gives the same bytes on every run, so a failing case can be repeated.
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes) c = static_cast<char>(random());
    return bytes;
}

// The bytes are the raw content of the file, put there without encryption unless the case encrypts
// them itself.
struct DamagedCase {
    const char* what;
    std::string bytes;
};

// StorageTest is already a test fixture, so only the parameter interface is added; TestWithParam
// would bring in a second Test base.
class StorageDamaged : public StorageTest, public ::testing::WithParamInterface<DamagedCase> {};

TEST_P(StorageDamaged, StartsEmptyAndKeepsTheFileAsideBeforeReplacingIt) {
    Sandbox::writeBytes(sandbox.storagePath(), GetParam().bytes);
    sandbox.restart();
    // The file may contain a value of 250, but nothing of it may be used: the read gives its
    // default.
    EXPECT_EQ(Storage::read("num_berries", 17), 17);
    EXPECT_EQ(GameState::getNumBerries(), 0);
    EXPECT_FALSE(fs::exists(sandbox.storagePath() + Storage::DAMAGED_SUFFIX)) << "reading alone keeps the file";

    // The first write moves the unreadable file aside before it creates a new one. The kept bytes
    // must be exactly the old ones, so that nothing of the player's data is lost.
    Storage::write("num_berries", 3);
    const auto kept = Sandbox::readBytes(sandbox.storagePath() + Storage::DAMAGED_SUFFIX);
    EXPECT_EQ(std::string(kept.begin(), kept.end()), GetParam().bytes);
    EXPECT_EQ(sandbox.storageTable(), (Storage::Table{{"num_berries", integer("3")}}));

    // Only the first write moves it; later writes replace the new file.
    Storage::write("num_berries", 4);
    // Had the second write moved a file again, it would have landed under this name, because the
    // first one is taken.
    EXPECT_FALSE(fs::exists(sandbox.storagePath() + Storage::DAMAGED_SUFFIX + "-2"));
}

// A file that would load, used as the source of the truncated case, which lacks its last four
// bytes.
const std::string VALID = Sandbox::encrypt("num_berries=250\nlast_season=\"winter\"\n");

// 1001 random bytes do not divide into four-byte words, while 1024 do, so both lengths are tried.
// The last two cases decrypt well but hold no real entry, and they too count as damaged: the blank
// lines alone would parse to just an empty key.
INSTANTIATE_TEST_SUITE_P(Files, StorageDamaged,
                         ::testing::Values(DamagedCase{"zero bytes", ""},
                                           DamagedCase{"random bytes", randomBytes(1001, 1)},
                                           DamagedCase{"random words", randomBytes(1024, 2)},
                                           DamagedCase{"plain text", "num_berries=250\nlast_season=\"winter\"\n"},
                                           DamagedCase{"truncated", VALID.substr(0, VALID.size() - 4)},
                                           DamagedCase{"an encrypted empty text", Sandbox::encrypt("")},
                                           DamagedCase{"only blank lines", Sandbox::encrypt("\n\r\n  \n")}),
                         caseName<DamagedCase>);

TEST_F(StorageTest, ASecondDamagedFileDoesNotReplaceTheFirstOneKeptAside) {
    // The restart in each round makes the store meet the new damage. The second round overwrites
    // the good file that the first round's write left, so two different damaged files have to be
    // kept.
    for (const char* bytes : {"first damage", "second damage"}) {
        Sandbox::writeBytes(sandbox.storagePath(), bytes);
        sandbox.restart();
        Storage::write("a", 1);
    }
    const auto first = Sandbox::readBytes(sandbox.storagePath() + Storage::DAMAGED_SUFFIX);
    // When the plain suffix is already taken, the next file gets -2 after it, and the older one
    // stays untouched.
    const auto second = Sandbox::readBytes(sandbox.storagePath() + Storage::DAMAGED_SUFFIX + "-2");
    EXPECT_EQ(std::string(first.begin(), first.end()), "first damage");
    EXPECT_EQ(std::string(second.begin(), second.end()), "second damage");
}

TEST_F(StorageTest, AReadableFileOrNoFileIsNotKeptAside) {
    Storage::write("a", 1); // first start: no file yet
    EXPECT_FALSE(fs::exists(sandbox.storagePath() + Storage::DAMAGED_SUFFIX));
    // Now there is a file and it can be read, so the next write replaces it without keeping a
    // copy.
    sandbox.restart();
    Storage::write("a", 2);
    EXPECT_FALSE(fs::exists(sandbox.storagePath() + Storage::DAMAGED_SUFFIX));
    EXPECT_EQ(sandbox.storageTable(), (Storage::Table{{"a", integer("2")}}));
}

} // namespace
