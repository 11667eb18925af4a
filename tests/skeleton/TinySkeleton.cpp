/*
 * Supplies the tiny skeleton to other tests as text, as parsed data or as files on disk. The JSON
 * and the atlas are read from the source tree, while the page image is painted here pixel by
 * pixel, so its coloured areas must stay in step with the regions the atlas names.
 */
#include "TinySkeleton.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/app/Application.h"
#include "engine/skeleton/SkeletonJson.h"
#include "support/RenderFixture.h"

namespace tiny_skeleton {

namespace {
std::string fixturePath(const std::string& name) {
    // Without the variable the path starts at the working directory, which then has to be the
    // source root.
    const char* source = std::getenv("VELMORA_SOURCE_DIR");
    return std::string(source ? source : ".") + "/tests/skeleton/fixtures/" + name;
}

std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A missing file does not end the function: the failure is recorded and an empty text
    // returned.
    EXPECT_TRUE(in) << "fixture missing: " << path;
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}
} // namespace

std::string json() { return readText(fixturePath("tiny.json")); }

eng::SkeletonData* parse(const std::string& text) {
    // Making the application drains the autorelease pool: make it first.
    eng::Application::getInstance();
    eng::SkeletonData* data = eng::SkeletonData::create("tiny.json");
    std::string error;
    EXPECT_TRUE(eng::SkeletonJson::parse(text, 1, *data, error)) << error;
    return data;
}

void writeFiles(const std::string& dir) {
    // The names are appended as they are, so `dir` must end in a separator.
    std::filesystem::copy_file(fixturePath("tiny.json"), dir + "tiny.json",
                               std::filesystem::copy_options::overwrite_existing);
    std::filesystem::copy_file(fixturePath("tiny.atlas"), dir + "tiny.atlas",
                               std::filesystem::copy_options::overwrite_existing);
    render_test::writePng(dir + "tiny.png", 16, 16, [](int x, int y) {
        if (x < 8 && y < 8) return eng::Color4B(255, 0, 0, 255);
        if (x >= 8 && x < 12 && y < 4) return eng::Color4B(0, 255, 0, 255);
        // This is hand_open as it lies in the page, 2 wide and 4 high: rows 0 and 1 are blue, rows
        // 2 and 3 white.
        if (x >= 12 && x < 14 && y < 4) return y < 2 ? eng::Color4B(0, 0, 255, 255) : eng::Color4B(255, 255, 255, 255);
        return eng::Color4B(0, 0, 0, 0);
    });
}

} // namespace tiny_skeleton
