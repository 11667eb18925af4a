// The encrypting file utility: which file a name reads, decryption on read,
// encrypted and atomic writes.

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

#include "core/FileUtilsCrypt.h"
#include "core/StorageSandbox.h"
#include "engine/base/Log.h"
#include "support/TestEnv.h"

namespace {

namespace fs = std::filesystem;
using Sandbox = StorageSandbox;

class FileUtilsCryptTest : public ::testing::Test {
protected:
    // The log switch is shared by the whole program, so the tear-down turns it back on for the
    // tests that follow.
    void SetUp() override { eng::setLogEnabled(false); }
    void TearDown() override { eng::setLogEnabled(true); }

    // The cast is unchecked: the shared instance must already be a FileUtilsCrypt when a test
    // calls this.
    FileUtilsCrypt& files() { return static_cast<FileUtilsCrypt&>(*eng::FileUtils::getInstance()); }
    Sandbox sandbox{"crypt"};
};

TEST_F(FileUtilsCryptTest, APlainNameReadsThePlainFileBeforeItsEncryptedTwin) {
    Sandbox::writeBytes(sandbox.dir + "both.txt", "plain");
    // The two files hold different texts, so the text that comes back tells which one was read.
    Sandbox::writeBytes(sandbox.dir + "both.txt.x", Sandbox::encrypt("encrypted"));
    Sandbox::writeBytes(sandbox.dir + "twin.txt.x", Sandbox::encrypt("only the twin"));

    EXPECT_EQ(files().getStringFromFile("both.txt"), "plain");
    EXPECT_EQ(files().getDataFromFile("both.txt").toString(), "plain");
    EXPECT_EQ(files().getStringFromFile("twin.txt"), "only the twin");
    EXPECT_EQ(files().getDataFromFile("twin.txt").toString(), "only the twin");
    // Asked for by its own name, the encrypted file is decrypted.
    EXPECT_EQ(files().getStringFromFile("both.txt.x"), "encrypted");
    EXPECT_EQ(files().getStringFromFile(sandbox.dir + "twin.txt"), "only the twin") << "absolute paths too";
}

TEST_F(FileUtilsCryptTest, APlainNameExistsWhenOnlyItsTwinDoes) {
    Sandbox::writeBytes(sandbox.dir + "twin.txt.x", Sandbox::encrypt("x"));
    EXPECT_TRUE(files().isFileExist("twin.txt"));
    EXPECT_TRUE(files().isFileExist("twin.txt.x"));
    // Unlike `isFileExist`, this looks for the exact name only, so it tells a real plain file from
    // one that exists just as its twin.
    EXPECT_FALSE(files().isPlainFileExist("twin.txt"));
    EXPECT_FALSE(files().isFileExist("missing.txt"));
    // An encrypted name has no twin of its own.
    EXPECT_FALSE(files().isFileExist("twin.txt.x.x"));
}

TEST_F(FileUtilsCryptTest, ATwinInAnEarlierSearchPathDoesNotHideAPlainFileInALaterOne) {
    const std::string first = testing_support::tempDir("crypt-first");
    Sandbox::writeBytes(first + "shared.txt.x", Sandbox::encrypt("encrypted"));
    Sandbox::writeBytes(sandbox.dir + "shared.txt", "plain");
    // The folder with the twin comes first. Getting "plain" means the plain name is looked for in
    // all search paths before any twin is considered; trying both names folder by folder would
    // return "encrypted".
    files().setSearchPaths({first, sandbox.dir});
    EXPECT_EQ(files().getStringFromFile("shared.txt"), "plain");
}

TEST_F(FileUtilsCryptTest, UnreadableEncryptedFilesReadAsEmpty) {
    // Ten bytes encipher to 16: three words of four bytes for the text and one more. The truncated
    // case is therefore 12 bytes, still whole words, so its length alone does not give it away,
    // while the odd case has 17.
    const std::string cipher = Sandbox::encrypt("0123456789");
    const std::pair<const char*, std::string> cases[] = {
        {"empty.x", ""},
        {"truncated.x", cipher.substr(0, cipher.size() - 4)},
        {"plain.x", "a plain text under an encrypted name\n"},
        {"odd.x", cipher + "z"},
    };
    for (const auto& [name, bytes] : cases) {
        Sandbox::writeBytes(sandbox.dir + name, bytes);
        // Both readers are checked, as each must turn a failed decryption into an empty result and
        // not hand out the raw bytes.
        EXPECT_EQ(files().getDataFromFile(name).getSize(), 0u) << name;
        EXPECT_EQ(files().getStringFromFile(name), "") << name;
    }
    EXPECT_EQ(files().getStringFromFile("missing"), "");
}

TEST_F(FileUtilsCryptTest, AFileThatDoesNotDecryptIsNamedOnceInTheLog) {
    const std::string cipher = Sandbox::encrypt("0123456789");
    // No other test here uses these names, so a report made earlier cannot be the reason for a
    // line missing from the log.
    Sandbox::writeBytes(sandbox.dir + "logged-truncated.x", cipher.substr(0, cipher.size() - 4));
    Sandbox::writeBytes(sandbox.dir + "logged-twin.csv.x", "never encrypted");
    Sandbox::writeBytes(sandbox.dir + "logged-empty.x", "");
    Sandbox::writeBytes(sandbox.dir + "logged-fine.x", cipher);
    // Turned on only after the files are written, and the capture starts before the first read, so
    // the captured text holds what the reads below report.
    eng::setLogEnabled(true);
    ::testing::internal::CaptureStderr();
    // The second pass meets the same damage again, yet the expected log has one line for each
    // damaged file, so a repeated read must stay silent.
    for (int pass = 0; pass < 2; ++pass) {
        EXPECT_EQ(files().getStringFromFile("logged-truncated.x"), "");
        EXPECT_EQ(files().getStringFromFile("logged-twin.csv"), "") << "read through its plain name";
        EXPECT_EQ(files().getStringFromFile("logged-empty.x"), "");
        EXPECT_EQ(files().getStringFromFile("logged-fine.x"), "0123456789");
    }
    const std::string log = ::testing::internal::GetCapturedStderr();
    const std::string cannot =
        "velmora: cannot decrypt (damaged, or encrypted with another key than VELMORA_STORAGE_KEY gives now), read "
        "as empty: ";
    // The whole log is compared, so a line about the empty or the intact file would fail as well.
    // The lines follow the order of the first reads, and the twin appears under the plain name it
    // was asked for, without ".x".
    EXPECT_EQ(log, cannot + "logged-truncated.x\n" + cannot + "logged-twin.csv\n")
        << "an empty file is an empty text, not a damaged one";
}

TEST_F(FileUtilsCryptTest, DecryptedTextKeepsItsZeroBytes) {
    // The length is given because a string built from the literal alone would stop at the first
    // zero byte and hold just "a".
    const std::string text("a\0b\0\0c", 6);
    Sandbox::writeBytes(sandbox.dir + "zeros.x", Sandbox::encrypt(text));
    EXPECT_EQ(files().getStringFromFile("zeros.x"), text);
}

TEST_F(FileUtilsCryptTest, EncryptedWritesAddTheSuffixAndLeaveTheCallersTextAlone) {
    const std::string text = "key=\"value\"\n";
    ASSERT_TRUE(files().writeStringToFile(sandbox.dir + "save", text, true));
    EXPECT_EQ(text, "key=\"value\"\n");
    EXPECT_FALSE(fs::exists(sandbox.dir + "save"));
    // The size is the text rounded up to whole words of four bytes, plus one word. Here the text
    // has 12 bytes: (12 + 3) / 4 = 3 words, plus 1, times 4 gives 16.
    EXPECT_EQ(fs::file_size(sandbox.dir + "save.x"), 4 * ((text.size() + 3) / 4 + 1));
    EXPECT_EQ(files().getStringFromFile("save"), text);

    // A name that already ends in ".x" gets a second one.
    ASSERT_TRUE(files().writeStringToFile(sandbox.dir + "twice.x", text, true));
    EXPECT_TRUE(fs::exists(sandbox.dir + "twice.x.x"));

    // A plain write goes to the name itself.
    ASSERT_TRUE(files().writeStringToFile(sandbox.dir + "plain.txt", text, false));
    EXPECT_EQ(files().getStringFromFile("plain.txt"), text);
}

TEST_F(FileUtilsCryptTest, AnEncryptedDataWriteLeavesTheCipherTextInTheCallersBuffer) {
    eng::Data data("abcdef", 6);
    ASSERT_TRUE(files().writeDataToFile(sandbox.dir + "data", data, true));
    // Six bytes take two words, plus one: 12 bytes. The buffer is passed by reference and its
    // content replaced, so a caller that still needs the plain data has to copy it before the
    // write.
    EXPECT_EQ(data.getSize(), 12u);
    EXPECT_EQ(Sandbox::readBytes(sandbox.dir + "data.x"), data.bytes());

    // An empty buffer is written as an empty file without enciphering.
    eng::Data empty;
    // By the size rule above even no bytes at all would give one word of 4 bytes; the file of size
    // 0 shows that the cipher was left out.
    ASSERT_TRUE(files().writeDataToFile(sandbox.dir + "empty", empty, true));
    EXPECT_EQ(fs::file_size(sandbox.dir + "empty.x"), 0u);
}

TEST_F(FileUtilsCryptTest, AWriteThatCannotCreateItsFileFailsAndTouchesNothing) {
    eng::Data data("abcdef", 6);
    // Missing folders are not created. The buffer keeps its plain data when the write fails, in
    // contrast to a successful encrypted write, so the caller can try again with it.
    EXPECT_FALSE(files().writeDataToFile(sandbox.dir + "no/such/folder/data", data, true));
    EXPECT_EQ(data.toString(), "abcdef");
    EXPECT_FALSE(files().writeStringToFile(sandbox.dir + "no/such/folder/text", "t", false));
}

TEST_F(FileUtilsCryptTest, WritesReplaceTheWholeFileThroughATemporaryFile) {
    const std::string path = sandbox.dir + "replaced";
    // The long text comes first, so a write over it in place would leave a tail behind the short
    // one.
    ASSERT_TRUE(files().writeStringToFile(path, std::string(5000, 'a'), true));
    struct stat before;
    // The inode number identifies the file itself and not its name. The old file still exists
    // while its replacement is being made, so the two cannot share a number.
    ASSERT_EQ(stat((path + ".x").c_str(), &before), 0);
    ASSERT_TRUE(files().writeStringToFile(path, "short", true));
    struct stat after;
    ASSERT_EQ(stat((path + ".x").c_str(), &after), 0);
    // A new file took the old one's name (a rename), no truncation in place.
    EXPECT_NE(before.st_ino, after.st_ino);
    EXPECT_EQ(files().getStringFromFile("replaced"), "short");
    EXPECT_EQ(testing_support::namesIn(sandbox.dir), std::vector<std::string>{"replaced.x"});

    // A directory in the way: the rename fails, the result says so and no
    // temporary file stays behind.
    fs::create_directories(sandbox.dir + "blocked.x/inside");
    // The target "blocked.x" is a directory with something in it, and a file cannot be renamed
    // over a directory.
    EXPECT_FALSE(files().writeStringToFile(sandbox.dir + "blocked", "text", true));
    EXPECT_EQ(testing_support::namesIn(sandbox.dir), (std::vector<std::string>{"blocked.x", "replaced.x"}));
}

// Does without the fixture because it replaces the shared instance itself, starting from a plain
// FileUtils whose settings have to be carried over.
TEST(FileUtilsCryptInstall, TheSharedInstanceKeepsSearchPathsAndWritableDirectory) {
    eng::FileUtils::setInstance(std::make_unique<eng::FileUtils>());
    eng::FileUtils::getInstance()->setSearchPaths({"/some/assets/"});
    eng::FileUtils::getInstance()->setWritablePath("/some/data/");
    FileUtilsCrypt::setInstanceAsSharedInstance();
    // Fetched again after the installation, since the earlier instance has been replaced; the cast
    // gives null if the new one is not a FileUtilsCrypt.
    auto* installed = dynamic_cast<FileUtilsCrypt*>(eng::FileUtils::getInstance());
    ASSERT_NE(installed, nullptr);
    EXPECT_EQ(installed->getSearchPaths(), std::vector<std::string>{"/some/assets/"});
    EXPECT_EQ(installed->getWritablePath(), "/some/data/");
    // Leaves a plain FileUtils behind, without the made-up folders. Code that casts the shared
    // instance to FileUtilsCrypt needs one installed again first.
    eng::FileUtils::setInstance(std::make_unique<eng::FileUtils>());
}

TEST_F(FileUtilsCryptTest, TheKeySettingChangesWhatIsReadable) {
    setenv(Xxtea::KEY_VARIABLE, "another!", 1);
    ASSERT_TRUE(files().writeStringToFile(sandbox.dir + "keyed", "secret", true));
    EXPECT_EQ(files().getStringFromFile("keyed"), "secret");
    // The same process goes from one key to the other, so the setting has to be looked up again
    // after a change and not kept from the first use. Unsetting it also keeps the key away from
    // later tests.
    unsetenv(Xxtea::KEY_VARIABLE);
    EXPECT_EQ(files().getStringFromFile("keyed"), "") << "the built-in key cannot read it";
}

} // namespace
