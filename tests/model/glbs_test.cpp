// GLBS: a list of int32 values shown as "Global" items.
#include <gtest/gtest.h>

#include <string>

#include "mdx_builder.h"

namespace quarvel::test {
namespace {

// The tests build a file with one GLBS chunk, load it, and compare the printed tree and the saved
// bytes with what was put in. TotalSize counts the chunk's 8 bytes of tag and size as well as its
// payload, so two values give 8 + 2 * 4 = 16.
constexpr char kHead[] = "MDX Model - 1000\n  Version Number:  800\n";

TEST(Glbs, ValuesShowAfterTheirNumber) {
  const Bytes file = MdxBuilder().Header(1000).Chunk("GLBS", MdxBuilder().I32s({100, 2000}));
  Model model;
  EXPECT_EQ(LoadAndPrint(model, file), std::string(kHead) + R"(  GLBS - Globals
    Global Number
      2
    Global
      100
    Global
      2000
)");
  EXPECT_EQ(model.SaveBytes(), file);
  EXPECT_EQ(model.glbs.TotalSize(), 16);
}

TEST(Glbs, SizeZeroShowsNumberZeroAndNoGlobal) {
  const Bytes file = MdxBuilder().Header(1000).Chunk("GLBS", MdxBuilder());
  Model model;
  EXPECT_EQ(LoadAndPrint(model, file),
            std::string(kHead) + "  GLBS - Globals\n    Global Number\n      0\n");
  EXPECT_EQ(model.SaveBytes(), file);
  EXPECT_EQ(model.glbs.TotalSize(), 8);
}

TEST(Glbs, SizeSixHoldsOneValueAndKeepsTheOtherTwoBytes) {
  const Bytes file =
      MdxBuilder().Header(1000).Chunk("GLBS", MdxBuilder().I32(-33).I8(5).I8(6)).Build();
  Model model;
  EXPECT_EQ(LoadAndPrint(model, file),
            std::string(kHead) +
                "  GLBS - Globals\n    Global Number\n      1\n    Global\n"
                "      -33\n");
  // 6 / 4 gives one whole value; the two bytes over still count in the size, 8 + 6 = 14, and must
  // survive the save.
  EXPECT_EQ(model.glbs.globals, (std::vector<std::int32_t>{-33}));
  EXPECT_EQ(model.SaveBytes(), file);
  EXPECT_EQ(model.glbs.TotalSize(), 14);
}

}  // namespace
}  // namespace quarvel::test
