// The header probe against decoding: on every shared sample and on files
// built in code in every format, whole and cut short, the probe gives what
// decoding gives, and it reads no pixels.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QImage>
#include <chrono>
#include <cstring>
#include <fstream>

#include "temp_folder.h"
#include "texture_fixtures.h"
#include "texture_probe.h"

namespace quarvel::test {
namespace {

namespace fs = std::filesystem;

std::string InfoText(const TextureInfo& i) {
  return i.format + " " + std::to_string(i.width) + "x" + std::to_string(i.height) + " mips " +
         std::to_string(i.mipCount) + " alpha " + std::to_string(i.alphaBits);
}

// Decoding succeeds only where the probe does, with the same info; the
// probe may pass a file whose pixels turn out damaged. Where the probe
// refuses a file, decoding refuses it for the same reason, with the same
// words and info.
::testing::AssertionResult ProbeAgrees(const Bytes& file, const std::string& name) {
  Image image;
  TextureInfo decoded, probed;
  std::string decodeError, probeError;
  const bool decodedOk = DecodeTexture(file.data(), file.size(), name, image, decoded, decodeError);
  const bool probedOk = ProbeTexture(file.data(), file.size(), name, probed, probeError);
  if (decodedOk && !probedOk) {
    return ::testing::AssertionFailure()
           << "decoded as " << InfoText(decoded) << " but the probe says: " << probeError;
  }
  if (decodedOk && InfoText(decoded) != InfoText(probed)) {
    return ::testing::AssertionFailure()
           << "decoded " << InfoText(decoded) << ", probed " << InfoText(probed);
  }
  if (!probedOk && (probeError != decodeError || InfoText(decoded) != InfoText(probed))) {
    return ::testing::AssertionFailure()
           << "the probe says \"" << probeError << "\" (" << InfoText(probed) << "), decoding \""
           << decodeError << "\" (" << InfoText(decoded) << ")";
  }
  return ::testing::AssertionSuccess();
}

// A DDS of one or two channels a texel: a FourCC, or "DX10" and a DXGI
// format in the extended header.
Bytes ChannelDds(const char* fourCc, std::uint32_t dxgi, std::uint32_t side, std::uint32_t mips,
                 std::size_t blockBytes) {
  DdsSpec s;
  s.fourCc = fourCc;
  s.width = s.height = side;
  s.mipCount = mips;
  if (std::strcmp(fourCc, "DX10") == 0) {
    s.data = Bytes(20);
    PutU32(s.data, 0, dxgi);
    PutU32(s.data, 4, 3);  // a 2-D texture
    PutU32(s.data, 12, 1);
  }
  for (std::uint32_t level = 0, w = side; level<mips; ++level, w = w> 1 ? w / 2 : 1) {
    s.data.resize(s.data.size() + (w + 3) / 4 * ((w + 3) / 4) * blockBytes, 0x5A);
  }
  return BuildDds(s);
}

Bytes Tga(int type, int bits, int alphaBits, const Bytes& data) {
  Bytes b = {0, 0, static_cast<std::uint8_t>(type), 0, 0, 0, 0, 0, 0, 0, 0, 0};
  AppendU16(b, 2);
  AppendU16(b, 2);
  b.push_back(static_cast<std::uint8_t>(bits));
  b.push_back(static_cast<std::uint8_t>(0x20 | alphaBits));
  b.insert(b.end(), data.begin(), data.end());
  return b;
}

// PNG and TIFF as Qt writes them from images of each pixel format, with
// and without alpha, palettes with and without transparent entries.
std::vector<std::pair<std::string, Bytes>> QtFixtures() {
  std::vector<std::pair<std::string, Bytes>> out;
  const QImage::Format formats[] = {
      QImage::Format_RGB32,      QImage::Format_ARGB32,      QImage::Format_RGB888,
      QImage::Format_Grayscale8, QImage::Format_Grayscale16, QImage::Format_Mono,
      QImage::Format_RGBA64,     QImage::Format_RGBX64,      QImage::Format_Indexed8};
  for (const char* writer : {"PNG", "TIFF"}) {
    for (QImage::Format f : formats) {
      QImage image(5, 3, QImage::Format_ARGB32);
      for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) image.setPixel(x, y, qRgba(40 * x, 80 * y, 200, 255 - 50 * x));
      QImage converted = image.convertToFormat(f);
      out.emplace_back(std::string(writer) + " from format " + std::to_string(f) + ".bin",
                       QtEncoded(converted, writer));
      if (f == QImage::Format_Indexed8) {
        QImage opaque = image.convertToFormat(QImage::Format_RGB32).convertToFormat(f);
        out.emplace_back(std::string(writer) + " opaque palette.bin", QtEncoded(opaque, writer));
      }
    }
  }
  return out;
}

std::vector<std::pair<std::string, Bytes>> BuiltFixtures() {
  std::vector<std::pair<std::string, Bytes>> out;
  for (std::uint32_t alpha : {0u, 1u, 4u, 8u}) {
    Blp1Spec s;
    s.alphaBits = alpha;
    s.width = 8;
    s.height = 4;
    s.hasMips = 1;
    for (std::uint32_t w = 8, h = 4; w >= 1; w /= 2, h = h > 1 ? h / 2 : 1) {
      s.mips.push_back(Bytes(w * h + (w * h * alpha + 7) / 8, 7));
      if (w == 1) break;
    }
    out.emplace_back("palette.blp", BuildBlp1(s));
    s.mips.resize(2);  // mips missing from the file
    out.emplace_back("two-mips.blp", BuildBlp1(s));
  }
  {
    Blp1Spec s;
    s.content = 0;
    s.alphaBits = 8;
    s.width = s.height = 16;
    s.mips = {EncodeJpeg({}, TestChannels(16, 16))};
    out.emplace_back("jpeg.blp", BuildBlp1(s));
  }
  for (std::uint8_t encoding : {1, 2, 3}) {
    for (std::uint8_t alphaEncoding : {0, 1, 7}) {
      if (encoding != 2 && alphaEncoding != 0) continue;
      Blp2Spec s;
      s.encoding = encoding;
      s.alphaEncoding = alphaEncoding;
      s.alphaDepth = encoding == 1 ? 8 : alphaEncoding ? 8 : 0;
      s.width = s.height = 8;
      s.hasMips = 1;
      for (std::uint32_t side = 8; side >= 1; side /= 2) {
        const std::uint32_t blocks = (side + 3) / 4 * ((side + 3) / 4);
        s.mips.push_back(Bytes(encoding == 1   ? side * side * 2
                               : encoding == 3 ? side * side * 4
                                               : blocks * (alphaEncoding ? 16 : 8),
                               3));
      }
      out.emplace_back("blp2.blp", BuildBlp2(s));
    }
  }
  for (const char* fourCc : {"DXT1", "DXT3", "DXT5", static_cast<const char*>(nullptr)}) {
    DdsSpec s;
    s.width = s.height = 8;
    s.mipCount = 4;
    s.fourCc = fourCc;
    s.data = Bytes(fourCc ? 4 * 16 + 3 * 16 : (64 + 16 + 4 + 1) * 4, 9);
    out.emplace_back("t.dds", BuildDds(s));
    s.masks[3] = 0;  // BGRX
    s.mipCount = 1;
    out.emplace_back("x.dds", BuildDds(s));
  }
  // BC4 (8 bytes a block) and BC5 (16), by FourCC and by DXGI format.
  out.emplace_back("ati1.dds", ChannelDds("ATI1", 0, 8, 4, 8));
  out.emplace_back("bc4u.dds", ChannelDds("BC4U", 0, 8, 1, 8));
  out.emplace_back("ati2.dds", ChannelDds("ATI2", 0, 8, 4, 16));
  out.emplace_back("bc5u.dds", ChannelDds("BC5U", 0, 4, 1, 16));
  out.emplace_back("dx10-bc4.dds", ChannelDds("DX10", 80, 8, 2, 8));
  out.emplace_back("dx10-bc5.dds", ChannelDds("DX10", 83, 8, 4, 16));
  out.emplace_back("true.tga", Tga(2, 32, 8, Bytes(16, 5)));
  out.emplace_back("rgb.TGA", Tga(2, 24, 0, Bytes(12, 5)));
  out.emplace_back("grey.tga", Tga(3, 8, 0, Bytes(4, 5)));
  out.emplace_back("rle.tga", Tga(10, 24, 0, {0x83, 1, 2, 3}));
  for (auto& f : QtFixtures()) out.push_back(std::move(f));
  return out;
}

TEST(Probe, GivesWhatDecodingGivesOnEveryFileBuiltInCode) {
  const TempFolder dir("probe-built");
  int decoded = 0;
  for (const auto& [name, file] : BuiltFixtures()) {
    Image image;
    TextureInfo info;
    std::string error;
    ASSERT_TRUE(DecodeTexture(file.data(), file.size(), name, image, info, error))
        << name << ": " << error;
    ++decoded;
    EXPECT_TRUE(ProbeAgrees(file, name)) << name;
    TextureInfo probed;
    ASSERT_TRUE(ProbeTexture(file.data(), file.size(), name, probed, error)) << name;
    // From a file the headers are read where they lie, PNG and TIFF
    // through Qt's reader of the open file.
    const fs::path path = dir.Write(name, file);
    ASSERT_TRUE(ProbeTextureFile(path.string(), probed, error)) << name << ": " << error;
    EXPECT_EQ(InfoText(probed), InfoText(info)) << name;
    // Cut short anywhere, or with a header byte changed: decoding never
    // succeeds where the probe fails or says otherwise.
    for (std::size_t cut = 0; cut < file.size(); cut += cut < 200 ? 1 : 97) {
      EXPECT_TRUE(ProbeAgrees(Bytes(file.begin(), file.begin() + cut), name)) << name << " " << cut;
    }
    for (std::size_t at = 0; at < std::min<std::size_t>(file.size(), 160); ++at) {
      for (std::uint8_t value : {0x00, 0x01, 0x10, 0xFF}) {
        Bytes damaged = file;
        damaged[at] = value;
        EXPECT_TRUE(ProbeAgrees(damaged, name)) << name << " byte " << at << " = " << int(value);
      }
    }
  }
  EXPECT_GT(decoded, 30);
}

// Files refused from their headers alone: images of other formats whatever
// their name, containers and codings that are not read, sizes out of range
// or more than the bytes can hold, nothing at all.
std::vector<std::pair<std::string, Bytes>> RefusedFixtures() {
  std::vector<std::pair<std::string, Bytes>> out;
  for (const OtherImage& other : ImagesNotRead()) {
    for (const char* name : {"gif.blp", "gif.tga", "gif.png", "gif.dds"}) {
      out.emplace_back(std::string(other.format) + "-" + name, other.bytes);
    }
  }
  out.emplace_back("blp0.blp", Bytes{'B', 'L', 'P', '0', 0, 0, 0, 0});
  Blp2Spec jpeg2;
  jpeg2.type = 0;
  jpeg2.width = jpeg2.height = 4;
  jpeg2.mips = {Bytes(8)};
  out.emplace_back("jpeg2.blp", BuildBlp2(jpeg2));
  Blp1Spec wide;
  wide.width = kMaxTextureSide + 1;
  wide.height = 1;
  wide.mips = {Bytes(64)};
  out.emplace_back("wide.blp", BuildBlp1(wide));
  out.emplace_back("bc7.dds", ChannelDds("DX10", 98, 8, 1, 16));
  out.emplace_back("bc5-signed.dds", ChannelDds("DX10", 84, 8, 1, 16));
  out.emplace_back("bc5s.dds", ChannelDds("BC5S", 0, 8, 1, 16));
  DdsSpec sixteen;
  sixteen.fourCc = nullptr;
  sixteen.bitCount = 16;
  sixteen.width = sixteen.height = 4;
  sixteen.data = Bytes(32);
  out.emplace_back("sixteen.dds", BuildDds(sixteen));
  out.emplace_back("claims.png", PngDeclaring(8192, 8192));
  out.emplace_back("wide.png", PngDeclaring(9000, 2));
  out.emplace_back("empty.blp", Bytes{});
  out.emplace_back("noise.blp", Bytes{'n', 'o', 'i', 's', 'e', 0, 1, 2, 3, 4, 5, 6, 7});
  return out;
}

TEST(Probe, RefusesWhatDecodingRefusesFromTheHeadersInTheSameWords) {
  const TempFolder dir("probe-refused");
  for (const auto& [name, file] : RefusedFixtures()) {
    SCOPED_TRACE(name);
    Image image;
    TextureInfo decoded, probed;
    std::string decodeError, probeError;
    ASSERT_FALSE(DecodeTexture(file.data(), file.size(), name, image, decoded, decodeError));
    EXPECT_FALSE(ProbeTexture(file.data(), file.size(), name, probed, probeError));
    EXPECT_EQ(probeError, decodeError);
    EXPECT_EQ(InfoText(probed), InfoText(decoded));
    // From a file, through the same opening and the same refusals.
    const fs::path path = dir.Write(name, file);
    EXPECT_FALSE(DecodeTextureFile(path.string(), image, decoded, decodeError));
    EXPECT_FALSE(ProbeTextureFile(path.string(), probed, probeError));
    EXPECT_EQ(probeError, decodeError);
    EXPECT_EQ(InfoText(probed), InfoText(decoded));
  }
  TextureInfo info;
  std::string error;
  const Bytes gif = TinyGif();
  ProbeTexture(gif.data(), gif.size(), "x.blp", info, error);
  EXPECT_EQ(error,
            "a GIF image is not a texture the game reads; BLP, DDS, TGA, PNG and TIFF are read");
  EXPECT_EQ(info.format, "GIF");
  // A file larger than any texture of its format: refused from its size,
  // as the decoder's reading refuses it.
  const fs::path big = dir / "big.blp";
  std::ofstream(big, std::ios::binary).write("BLP2", 4);
  fs::resize_file(big, MaxTextureFileBytes(TextureFormat::kBlp2) + 1);
  Bytes bytes;
  std::string readError;
  EXPECT_FALSE(ReadTextureFileBytes(big.string(), bytes, readError));
  EXPECT_FALSE(ProbeTextureFile(big.string(), info, error));
  EXPECT_EQ(error, readError);
  EXPECT_NE(error.find("more than any BLP2 texture holds"), std::string::npos) << error;
}

TEST(Probe, GivesWhatDecodingGivesOnEverySampleTexture) {
  QUARVEL_REQUIRE_DIR(TextureSamples());
  int files = 0;
  for (const fs::path& dir : {TextureSamples(), MapSamples()}) {
    if (!fs::is_directory(dir)) continue;
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
      const std::string ext = e.path().extension().string();
      if (!e.is_regular_file() || ext == ".mdx" || ext == ".tsv" || ext == ".md") continue;
      Image image;
      TextureInfo decoded, probed;
      std::string decodeError, probeError;
      const bool d = DecodeTextureFile(e.path().string(), image, decoded, decodeError);
      const bool p = ProbeTextureFile(e.path().string(), probed, probeError);
      EXPECT_EQ(p, d) << e.path() << ": " << decodeError << " / " << probeError;
      if (d) {
        EXPECT_EQ(InfoText(probed), InfoText(decoded)) << e.path();
      }
      ++files;
    }
  }
  EXPECT_GT(files, 20);
}

TEST(Probe, ReadsTheHeadersOfAHugeFileAndRefusesWhatIsNoFile) {
  const TempFolder folder("probe");
  const fs::path& dir = folder.Path();
  // 8192 x 8192 BGRA, 256 MiB of pixels, all of them in a sparse file:
  // decoding would take that twice; the probe reads 128 bytes.
  DdsSpec spec;
  spec.width = spec.height = 8192;
  spec.fourCc = nullptr;
  const Bytes header = BuildDds(spec);
  const fs::path big = folder.Write("big.dds", header);
  fs::resize_file(big, header.size() + 8192ull * 8192 * 4);
  TextureInfo info;
  std::string error;
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(ProbeTextureFile(big.string(), info, error)) << error;
  EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 0.1);
  EXPECT_EQ(InfoText(info), "DDS BGRA 8192x8192 mips 1 alpha 8");
  // A FIFO would block a plain open; a folder has no bytes.
  const fs::path fifo = dir / "pipe.blp";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  for (const fs::path& p : {fifo, dir}) {
    EXPECT_FALSE(ProbeTextureFile(p.string(), info, error)) << p;
    EXPECT_NE(error.find("not a regular file"), std::string::npos) << error;
  }
  EXPECT_FALSE(ProbeTextureFile((dir / "absent.blp").string(), info, error));
  EXPECT_NE(error.find("cannot open"), std::string::npos) << error;
}

}  // namespace
}  // namespace quarvel::test
