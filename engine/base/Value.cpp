/*
 * Implements deep copying and lenient conversion for a value that keeps booleans and numbers in
 * one double, text in a string and containers behind owning pointers. The type tag picks the
 * conversion, while container access goes by whether the pointer is set. Read-only lookups that
 * find nothing return references to the shared constants below.
 */
#include "engine/base/Value.h"

#include <cstdlib>

namespace eng {

namespace {
const ValueVector EMPTY_VECTOR;
const ValueMap EMPTY_MAP;
const Value NULL_VALUE;
} // namespace

Value::Value(ValueVector v) : _type(Type::VECTOR), _vector(std::make_unique<ValueVector>(std::move(v))) {}
Value::Value(ValueMap v) : _type(Type::MAP), _map(std::make_unique<ValueMap>(std::move(v))) {}
Value::~Value() = default;

Value::Value(const Value& other) : _type(other._type), _number(other._number), _string(other._string) {
    // A unique_ptr cannot be copied, so the container is cloned; nested values come back through
    // this constructor.
    if (other._vector) _vector = std::make_unique<ValueVector>(*other._vector);
    if (other._map) _map = std::make_unique<ValueMap>(*other._map);
}

Value& Value::operator=(const Value& other) {
    if (this != &other) {
        // Copies before the old content is dropped, because other may be an element inside this
        // value's own container.
        Value copy(other);
        *this = std::move(copy);
    }
    return *this;
}

bool Value::asBool() const {
    switch (_type) {
    case Type::BOOLEAN:
    case Type::INTEGER:
    case Type::FLOAT: return _number != 0;
    // The words are case-sensitive: "yes" and "0.5" are true, "Yes" and "0" are false.
    case Type::STRING: return _string == "true" || _string == "yes" || std::atof(_string.c_str()) != 0;
    default: return false;
    }
}

double Value::asDouble() const {
    switch (_type) {
    case Type::BOOLEAN:
    case Type::INTEGER:
    case Type::FLOAT: return _number;
    case Type::STRING: return std::atof(_string.c_str());
    default: return 0;
    }
}

int Value::asInt() const {
    if (_type == Type::STRING) return std::atoi(_string.c_str());
    // The cast drops the fraction, so 3.9 gives 3 and -3.9 gives -3.
    return static_cast<int>(asDouble());
}

float Value::asFloat() const { return static_cast<float>(asDouble()); }

std::string Value::asString() const {
    switch (_type) {
    case Type::STRING: return _string;
    case Type::BOOLEAN: return _number != 0 ? "true" : "false";
    case Type::INTEGER: return std::to_string(static_cast<long long>(_number));
    case Type::FLOAT: {
        // Gives six decimals, so 0.5 becomes "0.500000".
        std::string s = std::to_string(_number);
        return s;
    }
    default: return {};
    }
}

const ValueVector& Value::asValueVector() const { return _vector ? *_vector : EMPTY_VECTOR; }
const ValueMap& Value::asValueMap() const { return _map ? *_map : EMPTY_MAP; }

ValueVector& Value::asValueVector() {
    // Write access turns any other type into an empty vector, and the former content is lost.
    if (!_vector) {
        *this = Value(ValueVector{});
    }
    return *_vector;
}

ValueMap& Value::asValueMap() {
    if (!_map) {
        *this = Value(ValueMap{});
    }
    return *_map;
}

const Value& valueForKey(const ValueMap& map, const std::string& key) {
    auto it = map.find(key);
    return it == map.end() ? NULL_VALUE : it->second;
}

} // namespace eng
