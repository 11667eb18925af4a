#pragma once
// The JSON of the platform messages: a writer for the flat objects that go
// out, and a strict reader for the flat objects that come in (RapidJSON);
// and the one way to parse JSON that comes from outside (files the player or
// another program can change, servers' answers, platform messages).
//
// Writing: strings are escaped (quote, backslash and every control character
// below 0x20); other bytes, UTF-8 included, pass unchanged. Keys are written
// in the order they are added.
//
// Reading outside JSON: json::parse never recurses (RapidJSON's iterative
// parser) and refuses a text whose arrays and objects nest deeper than a
// limit, so a file of a million "[" neither overflows the stack nor leaves a
// document that a recursive walk could not visit.
//
// Reading: ObjectReader::parse accepts only a text that is one valid JSON
// object. The getters report a member that is absent or of another type as
// failure, so that a caller can drop a message whole instead of handling part
// of it. A boolean counts as true only when it is the literal true.

#include <optional>
#include <string>
#include <string_view>

#include <rapidjson/document.h>

namespace json {

// How deep arrays and objects may nest in outside JSON: far more than any of
// our files or messages needs (they nest three levels at most).
constexpr int MAX_DEPTH = 32;

// One JSON value (any type) from outside, trailing blanks allowed. Nothing
// when the text is not valid JSON, holds a zero byte or nests deeper than
// `maxDepth` levels of arrays and objects.
std::optional<rapidjson::Document> parse(std::string_view text, int maxDepth = MAX_DEPTH);

// The text as a JSON string, quotes included.
std::string quote(std::string_view text);

class ObjectWriter {
public:
    ObjectWriter& add(std::string_view key, std::string_view value);
    ObjectWriter& add(std::string_view key, const char* value) { return add(key, std::string_view(value)); }
    ObjectWriter& add(std::string_view key, const std::string& value) { return add(key, std::string_view(value)); }
    ObjectWriter& add(std::string_view key, bool value);
    ObjectWriter& add(std::string_view key, long long value);
    ObjectWriter& add(std::string_view key, int value) { return add(key, static_cast<long long>(value)); }
    // The object's text; "{}" when nothing was added.
    std::string str() const { return "{" + _members + "}"; }

private:
    void _key(std::string_view key);
    std::string _members;
};

class ObjectReader {
public:
    // Nothing unless `text` is one JSON object (trailing blanks allowed), read
    // by json::parse.
    static std::optional<ObjectReader> parse(std::string_view text);

    bool has(const char* key) const;
    // False when the member is absent or not a string.
    bool getString(const char* key, std::string& out) const;
    // False when the member is absent or not an integer that fits an int.
    bool getInt(const char* key, int& out) const;
    // False when the member is absent; otherwise out is true exactly for the
    // literal true (a string "true" reads as false).
    bool getBool(const char* key, bool& out) const;

    const rapidjson::Document& document() const { return _document; }

private:
    explicit ObjectReader(rapidjson::Document document) : _document(std::move(document)) {}
    const rapidjson::Value* _member(const char* key) const;

    rapidjson::Document _document;
};

} // namespace json
