// TEXS: texture records of 268 bytes with a 256-byte path.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "mdx_builder.h"

namespace quarvel::test {
namespace {

// Expected trees compared in full start with these lines. The 1000 is the number TexsFile passes
// to Header, so the two must change together.
constexpr char kHead[] = "MDX Model - 1000\n  Version Number:  800\n";

// One 268-byte record: replaceable id, path (256), two int32.
MdxBuilder TextureRecord(std::int32_t replaceableId, std::string_view path,
                         std::int32_t unknown1 = 0, std::int32_t unknown2 = 0) {
  MdxBuilder b;
  // The path field takes 256 bytes however short the path is, so a record is 4 + 256 + 4 + 4 = 268
  // bytes.
  b.I32(replaceableId).Text(path, 256).I32(unknown1).I32(unknown2);
  return b;
}

Bytes TexsFile(const MdxBuilder& body) { return MdxBuilder().Header(1000).Chunk("TEXS", body); }

TEST(Texs, TwoTexturesShowUnderTheByteCount) {
  const Bytes file = TexsFile(MdxBuilder()
                                  .Append(TextureRecord(0, "Textures\\Hero.blp", 7, -1))
                                  .Append(TextureRecord(1, "")));
  Model model;
  // In the raw string both backslashes count: the tree doubles the single one stored in the path.
  // An empty path still gets its line, holding only the indentation.
  EXPECT_EQ(LoadAndPrint(model, file), std::string(kHead) + R"(  TEXS - Texture List
    Bytes Number: 536
    Texture
      ReplaceableID
        0
      Pathname
        Textures\\Hero.blp
      Unknown1
        7
      Unknown2
        -1
    Texture
      ReplaceableID
        1
      Pathname
)" + "        \n" + R"(      Unknown1
        0
      Unknown2
        0
)");
  EXPECT_EQ(model.SaveBytes(), file);
  // The chunk's 8 bytes of tag and size come on top of the 2 * 268 = 536 bytes of records.
  EXPECT_EQ(model.texs.TotalSize(), 544);
  // What the texture dialog reads.
  ASSERT_EQ(model.texs.textureCount, 2);
  // Stops the test on a wrong size, because the lines below index both elements.
  ASSERT_EQ(model.texs.textures.size(), 2u);
  EXPECT_STREQ(model.texs.textures[0].path.data(), "Textures\\Hero.blp");
  EXPECT_STREQ(model.texs.textures[1].path.data(), "");
}

TEST(Texs, SizeZeroHoldsNoTexture) {
  const Bytes file = TexsFile(MdxBuilder());
  Model model;
  EXPECT_EQ(LoadAndPrint(model, file),
            std::string(kHead) + "  TEXS - Texture List\n    Bytes Number: 0\n");
  EXPECT_EQ(model.texs.textureCount, 0);
  EXPECT_EQ(model.SaveBytes(), file);
  EXPECT_EQ(model.texs.TotalSize(), 8);
}

TEST(Texs, Size300HoldsOneTextureAndKeepsTheOther32Bytes) {
  MdxBuilder body;
  body.Append(TextureRecord(0, "a.blp"));
  // Eight int32 make 32 bytes, too few for a second record: 300 = 268 + 32. They are nonzero, so a
  // save that dropped or zeroed them would differ from the file.
  for (int i = 0; i < 8; ++i) body.I32(i + 1);
  ASSERT_EQ(body.Size(), 300u);
  const Bytes file = TexsFile(body);
  Model model;
  const std::string tree = LoadAndPrint(model, file);
  EXPECT_EQ(model.texs.textureCount, 1);
  EXPECT_NE(tree.find("    Bytes Number: 300\n    Texture\n"), std::string::npos) << tree;
  EXPECT_EQ(model.SaveBytes(), file);
  EXPECT_EQ(model.texs.TotalSize(), 308);
}

TEST(Texs, PathOf256CharactersShowsWholeAndEndsInTheBuffer) {
  std::string path;
  for (int i = 0; i < 256; ++i) path += static_cast<char>('a' + i % 26);
  const Bytes file = TexsFile(TextureRecord(2, path));
  Model model;
  const std::string tree = LoadAndPrint(model, file);
  EXPECT_NE(tree.find("      Pathname\n        " + path + "\n      Unknown1\n"), std::string::npos);
  const Texture& t = model.texs.textures.at(0);
  // The file's field fills indices 0 to 255 and has no terminator, so the buffer needs a 257th
  // byte holding zero. Without it the strlen below would run on past the path.
  EXPECT_EQ(t.path[256], 0);
  EXPECT_EQ(std::strlen(t.path.data()), 256u);
  EXPECT_EQ(model.SaveBytes(), file);
}

TEST(Texs, BytesAfterThePathsZeroShowNotButAreWrittenBack) {
  Bytes record = TextureRecord(0, "short.blp").Build();
  // Offset 4 skips the replaceable id and 10 covers the nine characters and their zero. The loop
  // stops at 260, where the first of the two trailing integers begins.
  for (std::size_t i = 4 + 10; i < 4 + 256; i += 3) record[i] = 'q';  // after "short.blp\0"
  const Bytes file = TexsFile(MdxBuilder().Append(record));
  Model model;
  const std::string tree = LoadAndPrint(model, file);
  EXPECT_NE(tree.find("      Pathname\n        short.blp\n      Unknown1\n"), std::string::npos)
      << tree;
  EXPECT_EQ(model.SaveBytes(), file);
}

}  // namespace
}  // namespace quarvel::test
