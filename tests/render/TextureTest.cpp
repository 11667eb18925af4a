// Textures: the cache and its placeholder, image decoding and the default
// alpha format, raw data with in-place updates, and the luminance-alpha format.

#include "support/RenderFixture.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>

#include <fstream>

#include "engine/base/Log.h"
#include "engine/render/GLProgram.h"
#include "engine/render/GLProgramState.h"
#include "engine/render/Texture2D.h"
#include "engine/render/TextureCache.h"
#include "engine/scene/Scene.h"
#include "engine/sprite/Sprite.h"

using namespace eng;
using namespace render_test;

namespace {

// Counts overlapping matches, since the search resumes one character after each hit: "aa" occurs
// twice in "aaa". Text without the word gives 0.
std::size_t occurrences(const std::string& text, const std::string& word) {
    std::size_t n = 0;
    for (auto pos = text.find(word); pos != std::string::npos; pos = text.find(word, pos + 1)) ++n;
    return n;
}

// Stretches the texture over the whole frame from the lower left corner, so a pixel read back maps
// to a texel by its share of FRAME. The texture needs a content size above zero in both
// directions, as both scales divide by it.
Sprite* fullScreen(Texture2D* texture) {
    Sprite* s = Sprite::createWithTexture(texture);
    s->setAnchorPoint({0, 0});
    s->setScale(FRAME / texture->getContentSize().width, FRAME / texture->getContentSize().height);
    return s;
}

} // namespace

class TextureCacheTest : public RenderTest {};

TEST_F(TextureCacheTest, CachesByPathUntilRemoved) {
    writePng(dir() + "a.png", 4, 2, [](int, int) { return Color4B(1, 2, 3, 255); });
    TextureCache* cache = TextureCache::getInstance();
    Texture2D* first = cache->addImage("a.png");
    EXPECT_FALSE(cache->isPlaceholder(first));
    EXPECT_EQ(first->getPixelsWide(), 4);
    EXPECT_EQ(first->getPixelsHigh(), 2);
    EXPECT_EQ(first->getContentSize(), Size(4, 2));
    EXPECT_EQ(cache->addImage("a.png"), first);
    EXPECT_EQ(cache->getTextureForKey("a.png"), first);
    // The lookup by key has to come back null after this, and `first` is not used again, because
    // the cache may have held the last reference to it.
    cache->removeTextureForKey("a.png");
    EXPECT_EQ(cache->getTextureForKey("a.png"), nullptr);
    Texture2D* again = cache->addImage("a.png");
    EXPECT_EQ(cache->getTextureForKey("a.png"), again);
    // Removal by pointer has to clear the path's entry just as removal by key does.
    cache->removeTexture(again);
    EXPECT_EQ(cache->getTextureForKey("a.png"), nullptr);
}

TEST_F(TextureCacheTest, MissingOrUndecodableImageGivesAVisiblePlaceholderAndOneMessage) {
    {
        // The inner scope closes the stream, so the bytes are on disk before the cache tries to
        // decode them.
        std::ofstream junk(dir() + "junk_image.png", std::ios::binary);
        junk << "this is not a png";
    }
    for (const std::string name : {"missing_image_q.png", "junk_image.png"}) {
        // Both loads run inside one capture, so a single mention of the name shows that the second
        // failure stays silent.
        SCOPED_TRACE(name);
        ::testing::internal::CaptureStderr();
        Texture2D* a = TextureCache::getInstance()->addImage(name);
        Texture2D* b = TextureCache::getInstance()->addImage(name);
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_TRUE(TextureCache::getInstance()->isPlaceholder(a));
        // The placeholder is one shared texture, so equal pointers here do not mean the path was
        // cached; the lookup by key below tells the two apart.
        EXPECT_EQ(a, b);
        EXPECT_EQ(TextureCache::getInstance()->getTextureForKey(name), nullptr) << "failures are not cached";
        EXPECT_EQ(occurrences(err, name), 1u) << err;
    }
    scene()->addChild(fullScreen(TextureCache::getInstance()->addImage("missing_image_q.png")));
    drawFrame();
    // Magenta and white squares, never black.
    int magenta = 0;
    // Adds one for each exact match along a single row of pixels. Colours blended at the edges of
    // the squares do not count, and the threshold of a quarter leaves room for them.
    for (const Rgba& p : readRect(0, 0, FRAME, 1)) magenta += p == Rgba{255, 0, 255, 255};
    EXPECT_GT(magenta, FRAME / 4);
}

TEST_F(TextureCacheTest, DefaultAlphaFormatDropsAlphaOfImagesWithAlpha) {
    // Red pixels with alpha 0: invisible with alpha, red without.
    writePng(dir() + "clear.png", 2, 2, [](int, int) { return Color4B(255, 0, 0, 0); });
    TextureCache* cache = TextureCache::getInstance();
    Texture2D* withAlpha = cache->addImage("clear.png");
    EXPECT_EQ(withAlpha->getPixelFormat(), Texture2D::PixelFormat::RGBA8888);
    scene()->addChild(fullScreen(withAlpha));
    drawFrame();
    // With alpha 0 the red blends away and the black background stays.
    EXPECT_EQ(readPixel(100, 100), (Rgba{0, 0, 0, 255}));

    // Without this the next addImage would return the RGBA texture already cached under the path,
    // and the new default format would not be applied.
    cache->removeTextureForKey("clear.png");
    // The default format is static state shared by all loads, so it is set just around this one
    // and put back to AUTO before any check can end the test.
    Texture2D::setDefaultAlphaPixelFormat(Texture2D::PixelFormat::RGB888);
    Texture2D* opaque = cache->addImage("clear.png");
    Texture2D::setDefaultAlphaPixelFormat(Texture2D::PixelFormat::AUTO);
    EXPECT_EQ(opaque->getPixelFormat(), Texture2D::PixelFormat::RGB888);
    scene()->removeAllChildren();
    scene()->addChild(fullScreen(opaque));
    drawFrame();
    EXPECT_EQ(readPixel(100, 100), (Rgba{255, 0, 0, 255}));
}

TEST_F(TextureCacheTest, JpegDecodesAsRgb) {
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 16, 16, 24, SDL_PIXELFORMAT_RGB24);
    SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 200, 0));
    ASSERT_EQ(IMG_SaveJPG(surface, (dir() + "green.jpg").c_str(), 95), 0) << IMG_GetError();
    SDL_FreeSurface(surface);
    Texture2D* t = TextureCache::getInstance()->addImage("green.jpg");
    ASSERT_FALSE(TextureCache::getInstance()->isPlaceholder(t));
    EXPECT_EQ(t->getPixelFormat(), Texture2D::PixelFormat::RGB888);
    scene()->addChild(fullScreen(t));
    drawFrame();
    // JPEG is lossy, so even a flat colour may come back a few levels off.
    EXPECT_TRUE(readPixel(128, 128).near({0, 200, 0, 255}, 4)) << readPixel(128, 128);
}

class TextureData : public RenderTest {};

TEST_F(TextureData, RejectsSizesThatDoNotMatchTheBytes) {
    std::vector<std::uint8_t> bytes(4 * 4 * 4);
    RefPtr<Texture2D> t(new Texture2D());
    // Drops the reference that came with `new`, which leaves the RefPtr as the owner that frees
    // the texture at the end of the test.
    t->release();
    setLogEnabled(false);
    // The buffer holds 64 bytes, and 5 × 4 pixels of 4 bytes would need 80.
    EXPECT_FALSE(t->initWithData(bytes.data(), bytes.size(), Texture2D::PixelFormat::RGBA8888, 5, 4));
    EXPECT_FALSE(t->initWithData(bytes.data(), bytes.size(), Texture2D::PixelFormat::RGBA8888, 0, 4));
    EXPECT_FALSE(t->initWithData(bytes.data(), bytes.size(), Texture2D::PixelFormat::RGBA8888, 100000, 1));
    setLogEnabled(true);
    // The same object accepts matching data after three refusals, so a failed call must not leave
    // it unusable.
    EXPECT_TRUE(t->initWithData(bytes.data(), bytes.size(), Texture2D::PixelFormat::RGBA8888, 4, 4));
    // The byte count fits a 4 × 4 region, so the position alone is wrong: columns 2 to 5 of a
    // texture 4 wide.
    EXPECT_FALSE(t->updateWithData(bytes.data(), bytes.size(), 2, 2, 4, 4)) << "region leaves the texture";
    // A 2 × 2 region needs 16 bytes.
    EXPECT_FALSE(t->updateWithData(bytes.data(), 3, 0, 0, 2, 2)) << "too few bytes";
}

TEST_F(TextureData, UpdateReplacesARegionInPlace) {
    std::vector<std::uint8_t> bytes(4 * 4 * 3, 0);
    for (std::size_t i = 0; i < bytes.size(); i += 3) bytes[i] = 255; // red
    RefPtr<Texture2D> t(new Texture2D());
    t->release();
    ASSERT_TRUE(t->initWithData(bytes.data(), bytes.size(), Texture2D::PixelFormat::RGB888, 4, 4));
    // Nearest filtering keeps the border between red and blue sharp; linear filtering would mix
    // the colours around it.
    t->setTexParameters({TEX_NEAREST, TEX_NEAREST, TEX_CLAMP_TO_EDGE, TEX_CLAMP_TO_EDGE});
    scene()->addChild(fullScreen(t));
    drawFrame();
    EXPECT_EQ(readPixel(200, 200), (Rgba{255, 0, 0, 255}));
    // The top-right 2 × 2 texels become blue (top row = high y on screen).
    const std::uint8_t blue[2 * 2 * 3] = {0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 255};
    // The offset is x 2, y 0, with rows counted from the top of the image, while readPixel counts
    // y from the bottom of the frame.
    ASSERT_TRUE(t->updateWithData(blue, sizeof(blue), 2, 0, 2, 2));
    drawFrame();
    EXPECT_EQ(readPixel(200, 200), (Rgba{0, 0, 255, 255}));
    // The top left and bottom right quarters keep their red, so the update touched neither the
    // columns beside the region nor the rows below it.
    EXPECT_EQ(readPixel(50, 200), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(readPixel(200, 50), (Rgba{255, 0, 0, 255}));
}

TEST_F(TextureData, LuminanceAlphaReachesTheShaderAsLuminanceAndAlpha) {
    // Two texels of two bytes each, luminance first: 200 with alpha 100 on the left, 40 with alpha
    // 250 on the right.
    const std::uint8_t la[2 * 1 * 2] = {200, 100, 40, 250};
    RefPtr<Texture2D> t(new Texture2D());
    t->release();
    ASSERT_TRUE(t->initWithData(la, sizeof(la), Texture2D::PixelFormat::LA88, 2, 1));
    t->setTexParameters({TEX_NEAREST, TEX_NEAREST, TEX_CLAMP_TO_EDGE, TEX_CLAMP_TO_EDGE});
    // Writes luminance to red, green copies blue (both luminance), alpha to blue.
    GLProgram* program = GLProgram::createWithFragmentSource(R"(
        precision mediump float;
        varying vec2 v_texCoord;
        uniform sampler2D u_texture;
        void main() {
            vec4 t = texture2D(u_texture, v_texCoord);
            gl_FragColor = vec4(t.r, t.b - t.g, t.a, 1.0);
        })");
    ASSERT_NE(program, nullptr);
    Sprite* s = fullScreen(t);
    s->setGLProgramState(GLProgramState::getOrCreateWithGLProgram(program));
    // The shader's output reaches the frame unblended, so the pixels read back are the sampled
    // values themselves.
    s->setBlendFunc(BlendFunc::DISABLE);
    scene()->addChild(s);
    drawFrame();
    // The left texel gives red 200 and blue 100; green is 0 because the luminance subtracts from
    // itself. One level of tolerance covers rounding in the shader.
    EXPECT_TRUE(readPixel(60, 128).near({200, 0, 100, 255}, 1)) << readPixel(60, 128);
    EXPECT_TRUE(readPixel(190, 128).near({40, 0, 250, 255}, 1)) << readPixel(190, 128);
}
