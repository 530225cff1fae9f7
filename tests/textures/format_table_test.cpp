// Every row of the texture format table, with a file of its format (a
// shared sample, or one built in code where the samples have none): its
// signature tells it whatever the name, the finder finds it under each of
// its extensions in any letter case, and the probe and the decoder read it
// from the file found to the same format and size, or refuse it in the
// same words. A format added to the table without a file here fails.
#include <gtest/gtest.h>

#include <QImage>
#include <map>

#include "base/ascii.h"
#include "temp_folder.h"
#include "texture_finder.h"
#include "texture_fixtures.h"
#include "texture_probe.h"

namespace quarvel::test {
namespace {

namespace fs = std::filesystem;

struct FormatFile {
  Bytes bytes;
  bool decodes = true;
};

std::map<TextureFormat, FormatFile> FilesOfEachFormat() {
  QImage image(6, 3, QImage::Format_ARGB32);
  image.fill(qRgba(10, 200, 30, 128));
  return {
      {TextureFormat::kBlp1, {ReadFile(TextureSamples() / "blp1-palette-alpha8.blp")}},
      {TextureFormat::kBlp2, {ReadFile(TextureSamples() / "blp2-dxt1.blp")}},
      {TextureFormat::kBlp0, {Bytes{'B', 'L', 'P', '0', 0, 0, 0, 0}, false}},
      {TextureFormat::kDds, {ReadFile(TextureSamples() / "dds-dxt5.dds")}},
      {TextureFormat::kTga, {ReadFile(TextureSamples() / "tga-sandclock.tga")}},
      {TextureFormat::kTiff, {QtEncoded(image, "TIFF")}},
      {TextureFormat::kPng, {QtEncoded(image, "PNG")}},
  };
}

// ".blp" as ".BLP" and ".bLp": every letter in both cases.
std::vector<std::string> Spellings(std::string_view extension) {
  std::string upper(extension), mixed(extension);
  for (std::size_t i = 0; i < upper.size(); ++i) {
    upper[i] = AsciiUpper(upper[i]);
    if (i % 2 == 0) mixed[i] = upper[i];
  }
  return {std::string(extension), upper, mixed};
}

TEST(FormatTable, EveryFormatIsToldFoundProbedAndDecodedAsItsRowSays) {
  QUARVEL_REQUIRE_DIR(TextureSamples());
  const auto files = FilesOfEachFormat();
  const std::vector<std::string_view> extensions = TextureExtensions();
  const TempFolder dir("format-table");
  for (const TextureFormatRow& row : kTextureFormats) {
    SCOPED_TRACE(std::string(row.name));
    const auto file = files.find(row.format);
    ASSERT_NE(file, files.end()) << "no file of this format to test";
    const Bytes& bytes = file->second.bytes;
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(TextureFormatRowOf(row.format), &row);
    // A signature tells the format whatever the file is named; a format
    // without one is told by its extension alone.
    EXPECT_EQ(TextureFormatOf(bytes.data(), bytes.size(), "x.bin"),
              row.HasSignature() ? row.format : TextureFormat::kUnknown);

    for (std::string_view extension : row.extensions) {
      if (extension.empty()) continue;
      EXPECT_NE(std::find(extensions.begin(), extensions.end(), extension), extensions.end());
      for (const std::string& spelling : Spellings(extension)) {
        SCOPED_TRACE(spelling);
        EXPECT_EQ(TextureFormatOf(bytes.data(), bytes.size(), "x" + spelling), row.format);
        // On disk as "Tex" with this spelling, named by the model with
        // another of the table's extensions: the finder tries this one.
        const fs::path folder =
            dir.Write(fs::path(std::string(row.name) + spelling) / ("Tex" + spelling), bytes)
                .parent_path();
        const std::string_view other = extension == extensions[0] ? extensions[1] : extensions[0];
        const std::string named = "tex" + Spellings(other)[1];
        TextureSearchLog log;
        const auto found = FindTextureFile((folder / "model.mdx").string(), named, {}, &log);
        ASSERT_TRUE(found) << log.Describe();
        EXPECT_EQ(fs::path(*found).filename(), "Tex" + spelling);

        Image image;
        TextureInfo decoded, probed;
        std::string decodeError, probeError;
        const bool d = DecodeTextureFile(*found, image, decoded, decodeError);
        const bool p = ProbeTextureFile(*found, probed, probeError);
        EXPECT_EQ(d, file->second.decodes) << decodeError;
        EXPECT_EQ(p, d) << probeError;
        EXPECT_EQ(probeError, decodeError);
        EXPECT_EQ(probed.format, decoded.format);
        EXPECT_EQ(decoded.format.substr(0, row.name.size()), row.name);
        EXPECT_EQ(probed.width, decoded.width);
        EXPECT_EQ(probed.height, decoded.height);
        EXPECT_EQ(probed.mipCount, decoded.mipCount);
        EXPECT_EQ(probed.alphaBits, decoded.alphaBits);
        if (d) {
          EXPECT_GT(decoded.width, 0);
          EXPECT_EQ(image.width, decoded.width);
          EXPECT_EQ(image.height, decoded.height);
          EXPECT_GT(MaxTextureFileBytes(row.format), bytes.size());
        } else {
          EXPECT_EQ(MaxTextureFileBytes(row.format), 0u);
        }
      }
    }
  }
}

}  // namespace
}  // namespace quarvel::test
