// DXT blocks built by hand, decoded through DDS and BLP2, compared with a
// decoding from the format's definition; DDS's uncompressed layouts and
// the encodings it names as unsupported.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "texture_fixtures.h"

namespace quarvel::test {
namespace {

Bytes U16s(std::initializer_list<int> values) {
  Bytes b;
  for (int v : values) AppendU16(b, static_cast<std::uint16_t>(v));
  return b;
}

// Colour blocks: 565 end points and 2-bit indices. The first has c0 > c1
// (four colours), the second c0 <= c1 (three colours and, in DXT1,
// transparent black for index 3).
Bytes ColourBlock(int c0, int c1, std::uint32_t indices) {
  Bytes b = U16s({c0, c1});
  AppendU32(b, indices);
  return b;
}
const Bytes kFourColours = ColourBlock(0xF800 | 0x07E0 / 2, 0x001F, 0xE4E4E4E4);
const Bytes kThreeColours = ColourBlock(0x0410, 0xFFE0, 0x1BC6F00F);

// DXT3 alpha: 4 bits a texel, the nibbles 0 to 15 in order.
Bytes Dxt3Alpha() {
  Bytes b;
  for (int i = 0; i < 8; ++i) b.push_back(static_cast<std::uint8_t>((2 * i) | (2 * i + 1) << 4));
  return b;
}
// DXT5 alpha: two end points and 3-bit indices 0..7 twice over.
Bytes Dxt5Alpha(int a0, int a1) {
  Bytes b{static_cast<std::uint8_t>(a0), static_cast<std::uint8_t>(a1)};
  std::uint64_t bits = 0;
  for (int t = 0; t < 16; ++t) bits |= static_cast<std::uint64_t>(t % 8) << (3 * t);
  for (int i = 0; i < 6; ++i) b.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
  return b;
}

// The four blocks of a 2 x 2 block image, row by row.
Bytes Blocks(int kind) {
  Bytes out;
  auto add = [&](const Bytes& b) { out.insert(out.end(), b.begin(), b.end()); };
  for (int i = 0; i < 4; ++i) {
    const Bytes& colour = i % 2 ? kThreeColours : kFourColours;
    if (kind == 3) add(Dxt3Alpha());
    if (kind == 5) add(i < 2 ? Dxt5Alpha(240, 16) : Dxt5Alpha(16, 240));
    add(colour);
  }
  return out;
}

// Every pixel of a width x height image (at most 8 x 8) against the
// reference decoding of the block it lies in.
void ExpectBlocks(const Image& image, const Bytes& blocks, int kind, int width, int height,
                  bool opaque) {
  ASSERT_EQ(image.width, width);
  ASSERT_EQ(image.height, height);
  const std::size_t blockBytes = kind == 1 ? 8 : 16;
  const int across = (width + 3) / 4;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      std::uint8_t texels[64];
      ReferenceDxtBlock(
          blocks.data() + static_cast<std::size_t>((y / 4) * across + x / 4) * blockBytes, kind,
          texels);
      std::uint8_t* want = texels + ((y % 4) * 4 + x % 4) * 4;
      if (opaque) want[3] = 255;
      EXPECT_TRUE(PixelsNear(image.Pixel(x, y), want, 1)) << x << "," << y << " DXT" << kind;
    }
  }
}

struct Size {
  int width, height;
};
// Sides that end inside a block, and whole blocks.
constexpr Size kSizes[] = {{8, 8}, {5, 7}, {6, 5}, {1, 1}, {4, 2}, {7, 8}};

TEST(Dxt, EveryKindInDdsAgreesWithTheDefinition) {
  for (int kind : {1, 3, 5}) {
    for (Size s : kSizes) {
      const Bytes blocks = Blocks(kind);
      DdsSpec spec;
      spec.width = static_cast<std::uint32_t>(s.width);
      spec.height = static_cast<std::uint32_t>(s.height);
      spec.fourCc = kind == 1 ? "DXT1" : kind == 3 ? "DXT3" : "DXT5";
      // Only the blocks the size covers, in rows of its block width.
      const int across = (s.width + 3) / 4, down = (s.height + 3) / 4;
      const std::size_t blockBytes = kind == 1 ? 8 : 16;
      Bytes used;
      for (int by = 0; by < down; ++by) {
        for (int bx = 0; bx < across; ++bx) {
          const auto at = blocks.begin() + static_cast<std::ptrdiff_t>((by * 2 + bx) * blockBytes);
          used.insert(used.end(), at, at + static_cast<std::ptrdiff_t>(blockBytes));
        }
      }
      spec.data = used;
      TextureInfo info;
      const Image image = DecodeOk(BuildDds(spec), "x.dds", &info);
      EXPECT_EQ(info.format, std::string("DDS ") + spec.fourCc);
      ExpectBlocks(image, used, kind, s.width, s.height, false);
      // One byte short of the last block: the largest mip is not whole.
      spec.data.pop_back();
      ExpectDecodeError(BuildDds(spec), "the largest mip needs " + std::to_string(used.size()));
    }
  }
}

TEST(Dxt, Blp2AlphaEncodingsAndOpaqueDxt1) {
  struct Case {
    int kind;
    std::uint8_t alphaEncoding, alphaDepth;
    bool opaque;
    const char* format;
  };
  for (const Case& c : {Case{1, 0, 0, true, "BLP2 DXT1"}, Case{1, 0, 1, false, "BLP2 DXT1"},
                        Case{3, 1, 8, false, "BLP2 DXT3"}, Case{5, 7, 8, false, "BLP2 DXT5"}}) {
    Blp2Spec spec;
    spec.encoding = 2;
    spec.alphaEncoding = c.alphaEncoding;
    spec.alphaDepth = c.alphaDepth;
    spec.width = spec.height = 8;
    spec.mips = {Blocks(c.kind)};
    TextureInfo info;
    const Image image = DecodeOk(BuildBlp2(spec), "x.blp", &info);
    EXPECT_EQ(info.format, c.format);
    ExpectBlocks(image, spec.mips[0], c.kind, 8, 8, c.opaque);
  }
  // The three-colour block's index 3 really is transparent where alpha
  // counts, so the opaque case above tested something.
  std::uint8_t texels[64];
  ReferenceDxtBlock(kThreeColours.data(), 1, texels);
  bool transparent = false;
  for (int t = 0; t < 16; ++t) transparent |= texels[t * 4 + 3] == 0;
  EXPECT_TRUE(transparent);
}

TEST(Dxt, Blp2MipChainCountsDxtSizesDownToOneTexel) {
  // 8 x 4 DXT1: 8 x 4 (2 blocks), 4 x 2, 2 x 1, 1 x 1 (a block each).
  Blp2Spec spec;
  spec.encoding = 2;
  spec.hasMips = 1;
  spec.width = 8;
  spec.height = 4;
  spec.mips = {Bytes(16), Bytes(8), Bytes(8), Bytes(8)};
  TextureInfo info;
  DecodeOk(BuildBlp2(spec), "x.blp", &info);
  EXPECT_EQ(info.mipCount, 4);
  spec.mips[2].pop_back();
  DecodeOk(BuildBlp2(spec), "x.blp", &info);
  EXPECT_EQ(info.mipCount, 2);
}

TEST(Dds, UncompressedLayoutsByTheirMasks) {
  struct Case {
    std::uint32_t masks[4];
    const char* format;
    int red, green, blue, alpha;  // byte of each in a pixel, -1: opaque
  };
  const Case cases[] = {
      {{0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000}, "DDS BGRA", 2, 1, 0, 3},
      {{0x00FF0000, 0x0000FF00, 0x000000FF, 0}, "DDS BGRX", 2, 1, 0, -1},
      {{0x000000FF, 0x0000FF00, 0x00FF0000, 0xFF000000}, "DDS RGBA", 0, 1, 2, 3},
      {{0xFF000000, 0x00FF0000, 0x0000FF00, 0x000000FF}, "DDS ABGR", 3, 2, 1, 0},
  };
  for (const Case& c : cases) {
    DdsSpec spec;
    spec.fourCc = nullptr;
    std::memcpy(spec.masks, c.masks, sizeof c.masks);
    spec.width = 3;
    spec.height = 2;
    for (int i = 0; i < 24; ++i) spec.data.push_back(static_cast<std::uint8_t>(i * 10 + 1));
    TextureInfo info;
    const Image image = DecodeOk(BuildDds(spec), "x.dds", &info);
    EXPECT_EQ(info.format, c.format);
    for (int i = 0; i < 6; ++i) {
      const std::uint8_t* p = image.Pixel(i % 3, i / 3);
      const std::uint8_t* in = spec.data.data() + i * 4;
      EXPECT_EQ(p[0], in[c.red]) << c.format;
      EXPECT_EQ(p[1], in[c.green]) << c.format;
      EXPECT_EQ(p[2], in[c.blue]) << c.format;
      EXPECT_EQ(p[3], c.alpha < 0 ? 255 : in[c.alpha]) << c.format;
    }
  }
}

TEST(Dds, MipCountIsWhatTheFileHoldsUpToTheHeaderAndOneTexel) {
  struct Case {
    std::uint32_t headerCount;
    std::size_t bytes;
    int mips;
  };
  // 8 x 8 DXT1: 32, 8, 8, 8 bytes for 8, 4, 2, 1 texels a side.
  for (const Case& c : {Case{4, 56, 4}, Case{4, 48, 3}, Case{4, 40, 2}, Case{1, 56, 1},
                        Case{0, 56, 1}, Case{0xFFFFFFFF, 200, 4}, Case{2, 32, 1}}) {
    DdsSpec spec;
    spec.width = spec.height = 8;
    spec.mipCount = c.headerCount;
    spec.data = Bytes(c.bytes);
    Bytes file = BuildDds(spec);
    if (c.headerCount != 1) PutU32(file, 8, 0x1 | 0x2 | 0x4 | 0x1000 | 0x20000);
    TextureInfo info;
    DecodeOk(file, "x.dds", &info);
    EXPECT_EQ(info.mipCount, c.mips) << c.headerCount << " mips in the header, " << c.bytes;
  }
}

// BC4 and BC5: one and two channels, each coded as DXT5's alpha. An 8 x 8
// image of four blocks a channel, each codebook of the alpha coding twice.
Bytes ChannelBlocks() {
  Bytes out;
  for (int i = 0; i < 4; ++i) {
    const Bytes b = i % 2 ? Dxt5Alpha(16, 240) : Dxt5Alpha(200, 8 + 30 * i);
    out.insert(out.end(), b.begin(), b.end());
  }
  return out;
}

// The channel a BC4 block codes, from the definition: the alpha of a DXT5
// block whose alpha half it is.
std::uint8_t ChannelTexel(const Bytes& blocks, std::size_t block, int texel) {
  Bytes dxt5(blocks.begin() + static_cast<std::ptrdiff_t>(block * 8),
             blocks.begin() + static_cast<std::ptrdiff_t>(block * 8 + 8));
  dxt5.resize(16);
  std::uint8_t texels[64];
  ReferenceDxtBlock(dxt5.data(), 5, texels);
  return texels[texel * 4 + 3];
}

struct ChannelCase {
  const char* fourCc;
  std::uint32_t dxgi;  // with fourCc "DX10"
  bool bc5;
};
constexpr ChannelCase kChannelCases[] = {
    {"ATI1", 0, false}, {"BC4U", 0, false}, {"DX10", 80, false}, {"DX10", 79, false},
    {"ATI2", 0, true},  {"BC5U", 0, true},  {"DX10", 83, true},  {"DX10", 82, true},
};

Bytes ChannelDds(const ChannelCase& c, const Bytes& blocks, std::uint32_t width,
                 std::uint32_t height) {
  DdsSpec spec;
  spec.fourCc = c.fourCc;
  spec.width = width;
  spec.height = height;
  if (std::strcmp(c.fourCc, "DX10") == 0) {
    spec.data = Bytes(20);
    PutU32(spec.data, 0, c.dxgi);
    PutU32(spec.data, 4, 3);  // a 2-D texture
    PutU32(spec.data, 12, 1);
  }
  spec.data.insert(spec.data.end(), blocks.begin(), blocks.end());
  return BuildDds(spec);
}

TEST(Dds, Bc4IsGreyAndBc5IsANormalMapWithItsZInBlue) {
  const Bytes x = ChannelBlocks();
  Bytes y = ChannelBlocks();
  std::reverse(y.begin(), y.end());  // other end points and indices
  for (const ChannelCase& c : kChannelCases) {
    SCOPED_TRACE(std::string(c.fourCc) + " " + std::to_string(c.dxgi));
    // BC5 interleaves the blocks: x then y for each 4 x 4 texels.
    Bytes blocks;
    for (std::size_t b = 0; b < 4; ++b) {
      blocks.insert(blocks.end(), x.begin() + static_cast<std::ptrdiff_t>(b * 8),
                    x.begin() + static_cast<std::ptrdiff_t>(b * 8 + 8));
      if (c.bc5) {
        blocks.insert(blocks.end(), y.begin() + static_cast<std::ptrdiff_t>(b * 8),
                      y.begin() + static_cast<std::ptrdiff_t>(b * 8 + 8));
      }
    }
    TextureInfo info;
    const Image image = DecodeOk(ChannelDds(c, blocks, 8, 8), "x.dds", &info);
    EXPECT_EQ(info.format, c.bc5 ? "DDS BC5" : "DDS BC4");
    EXPECT_EQ(info.alphaBits, 0);
    ASSERT_EQ(image.width, 8);
    ASSERT_EQ(image.height, 8);
    for (int py = 0; py < 8; ++py) {
      for (int px = 0; px < 8; ++px) {
        const std::size_t block = static_cast<std::size_t>((py / 4) * 2 + px / 4);
        const int texel = (py % 4) * 4 + px % 4;
        const std::uint8_t* p = image.Pixel(px, py);
        const int red = ChannelTexel(x, block, texel);
        EXPECT_NEAR(p[0], red, 1) << px << "," << py;
        EXPECT_EQ(p[3], 255);
        if (!c.bc5) {
          EXPECT_EQ(p[1], p[0]);
          EXPECT_EQ(p[2], p[0]);
          continue;
        }
        EXPECT_NEAR(p[1], ChannelTexel(y, block, texel), 1) << px << "," << py;
        // Blue: the z that makes (x, y, z) unit length, or 0 past the rim.
        const double nx = p[0] / 127.5 - 1, ny = p[1] / 127.5 - 1;
        const double z = std::sqrt(std::max(0.0, 1 - nx * nx - ny * ny));
        EXPECT_NEAR(p[2], (z + 1) * 127.5, 1) << px << "," << py;
      }
    }
    // One byte short of the last block: the largest mip is not whole.
    blocks.pop_back();
    ExpectDecodeError(ChannelDds(c, blocks, 8, 8), "the largest mip needs");
  }
}

TEST(Dds, Bc5FlatAndTiltedNormalsByHand) {
  // A block whose end points are both v codes v in every texel.
  auto flat = [](int v) {
    Bytes b(8);
    b[0] = b[1] = static_cast<std::uint8_t>(v);
    return b;
  };
  struct Case {
    int x, y;
    const char* rgba;
  };
  // (128, 128): straight out, the light blue of every normal map;
  // (255, 128): on the rim, z 0; (200, 100): x 0.5686, y -0.2157,
  // z = sqrt(1 - 0.3233 - 0.0465) = 0.7938, blue 1.7938 * 127.5 = 228.7.
  for (const Case& c : {Case{128, 128, "128,128,255,255"}, Case{255, 128, "255,128,128,255"},
                        Case{200, 100, "200,100,229,255"}, Case{255, 255, "255,255,128,255"}}) {
    Bytes blocks = flat(c.x);
    const Bytes y = flat(c.y);
    blocks.insert(blocks.end(), y.begin(), y.end());
    const Image image = DecodeOk(ChannelDds(kChannelCases[4], blocks, 3, 2), "x.dds");
    ASSERT_EQ(image.width, 3);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(PixelText(image, i % 3, i / 3), c.rgba) << i;
  }
}

TEST(Dds, UnsupportedEncodingsAreNamed) {
  DdsSpec dx10;
  dx10.fourCc = "DX10";
  dx10.width = dx10.height = 4;
  dx10.data = Bytes(20 + 16);
  PutU32(dx10.data, 0, 98);  // DXGI_FORMAT_BC7_UNORM
  ExpectDecodeError(BuildDds(dx10), "DX10 header (BC7) is not supported");
  dx10.data.resize(10);
  ExpectDecodeError(BuildDds(dx10), "DX10 header is cut short");

  PutU32(dx10.data, 0, 84);  // DXGI_FORMAT_BC5_SNORM
  dx10.data.resize(20 + 16);
  ExpectDecodeError(BuildDds(dx10), "DX10 header (BC5 signed) is not supported");

  DdsSpec bc5s = dx10;
  bc5s.fourCc = "BC5S";
  ExpectDecodeError(BuildDds(bc5s), "FourCC 'BC5S' is not supported");

  DdsSpec rgb24;
  rgb24.fourCc = nullptr;
  rgb24.bitCount = 24;
  rgb24.width = rgb24.height = 2;
  rgb24.data = Bytes(12);
  ExpectDecodeError(BuildDds(rgb24), "24-bit pixels of this kind are not supported");

  DdsSpec rgb565 = rgb24;
  rgb565.bitCount = 32;
  rgb565.masks[0] = 0xF800;
  rgb565.masks[1] = 0x07E0;
  rgb565.masks[2] = 0x001F;
  rgb565.masks[3] = 0;
  rgb565.data = Bytes(16);
  ExpectDecodeError(BuildDds(rgb565), "masks");
  DdsSpec twice = rgb565;
  twice.masks[0] = twice.masks[1] = 0xFF;
  twice.masks[2] = 0xFF00;
  ExpectDecodeError(BuildDds(twice), "masks");
}

}  // namespace
}  // namespace quarvel::test
