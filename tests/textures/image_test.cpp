// PNG writing, the decode command, the formats read through Qt, and the
// placeholder images.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <cstring>

#include "temp_folder.h"
#include "texture_fixtures.h"
#include "texture_placeholders.h"

namespace quarvel::test {
namespace {

namespace fs = std::filesystem;

// Each channel depends on the position in its own way, so a swapped channel, a flipped row or a
// shifted column shows up in a comparison. Pixel (3, 2) is 51, 58, 6, 228. Alpha falls by 9 a
// column and is still 201 at x = 6, so at the sizes used here no pixel is fully transparent and
// colour always has alpha to survive under.
Image Gradient(int width, int height) {
  Image image;
  image.width = width;
  image.height = height;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      image.rgba.insert(image.rgba.end(),
                        {static_cast<std::uint8_t>(x * 17), static_cast<std::uint8_t>(y * 29),
                         static_cast<std::uint8_t>(x * y), static_cast<std::uint8_t>(255 - x * 9)});
    }
  }
  return image;
}

// Qt's own reading of a PNG, as straight (not premultiplied) RGBA.
Image ReadBack(const QByteArray& png) {
  // Bytes that are no PNG give a null QImage, which comes back as a 0 x 0 image without pixels;
  // callers notice through their width and height checks.
  QImage q = QImage::fromData(png, "PNG").convertToFormat(QImage::Format_RGBA8888);
  Image image;
  image.width = q.width();
  image.height = q.height();
  for (int y = 0; y < q.height(); ++y) {
    // Rows are copied one at a time, width * 4 bytes each, so the result is tightly packed
    // whatever stride Qt uses.
    image.rgba.insert(image.rgba.end(), q.constScanLine(y), q.constScanLine(y) + q.width() * 4);
  }
  return image;
}

// In a folder of this run's own, removed as the tests end.
fs::path TempPath(const std::string& name) {
  // Created on the first call and shared by every test in the process, so tests must use different
  // file names or remove what they leave.
  static const TempFolder folder("image");
  return folder / name;
}

QByteArray FileBytes(const fs::path& p) {
  const Bytes b = ReadFile(p);
  // This QByteArray constructor copies, so the result outlives the local buffer.
  return QByteArray(reinterpret_cast<const char*>(b.data()), static_cast<qsizetype>(b.size()));
}

TEST(Png, WrittenPixelsAndAlphaReadBackTheSame) {
  const Image image = Gradient(7, 5);
  const fs::path out = TempPath("gradient.png");
  std::string error;
  ASSERT_TRUE(WritePng(image, out.string(), error)) << error;
  const Image back = ReadBack(FileBytes(out));
  EXPECT_EQ(back.width, 7);
  EXPECT_EQ(back.height, 5);
  // Exact equality is fair: PNG is lossless and stores straight alpha.
  EXPECT_EQ(back.rgba, image.rgba);
  fs::remove(out);
}

TEST(Png, ImpossibleImagesAndPlacesAreErrors) {
  std::string error;
  Image wrong = Gradient(4, 4);
  // 63 bytes are left where 4 x 4 pixels need 64.
  wrong.rgba.pop_back();
  EXPECT_FALSE(WritePng(wrong, TempPath("wrong.png").string(), error));
  EXPECT_NE(error.find("not as many"), std::string::npos) << error;
  EXPECT_FALSE(WritePng(Image{}, TempPath("empty.png").string(), error));
  EXPECT_FALSE(fs::exists(TempPath("wrong.png")));
  // Emptied first, so that the text found below must come from this call and not from the failures
  // above.
  error.clear();
  EXPECT_FALSE(WritePng(Gradient(2, 2), "/nonexistent-folder/x.png", error));
  EXPECT_FALSE(error.empty());
}

TEST(Png, DecodeCommandWritesTheLargestMip) {
  // A BLP2 BGRA texture with a second mip that must not be the one written.
  Blp2Spec spec;
  spec.encoding = 3;
  spec.alphaDepth = 8;
  spec.width = 4;
  spec.height = 2;
  spec.hasMips = 1;
  Bytes mip0;
  // Bytes are in BGRA order: blue counts the pixels, green is 50, red 200, alpha 128. Pixel (3, 1)
  // is number 1 * 4 + 3 = 7 and so reads back as 200,50,7,128.
  for (int i = 0; i < 8; ++i) mip0.insert(mip0.end(), {static_cast<std::uint8_t>(i), 50, 200, 128});
  // 4 x 2 halves to 2 x 1 and 1 x 1, which take 32, 8 and 4 bytes. The chain ends there, so the
  // fourth entry is not counted and the mip count expected below is 3.
  spec.mips = {mip0, Bytes(8, 1), Bytes(4, 2), Bytes(4, 3)};
  const fs::path in = TempPath("in.blp"), out = TempPath("out.png");
  {
    const Bytes file = BuildBlp2(spec);
    std::FILE* f = std::fopen(in.c_str(), "wb");
    ASSERT_TRUE(f);
    std::fwrite(file.data(), 1, file.size(), f);
    std::fclose(f);
  }
  TextureInfo info;
  std::string error;
  ASSERT_TRUE(DecodeTextureToPng(in.string(), out.string(), info, error)) << error;
  EXPECT_EQ(info.format, "BLP2 BGRA");
  EXPECT_EQ(info.mipCount, 3);
  const Image back = ReadBack(FileBytes(out));
  ASSERT_EQ(back.width, 4);
  ASSERT_EQ(back.height, 2);
  EXPECT_EQ(PixelText(back, 3, 1), "200,50,7,128");

  // A file that is no texture names itself and writes nothing.
  fs::remove(out);
  {
    // Opening with "wb" truncates the texture written above, so only the text is left under the
    // same name.
    std::FILE* f = std::fopen(in.c_str(), "wb");
    std::fputs("not a texture", f);
    std::fclose(f);
  }
  EXPECT_FALSE(DecodeTextureToPng(in.string(), out.string(), info, error));
  EXPECT_NE(error.find(in.string()), std::string::npos) << error;
  EXPECT_NE(error.find("not recognised"), std::string::npos) << error;
  EXPECT_FALSE(fs::exists(out));
  EXPECT_FALSE(DecodeTextureToPng(TempPath("absent.blp").string(), out.string(), info, error));
  EXPECT_NE(error.find("cannot open"), std::string::npos) << error;
  fs::remove(in);
}

Bytes Encoded(const Image& image, const char* format) {
  // The QImage only wraps the pixels of the image without copying them; the image has to stay
  // alive and unchanged until save returns.
  QImage q(image.rgba.data(), image.width, image.height, image.width * 4, QImage::Format_RGBA8888);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  EXPECT_TRUE(q.save(&buffer, format)) << format;
  return Bytes(bytes.begin(), bytes.end());
}

TEST(QtFormats, PngAndTiffDecodeByTheirBytesWhateverTheName) {
  const Image image = Gradient(6, 3);
  struct Case {
    const char* writer;
    const char* format;
    int tolerance;  // Qt writes TIFF with premultiplied alpha
  };
  // Premultiplying rounds colour to fewer steps: at alpha 210 one stored step is 255 / 210, about
  // 1.2 steps of straight colour, so TIFF values may come back slightly off. PNG must match
  // exactly.
  for (const Case& c : {Case{"PNG", "PNG", 0}, Case{"TIFF", "TIFF", 2}}) {
    // A signature wins over the name, even a name of a format without one.
    for (const char* name : {"a.png", "Textures\\A.TIF", "no-extension", "misnamed.tga"}) {
      TextureInfo info;
      const Image got = DecodeOk(Encoded(image, c.writer), name, &info);
      EXPECT_EQ(info.format, c.format) << name;
      ASSERT_EQ(got.rgba.size(), image.rgba.size());
      for (std::size_t i = 0; i < got.rgba.size(); i += 4) {
        EXPECT_TRUE(PixelsNear(got.rgba.data() + i, image.rgba.data() + i, c.tolerance))
            << c.writer << " as " << name << ", pixel " << i / 4;
      }
    }
  }
}

TEST(QtFormats, EveryPixelKindComesOutAsStraightRgba) {
  // Kinds Qt reads into our pixels (4 bytes a pixel) and kinds it reads
  // into a buffer of its own: each against Qt's own conversion of the
  // picture written.
  const Image source = Gradient(7, 5);
  // Wraps the pixels of source, which must outlive it; the conversions in the loop make their own
  // copies.
  const QImage rgba(source.rgba.data(), 7, 5, 7 * 4, QImage::Format_RGBA8888);
  struct Case {
    QImage::Format kind;
    const char* writer;
  };
  for (const Case& c :
       {Case{QImage::Format_ARGB32, "PNG"}, Case{QImage::Format_RGB32, "PNG"},
        Case{QImage::Format_Grayscale8, "PNG"}, Case{QImage::Format_Indexed8, "PNG"},
        Case{QImage::Format_RGBA64, "PNG"}, Case{QImage::Format_Grayscale16, "PNG"},
        Case{QImage::Format_RGB888, "TIFF"}, Case{QImage::Format_ARGB32, "TIFF"}}) {
    const QImage picture = rgba.convertToFormat(c.kind);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(picture.save(&buffer, c.writer));
    // The reference is read from the encoded bytes, not taken from the gradient. What a kind
    // loses, such as colour in greyscale or shades in a palette, is then missing on both sides,
    // and the tolerance can be 0.
    const QImage want = QImage::fromData(bytes, c.writer).convertToFormat(QImage::Format_RGBA8888);
    TextureInfo info;
    // The name has no extension, so the bytes alone must tell the format.
    const Image got = DecodeOk(Bytes(bytes.begin(), bytes.end()), "x", &info);
    EXPECT_EQ(info.format, c.writer);
    ASSERT_EQ(got.width, 7);
    ASSERT_EQ(got.height, 5);
    for (int y = 0; y < 5; ++y) {
      for (int x = 0; x < 7; ++x) {
        EXPECT_TRUE(PixelsNear(got.Pixel(x, y), want.constScanLine(y) + x * 4, 0))
            << c.writer << " of kind " << static_cast<int>(c.kind) << " at " << x << "," << y;
      }
    }
  }
}

TEST(QtFormats, SizesBeyondTheLimitAndUnknownBytesAreErrors) {
  // Only the width breaks the limit of 8192; a height of 2 is fine, so one bad side is enough.
  ExpectDecodeError(PngDeclaring(9000, 2), "9000 x 2 is outside", "x.png");
  ExpectDecodeError(Bytes{'h', 'e', 'l', 'l', 'o'}, "not recognised", "x.png");
  ExpectDecodeError(Bytes{}, "empty", "x.png");
}

TEST(Placeholders, MissingTextureIsAPlainMagentaAndBlackChecker) {
  const Image image = MissingTextureImage();
  ASSERT_EQ(image.width, 64);
  ASSERT_EQ(image.height, 64);
  ASSERT_EQ(image.rgba.size(), 64u * 64 * 4);
  int magenta = 0;
  for (int y = 0; y < 64; ++y) {
    for (int x = 0; x < 64; ++x) {
      // Cells are 8 x 8 pixels and the top left one is magenta: (8, 0) gives 1 + 0, odd and black,
      // while (8, 8) gives 1 + 1, even and magenta.
      const bool odd = (x / 8 + y / 8) % 2;
      EXPECT_EQ(PixelText(image, x, y), odd ? "0,0,0,255" : "255,0,255,255") << x << "," << y;
      magenta += !odd;
    }
  }
  // Half of the 64 cells, 32 of them, at 64 pixels each.
  EXPECT_EQ(magenta, 32 * 64);
}

TEST(Placeholders, TeamColourGlowAndNeutral) {
  EXPECT_EQ(PlayerColour(0), (Rgb{255, 3, 3}));
  EXPECT_EQ(PlayerColour(1), (Rgb{0, 66, 255}));
  // An index beyond the known players falls back to the first colour.
  EXPECT_EQ(PlayerColour(99), PlayerColour(0));
  const Rgb blue = PlayerColour(1);

  const Image solid = TeamColourImage(blue);
  ASSERT_FALSE(solid.Empty());
  for (int i = 0; i < solid.width * solid.height; ++i) {
    EXPECT_EQ(PixelText(solid, i % solid.width, i / solid.width), "0,66,255,255");
  }

  const Image glow = TeamGlowImage(blue);
  ASSERT_EQ(glow.width, 64);
  ASSERT_EQ(glow.height, 64);
  // Colour everywhere; alpha highest at the centre, falling along a
  // radius without rising again, 0 at the edge and in the corners.
  for (int i = 0; i < 64 * 64; ++i) {
    const std::uint8_t* p = glow.rgba.data() + i * 4;
    // Compared as raw bytes because the first one, red, is 0 and would end a string. Colour has to
    // be present even where alpha is 0.
    EXPECT_EQ(std::memcmp(p, "\x00\x42\xff", 3), 0);
  }
  // With an even side the centre lies between pixels 31 and 32, so this pixel is half a step off
  // it and need not reach 255.
  EXPECT_GE(glow.Pixel(32, 32)[3], 240);
  for (int x = 33; x < 64; ++x) EXPECT_LE(glow.Pixel(x, 32)[3], glow.Pixel(x - 1, 32)[3]) << x;
  // The loop above accepts equal neighbours, so a flat alpha would pass it; this demands a real
  // fall.
  EXPECT_GT(glow.Pixel(40, 32)[3], glow.Pixel(56, 32)[3]);
  for (auto [x, y] : {std::pair{0, 0}, {63, 0}, {0, 63}, {63, 63}, {63, 32}, {32, 0}}) {
    EXPECT_EQ(glow.Pixel(x, y)[3], 0) << x << "," << y;
  }

  const Image grey = NeutralPlaceholderImage();
  ASSERT_FALSE(grey.Empty());
  EXPECT_EQ(PixelText(grey, 0, 0), "128,128,128,255");

  EXPECT_EQ(ReplaceableTextureImage(1, blue).rgba, solid.rgba);
  EXPECT_EQ(ReplaceableTextureImage(2, blue).rgba, glow.rgba);
  // Ids without an image of their own, negative ones included, get the neutral grey; 0 gets the
  // missing texture checker instead.
  for (int id : {11, 31, 36, -1})
    EXPECT_EQ(ReplaceableTextureImage(id, blue).rgba, grey.rgba) << id;
  EXPECT_EQ(ReplaceableTextureImage(0, blue).rgba, MissingTextureImage().rgba);
}

TEST(ImageLimits, SidesAreCheckedInSixtyFourBitsBeforeAllocating) {
  EXPECT_EQ(ImageBytes(8192, 8192), std::optional<std::uint64_t>(8192ull * 8192 * 4));
  EXPECT_EQ(ImageBytes(1, 1), std::optional<std::uint64_t>(4));
  // The huge sides catch arithmetic that wraps: 2^32 * 2^32 is 0 in 64 bits, and 2^32 cut to 32
  // bits is 0 as well. Each side therefore has to be checked before anything is multiplied or
  // narrowed.
  for (auto [w, h] : {std::pair<std::uint64_t, std::uint64_t>{0, 1},
                      {1, 0},
                      {8193, 1},
                      {1, 8193},
                      {1ull << 32, 1ull << 32},
                      {~0ull, 2}}) {
    EXPECT_FALSE(ImageBytes(w, h)) << w << " x " << h;
    Image image;
    std::string error;
    EXPECT_FALSE(AllocateImage(w, h, image, error));
    EXPECT_TRUE(image.rgba.empty());
    EXPECT_NE(error.find("outside 1 to 8192"), std::string::npos);
  }
}

}  // namespace
}  // namespace quarvel::test
