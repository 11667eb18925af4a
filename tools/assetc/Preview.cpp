#include "tools/assetc/Preview.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include <cairo.h>

#include "engine/io/FileUtils.h"
#include "tools/assetc/Image.h"

namespace assetc {

namespace fs = std::filesystem;

namespace {

struct Entry {
    std::string label;
    Image image;
    int sourceW, sourceH;
};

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
    cairo_surface_mark_dirty(surface);
    return surface;
}

void collect(const fs::path& plist, std::vector<Entry>& entries) {
    const eng::ValueMap root = eng::FileUtils::getInstance()->getValueMapFromFile(plist.string());
    const eng::ValueMap& metadata = eng::valueForKey(root, "metadata").asValueMap();
    const eng::ValueMap& frames = eng::valueForKey(root, "frames").asValueMap();
    if (metadata.empty() || frames.empty()) return;
    const Image page = decodePng((plist.parent_path() / eng::valueForKey(metadata, "texture").asString()).string());
    std::vector<std::string> names;
    for (const auto& [name, value] : frames) names.push_back(name);
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        const eng::ValueMap& f = frames.at(name).asValueMap();
        const int x = eng::valueForKey(f, "x").asInt(), y = eng::valueForKey(f, "y").asInt();
        const int w = eng::valueForKey(f, "w").asInt(), h = eng::valueForKey(f, "h").asInt();
        if (w <= 0 || h <= 0 || x < 0 || y < 0 || x + w > page.width || y + h > page.height) continue;
        entries.push_back({name, crop(page, x, y, w, h), eng::valueForKey(f, "sourceW").asInt(),
                           eng::valueForKey(f, "sourceH").asInt()});
    }
}

} // namespace

bool writeContactSheets(const std::string& assetDir, const std::string& outDir) {
    try {
        fs::create_directories(outDir);
        for (const char* set : {"q1", "q2", "q3", "q4"}) {
            const fs::path folder = fs::path(assetDir) / "graphics" / set;
            if (!fs::is_directory(folder)) continue;
            std::vector<fs::path> plists;
            for (const auto& file : fs::directory_iterator(folder)) {
                const std::string ext = file.path().extension().string();
                if (ext == ".plist" || ext == ".atlas") plists.push_back(file.path());
            }
            std::sort(plists.begin(), plists.end());
            std::vector<Entry> entries;
            for (const fs::path& plist : plists) collect(plist, entries);
            if (entries.empty()) continue;

            const int cell = 170, labelHeight = 18, columns = 10, margin = 8;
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
            const std::string title = std::string("Velmora graphics set ") + set + " - " + std::to_string(entries.size()) + " frames";
            cairo_show_text(cr, title.c_str());
            for (size_t i = 0; i < entries.size(); ++i) {
                const Entry& e = entries[i];
                const int cx = margin + int(i % columns) * cell, cy = 30 + margin + int(i / columns) * (cell + labelHeight);
                // Checkerboard behind the frame shows its transparency.
                for (int ty = 0; ty < cell - 6; ty += 10)
                    for (int tx = 0; tx < cell - 6; tx += 10) {
                        const bool dark = ((tx + ty) / 10) % 2;
                        cairo_set_source_rgb(cr, dark ? 0.78 : 0.86, dark ? 0.8 : 0.88, dark ? 0.84 : 0.9);
                        cairo_rectangle(cr, cx + 3 + tx, cy + 3 + ty, std::min(10, cell - 6 - tx), std::min(10, cell - 6 - ty));
                        cairo_fill(cr);
                    }
                const double fit = std::min(1.0, std::min(double(cell - 10) / e.image.width, double(cell - 10) / e.image.height));
                cairo_surface_t* frame = toSurface(e.image);
                cairo_save(cr);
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
