/*
 * Simulates particles on the CPU and draws them as one batch of quads. A system is made from a
 * file, a dictionary or a ready description; an empty or malformed source gives an inert system
 * that emits nothing. Each update first moves the living particles and drops the dead, then emits
 * new ones, and at the end takes a finished system out of its parent. Drawing combines each
 * particle's position, size, rotation and colour with the corners and texture coordinates prepared
 * when the image was set. Particle positions are relative to the node, so moving the node moves
 * the particles already emitted.
 */
#include "engine/particles/ParticleSystem.h"

#include <algorithm>
#include <cmath>

#include "engine/base/Log.h"
#include "engine/io/FileUtils.h"
#include "engine/io/Random.h"
#include "engine/render/Texture2D.h"
#include "engine/render/TextureCache.h"
#include "engine/sprite/SpriteFrame.h"
#include "engine/sprite/SpriteFrameCache.h"

namespace eng {

namespace {

constexpr float DEGREES = 3.14159265358979f / 180.f;

// A uniform value in value ± variance.
float vary(float value, float variance) { return variance == 0 ? value : value + variance * randomReal(-1.0f, 1.0f); }

// Each channel is clamped after the variation, so 0.9 ± 0.2 can give at most 1. Both ends of a
// particle's fade thus lie within 0..1.
Color4F varyColor(const Color4F& c, const Color4F& v) {
    auto channel = [](float value, float variance) { return std::clamp(vary(value, variance), 0.0f, 1.0f); };
    const float r = channel(c.r, v.r), g = channel(c.g, v.g), b = channel(c.b, v.b);
    return {r, g, b, channel(c.a, v.a)};
}

} // namespace

// --- Creation ----------------------------------------------------------------------------------

ParticleSystem* ParticleSystem::create(const std::string& plistFile) {
    // FileUtils reports missing and malformed files under this name.
    const ValueMap map = FileUtils::getInstance()->getValueMapFromFile(plistFile);
    // An empty map would pass as a valid description made of defaults and emit 100 particles a
    // second, so it is caught before parsing.
    if (map.empty()) {
        logOnce(plistFile, "empty particle description, emitting nothing");
        return createAutoreleased<ParticleSystem>();
    }
    return createWithDictionary(map, plistFile);
}

ParticleSystem* ParticleSystem::createWithDictionary(const ValueMap& description, const std::string& name) {
    ParticleDescription d;
    std::string error;
    if (!ParticleDescription::fromValueMap(description, d, error)) {
        logOnce(name, ("malformed particle description (" + error + "), emitting nothing").c_str());
        return createAutoreleased<ParticleSystem>();
    }
    return createWithDescription(d);
}

ParticleSystem* ParticleSystem::createWithDescription(const ParticleDescription& description) {
    // The reference that comes with new goes to the autorelease pool on success and is dropped on
    // failure.
    auto* system = new ParticleSystem();
    if (system->initWithDescription(description)) {
        system->autorelease();
        return system;
    }
    system->release();
    return nullptr;
}

ParticleSystem::~ParticleSystem() = default;

bool ParticleSystem::init() {
    if (!Node::init()) return false;
    _d = ParticleDescription();
    _d.maxParticles = 0;
    _d.emissionRate = 0;
    // An inert system is neither active nor holding particles, which looks the same as a finished
    // one. This flag keeps update from removing it from its parent.
    _valid = false;
    _active = false;
    _setImage(nullptr, nullptr);
    return true;
}

bool ParticleSystem::initWithDescription(const ParticleDescription& description) {
    if (!Node::init()) return false;
    _d = description;
    // A description filled in by code has not been through the reader's range check. A negative
    // count would turn into a huge unsigned number in the reserve below and in _emit.
    _d.maxParticles = std::clamp(_d.maxParticles, 0, ParticleDescription::MAX_PARTICLES);
    _valid = true;
    _active = true;
    _elapsed = 0;
    _emitCounter = 0;
    // _emit stays within this count, so the vector does not have to grow while particles are
    // emitted.
    _particles.reserve(static_cast<std::size_t>(_d.maxParticles));
    setTextureName(_d.texture);
    return true;
}

// --- Texture ---------------------------------------------------------------------------------

Texture2D* ParticleSystem::getDefaultTexture() {
    // Made once and kept for the process (textures restore themselves after
    // a context loss).
    static Texture2D* dot = [] {
        constexpr int SIZE = 32;
        std::vector<std::uint8_t> pixels(SIZE * SIZE * 4);
        for (int y = 0; y < SIZE; ++y) {
            for (int x = 0; x < SIZE; ++x) {
                const float dx = (x + 0.5f) / SIZE * 2 - 1, dy = (y + 0.5f) / SIZE * 2 - 1;
                // 1 at the centre, 0 at a distance of 1, and clamped to 0 in the corners, which
                // lie further out.
                const float falloff = std::clamp(1.0f - std::sqrt(dx * dx + dy * dy), 0.0f, 1.0f);
                std::uint8_t* p = &pixels[static_cast<std::size_t>((y * SIZE + x) * 4)];
                p[0] = p[1] = p[2] = 255;
                // Only alpha fades while the colour stays white, as non-premultiplied blending
                // needs. The square root fills out the middle: halfway to the rim alpha is about
                // 180 instead of 127.
                p[3] = static_cast<std::uint8_t>(std::sqrt(falloff) * 255.f);
            }
        }
        auto* texture = new Texture2D();
        texture->initWithData(pixels.data(), pixels.size(), Texture2D::PixelFormat::RGBA8888, SIZE, SIZE);
        return texture;
    }();
    return dot;
}

void ParticleSystem::setTexture(Texture2D* texture) { _setImage(texture, nullptr); }

Texture2D* ParticleSystem::getTexture() const { return _texture ? _texture.get() : getDefaultTexture(); }

void ParticleSystem::setTextureName(const std::string& name) {
    // initWithDescription passes _d.texture itself; assigning a string to itself leaves it
    // unchanged.
    _d.texture = name;
    if (name.empty()) {
        _setImage(nullptr, nullptr);
    } else if (SpriteFrame* frame = SpriteFrameCache::getInstance()->getSpriteFrameByName(name)) {
        _setImage(frame->getTexture(), frame);
    } else {
        // If this yields null, the soft dot is shown instead.
        _setImage(TextureCache::getInstance()->addImage(name), nullptr);
    }
}

void ParticleSystem::_setImage(Texture2D* texture, SpriteFrame* frame) {
    // Null stands for the soft dot, made when it is first drawn (so that
    // systems can be made before there is a GL context).
    _texture = texture;
    // At least 1, so that texture coordinates are not divided by zero. Without a texture the size
    // is 1 × 1, which makes the dot fill the whole quad.
    const float tw = texture ? static_cast<float>(std::max(1, texture->getPixelsWide())) : 1;
    const float th = texture ? static_cast<float>(std::max(1, texture->getPixelsHigh())) : 1;
    Rect rect(0, 0, tw, th);
    Size original(tw, th);
    Vec2 offset(0, 0);
    bool rotated = false;
    if (frame) {
        rect = frame->getRect();
        original = frame->getOriginalSize();
        offset = frame->getOffset();
        rotated = frame->isRotated();
    }
    // Corners of the trimmed image in its untrimmed box, the longer side 1.
    const float unit = std::max(original.width, original.height);
    // Scales so that a particle's size is the longer side of the untrimmed image. An untrimmed 64
    // × 32 image gets corners at ±0.5 and ±0.25, so a size of 16 draws 16 × 8.
    const float k = unit > 0 ? 1.0f / unit : 0;
    const Vec2 centre = offset * k;
    const Vec2 half(rect.size.width * 0.5f * k, rect.size.height * 0.5f * k);
    // The order is lower left, lower right, upper left, upper right. Drawing pairs corners and
    // texture coordinates by index, so _uvs must be filled in the same order.
    _corners[0] = centre + Vec2(-half.x, -half.y);
    _corners[1] = centre + Vec2(half.x, -half.y);
    _corners[2] = centre + Vec2(-half.x, half.y);
    _corners[3] = centre + Vec2(half.x, half.y);

    sheetTexCoords(rect, rotated, tw, th, _uvs);
}

// --- Simulation -----------------------------------------------------------------------------

void ParticleSystem::onEnter() {
    Node::onEnter();
    // Scheduled on entering, so the scheduler given before that is the one.
    scheduleUpdate();
}

void ParticleSystem::_emit(std::size_t count) {
    // The subtraction is unsigned and relies on the live count never exceeding maxParticles, which
    // the cap below maintains. Particles beyond the room are dropped, not saved for later.
    const std::size_t room = static_cast<std::size_t>(_d.maxParticles) - _particles.size();
    count = std::min(count, room);
    for (std::size_t i = 0; i < count; ++i) {
        Particle p;
        p.timeToLive = std::max(0.0f, vary(_d.life, _d.lifeVariance));
        // Keeps the divisions below finite for a life of 0. Such a particle still exists until the
        // next update removes it.
        const float life = std::max(p.timeToLive, 1e-6f);
        p.position = Vec2(vary(0, _d.positionVariance.x), vary(0, _d.positionVariance.y));
        const float angle = vary(_d.angle, _d.angleVariance) * DEGREES;
        const float speed = vary(_d.speed, _d.speedVariance);
        p.velocity = Vec2(std::cos(angle), std::sin(angle)) * speed;
        p.radialAccel = vary(_d.radialAccel, _d.radialAccelVariance);
        p.tangentialAccel = vary(_d.tangentialAccel, _d.tangentialAccelVariance);

        p.color = varyColor(_d.startColor, _d.startColorVariance);
        const Color4F end = varyColor(_d.endColor, _d.endColorVariance);
        // Stored as change per second, so that update only multiplies by the step. Alpha going
        // from 1 to 0 over 2 seconds gives −0.5.
        p.deltaColor = Color4F((end.r - p.color.r) / life, (end.g - p.color.g) / life, (end.b - p.color.b) / life,
                               (end.a - p.color.a) / life);

        p.size = std::max(0.0f, vary(_d.startSize, _d.startSizeVariance));
        // Exactly −1 means "same as the start size": the particle keeps its own varied size and
        // endSizeVariance is ignored.
        const float endSize = _d.endSize == -1 ? p.size : std::max(0.0f, vary(_d.endSize, _d.endSizeVariance));
        p.deltaSize = (endSize - p.size) / life;

        p.rotation = vary(_d.rotationStart, _d.rotationStartVariance);
        p.deltaRotation = (vary(_d.rotationEnd, _d.rotationEndVariance) - p.rotation) / life;
        _particles.push_back(p);
    }
}

void ParticleSystem::update(float dt) {
    // Written as a negation so that a NaN step is refused along with zero and negative ones; it
    // would spoil every position for good.
    if (!(dt > 0)) return;

    // Move the living, drop the dead (order does not matter for drawing
    // additive or soft particles, so the last takes a dead one's place).
    for (std::size_t i = 0; i < _particles.size();) {
        Particle& p = _particles[i];
        p.timeToLive -= dt;
        if (p.timeToLive <= 0) {
            // The index does not advance, because the particle moved in here has not been stepped
            // yet. If the dead one is itself the last, it is copied onto itself and then popped.
            p = _particles.back();
            _particles.pop_back();
            continue;
        }
        const float distance = std::sqrt(p.position.x * p.position.x + p.position.y * p.position.y);
        // A particle exactly at the origin has no outward direction; the zero vector avoids
        // dividing by zero and leaves only gravity to act on it.
        const Vec2 radial = distance > 0 ? p.position / distance : Vec2(0, 0);
        // The outward direction turned a quarter counter-clockwise: (1, 0) becomes (0, 1).
        const Vec2 tangential(-radial.y, radial.x);
        const Vec2 acceleration = radial * p.radialAccel + tangential * p.tangentialAccel + _d.gravity;
        // The velocity changes first and the position then uses the new one; swapping the two
        // lines would alter every path.
        p.velocity += acceleration * dt;
        p.position += p.velocity * dt;
        p.color.r += p.deltaColor.r * dt;
        p.color.g += p.deltaColor.g * dt;
        p.color.b += p.deltaColor.b * dt;
        p.color.a += p.deltaColor.a * dt;
        p.size = std::max(0.0f, p.size + p.deltaSize * dt);
        p.rotation += p.deltaRotation * dt;
        ++i;
    }

    // Emit for the part of the step that lies within the duration.
    if (_active) {
        float emitting = dt;
        // With a duration of 1, 0.95 elapsed and a step of 0.1, only 0.05 seconds count, which is
        // 5 particles at a rate of 100.
        if (_d.duration >= 0) emitting = std::clamp(_d.duration - _elapsed, 0.0f, dt);
        _elapsed += dt;
        if (_d.emissionRate > 0 && emitting > 0) {
            // Carries fractions over between steps. At 100 per second and 60 steps a second it
            // reaches 1.67 and emits 1, then 2.33 and emits 2, then 2 and emits 2.
            _emitCounter += emitting * _d.emissionRate;
            // A hair of slack, so that rate × duration comes out whole
            // although the steps' float sums fall just short of it.
            const float whole = std::floor(_emitCounter + 1e-3f);
            // The slack can round up past the counter: 2.9995 emits 3 and would leave −0.0005, so
            // the rest is held at 0.
            _emitCounter = std::max(0.0f, _emitCounter - whole);
            // Limited while still a float, so that a long step or a high rate cannot exceed what
            // the conversion can hold.
            _emit(static_cast<std::size_t>(std::min(whole, static_cast<float>(_d.maxParticles))));
        }
        // A duration of 0 ends here on the first update without having emitted anything.
        if (_d.duration >= 0 && _elapsed >= _d.duration) _active = false;
    }

    // Done: a finite emission is over and nothing is left to show.
    if (_valid && !_active && _particles.empty() && getParent()) removeFromParentAndCleanup(true);
}

// --- Drawing ---------------------------------------------------------------------------------

void ParticleSystem::draw(Renderer& renderer, const Mat4& m, std::uint32_t) {
    if (_particles.empty() || _displayedOpacity == 0) return;
    const BlendFunc blend = _d.additive ? BlendFunc::ADDITIVE : BlendFunc::ALPHA_NON_PREMULTIPLIED;
    // Four vertices are requested per particle, so the loop below has to write all four for each
    // one.
    V3F_C4B_T2F* out =
        renderer.allocateQuads(_globalZOrder, RenderState{getTexture(), _glProgramState, blend}, _particles.size());
    const float nodeR = _displayedColor.r, nodeG = _displayedColor.g, nodeB = _displayedColor.b;
    const float nodeA = _displayedOpacity;
    // Particle colours run 0..1 and node colours 0..255, so their product is already in byte
    // range. Clamping before adding the half keeps the largest value at 255.5, which cuts to 255
    // and does not wrap round.
    auto channel = [](float v) { return static_cast<std::uint8_t>(std::clamp(v, 0.0f, 255.0f) + 0.5f); };
    for (const Particle& p : _particles) {
        const std::uint8_t r = channel(p.color.r * nodeR), g = channel(p.color.g * nodeG),
                           b = channel(p.color.b * nodeB), a = channel(p.color.a * nodeA);
        // Clockwise rotation, like a node's.
        const float radians = p.rotation * DEGREES;
        // The size is folded into the sine and cosine, so the corners are scaled and rotated in
        // one go.
        const float c = std::cos(radians) * p.size, s = std::sin(radians) * p.size;
        for (int k = 0; k < 4; ++k) {
            const Vec2& corner = _corners[k];
            // At 90 degrees and size 10, c is 0 and s is 10, so the corner offset (0.5, 0) goes to
            // (0, −5): the right side turns downwards.
            const float x = p.position.x + corner.x * c + corner.y * s;
            const float y = p.position.y - corner.x * s + corner.y * c;
            V3F_C4B_T2F& v = out[k];
            // The matrix is indexed by column, with the translation in m[3]. Particles lie in the
            // node's plane at z = 0, so the third column is left out.
            v.x = m[0][0] * x + m[1][0] * y + m[3][0];
            v.y = m[0][1] * x + m[1][1] * y + m[3][1];
            v.z = m[0][2] * x + m[1][2] * y + m[3][2];
            v.r = r;
            v.g = g;
            v.b = b;
            v.a = a;
            v.u = _uvs[k].x;
            v.v = _uvs[k].y;
        }
        out += 4;
    }
}

} // namespace eng
