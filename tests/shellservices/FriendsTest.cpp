// Friends' best distances and pictures from friends.json, as the shell sends
// them to the game, and the pictures and files it must refuse.

#include <gtest/gtest.h>

#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "ShellTestSupport.h"
#include "core/Cache.h"
#include "engine/io/Base64.h"
#include "services/GameServices.h"
#include "shell/services/FriendPicture.h"
#include "shell/services/FriendsFile.h"

namespace {

namespace fs = std::filesystem;
using shell_test::ShellTest;

// A PNG of w × h whose pixel (x, y) is (x, y, 200, 255 - x).
void writePng(const std::string& path, int w, int h) {
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
    ASSERT_NE(surface, nullptr);
    for (int y = 0; y < h; ++y) {
        // Rows are stepped by pitch because SDL may pad them; RGBA32 names the byte order, so
        // offsets 0 to 3 are red, green, blue and alpha on any machine.
        auto* row = static_cast<std::uint8_t*>(surface->pixels) + y * surface->pitch;
        for (int x = 0; x < w; ++x) {
            // The casts wrap at 256: in the 1024 pixel wide picture x = 300 gives 44. The test
            // that writes it checks only sizes, so that does no harm.
            row[x * 4 + 0] = static_cast<std::uint8_t>(x);
            row[x * 4 + 1] = static_cast<std::uint8_t>(y);
            row[x * 4 + 2] = 200;
            row[x * 4 + 3] = static_cast<std::uint8_t>(255 - x);
        }
    }
    ASSERT_EQ(IMG_SavePNG(surface, path.c_str()), 0) << IMG_GetError();
    SDL_FreeSurface(surface);
}

class Friends : public ShellTest {
protected:
    void SetUp() override {
        // The base class goes first: it restarts the sandbox and sets dataDir, from which folder
        // is built.
        ShellTest::SetUp();
        folder = dataDir + shell::FRIENDS_FOLDER;
        fs::create_directories(folder);
    }
    void TearDown() override {
        // Takes out the entry that cache() puts in, so that no later test finds its ids there and
        // misses a picture.
        Cache::erase(GameServices::PLAYER_IMAGES_CACHE_KEY);
        ShellTest::TearDown();
    }
    // The stream is a temporary, so the file is flushed and closed by the end of the statement,
    // before a shell is started to read it.
    void writeFriends(const std::string& json) { std::ofstream(dataDir + shell::FRIENDS_FILE) << json; }
    // Marks ids as pictures the game already holds. The sprites are null because for these tests
    // the id's presence in the map is what counts.
    void cache(std::initializer_list<const char*> ids) {
        auto images = std::make_unique<PlayerImages>();
        for (const char* id : ids) images->sprites[id] = nullptr;
        Cache::put(GameServices::PLAYER_IMAGES_CACHE_KEY, std::move(images));
    }
    // Brings a test to the point where the friends have arrived. The login is settled before they
    // are asked for, and calls is cleared in between so that it then lists only what the request
    // brought. threads is not cleared, so a check on it also covers whatever the login reported.
    void signInAndAskForFriends() {
        startShell();
        GameServices::login(false);
        settle();
        scene->calls.clear();
        GameServices::requestFriendsDistanceHighscores();
        settle();
    }
    std::string folder;
};

TEST_F(Friends, ArriveOneMessagePerFriendAndCachedIdsCarryNoPicture) {
    writePng(folder + "/ann.png", 3, 2);
    writePng(folder + "/bo.png", 2, 2);
    writeFriends(R"({"friends":[
        {"id":"ann","name":"Ann \"the fast\"","distance":1520,"picture":"ann.png"},
        {"id":"bo","name":"Bo","distance":830,"picture":"bo.png"},
        {"id":"cy","distance":40}]})");
    // bo.png exists and is a whole PNG, so the empty picture expected for bo below comes from the
    // cached id and not from a failed load.
    cache({"bo"});
    signInAndAskForFriends();

    ASSERT_EQ(scene->calls, (std::vector<std::string>{"friend:ann", "friend:bo", "friend:cy"}));
    for (const auto& thread : scene->threads) EXPECT_EQ(thread, mainThread);
    const auto& ann = scene->friends[0];
    EXPECT_EQ(ann.playerName, "Ann \"the fast\"");
    EXPECT_EQ(ann.distance, 1520);
    ASSERT_EQ(ann.imageWidth, 3);
    ASSERT_EQ(ann.imageHeight, 2);
    std::vector<std::uint8_t> pixels;
    ASSERT_TRUE(eng::base64Decode(ann.base64ImageData, pixels));
    // 3 × 2 pixels of 4 bytes make 24. This has to be an ASSERT, since the reads below start at
    // byte (1 × 3 + 2) × 4 = 20 and go up to 23.
    ASSERT_EQ(pixels.size(), 3u * 2 * 4);
    // Pixel (2, 1), RGBA in rows from the top.
    const std::size_t at = (1 * 3 + 2) * 4;
    // The bytes are widened to int so that a failure prints numbers and not characters. By
    // writePng, x = 2 and y = 1 give 2, 1, 200 and 255 - 2 = 253.
    EXPECT_EQ((std::vector<int>{pixels[at], pixels[at + 1], pixels[at + 2], pixels[at + 3]}),
              (std::vector<int>{2, 1, 200, 253}));

    const auto& bo = scene->friends[1];
    EXPECT_EQ(bo.base64ImageData, "") << "the game holds bo's picture already";
    EXPECT_EQ(bo.imageWidth, 0);
    EXPECT_EQ(bo.distance, 830);
    const auto& cy = scene->friends[2];
    EXPECT_EQ(cy.playerName, "cy") << "no name: the id stands in";
    EXPECT_EQ(cy.base64ImageData, "");
}

// The file holds a good friend, so the empty list is due to the missing login alone. calls is not
// cleared here, which means that start-up may not report anything to the scene either.
TEST_F(Friends, SignedOutNoFriendsAreSent) {
    writeFriends(R"({"friends":[{"id":"ann","distance":1}]})");
    startShell();
    GameServices::requestFriendsDistanceHighscores();
    settle();
    EXPECT_TRUE(scene->calls.empty());
}

// One friends.json and the ids that must reach the game from it, in order; what is printed when
// the case fails.
struct FriendsFileCase {
    const char* what;
    const char* json; // null: no file
    std::vector<std::string> expectedIds;
};

class FriendsFileInput : public Friends, public ::testing::WithParamInterface<FriendsFileCase> {};

TEST_P(FriendsFileInput, SendsTheFriendsItCanOrNone) {
    // A null json leaves the file unwritten, and the rest of the test runs as for the other cases,
    // so a missing file has to give an empty list and not an error.
    if (GetParam().json) writeFriends(GetParam().json);
    signInAndAskForFriends();
    std::vector<std::string> ids;
    for (const auto& f : scene->friends) ids.push_back(f.playerId);
    EXPECT_EQ(ids, GetParam().expectedIds) << GetParam().what;
}

// The last case mixes entries to show that a bad one costs only itself: a bare number, ids that
// are empty or hold a semicolon or a space, a negative distance, a distance given as text, a
// repeated id and an entry with no id. The distances 0 and 2147483647, the largest 32-bit int, are
// both taken. Cases are named by index because gtest allows no spaces in test names, and the texts
// in what have them.
INSTANTIATE_TEST_SUITE_P(
    Files, FriendsFileInput,
    ::testing::Values(FriendsFileCase{"missing", nullptr, {}}, FriendsFileCase{"not JSON", "friends: ann", {}},
                      FriendsFileCase{"an array", R"([{"id":"ann","distance":1}])", {}},
                      FriendsFileCase{"friends not an array", R"({"friends":{"id":"ann"}})", {}},
                      FriendsFileCase{
                          "bad entries are skipped",
                          R"({"friends":[7,{"id":"","distance":1},{"id":"a;b","distance":1},{"id":"x y","distance":1},
                            {"id":"neg","distance":-1},{"id":"str","distance":"5"},{"id":"ok","distance":0},
                            {"id":"ok","distance":9},{"distance":3},{"id":"last","distance":2147483647}]})",
                          {"ok", "last"}}),
    [](const ::testing::TestParamInfo<FriendsFileCase>& param) { return "case" + std::to_string(param.index); });

TEST_F(Friends, NamesAreCutAtACharacterBoundaryAndLoseControlCharacters) {
    // The backslash is doubled so that the JSON text carries the escape, and the control character
    // comes into being only when the file is parsed.
    std::string name = "\\u0001Z";                   // an escaped control character
    for (int i = 0; i < 40; ++i) name += "\xc3\xa4"; // 81 bytes of text
    writeFriends(R"({"friends":[{"id":"u","name":")" + name + R"(","distance":1}]})");
    signInAndAskForFriends();
    ASSERT_EQ(scene->friends.size(), 1u);
    // Z and 31 two-byte characters make 1 + 31 × 2 = 63 bytes. A cut at 64 would leave half of the
    // 32nd character, which is not valid UTF-8.
    EXPECT_EQ(scene->friends[0].playerName.size(), 63u);
    EXPECT_EQ(scene->friends[0].playerName.substr(0, 3), "Z\xc3\xa4");
}

// Calls parseFriends on the text directly, with no shell or file. Once the cut has left nothing of
// the name, the friend is kept and named by its id, just as when the name is missing.
TEST(FriendNames, ANameThatCutsToNothingGivesWayToTheId) {
    // Stray continuation bytes have no character boundary to cut at.
    const auto friends =
        shell::parseFriends(R"({"friends":[{"id":"ann","name":")" + std::string(100, '\x83') + R"(","distance":1}]})");
    ASSERT_EQ(friends.size(), 1u);
    EXPECT_EQ(friends[0].name, "ann");
}

// --- Pictures ----------------------------------------------------------------------------

class Pictures : public Friends {};

// The width has to halve from 1024 to 512, so the height halves too, from 600 to 300. The decoded
// size shows that the pixels were scaled along with the reported numbers.
TEST_F(Pictures, LargePicturesAreScaledDownToFitKeepingTheirShape) {
    writePng(folder + "/wide.png", 1024, 600);
    const auto picture = shell::loadFriendPicture(folder, "wide.png");
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->width, 512);
    EXPECT_EQ(picture->height, 300);
    std::vector<std::uint8_t> pixels;
    ASSERT_TRUE(eng::base64Decode(picture->base64Rgba, pixels));
    EXPECT_EQ(pixels.size(), 512u * 300 * 4);
}

TEST_F(Pictures, PicturesInSubfoldersOfTheFolderAreRead) {
    fs::create_directories(folder + "/sub");
    writePng(folder + "/sub/p.png", 4, 4);
    EXPECT_TRUE(shell::loadFriendPicture(folder, "sub/p.png"));
}

TEST_F(Pictures, EverythingButAPngInsideTheFolderIsRefused) {
    writePng(dataDir + "outside.png", 2, 2);
    writePng(folder + "/ok.png", 2, 2);
    // The link leads to a whole PNG, so it can be refused only for where it points and not for
    // what it holds.
    fs::create_symlink(dataDir + "outside.png", folder + "/link.png");
    std::ofstream(folder + "/text.png") << "hello, not a picture at all, but long enough for a header";
    // A PNG header that declares 100000 × 100000 pixels, and nothing after it.
    {
        // At four bytes a pixel the declared size would need 40,000,000,000 bytes. The block
        // closes the stream, so the header is on disk before the picture is loaded.
        std::ofstream huge(folder + "/huge.png", std::ios::binary);
        const unsigned char header[] = {0x89, 'P',  'N', 'G', '\r', '\n', 0x1a, '\n', 0,    0, 0,
                                        13,   'I',  'H', 'D', 'R',  0,    1,    0x86, 0xa0, 0, 1,
                                        0x86, 0xa0, 8,   6,   0,    0,    0,    0,    0,    0, 0};
        huge.write(reinterpret_cast<const char*>(header), sizeof header);
    }
    // A real header and then garbage.
    {
        const std::string good = [&] {
            std::ifstream in(folder + "/ok.png", std::ios::binary);
            return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }();
        // A PNG's signature and header chunk take 33 bytes, so the first 40 keep both intact. A
        // look at the header finds nothing wrong, and the refusal has to come from decoding.
        std::ofstream(folder + "/broken.png", std::ios::binary) << good.substr(0, 40) << std::string(100, 'x');
    }
    {
        std::ofstream big(folder + "/big.png", std::ios::binary);
        std::ifstream in(folder + "/ok.png", std::ios::binary);
        // A whole PNG with MAX_FILE_BYTES zeros behind it, so the file is over the limit by the
        // PNG's own length and its size is what is wrong with it.
        big << in.rdbuf() << std::string(static_cast<std::size_t>(shell::MAX_FILE_BYTES), '\0');
    }
    fs::create_directories(folder + "/dir.png");
    // The folder must exist, or the names that go through sub/.. would fail as missing files and
    // prove nothing about the dots.
    fs::create_directories(folder + "/sub");

    // A ".." is refused even where it would stay inside.
    for (const char* name :
         {"../outside.png", "/etc/passwd", "sub/../../outside.png", "sub/../ok.png", "link.png", "text.png", "huge.png",
          "broken.png", "big.png", "missing.png", "dir.png", "", "ok.png\n"}) {
        // The quotes make the empty name and the one ending in a line break visible in a failure.
        EXPECT_FALSE(shell::loadFriendPicture(folder, name)) << '"' << name << '"';
    }
    // The counter-check: the folder and the loader work, so the refusals above are due to the
    // names and files themselves.
    EXPECT_TRUE(shell::loadFriendPicture(folder, "ok.png"));
}

// A file that is no PNG, a path that leaves the folder and a missing file each cost the friend its
// picture, but not its message.
TEST_F(Pictures, AFriendWhosePictureIsRefusedIsSentWithoutOne) {
    std::ofstream(folder + "/text.png") << "not a picture";
    writeFriends(R"({"friends":[{"id":"a","distance":5,"picture":"text.png"},
                                {"id":"b","distance":6,"picture":"../../etc/passwd"},
                                {"id":"c","distance":7,"picture":"nowhere.png"}]})");
    signInAndAskForFriends();
    ASSERT_EQ(scene->friends.size(), 3u);
    for (const auto& f : scene->friends) {
        EXPECT_EQ(f.base64ImageData, "") << f.playerId;
        EXPECT_EQ(f.imageWidth, 0) << f.playerId;
    }
}

} // namespace
