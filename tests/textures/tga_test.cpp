// TGA built in code: true colour, grey and colour-mapped, uncompressed and
// run-length encoded, with either origin.
#include <gtest/gtest.h>

#include "texture_fixtures.h"

namespace quarvel::test {
namespace {

// Picture relies on this size to keep its channels within a byte: red reaches 4 * 50 + 10 = 210
// and green 3 * 60 + 20 = 200. One more column or row would give 260, which PixelBytes would cut
// to 4.
constexpr int kW = 5, kH = 4;

// The picture as shown, top row first. Row 1 is one colour throughout, so
// the encoder below makes a run packet of it (and one that continues into
// row 2).
void Picture(int x, int y, int rgba[4]) {
  // The run crosses into the next row only when rows are stored top first, making 6 equal pixels.
  // Stored bottom first, row 2 comes before row 1, so the run is 5 pixels within one row.
  if (y == 1 || (y == 2 && x == 0)) {
    rgba[0] = 9, rgba[1] = 99, rgba[2] = 199, rgba[3] = 77;
    return;
  }
  rgba[0] = x * 50 + 10;
  rgba[1] = y * 60 + 20;
  rgba[2] = 100 + x + y;
  rgba[3] = 200 - x * 10 - y;
}
int Grey(int x, int y) {
  int p[4];
  Picture(x, y, p);
  return p[0];
}

// Types 1, 2 and 3 are colour-mapped, true colour and grey; adding 8 gives the run-length encoded
// form. Hence `type % 8` selects the pixel kind and `type < 9` means uncompressed.
struct TgaCase {
  int type, bits;
  bool topLeft;
  const char* name;
};

// One pixel as stored in the file: a single byte for grey or a map index, otherwise blue, green,
// red and, at 32 bits, alpha.
Bytes PixelBytes(const TgaCase& c, int x, int y) {
  int p[4];
  Picture(x, y, p);
  if (c.type % 8 == 3) return {static_cast<std::uint8_t>(p[0])};
  if (c.type % 8 == 1) return {static_cast<std::uint8_t>(Grey(x, y))};  // index = grey value
  Bytes b{static_cast<std::uint8_t>(p[2]), static_cast<std::uint8_t>(p[1]),
          static_cast<std::uint8_t>(p[0])};
  if (c.bits == 32) b.push_back(static_cast<std::uint8_t>(p[3]));
  return b;
}

Bytes BuildTga(const TgaCase& c) {
  const bool mapped = c.type % 8 == 1;
  // The leading 3 is the length of the "id!" field placed after the 18-byte header, which a reader
  // has to skip to reach the map or the pixels.
  Bytes b{3, static_cast<std::uint8_t>(mapped), static_cast<std::uint8_t>(c.type)};
  AppendU16(b, 0);
  AppendU16(b, mapped ? 256 : 0);
  b.push_back(mapped ? 24 : 0);
  AppendU16(b, 0);
  AppendU16(b, 0);
  AppendU16(b, kW);
  AppendU16(b, kH);
  b.push_back(static_cast<std::uint8_t>(c.bits));
  // The low bits give the number of alpha bits and 0x20 marks the top row as stored first.
  b.push_back(static_cast<std::uint8_t>((c.bits == 32 ? 8 : 0) | (c.topLeft ? 0x20 : 0)));
  b.insert(b.end(), {'i', 'd', '!'});
  if (mapped) {
    // Entry k: blue 255 - k, green k / 2, red k.
    for (int k = 0; k < 256; ++k) {
      b.insert(b.end(), {static_cast<std::uint8_t>(255 - k), static_cast<std::uint8_t>(k / 2),
                         static_cast<std::uint8_t>(k)});
    }
  }
  std::vector<Bytes> pixels;
  for (int row = 0; row < kH; ++row) {
    // With a bottom origin the first stored row is y = 3. Pixels are put in file order before
    // encoding, so packets follow the stored order and may cross rows.
    const int y = c.topLeft ? row : kH - 1 - row;
    for (int x = 0; x < kW; ++x) pixels.push_back(PixelBytes(c, x, y));
  }
  if (c.type < 9) {
    for (const Bytes& p : pixels) b.insert(b.end(), p.begin(), p.end());
    return b;
  }
  // Runs of equal pixels as run packets, the rest as raw packets.
  for (std::size_t i = 0; i < pixels.size();) {
    // A packet covers at most 128 pixels because its count is stored less one in 7 bits; the high
    // bit marks a run. Six equal pixels give 0x85 and one pixel value.
    std::size_t run = 1;
    while (i + run < pixels.size() && run < 128 && pixels[i + run] == pixels[i]) ++run;
    if (run > 1) {
      b.push_back(static_cast<std::uint8_t>(0x80 | (run - 1)));
      b.insert(b.end(), pixels[i].begin(), pixels[i].end());
      i += run;
      continue;
    }
    // A raw packet stops before the next pair of equal pixels, leaving it to a run packet. Stored
    // top first, the picture becomes 5 raw pixels (header 4), a run of 6 (0x85) and 9 raw pixels
    // (header 8), 20 in all.
    std::size_t raw = 1;
    while (i + raw < pixels.size() && raw < 128 &&
           !(i + raw + 1 < pixels.size() && pixels[i + raw] == pixels[i + raw + 1])) {
      ++raw;
    }
    b.push_back(static_cast<std::uint8_t>(raw - 1));
    for (std::size_t k = 0; k < raw; ++k)
      b.insert(b.end(), pixels[i + k].begin(), pixels[i + k].end());
    i += raw;
  }
  return b;
}

// HeadersOfNoKnownKindAreNamed picks entries 0 and 6 by position, so the order matters.
const TgaCase kCases[] = {
    {2, 32, false, "true colour 32, bottom-left"},
    {2, 32, true, "true colour 32, top-left"},
    {2, 24, false, "true colour 24"},
    {10, 32, false, "RLE 32, bottom-left"},
    {10, 32, true, "RLE 32, top-left"},
    {10, 24, false, "RLE 24"},
    {3, 8, true, "grey"},
    {11, 8, false, "RLE grey"},
    {1, 8, false, "colour-mapped"},
    {9, 8, true, "RLE colour-mapped"},
};

TEST(Tga, EveryKindShowsThePictureTopRowFirst) {
  for (const TgaCase& c : kCases) {
    TextureInfo info;
    const Image image = DecodeOk(BuildTga(c), "picture.TGA", &info);
    // Fatal, unlike the checks in DecodeOk, so that a wrong size stops the test before pixels
    // outside the image are read.
    ASSERT_EQ(image.width, kW) << c.name;
    ASSERT_EQ(image.height, kH) << c.name;
    EXPECT_EQ(info.format, "TGA");
    for (int y = 0; y < kH; ++y) {
      for (int x = 0; x < kW; ++x) {
        int want[4];
        Picture(x, y, want);
        const int g = Grey(x, y);
        if (c.type % 8 == 3) want[0] = want[1] = want[2] = g, want[3] = 255;
        // Follows the map written by BuildTga: index 9 must show as 9,4,246. Grey, mapped and
        // 24-bit pixels carry no alpha and must come out opaque.
        if (c.type % 8 == 1) want[0] = g, want[1] = g / 2, want[2] = 255 - g, want[3] = 255;
        if (c.bits == 24) want[3] = 255;
        const std::string text = std::to_string(want[0]) + "," + std::to_string(want[1]) + "," +
                                 std::to_string(want[2]) + "," + std::to_string(want[3]);
        EXPECT_EQ(PixelText(image, x, y), text) << c.name << " at " << x << "," << y;
      }
    }
  }
}

// The same two-byte layout is tested as direct pixels, with depth 15 and 16 expected to agree, and
// then as colour map entries.
TEST(Tga, FifteenAndSixteenBitPixelsAndMapEntriesAreFiveFiveFive) {
  // 2 x 1, top row first: 5-5-5 red, green, blue from the high bits; the
  // sixteenth bit is reserved, not alpha.
  auto header = [](int type, int bits, int mapLength, int mapBits) {
    Bytes b{0, static_cast<std::uint8_t>(mapLength ? 1 : 0), static_cast<std::uint8_t>(type)};
    AppendU16(b, 0);
    AppendU16(b, static_cast<std::uint16_t>(mapLength));
    b.push_back(static_cast<std::uint8_t>(mapBits));
    AppendU16(b, 0);
    AppendU16(b, 0);
    AppendU16(b, 2);
    AppendU16(b, 1);
    b.push_back(static_cast<std::uint8_t>(bits));
    b.push_back(0x20);
    return b;
  };
  for (int bits : {15, 16}) {
    Bytes file = header(2, bits, 0, 0);
    AppendU16(file, 0x7C00 | 0x8000);  // red, and the reserved bit
    // 16 * 255 / 31 is 131.6 and 15 * 255 / 31 is 123.4; the expected 131 and 123 show that the
    // fraction is dropped, not rounded.
    AppendU16(file, 16 << 5 | 15);  // green 16 / 31, blue 15 / 31
    const Image image = DecodeOk(file, "x.tga");
    EXPECT_EQ(PixelText(image, 0, 0), "255,0,0,255") << bits;
    EXPECT_EQ(PixelText(image, 1, 0), "0,131,123,255") << bits;
  }
  // Colour-mapped with 16-bit entries: indices 1 and 0.
  Bytes mapped = header(1, 8, 2, 16);
  // Entry 0 is blue and entry 1 is red plus green. The indices 1, 0 must therefore show yellow and
  // then blue, which catches a map read in the wrong order.
  AppendU16(mapped, 0x001F);
  AppendU16(mapped, 0x7FE0);
  mapped.insert(mapped.end(), {1, 0});
  const Image image = DecodeOk(mapped, "x.tga");
  EXPECT_EQ(PixelText(image, 0, 0), "255,255,0,255");
  EXPECT_EQ(PixelText(image, 1, 0), "0,0,255,255");
}

TEST(Tga, PixelDataThatEndsEarlyIsAnError) {
  // Run-length encoded files are walked packet by packet before anything
  // is allocated.
  for (const TgaCase& c : kCases) {
    const Bytes whole = BuildTga(c);
    // Tries each length from 0 to one byte short of the whole. Below 18 the header itself is
    // incomplete; from there on, cuts inside the id field, the colour map or a packet must all
    // give the same message.
    for (std::size_t cut = 0; cut < whole.size(); ++cut) {
      const Bytes part(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut));
      ExpectDecodeError(part, cut < 18 ? "header is cut short" : "ends before the last pixel",
                        "x.tga");
    }
  }
}

TEST(Tga, HeadersOfNoKnownKindAreNamed) {
  struct Case {
    std::size_t at;
    std::uint8_t value;
    const char* words;
  };
  // Each case changes one header field of a valid grey file, so the named field is the only reason
  // for refusal. Offset 1 is the colour map flag, 2 the type, 12 the low byte of the width and 16
  // the bits a pixel.
  for (const Case& c :
       {Case{2, 4, "image type 4"}, Case{2, 0, "image type 0"},
        Case{16, 16, "16 bits a pixel do not fit image type 3"}, Case{16, 7, "7 bits a pixel"},
        Case{1, 2, "colour map"}, Case{12, 0, "the size 0 x 4"}}) {
    Bytes file = BuildTga(kCases[6]);  // grey
    file[c.at] = c.value;
    if (c.at == 12) file[13] = 0;
    ExpectDecodeError(file, c.words, "x.tga");
  }
  // The file still holds only 5 x 4 pixels, so the expected words also require the size to be
  // refused before the missing pixel data is noticed.
  Bytes wide = BuildTga(kCases[0]);
  wide[12] = 0x01;
  wide[13] = 0x20;  // 8193
  ExpectDecodeError(wide, "8193 x 4 is outside", "x.tga");
}

}  // namespace
}  // namespace quarvel::test
