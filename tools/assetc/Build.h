#pragma once
// The asset build: a list of jobs, each turning a few source files into a few
// output files. A job is redone only when the hash of its inputs (file
// contents, its manifest entry, the compiler's format version) differs from
// the one recorded after its last successful run, or an output is missing.
//
// Outputs of a job are collected in memory and written only when the whole
// job succeeded, each to a temporary name first and then renamed, so that a
// failed or interrupted build never leaves a half-written sheet behind.

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <rapidjson/document.h>

#include "tools/assetc/Image.h"

namespace assetc {

namespace fs = std::filesystem;

using Palette = std::vector<std::pair<std::string, std::string>>;

// Files written by one job, in the order they were added.
class Outputs {
public:
    void add(const std::string& relativePath, std::vector<uint8_t> bytes);
    void add(const std::string& relativePath, const std::string& text);
    const std::vector<std::pair<std::string, std::vector<uint8_t>>>& files() const { return _files; }

private:
    std::vector<std::pair<std::string, std::vector<uint8_t>>> _files;
};

struct Context {
    fs::path sourceDir;
    fs::path outputDir;
    fs::path cacheDir;
    rapidjson::Document manifest;
    std::map<std::string, double> sets; // "q3" -> 1.0
    std::vector<std::string> seasons;
    std::map<std::string, Palette> palettes; // "common", "spring", ...
    std::string paletteFile;                 // relative path of the palettes

    // A source file's text; a missing file is an error naming it.
    std::string readSource(const std::string& relative) const;
    // The palette for a name ("" = common only): the named entries first,
    // then the common ones.
    Palette palette(const std::string& name) const;
    // An SVG source with the palette applied.
    std::unique_ptr<Svg> loadSvg(const std::string& relative, const std::string& paletteName) const;
};

struct Job {
    std::string key;                 // unique name, also shown in messages
    std::vector<std::string> inputs; // source files (relative to the source dir, or absolute)
    std::string params;              // anything else the result depends on
    std::function<void(Outputs&)> run;
};

// The jobs the manifest asks for.
std::vector<Job> planJobs(const Context& context);

// Job makers, one per kind of product.
void planSheets(const Context& context, std::vector<Job>& jobs);
void planImages(const Context& context, std::vector<Job>& jobs);
void planSkeletons(const Context& context, std::vector<Job>& jobs);
void planParticles(const Context& context, std::vector<Job>& jobs);
void planCopies(const Context& context, std::vector<Job>& jobs);

// Loads the manifest and palettes; throws AssetError.
void loadContext(Context& context);

// Runs the jobs on up to `threads` threads; prints progress and errors.
// True when every job succeeded.
bool runJobs(const Context& context, const std::vector<Job>& jobs, int threads, bool verbose);

// The bytes of a file; `ok` tells whether it could be opened.
std::vector<uint8_t> readFile(const std::filesystem::path& path, bool* ok);

// JSON helpers for manifest entries.
std::string jsonText(const rapidjson::Value& value);
std::string stringMember(const rapidjson::Value& value, const char* name, const std::string& fallback = "");
double numberMember(const rapidjson::Value& value, const char* name, double fallback);
bool boolMember(const rapidjson::Value& value, const char* name, bool fallback);
// The list `name` of a JSON object of `file`, empty when it has none; throws
// AssetError naming it when `value` is no object or the member no list (or,
// for a list of strings, holds something else).
rapidjson::Value::ConstArray listMember(const rapidjson::Value& value, const char* name, const std::string& file);
std::vector<std::string> stringListMember(const rapidjson::Value& value, const char* name, const std::string& file);
// Replaces "{set}" and "{season}" in a pattern.
std::string expandSetAndSeason(std::string pattern, const std::string& set, const std::string& season);

} // namespace assetc
