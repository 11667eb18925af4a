// The asset compiler as a program: trimming and sheet data, incremental
// rebuilds, page limits and what it does with bad input.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "core/Xxtea.h"
#include "engine/io/FileUtils.h"
#include "support/TestEnv.h"

namespace fs = std::filesystem;

namespace {

// A file that cannot be opened reads as an empty string, not as an error. Binary mode keeps the
// bytes as they are, which the comparisons of images and encrypted texts need.
std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Missing parent folders are made first, since a stream opens no file in a folder that does not
// exist. The stream is a temporary, closed at the end of the statement, so the text is on its way
// to the file before a compiler run starts.
void write(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// The first pair is the drawing's size, the rest the rectangle's corner and size. rectSvg(20, 10,
// 5, 2, 10, 4) leaves 5 empty units left and right, 2 above and 4 below. The default fill is a
// palette name between @ signs, so palettes.json must define it.
std::string rectSvg(int w, int h, int x, int y, int rw, int rh, const std::string& fill = "@red@") {
    std::ostringstream s;
    s << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << w << "\" height=\"" << h << "\" viewBox=\"0 0 " << w
      << " " << h << "\"><rect x=\"" << x << "\" y=\"" << y << "\" width=\"" << rw << "\" height=\"" << rh
      << "\" fill=\"" << fill << "\"/></svg>";
    return s.str();
}

// Runs the real compiler in a child process on a small source tree of the test's own. The output
// folder lives through all runs of one test, and the incremental tests build on that. A fatal
// failure in SetUp keeps the test body from running.
class Compiler : public ::testing::Test {
protected:
    void SetUp() override {
        const char* binary = std::getenv("VELMORA_BINARY_DIR");
        ASSERT_NE(binary, nullptr);
        _assetc = fs::path(binary) / "tools" / "assetc" / "assetc";
        ASSERT_TRUE(fs::exists(_assetc)) << _assetc;
        _root = testing_support::tempDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Leftovers of an earlier test run would make the first build find finished products, and
        // a count such as "2 of 2 products rebuilt" would then fail.
        fs::remove_all(_root);
        _source = fs::path(_root) / "src";
        _output = fs::path(_root) / "out";
        // The only two colour names the sources may use; the bad input cases rely on any other
        // name being unknown.
        write(_source / "palettes.json", R"({"common": {"red": "#ff0000", "blue": "#0000ff"}})");
        write(_source / "a.svg", rectSvg(20, 10, 5, 2, 10, 4));
        write(_source / "b.svg", rectSvg(16, 16, 0, 0, 16, 16, "@blue@"));
        writeManifest(R"([{"name": "a", "svg": "a.svg"}, {"name": "b", "svg": "b.svg"}])");
    }

    // `frames` is a whole JSON list. `more` goes in after the images and before the closing brace,
    // so it must begin with a comma. The manifest always holds one sheet and one image, two
    // products before `more` adds any.
    void writeManifest(const std::string& frames, const std::string& more = "") {
        write(_source / "manifest.json", R"({"sets": {"q3": 1.0}, "seasons": ["spring"], "palettes": "palettes.json",
          "sheets": [{"name": "sheet", "sets": ["q3"], "frames": )" +
                                             frames + R"(}],
          "images": [{"out": "graphics/{set}/tile.png", "svg": "a.svg", "sets": ["q3"], "format": "rgb"}])" +
                                             more + "}");
    }

    // Runs the compiler (with `environment` before it, e.g. a key setting);
    // returns its exit status and keeps its output.
    int run(const std::string& environment = "") {
        const fs::path log = fs::path(_root) / "log.txt";
        // A setting such as NAME=value in front of the command holds for this one run only. The
        // redirection to the log comes before 2>&1, so that error messages land in the log as
        // well.
        const std::string command = environment + " " + _assetc.string() + " --source " + _source.string() +
                                    " --output " + _output.string() + " --jobs 2 > " + log.string() + " 2>&1";
        // This is the status as std::system gives it, so the tests only compare it with 0.
        const int status = std::system(command.c_str());
        // Each run replaces the log, so `_log` speaks of the latest run alone.
        _log = slurp(log);
        return status;
    }

    // Reads the file anew on every call, so a call after another run() sees the new data. Page 0
    // is sheet_0.plist.
    eng::ValueMap sheet(int page = 0) {
        return eng::FileUtils::getInstance()->getValueMapFromFile(
            (_output / "graphics/q3" / ("sheet_" + std::to_string(page) + ".plist")).string());
    }

    // Returns a reference, so the sheet passed in must outlive its use: hold it in a local, or
    // finish with the result in the same expression.
    static const eng::ValueMap& frame(const eng::ValueMap& sheet, const std::string& name) {
        return eng::valueForKey(eng::valueForKey(sheet, "frames").asValueMap(), name).asValueMap();
    }

    fs::path _assetc, _source, _output;
    std::string _root, _log;
};

// The drawing a.svg is 20 by 10 with a 10 by 4 rectangle at (5, 2), so w and h give the rectangle
// and sourceW and sourceH the whole drawing.
TEST_F(Compiler, TrimsTransparentMarginsAndRecordsSizeAndOffset) {
    ASSERT_EQ(run(), 0) << _log;
    const eng::ValueMap s = sheet();
    const eng::ValueMap& a = frame(s, "a");
    EXPECT_EQ(eng::valueForKey(a, "w").asInt(), 10);
    EXPECT_EQ(eng::valueForKey(a, "h").asInt(), 4);
    EXPECT_EQ(eng::valueForKey(a, "sourceW").asInt(), 20);
    EXPECT_EQ(eng::valueForKey(a, "sourceH").asInt(), 10);
    // Trimmed centre (10, 4) against the untrimmed (10, 5), y up.
    EXPECT_FLOAT_EQ(eng::valueForKey(a, "offsetX").asFloat(), 0.0f);
    EXPECT_FLOAT_EQ(eng::valueForKey(a, "offsetY").asFloat(), 1.0f);
    EXPECT_FALSE(eng::valueForKey(a, "rotated").asBool());
    // The square in b.svg fills its drawing: there is no margin to trim and the centre does not
    // move.
    const eng::ValueMap& b = frame(s, "b");
    EXPECT_EQ(eng::valueForKey(b, "w").asInt(), 16);
    EXPECT_FLOAT_EQ(eng::valueForKey(b, "offsetY").asFloat(), 0.0f);
    const eng::ValueMap& metadata = eng::valueForKey(s, "metadata").asValueMap();
    // The texture is named without its folder, though both files lie in graphics/q3.
    EXPECT_EQ(eng::valueForKey(metadata, "texture").asString(), "sheet_0.png");
    EXPECT_EQ(eng::valueForKey(metadata, "format").asInt(), 1);
    EXPECT_TRUE(fs::exists(_output / "graphics/q3/sheet_0.png"));
    EXPECT_FALSE(fs::exists(_output / "graphics/q3/sheet_1.plist"));
}

TEST_F(Compiler, RedoesOnlyWhatChanged) {
    ASSERT_EQ(run(), 0) << _log;
    EXPECT_NE(_log.find("2 of 2 products rebuilt"), std::string::npos) << _log;
    // Times from the first build, against which the later runs show whether a file was written
    // again.
    const auto sheetTime = fs::last_write_time(_output / "graphics/q3/sheet_0.png");
    const auto tileTime = fs::last_write_time(_output / "graphics/q3/tile.png");

    ASSERT_EQ(run(), 0) << _log;
    // The count is the compiler's own claim; the unchanged file time below confirms it for the
    // sheet.
    EXPECT_NE(_log.find("0 of 2 products rebuilt"), std::string::npos) << _log;
    EXPECT_EQ(fs::last_write_time(_output / "graphics/q3/sheet_0.png"), sheetTime);

    // b.svg feeds only the sheet.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // The drawing stays 16 by 16 but the square shrinks to 12 with a margin of 2 all round. The
    // trimmed width of 12 below thus proves that the new source was read.
    write(_source / "b.svg", rectSvg(16, 16, 2, 2, 12, 12, "@blue@"));
    ASSERT_EQ(run(), 0) << _log;
    EXPECT_NE(_log.find("1 of 2 products rebuilt"), std::string::npos) << _log;
    EXPECT_EQ(eng::valueForKey(frame(sheet(), "b"), "w").asInt(), 12);
    EXPECT_EQ(fs::last_write_time(_output / "graphics/q3/tile.png"), tileTime);

    // A deleted output is written again.
    fs::remove(_output / "graphics/q3/tile.png");
    // No source has changed since the last run, so the missing file alone must cause the work.
    ASSERT_EQ(run(), 0) << _log;
    EXPECT_TRUE(fs::exists(_output / "graphics/q3/tile.png"));
}

// The texts ship encrypted with the game's file key: built again with another
// key setting, they are encrypted again, and the key stamp the build steps
// depend on changes exactly with the key.
TEST_F(Compiler, AnotherKeySettingEncryptsTheTextsAgain) {
    write(_source / "locale.csv", "#;en\nplay;Play\n");
    // The copied text is a third product beside the sheet and the image, hence the counts "of 3"
    // below.
    writeManifest(R"([{"name": "a", "svg": "a.svg"}])",
                  R"(, "copy": [{"from": "locale.csv", "to": "data/locale.csv"}])");
    const fs::path texts = _output / "data/locale.csv.x";
    // Reads the file on each call, so it judges the latest run. The setting must be one that
    // yields a key, as the result is dereferenced unchecked; a decryption without a result counts
    // as false.
    auto decryptsWith = [&](const char* setting) {
        const std::string bytes = slurp(texts);
        const auto plain = Xxtea::decrypt(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(),
                                          *Xxtea::keyFromSetting(setting));
        return plain && std::string(plain->begin(), plain->end()) == "#;en\nplay;Play\n";
    };
    ASSERT_EQ(run("VELMORA_STORAGE_KEY=AAAAAAAA"), 0) << _log;
    EXPECT_TRUE(decryptsWith("AAAAAAAA"));
    ASSERT_EQ(run("VELMORA_STORAGE_KEY=AAAAAAAA"), 0) << _log;
    EXPECT_NE(_log.find("0 of 3 products rebuilt"), std::string::npos) << _log;
    ASSERT_EQ(run("VELMORA_STORAGE_KEY=BBBBBBBB"), 0) << _log;
    // Only the text depends on the key, so the sheet and the image are left alone.
    EXPECT_NE(_log.find("1 of 3 products rebuilt"), std::string::npos) << _log;
    EXPECT_TRUE(decryptsWith("BBBBBBBB"));

    const fs::path stamp = fs::path(_root) / "key.stamp";
    auto stampWith = [&](const std::string& setting) {
        // EXPECT and not ASSERT, because a fatal assertion returns without a value and this lambda
        // returns one.
        EXPECT_EQ(std::system((setting + " " + _assetc.string() + " --key-stamp " + stamp.string()).c_str()), 0);
        // Content and time travel as a pair, so that one comparison shows both the same text and
        // no new write.
        return std::make_pair(slurp(stamp), fs::last_write_time(stamp));
    };
    const auto first = stampWith("VELMORA_STORAGE_KEY=AAAAAAAA");
    // Without the pause a rewritten stamp could carry the same file time and pass for an untouched
    // one.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(stampWith("VELMORA_STORAGE_KEY=AAAAAAAA"), first) << "the same key leaves the stamp alone";
    const auto other = stampWith("VELMORA_STORAGE_KEY=BBBBBBBB");
    EXPECT_NE(other.first, first.first);
    EXPECT_EQ(slurp(stamp).find("AAAAAAAA"), std::string::npos) << "the key itself is not written";
}

// Two squares of 1500 side by side take 3000, more than the 2048 a page may be wide, so each gets
// a page of its own. With the second shrunk to 100 they need 1600 at most and share page 0.
TEST_F(Compiler, SplitsFramesOverNumberedPagesAndRemovesPagesNoLongerNeeded) {
    write(_source / "big1.svg", rectSvg(1500, 1500, 0, 0, 1500, 1500));
    write(_source / "big2.svg", rectSvg(1500, 1500, 0, 0, 1500, 1500, "@blue@"));
    writeManifest(R"([{"name": "big1", "svg": "big1.svg"}, {"name": "big2", "svg": "big2.svg"}])");
    ASSERT_EQ(run(), 0) << _log;
    ASSERT_TRUE(fs::exists(_output / "graphics/q3/sheet_1.plist"));
    for (int page : {0, 1}) {
        const eng::ValueMap pageSheet = sheet(page);
        const eng::ValueMap& metadata = eng::valueForKey(pageSheet, "metadata").asValueMap();
        EXPECT_LE(eng::valueForKey(metadata, "width").asInt(), 2048);
        // Each page's data must name its own image, or frames would be drawn from the wrong
        // texture.
        EXPECT_EQ(eng::valueForKey(metadata, "texture").asString(), "sheet_" + std::to_string(page) + ".png");
    }
    // Both frames fit one page again: the second page must go, or the game would load it.
    write(_source / "big2.svg", rectSvg(100, 100, 0, 0, 100, 100, "@blue@"));
    ASSERT_EQ(run(), 0) << _log;
    EXPECT_FALSE(fs::exists(_output / "graphics/q3/sheet_1.plist"));
    EXPECT_FALSE(fs::exists(_output / "graphics/q3/sheet_1.png"));
    // Both frames must have moved to page 0; removing the second page must not lose one.
    EXPECT_EQ(eng::valueForKey(sheet(), "frames").asValueMap().size(), 2u);
}

// At 3000 wide the frame fits no page, however many there are, so splitting cannot help and the
// run must fail without leaving sheet data.
TEST_F(Compiler, AFrameLargerThanAPageIsAnErrorNamingIt) {
    write(_source / "huge.svg", rectSvg(3000, 20, 0, 0, 3000, 20));
    writeManifest(R"([{"name": "huge", "svg": "huge.svg"}])");
    EXPECT_NE(run(), 0);
    EXPECT_NE(_log.find("huge"), std::string::npos) << _log;
    EXPECT_FALSE(fs::exists(_output / "graphics/q3/sheet_0.plist"));
}

// A skeleton source's animation of the wrong shape is named, never read as
// another type.
TEST_F(Compiler, ASkeletonAnimationOfTheWrongTypeIsNamed) {
    write(_source / "part.svg", R"(<svg xmlns="http://www.w3.org/2000/svg" width="20" height="20">)"
                                R"(<rect id="part" width="10" height="10" fill="@red@"/></svg>)");
    // The bones, slots and attachment are well formed; only the animation's "bones" is a number
    // where an object belongs, so the message must come from there.
    write(_source / "s.json", R"({"svg": "part.svg", "bones": [{"name": "root"}],
                                  "slots": [{"name": "p", "bone": "root", "attachment": "part"}],
                                  "animations": {"idle": {"bones": 5}}})");
    writeManifest(R"([{"name": "a", "svg": "a.svg"}])", R"(, "skeletons": [{"name": "s", "source": "s.json"}])");
    EXPECT_NE(run(), 0);
    EXPECT_NE(_log.find("animation group bones is no object"), std::string::npos) << _log;
}

struct BadInput {
    // Becomes part of the test's name, so it must be unique and made of letters, digits and
    // underscores.
    const char* name;
    const char* file;    // written with `content` before the run
    const char* content; // nullptr removes the file
    // Text the log must contain after the failed run.
    const char* mentioned;
};

// SetUp runs again for every case, so each starts from intact sources and spoils one file.
class CompilerBadInput : public Compiler, public ::testing::WithParamInterface<BadInput> {};

TEST_P(CompilerBadInput, StopsNamingTheFileAndLeavesTheLastGoodSheet) {
    // The good build comes first: without it there would be no earlier sheet for the failed run to
    // preserve.
    ASSERT_EQ(run(), 0) << _log;
    const std::string goodPage = slurp(_output / "graphics/q3/sheet_0.png");
    const std::string goodPlist = slurp(_output / "graphics/q3/sheet_0.plist");

    const BadInput& bad = GetParam();
    if (bad.content) write(_source / bad.file, bad.content);
    else fs::remove(_source / bad.file);
    EXPECT_NE(run(), 0) << "a bad source must fail the build";
    EXPECT_NE(_log.find(bad.mentioned), std::string::npos) << _log;

    // Compared byte for byte, so a rewrite with other content shows as well as a deletion, which
    // would read as empty.
    EXPECT_EQ(slurp(_output / "graphics/q3/sheet_0.png"), goodPage);
    EXPECT_EQ(slurp(_output / "graphics/q3/sheet_0.plist"), goodPlist);
    // A failed run must not leave half-finished files under a temporary name anywhere in the
    // output.
    for (const auto& entry : fs::recursive_directory_iterator(_output))
        EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
}

// The cases cover unreadable, missing and wrongly typed input. Most expect the file's name in the
// log; the unknown colour and the wrongly typed values expect the colour or the faulty entry
// instead.
INSTANTIATE_TEST_SUITE_P(
    Cases, CompilerBadInput,
    ::testing::Values(
        BadInput{"BrokenSvg", "b.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\"><rect", "b.svg"},
        BadInput{"NotXml", "b.svg", "this is no drawing", "b.svg"},
        BadInput{"MissingSource", "b.svg", nullptr, "b.svg"},
        BadInput{"UnknownColour", "b.svg",
                 "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"8\" height=\"8\"><rect width=\"8\" "
                 "height=\"8\" fill=\"@nocolour@\"/></svg>",
                 "nocolour"},
        BadInput{"BrokenManifest", "manifest.json", "{\"sets\": ", "manifest.json"},
        // Values of the wrong type are named, never read as another.
        BadInput{"ImagesNoList", "manifest.json", R"({"sets": {"q3": 1.0}, "images": 5})", "\"images\" is no list"},
        BadInput{"SheetSetsNoStrings", "manifest.json",
                 R"({"sets": {"q3": 1.0}, "sheets": [{"name": "sheet", "sets": [3], "frames": []}]})",
                 "\"sets\" holds no string"},
        BadInput{"SheetNoObject", "manifest.json", R"({"sets": {"q3": 1.0}, "sheets": ["sheet"]})",
                 "expected an object"},
        BadInput{"ScaleNoNumber", "manifest.json", R"({"sets": {"q3": "big"}})", "the scale of set q3"}),
    [](const auto& param) { return std::string(param.param.name); });

} // namespace
