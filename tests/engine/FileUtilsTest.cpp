// File access: search paths, missing files, plists; Base64; the random engine.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/base/Log.h"
#include "engine/io/Base64.h"
#include "engine/io/FileUtils.h"
#include "engine/io/Random.h"
#include "support/TestEnv.h"

using namespace eng;

namespace {

// Tests file lookup, reading and writing on real files in a temporary folder, then Base64 coding
// and the seeded random functions, which need no files. The fixture gives each test its own
// FileUtils with two search folders; tests put files there and read them back by bare name. Failed
// reads show up as null or empty results, not as exceptions. Tests that change the working folder,
// capture stderr or switch off the log undo this before they end, because that state belongs to
// the whole process.
void writeFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

class FileUtilsTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = testing_support::tempDir("files");
        // The folder names are appended directly, so the path from tempDir has to end in a slash.
        first = dir + "first/";
        second = dir + "second/";
        // Both folders must exist before a test calls writeFile: an output stream creates no
        // folders, and its failure would go unnoticed here.
        files.createDirectory(first);
        files.createDirectory(second);
        files.setSearchPaths({first, second});
    }
    FileUtils files;
    std::string dir, first, second;
};

} // namespace

TEST_F(FileUtilsTest, SearchPathsResolveInOrder) {
    writeFile(second + "a.txt", "second");
    EXPECT_EQ(files.getStringFromFile("a.txt"), "second");
    // The same name was just found in the second folder. The new file must win at once, so an
    // earlier lookup result may not hide it.
    writeFile(first + "a.txt", "first");
    EXPECT_EQ(files.getStringFromFile("a.txt"), "first");
    EXPECT_EQ(files.fullPathForFilename("a.txt"), first + "a.txt");
    EXPECT_TRUE(files.isFileExist("a.txt"));
    EXPECT_TRUE(files.isFileExist(first + "a.txt"));
    EXPECT_FALSE(files.isFileExist("b.txt"));
}

TEST_F(FileUtilsTest, AFullPathFoundThroughARelativeSearchPathReadsTheSameFile) {
    writeFile(second + "shader.frag", "void main() {}");
    const std::filesystem::path cwd = std::filesystem::current_path();
    // The relative path "second" means the test's folder only while this is the working folder, so
    // setSearchPaths has to make it absolute during the call.
    std::filesystem::current_path(dir);
    files.setSearchPaths({"second"});
    const std::string full = files.fullPathForFilename("shader.frag");
    // Restored before the checks, so that a failing one cannot leave later tests in the wrong
    // folder.
    std::filesystem::current_path(cwd);
    // Resolved again after the working folder changed, as readers do.
    EXPECT_EQ(files.getStringFromFile(full), "void main() {}");
    EXPECT_EQ(files.getStringFromFile("shader.frag"), "void main() {}");
    EXPECT_TRUE(std::filesystem::path(files.getSearchPaths().front()).is_absolute());
}

TEST_F(FileUtilsTest, MissingFileReadsEmptyAndIsReportedOnce) {
    testing::internal::CaptureStderr();
    EXPECT_TRUE(files.getDataFromFile("nothing/here.png").isNull());
    EXPECT_EQ(files.getStringFromFile("nothing/here.png"), "");
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("nothing/here.png"), std::string::npos);
    // The first and the last occurrence are the same only if there is just one. The check above is
    // needed as well, since with no report at all both searches return npos and would be equal.
    EXPECT_EQ(err.find("nothing/here.png"), err.rfind("nothing/here.png")) << err;
}

TEST_F(FileUtilsTest, BinaryContentSurvivesWithZeroBytes) {
    // The length is given because the text holds zero bytes: a, 0, b, 0 and 0xff make 5, while a
    // plain C string would end after the a.
    const std::string bytes("a\0b\0\xff", 5);
    ASSERT_TRUE(files.writeStringToFile(bytes, first + "bin"));
    const Data data = files.getDataFromFile("bin");
    ASSERT_EQ(data.getSize(), 5u);
    EXPECT_EQ(data.toString(), bytes);
    // Writing does not create a missing folder; it returns false.
    EXPECT_FALSE(files.writeStringToFile("x", dir + "missing-folder/x"));
}

TEST_F(FileUtilsTest, PlistRoundTrip) {
    // The characters < and & have a meaning in XML, so they survive only if the writer escapes
    // them and the reader turns them back.
    ValueMap inner{{"x", Value(3)}, {"name", Value("a<b&c")}};
    ValueMap map{{"int", Value(-12)},
                 {"real", Value(0.25)},
                 {"yes", Value(true)},
                 {"list", Value(ValueVector{Value(1), Value("two"), Value(3.5)})},
                 {"dict", Value(inner)}};
    ASSERT_TRUE(files.writeValueMapToFile(map, first + "m.plist"));
    const ValueMap back = files.getValueMapFromFile("m.plist");
    EXPECT_EQ(valueForKey(back, "int").asInt(), -12);
    EXPECT_DOUBLE_EQ(valueForKey(back, "real").asDouble(), 0.25);
    EXPECT_TRUE(valueForKey(back, "yes").asBool());
    // An assertion that stops the test, because the next line reads element 1.
    ASSERT_EQ(valueForKey(back, "list").asValueVector().size(), 3u);
    EXPECT_EQ(valueForKey(back, "list").asValueVector()[1].asString(), "two");
    EXPECT_EQ(valueForKey(valueForKey(back, "dict").asValueMap(), "name").asString(), "a<b&c");
    // Looking up an absent key gives a null value, so callers can chain lookups without testing
    // each key.
    EXPECT_TRUE(valueForKey(back, "absent").isNull());
}

TEST_F(FileUtilsTest, MalformedPlistReadsEmpty) {
    setLogEnabled(false);
    // Among these are a document cut off in the middle, text that is no XML, and a well-formed
    // plist whose root is an array where a dictionary is needed.
    for (const char* text : {"<plist><dict><key>a</key>", "not xml at all", "<plist><array/></plist>", ""}) {
        writeFile(first + "bad.plist", text);
        EXPECT_TRUE(files.getValueMapFromFile("bad.plist").empty()) << text;
    }
    setLogEnabled(true);
}

TEST(Base64Test, EncodesAndDecodesEveryLength) {
    std::vector<std::uint8_t> bytes;
    for (int n = 0; n < 40; ++n) {
        std::vector<std::uint8_t> back;
        const std::string text = base64Encode(bytes);
        // Each started group of three bytes gives four characters: 1 byte makes (1 + 2) / 3 * 4 =
        // 4, and 4 bytes make 6 / 3 * 4 = 8.
        EXPECT_EQ(text.size(), (bytes.size() + 2) / 3 * 4);
        ASSERT_TRUE(base64Decode(text, back)) << text;
        EXPECT_EQ(back, bytes);
        // Pass n works on n bytes, so the lengths run from 0 to 39 and meet each padding case. The
        // cast wraps large values: n = 7 gives 260, stored as 4.
        bytes.push_back(static_cast<std::uint8_t>(n * 37 + 1));
    }
}

TEST(Base64Test, KnownTextsAndMalformedInput) {
    struct Case {
        const char* text;
        bool ok;
        const char* decoded;
    };
    // Missing padding and line breaks are accepted. A lone character is refused, as its 6 bits
    // cannot fill a byte, and so are padding in the middle, foreign characters and too much
    // padding.
    const Case cases[] = {
        {"TWFu", true, "Man"}, {"TWE=", true, "Ma"}, {"TWE", true, "Ma"}, {"TQ==", true, "M"},  {"TW\nFu", true, "Man"},
        {"", true, ""},        {"T", false, ""},     {"TW=u", false, ""}, {"TWFu!", false, ""}, {"TQ===", false, ""},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> out;
        EXPECT_EQ(base64Decode(c.text, out), c.ok) << c.text;
        EXPECT_EQ(std::string(out.begin(), out.end()), c.decoded) << c.text;
    }
}

TEST(RandomTest, SeededEngineRepeatsAndStaysInRange) {
    RandomEngine::seed(7);
    std::vector<int> first;
    for (int i = 0; i < 100; ++i) first.push_back(randomInt(-3, 3));
    // Seeding again with the same number restarts the sequence, so the same 100 values must
    // follow.
    RandomEngine::seed(7);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(randomInt(-3, 3), first[i]);
    bool sawMin = false, sawMax = false;
    for (int v : first) {
        EXPECT_GE(v, -3);
        EXPECT_LE(v, 3);
        sawMin |= v == -3;
        sawMax |= v == 3;
    }
    // With seven possible values, 100 even draws miss a given end with a chance of about
    // (6/7)^100, or 2 in 10 million.
    EXPECT_TRUE(sawMin && sawMax); // both ends are included
    for (int i = 0; i < 1000; ++i) {
        const float r = randomReal(0.5f, 0.7f);
        EXPECT_GE(r, 0.5f);
        // Unlike randomInt, randomReal leaves out its upper end.
        EXPECT_LT(r, 0.7f);
    }
}
