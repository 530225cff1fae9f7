// Texture files built in code for the texture tests, and the paths of the
// shared samples.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "temp_folder.h"
#include "texture_decode.h"

class QImage;

namespace quarvel::test {

void PutU32(Bytes& b, std::size_t at, std::uint32_t v);
void AppendU32(Bytes& b, std::uint32_t v);
void AppendU16(Bytes& b, std::uint16_t v);

// A BLP1 file: the 156-byte header, the JPEG header (u32 size and bytes) or
// the 256-entry palette, then the mips one after another.
struct Blp1Spec {
  std::uint32_t content = 1;  // 0 JPEG, 1 palette
  std::uint32_t alphaBits = 8;
  std::uint32_t width = 0, height = 0;
  std::uint32_t type = 4;
  std::uint32_t hasMips = 0;
  Bytes jpegHeader;             // content 0
  Bytes palette = Bytes(1024);  // content 1: BGRA entries
  std::vector<Bytes> mips;
};
Bytes BuildBlp1(const Blp1Spec& spec);

// A BLP2 file: the 148-byte header, the palette, then the mips.
struct Blp2Spec {
  std::uint32_t type = 1;
  std::uint8_t encoding = 2, alphaDepth = 0, alphaEncoding = 0, hasMips = 0;
  std::uint32_t width = 0, height = 0;
  Bytes palette = Bytes(1024);
  std::vector<Bytes> mips;
};
Bytes BuildBlp2(const Blp2Spec& spec);

// A DDS file: "DDS ", the 124-byte header, then `data`.
struct DdsSpec {
  std::uint32_t width = 0, height = 0, mipCount = 1;
  const char* fourCc = "DXT1";  // null: uncompressed, with the masks below
  std::uint32_t bitCount = 32, masks[4] = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};
  Bytes data;
};
Bytes BuildDds(const DdsSpec& spec);

// Images of formats that are not textures of the game, each declaring
// 8192 x 8192 or so in a few bytes: a GIF (35 bytes), a BMP (70 bytes), a
// WebP, an ICO and a JPEG, with the name the refusal gives them.
Bytes TinyGif();
Bytes TinyBmp();
struct OtherImage {
  Bytes bytes;
  const char* format;
};
std::vector<OtherImage> ImagesNotRead();
// The image as Qt's writer of `format` ("PNG", "TIFF") writes it.
Bytes QtEncoded(const QImage& image, const char* format);
// A 1 x 1 grey PNG whose header chunk (its CRC made right) declares
// width x height.
Bytes PngDeclaring(std::uint32_t width, std::uint32_t height);

// Byte offsets of the BLP and DDS header fields the damage tests change.
constexpr std::size_t kBlp1Width = 12, kBlp1Height = 16, kBlp1Offsets = 28, kBlp1Sizes = 92;
constexpr std::size_t kBlp2Width = 12, kBlp2Height = 16, kBlp2Offsets = 20, kBlp2Sizes = 84;
constexpr std::size_t kDdsHeight = 12, kDdsWidth = 16;

// CMYK JPEG encoding through libjpeg for BLP1 fixtures: `channels` holds
// 4 (or `components`) bytes a pixel stored as they are, no colour transform.
struct JpegSpec {
  int width = 16, height = 16, components = 4, quality = 100;
  bool progressive = false;
  bool arithmetic = false;
  bool manyScans = false;  // a valid progressive script of 505 scans
};
Bytes EncodeJpeg(const JpegSpec& spec, const Bytes& channels);
// The same image as a tables-only JPEG (ending in EOI) and an abbreviated
// JPEG of the image that relies on those tables.
void EncodeAbbreviatedJpeg(const JpegSpec& spec, const Bytes& channels, Bytes& tables,
                           Bytes& image);
// A plain libjpeg decode of a whole 4-channel JPEG, channels as stored.
Bytes DecodeJpegChannels(const Bytes& jpeg, int& width, int& height);

// A smooth 4-channel test picture: channel 0 grows to the right, 1 down,
// 2 along the diagonal, 3 falls to the right.
Bytes TestChannels(int width, int height, int components = 4);

// Decodes and expects success.
Image DecodeOk(const Bytes& file, const std::string& name = "x.blp", TextureInfo* info = nullptr);
// Decodes and expects failure with a message that contains `words`.
void ExpectDecodeError(const Bytes& file, const std::string& words,
                       const std::string& name = "x.blp");

// The shared sample folders, or a skip of the test when they are absent.
std::filesystem::path TextureSamples();
std::filesystem::path MapSamples();
#define QUARVEL_REQUIRE_DIR(dir)                                                    \
  do {                                                                              \
    if (!std::filesystem::is_directory(dir)) GTEST_SKIP() << (dir) << " is absent"; \
  } while (0)

std::string PixelText(const Image& image, int x, int y);

// A 4 x 4 DXT block decoded from the format's definition (kind 1, 3 or 5),
// 16 RGBA texels in rows, for comparison with the library's decoding.
void ReferenceDxtBlock(const std::uint8_t* block, int kind, std::uint8_t texels[64]);
// Whether two decodings agree within `tolerance` on every channel.
::testing::AssertionResult PixelsNear(const std::uint8_t* a, const std::uint8_t* b, int tolerance);

}  // namespace quarvel::test
