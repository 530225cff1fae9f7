// PIVT: pivot points of three floats, as many as fit in the chunk.
#include <gtest/gtest.h>

#include <string>

#include "mdx_builder.h"

namespace quarvel::test {
namespace {

// Builds files with a header and one PIVT chunk, loads them and compares the printed tree, the
// points in memory and the bytes saved again. A point takes 12 bytes, and saving must give back
// the whole chunk, leftover bytes included.
constexpr char kHead[] = "MDX Model - 1000\n  Version Number:  800\n";

TEST(Pivt, PointShowsItsThreeComponents) {
  const Bytes file = MdxBuilder().Header(1000).Chunk("PIVT", MdxBuilder().F32s({-1.5f, 0, 2}));
  Model model;
  EXPECT_EQ(LoadAndPrint(model, file), std::string(kHead) + R"(  PIVT - Pivot Point List
    Pivot Point
      x
        -1.500000
      y
        0.000000
      z
        2.000000
)");
  EXPECT_EQ(model.SaveBytes(), file);
}

TEST(Pivt, ThreePointsAreWrittenBackByteForByte) {
  const Bytes file =
      MdxBuilder().Header(1000).Chunk("PIVT", MdxBuilder().F32s({1, 2, 3, 4, 5, 6, 7, 8, 9}));
  // Spelled out without Chunk, so the builder's own framing is checked before the model is: nine
  // floats of 4 bytes give the size 36.
  const Bytes expected =
      MdxBuilder().Header(1000).Tag("PIVT").I32(36).F32s({1, 2, 3, 4, 5, 6, 7, 8, 9}).Build();
  ASSERT_EQ(file, expected);
  Model model;
  LoadAndPrint(model, file);
  EXPECT_EQ(model.pivt.count, 3);
  EXPECT_EQ(model.pivt.points.at(2), (std::array<float, 3>{7, 8, 9}));
  EXPECT_EQ(model.SaveBytes(), expected);
  EXPECT_EQ(model.pivt.TotalSize(), 44);
}

// The whole points that fit: size / 12, the rest kept by the container.
TEST(Pivt, CountIsTheWholePointsInTheChunk) {
  struct Case {
    std::int32_t size;
    std::int32_t points;
  };
  for (Case c :
       {Case{0, 0}, Case{8, 0}, Case{12, 1}, Case{20, 1}, Case{24, 2}, Case{30, 2}, Case{36, 3}}) {
    MdxBuilder body;
    // The bytes run 1, 2, 3 and so on, all different and none zero, so a lost or moved leftover
    // byte shows in the saved file.
    for (std::int32_t i = 0; i < c.size; ++i) body.I8(static_cast<std::int8_t>(i + 1));
    const Bytes file = MdxBuilder().Header(1000).Chunk("PIVT", body);
    Model model;
    const std::string tree = LoadAndPrint(model, file);
    EXPECT_EQ(model.pivt.count, c.points) << c.size;
    EXPECT_EQ(model.pivt.points.size(), static_cast<std::size_t>(c.points));
    std::size_t shown = 0;
    for (std::size_t at = 0; (at = tree.find("    Pivot Point\n", at)) != std::string::npos; ++at)
      ++shown;
    EXPECT_EQ(shown, static_cast<std::size_t>(c.points)) << c.size;
    EXPECT_EQ(model.SaveBytes(), file) << c.size;
    // Leftover bytes count here: size 20 gives one point but a total of 28.
    EXPECT_EQ(model.pivt.TotalSize(), c.size + 8);
    EXPECT_FALSE(model.LoadDamage().found) << c.size;
  }
}

}  // namespace
}  // namespace quarvel::test
