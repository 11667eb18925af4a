#include "services/Json.h"

#include <cstdio>

namespace json {

std::string quote(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    out.push_back('"');
    for (const char c : text) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                char escape[8];
                std::snprintf(escape, sizeof(escape), "\\u%04x", static_cast<unsigned>(static_cast<unsigned char>(c)));
                out += escape;
            } else {
                out.push_back(c);
            }
        }
    }
    out.push_back('"');
    return out;
}

void ObjectWriter::_key(std::string_view key) {
    if (!_members.empty()) _members.push_back(',');
    _members += quote(key);
    _members.push_back(':');
}

ObjectWriter& ObjectWriter::add(std::string_view key, std::string_view value) {
    _key(key);
    _members += quote(value);
    return *this;
}

ObjectWriter& ObjectWriter::add(std::string_view key, bool value) {
    _key(key);
    _members += value ? "true" : "false";
    return *this;
}

ObjectWriter& ObjectWriter::add(std::string_view key, long long value) {
    _key(key);
    _members += std::to_string(value);
    return *this;
}

namespace {

// Whether arrays and objects nest at most `maxDepth` levels. The brackets
// inside strings do not count. On a text that is not JSON the answer may be
// anything, but the parser refuses such a text itself: up to its first
// error the text is valid, and there the depth counted here is the parser's.
bool nestsAtMost(std::string_view text, int maxDepth) {
    int depth = 0;
    bool inString = false, escape = false;
    for (const char c : text) {
        if (inString) {
            if (escape) escape = false;
            else if (c == '\\') escape = true;
            else if (c == '"') inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > maxDepth) return false;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return true;
}

} // namespace

std::optional<rapidjson::Document> parse(std::string_view text, int maxDepth) {
    // RapidJSON stops at a zero byte as at the end of the text: a text with
    // one inside is not one JSON value.
    if (text.find('\0') != std::string_view::npos || !nestsAtMost(text, maxDepth)) return std::nullopt;
    rapidjson::Document document;
    // Anything but blanks after the value is an error of the parse.
    document.Parse<rapidjson::kParseIterativeFlag>(text.data(), text.size());
    if (document.HasParseError()) return std::nullopt;
    return std::optional<rapidjson::Document>(std::move(document));
}

std::optional<ObjectReader> ObjectReader::parse(std::string_view text) {
    auto document = json::parse(text);
    if (!document || !document->IsObject()) return std::nullopt;
    return ObjectReader(std::move(*document));
}

const rapidjson::Value* ObjectReader::_member(const char* key) const {
    auto it = _document.FindMember(key);
    return it == _document.MemberEnd() ? nullptr : &it->value;
}

bool ObjectReader::has(const char* key) const { return _member(key) != nullptr; }

bool ObjectReader::getString(const char* key, std::string& out) const {
    const rapidjson::Value* value = _member(key);
    if (!value || !value->IsString()) return false;
    out.assign(value->GetString(), value->GetStringLength());
    return true;
}

bool ObjectReader::getInt(const char* key, int& out) const {
    const rapidjson::Value* value = _member(key);
    if (!value || !value->IsInt()) return false;
    out = value->GetInt();
    return true;
}

bool ObjectReader::getBool(const char* key, bool& out) const {
    const rapidjson::Value* value = _member(key);
    if (!value) return false;
    out = value->IsTrue();
    return true;
}

} // namespace json
