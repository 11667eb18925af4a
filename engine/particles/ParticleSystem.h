#pragma once
// A particle system node: emits, moves and draws particles as its
// ParticleDescription says.
//
// Space: particles live in the system's own space. They are born around its
// origin (± the position variance), move there (gravity included), and move,
// turn and scale with the node, so a system under a scaled container scales
// as a whole.
//
// Time: emission and motion run in update(), scheduled on the node's own
// scheduler when it enters a running scene (set the scheduler before adding
// the node). Emission lasts the description's duration (negative: forever),
// rate × duration particles in all whatever the frame times, never more
// than maxParticles alive. Particles born in a step show their birth state
// in it. Randomness comes from the engine's random engine, so a seeded run
// repeats.
//
// Self-removal: when a finite duration is over and every particle has died,
// the system removes itself from its parent (with cleanup) at the end of
// that update. Systems that emit forever, and empty ones, never do.
//
// Drawing: every particle is one quad of the texture (one batch for the whole
// system); its colour is the particle's times the node's displayed colour
// and opacity; additive descriptions blend additively.
//
// Failure: a missing or malformed description gives one message naming the
// file (or the name given for a dictionary) and an empty system, which emits
// nothing and stays. A missing texture shows the texture cache's placeholder.
// Ownership as for nodes; the system retains its texture. Main thread only.

#include <string>
#include <vector>

#include "engine/base/Value.h"
#include "engine/particles/ParticleDescription.h"
#include "engine/render/Renderer.h"
#include "engine/scene/Node.h"

namespace eng {

class SpriteFrame;
class Texture2D;

class ParticleSystem : public Node {
public:
    // Reads the plist description through FileUtils. Never null.
    static ParticleSystem* create(const std::string& plistFile);
    // From an already read description (a cached value map); `name` stands
    // for it in messages. Never null.
    static ParticleSystem* createWithDictionary(const ValueMap& description,
                                                const std::string& name = "particle description");
    static ParticleSystem* createWithDescription(const ParticleDescription& description);
    bool initWithDescription(const ParticleDescription& description);
    // An empty system.
    bool init() override;

    // The description as set up, with the run-time changes below.
    const ParticleDescription& getDescription() const { return _d; }
    // False for a system made from a missing or malformed description.
    bool isValid() const { return _valid; }

    // --- Run-time changes (they apply to particles born from then on) ----------------------
    void setPositionVariance(const Vec2& variance) { _d.positionVariance = variance; }
    const Vec2& getPositionVariance() const { return _d.positionVariance; }
    void setStartColor(const Color4F& color) { _d.startColor = color; }
    const Color4F& getStartColor() const { return _d.startColor; }
    void setStartColorVariance(const Color4F& variance) { _d.startColorVariance = variance; }
    void setEndColor(const Color4F& color) { _d.endColor = color; }
    const Color4F& getEndColor() const { return _d.endColor; }
    void setEndColorVariance(const Color4F& variance) { _d.endColorVariance = variance; }
    // The whole texture (retained); null: the soft white dot. Applies to
    // every particle at once.
    void setTexture(Texture2D* texture);
    // As the description's "texture": a frame name, else an image file, ""
    // the dot.
    void setTextureName(const std::string& name);
    // The texture drawn (the dot is made on first use).
    Texture2D* getTexture() const;

    // --- State ------------------------------------------------------------------------------
    // A live particle, in the system's space.
    struct Particle {
        Vec2 position, velocity;       // pixels, pixels per second
        Color4F color, deltaColor;     // deltas per second
        float size, deltaSize;         // pixels, per second
        float rotation, deltaRotation; // degrees clockwise, per second
        float radialAccel, tangentialAccel;
        float timeToLive; // seconds left
    };
    const std::vector<Particle>& getParticles() const { return _particles; }
    std::size_t getParticleCount() const { return _particles.size(); }
    // True while emission lasts.
    bool isActive() const { return _active; }
    float getElapsed() const { return _elapsed; }

    // --- Node ---------------------------------------------------------------------------------
    void onEnter() override;
    void update(float dt) override;
    void draw(Renderer& renderer, const Mat4& transform, std::uint32_t flags) override;

    // The shared soft white dot of descriptions without a texture.
    static Texture2D* getDefaultTexture();

    ParticleSystem() = default;

protected:
    ~ParticleSystem() override;

private:
    void _emit(std::size_t count);
    void _setImage(Texture2D* texture, SpriteFrame* frame);

    ParticleDescription _d;
    bool _valid = false;
    bool _active = false;
    float _elapsed = 0;
    float _emitCounter = 0;
    std::vector<Particle> _particles;

    RefPtr<Texture2D> _texture; // null: the default dot
    // The image's corners for size 1 (the longer side), centred, and uvs:
    // bottom-left, bottom-right, top-left, top-right.
    Vec2 _corners[4]{};
    Vec2 _uvs[4]{};
};

} // namespace eng
