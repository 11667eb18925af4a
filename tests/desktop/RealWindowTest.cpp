// The game in a real X window, as a player meets it: an X server without a
// screen (Xvfb) with the machine's own GL, and real X input sent by xdotool.
// The player closes the ads popup, makes the window wider (the picture stays
// letterboxed and its buttons are pressed where they are drawn), starts a
// run, learns the dive by holding the mouse button, pauses with Escape,
// resumes by the pause popup's button and closes the window; the save
// afterwards holds what the run did. Without Xvfb or xdotool the test is
// skipped and says why (scripts/install-deps.sh installs both).

#include <gtest/gtest.h>

#include <rapidjson/document.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <signal.h>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "WindowManager.h"
#include "support/TestEnv.h"

extern char** environ;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string binaryDir() {
    const char* dir = std::getenv("VELMORA_BINARY_DIR");
    return dir ? dir : ".";
}

// The program of that name on the PATH; empty when there is none.
std::string onPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "");
    for (std::string dir; std::getline(dirs, dir, ':');) {
        const fs::path candidate = fs::path(dir.empty() ? "." : dir) / name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate.string();
    }
    return {};
}

// A child process, ended (SIGTERM, then SIGKILL) when the object goes.
class Child {
public:
    // `environment`: VAR=value entries put over this process's environment.
    bool start(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
               posix_spawn_file_actions_t* actions = nullptr) {
        _pid = 0;
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) {
            const std::string entry = *e;
            bool replaced = false;
            for (const std::string& over : environment) {
                replaced |= entry.compare(0, over.find('=') + 1, over, 0, over.find('=') + 1) == 0;
            }
            if (!replaced) env.push_back(entry);
        }
        env.insert(env.end(), environment.begin(), environment.end());
        std::vector<char*> args, envp;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
        args.push_back(nullptr);
        envp.push_back(nullptr);
        return posix_spawn(&_pid, argv[0].c_str(), actions, nullptr, args.data(), envp.data()) == 0;
    }
    // The exit code once it ended by itself within `timeout`; -1 otherwise.
    int wait(std::chrono::seconds timeout) {
        const auto until = Clock::now() + timeout;
        while (_pid > 0 && Clock::now() < until) {
            int status = 0;
            if (waitpid(_pid, &status, WNOHANG) == _pid) {
                _pid = 0;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return -1;
    }
    bool running() {
        int status = 0;
        return _pid > 0 && waitpid(_pid, &status, WNOHANG) == 0;
    }
    ~Child() {
        if (_pid <= 0) return;
        kill(_pid, SIGTERM);
        if (wait(std::chrono::seconds(5)) < 0 && _pid > 0) {
            kill(_pid, SIGKILL);
            waitpid(_pid, nullptr, 0);
        }
    }

private:
    pid_t _pid = 0;
};

// An X server of its own: Xvfb on the first free display, which it names
// through -displayfd.
class XServer {
public:
    bool start(const std::string& xvfb) {
        int fds[2];
        if (pipe(fds) != 0) return false;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        const bool started = _process.start({xvfb, "-displayfd", "3", "-screen", "0", "1280x800x24", "-nolisten", "tcp",
                                             "-nolisten", "unix", "-noreset"},
                                            {}, &actions);
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        std::string number;
        char c = 0;
        while (started && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        close(fds[0]);
        if (number.empty()) return false;
        _display = ":" + number;
        return true;
    }
    const std::string& display() const { return _display; }

private:
    Child _process;
    std::string _display;
};

// What a --ui-dump file showed.
struct Shown {
    bool ok = false;
    std::string scene;
    int height = 0, width = 0;
    struct Node {
        std::string name, text;
        double x = 0, y = 0, width = 0, height = 0, opacity = 0;
        bool locked = false;
    };
    std::vector<Node> nodes;

    const Node* button(const std::string& name) const {
        for (const Node& n : nodes) {
            if (n.name == name) return &n;
        }
        return nullptr;
    }
    // A button of that name drawn in full and not locked.
    bool pressable(const std::string& name) const {
        const Node* n = button(name);
        return n && !n->locked && n->opacity > 0.99;
    }
    bool showsText(const std::string& text) const {
        for (const Node& n : nodes) {
            if (n.text == text && n.opacity > 0.99) return true;
        }
        return false;
    }
};

Shown readDump(const fs::path& file) {
    Shown shown;
    rapidjson::Document doc;
    const std::string text = readFile(file);
    doc.Parse(text.c_str());
    if (text.empty() || doc.HasParseError() || !doc.IsObject() || !doc.HasMember("nodes")) return shown;
    shown.ok = true;
    shown.scene = doc["scene"].GetString();
    shown.width = doc["window"]["width"].GetInt();
    shown.height = doc["window"]["height"].GetInt();
    for (const auto& n : doc["nodes"].GetArray()) {
        Shown::Node node;
        node.name = n["name"].GetString();
        if (n.HasMember("text")) node.text = n["text"].GetString();
        node.x = n["x"].GetDouble();
        node.y = n["y"].GetDouble();
        node.width = n["width"].GetDouble();
        node.height = n["height"].GetDouble();
        node.opacity = n["opacity"].GetDouble();
        if (n.HasMember("locked")) node.locked = n["locked"].GetBool();
        shown.nodes.push_back(node);
    }
    return shown;
}

constexpr long DUMP_EVERY = 10, DUMP_FRAMES = 12000;

class RealWindow : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string xvfb = onPath("Xvfb");
        _xdotool = onPath("xdotool");
        if (xvfb.empty() || _xdotool.empty()) {
            GTEST_SKIP() << "velmora-test-skipped: the real-window test needs Xvfb and xdotool "
                            "(scripts/install-deps.sh installs the packages xvfb and xdotool)";
        }
        ASSERT_TRUE(_server.start(xvfb)) << "Xvfb did not start";
        _dir = testing_support::tempDir("real-window");
    }

    // Starts the game in a window of the X server on the data folder `data`
    // with `options`, its UI dumps in a folder of their own and its output
    // in `output`; finds its window and gives it the focus.
    void launch(const fs::path& data, std::vector<std::string> options, const fs::path& output) {
        _dumps = _dir / ("dumps-" + std::to_string(++_launches));
        fs::create_directories(_dumps);
        _seen = 0;
        std::vector<std::string> argv = {binaryDir() + "/velmora", "--data-dir", data.string()};
        argv.insert(argv.end(), options.begin(), options.end());
        for (long frame = 0; frame <= DUMP_FRAMES; frame += DUMP_EVERY) {
            argv.push_back("--ui-dump");
            argv.push_back(std::to_string(frame) + ":" + _dump(frame).string());
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 2, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        _game = std::make_unique<Child>();
        // A window on the X server, not the tests' offscreen surface.
        const bool started = _game->start(argv, {"DISPLAY=" + _server.display(), "SDL_VIDEODRIVER=x11"}, &actions);
        posix_spawn_file_actions_destroy(&actions);
        ASSERT_TRUE(started);
        _window = xdotool("search --sync --name '^Velmora$'");
        _window = _window.substr(0, _window.find('\n'));
        ASSERT_FALSE(_window.empty());
        ASSERT_TRUE(std::isdigit(static_cast<unsigned char>(_window[0]))) << _window;
        xdotool("windowfocus --sync " + _window);
    }

    // Closes the window as a window manager does; the game's exit code.
    int closeAndWait() {
        closeWindow();
        return _game->wait(std::chrono::seconds(20));
    }

    // Runs xdotool on the test's display; its output.
    std::string xdotool(const std::string& arguments) {
        const std::string command = "DISPLAY=" + _server.display() + " " + _xdotool + " " + arguments + " 2>&1";
        std::string out;
        if (FILE* pipe = popen(command.c_str(), "r")) {
            char buffer[256];
            for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
            pclose(pipe);
        }
        return out;
    }

    // The newest complete dump the program wrote.
    Shown latest() {
        while (fs::exists(_dump(_seen + DUMP_EVERY))) _seen += DUMP_EVERY;
        for (long frame = _seen; frame >= 0 && frame >= _seen - 3 * DUMP_EVERY; frame -= DUMP_EVERY) {
            Shown shown = readDump(_dump(frame));
            if (shown.ok) return shown;
        }
        return {};
    }

    // Waits until the screen shows what `wanted` asks for; fails the test
    // with the last dump after `seconds`.
    Shown waitFor(const std::string& what, const std::function<bool(const Shown&)>& wanted, int seconds = 60) {
        const auto until = Clock::now() + std::chrono::seconds(seconds);
        Shown shown;
        while (Clock::now() < until) {
            shown = latest();
            if (shown.ok && wanted(shown)) return shown;
            if (!_game || !_game->running()) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ADD_FAILURE() << "the window never showed " << what << "; the last dump, of frame " << _seen << ":\n"
                      << readFile(_dump(_seen));
        return {};
    }

    // Where the centre of a button lies in X's window coordinates (origin
    // at the top left).
    static std::string centreOf(const Shown& shown, const std::string& name) {
        const Shown::Node* n = shown.button(name);
        if (!n) return "0 0";
        const int x = static_cast<int>(n->x + n->width / 2);
        const int y = static_cast<int>(shown.height - (n->y + n->height / 2));
        return std::to_string(x) + " " + std::to_string(y);
    }

    void click(const Shown& shown, const std::string& name) {
        xdotool("mousemove --window " + _window + " " + centreOf(shown, name) + " click 1");
    }

    // What a window manager sends when the player closes the window.
    void closeWindow() { ASSERT_TRUE(desktop_test::requestWindowClose(_server.display(), std::stoul(_window))); }

    fs::path _dump(long frame) const { return _dumps / ("d" + std::to_string(frame) + ".json"); }

    XServer _server;
    std::string _xdotool;
    fs::path _dir, _dumps;
    int _launches = 0;
    std::unique_ptr<Child> _game;
    std::string _window;
    long _seen = 0;
};

std::string saveText(const fs::path& dir) {
    const fs::path out = dir / "save.txt";
    const std::string command = binaryDir() + "/velmora-save show '" + (dir / "com.velmora.game.gmdat.x").string() +
                                "' > '" + out.string() + "' 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0);
    return readFile(out);
}

int storedInteger(const std::string& save, const std::string& key) {
    const auto at = save.find("\n" + key + "=");
    return at == std::string::npos ? -1 : std::atoi(save.c_str() + at + key.size() + 2);
}

TEST_F(RealWindow, APlayerPlaysARunWithMouseAndKeysAndClosesTheWindow) {
    // Every tutorial but the dive is done, and a long distance quest is open.
    const fs::path data = _dir / "data";
    fs::create_directories(data);
    std::ofstream(data / "plain.txt") << "tutorials=\"01111111\"\nquest_0_type=\"distance\"\n"
                                         "quest_0_amount=100000\nquest_0_progress=0\n";
    ASSERT_EQ(std::system((binaryDir() + "/velmora-save encrypt '" + (data / "plain.txt").string() + "' '" +
                           (data / "com.velmora.game.gmdat.x").string() + "'")
                              .c_str()),
              0);

    launch(data, {"--size", "960x540"}, _dir / "game.txt");

    // The ads popup closes once it can.
    Shown shown = waitFor("the ads popup's close button", [](const Shown& s) { return s.pressable("ads.close"); });
    click(shown, "ads.close");
    shown = waitFor("the main menu", [](const Shown& s) { return !s.button("ads.close") && s.pressable("menu.play"); });
    const Shown::Node narrowPlay = *shown.button("menu.play");

    // A wider window: the picture keeps its aspect, letterboxed in the middle.
    xdotool("windowsize --sync " + _window + " 1200 540");
    shown = waitFor("the menu in the wider window",
                    [](const Shown& s) { return s.width == 1200 && s.pressable("menu.play"); });
    const Shown::Node& widePlay = *shown.button("menu.play");
    EXPECT_NEAR(widePlay.width, narrowPlay.width, 1.0) << "the same scale: the height did not change";
    EXPECT_NEAR(widePlay.x, narrowPlay.x + 120, 1.5) << "moved by half of the 240 new pixels";
    EXPECT_NEAR(widePlay.y, narrowPlay.y, 1.0);
    click(shown, "menu.play");

    // The run meets the dive tutorial on its first slope; the mouse button
    // held on the left half answers it and dives.
    shown =
        waitFor("the dive tutorial asking to continue", [](const Shown& s) { return s.showsText("Tap to continue"); });
    xdotool("mousemove --window " + _window + " 300 270 mousedown 1");
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    xdotool("mouseup 1");
    shown = waitFor("the run going on after the tutorial",
                    [](const Shown& s) { return s.pressable("hud.pause") && !s.showsText("Tap to continue"); });

    // Escape pauses; the popup's continue button resumes.
    xdotool("key --window " + _window + " Escape");
    shown = waitFor("the pause popup", [](const Shown& s) { return s.pressable("pause.resume"); });
    click(shown, "pause.resume");
    waitFor("the run resumed", [](const Shown& s) { return !s.button("pause.resume") && s.pressable("hud.pause"); });
    std::this_thread::sleep_for(std::chrono::seconds(2));

    EXPECT_EQ(closeAndWait(), 0) << "closing the window ends the program\n" << readFile(_dir / "game.txt");

    const std::string save = saveText(data);
    EXPECT_NE(save.find("tutorials=\"11111111\""), std::string::npos) << "the dive was learned\n" << save;
    EXPECT_GT(storedInteger(save, "quest_0_progress"), 10) << "the run's metres count towards the quest\n" << save;
    EXPECT_EQ(storedInteger(save, "quest_0_amount"), 100000) << save;
}

TEST_F(RealWindow, TheWindowsSizeAndFullscreenAreRememberedBetweenLaunches) {
    const fs::path data = _dir / "data";
    fs::create_directories(data);
    const fs::path settings = data / "shell-settings.txt";
    auto sized = [](int width, int height) {
        return [width, height](const Shown& s) { return s.width == width && s.height == height; };
    };

    // The first launch opens the default window; F11 makes it fill the X
    // server's screen of 1280 × 800.
    launch(data, {}, _dir / "first.txt");
    waitFor("the default window", sized(1280, 720));
    xdotool("key --window " + _window + " F11");
    waitFor("fullscreen", sized(1280, 800));
    ASSERT_EQ(closeAndWait(), 0) << readFile(_dir / "first.txt");
    EXPECT_EQ(readFile(settings), "# The desktop window of Velmora, written by the game\nwindow_width=1280\n"
                                  "window_height=720\nfullscreen=1\n");

    // The second opens fullscreen; Alt+Enter gives the window back, which
    // the player makes smaller.
    launch(data, {}, _dir / "second.txt");
    waitFor("fullscreen from the start", sized(1280, 800));
    xdotool("key --window " + _window + " alt+Return");
    waitFor("the window back", sized(1280, 720));
    xdotool("windowsize --sync " + _window + " 1000 600");
    waitFor("the smaller window", sized(1000, 600));
    ASSERT_EQ(closeAndWait(), 0) << readFile(_dir / "second.txt");
    EXPECT_NE(readFile(settings).find("window_width=1000\nwindow_height=600\nfullscreen=0\n"), std::string::npos)
        << readFile(settings);

    // A damaged file: kept aside as it was, the defaults for the rest.
    const std::string damaged = std::string("window_width=wide\n") + "\x01\x02\xff garbage";
    std::ofstream(settings, std::ios::binary) << damaged;
    launch(data, {}, _dir / "third.txt");
    waitFor("the default window again", sized(1280, 720));
    ASSERT_EQ(closeAndWait(), 0);
    EXPECT_EQ(readFile(data / "shell-settings.txt.damaged"), damaged);
    EXPECT_NE(
        readFile(_dir / "third.txt").find("were damaged; kept as " + (data / "shell-settings.txt.damaged").string()),
        std::string::npos)
        << readFile(_dir / "third.txt");
    EXPECT_NE(readFile(settings).find("fullscreen=0"), std::string::npos) << "a good file in its place";

    // A size larger than the display (another monitor's): fitted to the
    // screen with its aspect kept.
    std::ofstream(settings) << "window_width=4000\nwindow_height=3000\nfullscreen=0\n";
    launch(data, {}, _dir / "fourth.txt");
    const Shown big = waitFor("a window on the screen", [](const Shown& s) { return s.width > 0; });
    EXPECT_LE(big.width, 1280);
    EXPECT_LE(big.height, 800);
    EXPECT_NEAR(static_cast<double>(big.width) / big.height, 4.0 / 3.0, 0.01) << big.width << "x" << big.height;
    EXPECT_EQ(closeAndWait(), 0);
}

} // namespace
