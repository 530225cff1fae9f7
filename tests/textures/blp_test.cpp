// BLP1 and BLP2 built in code: palettes with every alpha depth, plain BGRA,
// the JPEG content in each layout real files use, and the mip tables.
#include <gtest/gtest.h>

#include <cstring>

#include "texture_fixtures.h"

namespace quarvel::test {
namespace {

// Palette entry k: blue 10 + k, green 100 + k, red 200 + k, and an alpha
// byte of 0x77 that must be ignored.
Bytes TestPalette() {
  Bytes p(1024);
  for (int k = 0; k < 256; ++k) {
    p[4 * k] = static_cast<std::uint8_t>(10 + k);
    p[4 * k + 1] = static_cast<std::uint8_t>(100 + k);
    p[4 * k + 2] = static_cast<std::uint8_t>(200 + k);
    p[4 * k + 3] = 0x77;
  }
  return p;
}

// The alpha a pixel is meant to have at each depth, as stored and as
// decoded.
int StoredAlpha(int bits, int i) {
  switch (bits) {
    case 1:
      return (i * 7) % 3 == 0;
    case 4:
      return (i * 5) % 16;
    case 8:
      return (i * 13) % 256;
  }
  return 0;
}
int DecodedAlpha(int bits, int i) {
  switch (bits) {
    case 1:
      return StoredAlpha(1, i) ? 255 : 0;
    case 4:
      return StoredAlpha(4, i) * 17;
    case 8:
      return StoredAlpha(8, i);
  }
  return 255;
}

// width * height indices (pixel i has index i % 4 + 3), then the alpha
// values packed from the least significant bit up.
Bytes PaletteMip(int width, int height, int bits) {
  const int pixels = width * height;
  Bytes mip;
  for (int i = 0; i < pixels; ++i) mip.push_back(static_cast<std::uint8_t>(i % 4 + 3));
  Bytes alpha(static_cast<std::size_t>((pixels * bits + 7) / 8));
  for (int i = 0; i < pixels && bits; ++i) {
    const int bit = i * bits;
    alpha[static_cast<std::size_t>(bit / 8)] |=
        static_cast<std::uint8_t>(StoredAlpha(bits, i) << (bit % 8));
  }
  mip.insert(mip.end(), alpha.begin(), alpha.end());
  return mip;
}

void ExpectPalettePixels(const Image& image, int bits) {
  ASSERT_EQ(image.width, 5);
  ASSERT_EQ(image.height, 3);
  for (int i = 0; i < 15; ++i) {
    const std::uint8_t* p = image.Pixel(i % 5, i / 5);
    const int k = i % 4 + 3;
    EXPECT_EQ(p[0], 200 + k) << i;
    EXPECT_EQ(p[1], 100 + k) << i;
    EXPECT_EQ(p[2], 10 + k) << i;
    EXPECT_EQ(p[3], DecodedAlpha(bits, i)) << "pixel " << i << ", " << bits << " alpha bits";
  }
}

TEST(BlpPalette, EveryAlphaDepthInBothVersions) {
  // 5 x 3 = 15 pixels: the alpha bits end inside a byte at depths 1 and 4.
  for (int bits : {0, 1, 4, 8}) {
    Blp1Spec one;
    one.content = 1;
    one.alphaBits = static_cast<std::uint32_t>(bits);
    one.width = 5;
    one.height = 3;
    one.palette = TestPalette();
    one.mips = {PaletteMip(5, 3, bits)};
    TextureInfo info;
    ExpectPalettePixels(DecodeOk(BuildBlp1(one), "x.blp", &info), bits);
    EXPECT_EQ(info.format, "BLP1 palette");
    EXPECT_EQ(info.alphaBits, bits);

    Blp2Spec two;
    two.encoding = 1;
    two.alphaDepth = static_cast<std::uint8_t>(bits);
    two.width = 5;
    two.height = 3;
    two.palette = TestPalette();
    two.mips = {PaletteMip(5, 3, bits)};
    ExpectPalettePixels(DecodeOk(BuildBlp2(two), "x.blp", &info), bits);
    EXPECT_EQ(info.format, "BLP2 palette");
  }
}

TEST(BlpPalette, MipMustHoldEveryIndexAndAlphaBit) {
  for (int bits : {0, 1, 4, 8}) {
    Blp1Spec spec;
    spec.alphaBits = static_cast<std::uint32_t>(bits);
    spec.width = 5;
    spec.height = 3;
    spec.mips = {PaletteMip(5, 3, bits)};
    spec.mips[0].pop_back();
    // The bytes are still in the file, after the mip: its size decides.
    Bytes file = BuildBlp1(spec);
    file.push_back(0);
    ExpectDecodeError(file, "fewer than the " + std::to_string(spec.mips[0].size() + 1));
  }
}

TEST(BlpPalette, UnknownAlphaDepthIsNamed) {
  for (std::uint32_t bits : {2u, 3u, 16u, 0xFFFFFFFFu}) {
    Blp1Spec spec;
    spec.alphaBits = bits;
    spec.width = spec.height = 2;
    spec.mips = {Bytes(64)};
    ExpectDecodeError(BuildBlp1(spec), std::to_string(bits) + " alpha bits");
  }
}

TEST(Blp2, PlainBgraUsesAlphaOnlyWithAlphaDepth) {
  for (std::uint8_t depth : {0, 8}) {
    Blp2Spec spec;
    spec.encoding = 3;
    spec.alphaDepth = depth;
    spec.width = 3;
    spec.height = 2;
    Bytes mip;
    for (int i = 0; i < 6; ++i) {
      for (int c = 0; c < 4; ++c) mip.push_back(static_cast<std::uint8_t>(i * 40 + c));
    }
    spec.mips = {mip};
    TextureInfo info;
    const Image image = DecodeOk(BuildBlp2(spec), "x.blp", &info);
    EXPECT_EQ(info.format, "BLP2 BGRA");
    for (int i = 0; i < 6; ++i) {
      // Stored blue, green, red, alpha.
      const std::string want = std::to_string(i * 40 + 2) + "," + std::to_string(i * 40 + 1) + "," +
                               std::to_string(i * 40) + "," +
                               std::to_string(depth ? i * 40 + 3 : 255);
      EXPECT_EQ(PixelText(image, i % 3, i / 3), want);
    }
  }
}

// A mip chain of palette mips down to 1 x 1 for an 8 x 4 texture.
Blp1Spec PaletteChain() {
  Blp1Spec spec;
  spec.alphaBits = 8;
  spec.width = 8;
  spec.height = 4;
  spec.hasMips = 1;
  for (int level = 0; level < 4; ++level) {
    const int w = std::max(1, 8 >> level), h = std::max(1, 4 >> level);
    spec.mips.push_back(PaletteMip(w, h, 8));
  }
  return spec;
}

TEST(BlpMips, CountStopsAtTheFirstMissingOrShortMip) {
  Blp1Spec spec = PaletteChain();
  TextureInfo info;
  DecodeOk(BuildBlp1(spec), "x.blp", &info);
  EXPECT_EQ(info.mipCount, 4);

  spec.hasMips = 0;
  DecodeOk(BuildBlp1(spec), "x.blp", &info);
  EXPECT_EQ(info.mipCount, 1);

  // Smaller mips empty, short or outside the file: ignored, the texture
  // still decodes from its largest mip.
  struct Case {
    int level;
    std::uint32_t offset, size;  // 0: keep
    int mips;
  };
  for (const Case& c : {Case{2, 0, 1, 2}, Case{1, 0, 0xFFFFFFFF, 1}, Case{3, 0xFFFFFFF0, 0, 3},
                        Case{2, 0, 0xFFFFFFFF, 2}}) {
    spec = PaletteChain();
    Bytes file = BuildBlp1(spec);
    if (c.size) PutU32(file, kBlp1Sizes + 4 * c.level, c.size);
    if (c.offset) PutU32(file, kBlp1Offsets + 4 * c.level, c.offset);
    const Image image = DecodeOk(file, "x.blp", &info);
    EXPECT_EQ(info.mipCount, c.mips) << c.level;
    EXPECT_EQ(image.width, 8);
  }
}

// ---- JPEG content ----

// What the BLP decoder must give for a 4-channel JPEG: channels blue,
// green, red, alpha, whether the JPEG is baseline or progressive.
Bytes AsRgba(const Bytes& channels, bool alpha) {
  Bytes out(channels.size());
  for (std::size_t i = 0; i + 3 < channels.size(); i += 4) {
    out[i] = channels[i + 2];
    out[i + 1] = channels[i + 1];
    out[i + 2] = channels[i];
    out[i + 3] = alpha ? channels[i + 3] : 255;
  }
  return out;
}

Bytes JpegBlp(const Bytes& header, const Bytes& mip, std::uint32_t width, std::uint32_t height,
              std::uint32_t alphaBits = 8) {
  Blp1Spec spec;
  spec.content = 0;
  spec.alphaBits = alphaBits;
  spec.width = width;
  spec.height = height;
  spec.jpegHeader = header;
  spec.mips = {mip};
  return BuildBlp1(spec);
}

TEST(BlpJpeg, SharedHeaderCutAnywhereJoinsTheMip) {
  for (bool progressive : {false, true}) {
    JpegSpec js;
    js.width = 24;
    js.height = 16;
    js.progressive = progressive;
    const Bytes jpeg = EncodeJpeg(js, TestChannels(24, 16));
    int w, h;
    const Bytes want = AsRgba(DecodeJpegChannels(jpeg, w, h), true);
    // Real files cut it after the tables, inside a table, or leave it
    // empty and put the whole JPEG in the mip.
    for (std::size_t cut : {std::size_t{0}, std::size_t{2}, std::size_t{9}, std::size_t{100},
                            jpeg.size() / 2, jpeg.size() - 2}) {
      const Bytes header(jpeg.begin(), jpeg.begin() + static_cast<std::ptrdiff_t>(cut));
      const Bytes mip(jpeg.begin() + static_cast<std::ptrdiff_t>(cut), jpeg.end());
      TextureInfo info;
      const Image image = DecodeOk(JpegBlp(header, mip, 24, 16), "x.blp", &info);
      EXPECT_EQ(image.rgba, want) << "cut at " << cut << (progressive ? ", progressive" : "");
      EXPECT_EQ(info.format, "BLP1 JPEG");
    }
  }
}

TEST(BlpJpeg, ChannelsAreBlueGreenRedAlpha) {
  // Independent of the decoder used above: near the picture encoded.
  const Bytes channels = TestChannels(16, 16);
  JpegSpec js;
  const Image image = DecodeOk(JpegBlp({}, EncodeJpeg(js, channels), 16, 16));
  const Bytes want = AsRgba(channels, true);
  for (std::size_t i = 0; i < want.size(); i += 4) {
    ASSERT_TRUE(PixelsNear(image.rgba.data() + i, want.data() + i, 6)) << "pixel " << i / 4;
  }
}

TEST(BlpJpeg, TablesOnlyHeaderThenTheMipsOwnJpeg) {
  JpegSpec js;
  js.width = 16;
  js.height = 24;
  const Bytes channels = TestChannels(16, 24);
  Bytes tables, abbreviated;
  EncodeAbbreviatedJpeg(js, channels, tables, abbreviated);
  ASSERT_EQ(tables[tables.size() - 2], 0xFF);
  ASSERT_EQ(tables.back(), 0xD9);
  const Bytes whole = EncodeJpeg(js, channels);
  int w, h;
  const Bytes want = AsRgba(DecodeJpegChannels(whole, w, h), true);
  // The mip's JPEG relies on the header's tables, or carries its own.
  EXPECT_EQ(DecodeOk(JpegBlp(tables, abbreviated, 16, 24)).rgba, want);
  EXPECT_EQ(DecodeOk(JpegBlp(tables, whole, 16, 24)).rgba, want);
  // Without the tables the abbreviated JPEG cannot decode.
  ExpectDecodeError(JpegBlp({}, abbreviated, 16, 24), "JPEG data:");
}

TEST(BlpJpeg, AlphaBitsZeroIgnoreTheFourthChannelAnyOtherValueUsesIt) {
  JpegSpec js;
  const Bytes jpeg = EncodeJpeg(js, TestChannels(16, 16));
  int w, h;
  const Bytes channels = DecodeJpegChannels(jpeg, w, h);
  for (std::uint32_t bits : {0u, 1u, 4u, 5u, 8u, 9u}) {
    EXPECT_EQ(DecodeOk(JpegBlp({}, jpeg, 16, 16, bits)).rgba, AsRgba(channels, bits != 0))
        << bits << " alpha bits";
  }
}

// The frame header (FF C0 or FF C2, length, precision, height, width) of a
// JPEG made to claim another size.
Bytes WithFrameSize(Bytes jpeg, int width, int height) {
  std::size_t sof = 2;
  while (!(jpeg[sof] == 0xFF && (jpeg[sof + 1] == 0xC0 || jpeg[sof + 1] == 0xC2)))
    sof += 2 + (jpeg[sof + 2] << 8 | jpeg[sof + 3]);
  jpeg[sof + 5] = static_cast<std::uint8_t>(height >> 8);
  jpeg[sof + 6] = static_cast<std::uint8_t>(height);
  jpeg[sof + 7] = static_cast<std::uint8_t>(width >> 8);
  jpeg[sof + 8] = static_cast<std::uint8_t>(width);
  return jpeg;
}

TEST(BlpJpeg, FrameMustBeTheTextureSizeLargerIsDamage) {
  JpegSpec js;
  js.width = 20;
  js.height = 12;
  const Bytes jpeg = EncodeJpeg(js, TestChannels(20, 12));
  DecodeOk(JpegBlp({}, jpeg, 20, 12));
  // A frame larger than the header's size used to be decoded whole: a
  // 1 x 1 or 256 x 256 texture whose JPEG claims 8192 x 8192 took 800 MB.
  struct Case {
    std::uint32_t width, height;
    const Bytes& jpeg;
    const char* words;
  };
  const Bytes huge = WithFrameSize(jpeg, 8192, 8192);
  for (const Case& c : {Case{7, 5, jpeg, "frame (20 x 12) is larger than the texture"},
                        Case{20, 11, jpeg, "larger than the texture the BLP header declares"},
                        Case{1, 1, huge, "frame (8192 x 8192) is larger than the texture"},
                        Case{256, 256, huge, "frame (8192 x 8192) is larger"},
                        Case{21, 12, jpeg, "smaller than the texture"},
                        Case{20, 13, jpeg, "smaller than the texture"}}) {
    ExpectDecodeError(JpegBlp({}, c.jpeg, c.width, c.height), c.words);
  }
}

// A 16 x 16 texture with its chain of mips: mip k a JPEG of its own size.
Blp1Spec JpegChain() {
  Blp1Spec spec;
  spec.content = 0;
  spec.width = spec.height = 16;
  spec.hasMips = 1;
  for (int side = 16; side >= 1; side /= 2) {
    JpegSpec js;
    js.width = js.height = side;
    spec.mips.push_back(
        EncodeJpeg(js, side > 1 ? TestChannels(side, side) : Bytes{10, 20, 30, 40}));
  }
  return spec;
}

TEST(BlpJpeg, EverySmallerMipsFrameIsReadNoneMayExceedTheTexture) {
  Blp1Spec spec = JpegChain();
  TextureInfo info;
  DecodeOk(BuildBlp1(spec), "x.blp", &info);
  EXPECT_EQ(info.mipCount, 5);
  // Real icons point every mip from the third on at the second's 8 x 8
  // frame: frames larger than their mip but not than the texture are fine.
  for (std::size_t k = 2; k < spec.mips.size(); ++k) spec.mips[k] = spec.mips[1];
  DecodeOk(BuildBlp1(spec), "x.blp", &info);
  EXPECT_EQ(info.mipCount, 5);
  // A mip whose headers do not read ends the count; the texture decodes.
  spec = JpegChain();
  spec.mips[3] = Bytes(40, 0x42);
  DecodeOk(BuildBlp1(spec), "x.blp", &info);
  EXPECT_EQ(info.mipCount, 3);
  // A smaller mip's frame larger than the texture is damage, wherever it is.
  for (std::size_t k : {std::size_t{1}, std::size_t{4}}) {
    spec = JpegChain();
    spec.mips[k] = WithFrameSize(spec.mips[k], 8192, 8192);
    ExpectDecodeError(BuildBlp1(spec), "frame of mip " + std::to_string(k) +
                                           " (8192 x 8192) is larger than the texture");
  }
  // The same with the tables in the shared header.
  spec = JpegChain();
  Bytes tables, abbreviated;
  JpegSpec js;
  js.width = js.height = 16;
  EncodeAbbreviatedJpeg(js, TestChannels(16, 16), tables, abbreviated);
  spec.jpegHeader = tables;
  spec.mips[0] = abbreviated;
  spec.mips[2] = WithFrameSize(spec.mips[2], 17, 16);
  ExpectDecodeError(BuildBlp1(spec), "frame of mip 2 (17 x 16) is larger");
}

TEST(BlpJpeg, ProgressiveCoefficientsAreHeldToTheMargin) {
  // 4096 x 4096 progressive: 128 MiB of coefficients, refused before any is
  // allocated; baseline needs a few rows and is only held to its bytes.
  JpegSpec js;
  js.progressive = true;
  const Bytes jpeg = WithFrameSize(EncodeJpeg(js, TestChannels(16, 16)), 4096, 4096);
  ExpectDecodeError(JpegBlp({}, jpeg, 4096, 4096), "needs 128 MiB for its coefficients");
}

TEST(BlpJpeg, JpegsNoBlpWriterMakesAreRefused) {
  struct Case {
    JpegSpec spec;
    const char* words;
  };
  JpegSpec rgb, arithmetic, scans;
  rgb.components = 3;
  arithmetic.arithmetic = true;
  scans.manyScans = true;
  for (const Case& c :
       {Case{rgb, "four channels"}, Case{arithmetic, "arithmetic"}, Case{scans, "more scans"}}) {
    const Bytes jpeg = EncodeJpeg(c.spec, TestChannels(16, 16, c.spec.components));
    ExpectDecodeError(JpegBlp({}, jpeg, 16, 16), c.words);
  }
}

TEST(BlpJpeg, SizeTheBytesCannotHoldIsRefusedBeforeDecoding) {
  JpegSpec js;
  // The BLP header and the frame agree on 8192 x 8192 in a JPEG of a few
  // hundred bytes.
  const Bytes jpeg = WithFrameSize(EncodeJpeg(js, TestChannels(16, 16)), 8192, 8192);
  ExpectDecodeError(JpegBlp({}, jpeg, 8192, 8192), "more pixels than its bytes can hold");
}

TEST(BlpJpeg, DamagedJpegDataGivesAnErrorNotAnExit) {
  // libjpeg's own handler would end the process here.
  ExpectDecodeError(JpegBlp({}, Bytes(100, 0x42), 16, 16), "JPEG data:");
  JpegSpec js;
  Bytes jpeg = EncodeJpeg(js, TestChannels(16, 16));
  jpeg[3] ^= 0xFF;  // the first marker's length
  ExpectDecodeError(JpegBlp({}, jpeg, 16, 16), "JPEG data:");
}

}  // namespace
}  // namespace quarvel::test
