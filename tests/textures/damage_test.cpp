// Damaged files built in code: header fields set to values no writer
// makes, every cut of each kind of file, and bytes changed at random. Each
// gives a plain error or a decoded image, never a fault (the dev build
// runs these under AddressSanitizer and UndefinedBehaviorSanitizer).
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>

#include "texture_fixtures.h"

namespace quarvel::test {
namespace {

Bytes Blp1Palette() {
  Blp1Spec spec;
  spec.width = 8;
  spec.height = 4;
  spec.hasMips = 1;
  spec.mips = {Bytes(64), Bytes(16), Bytes(4), Bytes(2)};
  return BuildBlp1(spec);
}

Bytes Blp1Jpeg() {
  JpegSpec js;
  js.width = 16;
  js.height = 8;
  const Bytes jpeg = EncodeJpeg(js, TestChannels(16, 8));
  Blp1Spec spec;
  spec.content = 0;
  spec.width = 16;
  spec.height = 8;
  spec.jpegHeader.assign(jpeg.begin(), jpeg.begin() + 40);
  spec.mips = {Bytes(jpeg.begin() + 40, jpeg.end())};
  return BuildBlp1(spec);
}

Bytes Blp2Dxt5() {
  Blp2Spec spec;
  spec.encoding = 2;
  spec.alphaEncoding = 7;
  spec.alphaDepth = 8;
  spec.width = 8;
  spec.height = 8;
  spec.hasMips = 1;
  spec.mips = {Bytes(64, 0x5A), Bytes(16, 0xA5), Bytes(16), Bytes(16)};
  return BuildBlp2(spec);
}

Bytes DdsDxt1() {
  DdsSpec spec;
  spec.width = 8;
  spec.height = 8;
  spec.data = Bytes(32, 0x3C);
  return BuildDds(spec);
}

struct Field {
  const char* file;
  std::function<Bytes()> build;
  std::size_t at;
  std::uint32_t value;
  const char* words;
};

TEST(Damage, HeaderFieldsNoWriterMakesGiveOneClearError) {
  const std::uint32_t kBlp1FileEnd = static_cast<std::uint32_t>(Blp1Palette().size());
  const Field fields[] = {
      {"BLP1 palette", Blp1Palette, kBlp1Width, 0, "the size 0 x 4 is outside 1 to 8192"},
      {"BLP1 palette", Blp1Palette, kBlp1Width, 8193, "the size 8193 x 4 is outside"},
      {"BLP1 palette", Blp1Palette, kBlp1Height, 0xFFFFFFFF, "8 x 4294967295 is outside"},
      {"BLP1 palette", Blp1Palette, kBlp1Height, 0x80000000, "is outside"},
      {"BLP1 palette", Blp1Palette, kBlp1Sizes, 0,
       "the largest mip (offset 1180, 0 bytes) is empty"},
      {"BLP1 palette", Blp1Palette, kBlp1Sizes, 0xFFFFFFFF, "runs past the end of the file"},
      {"BLP1 palette", Blp1Palette, kBlp1Offsets, kBlp1FileEnd, "starts past the end"},
      // Offset plus size wraps around in 32 bits.
      {"BLP1 palette", Blp1Palette, kBlp1Offsets, 0xFFFFFFF0, "starts past the end"},
      {"BLP1 palette", Blp1Palette, kBlp1Sizes, 63, "fewer than the 64 bytes"},
      {"BLP1 palette", Blp1Palette, 4, 2, "content type 2"},
      {"BLP1 palette", Blp1Palette, 8, 7, "7 alpha bits"},
      {"BLP1 JPEG", Blp1Jpeg, 156, 0xFFFFFFFF,
       "the shared JPEG header (4294967295 bytes) runs past"},
      {"BLP1 JPEG", Blp1Jpeg, kBlp1Sizes, 0, "is empty"},
      {"BLP1 JPEG", Blp1Jpeg, kBlp1Offsets, 0xFFFFFFFF, "starts past the end"},
      {"BLP1 JPEG", Blp1Jpeg, kBlp1Width, 17, "smaller than the texture"},
      {"BLP1 JPEG", Blp1Jpeg, kBlp1Width, 9000, "outside"},
      {"BLP2 DXT5", Blp2Dxt5, 4, 0, "JPEG content is not supported"},
      {"BLP2 DXT5", Blp2Dxt5, 8, 0x0700 | 9, "encoding 9 is none of"},
      {"BLP2 DXT5", Blp2Dxt5, 8, 0x0300 | 2, "alpha encoding 3 is none of"},
      {"BLP2 DXT5", Blp2Dxt5, kBlp2Width, 0x10000, "65536 x 8 is outside"},
      {"BLP2 DXT5", Blp2Dxt5, kBlp2Width, 12, "fewer than the 96 bytes"},
      {"BLP2 DXT5", Blp2Dxt5, kBlp2Offsets, 0xFFFFFFF8, "starts past the end"},
      {"BLP2 DXT5", Blp2Dxt5, kBlp2Sizes, 0xFFFFFFFF, "runs past the end"},
      {"DDS DXT1", DdsDxt1, kDdsWidth, 0, "the size 0 x 8 is outside"},
      {"DDS DXT1", DdsDxt1, kDdsHeight, 0xFFFFFFFF, "8 x 4294967295 is outside"},
      {"DDS DXT1", DdsDxt1, kDdsWidth, 12,
       "the largest mip needs 48 bytes after the header, the "
       "file holds 32"},
      {"DDS DXT1", DdsDxt1, 84, 0x31545844 + 1, "FourCC 'EXT1' is not supported"},
  };
  for (const Field& f : fields) {
    Bytes file = f.build();
    if (f.at == 8 && f.file[1] == 'L' && f.file[3] == '2') {
      // The BLP2 encoding and alpha encoding bytes.
      file[8] = static_cast<std::uint8_t>(f.value & 0xFF);
      file[10] = static_cast<std::uint8_t>(f.value >> 8);
    } else {
      PutU32(file, f.at, f.value);
    }
    SCOPED_TRACE(std::string(f.file) + " field at " + std::to_string(f.at));
    ExpectDecodeError(file, f.words, "x.blp");
    // The file's kind is named even when the texture cannot be read.
    Image image;
    TextureInfo info;
    std::string error;
    DecodeTexture(file.data(), file.size(), "x.blp", image, info, error);
    EXPECT_EQ(info.format.substr(0, 4), std::string(f.file).substr(0, 4));
  }
}

TEST(Damage, ChangedBlp1JpegSharedHeaderSize) {
  // A header size that swallows the mip leaves the mip's bytes as they
  // are, but the JPEG then holds them twice: an error or a picture, never
  // a fault. One that runs past the end is refused before any decoding.
  const Bytes good = Blp1Jpeg();
  for (std::uint32_t size = 0; size < good.size(); size += 7) {
    Bytes file = good;
    PutU32(file, 156, size);
    Image image;
    TextureInfo info;
    std::string error;
    const bool ok = DecodeTexture(file.data(), file.size(), "x.blp", image, info, error);
    EXPECT_EQ(ok, error.empty()) << size;
    EXPECT_EQ(ok, !image.rgba.empty()) << size;
  }
}

// Decodes a copy of exactly the bytes given, so that a read past them is a
// fault AddressSanitizer reports.
bool DecodeExact(const Bytes& bytes, std::size_t n, const char* name, Image& image,
                 std::string& error) {
  const std::unique_ptr<std::uint8_t[]> copy(new std::uint8_t[n ? n : 1]);
  if (n) std::memcpy(copy.get(), bytes.data(), n);
  TextureInfo info;
  return DecodeTexture(copy.get(), n, name, image, info, error);
}

struct Kind {
  const char* name;
  std::function<Bytes()> build;
  std::size_t mipEnd;  // past the largest mip
};

std::vector<Kind> Kinds() {
  // The largest mip comes first in each fixture after the header (and the
  // palette or JPEG header): its end is where every cut starts to work.
  const Bytes jpeg = Blp1Jpeg();
  const std::size_t jpegEnd = jpeg[kBlp1Offsets] | jpeg[kBlp1Offsets + 1] << 8;
  const std::size_t jpegMip = jpeg[kBlp1Sizes] | jpeg[kBlp1Sizes + 1] << 8;
  return {{"palette.blp", Blp1Palette, 1180 + 64},
          {"jpeg.blp", Blp1Jpeg, jpegEnd + jpegMip},
          {"dxt5.blp", Blp2Dxt5, 1172 + 64},
          {"dxt1.dds", DdsDxt1, 128 + 32}};
}

TEST(Damage, EveryCutIsAnErrorUntilTheLargestMipIsWhole) {
  for (const Kind& k : Kinds()) {
    const Bytes file = k.build();
    Image whole;
    std::string error;
    ASSERT_TRUE(DecodeExact(file, file.size(), k.name, whole, error)) << error;
    for (std::size_t n = 0; n < file.size(); ++n) {
      Image image;
      const bool ok = DecodeExact(file, n, k.name, image, error);
      EXPECT_EQ(ok, n >= k.mipEnd) << k.name << " cut at " << n << ": " << error;
      if (ok) {
        EXPECT_EQ(image.rgba, whole.rgba) << k.name << " cut at " << n;
      } else {
        EXPECT_FALSE(error.empty());
      }
    }
  }
}

TEST(Damage, BytesChangedAtRandomNeverFault) {
  std::uint64_t seed = 0x9E3779B97F4A7C15ull;
  auto next = [&] {
    seed ^= seed << 13;
    seed ^= seed >> 7;
    seed ^= seed << 17;
    return seed;
  };
  for (const Kind& k : Kinds()) {
    const Bytes good = k.build();
    for (int round = 0; round < 3000; ++round) {
      Bytes file = good;
      const int changes = 1 + static_cast<int>(next() % 4);
      for (int c = 0; c < changes; ++c) {
        // Half of the changes hit the header, where the sizes are.
        const std::size_t span = next() % 2 ? std::min<std::size_t>(file.size(), 160) : file.size();
        file[next() % span] = static_cast<std::uint8_t>(next());
      }
      Image image;
      std::string error;
      const bool ok = DecodeExact(file, file.size(), k.name, image, error);
      EXPECT_EQ(ok, error.empty()) << k.name << " round " << round << ": " << error;
      if (ok) {
        EXPECT_EQ(image.rgba.size(), static_cast<std::size_t>(image.width) * image.height * 4);
      }
    }
  }
}

}  // namespace
}  // namespace quarvel::test
