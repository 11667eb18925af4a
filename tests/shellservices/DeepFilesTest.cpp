// The shell's files from outside (friends.json, game_services.json) may nest
// as deep as their size cap allows: a million levels give no friends, and a
// damaged account file, moved aside; neither overflows the stack.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "ShellTestSupport.h"
#include "shell/services/FriendsFile.h"
#include "shell/services/GameServicesAccount.h"

namespace {

using shell_test::ShellTest;

constexpr int A_MILLION = 1000000;

void writeFile(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

TEST_F(ShellTest, AFriendsFileNestedAMillionDeepGivesNoFriends) {
    const std::string text = R"({"friends":)" + std::string(A_MILLION, '[');
    ASSERT_LE(text.size(), shell::MAX_FRIENDS_FILE_BYTES);
    writeFile(dataDir + shell::FRIENDS_FILE, text);
    EXPECT_TRUE(shell::readFriends(dataDir).empty());

    writeFile(dataDir + shell::FRIENDS_FILE, R"({"friends":[{"id":"ann","distance":3,"x":)" +
                                                 std::string(A_MILLION / 2, '[') + std::string(A_MILLION / 2, ']') +
                                                 "}]}");
    EXPECT_TRUE(shell::readFriends(dataDir).empty());
}

TEST_F(ShellTest, AnAccountFileNestedAMillionDeepIsMovedAsideAndTheAccountStartsAfresh) {
    const std::string path = dataDir + shell::GameServicesAccount::FILE_NAME;
    const std::string text = R"({"signedIn":true,"leaderboards":)" + std::string(A_MILLION, '{');
    ASSERT_LE(text.size(), shell::GameServicesAccount::MAX_FILE_BYTES);
    writeFile(path, text);
    startShell(); // the shell's account reads the file at start-up
    EXPECT_FALSE(services->getAccount().getState().signedIn);
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_TRUE(std::filesystem::exists(path + ".damaged"));
}

} // namespace
