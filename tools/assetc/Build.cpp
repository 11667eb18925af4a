/*
 * Turns the asset manifest into built files and redoes only the work whose inputs changed.
 * loadContext() reads the manifest and palettes into a Context, planJobs() turns the entries into
 * jobs with unique keys, and runJobs() spreads those over threads. A job carries its inputs and
 * parameters for hashing and a function that fills an Outputs in memory; the function runs only if
 * the hash or the recorded outputs no longer match. The jobs hold references to the Context, so it
 * must outlive them and stay unchanged while they run.
 */
#include "tools/assetc/Build.h"

#include <atomic>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

#include <rapidjson/error/en.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "engine/io/FileUtils.h"
#include "tools/assetc/Output.h"

namespace assetc {

// Part of every job's hash. The compiler's own executable is hashed too, so a
// changed compiler redoes everything; the version names the output format.
constexpr const char* FORMAT_VERSION = "assetc-8";

// Files are collected here in order and reach the disk in runJobs(), after the job's function has
// returned without an error.
void Outputs::add(const std::string& relativePath, std::vector<uint8_t> bytes) {
    _files.emplace_back(relativePath, std::move(bytes));
}

void Outputs::add(const std::string& relativePath, const std::string& text) {
    _files.emplace_back(relativePath, std::vector<uint8_t>(text.begin(), text.end()));
}

// `ok` must not be null. It tells a file that cannot be opened from an empty one, since both give
// an empty vector.
std::vector<uint8_t> readFile(const fs::path& path, bool* ok) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *ok = false;
        return {};
    }
    *ok = true;
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

namespace {

// Where a source file is: relative names are in the source folder.
fs::path sourcePath(const Context& context, const std::string& input) {
    const fs::path path(input);
    // An absolute name is used as it stands, so inputs may also lie outside the source folder.
    return path.is_absolute() ? path : context.sourceDir / path;
}

// A running 64-bit hash: xor in a byte, multiply, and let the product wrap. The order of the bytes
// matters, so callers must add their parts in a fixed order.
struct Hasher {
    uint64_t value = 1469598103934665603ull;
    void add(const void* data, size_t size) {
        const auto* p = static_cast<const uint8_t*>(data);
        for (size_t i = 0; i < size; ++i) value = (value ^ p[i]) * 1099511628211ull;
    }
    void add(const std::string& text) {
        add(text.data(), text.size());
        // The zero byte ends the text, so "ab" then "c" hashes differently from "a" then "bc".
        add("\0", 1);
    }
};

std::string hex(uint64_t value) {
    // 16 digits and the terminator. Leading zeros are kept, so each hash has the same length.
    char buffer[17];
    std::snprintf(buffer, sizeof buffer, "%016llx", static_cast<unsigned long long>(value));
    return buffer;
}

// Keeps the colours in file order as copies, so the JSON document may be dropped afterwards.
// `file` is used for error messages.
Palette paletteFrom(const rapidjson::Value& object, const std::string& file) {
    Palette palette;
    if (!object.IsObject()) fail(file, "a palette must be an object of name: colour");
    for (auto it = object.MemberBegin(); it != object.MemberEnd(); ++it) {
        if (!it->value.IsString()) fail(file, std::string("colour ") + it->name.GetString() + " is not a string");
        palette.emplace_back(it->name.GetString(), it->value.GetString());
    }
    return palette;
}

// What the last successful run of a job recorded: its hash and its outputs.
struct JobRecord {
    std::string hash;
    std::vector<std::string> outputs;
};

// Each job's record is a file in the cache, named by the hash of its key.
fs::path jobRecordPath(const Context& context, const Job& job) {
    // Keys are output paths and may contain slashes; their hash gives one flat file name per job.
    Hasher h;
    h.add(job.key);
    return context.cacheDir / "jobs" / (hex(h.value) + ".txt");
}

// The first line is the hash, each further line one output path. A missing file gives an empty
// record, whose hash cannot equal the 16 digits of a real one, so the job runs.
JobRecord readJobRecord(const fs::path& path) {
    JobRecord record;
    std::ifstream in(path);
    std::string line;
    if (std::getline(in, line)) record.hash = line;
    while (std::getline(in, line))
        if (!line.empty()) record.outputs.push_back(line);
    return record;
}

// Written under a temporary name and then renamed, so a half-written record does not take the
// place of a good one. Errors from creating the folder or renaming are ignored: the old record
// stays, and the job is simply done again next time.
void writeJobRecord(const fs::path& path, const JobRecord& record) {
    std::error_code error;
    fs::create_directories(path.parent_path(), error);
    const fs::path temporary = path.string() + ".tmp";
    {
        // The inner block closes the stream, and so flushes it, before the rename.
        std::ofstream out(temporary, std::ios::trunc);
        out << record.hash << "\n";
        for (const auto& output : record.outputs) out << output << "\n";
    }
    fs::rename(temporary, path, error);
}

} // namespace

std::string Context::readSource(const std::string& relative) const {
    bool ok = false;
    const std::vector<uint8_t> bytes = readFile(sourcePath(*this, relative), &ok);
    if (!ok) fail(relative, "missing source file");
    return std::string(bytes.begin(), bytes.end());
}

// The named palette's colours come first and those of "common" follow. An empty name gives
// "common" alone, and a manifest without "common" is accepted; an unknown name is an error.
Palette Context::palette(const std::string& name) const {
    Palette result;
    if (!name.empty()) {
        const auto it = palettes.find(name);
        // fail() must not return, as the next line reads through `it`.
        if (it == palettes.end()) fail(paletteFile, "no palette named \"" + name + "\"");
        result = it->second;
    }
    const auto common = palettes.find("common");
    if (common != palettes.end()) result.insert(result.end(), common->second.begin(), common->second.end());
    return result;
}

std::unique_ptr<Svg> Context::loadSvg(const std::string& relative, const std::string& paletteName) const {
    // Colours are put into the SVG's text before it is parsed, so one drawing can be rendered in
    // several palettes.
    const std::string text = applyPalette(readSource(relative), relative, palette(paletteName));
    return std::make_unique<Svg>(text, relative);
}

// Used for error messages and also for job parameters, where the text goes into the hash.
// Reordering the members of an entry therefore rebuilds its products.
std::string jsonText(const rapidjson::Value& value) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    value.Accept(writer);
    return buffer.GetString();
}

// A member of the wrong type counts as missing and gives the fallback without an error. Callers
// that need the value check for an empty string themselves.
std::string stringMember(const rapidjson::Value& value, const char* name, const std::string& fallback) {
    if (!value.IsObject()) return fallback;
    const auto it = value.FindMember(name);
    return it != value.MemberEnd() && it->value.IsString() ? std::string(it->value.GetString()) : fallback;
}

// The same leniency as for strings: "quality": "90" in quotes is no number, so the fallback
// applies.
double numberMember(const rapidjson::Value& value, const char* name, double fallback) {
    if (!value.IsObject()) return fallback;
    const auto it = value.FindMember(name);
    return it != value.MemberEnd() && it->value.IsNumber() ? it->value.GetDouble() : fallback;
}

bool boolMember(const rapidjson::Value& value, const char* name, bool fallback) {
    if (!value.IsObject()) return fallback;
    const auto it = value.FindMember(name);
    return it != value.MemberEnd() && it->value.IsBool() ? it->value.GetBool() : fallback;
}

// Stricter than the single-value readers: a missing list is empty, but a member that is not a list
// is an error. The result is a view into `value`, which must stay alive while it is used.
rapidjson::Value::ConstArray listMember(const rapidjson::Value& value, const char* name, const std::string& file) {
    // Static because the returned view points into it after the function has ended.
    static const rapidjson::Value NONE(rapidjson::kArrayType);
    if (!value.IsObject()) fail(file, "expected an object, got " + jsonText(value));
    const auto it = value.FindMember(name);
    if (it == value.MemberEnd()) return NONE.GetArray();
    if (!it->value.IsArray()) fail(file, std::string("\"") + name + "\" is no list: " + jsonText(it->value));
    return it->value.GetArray();
}

std::vector<std::string> stringListMember(const rapidjson::Value& value, const char* name, const std::string& file) {
    std::vector<std::string> strings;
    for (const auto& element : listMember(value, name, file)) {
        if (!element.IsString()) fail(file, std::string("\"") + name + "\" holds no string: " + jsonText(element));
        strings.emplace_back(element.GetString());
    }
    return strings;
}

// Replaces every occurrence of both tokens. "{set}/grass_{season}.png" with "hd" and "winter"
// becomes "hd/grass_winter.png"; an empty value just removes its token.
std::string expandSetAndSeason(std::string pattern, const std::string& set, const std::string& season) {
    for (const auto& [token, value] : {std::pair<std::string, std::string>{"{set}", set}, {"{season}", season}}) {
        for (size_t at = pattern.find(token); at != std::string::npos; at = pattern.find(token, at))
            pattern.replace(at, token.size(), value);
    }
    return pattern;
}

// Needs `sourceDir` set beforehand and fills in the rest of what planning reads. "sets" is
// required, while "seasons" and "palettes" may be absent.
void loadContext(Context& context) {
    const std::string manifestName = "manifest.json";
    const std::string text = context.readSource(manifestName);
    context.manifest.Parse(text.c_str(), text.size());
    if (context.manifest.HasParseError())
        fail(manifestName, std::string("broken JSON at offset ") + std::to_string(context.manifest.GetErrorOffset()) +
                               ": " + rapidjson::GetParseError_En(context.manifest.GetParseError()));
    const rapidjson::Value& m = context.manifest;
    // The order of the tests matters: reading a member of something that is not an object, or a
    // member that does not exist, is not allowed in RapidJSON.
    if (!m.IsObject() || !m.HasMember("sets") || !m["sets"].IsObject()) fail(manifestName, "no \"sets\"");
    for (auto it = m["sets"].MemberBegin(); it != m["sets"].MemberEnd(); ++it) {
        if (!it->value.IsNumber())
            fail(manifestName, std::string("the scale of set ") + it->name.GetString() + " is no number");
        context.sets[it->name.GetString()] = it->value.GetDouble();
    }
    context.seasons = stringListMember(m, "seasons", manifestName);

    context.paletteFile = stringMember(m, "palettes");
    if (!context.paletteFile.empty()) {
        const std::string paletteText = context.readSource(context.paletteFile);
        // Local to this block, which works because paletteFrom() copies the strings out.
        rapidjson::Document palettes;
        palettes.Parse(paletteText.c_str(), paletteText.size());
        if (palettes.HasParseError() || !palettes.IsObject())
            fail(context.paletteFile,
                 std::string("broken JSON: ") + rapidjson::GetParseError_En(palettes.GetParseError()));
        for (auto it = palettes.MemberBegin(); it != palettes.MemberEnd(); ++it)
            context.palettes[it->name.GetString()] = paletteFrom(it->value, context.paletteFile);
    }
}

// Planning reads the manifest and lists the work; the products themselves are made later in
// runJobs().
std::vector<Job> planJobs(const Context& context) {
    std::vector<Job> jobs;
    planSheets(context, jobs);
    planImages(context, jobs);
    planSkeletons(context, jobs);
    planParticles(context, jobs);
    planCopies(context, jobs);
    // A key names the job's record file and, for images, particles and copies, its output. Two
    // jobs with one key would overwrite each other, perhaps at the same time on two threads.
    std::set<std::string> keys;
    for (const Job& job : jobs)
        if (!keys.insert(job.key).second) fail("manifest.json", "two products named " + job.key);
    return jobs;
}

// Returns false if a job failed. Jobs finished before the failure keep their records, so the next
// run does not repeat them.
bool runJobs(const Context& context, const std::vector<Job>& jobs, int threads, bool verbose) {
    bool selfRead = false;
    // The running executable, by its Linux path. It is read and hashed once here rather than for
    // each job.
    const std::vector<uint8_t> self = readFile("/proc/self/exe", &selfRead);
    Hasher compiler;
    compiler.add(self.data(), self.size());
    const std::string compilerHash = hex(compiler.value);

    // Shared by the workers: fetching and raising the index is one atomic step, so no two threads
    // take the same job.
    std::atomic<size_t> next{0};
    std::atomic<bool> failed{false};
    std::atomic<int> built{0};
    std::mutex printMutex;

    // Captures the locals by reference, which holds because the threads are joined before the
    // function returns.
    auto work = [&] {
        // Looked at between jobs, so after a failure the other threads still finish the job they
        // are on.
        while (!failed) {
            const size_t index = next++;
            if (index >= jobs.size()) return;
            const Job& job = jobs[index];
            try {
                Hasher h;
                h.add(FORMAT_VERSION);
                h.add(compilerHash);
                h.add(job.key);
                h.add(job.params);
                // Name and content both count. Inputs are read even if the products are up to
                // date, so a deleted source is reported at once.
                for (const std::string& input : job.inputs) {
                    bool ok = false;
                    const std::vector<uint8_t> bytes = readFile(sourcePath(context, input), &ok);
                    if (!ok) fail(input, "missing source file (needed by " + job.key + ")");
                    h.add(input);
                    h.add(bytes.data(), bytes.size());
                }
                const std::string hash = hex(h.value);
                const fs::path recordFile = jobRecordPath(context, job);
                const JobRecord previous = readJobRecord(recordFile);
                // A matching hash is not enough: the record must also list outputs, and the loop
                // below checks each of them on disk. One that can no longer be read causes a
                // rebuild.
                bool upToDate = previous.hash == hash && !previous.outputs.empty();
                for (const std::string& output : previous.outputs)
                    upToDate = upToDate && isReadableWithTheGamesKey(context.outputDir / storedName(output));
                if (upToDate) continue;

                Outputs outputs;
                // Runs completely before anything is written, so a job that throws here leaves its
                // former outputs in place.
                job.run(outputs);
                JobRecord record{hash, {}};
                for (const auto& [path, bytes] : outputs.files()) {
                    writeOutput(context.outputDir, path, bytes);
                    record.outputs.push_back(path);
                }
                // Outputs of the last run that this one no longer makes (a
                // sheet with fewer pages) would still be found by the game.
                for (const std::string& old : previous.outputs) {
                    if (std::find(record.outputs.begin(), record.outputs.end(), old) == record.outputs.end()) {
                        // Passing an error code keeps a file that is already gone from stopping
                        // the build.
                        std::error_code error;
                        fs::remove(context.outputDir / storedName(old), error);
                    }
                }
                // Last on purpose. If the run stops before this, the old record keeps its old hash
                // and the job is done again.
                writeJobRecord(recordFile, record);
                ++built;
                if (verbose) {
                    std::lock_guard<std::mutex> lock(printMutex);
                    std::printf("assetc: built %s\n", job.key.c_str());
                }
            } catch (const std::exception& error) {
                // Set before waiting for the print lock, so the other workers stop taking jobs as
                // early as possible.
                failed = true;
                std::lock_guard<std::mutex> lock(printMutex);
                std::fprintf(stderr, "assetc: error: %s\n", error.what());
            }
        }
    };

    // The calling thread works too: 4 threads means 3 started here and this one. Zero or a
    // negative number still gives one.
    threads = std::max(1, threads);
    std::vector<std::thread> pool;
    for (int i = 1; i < threads; ++i) pool.emplace_back(work);
    work();
    for (auto& thread : pool) thread.join();
    if (!failed) std::printf("assetc: %d of %zu products rebuilt\n", built.load(), jobs.size());
    return !failed;
}

// ---------------------------------------------------------------------------
// Stand-alone images: terrain, grass and darkening textures, menu backgrounds,
// the splash logo.

void planImages(const Context& context, std::vector<Job>& jobs) {
    const rapidjson::Value& m = context.manifest;
    for (const auto& entry : listMember(m, "images", "manifest.json")) {
        const std::string out = stringMember(entry, "out");
        const std::string svgName = stringMember(entry, "svg");
        if (out.empty() || svgName.empty())
            fail("manifest.json", "an image needs \"out\" and \"svg\": " + jsonText(entry));
        std::vector<std::string> sets;
        // An explicit list wins. Without one, "{set}" in the output name means all sets, and a
        // name without it is made once, with an empty set name.
        if (entry.HasMember("sets")) {
            sets = stringListMember(entry, "sets", "manifest.json");
        } else if (out.find("{set}") != std::string::npos) {
            for (const auto& [name, scale] : context.sets) sets.push_back(name);
        } else {
            sets.push_back("");
        }
        std::vector<std::string> seasons{""};
        // Replaces the single empty season. If the manifest lists no seasons, such an entry plans
        // no jobs.
        if (boolMember(entry, "seasons", false)) seasons = context.seasons;
        const std::string format = stringMember(entry, "format", "rgba");
        const std::string wrap = stringMember(entry, "wrap");
        const std::string blurredOut = stringMember(entry, "blurred");
        const double blurRadius = numberMember(entry, "blur", 0);
        const double res = numberMember(entry, "res", 1.0);
        // The entry's full text goes into the hash, so changing the quality or blur, for instance,
        // rebuilds its images.
        const std::string params = jsonText(entry);

        for (const std::string& set : sets) {
            // No set means scale 1. A set named in the entry must be in the manifest's "sets", or
            // at() throws.
            const double scale = (set.empty() ? 1.0 : context.sets.at(set)) * res;
            for (const std::string& season : seasons) {
                Job job;
                job.key = expandSetAndSeason(out, set, season);
                job.inputs = {svgName, context.paletteFile};
                job.params = params + set + season;
                // A season's name doubles as the name of its palette, so each season needs one in
                // the palette file; the entry's own "palette" then has no effect.
                const std::string paletteName = season.empty() ? stringMember(entry, "palette") : season;
                const std::string outPath = job.key;
                const std::string blurredPath = blurredOut.empty() ? "" : expandSetAndSeason(blurredOut, set, season);
                // Everything but the context is copied, because the loop variables are gone by the
                // time the job runs.
                job.run = [&context, svgName, paletteName, scale, format, wrap, outPath, blurredPath, blurRadius,
                           jpegQuality = int(numberMember(entry, "quality", 88))](Outputs& outputs) {
                    const auto svg = context.loadSvg(svgName, paletteName);
                    Image image =
                        svg->render(scale, wrap.find('x') != std::string::npos, wrap.find('y') != std::string::npos);
                    // "jpeg" uses the quality. All else becomes PNG, with the second argument
                    // false for "rgb" alone.
                    auto encode = [&](const Image& img) {
                        if (format == "jpeg") return encodeJpeg(img, jpegQuality);
                        return encodePng(img, format != "rgb");
                    };
                    // Done before the image is encoded and before the blurred copy is taken, so
                    // both outputs include it.
                    if (format == "rgba") bleedColour(image, 4);
                    outputs.add(outPath, encode(image));
                    if (!blurredPath.empty()) {
                        Image blurred = image;
                        // The radius grows with the scale, so the blur looks alike in each set. It
                        // is rounded and at least 1: a blur of 6 at scale 0.25 is 1.5, which gives
                        // 2. Wrapping in either direction turns the last argument on.
                        blur(blurred, std::max(1, int(blurRadius * scale + 0.5)), !wrap.empty());
                        outputs.add(blurredPath, encode(blurred));
                    }
                };
                jobs.push_back(std::move(job));
            }
        }
    }
}

// ---------------------------------------------------------------------------
// Particle descriptions: JSON sources checked against the keys the engine
// reads, written as plists.

namespace {

// Fields that take a plain number, whole or not. A field missing from these lists and from the
// tests in planParticles() stops the build.
const std::set<std::string> PARTICLE_REALS = {"duration",
                                              "emissionRate",
                                              "life",
                                              "lifeVariance",
                                              "angle",
                                              "angleVariance",
                                              "speed",
                                              "speedVariance",
                                              "gravityX",
                                              "gravityY",
                                              "radialAccel",
                                              "radialAccelVariance",
                                              "tangentialAccel",
                                              "tangentialAccelVariance",
                                              "startSize",
                                              "startSizeVariance",
                                              "endSize",
                                              "endSizeVariance",
                                              "positionVarianceX",
                                              "positionVarianceY",
                                              "rotationStart",
                                              "rotationStartVariance",
                                              "rotationEnd",
                                              "rotationEndVariance"};
const std::set<std::string> PARTICLE_COLOURS = {"startColor", "startColorVariance", "endColor", "endColorVariance"};

} // namespace

// The checks sit in the job, not in the planning, so a source is checked when its hash has changed
// and the job runs.
void planParticles(const Context& context, std::vector<Job>& jobs) {
    const rapidjson::Value& m = context.manifest;
    for (const auto& entry : listMember(m, "particles", "manifest.json")) {
        Job job;
        job.key = stringMember(entry, "out");
        const std::string source = stringMember(entry, "source");
        job.inputs = {source};
        job.params = jsonText(entry);
        const std::string out = job.key;
        job.run = [&context, source, out](Outputs& outputs) {
            const std::string text = context.readSource(source);
            rapidjson::Document doc;
            doc.Parse(text.c_str(), text.size());
            if (doc.HasParseError() || !doc.IsObject())
                fail(source, std::string("broken JSON: ") + rapidjson::GetParseError_En(doc.GetParseError()));
            eng::ValueMap map;
            for (auto it = doc.MemberBegin(); it != doc.MemberEnd(); ++it) {
                const std::string key = it->name.GetString();
                const rapidjson::Value& v = it->value;
                // Must be a whole number: 100 passes, while 100.0 falls through to the error at
                // the end.
                if (key == "maxParticles" && v.IsInt()) {
                    map[key] = eng::Value(v.GetInt());
                } else if (PARTICLE_REALS.count(key) && v.IsNumber()) {
                    map[key] = eng::Value(v.GetDouble());
                } else if (PARTICLE_COLOURS.count(key) && v.IsArray() && v.Size() == 4) {
                    eng::ValueVector colour;
                    for (const auto& c : v.GetArray()) {
                        if (!c.IsNumber() || c.GetDouble() < -1 || c.GetDouble() > 1)
                            fail(source, key + " needs four numbers in 0..1");
                        colour.emplace_back(c.GetDouble());
                    }
                    map[key] = eng::Value(std::move(colour));
                } else if (key == "texture" && v.IsString()) {
                    map[key] = eng::Value(std::string(v.GetString()));
                } else if (key == "additive" && v.IsBool()) {
                    map[key] = eng::Value(v.GetBool());
                } else if (key.rfind("//", 0) == 0) {
                    continue; // comments
                } else {
                    // Reached by an unknown name and also by a known name with the wrong type, so
                    // a misspelt field is reported instead of being dropped.
                    fail(source, "unknown or mistyped particle field \"" + key + "\"");
                }
            }
            outputs.add(out, eng::FileUtils::serializeValueMap(map));
        };
        jobs.push_back(std::move(job));
    }
}

// ---------------------------------------------------------------------------
// Copies: shaders, the data folder, fonts with their licences.

void planCopies(const Context& context, std::vector<Job>& jobs) {
    const rapidjson::Value& m = context.manifest;
    for (const auto& entry : listMember(m, "copy", "manifest.json")) {
        const std::string from = stringMember(entry, "from");
        const std::string to = stringMember(entry, "to");
        const fs::path source = sourcePath(context, from);
        // A missing source without "optional" is not noticed here. It is planned as a single file,
        // and runJobs() reports it when it reads the inputs.
        if (boolMember(entry, "optional", false) && !fs::exists(source)) continue;
        std::vector<std::pair<std::string, std::string>> files; // input, output
        if (fs::is_directory(source)) {
            const std::string skip = stringMember(entry, "skip");
            for (const auto& file : fs::recursive_directory_iterator(source)) {
                if (!file.is_regular_file()) continue;
                const std::string relative = fs::relative(file.path(), source).string();
                // Both tests look at the start of the path below the source folder. A dot counts
                // at the top level only, and "skip" is a plain prefix: "raw" leaves out
                // "raw/a.txt" and "rawdata.txt" alike.
                if (relative.front() == '.' || (!skip.empty() && relative.rfind(skip, 0) == 0)) continue;
                files.emplace_back((fs::path(from) / relative).string(), (fs::path(to) / relative).string());
            }
            // Folders are listed in no fixed order; sorting keeps the plan the same from run to
            // run.
            std::sort(files.begin(), files.end());
        } else {
            files.emplace_back(from, to);
        }
        for (const auto& [input, output] : files) {
            Job job;
            job.key = output;
            job.inputs = {input};
            // Constant, since the names and the content of the input already decide whether to
            // copy.
            job.params = "copy";
            // The names are captured as fresh copies, as C++17 does not let a lambda capture
            // structured bindings directly.
            job.run = [&context, input = input, output = output](Outputs& outputs) {
                // The string holds the bytes unchanged, zeros included, so fonts and other binary
                // files pass through intact.
                const std::string text = context.readSource(input);
                outputs.add(output, text);
            };
            jobs.push_back(std::move(job));
        }
    }
}

} // namespace assetc
