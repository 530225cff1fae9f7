// PNG and TIFF read with libpng and libtiff give the pixels Qt's readers
// give, in the cases where the two libraries could part: TIFF alpha of each
// kind, its orientation tag, grey with alpha; and PNGs are written at a
// fast deflate level.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QImage>
#include <QRgb>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "texture_fixtures.h"
#include "texture_formats.h"

namespace quarvel::test {
namespace {

TEST(Unpremultiply, RoundsEveryChannelAsQtDoes) {
  for (int alpha = 0; alpha < 256; ++alpha) {
    for (int value = 0; value <= alpha; ++value) {
      const QRgb qt = qUnpremultiply(qRgba(value, 0, 0, alpha));
      ASSERT_EQ(texture_detail::UnpremultipliedChannel(static_cast<std::uint8_t>(value),
                                                       static_cast<std::uint8_t>(alpha)),
                qRed(qt))
          << value << " at alpha " << alpha;
    }
  }
}

// An uncompressed little-endian TIFF of one strip: `samples` 8-bit samples
// a pixel, the photometric kind, and the extra-samples and orientation tags
// when given (-1: left out).
Bytes Tiff(std::uint32_t width, std::uint32_t height, int samples, int photometric, int extraSample,
           int orientation, const Bytes& pixels) {
  struct Tag {
    std::uint16_t id, type;
    std::uint32_t count, value;
  };
  const std::uint32_t pixelsAt = 8;
  const std::uint32_t bitsAt = pixelsAt + static_cast<std::uint32_t>(pixels.size());
  std::vector<Tag> tags = {{256, 4, 1, width},
                           {257, 4, 1, height},
                           {258, 3, static_cast<std::uint32_t>(samples),
                            samples <= 2 ? (samples == 1 ? 8u : 8u | 8u << 16) : bitsAt},
                           {259, 3, 1, 1},
                           {262, 3, 1, static_cast<std::uint32_t>(photometric)},
                           {273, 4, 1, pixelsAt},
                           {277, 3, 1, static_cast<std::uint32_t>(samples)},
                           {278, 4, 1, height},
                           {279, 4, 1, static_cast<std::uint32_t>(pixels.size())},
                           {284, 3, 1, 1}};
  if (orientation >= 0) tags.push_back({274, 3, 1, static_cast<std::uint32_t>(orientation)});
  if (extraSample >= 0) tags.push_back({338, 3, 1, static_cast<std::uint32_t>(extraSample)});
  std::sort(tags.begin(), tags.end(), [](const Tag& a, const Tag& b) { return a.id < b.id; });
  const std::uint32_t bitsBytes = samples > 2 ? 2 * samples : 0;
  const std::uint32_t ifdAt = bitsAt + bitsBytes + (bitsBytes & 1);
  Bytes b = {'I', 'I', 42, 0};
  auto u16 = [&b](std::uint32_t v) { b.insert(b.end(), {std::uint8_t(v), std::uint8_t(v >> 8)}); };
  auto u32 = [&](std::uint32_t v) {
    u16(v & 0xFFFF);
    u16(v >> 16);
  };
  u32(ifdAt);
  b.insert(b.end(), pixels.begin(), pixels.end());
  for (std::uint32_t i = 0; i < bitsBytes / 2; ++i) u16(8);
  if (b.size() & 1) b.push_back(0);
  u16(static_cast<std::uint32_t>(tags.size()));
  for (const Tag& t : tags) {
    u16(t.id);
    u16(t.type);
    u32(t.count);
    if (t.type == 3 && t.count == 1) {
      u16(t.value);
      u16(0);
    } else {
      u32(t.value);
    }
  }
  u32(0);
  return b;
}

// Qt's reading, as the texture decoder took it before: premultiplied
// pixels taken back one at a time with qUnpremultiply (whose rounding
// differs from Qt's bulk conversion), others converted by Qt.
Image QtRead(const Bytes& bytes, const char* format) {
  QImage q = QImage::fromData(
      QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size())),
      format);
  const bool premultiplied = q.format() == QImage::Format_ARGB32_Premultiplied;
  if (!premultiplied) q = q.convertToFormat(QImage::Format_RGBA8888);
  Image image;
  image.width = q.width();
  image.height = q.height();
  for (int y = 0; y < q.height(); ++y) {
    for (int x = 0; x < q.width(); ++x) {
      if (premultiplied) {
        const QRgb v = qUnpremultiply(reinterpret_cast<const QRgb*>(q.constScanLine(y))[x]);
        image.rgba.insert(image.rgba.end(), {std::uint8_t(qRed(v)), std::uint8_t(qGreen(v)),
                                             std::uint8_t(qBlue(v)), std::uint8_t(qAlpha(v))});
      } else {
        image.rgba.insert(image.rgba.end(), q.constScanLine(y) + x * 4,
                          q.constScanLine(y) + x * 4 + 4);
      }
    }
  }
  return image;
}

TEST(TiffPixels, EveryKindOfAlphaAndOrientationAsQtReadsThem) {
  // Colours above, equal to and below their alpha, alpha 0 and 255.
  const Bytes rgba = {200, 10,  90, 128, 60, 60, 60, 60,  255, 0, 7, 0,
                      5,   250, 1,  255, 30, 40, 50, 100, 0,   0, 0, 1};
  Bytes grey;
  for (std::size_t i = 0; i < rgba.size(); i += 4) grey.insert(grey.end(), {rgba[i], rgba[i + 3]});
  struct Case {
    const char* name;
    int samples, photometric, extraSample, orientation;
    const Bytes& pixels;
  };
  const Case cases[] = {
      {"associated alpha", 4, 2, 1, -1, rgba},
      {"straight alpha", 4, 2, 2, -1, rgba},
      {"unspecified fourth sample", 4, 2, 0, -1, rgba},
      {"four samples, no extra-samples tag", 4, 2, -1, -1, rgba},
      {"grey and alpha", 2, 1, 2, -1, grey},
      {"rows stored bottom up", 4, 2, 2, 4, rgba},
      {"columns stored right to left", 4, 2, 1, 2, rgba},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes file = Tiff(3, 2, c.samples, c.photometric, c.extraSample, c.orientation, c.pixels);
    const Image want = QtRead(file, "TIFF");
    ASSERT_EQ(want.width, 3) << "Qt cannot read the fixture";
    TextureInfo info;
    const Image got = DecodeOk(file, "x.tif", &info);
    EXPECT_EQ(info.format, "TIFF");
    ASSERT_EQ(got.width, 3);
    ASSERT_EQ(got.height, 2);
    for (int y = 0; y < 2; ++y) {
      for (int x = 0; x < 3; ++x) {
        EXPECT_TRUE(PixelsNear(got.Pixel(x, y), want.Pixel(x, y), 0))
            << x << "," << y << ": " << PixelText(got, x, y) << " against Qt's "
            << PixelText(want, x, y);
      }
    }
  }
}

// The zlib stream of the first IDAT chunk of a PNG: its second byte holds
// the level the compressor declares (0 fastest, 1 fast, 2 default, 3 best).
int DeclaredDeflateLevel(const Bytes& png) {
  for (std::size_t at = 8; at + 12 <= png.size();) {
    const std::uint32_t length = std::uint32_t(png[at]) << 24 | std::uint32_t(png[at + 1]) << 16 |
                                 std::uint32_t(png[at + 2]) << 8 | png[at + 3];
    if (std::memcmp(&png[at + 4], "IDAT", 4) == 0 && length >= 2) return png[at + 9] >> 6;
    at += 12 + length;
  }
  return -1;
}

TEST(PngWriting, UsesAFastDeflateLevelAndStillCompresses) {
  // A smooth picture, as textures are: it compresses at any level.
  Image image;
  image.width = image.height = 128;
  for (int y = 0; y < 128; ++y)
    for (int x = 0; x < 128; ++x)
      image.rgba.insert(image.rgba.end(), {std::uint8_t(x), std::uint8_t(y), 90, 255});
  Bytes png;
  std::string error;
  ASSERT_TRUE(EncodePng(image, png, error)) << error;
  const int level = DeclaredDeflateLevel(png);
  EXPECT_GE(level, 0);
  EXPECT_LE(level, 1) << "not a fast level";
  EXPECT_LT(png.size(), image.rgba.size() / 8);
  EXPECT_EQ(QtRead(png, "PNG").rgba, image.rgba);
}

}  // namespace
}  // namespace quarvel::test
