// The textures of one model: entries naming one file share one decoding,
// a failed file fails alike for all, the pixels of one model stay within
// their budget, and the header listing says what loading says.
#include "model_textures.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>

#include "model.h"
#include "temp_folder.h"
#include "texture_fixtures.h"

namespace quarvel::test {
namespace {

namespace fs = std::filesystem;

// A side x side BGRA BLP2.
Bytes Blp(std::uint32_t side) {
  Blp2Spec spec;
  spec.encoding = 3;
  spec.width = spec.height = side;
  // One full-size level of four bytes a pixel, so Blp(2) holds 16 bytes of pixels and Blp(4) holds
  // 64, the sizes the budget test counts with.
  spec.mips = {Bytes(side * side * 4, 0x40)};
  return BuildBlp2(spec);
}

// GoogleTest builds a new fixture for each test, so every test starts with its own folder and an
// empty texture list.
class ModelTextures : public ::testing::Test {
 protected:
  //   dir/war3map.j, dir/war3mapImported/m.mdx
  //   dir/Textures/Skin.blp (2x2), Alias.blp -> Skin.blp, A.blp, B.blp,
  //   C.blp (4x4 each), Broken.blp (a header cut short)
  void SetUp() override {
    Put("war3map.j", {});
    Put("war3mapImported/m.mdx", {});
    Put("Textures/Skin.blp", Blp(2));
    // The three files hold identical bytes, so the budget test also shows that sharing goes by
    // file and not by content.
    for (const char* name : {"A", "B", "C"}) Put("Textures/" + std::string(name) + ".blp", Blp(4));
    Put("Textures/Broken.blp", Bytes{'B', 'L', 'P', '1', 0, 0});
    // The link target is relative and resolves from the link's own folder, Textures.
    fs::create_symlink("Skin.blp", dir / "Textures" / "Alias.blp");
    modelPath = (dir / "war3mapImported" / "m.mdx").string();
  }
  void Put(const std::string& relative, const Bytes& bytes) { folder.Write(relative, bytes); }
  // Appends to the model's list, so the order of the calls sets the indices the tests check.
  void Name(const std::vector<std::string>& paths, int replaceable = 0) {
    for (const std::string& p : paths) {
      Texture t;
      t.replaceableId = replaceable;
      // Copies at most kPathSize bytes and adds no terminator; a longer path would be truncated.
      std::memcpy(t.path.data(), p.data(), std::min(p.size(), Texture::kPathSize));
      model.texs.textures.push_back(t);
    }
  }

  const TempFolder folder{"model-textures"};
  // Initialised from folder, so it must stay declared after it.
  const fs::path dir = folder.Path();
  std::string modelPath;
  Model model;
};

TEST_F(ModelTextures, EntriesNamingOneFileShareItsPixelsAndItsFailure) {
  for (int i = 0; i < 20; ++i) Name({"Textures\\Skin.blp"});
  // The same file by other spellings, another extension and a symlink.
  Name({"textures\\SKIN.BLP", "Textures\\Skin.dds", "Textures\\Alias.blp"});
  // Indices so far: 0 to 19 repeat one name, 20 to 22 are its other spellings. A.blp takes 23,
  // Broken.blp 24 to 28 and the replaceable entry 29.
  Name({"Textures\\A.blp"});
  for (int i = 0; i < 5; ++i) Name({"Textures\\Broken.blp"});
  Name({""}, 1);
  const auto textures = LoadModelTextures(model, modelPath, {});
  ASSERT_EQ(textures.size(), 30u);
  const ModelTexture& first = textures[0];
  ASSERT_EQ(first.source, ModelTexture::Source::kFile) << first.Describe();
  EXPECT_EQ(first.image->width, 2);
  for (std::size_t i = 0; i < 23; ++i) {
    EXPECT_EQ(textures[i].source, ModelTexture::Source::kFile) << i;
    // Identity is compared because separate decodings of one file would have equal pixels too.
    EXPECT_EQ(textures[i].image.Identity(), first.image.Identity()) << i;
    // The file reported is the one found on disk, whatever the entry's case or extension, and for
    // the symlink its target.
    EXPECT_EQ(textures[i].file, (dir / "Textures" / "Skin.blp").string()) << i;
  }
  EXPECT_EQ(textures[23].source, ModelTexture::Source::kFile);
  EXPECT_NE(textures[23].image.Identity(), first.image.Identity());
  for (std::size_t i = 24; i < 29; ++i) {
    EXPECT_EQ(textures[i].source, ModelTexture::Source::kUndecodable) << i;
    EXPECT_EQ(textures[i].problem, textures[24].problem) << i;
    EXPECT_NE(textures[i].problem.find("cut short"), std::string::npos) << textures[i].problem;
    EXPECT_FALSE(textures[i].image.Empty()) << "the placeholder";
  }
  EXPECT_EQ(textures[29].source, ModelTexture::Source::kReplaceable);
  EXPECT_FALSE(textures[29].image.Empty());
}

TEST_F(ModelTextures, PixelsPastTheBudgetShowThePlaceholder) {
  // Pins the default at 1 GiB; the test passes its own small budget below, so tiny files are
  // enough.
  EXPECT_EQ(kModelTextureBudget, 1ull << 30);
  Name({"Textures\\A.blp", "Textures\\B.blp", "Textures\\C.blp", "Textures\\A.blp",
        "Textures\\Skin.blp"});
  // Room for two 4x4 images (64 bytes each) and no more.
  const auto textures = LoadModelTextures(model, modelPath, {}, PlayerColour(0), 2 * 64);
  ASSERT_EQ(textures.size(), 5u);
  // A takes 64 bytes and B brings the total to exactly 128, which still fits. C would make 192.
  // The second A adds nothing because it shares the first one's pixels, and even the 16 bytes of
  // Skin no longer fit.
  for (std::size_t i : {0u, 1u, 3u}) {
    EXPECT_EQ(textures[i].source, ModelTexture::Source::kFile) << i;
  }
  EXPECT_EQ(textures[3].image.Identity(), textures[0].image.Identity());
  for (std::size_t i : {2u, 4u}) {
    EXPECT_EQ(textures[i].source, ModelTexture::Source::kUndecodable) << i;
    EXPECT_EQ(textures[i].problem, "over the memory budget for one model") << i;
    EXPECT_EQ(textures[i].image->width, MissingTextureImage().width) << "the checker";
  }
  // What the file is still says, from its header.
  EXPECT_EQ(textures[2].info.width, 4);
  EXPECT_EQ(textures[2].info.format, "BLP2 BGRA");
}

TEST_F(ModelTextures, AFilePastTheBudgetByItsHeaderIsNeverDecoded) {
  // 8192 x 8192 BGRA in a sparse file: decoding would take 256 MiB.
  DdsSpec spec;
  spec.width = spec.height = 8192;
  spec.fourCc = nullptr;
  Put("Textures/Huge.dds", BuildDds(spec));
  // The length matches the size the header declares, so the file cannot fail as cut short and only
  // the budget, a quarter of the pixels' size, is left to refuse it.
  fs::resize_file(dir / "Textures" / "Huge.dds", 128 + 8192ull * 8192 * 4);
  for (int i = 0; i < 20; ++i) Name({"Textures\\Huge.dds"});
  const auto start = std::chrono::steady_clock::now();
  const auto textures = LoadModelTextures(model, modelPath, {}, PlayerColour(0), 64 << 20);
  // The problem text would read the same if the pixels were decoded and then dropped; the elapsed
  // time tells the two apart.
  EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 0.5);
  ASSERT_EQ(textures.size(), 20u);
  for (const ModelTexture& t : textures) {
    EXPECT_EQ(t.problem, "over the memory budget for one model");
    EXPECT_EQ(t.info.width, 8192);
  }
}

TEST_F(ModelTextures, TheHeaderListingSaysWhatLoadingSaysWithoutPixels) {
  // In order: a plain name, one without extension, a damaged file, a missing one, a symlink and an
  // empty path that is not replaceable.
  Name({"Textures\\Skin.blp", "Textures\\A", "Textures\\Broken.blp", "Textures\\Gone.blp",
        "Textures\\Alias.blp", ""});
  Name({""}, 2);
  const auto loaded = LoadModelTextures(model, modelPath, {});
  const auto probed = ProbeModelTextures(model, modelPath, {});
  ASSERT_EQ(probed.size(), loaded.size());
  for (std::size_t i = 0; i < probed.size(); ++i) {
    EXPECT_EQ(probed[i].Describe(), loaded[i].Describe()) << i;
    EXPECT_EQ(probed[i].source, loaded[i].source) << i;
    // Holds for the damaged and replaceable entries as well, where loading supplies a placeholder
    // image.
    EXPECT_TRUE(probed[i].image.Empty()) << i;
  }
  // Pins the wording itself, since the loop would also pass if both listings were wrong in the
  // same way.
  EXPECT_EQ(loaded[0].Describe(), (dir / "Textures" / "Skin.blp").string() + " (BLP2 BGRA, 2x2)");
}

}  // namespace
}  // namespace quarvel::test
