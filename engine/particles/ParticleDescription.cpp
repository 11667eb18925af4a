/*
 * Turns a dictionary into the settings a particle system emits with. A small reader looks up one
 * key at a time, checks its type, and writes over a field only when the key is present and good,
 * so a missing key keeps the default already there. All reading goes into a local description,
 * which is then checked for range and moved to the caller's object as the last step. A failure
 * therefore leaves the caller's object untouched and only sets the error text.
 */
#include "engine/particles/ParticleDescription.h"

#include <cmath>

namespace eng {

namespace {

// Holds references to the map and the error string, so it must not outlive either. Its reading
// methods return false only for a bad key; a missing one counts as success.
class Reader {
public:
    Reader(const ValueMap& map, std::string& error) : _map(map), _error(error) {}

    bool number(const char* key, float& out) {
        const Value* value = find(key);
        if (!value) return true;
        if (value->getType() != Value::Type::INTEGER && value->getType() != Value::Type::FLOAT) {
            return fail(key, "is not a number");
        }
        const float v = value->asFloat();
        // NaN compares false with everything, so it would pass the range checks in fromValueMap
        // and reach the conversion to int.
        if (!std::isfinite(v)) return fail(key, "is not a finite number");
        out = v;
        return true;
    }

    bool color(const char* key, Color4F& out) {
        const Value* value = find(key);
        if (!value) return true;
        const ValueVector& channels = value->asValueVector();
        if (value->getType() != Value::Type::VECTOR || channels.size() != 4) return fail(key, "is not four numbers");
        // Collected here first, so that a bad third channel does not leave the colour half
        // replaced.
        float c[4];
        for (std::size_t i = 0; i < 4; ++i) {
            const Value& channel = channels[i];
            if (channel.getType() != Value::Type::INTEGER && channel.getType() != Value::Type::FLOAT) {
                return fail(key, "is not four numbers");
            }
            c[i] = channel.asFloat();
            if (!std::isfinite(c[i])) return fail(key, "is not four finite numbers");
        }
        out = Color4F(c[0], c[1], c[2], c[3]);
        return true;
    }

    bool string(const char* key, std::string& out) {
        const Value* value = find(key);
        if (!value) return true;
        if (value->getType() != Value::Type::STRING) return fail(key, "is not a string");
        out = value->asString();
        return true;
    }

    bool flag(const char* key, bool& out) {
        const Value* value = find(key);
        if (!value) return true;
        if (value->getType() != Value::Type::BOOLEAN && value->getType() != Value::Type::INTEGER) {
            return fail(key, "is not true or false");
        }
        out = value->asBool();
        return true;
    }

    // Tells a missing key from one that was given the default value, which the field alone cannot
    // show.
    bool has(const char* key) const { return _map.count(key) != 0; }

    // Returns false so that a caller can report and give up in one statement; a negative life
    // reads: "life" is negative.
    bool fail(const char* key, const char* what) {
        _error = std::string("\"") + key + "\" " + what;
        return false;
    }

private:
    // The pointer leads into the map itself and is null for a missing key.
    const Value* find(const char* key) const {
        auto it = _map.find(key);
        return it == _map.end() ? nullptr : &it->second;
    }

    const ValueMap& _map;
    std::string& _error;
};

} // namespace

bool ParticleDescription::fromValueMap(const ValueMap& map, ParticleDescription& out, std::string& error) {
    ParticleDescription d;
    Reader r(map, error);
    float maxParticles = static_cast<float>(d.maxParticles);
    // The && chain stops at the first bad key, so its message is not overwritten by a later one.
    const bool read =
        r.number("maxParticles", maxParticles) && r.number("duration", d.duration) &&
        r.number("emissionRate", d.emissionRate) && r.number("life", d.life) &&
        r.number("lifeVariance", d.lifeVariance) && r.number("angle", d.angle) &&
        r.number("angleVariance", d.angleVariance) && r.number("speed", d.speed) &&
        r.number("speedVariance", d.speedVariance) && r.number("gravityX", d.gravity.x) &&
        r.number("gravityY", d.gravity.y) && r.number("radialAccel", d.radialAccel) &&
        r.number("radialAccelVariance", d.radialAccelVariance) && r.number("tangentialAccel", d.tangentialAccel) &&
        r.number("tangentialAccelVariance", d.tangentialAccelVariance) && r.color("startColor", d.startColor) &&
        r.color("startColorVariance", d.startColorVariance) && r.color("endColor", d.endColor) &&
        r.color("endColorVariance", d.endColorVariance) && r.number("startSize", d.startSize) &&
        r.number("startSizeVariance", d.startSizeVariance) && r.number("endSize", d.endSize) &&
        r.number("endSizeVariance", d.endSizeVariance) && r.number("positionVarianceX", d.positionVariance.x) &&
        r.number("positionVarianceY", d.positionVariance.y) && r.number("rotationStart", d.rotationStart) &&
        r.number("rotationStartVariance", d.rotationStartVariance) && r.number("rotationEnd", d.rotationEnd) &&
        r.number("rotationEndVariance", d.rotationEndVariance) && r.string("texture", d.texture) &&
        r.flag("additive", d.additive);
    if (!read) return false;
    // Checked while still a float, because converting a float that does not fit an int is
    // undefined. A fraction within the range is cut off later: 99.9 becomes 99.
    if (maxParticles < 0 || maxParticles > MAX_PARTICLES) {
        return r.fail("maxParticles", "is out of range (0 to 10000)");
    }
    if (d.life < 0) return r.fail("life", "is negative");
    if (d.emissionRate < 0) return r.fail("emissionRate", "is negative");
    d.maxParticles = static_cast<int>(maxParticles);
    // With 50 particles and a life of 2 seconds the rate becomes 25 per second, which just keeps
    // 50 alive. A life of 0 would divide by zero, so it gives no emission.
    if (!r.has("emissionRate")) d.emissionRate = d.life > 0 ? static_cast<float>(d.maxParticles) / d.life : 0;
    out = std::move(d);
    return true;
}

} // namespace eng
