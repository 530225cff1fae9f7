// Files made to cost memory or time: tiny images that declare 8192 x 8192,
// BLP1 JPEGs whose frame claims more than the BLP header, files that are no
// regular file, and sparse files of gigabytes. Each is built in code in a
// temporary folder.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "temp_folder.h"
#include "texture_fixtures.h"

namespace quarvel::test {
namespace {

namespace fs = std::filesystem;

TEST(HostileFiles, ImagesOfOtherFormatsAreRefusedWhateverTheyDeclareOrAreNamed) {
  const std::vector<OtherImage> cases = ImagesNotRead();
  ASSERT_EQ(cases.size(), 5u);
  ASSERT_EQ(cases[0].bytes.size(), 35u);
  ASSERT_EQ(cases[1].bytes.size(), 70u);
  TempFolder folder("hostile");
  for (const OtherImage& c : cases) {
    for (const char* name : {"x.gif", "x.png", "x.blp", "x.tga", "plain"}) {
      SCOPED_TRACE(std::string(c.format) + " named " + name);
      ExpectDecodeError(c.bytes, std::string("a ") + c.format + " image is not a texture", name);
      Image image;
      TextureInfo info;
      std::string error;
      EXPECT_FALSE(DecodeTextureFile(folder.Write(name, c.bytes).string(), image, info, error));
      EXPECT_NE(error.find(c.format), std::string::npos) << error;
      EXPECT_TRUE(image.rgba.empty());
    }
  }
}

TEST(HostileFiles, PngDeclaringMoreThanItsBytesCanHoldIsRefusedBeforeItsPixelsAreAllocated) {
  const Bytes png = PngDeclaring(8192, 8192);
  ExpectDecodeError(
      png, "8192 x 8192 is more than its " + std::to_string(png.size()) + " bytes can hold",
      "x.png");
}

// A progressive 4-channel JPEG whose frame claims 8192 x 8192, followed by
// zeros up to 81 kB, so that its bytes could hold the pixels it claims.
Bytes ClaimingJpegBlp(std::uint32_t width, std::uint32_t height) {
  JpegSpec js;
  js.progressive = true;
  Bytes jpeg = EncodeJpeg(js, TestChannels(16, 16));
  std::size_t sof = 2;
  while (!(jpeg[sof] == 0xFF && jpeg[sof + 1] == 0xC2))
    sof += 2 + (jpeg[sof + 2] << 8 | jpeg[sof + 3]);
  jpeg[sof + 5] = jpeg[sof + 7] = 0x20;
  jpeg[sof + 6] = jpeg[sof + 8] = 0;
  jpeg.resize(81000);
  Blp1Spec spec;
  spec.content = 0;
  spec.width = width;
  spec.height = height;
  spec.mips = {jpeg};
  return BuildBlp1(spec);
}

TEST(HostileFiles, BlpJpegFrameLargerThanTheHeaderIsRefusedNotDecoded) {
  TempFolder folder("hostile");
  for (std::uint32_t side : {256u, 1u}) {
    SCOPED_TRACE(side);
    const fs::path path = folder.Write("x.blp", ClaimingJpegBlp(side, side));
    Image image;
    TextureInfo info;
    std::string error;
    EXPECT_FALSE(DecodeTextureFile(path.string(), image, info, error));
    EXPECT_NE(
        error.find("frame (8192 x 8192) is larger than the texture the BLP header declares (" +
                   std::to_string(side) + " x " + std::to_string(side) + ")"),
        std::string::npos)
        << error;
    EXPECT_TRUE(image.rgba.empty());
  }
}

TEST(TextureFiles, OnlyRegularFilesAreReadLinksAreFollowed) {
  TempFolder folder("hostile");
  const fs::path file = folder.Write("real.blp", Bytes{'B', 'L', 'P', '1', 1, 2, 3});
  fs::create_directory(folder / "dir.blp");
  ASSERT_EQ(mkfifo((folder / "fifo.blp").c_str(), 0600), 0);
  const int sock = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(sock, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socketPath = (folder / "socket.blp").string();
  ASSERT_LT(socketPath.size(), sizeof address.sun_path);
  std::strcpy(address.sun_path, socketPath.c_str());
  ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  fs::create_symlink(folder / "dir.blp", folder / "to-dir.blp");
  fs::create_symlink(file, folder / "to-file.blp");

  Bytes bytes;
  std::string error;
  // A FIFO would block a reader that opens it: it must not be opened.
  for (const char* name : {"dir.blp", "fifo.blp", "socket.blp", "to-dir.blp"}) {
    EXPECT_FALSE(ReadTextureFileBytes((folder / name).string(), bytes, error)) << name;
    EXPECT_NE(error.find("not a regular file"), std::string::npos) << name << ": " << error;
    EXPECT_TRUE(bytes.empty());
  }
  close(sock);
  ASSERT_TRUE(ReadTextureFileBytes((folder / "to-file.blp").string(), bytes, error)) << error;
  EXPECT_EQ(bytes, (Bytes{'B', 'L', 'P', '1', 1, 2, 3}));
  EXPECT_FALSE(ReadTextureFileBytes((folder / "absent.blp").string(), bytes, error));
  EXPECT_NE(error.find("cannot open"), std::string::npos) << error;
}

// A sparse file of `size` bytes beginning with `head`; false where the
// temporary folder cannot hold one.
bool Sparse(const fs::path& path, const Bytes& head, std::uint64_t size) {
  const fs::path p = path;
  std::FILE* f = std::fopen(p.c_str(), "wb");
  if (!f) return false;
  if (!head.empty()) std::fwrite(head.data(), 1, head.size(), f);
  std::fclose(f);
  return truncate(p.c_str(), static_cast<off_t>(size)) == 0;
}

TEST(TextureFiles, SizeIsTakenBeforeReadingAndAFileOverItsFormatsLimitIsRefusedAtOnce) {
  TempFolder folder("hostile");
  constexpr std::uint64_t kTen = 10ull << 30;
  struct Case {
    const char* name;
    Bytes head;
    std::uint64_t size;
    const char* words;  // null: read as far as its signature
  };
  const Bytes png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  const Case cases[] = {
      {"big.blp", {'B', 'L', 'P', '1'}, kTen, "more than any BLP1 texture holds"},
      {"big.dds", {'D', 'D', 'S', ' '}, kTen, "more than any DDS texture holds"},
      {"big.tga", {0, 0, 2}, kTen, "more than any TGA texture holds"},
      {"big.png", png, kTen, "more than any PNG texture holds"},
      {"over.blp",
       {'B', 'L', 'P', '2'},
       MaxTextureFileBytes(TextureFormat::kBlp2) + 1,
       "more than any BLP2 texture holds"},
      {"zeros.blp", {}, kTen, nullptr},
      {"gif.png", TinyGif(), kTen, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!Sparse(folder / c.name, c.head, c.size)) GTEST_SKIP() << "no sparse files here";
    Bytes bytes;
    std::string error;
    const bool read = ReadTextureFileBytes((folder / c.name).string(), bytes, error);
    if (c.words) {
      EXPECT_FALSE(read);
      EXPECT_NE(error.find(c.words), std::string::npos) << error;
      EXPECT_TRUE(bytes.empty());
    } else {
      ASSERT_TRUE(read) << error;
      EXPECT_EQ(bytes.size(), kTextureSignatureBytes);
      Image image;
      TextureInfo info;
      EXPECT_FALSE(DecodeTextureFile((folder / c.name).string(), image, info, error));
    }
    fs::remove(folder / c.name);
  }
}

TEST(TextureFiles, LimitsHoldTheLargestGenuineTextureOfEachFormat) {
  // 8192 x 8192 with every mip at 4 bytes a pixel (BLP2 BGRA, DDS BGRA),
  // the headers and palette of the largest container.
  std::uint64_t chain = 0;
  for (std::uint64_t side = 8192; side >= 1; side /= 2) chain += side * side * 4;
  EXPECT_GE(MaxTextureFileBytes(TextureFormat::kBlp1), chain + 1172);
  EXPECT_GE(MaxTextureFileBytes(TextureFormat::kBlp2), chain + 1172);
  EXPECT_GE(MaxTextureFileBytes(TextureFormat::kDds), chain + 148);
  // TGA run-length packets of single pixels: 5 bytes each, and a full map.
  EXPECT_GE(MaxTextureFileBytes(TextureFormat::kTga), 8192ull * 8192 * 5 + 18 + 255 + 65535 * 4);
  // PNG and TIFF stored without compression, 4 bytes a pixel.
  EXPECT_GE(MaxTextureFileBytes(TextureFormat::kPng), 8192ull * 8192 * 4 + 8192);
  EXPECT_GE(MaxTextureFileBytes(TextureFormat::kTiff), 8192ull * 8192 * 4 + 8192);
  EXPECT_EQ(MaxTextureFileBytes(TextureFormat::kUnknown), 0u);
}

}  // namespace
}  // namespace quarvel::test
