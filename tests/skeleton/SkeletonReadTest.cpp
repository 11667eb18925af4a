// Reading skeletons: the JSON format into skeleton data, the load scale, and
// malformed or missing skeleton and atlas files (a message naming the file
// and an empty skeleton, never a crash).

#include <gtest/gtest.h>

#include <string>

#include "TinySkeleton.h"
#include "engine/base/Log.h"
#include "engine/io/FileUtils.h"
#include "engine/skeleton/SkeletonAnimation.h"
#include "engine/skeleton/SkeletonJson.h"
#include "support/TestEnv.h"

using namespace eng;

namespace {

// Counts overlapping matches too, as the search goes on one character after the last hit: "aa" is
// found twice in "aaa".
std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (auto pos = text.find(part); pos != std::string::npos; pos = text.find(part, pos + 1)) ++count;
    return count;
}

} // namespace

// Bones, slots and attachments refer to each other by index. The size checks are ASSERTs because
// the lines after them index into those vectors.
TEST(SkeletonRead, FixtureGivesBonesSlotsAttachmentsAndAnimations) {
    SkeletonData* data = tiny_skeleton::parse();
    ASSERT_EQ(data->bones.size(), 2u);
    // -1 marks a bone without a parent.
    EXPECT_EQ(data->bones[0].parent, -1);
    EXPECT_EQ(data->bones[1].name, "arm");
    EXPECT_EQ(data->bones[1].parent, 0);
    EXPECT_FLOAT_EQ(data->bones[1].x, 20);
    EXPECT_FLOAT_EQ(data->bones[1].rotation, 10);
    EXPECT_FLOAT_EQ(data->bones[1].scaleX, 1) << "scales default to 1";
    EXPECT_EQ(data->getSize(), Size(40, 20));

    ASSERT_EQ(data->slots.size(), 2u);
    EXPECT_EQ(data->slots[0].name, "body") << "slots keep their draw order";
    EXPECT_EQ(data->slots[1].bone, 1);
    const SlotData& hand = data->slots[1];
    ASSERT_EQ(hand.attachments.size(), 2u);
    // The setup attachment is kept as a signed index, hence the cast. A slot timeline uses -1 for
    // no attachment, as checked further down.
    EXPECT_EQ(hand.attachments[static_cast<std::size_t>(hand.setupAttachment)].name, "hand");
    EXPECT_EQ(hand.attachments[static_cast<std::size_t>(hand.findAttachment("hand"))].region, "hand")
        << "the region defaults to the attachment's name";
    EXPECT_FLOAT_EQ(data->slots[0].attachments[0].width, 16);

    ASSERT_NE(data->findAnimation("swing"), nullptr);
    EXPECT_FLOAT_EQ(data->findAnimation("swing")->duration, 2) << "an animation lasts until its last key";
    EXPECT_FLOAT_EQ(data->findAnimation("wave")->duration, 1);
    EXPECT_FLOAT_EQ(data->findAnimation("turn_a")->duration, 0);
    const AnimationData* wave = data->findAnimation("wave");
    ASSERT_EQ(wave->slots.size(), 2u);
    // Looks at the slot index of each timeline, so the test does not depend on the order in which
    // the timelines were read.
    for (const SlotTimeline& t : wave->slots) {
        if (t.slot == 0) {
            EXPECT_FLOAT_EQ(t.color.back().value.a, 0) << "\"00000000\" is transparent black";
        } else {
            EXPECT_EQ(t.attachment.back().attachment, -1) << "a null name hides the slot";
        }
    }
    EXPECT_EQ(data->findAnimation("nope"), nullptr);
}

// At scale 0.5 the arm's x goes from 20 to 10, the size from 40 × 20 to 20 × 10 and the body's
// width from 16 to 8. The arm's 10° stay as they are.
TEST(SkeletonRead, ScaleMultipliesLengthsButNotAnglesOrScales) {
    SkeletonData* data = SkeletonData::create("tiny.json");
    std::string error;
    ASSERT_TRUE(SkeletonJson::parse(tiny_skeleton::json(), 0.5f, *data, error)) << error;
    EXPECT_FLOAT_EQ(data->bones[1].x, 10);
    EXPECT_FLOAT_EQ(data->bones[1].rotation, 10);
    EXPECT_EQ(data->getSize(), Size(20, 10));
    EXPECT_FLOAT_EQ(data->slots[0].attachments[0].width, 8);
    const AnimationData* lift = data->findAnimation("lift");
    // Lift moves one bone and scales another, so a timeline may have no keys of one kind, and
    // back() on an empty vector is undefined. The translation (10, 20) is halved, the scale (2, 3)
    // is not.
    for (const BoneTimeline& t : lift->bones) {
        if (!t.translate.empty()) {
            EXPECT_EQ(t.translate.back().value, Vec2(5, 10));
        }
        if (!t.scale.empty()) {
            EXPECT_EQ(t.scale.back().value, Vec2(2, 3));
        }
    }
}

TEST(SkeletonRead, KeysAreSortedByTime) {
    // The keys come in the order 2, 0, 1 s.
    SkeletonData* data = tiny_skeleton::parse(R"({"bones": [{"name": "a"}], "animations": {"x": {"bones": {"a":
        {"rotate": [{"time": 2, "angle": 20}, {"time": 0, "angle": 0}, {"time": 1, "angle": 10}]}}}}})");
    const std::vector<FloatKey>& keys = data->findAnimation("x")->bones[0].rotate;
    ASSERT_EQ(keys.size(), 3u);
    EXPECT_FLOAT_EQ(keys[0].time, 0);
    EXPECT_FLOAT_EQ(keys[2].value, 20);
    // 1.5 s lies midway between the keys at 1 s (10) and 2 s (20). Sampling relies on neighbouring
    // keys being neighbours in time.
    EXPECT_FLOAT_EQ(sampleKeys(keys, 1.5f), 15);
}

struct MalformedCase {
    // Also serves as the test's name, so it must be unique and made of letters, digits and
    // underscores.
    const char* label;
    std::string json;
    const char* expected; // part of the error
};

class SkeletonMalformed : public ::testing::TestWithParam<MalformedCase> {};

// Several cases fail late, in the slots or animations, when valid bones have already been read.
// The checks for emptiness show that a refused file leaves no half-filled skeleton behind.
TEST_P(SkeletonMalformed, IsRefusedWithItsPlaceAndLeavesNothing) {
    const MalformedCase& c = GetParam();
    SkeletonData* data = SkeletonData::create("bad.json");
    std::string error;
    EXPECT_FALSE(SkeletonJson::parse(c.json, 1, *data, error));
    EXPECT_NE(error.find(c.expected), std::string::npos) << "error: " << error;
    EXPECT_TRUE(data->isEmpty());
    EXPECT_TRUE(data->slots.empty());
    EXPECT_TRUE(data->animations.empty());
}

// Valid parts for the cases whose fault comes later in the file. They are std::string so that a
// literal can be joined to them with +, and they stand before the cases because objects at
// namespace scope in one file are initialised from top to bottom.
const std::string BONE = R"("bones": [{"name": "a"}])";
const std::string SLOT = R"("slots": [{"name": "s", "bone": "a"}])";

// The cases go from plain syntax to the contents of timelines, and most expect the place of the
// fault in the message. The 200000 open brackets would exhaust the stack of a parser that recurses
// without a depth limit. 1e300 is a valid double but far beyond the largest float, about 3.4e38.
// In parent_after_child the parent does exist, but only after the bone that names it, so the order
// of the list matters.
INSTANTIATE_TEST_SUITE_P(
    Cases, SkeletonMalformed,
    ::testing::Values(
        MalformedCase{"syntax", R"({"bones": [)", "JSON error at offset"},
        MalformedCase{"deep_nesting", std::string(200000, '['), "JSON error"},
        MalformedCase{"not_an_object", "[]", "top level"}, MalformedCase{"no_bones", "{}", "bones"},
        MalformedCase{"empty_bones", R"({"bones": []})", "bones"},
        MalformedCase{"nameless_bone", R"({"bones": [{}]})", "bones[0]: \"name\" is missing"},
        MalformedCase{"parent_after_child", R"({"bones": [{"name": "a", "parent": "b"}, {"name": "b"}]})",
                      "parent \"b\" is not listed before it"},
        MalformedCase{"duplicate_bone", R"({"bones": [{"name": "a"}, {"name": "a"}]})", "a second bone"},
        MalformedCase{"number_as_text", R"({"bones": [{"name": "a", "x": "1"}]})", "\"x\" is not a number"},
        MalformedCase{"number_too_big", R"({"bones": [{"name": "a", "y": 1e300}]})", "\"y\" is out of range"},
        MalformedCase{"negative_size", "{\"skeleton\": {\"width\": -1}, " + BONE + "}", "negative size"},
        MalformedCase{"slot_on_unknown_bone", "{" + BONE + R"(, "slots": [{"name": "s", "bone": "z"}]})",
                      "unknown bone \"z\""},
        MalformedCase{"bad_colour", "{" + BONE + R"(, "slots": [{"name": "s", "bone": "a", "color": "fff"}]})",
                      "rrggbbaa"},
        MalformedCase{"unknown_default_attachment",
                      "{" + BONE + R"(, "slots": [{"name": "s", "bone": "a", "attachment": "x"}]})",
                      "unknown attachment \"x\""},
        MalformedCase{"attachments_of_unknown_slot", "{" + BONE + R"(, "attachments": {"q": {"x": {}}}})",
                      "attachments.q: unknown slot"},
        MalformedCase{"attachment_not_an_object", "{" + BONE + ", " + SLOT + R"(, "attachments": {"s": {"x": 3}}})",
                      "attachments.s.x: not an object"},
        MalformedCase{"animation_of_unknown_bone", "{" + BONE + R"(, "animations": {"m": {"bones": {"z": {}}}}})",
                      "animations.m.bones.z: unknown bone"},
        MalformedCase{"unknown_timeline", "{" + BONE + R"(, "animations": {"m": {"bones": {"a": {"shear": []}}}}})",
                      "unknown bone timeline"},
        MalformedCase{"unknown_curve",
                      "{" + BONE + R"(, "animations": {"m": {"bones": {"a": {"rotate": [{"curve": "bouncy"}]}}}}})",
                      "rotate[0]: unknown curve \"bouncy\""},
        MalformedCase{"negative_time",
                      "{" + BONE + R"(, "animations": {"m": {"bones": {"a": {"rotate": [{"time": -1}]}}}}})",
                      "negative time"},
        MalformedCase{"keys_not_an_array", "{" + BONE + R"(, "animations": {"m": {"bones": {"a": {"scale": {}}}}}})",
                      "not an array"},
        MalformedCase{"unknown_attachment_key",
                      "{" + BONE + ", " + SLOT +
                          R"(, "animations": {"m": {"slots": {"s": {"attachment": [{"name": "nope"}]}}}}})",
                      "unknown attachment \"nope\""}),
    [](const ::testing::TestParamInfo<MalformedCase>& param) { return std::string(param.param.label); });

class SkeletonFiles : public ::testing::Test {
protected:
    // Each test gets a directory named after itself, so files of one are not found by another.
    // With the search paths set to it alone, readFile can be given bare names.
    void SetUp() override {
        _dir = testing_support::tempDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
        FileUtils::getInstance()->setSearchPaths({_dir});
    }
    // The name is appended without a separator, so _dir has to end in one. A failed ASSERT in a
    // helper leaves the helper, not the test, which goes on but counts as failed.
    void write(const std::string& name, const std::string& text) {
        ASSERT_TRUE(FileUtils::getInstance()->writeStringToFile(text, _dir + name));
    }
    std::string _dir;
};

TEST_F(SkeletonFiles, MalformedJsonIsReportedOnceByNameAndGivesAnEmptyNode) {
    write("broken_skeleton_a.json", R"({"bones": [{"name": "a", "x": "far"}]})");
    ::testing::internal::CaptureStderr();
    SkeletonData* first = SkeletonJson::readFile("broken_skeleton_a.json", "broken_skeleton_a.atlas");
    // The same broken file is read again to show that the message is not repeated, while the
    // second call still returns an object rather than null.
    SkeletonData* second = SkeletonJson::readFile("broken_skeleton_a.json", "broken_skeleton_a.atlas");
    const std::string err = ::testing::internal::GetCapturedStderr();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(first->isEmpty());
    EXPECT_EQ(occurrences(err, "broken_skeleton_a.json"), 1u) << err;
    // The message gives the bone's index and its name as well as the field.
    EXPECT_NE(err.find("bones[0] \"a\": \"x\" is not a number"), std::string::npos) << err;

    SkeletonAnimation* node = SkeletonAnimation::createWithData(first);
    ASSERT_NE(node, nullptr);
    // An empty skeleton knows no animation, so this call is expected to fail. Logging is switched
    // back on directly afterwards, since other tests look for messages on stderr.
    setLogEnabled(false);
    EXPECT_FALSE(node->setAnimation(0, "swing", true));
    setLogEnabled(true);
    // Updating a node without bones must do no harm, and the refused animation must not appear on
    // the track.
    node->update(0.1f);
    EXPECT_EQ(node->getCurrentAnimation(0), "");
    EXPECT_EQ(node->getSkeletonSize(), Size(0, 0));
}

TEST_F(SkeletonFiles, MissingJsonOrAtlasIsReportedByNameAndGivesEmptyData) {
    struct Case {
        const char* json;
        const char* atlas;
        const char* named;
    };
    // This skeleton is sound, so in the three cases that use it the atlas alone is at fault.
    write("atlasless.json", tiny_skeleton::json());
    // A well-formed plist, but it names no texture page; the next one breaks off in the middle.
    write("textureless.atlas", "<plist version=\"1.0\"><dict><key>frames</key><dict/></dict></plist>");
    write("garbled.atlas", "<plist><dict><key>frames</key>");
    for (const Case& c : {Case{"no_such_skeleton.json", "tiny.atlas", "missing file: no_such_skeleton.json"},
                          Case{"atlasless.json", "no_such_atlas.atlas", "missing file: no_such_atlas.atlas"},
                          Case{"atlasless.json", "textureless.atlas", "textureless.atlas"},
                          Case{"atlasless.json", "garbled.atlas", "malformed plist: garbled.atlas"}}) {
        ::testing::internal::CaptureStderr();
        SkeletonData* data = SkeletonJson::readFile(c.json, c.atlas);
        const std::string err = ::testing::internal::GetCapturedStderr();
        ASSERT_NE(data, nullptr);
        // A sound JSON file does not save the result: without a usable atlas the whole skeleton is
        // given up, bones included.
        EXPECT_TRUE(data->isEmpty()) << c.json << " + " << c.atlas;
        EXPECT_EQ(data->getSize(), Size(0, 0)) << "an empty skeleton has no size";
        EXPECT_NE(err.find(c.named), std::string::npos) << err;
    }
}
