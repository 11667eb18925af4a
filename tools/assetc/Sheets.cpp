/*
 * Turns the manifest's sheets into build jobs that draw frames, pack them into square pages and
 * emit a PNG with a frame list for each page. planSheets expands a sheet's descriptions once and
 * queues one job per set. When a job runs, it renders its frames on two threads, then writeSheet
 * packs and encodes them. Placements point into the frame vector rather than copying it, so that
 * vector must stay unchanged from packing until the pages are written.
 */
#include "tools/assetc/Sheets.h"

#include <algorithm>
#include <cmath>
#include <thread>

#include "engine/io/FileUtils.h"
#include "rbp/GuillotineBinPack.h"
#include "tools/assetc/Build.h"
#include "tools/assetc/Skeleton.h"

namespace assetc {

// Cuts the transparent border when trim is set, and records the source size and the offset needed
// to put the kept part back in its place. The source size is read first because the image may be
// moved away below.
Frame makeFrame(const std::string& name, Image image, bool trim) {
    Frame frame;
    frame.name = name;
    frame.sourceWidth = image.width;
    frame.sourceHeight = image.height;
    // Holds x, y, width and height, starting as the whole image.
    int bounds[4] = {0, 0, image.width, image.height};
    if (trim) {
        opaqueBounds(image, bounds);
        if (bounds[2] == 0) bounds[0] = bounds[1] = 0, bounds[2] = bounds[3] = 1; // fully transparent: one pixel
    }
    // Full width and height mean nothing was cut, so the pixels can be moved instead of copied.
    frame.image = (bounds[2] == image.width && bounds[3] == image.height)
                      ? std::move(image)
                      : crop(image, bounds[0], bounds[1], bounds[2], bounds[3]);
    bleedColour(frame.image, 3);
    // The offset runs from the source's centre to the kept part's centre, with y up. Keeping 40 x
    // 30 at (10, 20) of a 100 x 80 source gives x = 30 - 50 = -20 and y = -(35 - 40) = 5.
    frame.offsetX = (bounds[0] + bounds[2] * 0.5) - frame.sourceWidth * 0.5;
    frame.offsetY = -((bounds[1] + bounds[3] * 0.5) - frame.sourceHeight * 0.5);
    return frame;
}

namespace {

// Tries to place all `order` frames into one page of `size`; fills `placed`
// with what fitted, in order. True when everything fitted.
bool tryPage(const std::vector<const Frame*>& order, int size, int padding,
             std::vector<std::pair<const Frame*, rbp::Rect>>& placed, bool stopAtFirstMiss) {
    rbp::GuillotineBinPack pack(size, size);
    placed.clear();
    bool all = true;
    for (const Frame* frame : order) {
        // Space is reserved for the padding on both sides, so a frame 60 wide with padding 2 takes
        // 64.
        const rbp::Rect r =
            pack.Insert(frame->image.width + 2 * padding, frame->image.height + 2 * padding, true,
                        rbp::GuillotineBinPack::BEST_AREA_FIT, rbp::GuillotineBinPack::SPLIT_SHORTER_LEFTOVER);
        // The packer reports a miss as a rectangle of zero height. When stopping at the first one,
        // `placed` is left partly filled and is of use only after a true result.
        if (r.height == 0) {
            all = false;
            if (stopAtFirstMiss) return false;
            continue;
        }
        placed.emplace_back(frame, r);
    }
    return all;
}

} // namespace

// Spreads the frames over as few rounds as the packer manages, one page a round. The result points
// into `frames`, which must outlive it; an empty list gives no pages.
PackResult packFrames(const std::vector<Frame>& frames, int maxPage, int padding, const std::string& sheetName) {
    std::vector<const Frame*> remaining;
    for (const Frame& frame : frames) {
        // Besides reporting the culprit early, this ensures that the first frame of a round fits
        // an empty page of the largest size, so the loop below makes progress. With a 2048 page
        // and padding 2 the limit is 2044.
        if (frame.image.width + 2 * padding > maxPage || frame.image.height + 2 * padding > maxPage)
            fail(sheetName, "frame \"" + frame.name + "\" is larger than a " + std::to_string(maxPage) + " page");
        remaining.push_back(&frame);
    }
    // Large frames first: they are hardest to place.
    std::stable_sort(remaining.begin(), remaining.end(), [](const Frame* a, const Frame* b) {
        // Longer side first, then area. The stable sort leaves ties in input order, so equal input
        // is offered to the packer in the same order.
        const int sa = std::max(a->image.width, a->image.height), sb = std::max(b->image.width, b->image.height);
        if (sa != sb) return sa > sb;
        return a->image.width * a->image.height > b->image.width * b->image.height;
    });

    PackResult result;
    std::vector<std::pair<const Frame*, rbp::Rect>> placed;
    while (!remaining.empty()) {
        int chosen = 0;
        // Tries 64, 128, 256 and so on, and takes the first page that holds everything left.
        for (int size = 64; size <= maxPage; size *= 2) {
            if (tryPage(remaining, size, padding, placed, true)) {
                chosen = size;
                break;
            }
        }
        // No single page holds the rest, so fill the largest one. Misses are passed over here,
        // which lets smaller frames use the gaps; what is left goes to the next round.
        if (chosen == 0) {
            chosen = maxPage;
            tryPage(remaining, maxPage, padding, placed, false);
        }
        const int page = int(result.pageSizes.size());
        result.pageSizes.push_back(chosen);
        for (const auto& [frame, rect] : placed) {
            // Stores the corner of the frame itself, past the padding: a rectangle at 0 with
            // padding 2 puts it at 2.
            result.placed.push_back({frame, page, rect.x + padding, rect.y + padding});
            remaining.erase(std::find(remaining.begin(), remaining.end(), frame));
        }
    }
    return result;
}

void writeSheet(const std::vector<Frame>& frames, const std::string& base, bool single, const std::string& plistSuffix,
                Outputs& outputs) {
    constexpr int PADDING = 2;
    // Names key the frame map, so a duplicate on the same page would silently replace the first.
    // The check covers the whole sheet, across pages.
    for (size_t i = 0; i < frames.size(); ++i)
        for (size_t j = i + 1; j < frames.size(); ++j)
            if (frames[i].name == frames[j].name) fail(base, "two frames named \"" + frames[i].name + "\"");
    const PackResult pack = packFrames(frames, 2048, PADDING, base);
    if (single && pack.pageSizes.size() > 1) fail(base, "does not fit one 2048 x 2048 page");
    for (size_t page = 0; page < pack.pageSizes.size(); ++page) {
        const int size = pack.pageSizes[page];
        Image image(size, size);
        eng::ValueMap framesMap;
        for (const PlacedFrame& placed : pack.placed) {
            if (placed.page != int(page)) continue;
            const Frame& f = *placed.frame;
            blit(image, f.image, placed.x, placed.y, PADDING);
            eng::ValueMap entry;
            entry["x"] = placed.x;
            entry["y"] = placed.y;
            entry["w"] = f.image.width;
            entry["h"] = f.image.height;
            entry["rotated"] = false;
            entry["offsetX"] = f.offsetX;
            entry["offsetY"] = f.offsetY;
            entry["sourceW"] = f.sourceWidth;
            entry["sourceH"] = f.sourceHeight;
            framesMap[f.name] = eng::Value(std::move(entry));
        }
        // A single sheet keeps its base name and takes plistSuffix; otherwise pages are numbered
        // from 0, as in "base_0.png" with "base_0.plist".
        const std::string stem = single ? base : base + "_" + std::to_string(page);
        const std::string pngName = stem + ".png";
        eng::ValueMap metadata;
        metadata["format"] = 1;
        // Just the file name, since the texture lies beside its list: "graphics/q1/a_0.png" gives
        // "a_0.png". Without a slash, npos + 1 wraps to 0 and the whole name is kept.
        metadata["texture"] = pngName.substr(pngName.find_last_of('/') + 1);
        metadata["width"] = size;
        metadata["height"] = size;
        eng::ValueMap root;
        root["metadata"] = eng::Value(std::move(metadata));
        root["frames"] = eng::Value(std::move(framesMap));
        outputs.add(pngName, encodePng(image, true));
        outputs.add(stem + (single ? plistSuffix : ".plist"), eng::FileUtils::serializeValueMap(root));
    }
}

// ---------------------------------------------------------------------------
// Manifest: "sheets": [{"name", "sets", "frames": [{"name", "svg" | "skeleton",
// "palette", "seasons", "res", "ui", "trim", "wrap"}]}]

namespace {

// One frame of a sheet as the manifest describes it: what to draw it from
// and how.
struct FrameDescription {
    std::string name;
    std::string svg;
    // Takes precedence over svg when both are given.
    std::string skeleton;
    std::string palette;
    // An extra factor on top of the set's scale.
    double res = 1.0;
    bool ui = false;
    bool trim = true;
    // Passed on only when a whole drawing is rendered, not for a list of elements or a skeleton.
    bool wrapX = false;
    std::vector<std::string> elements; // render only these elements of the drawing
};

// The descriptions of a sheet's frames, a seasonal frame once per season;
// adds the source files they are drawn from to `inputs`.
std::vector<FrameDescription> describeFrames(const Context& context, const rapidjson::Value& sheet,
                                             std::vector<std::string>& inputs) {
    std::vector<FrameDescription> descriptions;
    for (const auto& entry : listMember(sheet, "frames", "manifest.json")) {
        FrameDescription base;
        base.name = stringMember(entry, "name");
        base.svg = stringMember(entry, "svg");
        base.skeleton = stringMember(entry, "skeleton");
        base.palette = stringMember(entry, "palette");
        base.res = numberMember(entry, "res", 1.0);
        base.ui = boolMember(entry, "ui", false);
        base.trim = boolMember(entry, "trim", true);
        // A value that contains "x" is enough to turn this on.
        base.wrapX = stringMember(entry, "wrap").find('x') != std::string::npos;
        if (entry.IsObject()) base.elements = stringListMember(entry, "elements", "manifest.json");
        if (base.name.empty() || (base.svg.empty() && base.skeleton.empty()))
            fail("manifest.json", "a frame needs \"name\" and \"svg\" or \"skeleton\": " + jsonText(entry));
        if (!base.svg.empty()) inputs.push_back(base.svg);
        // A skeleton draws on further files, so those count as inputs too; a change to one of them
        // then concerns the job as well.
        if (!base.skeleton.empty()) {
            inputs.push_back(base.skeleton);
            for (const std::string& file : skeletonInputs(context, base.skeleton)) inputs.push_back(file);
        }
        // The season's name replaces the entry's own palette. The expanded names have to differ
        // between seasons, or writeSheet rejects the sheet for duplicates.
        if (boolMember(entry, "seasons", false)) {
            for (const std::string& season : context.seasons) {
                FrameDescription seasonal = base;
                seasonal.name = expandSetAndSeason(base.name, "", season);
                seasonal.palette = season;
                descriptions.push_back(seasonal);
            }
        } else {
            descriptions.push_back(base);
        }
    }
    return descriptions;
}

// Draws one description at the set's scale. With a set scale of 0.5 and res 2, an interface frame
// is drawn at 0.75 * 2 = 1.5 and another at 1.0.
Frame renderFrame(const Context& context, const FrameDescription& description, double setScale) {
    // Interface frames are drawn at screen resolution whatever the canvas
    // quality, so the small sets keep them at three quarters of the q3 size.
    const double scale = (description.ui ? std::max(setScale, 0.75) : setScale) * description.res;
    // A skeleton's picture is never trimmed, whatever the description says.
    if (!description.skeleton.empty())
        return makeFrame(description.name, renderSkeletonSetupPose(context, description.skeleton, scale), false);
    const auto svg = context.loadSvg(description.svg, description.palette);
    if (!description.elements.empty()) {
        // A part of a larger drawing: the union of the elements' bounds.
        double x0 = 1e9, y0 = 1e9, x1 = -1e9, y1 = -1e9;
        for (const std::string& id : description.elements) {
            // Filled as x, y, width and height, from which the far edges are computed.
            double b[4];
            svg->elementBounds(id, b);
            x0 = std::min(x0, b[0]), y0 = std::min(y0, b[1]);
            x1 = std::max(x1, b[0] + b[2]), y1 = std::max(y1, b[1] + b[3]);
        }
        // Rounds up so that a partly covered last pixel is kept: 20.3 units at scale 0.5 give
        // 10.15, hence 11 pixels. Even a tiny part gets one pixel.
        Image image(std::max(1, int(std::ceil((x1 - x0) * scale))), std::max(1, int(std::ceil((y1 - y0) * scale))));
        // A shared origin keeps the elements in their places relative to each other.
        for (const std::string& id : description.elements) svg->renderElementInto(image, id, scale, x0, y0);
        return makeFrame(description.name, std::move(image), description.trim);
    }
    return makeFrame(description.name, svg->render(scale, description.wrapX, false), description.trim);
}

} // namespace

void planSheets(const Context& context, std::vector<Job>& jobs) {
    const rapidjson::Value& m = context.manifest;
    for (const auto& sheet : listMember(m, "sheets", "manifest.json")) {
        const std::string name = stringMember(sheet, "name");
        // The palette file is an input of each sheet, ahead of the drawings.
        std::vector<std::string> inputs{context.paletteFile};
        const std::vector<FrameDescription> descriptions = describeFrames(context, sheet, inputs);
        const std::vector<std::string> sets = stringListMember(sheet, "sets", "manifest.json");
        for (const std::string& set : sets) {
            if (!context.sets.count(set)) fail("manifest.json", "unknown set " + set);
            Job job;
            job.key = "graphics/" + set + "/" + name;
            job.inputs = inputs;
            // The sheet's own manifest text is part of the parameters, so an edit to its entry
            // changes them.
            job.params = jsonText(sheet) + set;
            const double scale = context.sets.at(set);
            const std::string base = job.key;
            // The job runs later, so the loop's values are copied in. The context is captured by
            // reference and must outlive the jobs.
            job.run = [&context, descriptions, scale, base](Outputs& outputs) {
                // Sized up front so that the threads write to separate elements and need no lock.
                std::vector<Frame> frames(descriptions.size());
                // Rasterising dominates; spread it over two threads of its own.
                std::vector<std::exception_ptr> errors(2);
                // Takes the even or the odd frames: of five, this thread draws 0, 2 and 4 and the
                // helper 1 and 3. Exceptions are stored because one escaping a std::thread would
                // end the program.
                auto renderEverySecondFrame = [&](int which) {
                    try {
                        for (size_t i = size_t(which); i < descriptions.size(); i += 2)
                            frames[i] = renderFrame(context, descriptions[i], scale);
                    } catch (...) {
                        errors[size_t(which)] = std::current_exception();
                    }
                };
                std::thread helper(renderEverySecondFrame, 1);
                renderEverySecondFrame(0);
                // Must come before the errors and frames are read. The call above cannot throw
                // past its catch, so the join is reached even after a failure.
                helper.join();
                for (auto& error : errors)
                    if (error) std::rethrow_exception(error);
                writeSheet(frames, base, false, "", outputs);
            };
            jobs.push_back(std::move(job));
        }
    }
}

} // namespace assetc
