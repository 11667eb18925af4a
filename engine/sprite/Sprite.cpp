/*
 * Turns a texture, a rectangle of it or a sprite frame into one textured quad, or several smaller
 * ones, for the renderer. Changes to the texture, rectangle, offset, flips or fitting only mark
 * the quad dirty; draw and the two quad getters rebuild it on demand. A rebuild sets positions,
 * then texture coordinates, then the fitted pieces, which are interpolated from the finished quad.
 * draw adds colour, opacity, blend and the node's transform at the end, so changing those needs no
 * rebuild.
 */
#include "engine/sprite/Sprite.h"

#include <algorithm>
#include <cmath>
#include <tuple>
#include <utility>

#include "engine/base/Log.h"
#include "engine/render/Texture2D.h"
#include "engine/render/TextureCache.h"
#include "engine/sprite/SpriteFrame.h"
#include "engine/sprite/SpriteFrameCache.h"

namespace eng {

Sprite* Sprite::create() { return createAutoreleased<Sprite>(); }
Sprite* Sprite::create(const std::string& file) { return createAutoreleased<Sprite>(file); }
Sprite* Sprite::createWithTexture(Texture2D* texture) { return createAutoreleased<Sprite>(texture); }
Sprite* Sprite::createWithTexture(Texture2D* texture, const Rect& rect, bool rotated) {
    return createAutoreleased<Sprite>(texture, rect, rotated);
}
Sprite* Sprite::createWithSpriteFrame(SpriteFrame* frame) { return createAutoreleased<Sprite>(frame); }

// Goes through its own init because init with a string takes an image path, not a frame name. On
// failure the new sprite is released here and the caller gets null.
Sprite* Sprite::createWithSpriteFrameName(const std::string& name) {
    auto* sprite = new Sprite();
    if (sprite->initWithSpriteFrameName(name)) {
        sprite->autorelease();
        return sprite;
    }
    sprite->release();
    return nullptr;
}

Sprite::~Sprite() {
    if (_texture) _texture->release();
    if (_frame) _frame->release();
}

bool Sprite::init() {
    if (!Node::init()) return false;
    setAnchorPoint(Vec2(0.5f, 0.5f));
    _updateBlend();
    return true;
}

bool Sprite::init(const std::string& file) {
    if (!init()) return false;
    // The result is used without a null test: a missing image is expected to come back as the
    // placeholder texture.
    Texture2D* texture = TextureCache::getInstance()->addImage(file);
    _setTextureNoRect(texture);
    setTextureRect(Rect(0, 0, texture->getContentSize().width, texture->getContentSize().height));
    return true;
}

bool Sprite::init(Texture2D* texture) {
    // Tested before the delegation, since the content size is read to build the rectangle.
    if (!texture) return false;
    return init(texture, Rect(0, 0, texture->getContentSize().width, texture->getContentSize().height));
}

bool Sprite::init(Texture2D* texture, const Rect& rect, bool rotated) {
    if (!texture || !init()) return false;
    _setTextureNoRect(texture);
    setTextureRect(rect, rotated, rect.size);
    return true;
}

bool Sprite::init(SpriteFrame* frame) {
    if (!frame || !init()) return false;
    setSpriteFrame(frame);
    return true;
}

// An unknown name still succeeds, because setSpriteFrame then shows the placeholder; only a
// failing init() gives false.
bool Sprite::initWithSpriteFrameName(const std::string& name) {
    if (!init()) return false;
    setSpriteFrame(name);
    return true;
}

// --- Texture and rectangle -----------------------------------------------------------------

void Sprite::_setTextureNoRect(Texture2D* texture) {
    if (texture == _texture) return;
    if (texture) texture->retain();
    if (_texture) _texture->release();
    _texture = texture;
    _updateBlend();
    _quadDirty = true;
}

void Sprite::setTexture(Texture2D* texture) {
    const bool hadTexture = _texture != nullptr;
    _setTextureNoRect(texture);
    // The rectangle must be empty too: one set before the first texture is kept, and so is the old
    // one when the texture is set to null and later to another. An empty sprite given a 64 × 32
    // texture gets the rectangle (0, 0, 64, 32).
    if (texture && !hadTexture && _rect.size.width == 0 && _rect.size.height == 0) {
        setTextureRect(Rect(0, 0, texture->getContentSize().width, texture->getContentSize().height));
    }
}

void Sprite::setTexture(const std::string& file) { setTexture(TextureCache::getInstance()->addImage(file)); }

void Sprite::_updateBlend() {
    // A blend chosen through setBlendFunc outlives later texture changes; until then the blend
    // follows the texture's alpha format.
    if (_blendSet) return;
    _blend = _texture && _texture->hasPremultipliedAlpha() ? BlendFunc::ALPHA_PREMULTIPLIED
                                                           : BlendFunc::ALPHA_NON_PREMULTIPLIED;
}

void Sprite::setTextureRect(const Rect& rect) { setTextureRect(rect, false, rect.size); }

void Sprite::setTextureRect(const Rect& rect, bool rotated, const Size& untrimmedSize) {
    _rect = rect;
    _rectRotated = rotated;
    _quadSize = rect.size;
    // Centres the trimmed quad in the untrimmed box: 40 × 20 inside 100 × 60 starts at (30, 20).
    // setSpriteFrame then shifts it by the frame's own offset.
    _unflippedOffset =
        Vec2((untrimmedSize.width - rect.size.width) * 0.5f, (untrimmedSize.height - rect.size.height) * 0.5f);
    // Calls the base method directly, so an override of setContentSize in a derived class does not
    // run here.
    Node::setContentSize(untrimmedSize);
    _quadDirty = true;
}

// Resizes only the box: the quad keeps its size and offset, so the image is not stretched. The
// rebuild is needed because flips mirror within the box; a quad 40 wide at offset 30 flips to x =
// 30 in a box 100 wide, but to x = 50 in one 120 wide.
void Sprite::setContentSize(const Size& size) {
    Node::setContentSize(size);
    _quadDirty = true;
}

void Sprite::setSpriteFrame(SpriteFrame* frame) {
    if (!frame) return;
    // Retained before the old frame is released, so that setting the current frame again cannot
    // destroy it in between.
    frame->retain();
    if (_frame) _frame->release();
    _frame = frame;
    _setTextureNoRect(frame->getTexture());
    const Size& original = frame->getOriginalSize();
    setTextureRect(frame->getRect(), frame->isRotated(), original);
    // Has to follow setTextureRect, which overwrites the offset with the centred one. With 30 from
    // centring and a frame offset of 5, the quad starts at x = 35.
    _unflippedOffset += frame->getOffset();
}

void Sprite::setSpriteFrame(const std::string& name) {
    SpriteFrame* frame = SpriteFrameCache::getInstance()->getSpriteFrameByName(name);
    if (frame) {
        setSpriteFrame(frame);
        return;
    }
    logOnce(name, "missing sprite frame, showing a placeholder");
    Texture2D* placeholder = TextureCache::getInstance()->getPlaceholderTexture();
    // The placeholder comes from no frame, so the previous one is let go.
    if (_frame) {
        _frame->release();
        _frame = nullptr;
    }
    _setTextureNoRect(placeholder);
    setTextureRect(Rect(0, 0, placeholder->getContentSize().width, placeholder->getContentSize().height));
}

// Undoes the arithmetic of setSpriteFrame: taking the centred position away from the stored offset
// leaves the trim offset, as in 35 - (100 - 40) / 2 = 5. Each call makes a new frame from the
// current state instead of returning _frame, so later changes to the rectangle or content size
// show in it.
SpriteFrame* Sprite::getSpriteFrame() const {
    if (!_texture) return nullptr;
    const Vec2 trimOffset = _unflippedOffset - Vec2((_contentSize.width - _rect.size.width) * 0.5f,
                                                    (_contentSize.height - _rect.size.height) * 0.5f);
    return SpriteFrame::createWithTexture(_texture, _rect, _rectRotated, trimOffset, _contentSize);
}

// Compares texture and rectangle, not pointers, so a different frame object over the same area
// counts as displayed. Rotation, offset and untrimmed size are not compared.
bool Sprite::isFrameDisplayed(SpriteFrame* frame) const {
    return frame && frame->getTexture() == _texture && frame->getRect() == _rect;
}

void Sprite::setFlippedX(bool flipped) {
    if (_flippedX == flipped) return;
    _flippedX = flipped;
    _quadDirty = true;
}

void Sprite::setFlippedY(bool flipped) {
    if (_flippedY == flipped) return;
    _flippedY = flipped;
    _quadDirty = true;
}

// --- Drawing -------------------------------------------------------------------------------

void Sprite::_updateQuad() {
    _quadDirty = false;
    // Positions: the trimmed quad inside the untrimmed box, mirrored by flips.
    float x0 = _unflippedOffset.x, y0 = _unflippedOffset.y;
    // The gap on the left becomes the gap on the right: in a box 100 wide, a quad 40 wide at 35
    // moves to 100 - 75 = 25, which leaves 35 on its right.
    if (_flippedX) x0 = _contentSize.width - (x0 + _quadSize.width);
    if (_flippedY) y0 = _contentSize.height - (y0 + _quadSize.height);
    const float x1 = x0 + _quadSize.width, y1 = y0 + _quadSize.height;
    _quad[0].x = x0;
    _quad[0].y = y0;
    _quad[1].x = x1;
    _quad[1].y = y0;
    _quad[2].x = x0;
    _quad[2].y = y1;
    _quad[3].x = x1;
    _quad[3].y = y1;
    for (auto& v : _quad) v.z = 0;

    // Texture coordinates: v = 0 is the top row of the texture.
    const float tw = _texture ? static_cast<float>(_texture->getPixelsWide()) : 1;
    // Without a texture the divisors are 1, which avoids a null access and a division by zero.
    const float th = _texture ? static_cast<float>(_texture->getPixelsHigh()) : 1;
    Vec2 uv[4]; // bl, br, tl, tr of the image as shown
    sheetTexCoords(_rect, _rectRotated, tw, th, uv);
    // Mirroring swaps texture coordinates, not positions: corner 0 stays the bottom left one,
    // which draw relies on when it takes the width and height from corners 0, 1 and 2.
    if (_flippedX) {
        std::swap(uv[0], uv[1]);
        std::swap(uv[2], uv[3]);
    }
    if (_flippedY) {
        std::swap(uv[0], uv[2]);
        std::swap(uv[1], uv[3]);
    }
    for (int i = 0; i < 4; ++i) {
        _quad[i].u = uv[i].x;
        _quad[i].v = uv[i].y;
    }
    // Comes last because it reads the positions and texture coordinates written above.
    _fitPieces();
}

// Colours are not filled in here; draw puts them into the vertices it queues. The array belongs to
// the sprite and is overwritten by the next rebuild.
const V3F_C4B_T2F* Sprite::getLocalQuad() {
    if (_quadDirty) _updateQuad();
    return _quad;
}

void Sprite::setFitted(bool fitted) {
    if (fitted == _fitted) return;
    _fitted = fitted;
    _quadDirty = true;
}

const std::vector<V3F_C4B_T2F>& Sprite::getFittedQuads() {
    if (_quadDirty) _updateQuad();
    // Static, because the function returns a reference that must outlive the call.
    static const std::vector<V3F_C4B_T2F> NONE;
    return _piecesShown ? _pieces : NONE;
}

// Scans the frame in cells of FIT_COLUMN × FIT_ROW texels, gathers the cells that are not clear
// into rectangles and turns each into four corners. Every early return leaves _piecesShown false,
// so the whole quad is drawn.
void Sprite::_fitPieces() {
    _pieces.clear();
    _piecesShown = false;
    if (!_fitted || !_texture || _rectRotated) return;
    // The frame's texels, origin top left.
    const int fx = static_cast<int>(std::lround(_rect.origin.x)), fy = static_cast<int>(std::lround(_rect.origin.y));
    const int fw = static_cast<int>(std::lround(_rect.size.width)),
              fh = static_cast<int>(std::lround(_rect.size.height));
    // Needs at least two columns and two rows, so a 40 × 31 frame is refused, and whole-texel
    // edges, since the scan and the fractions below work on integers.
    if (fw < 2 * FIT_COLUMN || fh < 2 * FIT_ROW || fw != _rect.size.width || fh != _rect.size.height ||
        fx != _rect.origin.x || fy != _rect.origin.y) {
        return;
    }
    // Rectangles in texels of the frame (x0, y0, x1, y1): per row, the runs
    // of columns that are not clear.
    struct Piece {
        int x0, y0, x1, y1;
    };
    std::vector<Piece> pieces;
    long long area = 0;
    for (int y0 = 0; y0 < fh; y0 += FIT_ROW) {
        const int y1 = std::min(fh, y0 + FIT_ROW);
        int runStart = -1;
        // Runs one step past the last column, where the end counts as clear and closes a run that
        // reaches the right edge. With fw = 40 the steps are 0, 16, 32 and 48: the cell at 32 is 8
        // wide, and at 48 the run closes at min(40, 48) = 40. The texture is not asked about that
        // last step.
        for (int x0 = 0;; x0 += FIT_COLUMN) {
            const bool end = x0 >= fw;
            const bool clear = end || _texture->isClear(fx + x0, fy + y0, std::min(FIT_COLUMN, fw - x0), y1 - y0);
            if (!clear && runStart < 0) runStart = x0;
            if (clear && runStart >= 0) {
                const int x1 = std::min(fw, x0);
                // Sums the texels that would still be drawn. In a 64 × 64 frame of 16 cells, 14
                // filled cells (3584 texels) pass the limit of nine tenths below, while 15 (3840)
                // fall back to the whole quad.
                area += static_cast<long long>(x1 - runStart) * (y1 - y0);
                // The same run in the row above grows down instead.
                auto above = std::find_if(pieces.begin(), pieces.end(),
                                          [&](const Piece& p) { return p.x0 == runStart && p.x1 == x1 && p.y1 == y0; });
                // Only a piece with the same columns that ends exactly at this row is extended:
                // columns 16 to 48 filled in rows 0 to 16 and 16 to 32 make one piece 32 high.
                // After a clear row a new piece begins.
                if (above != pieces.end()) above->y1 = y1;
                else pieces.push_back({runStart, y0, x1, y1});
                runStart = -1;
            }
            if (end) break;
        }
    }
    // Each piece's edges cost the rasteriser blocks shaded twice: worth it
    // only for a tenth or more left out.
    if (area * 10 > static_cast<long long>(fw) * fh * 9) return;
    // Each piece's corners: its place in the quad (fractions across and up
    // in node space, flips undone) and the texture coordinates there,
    // interpolated from the quad's corners.
    const V3F_C4B_T2F &bl = _quad[0], &br = _quad[1], &tl = _quad[2], &tr = _quad[3];
    // Exact at both ends, so that the pieces' outer edges are the quad's.
    auto lerp = [](float a, float b, float t) { return t == 0 ? a : t == 1 ? b : a + (b - a) * t; };
    auto corner = [&](float across, float up) {
        V3F_C4B_T2F v{};
        // One edge is enough for each position because the quad is an upright rectangle in node
        // space; texture coordinates are blended from all four corners.
        v.x = lerp(bl.x, br.x, across);
        v.y = lerp(bl.y, tl.y, up);
        v.z = 0;
        v.u = lerp(lerp(bl.u, br.u, across), lerp(tl.u, tr.u, across), up);
        v.v = lerp(lerp(bl.v, br.v, across), lerp(tl.v, tr.v, across), up);
        return v;
    };
    for (const Piece& p : pieces) {
        float a0 = static_cast<float>(p.x0) / static_cast<float>(fw),
              a1 = static_cast<float>(p.x1) / static_cast<float>(fw);
        // Texel rows run down, node space up.
        float u0 = 1 - static_cast<float>(p.y1) / static_cast<float>(fh),
              u1 = 1 - static_cast<float>(p.y0) / static_cast<float>(fh);
        if (p.x1 == fw) a1 = 1;
        if (p.y0 == 0) u1 = 1;
        // In a flipped quad the image's left part lies on the right, so the span is mirrored and
        // its ends change places: 0.25 to 0.5 becomes 0.5 to 0.75. The pair is computed from the
        // old values before either is assigned.
        if (_flippedX) std::tie(a0, a1) = std::make_pair(1 - a1, 1 - a0);
        if (_flippedY) std::tie(u0, u1) = std::make_pair(1 - u1, 1 - u0);
        // Same corner order as _quad, four entries a piece; _drawPieces counts on both.
        _pieces.push_back(corner(a0, u0));
        _pieces.push_back(corner(a1, u0));
        _pieces.push_back(corner(a0, u1));
        _pieces.push_back(corner(a1, u1));
    }
    // Also reached when every cell is clear: _pieces is then empty and _drawPieces queues nothing.
    _piecesShown = true;
}

void Sprite::draw(Renderer& renderer, const Mat4& m, std::uint32_t) {
    if (_quadSize.width == 0 || _quadSize.height == 0) return;
    // Must precede the test of _piecesShown below, which the rebuild sets.
    if (_quadDirty) _updateQuad();
    std::uint8_t r = _displayedColor.r, g = _displayedColor.g, b = _displayedColor.b;
    const std::uint8_t a = _displayedOpacity;
    // At opacity 0 the default shader's alpha is 0 everywhere, which such a
    // blend leaves as it is: nothing to draw (faded-out and cross-faded
    // sprites).
    if (a == 0 && !_glProgramState && _keepsUnderClear()) return;
    // Premultiplied texels already contain their alpha, so the colour has to be scaled by the
    // opacity as well: 200 at opacity 128 becomes 200 * 128 / 255 = 100. At 255 the scaling would
    // change nothing.
    if (a != 255 && _texture && _texture->hasPremultipliedAlpha()) {
        r = static_cast<std::uint8_t>(r * a / 255);
        g = static_cast<std::uint8_t>(g * a / 255);
        b = static_cast<std::uint8_t>(b * a / 255);
    }
    // The default shader shows a texture without alpha at full opacity as it
    // is: such a quad is drawn without blending.
    const bool opaque = !_blendSet && a == 255 && !_glProgramState && _texture && !_texture->hasAlpha();
    // Pieces only with a blend that keeps what lies under alpha 0, drawn
    // unrotated; tested only for a sprite that has pieces, as most have none.
    if (_piecesShown && !opaque && _keepsUnderClear() && m[0][1] == 0 && m[1][0] == 0) {
        // The colour passed on already includes any premultiplication, so the pieces match what
        // the whole quad would show.
        _drawPieces(renderer, m, Color4B(r, g, b, a));
        return;
    }
    V3F_C4B_T2F* out = renderer.allocateQuads(
        _globalZOrder, RenderState{_texture, _glProgramState, opaque ? BlendFunc::DISABLE : _blend}, 1);
    // The quad is a rectangle in node space: its first corner and two edges
    // place all four corners.
    const float x0 = _quad[0].x, y0 = _quad[0].y, w = _quad[1].x - x0, h = _quad[2].y - y0;
    // The matrix is indexed column first, with the translation in m[3]; the z column is left out
    // because local z is 0. With scale 2 and translation (10, 5), the corner (3, 4) lands on (16,
    // 13).
    const float ox = m[0][0] * x0 + m[1][0] * y0 + m[3][0];
    const float oy = m[0][1] * x0 + m[1][1] * y0 + m[3][1];
    const float oz = m[0][2] * x0 + m[1][2] * y0 + m[3][2];
    // Edges are directions, so they take no translation. The last corner below is the first plus
    // both edges.
    const float ux = m[0][0] * w, uy = m[0][1] * w, uz = m[0][2] * w;
    const float vx = m[1][0] * h, vy = m[1][1] * h, vz = m[1][2] * h;
    auto corner = [&](V3F_C4B_T2F& v, float x, float y, float z, const V3F_C4B_T2F& local) {
        v.x = x;
        v.y = y;
        v.z = z;
        v.r = r;
        v.g = g;
        v.b = b;
        v.a = a;
        v.u = local.u;
        v.v = local.v;
    };
    corner(out[0], ox, oy, oz, _quad[0]);
    corner(out[1], ox + ux, oy + uy, oz + uz, _quad[1]);
    corner(out[2], ox + vx, oy + vy, oz + vz, _quad[2]);
    corner(out[3], ox + ux + vx, oy + uy + vy, oz + uz + vz, _quad[3]);
}

void Sprite::_drawPieces(Renderer& renderer, const Mat4& m, const Color4B& color) {
    const std::size_t n = _pieces.size() / 4;
    if (n == 0) return;
    // Worked out here and copied in: a second inlined allocateQuads in this
    // file would keep the compiler from inlining the one in draw, which
    // every sprite takes.
    static std::vector<V3F_C4B_T2F> drawn;
    // The buffer is shared by all sprites and keeps its capacity between calls, so this must not
    // run on two threads at once.
    drawn.resize(_pieces.size());
    for (std::size_t i = 0; i < _pieces.size(); ++i) {
        const V3F_C4B_T2F& local = _pieces[i];
        V3F_C4B_T2F& v = drawn[i];
        v.x = m[0][0] * local.x + m[1][0] * local.y + m[3][0];
        v.y = m[0][1] * local.x + m[1][1] * local.y + m[3][1];
        v.z = m[0][2] * local.x + m[1][2] * local.y + m[3][2];
        v.r = color.r;
        v.g = color.g;
        v.b = color.b;
        v.a = color.a;
        v.u = local.u;
        v.v = local.v;
    }
    // Uses _blend as it is, since draw sends opaque sprites down the other path.
    renderer.addQuads(_globalZOrder, RenderState{_texture, _glProgramState, _blend}, drawn.data(), n);
}

} // namespace eng
