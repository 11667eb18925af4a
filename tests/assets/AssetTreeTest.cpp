// The compiled asset tree (build/assets) against the names the game looks up:
// every in-game frame in every set, every stand-alone image, skeleton,
// particle description, shader and font.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <rapidjson/document.h>

#include "engine/io/FileUtils.h"
#include "support/TestEnv.h"

namespace fs = std::filesystem;

namespace {

// Reads the built asset tree from disk and holds it against lists of names, sizes and formats,
// without drawing anything. The sheets are gathered by loadSheets into pages and a map of frames
// by name, which the parameterised tests query set by set. PNG facts come straight from the file
// header, and only the seam test decodes pixels. The tests share nothing but constants, so each
// loads again what it needs. A frame the game newly asks for is checked only once its name is
// added to the lists here.
const std::vector<std::string> SETS = {"q1", "q2", "q3", "q4"};
const std::vector<std::string> SEASONS = {"spring", "summer", "fall", "winter"};
// Sizes relative to q3: something 256 pixels wide there is 64 in q1, 128 in q2 and 512 in q4.
const std::map<std::string, double> SET_SCALE = {{"q1", 0.25}, {"q2", 0.5}, {"q3", 1.0}, {"q4", 2.0}};

// The fallback is a relative path, so without VELMORA_ASSETS the tests must be started from the
// directory that contains build.
fs::path assetRoot() {
    const char* root = std::getenv("VELMORA_ASSETS");
    return root ? fs::path(root) : fs::path("build/assets");
}

// A file that is missing or cannot be opened gives an empty vector rather than an error, so
// callers check the size or the parsed result before they index into it.
std::vector<uint8_t> readBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The defaults stand for a file that is not a readable PNG. The colour type of -1 matches no real
// one, so a format check cannot pass by accident.
struct PngInfo {
    bool ok = false;
    int width = 0, height = 0, colourType = -1;
};

PngInfo pngInfo(const fs::path& path) {
    const std::vector<uint8_t> b = readBytes(path);
    static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a};
    PngInfo info;
    // The header is read up to byte 25, hence at least 26 bytes. The size is tested first because
    // the signature comparison reads eight bytes without checking that they exist.
    if (b.size() < 26 || !std::equal(signature, signature + 8, b.begin())) return info;
    auto be32 = [&](size_t at) {
        // PNG stores numbers with the highest byte first: 00 00 08 00 is 8 * 256 = 2048. The bytes
        // are widened to unsigned before shifting, since a byte of 0x80 or more shifted by 24 does
        // not fit a signed int.
        return int(uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3]);
    };
    // After the 8 signature bytes and the 8 bytes of chunk length and type comes the IHDR data:
    // width at 16, height at 20, bit depth at 24 and colour type at 25. Type 2 is RGB and type 6
    // is RGB with alpha.
    info = {true, be32(16), be32(20), b[25]};
    return info;
}

// The frames the game takes from the in-game sheets.
std::vector<std::string> inGameFrames() {
    // Sky and clouds come in a plain and a winter version, unlike the scenery below, which has its
    // own frames for each season.
    std::vector<std::string> names = {"sky",         "winter/sky",        "sun",         "moon",
                                      "far_clouds",  "winter/far_clouds", "near_clouds", "winter/near_clouds",
                                      "sun_flare_0", "sun_flare_1",       "sun_flare_2"};
    // Each season adds 11 names, from "spring/far_mountains" to "spring/bush" for the first, so
    // the loop contributes 44.
    for (const auto& season : SEASONS) {
        names.push_back(season + "/far_mountains");
        for (int k = 0; k < 4; ++k) names.push_back(season + "/near_mountain_" + std::to_string(k));
        for (int k = 0; k < 4; ++k) names.push_back(season + "/grass_" + std::to_string(k));
        names.push_back(season + "/tree");
        names.push_back(season + "/bush");
    }
    for (const char* n : {"firefly_night",
                          "firefly_night_particle",
                          "life",
                          "berry",
                          "obstacle_shadow",
                          "obstacle_pin",
                          "obstacle_bear_idle",
                          "obstacle_boar_idle",
                          "obstacle_wolf_idle",
                          "hud_character_f0",
                          "hud_character_f1",
                          "hud_character_f2",
                          "hud_health_back",
                          "hud_health",
                          "hud_firefly_back",
                          "hud_firefly",
                          "hud_num_berries",
                          "button_pause",
                          "character_pin",
                          "button_to_menu",
                          "button_continue",
                          "button_sound_on",
                          "button_sound_off",
                          "popup",
                          "button_close",
                          "icon_complete",
                          "icon_berry",
                          "popup_game_over",
                          "popup_game_over_top_shadow",
                          "popup_game_over_leaf",
                          "popup_game_over_boar_bush",
                          "popup_game_over_bear_bush",
                          "popup_game_over_wolf_bush",
                          "popup_game_over_boar",
                          "popup_game_over_bear",
                          "popup_game_over_wolf",
                          "button",
                          "button_google_play_games",
                          "button_marker",
                          "icon_sad_character",
                          "button_video_gameover",
                          "tutorial_frame",
                          "tutorial_speech_bubble",
                          "tutorial_finger",
                          "tutorial_finger_pressed",
                          "player_image_shadow",
                          "player_fallback_image"})
        names.push_back(n);
    for (int k = 0; k < 9; ++k) names.push_back("firefly_f" + std::to_string(k));
    return names;
}

// The frames the menu takes from the interface sheets (q3 and q4 only).
std::vector<std::string> uiFrames() {
    std::vector<std::string> names = {"logo",
                                      "button",
                                      "button_google_play_games",
                                      "button_settings",
                                      "popup_rating",
                                      "popup",
                                      "button_close",
                                      "button_marker",
                                      "shop_item_back_normal",
                                      "shop_item_info_layer",
                                      "icon_firefly",
                                      "button_upgrade",
                                      "button_upgrade_disabled",
                                      "button_back",
                                      "hud_num_berries",
                                      "button_video_shop",
                                      "button_info_off",
                                      "button_info_on",
                                      "icon_sad_character",
                                      "checkbox_unchecked",
                                      "checkbox_semichecked",
                                      "checkbox_checked",
                                      "button_radar_on",
                                      "button_radar_off",
                                      "button_show_friends_on",
                                      "button_show_friends_off",
                                      "button_sound_on",
                                      "button_sound_off",
                                      "slider",
                                      "button_slider",
                                      "button_small_empty",
                                      "icon_ads_close_anim"};
    // These become names such as "shop_item_max_health"; a new upgrade needs its entry here to
    // have its picture checked.
    for (const char* upgrade : {"max_health", "health_per_life", "regeneration", "fireflies", "acceleration",
                                "dodge_chance", "armor", "berry_boost"})
        names.push_back(std::string("shop_item_") + upgrade);
    for (int k = 0; k < 4; ++k) names.push_back("ads_banner_" + std::to_string(k));
    return names;
}

// The page is an index into Sheets::pages, and the fields are the frame's raw plist entries, read
// through field().
struct LoadedFrame {
    int page;
    eng::ValueMap fields;
};

// Pages and textures run in parallel: index i in both belongs to the plist numbered i. The frames
// of all pages share one map, so a name found in two plists keeps its last entry and is noted in
// duplicates.
struct Sheets {
    std::vector<PngInfo> pages;
    std::vector<std::string> textures;
    std::map<std::string, LoadedFrame> frames;
    std::vector<std::string> duplicates;
};

// Loads "<family>_0.plist", "_1", ... until the first missing index, as the game does.
Sheets loadSheets(const fs::path& folder, const std::string& family) {
    Sheets sheets;
    // Numbering must have no gap: with _0, _1 and _3 on disk only the first two are loaded, and
    // the frames of _3 then count as missing. With no _0 the result is empty, which callers have
    // to test for.
    for (int i = 0;; ++i) {
        const fs::path plist = folder / (family + "_" + std::to_string(i) + ".plist");
        if (!fs::exists(plist)) break;
        const eng::ValueMap root = eng::FileUtils::getInstance()->getValueMapFromFile(plist.string());
        const eng::ValueMap& metadata = eng::valueForKey(root, "metadata").asValueMap();
        const std::string texture = eng::valueForKey(metadata, "texture").asString();
        sheets.textures.push_back(texture);
        PngInfo png = pngInfo(folder / texture);
        // These are EXPECTs because a fatal gtest assertion cannot be used in a function that
        // returns a value. A bad page is still appended, with size 0, so that page indices stay in
        // step with the plist numbers.
        EXPECT_TRUE(png.ok) << plist << ": page " << texture << " is not a PNG";
        EXPECT_EQ(png.width, eng::valueForKey(metadata, "width").asInt()) << plist;
        EXPECT_EQ(png.height, eng::valueForKey(metadata, "height").asInt()) << plist;
        sheets.pages.push_back(png);
        for (const auto& [name, value] : eng::valueForKey(root, "frames").asValueMap()) {
            // Must come before the assignment below, which would make every name look like a
            // duplicate.
            if (sheets.frames.count(name)) sheets.duplicates.push_back(name);
            sheets.frames[name] = {i, value.asValueMap()};
        }
    }
    return sheets;
}

int field(const LoadedFrame& f, const char* key) { return eng::valueForKey(f.fields, key).asInt(); }

class PerSet : public ::testing::TestWithParam<std::string> {};

TEST_P(PerSet, InGameSheetsHoldEveryFrameTheGameNamesWithinTheirPages) {
    const fs::path folder = assetRoot() / "graphics" / GetParam();
    const Sheets sheets = loadSheets(folder, "spritesheet_ingame");
    // Fatal, because the next check reads textures[0], which does not exist when no sheet was
    // found.
    ASSERT_FALSE(sheets.pages.empty()) << "no spritesheet_ingame_0.plist in " << folder;
    EXPECT_EQ(sheets.textures[0], "spritesheet_ingame_0.png") << "the game checks the texture cache for this name";
    // The message is evaluated only when the check fails, so duplicates[0] is read only when there
    // is one.
    EXPECT_TRUE(sheets.duplicates.empty()) << "frame in two sheets: " << sheets.duplicates[0];
    for (const PngInfo& page : sheets.pages) {
        EXPECT_LE(page.width, 2048);
        EXPECT_LE(page.height, 2048);
        EXPECT_EQ(page.width, page.height) << "asset.frag relies on square pages";
    }
    for (const std::string& name : inGameFrames()) {
        const auto it = sheets.frames.find(name);
        // Reports the name and goes on, so that a single run lists all missing frames instead of
        // stopping at the first.
        if (it == sheets.frames.end()) {
            ADD_FAILURE() << GetParam() << ": frame " << name << " missing";
            continue;
        }
        const LoadedFrame& f = it->second;
        const PngInfo& page = sheets.pages[size_t(f.page)];
        const bool rotated = eng::valueForKey(f.fields, "rotated").asBool();
        // The plist gives w and h of the upright picture; a rotated frame lies on its side in the
        // page, so its extents there are swapped. A rotated frame of 30 × 80 at x = 1980 reaches
        // 1980 + 80 = 2060 and fails on a 2048 page, though its w alone would fit.
        const int w = rotated ? field(f, "h") : field(f, "w"), h = rotated ? field(f, "w") : field(f, "h");
        EXPECT_GT(w, 0) << name;
        EXPECT_GT(h, 0) << name;
        EXPECT_GE(field(f, "x"), 0) << name;
        EXPECT_GE(field(f, "y"), 0) << name;
        EXPECT_LE(field(f, "x") + w, page.width) << name;
        EXPECT_LE(field(f, "y") + h, page.height) << name;
        // Trimmed and source size are both upright, so they are compared without the swap for
        // rotation.
        EXPECT_GE(field(f, "sourceW"), field(f, "w")) << name << ": trimmed frame larger than its source";
        EXPECT_GE(field(f, "sourceH"), field(f, "h")) << name;
    }
}

TEST_P(PerSet, DecorationFramesAreUprightAndTreesScaleWithTheSet) {
    const Sheets sheets = loadSheets(assetRoot() / "graphics" / GetParam(), "spritesheet_ingame");
    for (const auto& season : SEASONS) {
        // Only these kinds are required to be upright; the test leaves grass_0 and the mountains
        // free to be rotated by the packer.
        for (const char* kind : {"tree", "bush", "grass_1", "grass_2", "grass_3"}) {
            const auto it = sheets.frames.find(season + "/" + kind);
            // Fatal, since the next line dereferences the iterator.
            ASSERT_NE(it, sheets.frames.end()) << season << "/" << kind;
            EXPECT_FALSE(eng::valueForKey(it->second.fields, "rotated").asBool()) << "asset.frag reads frames upright";
        }
    }
    // The decoration scale is taken from the untrimmed width of winter/tree;
    // it must grow with the set like everything else drawn in the canvas.
    const int width = field(sheets.frames.at("winter/tree"), "sourceW");
    // Expected are 35, 70, 140 and 280 pixels from q1 to q4, with one pixel allowed for rounding.
    EXPECT_NEAR(width, 140 * SET_SCALE.at(GetParam()), 1.0);
    // Near mountains are scaled from the far mountains; their ratio must not change between sets.
    const double ratio = double(field(sheets.frames.at("spring/near_mountain_0"), "sourceW")) /
                         field(sheets.frames.at("spring/far_mountains"), "sourceW");
    // The expected ratio is 380 / 614.4, about 0.618. The tolerance takes up the rounding of the
    // small sets: in q1 the widths come to about 95 and 154, which gives 0.617.
    EXPECT_NEAR(ratio, 380.0 / (1024 * 0.6), 0.02);
}

TEST_P(PerSet, TerrainGrassAndDarkeningImagesExistInTheirFormats) {
    const fs::path folder = assetRoot() / "graphics" / GetParam();
    // The scales are powers of two, so the product is exact and the cast cuts nothing off: 64,
    // 128, 256 and 512.
    const int tile = int(256 * SET_SCALE.at(GetParam()));
    for (const auto& season : SEASONS) {
        for (const char* suffix : {"_terrain_texture_fg.png", "_terrain_texture_fg_blurred.png",
                                   "_terrain_texture_bg.png", "_terrain_texture_bg_blurred.png"}) {
            const PngInfo png = pngInfo(folder / (season + suffix));
            ASSERT_TRUE(png.ok) << season << suffix;
            EXPECT_EQ(png.colourType, 2) << season << suffix << " must be RGB without alpha";
            EXPECT_EQ(png.width, tile) << "square power-of-two tile";
            EXPECT_EQ(png.height, tile);
        }
        const PngInfo grass = pngInfo(folder / (season + "_grass_texture.png"));
        ASSERT_TRUE(grass.ok) << season << " grass";
        EXPECT_EQ(grass.colourType, 6) << "grass strip has alpha";
        // A power of two shares no bit with the number below it: 512 & 511 is 0, while 384 & 383
        // leaves 256.
        EXPECT_EQ(grass.width & (grass.width - 1), 0) << "repeating texture must be a power of two wide";
    }
    EXPECT_TRUE(pngInfo(folder / "darkening.png").ok);
}

TEST_P(PerSet, SkeletonsHaveTheirAnimationsAndEveryRegionInTheirAtlas) {
    const fs::path folder = assetRoot() / "graphics" / GetParam();
    // The names must match the JSON exactly. An animation renamed in a skeleton has to be renamed
    // here too, or the lookup below fails.
    const std::map<std::string, std::vector<std::string>> skeletons = {
        {"character", {"flug", "sturzflug", "crash", "fressen"}},
        {"obstacle_bear", {"animation"}},
        {"obstacle_boar", {"animation"}},
        {"obstacle_wolf", {"animation"}}};
    for (const auto& [name, animations] : skeletons) {
        SCOPED_TRACE(GetParam() + "/" + name);
        const std::vector<uint8_t> bytes = readBytes(folder / (name + ".json"));
        rapidjson::Document doc;
        // The length is passed because the bytes have no terminating zero. A missing file arrives
        // as empty input, which RapidJSON reports as a parse error, so the next check covers that
        // case as well.
        doc.Parse(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        ASSERT_FALSE(doc.HasParseError());
        // Looking up an absent member with [] is an assertion failure in RapidJSON, so the
        // sections used below are confirmed first and the test stops if one is missing.
        ASSERT_TRUE(doc.HasMember("skeleton") && doc.HasMember("bones") && doc.HasMember("slots") &&
                    doc.HasMember("attachments"));
        EXPECT_GT(doc["skeleton"]["width"].GetDouble(), 0);
        EXPECT_GT(doc["skeleton"]["height"].GetDouble(), 0);
        for (const std::string& animation : animations)
            EXPECT_TRUE(doc["animations"].HasMember(animation.c_str())) << animation;

        const eng::ValueMap atlas =
            eng::FileUtils::getInstance()->getValueMapFromFile((folder / (name + ".atlas")).string());
        const eng::ValueMap& metadata = eng::valueForKey(atlas, "metadata").asValueMap();
        // The atlas must name the page after the skeleton, and the PNG is then opened under that
        // same name.
        EXPECT_EQ(eng::valueForKey(metadata, "texture").asString(), name + ".png")
            << "the game removes the page by this name";
        const PngInfo page = pngInfo(folder / (name + ".png"));
        ASSERT_TRUE(page.ok);
        EXPECT_LE(page.width, 2048);
        const eng::ValueMap& regions = eng::valueForKey(atlas, "frames").asValueMap();

        // Filled while the bones are read in file order, and used afterwards as the full list of
        // known bones for slots and animations.
        std::set<std::string> bones;
        for (const auto& bone : doc["bones"].GetArray()) {
            // A parent must already be in the set, so it has to stand earlier in the file: "root"
            // followed by a child of "root" passes, the reverse fails. A bone without a parent is
            // accepted as a root.
            if (bone.HasMember("parent")) {
                EXPECT_TRUE(bones.count(bone["parent"].GetString())) << "parent after child";
            }
            bones.insert(bone["name"].GetString());
        }
        for (const auto& slot : doc["slots"].GetArray()) {
            EXPECT_TRUE(bones.count(slot["bone"].GetString())) << slot["name"].GetString();
            // A slot may start out empty. If it names an attachment, that name is looked up under
            // the slot's own entry, so the same name under another slot does not count.
            if (slot.HasMember("attachment")) {
                EXPECT_TRUE(doc["attachments"][slot["name"].GetString()].HasMember(slot["attachment"].GetString()));
            }
        }
        // Two levels: slot name, then attachment name. What must be in the atlas is the
        // attachment's region, not its name, and this covers attachments that no slot shows at the
        // start.
        for (auto s = doc["attachments"].MemberBegin(); s != doc["attachments"].MemberEnd(); ++s) {
            for (auto a = s->value.MemberBegin(); a != s->value.MemberEnd(); ++a) {
                EXPECT_TRUE(regions.count(a->value["region"].GetString())) << a->value["region"].GetString();
            }
        }
        for (auto anim = doc["animations"].MemberBegin(); anim != doc["animations"].MemberEnd(); ++anim) {
            // An animation without a bones section is valid here and has nothing to check.
            if (!anim->value.HasMember("bones")) continue;
            for (auto b = anim->value["bones"].MemberBegin(); b != anim->value["bones"].MemberEnd(); ++b) {
                EXPECT_TRUE(bones.count(b->name.GetString())) << anim->name.GetString() << " moves unknown bone";
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Sets, PerSet, ::testing::ValuesIn(SETS));

// Interface sheets are required in q3 and q4 only, so these checks are kept apart from PerSet,
// which runs for all four sets.
class DefaultSet : public ::testing::TestWithParam<std::string> {};

TEST_P(DefaultSet, InterfaceSheetsHoldTheMenuFramesAndShareTheCommonOnesUnchanged) {
    const fs::path folder = assetRoot() / "graphics" / GetParam();
    const Sheets ui = loadSheets(folder, "spritesheet_ui");
    ASSERT_FALSE(ui.pages.empty()) << "no spritesheet_ui_0.plist in " << folder;
    EXPECT_TRUE(ui.duplicates.empty());
    for (const PngInfo& page : ui.pages) EXPECT_LE(std::max(page.width, page.height), 2048);
    for (const std::string& name : uiFrames()) EXPECT_TRUE(ui.frames.count(name)) << GetParam() << ": " << name;
    // A frame cache keyed by name keeps whichever copy was loaded last, so
    // frames in both families must look the same: same size and trimming.
    const Sheets inGame = loadSheets(folder, "spritesheet_ingame");
    // These are the names that stand in both uiFrames and inGameFrames. One added to both lists
    // belongs here too, or its two copies may drift apart unnoticed.
    for (const char* name : {"button", "button_google_play_games", "popup", "button_close", "button_marker",
                             "hud_num_berries", "icon_sad_character", "button_sound_on", "button_sound_off"}) {
        ASSERT_TRUE(ui.frames.count(name) && inGame.frames.count(name)) << name;
        // Position, page and rotation are left out, because each family is packed on its own and
        // may place the same picture differently.
        for (const char* key : {"w", "h", "sourceW", "sourceH"})
            EXPECT_EQ(field(ui.frames.at(name), key), field(inGame.frames.at(name), key)) << name << " " << key;
    }
}

INSTANTIATE_TEST_SUITE_P(Sets, DefaultSet, ::testing::Values("q3", "q4"));

// Mean colour difference across the wrap seam against the mean difference of
// neighbouring pixels inside the image: a tile that repeats without a seam
// changes no more across its edge than anywhere else.
struct SeamCheck {
    // Both stay 0 when the picture cannot be read, which the callers catch by demanding that
    // inside is above 0.
    double across = 0, inside = 0;
};

// With vertical set, the top row is compared with the bottom row, otherwise the left column with
// the right one. The inner differences are taken along the same direction.
SeamCheck seam(const fs::path& path, bool vertical) {
    SeamCheck result;
    const auto image = testing_support::readPicture(path.string());
    if (!image) return result;
    auto at = [&](int x, int y, int c) { return double(image->rgba[(size_t(y) * image->width + size_t(x)) * 4 + c]); };
    // Compared premultiplied: the colour of a transparent pixel is invisible.
    auto diff = [&](int x0, int y0, int x1, int y1) {
        const double a0 = at(x0, y0, 3) / 255.0, a1 = at(x1, y1, 3) / 255.0;
        // Alpha counts as a fourth channel; without it opaque black beside transparent black would
        // look equal, whereas now it gives 255. Two fully transparent pixels give 0 whatever their
        // colours.
        double sum = std::abs(at(x0, y0, 3) - at(x1, y1, 3));
        for (int c = 0; c < 3; ++c) sum += std::abs(at(x0, y0, c) * a0 - at(x1, y1, c) * a1);
        return sum;
    };
    const int w = image->width, h = image->height;
    // Lines is the number of pixel pairs that meet at the seam, and length is the number of pixels
    // from one edge to the other.
    const int lines = vertical ? w : h, length = vertical ? h : w;
    for (int i = 0; i < lines; ++i) {
        result.across += vertical ? diff(i, 0, i, length - 1) : diff(0, i, length - 1, i);
        for (int j = 0; j + 1 < length; ++j) result.inside += vertical ? diff(i, j, i, j + 1) : diff(j, i, j + 1, i);
    }
    result.across /= lines;
    // Each line has length - 1 neighbouring pairs, so a 256 × 256 tile divides by 256 * 255 =
    // 65280. Both results are then means per pair and can be compared.
    result.inside /= double(lines) * (length - 1);
    return result;
}

TEST(AssetTree, TilesRepeatWithoutASeam) {
    for (const auto& season : SEASONS) {
        for (const char* set : {"q1", "q3"}) {
            const fs::path folder = assetRoot() / "graphics" / set;
            for (const std::string& file : {season + "_terrain_texture_fg.png", season + "_terrain_texture_bg.png"}) {
                for (bool vertical : {false, true}) {
                    const SeamCheck check = seam(folder / file, vertical);
                    ASSERT_GT(check.inside, 0.0) << file << " unreadable or flat";
                    // With a mean inner difference of 4 the seam may reach just under 14. The
                    // constant 2 leaves room for nearly flat tiles, where three times the inner
                    // difference would be close to nothing.
                    EXPECT_LT(check.across, 3.0 * check.inside + 2.0)
                        << set << "/" << file << (vertical ? " top/bottom" : " left/right");
                }
            }
            // The strip is checked from left to right only; its top and bottom edges need not
            // match.
            const SeamCheck grass = seam(folder / (season + "_grass_texture.png"), false);
            ASSERT_GT(grass.inside, 0.0);
            EXPECT_LT(grass.across, 3.0 * grass.inside + 2.0) << set << "/" << season << " grass strip";
        }
    }
}

TEST(AssetTree, StartUpAndMenuImagesExist) {
    const PngInfo splash = pngInfo(assetRoot() / "graphics" / "splash_logo.png");
    ASSERT_TRUE(splash.ok);
    EXPECT_EQ(splash.colourType, 6);
    for (const char* set : {"q3", "q4"}) {
        for (const char* name : {"menu_bg.jpg", "menu_bg_blurred.jpg"}) {
            const std::vector<uint8_t> jpeg = readBytes(assetRoot() / "graphics" / set / name);
            ASSERT_GE(jpeg.size(), 4u) << set << "/" << name;
            // A JPEG starts with the marker FF D8. The size check above keeps the indexing within
            // the data.
            EXPECT_TRUE(jpeg[0] == 0xFF && jpeg[1] == 0xD8) << set << "/" << name << " is not a JPEG";
        }
    }
}

TEST(AssetTree, ParticleDescriptionsNameFramesOfEverySet) {
    std::vector<std::map<std::string, LoadedFrame>> setFrames;
    // All four sets are loaded once up front, since every description below is compared with each
    // of them.
    for (const auto& set : SETS)
        setFrames.push_back(loadSheets(assetRoot() / "graphics" / set, "spritesheet_ingame").frames);
    for (const std::string name : {"spring", "summer", "fall", "winter", "crash"}) {
        SCOPED_TRACE(name);
        const eng::ValueMap map = eng::FileUtils::getInstance()->getValueMapFromFile(
            (assetRoot() / "graphics" / (name + "_particles.plist")).string());
        ASSERT_FALSE(map.empty());
        // The game divides by the x position variance to scale the season emitter.
        if (name != "crash") {
            EXPECT_GT(eng::valueForKey(map, "positionVarianceX").asFloat(), 0.0f);
        }
        // Four components each: red, green, blue and alpha.
        EXPECT_EQ(eng::valueForKey(map, "startColor").asValueVector().size(), 4u);
        EXPECT_EQ(eng::valueForKey(map, "endColor").asValueVector().size(), 4u);
        const std::string texture = eng::valueForKey(map, "texture").asString();
        for (const auto& frames : setFrames) {
            // A description may leave its texture name empty. If it gives one, the frame must be
            // in all four sets, because the same description serves each of them.
            EXPECT_TRUE(texture.empty() || frames.count(texture)) << texture;
        }
    }
}

TEST(AssetTree, ShadersAndFontsAreInPlace) {
    for (const char* shader : {"blur.frag", "terrain.frag", "asset.frag", "darkening.frag"}) {
        const std::vector<uint8_t> text = readBytes(assetRoot() / "data" / shader);
        const std::string source(text.begin(), text.end());
        // The source is only searched for these strings, not compiled, so a shader with a syntax
        // error still passes.
        EXPECT_NE(source.find("precision mediump float;"), std::string::npos) << shader;
        EXPECT_NE(source.find("u_texture"), std::string::npos) << shader;
    }
    for (const char* font : {"font.ttf", "font2.ttf"}) {
        const std::vector<uint8_t> bytes = readBytes(assetRoot() / "fonts" / font);
        ASSERT_GE(bytes.size(), 4u) << font;
        // An sfnt font opens with the version 00 01 00 00 for TrueType outlines or with the
        // letters OTTO for CFF outlines; either is accepted.
        EXPECT_TRUE((bytes[0] == 0 && bytes[1] == 1 && bytes[2] == 0 && bytes[3] == 0) ||
                    std::string(bytes.begin(), bytes.begin() + 4) == "OTTO")
            << font << " is no TrueType font";
        EXPECT_GT(fs::file_size(assetRoot() / "fonts" / (std::string(font) + ".copyright")), 100u)
            << "licence beside " << font;
    }
}

} // namespace
