// JSON from outside is read without recursion and with a bound on nesting:
// a text of a million nested arrays or objects is refused (a recursive parse
// of it overflows the stack), whether it is the whole text or one member of a
// platform message or a banner answer.

#include <gtest/gtest.h>

#include "ServicesTestSupport.h"
#include "services/AdsPopup.h"
#include "services/Json.h"

namespace {

constexpr int A_MILLION = 1000000;

std::string repeated(const std::string& part, int times) {
    std::string text;
    text.reserve(part.size() * static_cast<std::size_t>(times));
    for (int i = 0; i < times; ++i) text += part;
    return text;
}

// Arrays nested `depth` deep, closed or left open.
std::string nestedArrays(int depth, bool closed) {
    return repeated("[", depth) + (closed ? repeated("]", depth) : std::string());
}

// Objects {"a":{"a":...1}} nested `depth` deep.
std::string nestedObjects(int depth) { return repeated(R"({"a":)", depth) + "1" + repeated("}", depth); }

struct NestingCase {
    const char* name;
    std::string text;
    bool accepted;
};

class Nesting : public ::testing::TestWithParam<NestingCase> {};

TEST_P(Nesting, IsBoundedWithoutRecursion) { EXPECT_EQ(json::parse(GetParam().text).has_value(), GetParam().accepted); }

INSTANTIATE_TEST_SUITE_P(
    Texts, Nesting,
    ::testing::Values(NestingCase{"MillionOpenArrays", nestedArrays(A_MILLION, false), false},
                      NestingCase{"MillionClosedArrays", nestedArrays(A_MILLION, true), false},
                      NestingCase{"MillionObjects", nestedObjects(A_MILLION), false},
                      NestingCase{"AtTheLimit", nestedArrays(json::MAX_DEPTH, true), true},
                      NestingCase{"OneBeyondTheLimit", nestedArrays(json::MAX_DEPTH + 1, true), false},
                      NestingCase{"ObjectsAtTheLimit", nestedObjects(json::MAX_DEPTH), true},
                      // Brackets in strings are text, however many there are.
                      NestingCase{"BracketsInAString", "[\"" + repeated("[{", A_MILLION / 2) + "\\\"[\"]", true},
                      NestingCase{"AfterAnEscapedQuote", R"(["\"[[[[", 1])", true},
                      NestingCase{"ZeroByte", std::string("[1]\0", 4), false}, NestingCase{"Trailing", "[1] x", false},
                      NestingCase{"Scalar", " 42 ", true}),
    [](const auto& c) { return std::string(c.param.name); });

TEST(OutsideJson, AFlatObjectReadsAsBefore) {
    auto object = json::ObjectReader::parse(R"({"path":"https://velmora.example/b.png","n":[1,{"x":2}]})");
    ASSERT_TRUE(object);
    std::string path;
    EXPECT_TRUE(object->getString("path", path));
    EXPECT_EQ(path, "https://velmora.example/b.png");
}

// The banner answer's reader (AdsPopup) and the bridge's handlers read their
// objects with ObjectReader::parse.
TEST(OutsideJson, AnObjectWithADeeplyNestedMemberIsRefusedWhole) {
    const std::string answer =
        R"({"path":"https://velmora.example/b.png","deep":)" + nestedArrays(A_MILLION, true) + "}";
    EXPECT_FALSE(json::ObjectReader::parse(answer));
    EXPECT_FALSE(json::ObjectReader::parse(R"({"path":)" + nestedArrays(A_MILLION, false)));
}

class DeepMessages : public services_test::ServicesTest {};

TEST_F(DeepMessages, AreDroppedByTheBridge) {
    AdsPopup::setExternalBannerLoaded(false);
    receive("onReceivedAdsLoadedState", R"({"loaded":true,"deep":)" + nestedArrays(A_MILLION, true) + "}");
    EXPECT_FALSE(AdsPopup::isExternalBannerLoaded());
    receive("onReceivedAdsLoadedState", R"({"loaded":)" + nestedObjects(A_MILLION) + "}");
    EXPECT_FALSE(AdsPopup::isExternalBannerLoaded());
    // The channel still works.
    receive("onReceivedAdsLoadedState", R"({"loaded":true})");
    EXPECT_TRUE(AdsPopup::isExternalBannerLoaded());
}

} // namespace
