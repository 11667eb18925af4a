/*
 * Turns a skeleton description and its part drawing into JSON and an atlas for each graphics set,
 * or into one picture of the setup pose. planSkeletons makes a job per manifest entry and set, and
 * each job runs compileSkeleton. That loads and checks the source, measures the setup pose to
 * place the origin, then streams the JSON section by section, rendering attachment images as it
 * meets them. The drawing has y pointing down and the output y pointing up, so y differences are
 * negated on the way out. Bones fill the pivots map first; slots and attachments then look their
 * bone up in it.
 */
#include "tools/assetc/Skeleton.h"

#include <cmath>
#include <map>

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>

#include "tools/assetc/Build.h"
#include "tools/assetc/Sheets.h"

namespace assetc {

namespace {

// A skeleton source file: its JSON and the settings read from it.
struct SkeletonSource {
    // Kept so that later checks, such as the one in setupBounds, can name the source in their
    // message.
    std::string file;
    rapidjson::Document doc;
    std::string svg;
    // Multiplied by the scale of the graphics set: 2.0 in a set of scale 0.5 gives one pixel per
    // drawing unit.
    double res = 1.0;
    double anchorX = 0.5, anchorY = 0.5;
    // Goes before an element id to form the region name, both in the atlas and in the JSON, and
    // the two must match.
    std::string prefix;
};

// Fills the caller's object in place, because a rapidjson Document cannot be copied. Parse copies
// the strings it reads into the document, so the text may be freed when this returns.
void loadSkeletonSource(const Context& context, const std::string& file, SkeletonSource& source) {
    source.file = file;
    const std::string text = context.readSource(file);
    source.doc.Parse(text.c_str(), text.size());
    if (source.doc.HasParseError() || !source.doc.IsObject())
        fail(file, std::string("broken JSON at offset ") + std::to_string(source.doc.GetErrorOffset()) + ": " +
                       rapidjson::GetParseError_En(source.doc.GetParseError()));
    source.svg = stringMember(source.doc, "svg");
    if (source.svg.empty()) fail(file, "no \"svg\"");
    source.res = numberMember(source.doc, "res", 1.0);
    source.prefix = stringMember(source.doc, "regionPrefix");
    // Anything other than a list of two numbers is passed over without an error and leaves the
    // anchor at the centre, 0.5 and 0.5.
    if (source.doc.HasMember("anchor") && source.doc["anchor"].IsArray() && source.doc["anchor"].Size() == 2 &&
        source.doc["anchor"][0].IsNumber() && source.doc["anchor"][1].IsNumber()) {
        source.anchorX = source.doc["anchor"][0].GetDouble();
        source.anchorY = source.doc["anchor"][1].GetDouble();
    }
    // The other functions call GetArray on both members without looking again, so this check has
    // to come before them.
    for (const char* member : {"bones", "slots"})
        if (!source.doc.HasMember(member) || !source.doc[member].IsArray())
            fail(file, std::string("no \"") + member + "\" list");
}

struct Bounds {
    double x = 0, y = 0, w = 0, h = 0;
    // Grows the box to cover b, given as x, y, width, height. A box without area counts as empty
    // and is replaced, so the initial 0, 0 does not pull the result towards the drawing's corner.
    // Uniting 0, 0, 10, 10 with 5, -5, 10, 10 gives 0, -5, 15, 15.
    void unite(const double b[4]) {
        if (w <= 0 || h <= 0) {
            x = b[0], y = b[1], w = b[2], h = b[3];
            return;
        }
        // The far edges are worked out first, since they need the old x and y that the next line
        // overwrites.
        const double x1 = std::max(x + w, b[0] + b[2]), y1 = std::max(y + h, b[1] + b[3]);
        x = std::min(x, b[0]), y = std::min(y, b[1]);
        w = x1 - x, h = y1 - y;
    }
};

// The setup pose's bounds: every slot's default attachment.
Bounds setupBounds(const SkeletonSource& source, const Svg& svg) {
    Bounds bounds;
    for (const auto& slot : source.doc["slots"].GetArray()) {
        const std::string attachment = stringMember(slot, "attachment");
        // Only default attachments count. Elements listed under "others" may therefore reach
        // outside these bounds.
        if (attachment.empty()) continue;
        double b[4];
        svg.elementBounds(attachment, b);
        bounds.unite(b);
    }
    // The bounds give the size of the skeleton and the place of its origin, so a pose without area
    // cannot be compiled.
    if (bounds.w <= 0 || bounds.h <= 0) fail(source.file, "the setup pose shows nothing");
    return bounds;
}

using Writer = rapidjson::PrettyWriter<rapidjson::StringBuffer>;

// Rounds to three decimals before the writer sees the value, because SetMaxDecimalPlaces cuts
// digits off rather than rounding: 1.2346 becomes 1.235, not 1.234. A tiny negative such as
// -0.0002 rounds to minus zero, which is written as plain 0.0.
void writeNumber(Writer& w, double v) {
    const double rounded = std::round(v * 1000.0) / 1000.0;
    w.Double(rounded == 0 ? 0.0 : rounded);
}

// Copies an animation, scaling translations from drawing units to pixels.
void writeAnimation(Writer& w, const rapidjson::Value& animation, double scale, const std::string& file) {
    // Returns the value it has checked, so that the test can sit inside a loop head and run before
    // MemberBegin, which requires an object.
    const auto object = [&file](const rapidjson::Value& value, const std::string& what) -> const rapidjson::Value& {
        if (!value.IsObject()) fail(file, what + " is no object");
        return value;
    };
    w.StartObject();
    for (auto group = object(animation, "an animation").MemberBegin(); group != animation.MemberEnd(); ++group) {
        const std::string groupName = group->name.GetString();
        w.Key(groupName.c_str());
        w.StartObject();
        const rapidjson::Value& targets = object(group->value, "animation group " + groupName);
        for (auto target = targets.MemberBegin(); target != targets.MemberEnd(); ++target) {
            w.Key(target->name.GetString());
            w.StartObject();
            const rapidjson::Value& timelines =
                object(target->value, std::string("animation of ") + target->name.GetString());
            for (auto timeline = timelines.MemberBegin(); timeline != timelines.MemberEnd(); ++timeline) {
                const std::string kind = timeline->name.GetString();
                if (!timeline->value.IsArray()) fail(file, "timeline " + kind + " is not a list");
                // Only bone translations are lengths in the drawing. Angles, scale factors and
                // times must come out the same in every graphics set.
                const bool isTranslate = groupName == "bones" && kind == "translate";
                w.Key(kind.c_str());
                w.StartArray();
                for (const auto& key : timeline->value.GetArray()) {
                    w.StartObject();
                    for (auto field = object(key, "a key of " + kind).MemberBegin(); field != key.MemberEnd();
                         ++field) {
                        const std::string fieldName = field->name.GetString();
                        w.Key(fieldName.c_str());
                        if (field->value.IsNumber()) {
                            // With a scale of 2, a translate key with time 0.5, x 10 and y 4
                            // becomes time 0.5, x 20 and y 8. The sign of y stays, as these values
                            // already point up.
                            const bool scaled = isTranslate && (fieldName == "x" || fieldName == "y");
                            writeNumber(w, field->value.GetDouble() * (scaled ? scale : 1.0));
                        } else {
                            // Strings, lists and other values are copied as they stand. Numbers
                            // nested in them bypass writeNumber, so the writer cuts them to three
                            // decimals.
                            field->value.Accept(w);
                        }
                    }
                    w.EndObject();
                }
                w.EndArray();
            }
            w.EndObject();
        }
        w.EndObject();
    }
    w.EndObject();
}

// Writes the skeleton's JSON and its atlas (page and regions) for one set.
void compileSkeleton(const Context& context, const std::string& file, const std::string& outBase, double setScale,
                     Outputs& outputs) {
    SkeletonSource source;
    loadSkeletonSource(context, file, source);
    const double s = setScale * source.res; // pixels per drawing unit
    const auto svg = context.loadSvg(source.svg, stringMember(source.doc, "palette"));
    const Bounds bounds = setupBounds(source, *svg);
    // The anchor's y runs up from the bottom edge while the drawing's y runs down. Bounds with y
    // 20 and height 100 and an anchor y of 0.25 put the origin at 20 + 100 - 25 = 95.
    const double originX = bounds.x + source.anchorX * bounds.w;
    const double originY = bounds.y + bounds.h - source.anchorY * bounds.h;

    // Bones: pivots in drawing units (y down) to parent-relative pixels (y up).
    std::map<std::string, std::pair<double, double>> pivots;
    rapidjson::StringBuffer buffer;
    Writer w(buffer);
    w.SetMaxDecimalPlaces(3);
    w.StartObject();
    w.Key("skeleton");
    w.StartObject();
    w.Key("width"), writeNumber(w, bounds.w * s);
    w.Key("height"), writeNumber(w, bounds.h * s);
    w.EndObject();

    w.Key("bones");
    w.StartArray();
    for (const auto& bone : source.doc["bones"].GetArray()) {
        const std::string name = stringMember(bone, "name");
        const std::string parent = stringMember(bone, "parent");
        // A bone without "at" sits on the skeleton origin, whatever its parent.
        double ax = originX, ay = originY;
        if (bone.HasMember("at") && bone["at"].IsArray() && bone["at"].Size() == 2) {
            ax = bone["at"][0].GetDouble();
            ay = bone["at"][1].GetDouble();
        }
        if (name.empty() || pivots.count(name)) fail(file, "bone without a name or named twice: " + name);
        double px = originX, py = originY;
        if (!parent.empty()) {
            const auto it = pivots.find(parent);
            // Bones are handled in a single pass, so a parent's pivot is known only if it came
            // earlier in the list.
            if (it == pivots.end()) fail(file, "bone " + name + ": parent " + parent + " must be listed before it");
            px = it->second.first, py = it->second.second;
        }
        // Stored as an absolute drawing point, not relative to the parent, so that children and
        // attachments can subtract it directly.
        pivots[name] = {ax, ay};
        w.StartObject();
        w.Key("name"), w.String(name.c_str());
        if (!parent.empty()) w.Key("parent"), w.String(parent.c_str());
        // With two pixels per unit, a pivot at 60, 75 under a parent at 50, 95 gives x 20 and y
        // 40.
        w.Key("x"), writeNumber(w, (ax - px) * s);
        w.Key("y"), writeNumber(w, -(ay - py) * s);
        w.Key("rotation"), writeNumber(w, numberMember(bone, "rotation", 0));
        w.Key("scaleX"), writeNumber(w, 1);
        w.Key("scaleY"), writeNumber(w, 1);
        w.EndObject();
    }
    w.EndArray();

    // Regions: each attachment element rendered alone, one pixel of margin.
    std::vector<Frame> regions;
    // The centre of the rendered image in drawing units, and its size in pixels.
    struct Placement {
        double x, y;
        int w, h;
    };
    std::map<std::string, Placement> placements;
    // Renders an element the first time its id is asked for. Slots that share an element then
    // share one region, though each writes its own offset from its bone.
    auto region = [&](const std::string& id) {
        if (placements.count(id)) return;
        double b[4];
        svg->elementBounds(id, b);
        // One output pixel in drawing units, so the border is a pixel wide at any scale.
        const double margin = 1.0 / s;
        const double x0 = b[0] - margin, y0 = b[1] - margin;
        // Rounded up so that no part of the element is cut off: a width of 10.3 at two pixels per
        // unit is 20.6, plus 2 for the margins, which gives 23 pixels.
        const int pw = std::max(1, int(std::ceil((b[2] + 2 * margin) * s)));
        const int ph = std::max(1, int(std::ceil((b[3] + 2 * margin) * s)));
        Image image(pw, ph);
        svg->renderElementInto(image, id, s, x0, y0);
        // Not trimmed, so the region keeps exactly the size and centre recorded in its placement.
        regions.push_back(makeFrame(source.prefix + id, std::move(image), false));
        // The centre is taken from the whole-pixel image, not from the element's bounds. Rounding
        // up adds space on the right and at the bottom only, and using the element's centre would
        // shift the part by up to half a pixel.
        placements[id] = {x0 + pw / (2 * s), y0 + ph / (2 * s), pw, ph};
    };

    w.Key("slots");
    w.StartArray();
    for (const auto& slot : source.doc["slots"].GetArray()) {
        const std::string name = stringMember(slot, "name"), bone = stringMember(slot, "bone");
        // The attachments loop below relies on this check when it calls pivots.at for the same
        // slots.
        if (!pivots.count(bone)) fail(file, "slot " + name + ": no bone " + bone);
        w.StartObject();
        w.Key("name"), w.String(name.c_str());
        w.Key("bone"), w.String(bone.c_str());
        const std::string attachment = stringMember(slot, "attachment");
        if (!attachment.empty()) w.Key("attachment"), w.String(attachment.c_str());
        w.Key("color"), w.String(stringMember(slot, "color", "ffffffff").c_str());
        w.EndObject();
    }
    w.EndArray();

    w.Key("attachments");
    w.StartObject();
    // The slots are walked a second time because the writer streams its output: the "slots" list
    // must be closed before "attachments" can begin.
    for (const auto& slot : source.doc["slots"].GetArray()) {
        const std::string name = stringMember(slot, "name"), bone = stringMember(slot, "bone");
        std::vector<std::string> ids;
        if (!stringMember(slot, "attachment").empty()) ids.push_back(stringMember(slot, "attachment"));
        if (slot.HasMember("others"))
            for (const auto& other : slot["others"].GetArray()) ids.push_back(other.GetString());
        const auto [bx, by] = pivots.at(bone);
        w.Key(name.c_str());
        w.StartObject();
        for (const std::string& id : ids) {
            // Must come before the lookup, as it is what creates the placement.
            region(id);
            const Placement& p = placements.at(id);
            w.Key(id.c_str());
            w.StartObject();
            w.Key("region"), w.String((source.prefix + id).c_str());
            // From the bone's pivot to the image's centre, in pixels.
            w.Key("x"), writeNumber(w, (p.x - bx) * s);
            w.Key("y"), writeNumber(w, -(p.y - by) * s);
            w.Key("rotation"), writeNumber(w, 0);
            w.Key("scaleX"), writeNumber(w, 1);
            w.Key("scaleY"), writeNumber(w, 1);
            w.Key("width"), w.Int(p.w);
            w.Key("height"), w.Int(p.h);
            w.EndObject();
        }
        w.EndObject();
    }
    w.EndObject();

    w.Key("animations");
    w.StartObject();
    // Animations are optional; without them an empty object is written.
    if (source.doc.HasMember("animations")) {
        if (!source.doc["animations"].IsObject()) fail(file, "\"animations\" is no object");
        for (auto it = source.doc["animations"].MemberBegin(); it != source.doc["animations"].MemberEnd(); ++it) {
            w.Key(it->name.GetString());
            writeAnimation(w, it->value, s, file);
        }
    }
    w.EndObject();
    w.EndObject();

    // Comes after the loops above, because the regions are complete only when each slot's
    // attachments have been visited.
    writeSheet(regions, outBase, true, ".atlas", outputs);
    outputs.add(outBase + ".json", std::string(buffer.GetString()) + "\n");
}

} // namespace

// Loads and checks the whole source to learn one path, so a faulty description already fails here,
// before a job is run.
std::vector<std::string> skeletonInputs(const Context& context, const std::string& sourceFile) {
    SkeletonSource source;
    loadSkeletonSource(context, sourceFile, source);
    return {source.svg};
}

// Uses the same bounds as compileSkeleton but adds no margin. Sizes are rounded up and kept to at
// least one pixel.
Image renderSkeletonSetupPose(const Context& context, const std::string& sourceFile, double scale) {
    SkeletonSource source;
    loadSkeletonSource(context, sourceFile, source);
    const double s = scale * source.res;
    const auto svg = context.loadSvg(source.svg, stringMember(source.doc, "palette"));
    const Bounds bounds = setupBounds(source, *svg);
    Image image(std::max(1, int(std::ceil(bounds.w * s))), std::max(1, int(std::ceil(bounds.h * s))));
    for (const auto& slot : source.doc["slots"].GetArray()) {
        const std::string attachment = stringMember(slot, "attachment");
        // Each part is drawn with the corner of the bounds as its origin, which keeps the parts in
        // place relative to each other. They are drawn in the order of the slot list.
        if (!attachment.empty()) svg->renderElementInto(image, attachment, s, bounds.x, bounds.y);
    }
    return image;
}

void planSkeletons(const Context& context, std::vector<Job>& jobs) {
    const rapidjson::Value& m = context.manifest;
    for (const auto& entry : listMember(m, "skeletons", "manifest.json")) {
        const std::string name = stringMember(entry, "name");
        const std::string sourceFile = stringMember(entry, "source");
        // The same for each set, so it is built once per skeleton and copied into the jobs.
        std::vector<std::string> inputs{sourceFile, context.paletteFile};
        for (const std::string& input : skeletonInputs(context, sourceFile)) inputs.push_back(input);
        for (const auto& [set, scale] : context.sets) {
            Job job;
            job.key = "graphics/" + set + "/" + name;
            job.inputs = inputs;
            job.params = jsonText(entry);
            const std::string base = job.key;
            // The job holds a reference to the context, which must outlive it; the strings are
            // copied. The scale is captured by an initialiser because C++17 does not let a lambda
            // capture a structured binding by name.
            job.run = [&context, sourceFile, base, scale = scale](Outputs& outputs) {
                compileSkeleton(context, sourceFile, base, scale, outputs);
            };
            jobs.push_back(std::move(job));
        }
    }
}

} // namespace assetc
