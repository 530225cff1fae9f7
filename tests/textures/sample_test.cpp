// The shared sample textures (one of each kind found in real maps) and the
// textures of the sample maps: sizes, formats and pixels derived from the
// files by other routes (by hand from their bytes, djpeg for the JPEG of
// BLP1, the DXT definition for DXT blocks); every cut of each file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "base/ascii.h"
#include "temp_folder.h"
#include "texture_fixtures.h"

namespace quarvel::test {
namespace {

namespace fs = std::filesystem;

std::uint32_t U32At(const Bytes& b, std::size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

struct PixelCheck {
  int x, y;
  const char* rgba;
};

struct Sample {
  const char* file;
  const char* format;
  int width, height, mips, alphaBits;
  std::size_t mipEnd;  // the end of the largest mip: a cut before it fails
  int dxt;             // DXT kind of the blocks at dxtAt, 0 for none
  std::size_t dxtAt;
  bool opaque;                     // DXT1 decoded without its alpha
  std::vector<PixelCheck> pixels;  // values read from the file's bytes by hand
};

// Palette pixels: the index byte at the mip's offset + y * width + x, its
// BGRA palette entry at 156 + 4 * index, the alpha byte after the indices.
// TGA pixels: the run-length packets walked by hand, rows from the bottom
// (descriptor 0x08).
const std::vector<Sample>& Samples() {
  // clang-format off
  static const std::vector<Sample> samples = {
      {"blp1-jpeg-alpha0.blp", "BLP1 JPEG", 64, 64, 7, 0, 452 + 1760, 0, 0, false, {}},
      {"blp1-jpeg-alpha5.blp", "BLP1 JPEG", 32, 32, 6, 5, 170 + 491, 0, 0, false, {}},
      {"blp1-jpeg-alpha8.blp", "BLP1 JPEG", 16, 16, 5, 8, 452 + 53, 0, 0, false, {}},
      {"blp1-palette-alpha0.blp", "BLP1 palette", 64, 64, 7, 0, 1180 + 4096, 0, 0, false,
       {{31, 9, "128,128,128,255"}, {32, 8, "120,120,120,255"}, {48, 7, "64,64,64,255"},
        {0, 0, "0,0,0,255"}}},
      {"blp1-palette-alpha8.blp", "BLP1 palette", 8, 8, 4, 8, 1180 + 128, 0, 0, false,
       {{1, 5, "255,11,11,0"}, {0, 7, "255,10,10,2"}, {5, 7, "255,10,10,1"},
        {0, 0, "255,9,9,0"}}},
      {"blp2-dxt1.blp", "BLP2 DXT1", 64, 128, 8, 0, 1172 + 4096, 1, 1172, true, {}},
      {"blp2-dxt5.blp", "BLP2 DXT5", 256, 256, 9, 8, 1172 + 65536, 5, 1172, false, {}},
      {"dds-dxt1.dds", "DDS DXT1", 256, 256, 9, 1, 128 + 32768, 1, 128, false, {}},
      {"dds-dxt5.dds", "DDS DXT5", 256, 32, 1, 8, 128 + 8192, 5, 128, false, {}},
      {"tga-sandclock.tga", "TGA", 32, 32, 1, 8, 1341, 0, 0, false,
       {{16, 16, "221,204,156,255"}, {16, 5, "111,200,241,255"}, {10, 26, "210,174,51,255"},
        {0, 0, "0,0,0,0"}}},
  };
  // clang-format on
  return samples;
}

TEST(Samples, EachKindDecodesToItsSizeFormatAndPixels) {
  QUARVEL_REQUIRE_DIR(TextureSamples());
  for (const Sample& s : Samples()) {
    SCOPED_TRACE(s.file);
    const Bytes file = ReadFile(TextureSamples() / s.file);
    ASSERT_GE(file.size(), s.mipEnd);
    TextureInfo info;
    const Image image = DecodeOk(file, s.file, &info);
    EXPECT_EQ(info.format, s.format);
    EXPECT_EQ(info.width, s.width);
    EXPECT_EQ(info.height, s.height);
    EXPECT_EQ(image.width, s.width);
    EXPECT_EQ(image.height, s.height);
    EXPECT_EQ(info.mipCount, s.mips);
    EXPECT_EQ(info.alphaBits, s.alphaBits);
    if (image.width != s.width || image.height != s.height) continue;
    for (const PixelCheck& p : s.pixels) {
      EXPECT_EQ(PixelText(image, p.x, p.y), p.rgba) << p.x << "," << p.y;
    }
    if (!s.dxt) continue;
    // Blocks at the corners, the middle and a few between, each decoded
    // from the definition.
    const int across = s.width / 4, down = s.height / 4;
    const std::size_t blockBytes = s.dxt == 1 ? 8 : 16;
    for (int b : {0, across - 1, (down / 2) * across + across / 2, across * down - 1, 37, 101}) {
      b %= across * down;
      std::uint8_t texels[64];
      ReferenceDxtBlock(file.data() + s.dxtAt + static_cast<std::size_t>(b) * blockBytes, s.dxt,
                        texels);
      for (int t = 0; t < 16; ++t) {
        if (s.opaque) texels[t * 4 + 3] = 255;
        const int x = (b % across) * 4 + t % 4, y = (b / across) * 4 + t / 4;
        EXPECT_TRUE(PixelsNear(image.Pixel(x, y), texels + t * 4, 1))
            << "block " << b << " texel " << t;
      }
    }
  }
}

// Progressive BLP1 JPEGs read blue, green, red, alpha like every other: a
// minimap whose seas are blue and a button whose solar flare is orange (read
// red first, the seas turn brown and the flare blue). Pixels picked from the
// decoded pictures; libjpeg versions may round a step apart.
TEST(Samples, ProgressiveJpegReadsBlueFirstLikeBaseline) {
  QUARVEL_REQUIRE_DIR(TextureSamples());
  struct Case {
    const char* file;
    int x, y;
    std::uint8_t rgba[4];
    const char* what;
  };
  // clang-format off
  const Case cases[] = {
      {"blp1-jpeg-progressive-minimap.blp", 10, 150, {11, 74, 95, 255}, "the Atlantic"},
      {"blp1-jpeg-progressive-minimap.blp", 60, 60, {10, 74, 95, 255}, "the North Sea"},
      {"blp1-jpeg-progressive-minimap.blp", 128, 128, {51, 122, 67, 255}, "green land"},
      {"blp1-jpeg-progressive-icon.blp", 10, 32, {255, 62, 0, 255}, "the flare, left"},
      {"blp1-jpeg-progressive-icon.blp", 32, 6, {94, 38, 0, 255}, "the flare, top"},
      {"blp1-jpeg-progressive-icon.blp", 32, 32, {23, 22, 23, 255}, "the dark disc"},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + ", " + c.what);
    TextureInfo info;
    const Image image = DecodeOk(ReadFile(TextureSamples() / c.file), c.file, &info);
    EXPECT_EQ(info.format, "BLP1 JPEG");
    ASSERT_GT(image.width, c.x);
    ASSERT_GT(image.height, c.y);
    EXPECT_TRUE(PixelsNear(image.Pixel(c.x, c.y), c.rgba, 2)) << c.x << "," << c.y;
  }
}

// Every cut before the end of the largest mip is a plain error; every cut
// after it decodes to the same pixels (smaller mips are not needed).
void ExpectCutsBehave(const Bytes& file, const std::string& name, std::size_t mipEnd,
                      std::size_t spacedCuts = 1500) {
  Image whole;
  TextureInfo info;
  std::string error;
  ASSERT_TRUE(DecodeTexture(file.data(), file.size(), name, whole, info, error)) << error;
  std::vector<std::size_t> cuts;
  // Every length through the headers, then evenly spaced ones.
  const std::size_t stride = std::max<std::size_t>(1, file.size() / spacedCuts);
  for (std::size_t n = 0; n < file.size(); n += (n < 1300 ? 1 : stride)) cuts.push_back(n);
  for (std::size_t n : {mipEnd - 1, mipEnd, mipEnd + 1}) {
    if (n < file.size()) cuts.push_back(n);
  }
  for (std::size_t n : cuts) {
    // A copy of exactly n bytes, so that AddressSanitizer sees a read past it.
    const std::unique_ptr<std::uint8_t[]> part(new std::uint8_t[n ? n : 1]);
    if (n) std::memcpy(part.get(), file.data(), n);
    Image image;
    const bool ok = DecodeTexture(part.get(), n, name, image, info, error);
    if (n < mipEnd) {
      EXPECT_FALSE(ok) << name << " cut at " << n;
      EXPECT_FALSE(error.empty());
      EXPECT_TRUE(image.rgba.empty());
    } else {
      ASSERT_TRUE(ok) << name << " cut at " << n << ": " << error;
      EXPECT_EQ(image.rgba, whole.rgba) << name << " cut at " << n;
    }
  }
}

TEST(Samples, EveryCutFailsBeforeTheLargestMipEndsAndDecodesAfter) {
  QUARVEL_REQUIRE_DIR(TextureSamples());
  for (const Sample& s : Samples()) {
    ExpectCutsBehave(ReadFile(TextureSamples() / s.file), s.file, s.mipEnd);
  }
}

std::vector<fs::path> TextureFilesUnder(const fs::path& dir) {
  std::vector<fs::path> files;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    const std::string ext = AsciiLower(e.path().extension().string());
    if (e.is_regular_file() && (ext == ".blp" || ext == ".dds" || ext == ".tga")) {
      files.push_back(e.path());
    }
  }
  std::sort(files.begin(), files.end());
  return files;
}

TEST(Samples, EveryMapTextureDecodesToTheSizeItsHeaderGives) {
  QUARVEL_REQUIRE_DIR(MapSamples());
  const std::vector<fs::path> files = TextureFilesUnder(MapSamples());
  ASSERT_FALSE(files.empty());
  for (const fs::path& path : files) {
    const Bytes file = ReadFile(path);
    ASSERT_GE(file.size(), 20u);
    TextureInfo info;
    const Image image = DecodeOk(file, path.string(), &info);
    // BLP1 and BLP2 both give width and height at bytes 12 and 16.
    EXPECT_EQ(image.width, static_cast<int>(U32At(file, 12))) << path;
    EXPECT_EQ(image.height, static_cast<int>(U32At(file, 16))) << path;
    EXPECT_GE(info.mipCount, 1) << path;
    // The map textures are all BLP1: the largest mip ends at its offset
    // plus its size.
    ASSERT_EQ(std::memcmp(file.data(), "BLP1", 4), 0) << path;
    ExpectCutsBehave(file, path.string(), U32At(file, 28) + U32At(file, 92), 100);
  }
}

// ---- BLP1 JPEG against djpeg ----

struct PipeCloser {
  void operator()(std::FILE* f) const { pclose(f); }
};

// djpeg's PPM of a four-channel JPEG: each of the first three channels
// times the fourth / 255, rounded (its CMYK to RGB).
bool Djpeg(const Bytes& jpeg, int& width, int& height, Bytes& rgb) {
  static const TempFolder folder("djpeg");
  static int serial = 0;
  const fs::path temp = folder / (std::to_string(serial++) + ".jpg");
  if (!WriteFile(temp, jpeg)) return false;
  const std::string command = std::string(QUARVEL_DJPEG) + " -pnm -dct int '" + temp.string() + "'";
  Bytes out;
  {
    std::unique_ptr<std::FILE, PipeCloser> pipe(popen(command.c_str(), "r"));
    if (!pipe) return false;
    std::uint8_t buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe.get())) > 0;) {
      out.insert(out.end(), buffer, buffer + n);
    }
  }
  fs::remove(temp);
  int maxval = 0, used = 0;
  if (std::sscanf(reinterpret_cast<const char*>(out.data()), "P6 %d %d %d%n", &width, &height,
                  &maxval, &used) != 3 ||
      maxval != 255) {
    return false;
  }
  rgb.assign(out.begin() + used + 1, out.end());
  return rgb.size() == static_cast<std::size_t>(width) * height * 3;
}

std::vector<fs::path> JpegBlpSamples() {
  std::vector<fs::path> files;
  for (const fs::path& dir : {TextureSamples(), MapSamples()}) {
    if (!fs::is_directory(dir)) continue;
    for (const fs::path& path : TextureFilesUnder(dir)) {
      const Bytes file = ReadFile(path);
      if (file.size() >= 160 && std::memcmp(file.data(), "BLP1", 4) == 0 && U32At(file, 4) == 0) {
        files.push_back(path);
      }
    }
  }
  return files;
}

TEST(Samples, JpegContentMatchesDjpegOnEveryPixel) {
  QUARVEL_REQUIRE_DIR(TextureSamples());
  if (std::string(QUARVEL_DJPEG).empty()) GTEST_SKIP() << "djpeg (libjpeg-turbo-progs) is absent";
  const std::vector<fs::path> files = JpegBlpSamples();
  ASSERT_GE(files.size(), 3u);
  for (const fs::path& path : files) {
    SCOPED_TRACE(path.string());
    const Bytes file = ReadFile(path);
    // The JPEG as the layout gives it: the shared header from byte 160,
    // then the largest mip (no sample has a tables-only header).
    const std::uint32_t headerSize = U32At(file, 156);
    const std::uint32_t offset = U32At(file, 28), size = U32At(file, 92);
    ASSERT_LE(160u + headerSize, file.size());
    ASSERT_LE(static_cast<std::uint64_t>(offset) + size, file.size());
    Bytes jpeg(file.begin() + 160, file.begin() + 160 + headerSize);
    jpeg.insert(jpeg.end(), file.begin() + offset, file.begin() + offset + size);
    int width = 0, height = 0;
    Bytes rgb;
    ASSERT_TRUE(Djpeg(jpeg, width, height, rgb));

    const Image image = DecodeOk(file, path.string());
    ASSERT_EQ(image.width, width);
    ASSERT_EQ(image.height, height);
    const bool alpha = U32At(file, 8) != 0;
    int mismatches = 0;
    for (int i = 0; i < width * height; ++i) {
      const std::uint8_t* p = image.rgba.data() + i * 4;
      // Stored channels: blue, green, red, alpha, baseline or progressive
      // alike (alpha is 255 throughout in these files' JPEG when alpha bits
      // are 0, so it scales nothing).
      const int k = alpha ? p[3] : 255;
      if (!alpha) {
        ASSERT_EQ(p[3], 255);
      }
      const int stored[3] = {p[2], p[1], p[0]};
      for (int c = 0; c < 3; ++c) {
        const int want = (2 * stored[c] * k + 255) / 510;
        mismatches += rgb[static_cast<std::size_t>(i) * 3 + c] != want;
      }
    }
    EXPECT_EQ(mismatches, 0);
  }
}

}  // namespace
}  // namespace quarvel::test
