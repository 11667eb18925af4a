/*
 * Draws contact sheets from a compiled asset tree, handling one graphics set at a time. Frames are
 * cropped from decoded pages, and skeletons are posed with cairo from their JSON timelines, using
 * the regions of the atlas beside them. Both kinds join one list of labelled images, which is then
 * painted into a grid and saved as a PNG. A set with no folder or no pictures yields no file,
 * while an exception or a failed PNG write ends the run with false.
 */
#include "tools/assetc/Preview.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include <cairo.h>

#include <fstream>
#include <map>

#include <rapidjson/document.h>

#include "engine/io/FileUtils.h"
#include "tools/assetc/Image.h"

namespace assetc {

namespace fs = std::filesystem;

namespace {

// One picture of a contact sheet with the label written under it.
struct LabelledImage {
    std::string label;
    Image image;
    // The size printed under the picture: the source size recorded in the plist for a sheet frame,
    // the picture's own size for a pose.
    int sourceW, sourceH;
};

// Converts straight RGBA bytes to cairo's ARGB32, which is a native-endian 32-bit word with
// premultiplied colour. Red 200 at alpha 128 becomes 200 * 128 / 255 = 100. The caller owns the
// surface and must destroy it.
cairo_surface_t* toSurface(const Image& image) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, image.width, image.height);
    unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < image.height; ++y) {
        uint32_t* row = reinterpret_cast<uint32_t*>(data + size_t(y) * stride);
        for (int x = 0; x < image.width; ++x) {
            const uint8_t* p = image.at(x, y);
            const uint32_t a = p[3];
            row[x] = a << 24 | (p[0] * a / 255) << 16 | (p[1] * a / 255) << 8 | (p[2] * a / 255);
        }
    }
    // The pixels were written behind cairo's back, so it has to be told before it draws from them.
    cairo_surface_mark_dirty(surface);
    return surface;
}

// Every frame of a sheet (or an atlas) as its own picture, by name.
void collectSheetFrames(const fs::path& plist, std::vector<LabelledImage>& entries) {
    const eng::ValueMap root = eng::FileUtils::getInstance()->getValueMapFromFile(plist.string());
    const eng::ValueMap& metadata = eng::valueForKey(root, "metadata").asValueMap();
    const eng::ValueMap& frames = eng::valueForKey(root, "frames").asValueMap();
    if (metadata.empty() || frames.empty()) return;
    // The texture name is relative to the folder of the plist.
    const Image page = decodePng((plist.parent_path() / eng::valueForKey(metadata, "texture").asString()).string());
    std::vector<std::string> names;
    for (const auto& [name, value] : frames) names.push_back(name);
    // Sorting gives the frames a fixed order that does not depend on how the map iterates.
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        const eng::ValueMap& f = frames.at(name).asValueMap();
        const int x = eng::valueForKey(f, "x").asInt(), y = eng::valueForKey(f, "y").asInt();
        const int w = eng::valueForKey(f, "w").asInt(), h = eng::valueForKey(f, "h").asInt();
        // Skips rectangles that are empty or reach outside the page, which crop could not cut
        // whole: on a page 64 wide, x = 60 with w = 8 ends at 68 and is left out.
        if (w <= 0 || h <= 0 || x < 0 || y < 0 || x + w > page.width || y + h > page.height) continue;
        entries.push_back({name, crop(page, x, y, w, h), eng::valueForKey(f, "sourceW").asInt(),
                           eng::valueForKey(f, "sourceH").asInt()});
    }
}

// --- Skeleton poses, composed from the compiled JSON and atlas the way the
// engine will draw them, so that the review shows the data, not the drawing.

struct TimelineKey {
    // What a and b mean depends on the timeline: the angle and an unused b for rotation, x and y
    // for translation and scale. The curve shapes the way from this key to the next one.
    double time, a, b;
    std::string curve;
};

// The fraction of the way between two keys at `f` of the time between them.
double easedFraction(const std::string& curve, double f) {
    // A stepped key holds its value until the next key. Smooth starts and ends gently: f = 0.25
    // gives 0.0625 * 2.5 = 0.15625. Other names count as linear.
    if (curve == "stepped") return 0.0;
    if (curve == "smooth") return f * f * (3 - 2 * f);
    return f;
}

// Value of a timeline at time t: keys hold (a, b); before the first key its values.
void sampleTimeline(const std::vector<TimelineKey>& keys, double t, double& a, double& b) {
    // With no keys a and b stay as the caller set them, so they must already hold the neutral
    // value.
    if (keys.empty()) return;
    if (t <= keys.front().time) {
        a = keys.front().a, b = keys.front().b;
        return;
    }
    for (size_t i = 0; i + 1 < keys.size(); ++i) {
        // Keys must be in ascending time. The first later key closes the span around t; at exactly
        // an inner key's time that key opens the span, so a stepped value changes right there.
        // Linear keys of 0 at 0 s and 20 at 1 s give 5 at t = 0.25.
        if (t < keys[i + 1].time) {
            const double span = keys[i + 1].time - keys[i].time;
            const double f = easedFraction(keys[i].curve, span > 0 ? (t - keys[i].time) / span : 1.0);
            a = keys[i].a + (keys[i + 1].a - keys[i].a) * f;
            b = keys[i].b + (keys[i + 1].b - keys[i].b) * f;
            return;
        }
    }
    // From the last key on, its values are held.
    a = keys.back().a, b = keys.back().b;
}

// Reads one timeline's keys, filling in what a key leaves out: time 0, a linear curve and the
// fallback for values. The fallback should be the neutral value, 0 for rotation and translation
// and 1 for scale. A null second name makes b the fallback throughout.
std::vector<TimelineKey> readKeys(const rapidjson::Value& list, const char* first, const char* second,
                                  double fallback) {
    std::vector<TimelineKey> keys;
    if (!list.IsArray()) return keys;
    for (const auto& k : list.GetArray()) {
        // Membership is tested first because rapidjson asserts when a missing member is looked up.
        TimelineKey key{k.HasMember("time") ? k["time"].GetDouble() : 0.0,
                        k.HasMember(first) ? k[first].GetDouble() : fallback,
                        second && k.HasMember(second) ? k[second].GetDouble() : fallback,
                        k.HasMember("curve") && k["curve"].IsString() ? k["curve"].GetString() : "linear"};
        keys.push_back(key);
    }
    return keys;
}

// Finds the latest key time by walking group, target and timeline, for example "bones", a bone's
// name, "rotate". Lines that are not arrays are passed over, and an animation without timed keys
// has length 0.
double animationLength(const rapidjson::Value& animation) {
    double end = 0;
    for (auto group = animation.MemberBegin(); group != animation.MemberEnd(); ++group)
        for (auto target = group->value.MemberBegin(); target != group->value.MemberEnd(); ++target)
            for (auto line = target->value.MemberBegin(); line != target->value.MemberEnd(); ++line)
                if (line->value.IsArray())
                    for (const auto& k : line->value.GetArray())
                        if (k.HasMember("time")) end = std::max(end, k["time"].GetDouble());
    return end;
}

// Draws the skeleton at time t of the animation, or its setup pose when the animation is null.
// Bone matrices are worked out first, then slots are painted with them, and finally cairo's pixels
// are turned back into an Image.
Image poseImage(const rapidjson::Document& doc, const std::map<std::string, Image>& regions,
                const rapidjson::Value* animation, double t) {
    const double W = doc["skeleton"]["width"].GetDouble(), H = doc["skeleton"]["height"].GetDouble();
    // The square leaves a little more than the longer side in each direction from the origin:
    // bounds of 100 x 60 give 220 + 8 = 228 pixels. Parts reaching further are cut off.
    const int size = int(std::max(W, H) * 2.2) + 8;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
    cairo_t* cr = cairo_create(surface);
    // Skeleton origin in the middle, y up.
    cairo_translate(cr, size / 2.0, size / 2.0);
    // With y flipped, positive angles turn anticlockwise.
    cairo_scale(cr, 1, -1);
    cairo_set_source_rgba(cr, 0.9, 0.1, 0.1, 0.8);
    // 6.3 is just over a full turn in radians, so the dot marking the origin closes.
    cairo_arc(cr, 0, 0, 2.5, 0, 6.3);
    cairo_fill(cr);

    // Maps a bone's name to its matrix into skeleton space. Parents must come before their
    // children in the list: looking up an absent name here would insert an all-zero matrix and
    // collapse the child to a point.
    std::map<std::string, cairo_matrix_t> world;
    for (const auto& bone : doc["bones"].GetArray()) {
        const std::string name = bone["name"].GetString();
        double x = bone["x"].GetDouble(), y = bone["y"].GetDouble(), r = bone["rotation"].GetDouble();
        double sx = bone["scaleX"].GetDouble(), sy = bone["scaleY"].GetDouble();
        // Timeline values are relative to the setup pose: rotation and translation are added to
        // it, scale multiplies it. The pair a, b is reset to neutral before each kind, since an
        // empty timeline leaves it as it was.
        if (animation && animation->HasMember("bones") && (*animation)["bones"].HasMember(name.c_str())) {
            const rapidjson::Value& lines = (*animation)["bones"][name.c_str()];
            double a = 0, b = 0;
            if (lines.HasMember("rotate"))
                sampleTimeline(readKeys(lines["rotate"], "angle", nullptr, 0), t, a, b), r += a;
            a = b = 0;
            if (lines.HasMember("translate"))
                sampleTimeline(readKeys(lines["translate"], "x", "y", 0), t, a, b), x += a, y += b;
            a = b = 1;
            if (lines.HasMember("scale"))
                sampleTimeline(readKeys(lines["scale"], "x", "y", 1), t, a, b), sx *= a, sy *= b;
        }
        cairo_matrix_t local;
        // Each later matrix call takes effect before the ones already made, so a point is scaled,
        // then rotated, then moved.
        cairo_matrix_init_translate(&local, x, y);
        cairo_matrix_rotate(&local, r * M_PI / 180.0);
        cairo_matrix_scale(&local, sx, sy);
        cairo_matrix_t m = local;
        // cairo applies the first factor first: from the bone into its parent, then from the
        // parent into the skeleton.
        if (bone.HasMember("parent")) cairo_matrix_multiply(&m, &local, &world[bone["parent"].GetString()]);
        world[name] = m;
    }
    // Slots are painted in list order, so later ones cover earlier ones.
    for (const auto& slot : doc["slots"].GetArray()) {
        const std::string name = slot["name"].GetString();
        std::string attachment = slot.HasMember("attachment") ? slot["attachment"].GetString() : "";
        if (animation && animation->HasMember("slots") && (*animation)["slots"].HasMember(name.c_str())) {
            const rapidjson::Value& lines = (*animation)["slots"][name.c_str()];
            if (lines.HasMember("attachment"))
                for (const auto& k : lines["attachment"].GetArray())
                    if (k["time"].GetDouble() <= t + 1e-9)
                        attachment = k["name"].IsString() ? k["name"].GetString() : "";
        }
        if (attachment.empty() || !doc["attachments"].HasMember(name.c_str())) continue;
        const rapidjson::Value& slotAttachments = doc["attachments"][name.c_str()];
        if (!slotAttachments.HasMember(attachment.c_str())) continue;
        const rapidjson::Value& a = slotAttachments[attachment.c_str()];
        const auto region = regions.find(a["region"].GetString());
        if (region == regions.end()) continue;
        cairo_save(cr);
        // Bone matrix first, then the attachment's own offset, rotation and scale, so the picture
        // follows its bone.
        cairo_transform(cr, &world[slot["bone"].GetString()]);
        cairo_translate(cr, a["x"].GetDouble(), a["y"].GetDouble());
        cairo_rotate(cr, a["rotation"].GetDouble() * M_PI / 180.0);
        cairo_scale(cr, a["scaleX"].GetDouble(), a["scaleY"].GetDouble());
        const double w = a["width"].GetDouble(), h = a["height"].GetDouble();
        cairo_scale(cr, 1, -1); // images are y down
        // The attachment's position is the picture's centre, while cairo paints from the top left
        // corner.
        cairo_translate(cr, -w / 2, -h / 2);
        // Fits the region's pixels to the attachment's size, whatever resolution it was packed at:
        // 50 pixels for a width of 100 are scaled by 2.
        cairo_scale(cr, w / region->second.width, h / region->second.height);
        cairo_surface_t* image = toSurface(region->second);
        cairo_set_source_surface(cr, image, 0, 0);
        cairo_paint(cr);
        // The context holds its own reference to the source, so this drops just ours.
        cairo_surface_destroy(image);
        cairo_restore(cr);
    }
    // The data bounds, centred on the origin for reference.
    cairo_set_source_rgba(cr, 0.2, 0.3, 0.9, 0.5);
    cairo_set_line_width(cr, 1);
    cairo_rectangle(cr, -W / 2, -H / 2, W, H);
    cairo_stroke(cr);
    cairo_destroy(cr);
    // Pending drawing has to reach the pixel memory before it is read directly.
    cairo_surface_flush(surface);
    Image out(size, size);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const uint32_t p = reinterpret_cast<const uint32_t*>(data + size_t(y) * stride)[x];
            const unsigned al = p >> 24;
            uint8_t* o = out.at(x, y);
            o[3] = uint8_t(al);
            // Undoes the premultiplying: red 100 at alpha 128 becomes 100 * 255 / 128 = 199. Alpha
            // 0 is skipped, as it would divide by zero.
            if (al)
                o[0] = uint8_t(((p >> 16) & 255) * 255 / al), o[1] = uint8_t(((p >> 8) & 255) * 255 / al),
                o[2] = uint8_t((p & 255) * 255 / al);
        }
    cairo_surface_destroy(surface);
    return out;
}

// A skeleton's setup pose and three moments of each animation.
void collectSkeletonPoses(const fs::path& json, std::vector<LabelledImage>& entries) {
    std::ifstream in(json);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    rapidjson::Document doc;
    doc.Parse(text.c_str());
    // JSON that does not parse or has no "skeleton" member adds no pictures.
    if (doc.HasParseError() || !doc.HasMember("skeleton")) return;
    fs::path atlas = json;
    atlas.replace_extension(".atlas");
    std::vector<LabelledImage> parts;
    // The atlas is read like a sheet, and its frame names become the region names that attachments
    // refer to. Attachments whose region is absent are left out of the pose.
    collectSheetFrames(atlas, parts);
    std::map<std::string, Image> regions;
    for (LabelledImage& part : parts) regions[part.label] = std::move(part.image);
    const std::string stem = json.stem().string();
    Image setup = poseImage(doc, regions, nullptr, 0);
    entries.push_back({"pose " + stem + " setup", setup, setup.width, setup.height});
    if (!doc.HasMember("animations")) return;
    for (auto it = doc["animations"].MemberBegin(); it != doc["animations"].MemberEnd(); ++it) {
        const double length = animationLength(it->value);
        // A quarter, half and the end: an animation of 0.8 s is shown at 0.20, 0.40 and 0.80 s. A
        // label longer than the buffer is cut short by snprintf.
        for (double f : {0.25, 0.5, 1.0}) {
            char label[128];
            std::snprintf(label, sizeof label, "pose %s %s %.2fs", stem.c_str(), it->name.GetString(), f * length);
            Image image = poseImage(doc, regions, &it->value, f * length);
            entries.push_back({label, image, image.width, image.height});
        }
    }
}

} // namespace

bool writeContactSheets(const std::string& assetDir, const std::string& outDir) {
    // Exceptions become a message and false; sheets already written for earlier sets stay on disk.
    try {
        fs::create_directories(outDir);
        for (const char* set : {"q1", "q2", "q3", "q4"}) {
            const fs::path folder = fs::path(assetDir) / "graphics" / set;
            if (!fs::is_directory(folder)) continue;
            std::vector<fs::path> plists, skeletons;
            for (const auto& file : fs::directory_iterator(folder)) {
                const std::string ext = file.path().extension().string();
                // An atlas counts as a sheet too, so a skeleton's parts appear singly as well as
                // in its poses.
                if (ext == ".plist" || ext == ".atlas") plists.push_back(file.path());
                if (ext == ".json") skeletons.push_back(file.path());
            }
            // Directory order is unspecified, so sorting keeps the layout the same between runs.
            std::sort(plists.begin(), plists.end());
            std::sort(skeletons.begin(), skeletons.end());
            std::vector<LabelledImage> entries;
            for (const fs::path& plist : plists) collectSheetFrames(plist, entries);
            for (const fs::path& json : skeletons) collectSkeletonPoses(json, entries);
            if (entries.empty()) continue;

            const int cell = 170, labelHeight = 18, columns = 10, margin = 8;
            // Rounds up: 23 entries need (23 + 9) / 10 = 3 rows, which makes the sheet 1716 wide
            // and 3 * 188 + 16 + 30 = 610 high.
            const int rows = int((entries.size() + columns - 1) / columns);
            const int width = columns * cell + 2 * margin, height = rows * (cell + labelHeight) + 2 * margin + 30;
            cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
            cairo_t* cr = cairo_create(surface);
            cairo_set_source_rgb(cr, 0.93, 0.93, 0.95);
            cairo_paint(cr);
            cairo_select_font_face(cr, "Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
            cairo_set_font_size(cr, 16);
            cairo_set_source_rgb(cr, 0.2, 0.2, 0.3);
            cairo_move_to(cr, margin, 22);
            const std::string title =
                std::string("Velmora graphics set ") + set + " - " + std::to_string(entries.size()) + " frames";
            cairo_show_text(cr, title.c_str());
            for (size_t i = 0; i < entries.size(); ++i) {
                const LabelledImage& e = entries[i];
                // Entry 12 lands in column 2 of row 1, at cx = 8 + 340 = 348 and cy = 38 + 188 =
                // 226.
                const int cx = margin + int(i % columns) * cell,
                          cy = 30 + margin + int(i / columns) * (cell + labelHeight);
                // Checkerboard behind the frame shows its transparency.
                for (int ty = 0; ty < cell - 6; ty += 10)
                    for (int tx = 0; tx < cell - 6; tx += 10) {
                        const bool dark = ((tx + ty) / 10) % 2;
                        cairo_set_source_rgb(cr, dark ? 0.78 : 0.86, dark ? 0.8 : 0.88, dark ? 0.84 : 0.9);
                        // The board is 164 wide, so the last square in each direction is clipped
                        // to 4 pixels.
                        cairo_rectangle(cr, cx + 3 + tx, cy + 3 + ty, std::min(10, cell - 6 - tx),
                                        std::min(10, cell - 6 - ty));
                        cairo_fill(cr);
                    }
                // Shrinks large pictures into 160 x 160 but never enlarges small ones: 320 x 80
                // gets 0.5, while 40 x 40 stays at 1.
                const double fit =
                    std::min(1.0, std::min(double(cell - 10) / e.image.width, double(cell - 10) / e.image.height));
                cairo_surface_t* frame = toSurface(e.image);
                cairo_save(cr);
                // Moving before scaling keeps the centring offset in sheet pixels; the 320 x 80
                // picture sits 5 in and 65 down.
                cairo_translate(cr, cx + (cell - e.image.width * fit) / 2, cy + (cell - e.image.height * fit) / 2);
                cairo_scale(cr, fit, fit);
                cairo_set_source_surface(cr, frame, 0, 0);
                cairo_paint(cr);
                cairo_restore(cr);
                cairo_surface_destroy(frame);
                cairo_set_font_size(cr, 10);
                cairo_set_source_rgb(cr, 0.1, 0.1, 0.15);
                cairo_move_to(cr, cx + 3, cy + cell + 10);
                std::string label = e.label;
                // Long labels become 29 characters and a "~", which limits how far they run
                // towards the next cell.
                if (label.size() > 30) label = label.substr(0, 29) + "~";
                cairo_show_text(cr, label.c_str());
                cairo_set_source_rgb(cr, 0.45, 0.45, 0.5);
                cairo_move_to(cr, cx + 3, cy + cell + 1);
                const std::string size = std::to_string(e.sourceW) + "x" + std::to_string(e.sourceH);
                cairo_show_text(cr, size.c_str());
            }
            cairo_destroy(cr);
            const std::string out = (fs::path(outDir) / (std::string("contact_") + set + ".png")).string();
            if (cairo_surface_write_to_png(surface, out.c_str()) != CAIRO_STATUS_SUCCESS) {
                // The surface outlives its context and is released on both the failing and the
                // normal path.
                cairo_surface_destroy(surface);
                std::fprintf(stderr, "assetc: cannot write %s\n", out.c_str());
                return false;
            }
            cairo_surface_destroy(surface);
            std::printf("assetc: wrote %s\n", out.c_str());
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "assetc: error: %s\n", error.what());
        return false;
    }
    return true;
}

} // namespace assetc
