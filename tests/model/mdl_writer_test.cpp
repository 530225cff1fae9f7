// The MDL emitter: the layout other readers expect, and text our own tree
// reads back to the same values.
#include "mdl/mdl_writer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "mdl/mdl_syntax.h"

namespace quarvel::mdl {
namespace {

// Checks the MDL emitter from two sides: its exact text, character by character, and the values
// the parser gets back from that text. Calls are chained on a Writer: Begin, Element, Key, Tangent
// or Static starts an entry, operands follow, End or Open finishes it, and Close ends a block. The
// output string is examined only after the writer has gone out of scope or Finish has been called.
// The round trip compares float bits, not float values.
TEST(MdlWriter, LayoutOfOtherReaders) {
  std::string out = "// written by hand\n";  // appended to, not replaced
  {
    Writer w(out);
    w.Begin("Version").Open();
    w.Begin("FormatVersion").Uint(800).End();
    w.Close();
    w.OwnLine("version 800");
    w.Begin("Model").Str("Crate").Open();
    w.Begin("BlendTime").Int(150).End();
    const float extent[3] = {-16, -0.0f, 0.25f};
    w.Begin("MinimumExtent").Reals(extent, 3).End();
    w.Close();
    w.Begin("Geoset").Open();
    w.Begin("Faces").Uint(1).Uint(3).Open();
    w.Begin("Triangles").Open();
    const std::uint16_t triangle[3] = {0, 1, 2};
    w.Element().Ints(triangle, 3).End();
    w.Close();
    w.Close();
    w.Begin("SkinWeights").Uint(1).Open();
    const std::uint8_t weights[8] = {2, 0, 0, 0, 255, 0, 0, 0};
    w.Element().BareInts(weights, 8).End();
    w.Close();
    w.Close();
    w.Begin("Bone").Str("Arm").Open();
    w.Begin("GeosetAnimId").Word("None").End();
    w.Begin("Billboarded").End();
    w.Begin("Alpha").Uint(1).Open();
    w.Begin("Hermite").End();
    w.Key(0).Real(1).End();
    w.Tangent("InTan").Real(0.5f).End();
    const float q[4] = {0, 0, 0.707107f, 0.707107f};
    w.Tangent("OutTan").Reals(q, 4).End();
    w.Close();
    w.Static("Speed").Real(2.2972281e-07f).End();
    w.Begin("SegmentColor").Open();
    w.Begin("Color").Reals(q, 3).End();
    w.CloseComma();
    w.Close();
  }
  EXPECT_EQ(out,
            "// written by hand\n"
            "Version {\n"
            "\tFormatVersion 800,\n"
            "}\n"
            "// quarvel: version 800\n"
            "Model \"Crate\" {\n"
            "\tBlendTime 150,\n"
            "\tMinimumExtent { -16, -0, 0.25 },\n"
            "}\n"
            "Geoset {\n"
            "\tFaces 1 3 {\n"
            "\t\tTriangles {\n"
            "\t\t\t{ 0, 1, 2 },\n"
            "\t\t}\n"
            "\t}\n"
            "\tSkinWeights 1 {\n"
            "\t\t2, 0, 0, 0, 255, 0, 0, 0,\n"
            "\t}\n"
            "}\n"
            "Bone \"Arm\" {\n"
            "\tGeosetAnimId None,\n"
            "\tBillboarded,\n"
            "\tAlpha 1 {\n"
            "\t\tHermite,\n"
            "\t\t0: 1,\n"
            "\t\t\tInTan 0.5,\n"
            "\t\t\tOutTan { 0, 0, 0.707107, 0.707107 },\n"
            "\t}\n"
            "\tstatic Speed 2.2972281e-07,\n"
            "\tSegmentColor {\n"
            "\t\tColor { 0, 0, 0.707107 },\n"
            "\t},\n"
            "}\n");
}

TEST(MdlWriter, StringsAndCommentsStayInTheirTokens) {
  std::string out;
  Writer w(out);
  EXPECT_TRUE(StringWrittenExactly("Textures\\Foo.blp"));
  EXPECT_FALSE(StringWrittenExactly("say \"hi\""));
  w.Begin("Name").Str("say \"hi\"").End();
  // A line break would end the comment early and leave the rest of the text as MDL, so both calls
  // refuse it and return false. The expected text holds nothing from either, while the empty
  // comment is accepted and gives two bare slashes with no blank behind them.
  EXPECT_FALSE(w.Comment("two\nlines"));
  EXPECT_FALSE(w.OwnLine("a\rb"));
  EXPECT_TRUE(w.Comment(""));
  // A count of 0 still gives a pair of braces. The array has one element because standard C++ has
  // no arrays of length zero.
  const float none[1] = {};
  w.Begin("Empty").Reals(none, 0).End();
  w.Finish();
  EXPECT_EQ(out, "Name \"say 'hi'\",\n//\nEmpty { },\n");
}

float FromBits(std::uint32_t bits) {
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}

// Written, parsed and read again: the same bits, list by list, however
// large the text grows.
TEST(MdlWriter, ParsedBackToTheSameValues) {
  // The seed is fixed, so a failure comes back with the same values in the next run. A draw that
  // WrittenExactly refuses is replaced by the next one.
  std::mt19937 random(5);
  std::vector<float> values(30'000);
  for (float& v : values) {
    do v = FromBits(static_cast<std::uint32_t>(random()));
    while (!WrittenExactly(v));
  }
  // Set after the draw, so that these edge cases are sure to be there. The Keys loop below takes
  // values[3 + k] for k from -2 to 2, that is values[1] to values[5], so infinity and the smallest
  // denormal are also written as single values.
  values[0] = -0.0f;
  values[1] = std::numeric_limits<float>::infinity();
  values[2] = std::numeric_limits<float>::denorm_min();
  std::string out;
  {
    Writer w(out);
    w.Begin("Geoset").Open();
    w.Begin("Vertices").Uint(static_cast<std::uint32_t>(values.size() / 3)).Open();
    for (std::size_t i = 0; i < values.size(); i += 3) w.Element().Reals(&values[i], 3).End();
    w.Close();
    w.Begin("Keys").Open();
    for (std::int32_t k = -2; k < 3; ++k) w.Key(k * 1000000).Real(values[3 + k]).End();
    w.Close();
    w.Close();
    w.OwnLine("end");
  }
  Tree tree;
  std::string error;
  ASSERT_TRUE(Parse(out, tree, error)) << error;
  Item vertices = tree.Top().First().Find("Vertices");
  std::size_t i = 0;
  for (Item element : vertices.Body()) {
    float v[3];
    ASSERT_TRUE(element.Operands().Reals(v, 3));
    for (float x : v) {
      std::uint32_t a, b;
      // Compared as bits because == would take -0 for 0. The index i runs on across the elements,
      // so a lost element shifts the comparisons after it, and the check behind the loop catches a
      // missing tail.
      std::memcpy(&a, &x, 4);
      std::memcpy(&b, &values[i], 4);
      ASSERT_EQ(a, b) << i;
      ++i;
    }
  }
  EXPECT_EQ(i, values.size());
  std::int32_t k = -2;
  for (Item key : tree.Top().First().Find("Keys").Body()) {
    std::int32_t frame = 0;
    float v = 0;
    ASSERT_EQ(key.Frame().Int32(frame), NumberRead::kOk);
    ASSERT_EQ(key.Value().Real(v), NumberRead::kOk);
    EXPECT_EQ(frame, k * 1000000);
    EXPECT_EQ(std::memcmp(&v, &values[3 + k], 4), 0);
    ++k;
  }
  EXPECT_EQ(k, 3);
  ASSERT_EQ(tree.OwnLines().size(), 1u);
  EXPECT_EQ(tree.OwnLines()[0].payload, "end");
  EXPECT_EQ(tree.OwnLines()[0].after, 0);
  // No trailing blanks, LF line ends only.
  EXPECT_EQ(out.find(" \n"), std::string::npos);
  EXPECT_EQ(out.find('\r'), std::string::npos);
}

}  // namespace
}  // namespace quarvel::mdl
