// velmora-save against the game's own files, and the key setting shared by
// both.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <sys/wait.h>
#include <unistd.h>

#include "core/StorageSandbox.h"
#include "core/Xxtea.h"
#include "engine/base/Log.h"

namespace {

namespace fs = std::filesystem;
using Sandbox = StorageSandbox;

// The status stays -1 for a tool that did not exit by itself, for example one ended by a signal,
// so it matches none of the expected exit codes.
struct Result {
    int status = -1;
    std::string out, err;
};

// Built from the range of bytes, so zero bytes in a file are kept.
std::string slurp(const std::string& path) {
    auto bytes = Sandbox::readBytes(path);
    return {bytes.begin(), bytes.end()};
}

std::string toolPath() {
    // Without the variable the tool is looked for in "build", relative to the folder the tests are
    // started from.
    const char* binaryDir = std::getenv("VELMORA_BINARY_DIR");
    return std::string(binaryDir ? binaryDir : "build") + "/velmora-save";
}

// Runs velmora-save with the arguments, `input` on its standard input and
// the key setting `key` (null: unset).
Result runTool(const std::vector<std::string>& args, const char* key = nullptr, const std::string& input = "") {
    const std::string tool = toolPath();
    const std::string dir = testing_support::tempDir("save-tool-run");
    // Input and output go through files and not pipes, so neither side can block on a full pipe
    // while the parent just waits for the child to end.
    Sandbox::writeBytes(dir + "in", input);
    const pid_t child = fork();
    if (child == 0) {
        const int in = open((dir + "in").c_str(), O_RDONLY);
        const int out = open((dir + "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open((dir + "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        // Runs in the child, so the test's own environment stays as it is. A null key removes the
        // variable even when the test has set it, so the tool never takes over the test's key by
        // accident.
        if (key) setenv(Xxtea::KEY_VARIABLE, key, 1);
        else unsetenv(Xxtea::KEY_VARIABLE);
        // `execv` expects the program name first and a null pointer at the end. Its parameter type
        // asks for non-const characters, hence the casts; the strings live on until the call.
        std::vector<char*> argv{const_cast<char*>(tool.c_str())};
        for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        execv(tool.c_str(), argv.data());
        // Reached only if `execv` failed. 127 is the shell's code for a command that was not
        // found, and `_exit` keeps the child from going on as a second copy of the test program.
        _exit(127);
    }
    Result result;
    int status = 0;
    // The output files are read only after the child has ended, when they are complete.
    waitpid(child, &status, 0);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.out = slurp(dir + "out");
    result.err = slurp(dir + "err");
    return result;
}

class SaveToolTest : public ::testing::Test {
protected:
    void SetUp() override {
        eng::setLogEnabled(false);
        // Comes before the restart, so the storage is opened with the built-in key even if the
        // tests were started with a setting.
        unsetenv(Xxtea::KEY_VARIABLE);
        sandbox.restart();
        // If the tool is missing, `runTool` gives 127. Asserting here skips the test's body, so
        // the message names the cause in place of a row of unrelated failures.
        ASSERT_EQ(runTool({"--help"}).status, 0) << "velmora-save must be built next to the tests";
    }
    void TearDown() override {
        unsetenv(Xxtea::KEY_VARIABLE);
        eng::setLogEnabled(true);
    }
    Sandbox sandbox{"save-tool"};
};

TEST_F(SaveToolTest, ShowsTheEntriesOfTheGamesStorageFile) {
    kel::Storage::write("num_berries", 250);
    kel::Storage::write("last_season", "a \"quoted\"\nseason");
    kel::Storage::write("highscore", -3);
    // The tool is a process of its own and sees only what has reached the file.
    ASSERT_TRUE(kel::Storage::flush());
    const Result shown = runTool({"show", sandbox.storagePath()});
    EXPECT_EQ(shown.status, 0) << shown.err;
    // The entries come out in the order of their keys, not in that of the writes. Numbers stand
    // bare and strings in quotes; a quote inside a string is escaped, while its line break is
    // printed as it is.
    EXPECT_EQ(shown.out, "highscore=-3\nlast_season=\"a \\\"quoted\\\"\nseason\"\nnum_berries=250\n");
    // The storage's own parser has to get the same table from the dump, so the dump must stay in
    // the storage's text form.
    EXPECT_EQ(kel::Storage::parse(shown.out), sandbox.storageTable());

    // The names the game keeps a damaged save aside under are decrypted too.
    for (const char* aside : {".damaged", ".damaged-2"}) {
        fs::copy_file(sandbox.storagePath(), sandbox.storagePath() + aside);
        const Result kept = runTool({"show", sandbox.storagePath() + aside});
        EXPECT_EQ(kept.status, 0) << aside << kept.err;
        EXPECT_EQ(kept.out, shown.out) << aside;
    }
}

TEST_F(SaveToolTest, EncryptsAndDecryptsAnyFileAsTheGameReadsIt) {
    // 13 bytes with a zero byte in the middle; the given length keeps what follows it, and the
    // round trip shows that the tool does not stop there either.
    const std::string bytes("#;en\nk;t\0ext\n", 13);
    Sandbox::writeBytes(sandbox.dir + "table.csv", bytes);
    // The tool writes to exactly the name it is given, so the ".x" is spelled out here. The result
    // has another base name than the source: otherwise the game would find the plain table.csv
    // first and the test would prove nothing.
    ASSERT_EQ(runTool({"encrypt", sandbox.dir + "table.csv", sandbox.dir + "asset.csv.x"}).status, 0);
    EXPECT_EQ(eng::FileUtils::getInstance()->getStringFromFile("asset.csv"), bytes) << "the game reads the plain name";

    const Result decrypted = runTool({"decrypt", sandbox.dir + "asset.csv.x", "-"});
    EXPECT_EQ(decrypted.status, 0);
    EXPECT_EQ(decrypted.out, bytes);

    // Through the standard streams.
    const Result piped = runTool({"encrypt", "-", "-"}, nullptr, "piped text");
    ASSERT_EQ(piped.status, 0);
    // Decrypted in the test's own process, where the setting is unset as it was for the tool, so
    // both sides use the built-in key.
    EXPECT_EQ(Xxtea::decrypt(std::vector<std::uint8_t>(piped.out.begin(), piped.out.end()), Xxtea::fileKey()),
              std::vector<std::uint8_t>({'p', 'i', 'p', 'e', 'd', ' ', 't', 'e', 'x', 't'}));
}

TEST_F(SaveToolTest, TheKeySettingIsSharedWithTheGame) {
    const char* key = "0therKey";
    kel::Storage::write("num_berries", 1); // the game, built-in key
    EXPECT_EQ(runTool({"show", sandbox.storagePath()}, key).status, 1) << "another key cannot read it";

    Sandbox::writeBytes(sandbox.dir + "plain", "num_berries=99\n");
    ASSERT_EQ(runTool({"encrypt", sandbox.dir + "plain", sandbox.storagePath()}, key).status, 0);
    // The order matters: the file now holds text under the other key, so the setting must be in
    // place before the restart reads it. 99 in place of the earlier 1 shows that the tool's file
    // was taken up.
    setenv(Xxtea::KEY_VARIABLE, key, 1);
    sandbox.restart();
    EXPECT_EQ(GameState::getNumBerries(), 99);
}

TEST_F(SaveToolTest, NeverPrintsTheKey) {
    const std::string builtIn = [] {
        const auto key = *Xxtea::keyFromSetting(nullptr);
        return std::string(key.begin(), key.begin() + 8);
    }();
    const Result help = runTool({"--help"});
    EXPECT_NE(help.out.find(Xxtea::KEY_VARIABLE), std::string::npos);
    EXPECT_EQ(help.out.find(builtIn), std::string::npos);

    // A setting of seven characters is refused with status 2, the same as wrong arguments. Both
    // output streams are searched, as the message must not repeat the value on either.
    const Result invalid = runTool({"show", sandbox.storagePath()}, "seven77");
    EXPECT_EQ(invalid.status, 2);
    EXPECT_EQ((invalid.out + invalid.err).find("seven77"), std::string::npos);
}

TEST_F(SaveToolTest, ReportsFilesItCannotUse) {
    Sandbox::writeBytes(sandbox.dir + "noise.x", "not encrypted at all");
    Sandbox::writeBytes(sandbox.dir + "noise.x.damaged", "not encrypted at all");
    // Status 1 means that a file could not be read, decrypted or written, 2 that the arguments are
    // wrong. The text in noise.x has 20 bytes, a whole number of four-byte words, so it has to be
    // refused for its content and not its length. As input for encrypting the same file is fine,
    // so in that case only the missing folder can be the cause.
    const std::pair<std::vector<std::string>, int> cases[] = {
        {{"show", sandbox.dir + "noise.x"}, 1},
        {{"show", sandbox.dir + "noise.x.damaged"}, 1},
        {{"decrypt", sandbox.dir + "noise.x", sandbox.dir + "out"}, 1},
        {{"show", sandbox.dir + "missing.x"}, 1},
        {{"encrypt", sandbox.dir + "missing", sandbox.dir + "out.x"}, 1},
        {{"encrypt", sandbox.dir + "noise.x", sandbox.dir + "no/folder/out.x"}, 1},
        {{}, 2},
        {{"show"}, 2},
        {{"decrypt", sandbox.dir + "noise.x"}, 2},
        {{"rewrite", "a", "b"}, 2},
    };
    for (const auto& [args, status] : cases) {
        const Result result = runTool(args);
        EXPECT_EQ(result.status, status) << (args.empty() ? "no arguments" : args[0]);
        EXPECT_FALSE(result.err.empty());
    }
    // The failed decryption above named this file as its output; it must not leave even an empty
    // one behind.
    EXPECT_FALSE(fs::exists(sandbox.dir + "out"));
}

// What cannot be written to standard output (a full disk) fails, for a dump
// as for a decrypted file.
TEST_F(SaveToolTest, AnOutputThatCannotBeWrittenFails) {
    kel::Storage::write("num_berries", 250);
    ASSERT_TRUE(kel::Storage::flush());
    const std::string errors = sandbox.dir + "errors.txt";
    // These commands go through a shell, unlike `runTool`, because the redirection to /dev/full is
    // needed: every write to that device fails as if the disk were full. The paths are in single
    // quotes so that the shell takes each as one word.
    for (const std::string& command :
         {"show '" + sandbox.storagePath() + "'", "decrypt '" + sandbox.storagePath() + "' -"}) {
        const int status =
            std::system(("'" + toolPath() + "' " + command + " > /dev/full 2> '" + errors + "'").c_str());
        // `system` returns a wait status and not the exit code, so it has to be taken apart in the
        // same way as the result of `waitpid`.
        ASSERT_TRUE(WIFEXITED(status)) << command;
        EXPECT_EQ(WEXITSTATUS(status), 1) << command;
        EXPECT_NE(slurp(errors).find("cannot write -"), std::string::npos) << command << ": " << slurp(errors);
    }
    // A device named as the output (through a link of the test's, so that
    // a fault replaces the link and never the device) is written through.
    fs::create_symlink("/dev/full", sandbox.dir + "full");
    const Result full = runTool({"decrypt", sandbox.storagePath(), sandbox.dir + "full"});
    EXPECT_EQ(full.status, 1);
    EXPECT_NE(full.err.find("cannot write"), std::string::npos) << full.err;
    EXPECT_TRUE(fs::is_symlink(sandbox.dir + "full"));
}

// An output that is a link keeps the link and writes the file it names.
TEST_F(SaveToolTest, AnOutputLinkIsWrittenThrough) {
    kel::Storage::write("num_berries", 250);
    ASSERT_TRUE(kel::Storage::flush());
    Sandbox::writeBytes(sandbox.dir + "target.txt", "old");
    fs::create_symlink(sandbox.dir + "target.txt", sandbox.dir + "link.txt");
    // A rename onto the name of a link replaces the link itself, so the tool has to write to the
    // file behind it. The two checks below cover both halves: the link is still a link, and the
    // target's "old" is gone.
    ASSERT_EQ(runTool({"decrypt", sandbox.storagePath(), sandbox.dir + "link.txt"}).status, 0);
    EXPECT_TRUE(fs::is_symlink(sandbox.dir + "link.txt"));
    EXPECT_EQ(slurp(sandbox.dir + "target.txt"), "num_berries=250\n");
}

} // namespace
