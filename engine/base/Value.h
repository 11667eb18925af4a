#pragma once
// A dynamically typed value for plist dictionaries (sprite sheets, particle
// descriptions and other key-value assets): null, bool, int, float, string,
// vector or map. Copies are deep.

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace eng {

class Value;
using ValueVector = std::vector<Value>;
using ValueMap = std::unordered_map<std::string, Value>;

class Value {
public:
    enum class Type { NONE, BOOLEAN, INTEGER, FLOAT, STRING, VECTOR, MAP };

    Value() = default;
    Value(bool v) : _type(Type::BOOLEAN), _number(v ? 1 : 0) {}
    Value(int v) : _type(Type::INTEGER), _number(v) {}
    Value(float v) : _type(Type::FLOAT), _number(v) {}
    Value(double v) : _type(Type::FLOAT), _number(v) {}
    Value(const char* v) : _type(Type::STRING), _string(v) {}
    Value(std::string v) : _type(Type::STRING), _string(std::move(v)) {}
    Value(ValueVector v);
    Value(ValueMap v);

    Value(const Value& other);
    Value(Value&& other) noexcept = default;
    Value& operator=(const Value& other);
    Value& operator=(Value&& other) noexcept = default;
    ~Value();

    Type getType() const { return _type; }
    bool isNull() const { return _type == Type::NONE; }

    // Conversions are lenient, as plist readers need: numbers convert to each
    // other and parse from strings; anything else gives the zero value.
    bool asBool() const;
    int asInt() const;
    float asFloat() const;
    double asDouble() const;
    std::string asString() const;

    // The held container, or an empty one for other types.
    const ValueVector& asValueVector() const;
    const ValueMap& asValueMap() const;
    ValueVector& asValueVector();
    ValueMap& asValueMap();

private:
    Type _type = Type::NONE;
    double _number = 0;
    std::string _string;
    std::unique_ptr<ValueVector> _vector;
    std::unique_ptr<ValueMap> _map;
};

// Looks a key up in a map; a missing key gives a null value.
const Value& valueForKey(const ValueMap& map, const std::string& key);

} // namespace eng
