// The cipher of the encrypted files and the key setting.

#include <gtest/gtest.h>

#include <cstdlib>

#include "core/Xxtea.h"
#include "engine/io/Base64.h"

namespace {

// Copies the text's bytes to the front of the key; the rest stays zero, and text beyond the key's
// size is ignored.
Xxtea::Key keyOf(const std::string& text) {
    Xxtea::Key key{};
    for (std::size_t i = 0; i < text.size() && i < key.size(); ++i) key[i] = static_cast<std::uint8_t>(text[i]);
    return key;
}

std::vector<std::uint8_t> bytesOf(const std::string& text) { return {text.begin(), text.end()}; }

const Xxtea::Key KEY = keyOf("k3y-8byt");

TEST(Xxtea, MatchesThePublishedByteFormVector) {
    // The widely published example of the byte-array form with the length
    // word: a 10-byte key padded with zeros to 16.
    const std::string plain = "Hello World! \xE4\xBD\xA0\xE5\xA5\xBD\xEF\xBC\x8C\xE4\xB8\xAD\xE5\x9B\xBD\xEF\xBC\x81";
    std::vector<std::uint8_t> expected;
    ASSERT_TRUE(eng::base64Decode("QncB1C0rHQoZ1eRiPM4dsZtRi9pNrp7sqvX76cFXvrrIHXL6", expected));
    // The 31 bytes of text fill 8 words with padding, and the length word makes 9, so 36 bytes are
    // expected.
    EXPECT_EQ(Xxtea::encrypt(bytesOf(plain), keyOf("1234567890")), expected);
}

TEST(Xxtea, RoundTripsEveryLengthUpTo40WithZeroBytes) {
    for (std::size_t length = 0; length <= 40; ++length) {
        std::vector<std::uint8_t> plain(length);
        // Every third byte is zero, so some texts end in one: length 4 gives 0, 38, 75, 0. Only
        // the stored length tells such a byte from padding.
        for (std::size_t i = 0; i < length; ++i) plain[i] = static_cast<std::uint8_t>(i % 3 == 0 ? 0 : 37 * i + 1);
        const auto cipher = Xxtea::encrypt(plain, KEY);
        // Rounded up to whole words, plus one for the length: 5 bytes give 12, and an empty text
        // still gives 4.
        EXPECT_EQ(cipher.size(), 4 * ((length + 3) / 4 + 1)) << "length " << length;
        if (length >= 4) {
            EXPECT_NE(std::vector<std::uint8_t>(cipher.begin(), cipher.begin() + 4),
                      std::vector<std::uint8_t>(plain.begin(), plain.begin() + 4))
                << "length " << length;
        }
        const auto back = Xxtea::decrypt(cipher, KEY);
        // An empty text must come back as an empty vector, which is distinct from the no-value
        // result of a failure.
        ASSERT_TRUE(back.has_value()) << "length " << length;
        EXPECT_EQ(*back, plain) << "length " << length;
    }
}

TEST(Xxtea, RejectsCipherTextsThatDoNotFit) {
    const auto cipher = Xxtea::encrypt(bytesOf("num_berries=250\nlast_season=\"winter\"\n"), KEY);
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        Xxtea::Key key;
    };
    // The cipher text has 44 bytes. Cut by a word it still has whole words, so its size alone does
    // not give it away; cut by a byte it does not. The wrong key differs only in the case of its
    // last letter.
    const Case cases[] = {
        {"wrong key", cipher, keyOf("k3y-8byT")},
        {"truncated by a word", {cipher.begin(), cipher.end() - 4}, KEY},
        {"truncated by a byte", {cipher.begin(), cipher.end() - 1}, KEY},
        {"not encrypted", bytesOf("num_berries=250\nlast_season=\"winter\"\n"), KEY},
        {"no bytes", {}, KEY},
        {"one word that is not a zero length", {1, 0, 0, 0}, KEY},
    };
    for (const Case& c : cases) EXPECT_FALSE(Xxtea::decrypt(c.bytes, c.key).has_value()) << c.what;
}

TEST(Xxtea, AKeySettingMustHaveEightBytes) {
    // A null setting stands for an unset variable and selects the built-in key.
    const auto builtIn = Xxtea::keyFromSetting(nullptr);
    ASSERT_TRUE(builtIn.has_value());
    EXPECT_EQ(std::count(builtIn->begin() + 8, builtIn->end(), 0), 8) << "the last 8 key bytes are zero";
    EXPECT_EQ(std::count(builtIn->begin(), builtIn->begin() + 8, 0), 0) << "the built-in key has 8 bytes";

    EXPECT_EQ(Xxtea::keyFromSetting("12345678"), keyOf("12345678"));
    // A setting of another length is refused, neither padded nor cut to fit.
    EXPECT_FALSE(Xxtea::keyFromSetting("1234567").has_value());
    EXPECT_FALSE(Xxtea::keyFromSetting("123456789").has_value());
    EXPECT_FALSE(Xxtea::keyFromSetting("").has_value());
}

TEST(Xxtea, TheFileKeyFollowsTheEnvironment) {
    // The variable may be set where the tests run, so it is cleared first. The key has to follow
    // each change below, which a key remembered from the first call would not.
    unsetenv(Xxtea::KEY_VARIABLE);
    EXPECT_EQ(Xxtea::fileKey(), *Xxtea::keyFromSetting(nullptr));
    setenv(Xxtea::KEY_VARIABLE, "ABCDEFGH", 1);
    EXPECT_EQ(Xxtea::fileKey(), keyOf("ABCDEFGH"));
    // An invalid setting falls back to the built-in key.
    setenv(Xxtea::KEY_VARIABLE, "short", 1);
    EXPECT_EQ(Xxtea::fileKey(), *Xxtea::keyFromSetting(nullptr));
    // fileKey() hides a bad setting behind the built-in key; this query is what tells the two
    // situations apart.
    EXPECT_FALSE(Xxtea::isKeySettingValid());
    // Left unset so that later tests in this process get the built-in key; an absent setting
    // counts as valid.
    unsetenv(Xxtea::KEY_VARIABLE);
    EXPECT_TRUE(Xxtea::isKeySettingValid());
}

} // namespace
