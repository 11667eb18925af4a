// Encoded pictures: only PNG and JPEG are decoded, recognised by their first
// bytes, and a header claiming more than the bounds is refused before any
// pixel is decoded: the bombs (a tiny SVG of 30000 × 30000, a PNG header of
// 16000 × 16000) cost nothing. The textures' decoder of the asset path keeps
// the same rule.

#include "support/RenderFixture.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/base/Log.h"
#include "engine/render/Image.h"
#include "engine/render/Texture2D.h"

using eng::Image;

namespace {

void appendBigEndian(std::string& bytes, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<char>((value >> shift) & 0xff));
}

std::uint32_t crc32(std::string_view bytes) {
    std::uint32_t crc = 0xffffffffu;
    for (const char c : bytes) {
        crc ^= static_cast<unsigned char>(c);
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

void appendChunk(std::string& png, const std::string& type, const std::string& data) {
    appendBigEndian(png, static_cast<std::uint32_t>(data.size()));
    const std::string body = type + data;
    png += body;
    appendBigEndian(png, crc32(body));
}

// A well-formed PNG of any claimed size (8-bit RGBA) whose one IDAT holds the
// compressed form of a single zero byte: far too little for the picture, so
// a decoder would first allocate the whole picture and then fail.
std::string pngClaiming(std::uint32_t width, std::uint32_t height) {
    std::string png("\x89PNG\r\n\x1a\n", 8);
    std::string header;
    appendBigEndian(header, width);
    appendBigEndian(header, height);
    header += std::string("\x08\x06\0\0\0", 5);
    appendChunk(png, "IHDR", header);
    appendChunk(png, "IDAT", std::string("\x78\x9c\x63\x00\x00\x00\x01\x00\x01", 9));
    appendChunk(png, "IEND", "");
    return png;
}

std::string pngHeader(std::uint32_t width, std::uint32_t height) { return pngClaiming(width, height).substr(0, 33); }

std::string jpegHeader(int width, int height, bool withApp0) {
    std::string bytes("\xff\xd8", 2);
    if (withApp0) bytes += std::string("\xff\xe0\0\x10JFIF\0\x01\x01\0\0\x01\0\x01\0\0", 18);
    bytes += std::string("\xff\xc0\0\x11\x08", 5);
    bytes.push_back(static_cast<char>(height >> 8));
    bytes.push_back(static_cast<char>(height & 0xff));
    bytes.push_back(static_cast<char>(width >> 8));
    bytes.push_back(static_cast<char>(width & 0xff));
    return bytes + std::string(10, '\0');
}

// A JPEG header followed by `scans` starts of scan, each with a byte of data
// (a stuffed 0xFF among them) and a restart marker, then the end of image.
std::string jpegOfScans(int scans) {
    std::string bytes = jpegHeader(64, 64, true);
    for (int i = 0; i < scans; ++i) bytes += std::string("\xff\xda\0\x08\x01\x01\0\0\x3f\0\x12\xff\0\xff\xd0\x34", 16);
    return bytes + "\xff\xd9";
}

const std::string SVG_BOMB =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="30000" height="30000"><rect width="9" height="9"/></svg>)";

// A small picture of w × h whose pixel (x, y) is (10x, 10y, 90, 255), encoded
// by the library's own PNG, JPEG or BMP writer.
std::string encoded(const char* format, int w, int h) {
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
    for (int y = 0; y < h; ++y) {
        auto* row = static_cast<std::uint8_t*>(surface->pixels) + y * surface->pitch;
        for (int x = 0; x < w; ++x) {
            row[x * 4 + 0] = static_cast<std::uint8_t>(10 * x);
            row[x * 4 + 1] = static_cast<std::uint8_t>(10 * y);
            row[x * 4 + 2] = 90;
            row[x * 4 + 3] = 255;
        }
    }
    std::vector<char> buffer(1 << 20);
    SDL_RWops* out = SDL_RWFromMem(buffer.data(), static_cast<int>(buffer.size()));
    const std::string kind(format);
    if (kind == "png") IMG_SavePNG_RW(surface, out, 0);
    else if (kind == "jpg") IMG_SaveJPG_RW(surface, out, 0, 95);
    else SDL_SaveBMP_RW(surface, out, 0);
    const auto size = static_cast<std::size_t>(SDL_RWtell(out));
    SDL_RWclose(out);
    SDL_FreeSurface(surface);
    return std::string(buffer.data(), size);
}

// --- Headers -------------------------------------------------------------------------------------

struct HeaderCase {
    const char* name;
    std::string bytes;
    bool readable;
    Image::Format format;
    int width, height;
};

class Headers : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(Headers, GiveTheFormatAndDimensionsOfPngAndJpegOnly) {
    const auto header = Image::readHeader(GetParam().bytes);
    ASSERT_EQ(header.has_value(), GetParam().readable);
    if (header) {
        EXPECT_EQ(header->format, GetParam().format);
        EXPECT_EQ(header->width, GetParam().width);
        EXPECT_EQ(header->height, GetParam().height);
    }
}

using F = Image::Format;
INSTANTIATE_TEST_SUITE_P(
    Files, Headers,
    ::testing::Values(HeaderCase{"Png", pngHeader(600, 500), true, F::PNG, 600, 500},
                      HeaderCase{"HugePng", pngHeader(100000, 3), true, F::PNG, 100000, 3},
                      HeaderCase{"CutPng", pngHeader(600, 500).substr(0, 20), false, F::PNG, 0, 0},
                      HeaderCase{"PngWithoutIhdrFirst",
                                 std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDX", 16) + std::string(13, 'a'), false,
                                 F::PNG, 0, 0},
                      HeaderCase{"Jpeg", jpegHeader(640, 480, false), true, F::JPEG, 640, 480},
                      HeaderCase{"JpegAfterApp0", jpegHeader(1024, 768, true), true, F::JPEG, 1024, 768},
                      HeaderCase{"JpegWithoutFrame", std::string("\xff\xd8\xff\xda\0\x08", 6) + std::string(8, 'x'),
                                 false, F::JPEG, 0, 0},
                      HeaderCase{"CutJpeg", jpegHeader(640, 480, true).substr(0, 24), false, F::JPEG, 0, 0},
                      HeaderCase{"Svg", SVG_BOMB, false, F::PNG, 0, 0},
                      HeaderCase{"Gif", std::string("GIF89a\x10\0\x10\0", 10), false, F::PNG, 0, 0},
                      HeaderCase{"Bmp", "BM" + std::string(60, '\0'), false, F::PNG, 0, 0},
                      HeaderCase{"Text", "this is not a picture", false, F::PNG, 0, 0},
                      HeaderCase{"Empty", "", false, F::PNG, 0, 0}),
    [](const auto& c) { return std::string(c.param.name); });

// --- Decoding ------------------------------------------------------------------------------------

class ImageDecoding : public render_test::RenderTest {};

TEST_F(ImageDecoding, PngAndJpegDecodeToRgbaRowsFromTheTop) {
    for (const char* format : {"png", "jpg"}) {
        Image::Refusal refusal = Image::Refusal::TOO_LARGE;
        const auto picture = Image::decodeBounded(encoded(format, 12, 7), 12, 7, &refusal);
        ASSERT_TRUE(picture) << format;
        EXPECT_EQ(refusal, Image::Refusal::NONE);
        EXPECT_EQ(picture->width, 12);
        EXPECT_EQ(picture->height, 7);
        ASSERT_EQ(picture->rgba.size(), 12u * 7u * 4u);
        const std::size_t at = (6 * 12 + 11) * 4; // (11, 6)
        const int tolerance = std::string(format) == "jpg" ? 12 : 0;
        EXPECT_NEAR(picture->rgba[at + 0], 110, tolerance) << format;
        EXPECT_NEAR(picture->rgba[at + 1], 60, tolerance) << format;
        EXPECT_NEAR(picture->rgba[at + 2], 90, tolerance) << format;
        EXPECT_EQ(picture->rgba[at + 3], 255) << format;
    }
}

struct RefusalCase {
    const char* name;
    std::string bytes;
    int maxWidth, maxHeight;
    Image::Refusal refusal;
};

class Refusals : public render_test::RenderTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(Refusals, AreMadeBeforeDecodingWhereTheHeaderTellsEnough) {
    Image::Refusal refusal = Image::Refusal::NONE;
    EXPECT_FALSE(Image::decodeBounded(GetParam().bytes, GetParam().maxWidth, GetParam().maxHeight, &refusal));
    EXPECT_EQ(refusal, GetParam().refusal);
}

using R = Image::Refusal;
INSTANTIATE_TEST_SUITE_P(
    Bombs, Refusals,
    ::testing::Values(
        // A decoder would allocate 1 GB for it before finding the data short.
        RefusalCase{"PngClaiming16000Square", pngClaiming(16000, 16000), 4096, 4096, R::TOO_LARGE},
        RefusalCase{"PngOneBeyondTheWidth", pngClaiming(2049, 10), 2048, 2048, R::TOO_LARGE},
        RefusalCase{"PngOneBeyondTheHeight", pngClaiming(10, 2049), 2048, 2048, R::TOO_LARGE},
        RefusalCase{"PngOfNoPixels", pngClaiming(0, 10), 2048, 2048, R::TOO_LARGE},
        RefusalCase{"JpegClaiming16000Square", jpegHeader(16000, 16000, true), 4096, 4096, R::TOO_LARGE},
        // Each scan costs decoding time over the whole picture: a minute for
        // 2 MB of them. At the limit the decoder runs (and finds no tables).
        RefusalCase{"JpegOfOneScanTooMany", jpegOfScans(Image::MAX_JPEG_SCANS + 1), 2048, 2048, R::TOO_MANY_SCANS},
        RefusalCase{"JpegOfScansUpToTheLimit", jpegOfScans(Image::MAX_JPEG_SCANS), 2048, 2048, R::UNDECODABLE},
        // Within the bounds the decoder runs and finds the data short.
        RefusalCase{"PngWithTooLittleData", pngClaiming(64, 64), 2048, 2048, R::UNDECODABLE},
        // 122 bytes that the library's SVG loader would render at 3.6 GB.
        RefusalCase{"Svg30000Square", SVG_BOMB, 100000, 100000, R::NOT_PNG_OR_JPEG},
        RefusalCase{"Bmp", encoded("bmp", 4, 4), 2048, 2048, R::NOT_PNG_OR_JPEG},
        RefusalCase{"Xpm", "/* XPM */\nstatic char *x[] = {\"2 2 1 1\", \". c #ff0000\", \"..\", \"..\"};\n", 2048,
                    2048, R::NOT_PNG_OR_JPEG},
        RefusalCase{"Empty", "", 2048, 2048, R::NOT_PNG_OR_JPEG}),
    [](const auto& c) { return std::string(c.param.name); });

TEST_F(ImageDecoding, APictureExactlyAtTheBoundsIsDecoded) {
    EXPECT_TRUE(Image::decodeBounded(encoded("png", 9, 5), 9, 5));
    EXPECT_FALSE(Image::decodeBounded(encoded("png", 9, 5), 8, 5));
    EXPECT_FALSE(Image::decodeBounded(encoded("png", 9, 5), 9, 4));
}

// The textures' decoder, which the asset path uses: what the library knows
// besides PNG and JPEG is not an image to it.
TEST_F(ImageDecoding, TexturesDecodeOnlyPngAndJpeg) {
    const std::string svg = SVG_BOMB, bmp = encoded("bmp", 4, 4), png = encoded("png", 4, 4);
    eng::Texture2D::PixelFormat format = eng::Texture2D::PixelFormat::AUTO;
    std::vector<std::uint8_t> pixels;
    int width = 0, height = 0;
    eng::setLogEnabled(false);
    for (const std::string* refused : {&svg, &bmp}) {
        EXPECT_FALSE(eng::Texture2D::decodeImage(reinterpret_cast<const std::uint8_t*>(refused->data()),
                                                 refused->size(), "refused", format, pixels, width, height));
    }
    eng::setLogEnabled(true);
    ASSERT_TRUE(eng::Texture2D::decodeImage(reinterpret_cast<const std::uint8_t*>(png.data()), png.size(), "png",
                                            format, pixels, width, height));
    EXPECT_EQ(width, 4);
    EXPECT_EQ(height, 4);
}

} // namespace
