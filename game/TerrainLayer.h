#pragma once
// One endless strip of hills: the foreground or the background layer of a
// run. The layer keeps a polyline of terrain points in its own coordinates,
// appends a hill (two cubic Béziers) whenever its right end comes near the
// view, drops points behind it, decorates each hill from a fixed sprite pool,
// asks the rules which items and obstacles to place, and shows a distance
// marker every 100 m on the background.
//
// It draws its ground as one repeating textured strip whose shader cuts the
// hill profile out of a small data map (surface depth and light per column
// and row); the strip draws a mesh that follows the surface of the map it
// was last given (TerrainStrip). The night's cooler tint of the ground is the
// strip's colour. A worker thread of the layer computes the data map between two
// frames: the main thread holds the layer's mutex for its whole update and
// hands the light inputs over at its end; the worker holds it for its whole
// cycle and releases it only while waiting for the next hand-over. The
// main thread waits at the start of its next update until that cycle is
// done. No other thread touches the layer.
//
// Units: layer coordinates (canvas pixels before the camera transform);
// tile width W = canvas width × 0.25; one metre = canvas width × 0.05.
// Children carry TAG_DECORATION, TAG_OBSTACLE or TAG_ITEM.

#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/base/Ref.h"
#include "engine/base/Types.h"
#include "engine/scene/Node.h"
#include "game/TerrainMath.h"
#include "game/TerrainStrip.h"

namespace eng {
class Sprite;
class Texture2D;
} // namespace eng
namespace kel {
class ShaderEffect;
}

class RunHost;

class TerrainLayer : public eng::Node {
public:
    static constexpr int TAG_DECORATION = 0;
    static constexpr int TAG_OBSTACLE = 1;
    static constexpr int TAG_ITEM = 2;

    // The sprite pools of one layer kind and graphics set: season + "/" +
    // kind → 10 sprites (retained), each with its own program state of the
    // decoration shader.
    struct Pool {
        Pool() = default;
        Pool(const Pool&) = delete;
        Pool& operator=(const Pool&) = delete;
        // Takes each sprite off its layer and releases the sprites and the effect.
        ~Pool();

        std::map<std::string, std::vector<eng::Sprite*>> sprites;
        kel::ShaderEffect* effect = nullptr; // retained
    };
    static std::string poolCacheKey(int gfxSet, bool foreground);
    // Erases the pools of every set and builds both pools of `gfxSet`.
    static void preload(int gfxSet);

    static TerrainLayer* create(RunHost* scene, bool foreground);
    bool init(RunHost* scene, bool foreground);

    void update(float dt) override;
    // Uploads the data map of the last update into its texture (a GL call,
    // made when the canvas is drawn).
    void uploadDataMap();

    float getHeightAtPositionX(float x) const { return terrain::heightAt(_points, x); }
    eng::Vec2 getNormalAtPositionX(float x) const { return terrain::normalAt(_points, x); }
    float getLastPointX() const { return _points.back().x; }
    const std::vector<eng::Vec2>& getPoints() const { return _points; }
    bool isForeground() const { return _foreground; }
    void updatePhysicsBody();

    void onPauseGame();
    void onUnpauseGame();
    void onChangeSeason();

    // The distance marker a structure from `start` to `end` metres shows after
    // the marker `last`: the highest multiple of 100 it spans beyond the
    // start's hundred, when that is above `last`; 0 for none.
    static int distanceMarkerFor(float start, float end, int last);

    // --- Inspection (tests, statistics) -----------------------------------------
    TerrainStrip* getStrip() const { return _strip; }
    int getColumns() const { return _columnsCount; }
    int getRows() const { return _rowsCount; }
    int getLastMarker() const { return _lastMarker; }
    // Seconds the last update waited for the worker's cycle, and the worker's
    // last cycle time (both read on the main thread).
    double getLastWaitSeconds() const { return _lastWaitSeconds; }
    double getLastCycleSeconds();
    // A copy of the data bytes of the worker's last finished cycle.
    std::vector<std::uint8_t> copyDataBytes();

    // Use create().
    TerrainLayer() = default;

protected:
    ~TerrainLayer() override;

private:
    friend class TerrainLayerTestSeam;

    // Layer x to the metres of the run, and back, through the character's
    // place: its x is its passed distance.
    float _convertPositionXToMeters(float x) const;
    float _convertXInMetersToPositionX(float meters) const;
    // The placement function the rules call: an item or animal of `type` on
    // the ground at `meters`.
    void _placeObject(bool obstacle, const std::string& type, float meters);
    // Gives a decoration sprite the frame and tells its shader where the
    // frame lies in its sheet.
    static void _updateAssetSpriteFrame(eng::Sprite* sprite, const std::string& frameName);

    void _appendStructure();
    void _placeDecorations(int sampleCount);
    void _showDistanceMarker(float startMeters, float endMeters);
    eng::Vec2 _markerTarget() const;
    void _transformForCamera();
    void _updateTextureStructureData();
    void _runUpdateTextureDataCycleOnThread();
    void _updateLights();
    float _worldX(float layerX) const;
    float _stripRightWorldX() const;

    RunHost* _scene = nullptr; // the scene, not owned
    bool _foreground = true;
    int _canvasWidth = 0, _canvasHeight = 0;
    float _tileWidth = 0;
    std::vector<eng::Vec2> _points;
    Pool* _pool = nullptr; // owned by the cache
    float _decorationScale = 1;
    bool _firstFrame = true;
    bool _worksThisFrame = true;
    int _lastMarker = 0;

    // Rendering.
    TerrainStrip* _strip = nullptr;
    kel::ShaderEffect* _stripEffect = nullptr; // retained
    float _stripX = 0;
    eng::Texture2D* _dataMap = nullptr; // retained
    bool _uploadPending = false;
    int _columnsCount = 60, _rowsCount = 10, _tilesDown = 2;
    std::vector<std::uint8_t> _uploadBytes; // main thread: the data map rows bottom first

    // Shared with the worker, guarded by _mutex.
    std::mutex _mutex;
    std::condition_variable _signal;
    std::thread _worker;
    std::vector<std::uint8_t> _dataBytes;
    std::vector<terrain::Column> _columns;
    bool _columnsChanged = false;
    bool _workReady = false;
    bool _quit = false;
    terrain::LightInput _light;
    double _cycleSeconds = 0;

    double _lastWaitSeconds = 0;
};
