// SEQS: sequence records of 132 bytes, shown field by field.
#include <gtest/gtest.h>

#include <bit>
#include <string>

#include "mdx_builder.h"

namespace quarvel::test {
namespace {

// Builds model files holding a single SEQS chunk, loads them, and compares the printed tree, the
// parsed records and the saved bytes with what went in. Each test fills SequenceFields, turns it
// into record bytes with SequenceRecord, wraps them with SeqsFile and passes the result to
// LoadAndPrint, which fills the model that the later checks read. The header's 1000 is not the
// real file length: it is printed as stored and must come back unchanged on save.
constexpr char kHead[] = "MDX Model - 1000\n  Version Number:  800\n";

struct SequenceFields {
  std::string name = "stand";
  // In looping, 0 is the looping case and 1 the non-looping one, as the tree's label says.
  std::int32_t start = 0, end = 1000, moveSpeed = 0, looping = 0, rarity = 0, unknown = 0;
  float boundsRadius = 1;
  float minimum[3] = {0, 0, 0};
  float maximum[3] = {0, 0, 0};
};

// One 132-byte record: name (80), six int32, radius, two extents.
MdxBuilder SequenceRecord(const SequenceFields& s) {
  // The order of these calls is the record's layout: integers from offset 80, radius at 104,
  // minimum at 108, maximum at 120, end at 132.
  MdxBuilder b;
  b.Text(s.name, 80).I32s({s.start, s.end, s.moveSpeed, s.looping, s.rarity, s.unknown});
  b.F32(s.boundsRadius);
  for (float f : s.minimum) b.F32(f);
  for (float f : s.maximum) b.F32(f);
  return b;
}

Bytes SeqsFile(const MdxBuilder& body) { return MdxBuilder().Header(1000).Chunk("SEQS", body); }

// Counts whole lines only. The newline added to the search rules out longer lines such as
// "Sequence Num: 1", and the check of the character before rules out the same text at a deeper
// indent.
std::size_t CountLines(const std::string& text, const std::string& line) {
  std::size_t n = 0;
  for (std::size_t at = 0; (at = text.find(line + "\n", at)) != std::string::npos; ++at)
    if (at == 0 || text[at - 1] == '\n') ++n;
  return n;
}

TEST(Seqs, OneSequenceShowsEveryFieldAndRoundTrips) {
  SequenceFields s;
  s.name = "walk fast";
  s.start = 3330;
  s.end = 4000;
  // The tree prints this field as an integer, so the bits 0x43870000 appear as 1132920832.
  s.moveSpeed = std::bit_cast<std::int32_t>(270.0f);  // the bytes of the real 270.0
  s.looping = 1;
  s.rarity = -7;
  // The fractions here are exact in binary, so the six printed decimals involve no rounding.
  s.boundsRadius = 112.25f;
  s.minimum[0] = -1.5f;
  s.minimum[2] = 2;
  s.maximum[0] = 3;
  s.maximum[1] = 4.5f;
  s.maximum[2] = 100.125f;
  const Bytes file = SeqsFile(SequenceRecord(s));
  Model model;
  EXPECT_EQ(LoadAndPrint(model, file), std::string(kHead) + R"(  SEQS - Sequence List
    Bytes: 132
    Sequence Num: 1
    Sequence
      Name
        walk fast
      Start
        3330
      End
        4000
      Move Speed
        1132920832
      Looping/NonLooping (0:Looping, 1:NonLooping)
        1
      Rarity
        -7
      Unknown
        0
      Bounds Radius
        112.250000
      Minimum Extent
        -1.500000
        0.000000
        2.000000
      Maximum Extent
        3.000000
        4.500000
        100.125000
)");
  EXPECT_EQ(model.SaveBytes(), file);
  // 132 bytes of record plus 8 for the chunk's tag and size.
  EXPECT_EQ(model.seqs.TotalSize(), 140);
  EXPECT_FALSE(model.LoadDamage().found);
}

TEST(Seqs, SizeZeroHoldsNoSequence) {
  const Bytes file = SeqsFile(MdxBuilder());
  Model model;
  EXPECT_EQ(LoadAndPrint(model, file),
            std::string(kHead) + "  SEQS - Sequence List\n    Bytes: 0\n    Sequence Num: 0\n");
  EXPECT_TRUE(model.seqs.sequences.empty());
  EXPECT_EQ(model.SaveBytes(), file);  // just the tag and the size 0
  EXPECT_EQ(model.seqs.TotalSize(), 8);
}

TEST(Seqs, CountComesFromTheSize) {
  struct Case {
    std::int32_t size;
    std::size_t sequences;
  };
  // Each size is a whole number of records: 34 * 132 = 4488 and 35 * 132 = 4620.
  for (Case c : {Case{132, 1}, Case{4488, 34}, Case{4620, 35}}) {
    MdxBuilder body;
    for (std::size_t i = 0; i < c.sequences; ++i) {
      SequenceFields s;
      s.name = "seq " + std::to_string(i);
      // Numbering the starts lets the check on the last record catch a lost or reordered one: with
      // 35 records it must hold 34.
      s.start = static_cast<std::int32_t>(i);
      body.Append(SequenceRecord(s));
    }
    ASSERT_EQ(body.Size(), static_cast<std::size_t>(c.size));
    const Bytes file = SeqsFile(body);
    Model model;
    const std::string tree = LoadAndPrint(model, file);
    EXPECT_NE(tree.find("    Sequence Num: " + std::to_string(c.sequences) + "\n"),
              std::string::npos);
    EXPECT_EQ(CountLines(tree, "    Sequence"), c.sequences) << c.size;
    ASSERT_EQ(model.seqs.sequences.size(), c.sequences);
    EXPECT_EQ(model.seqs.sequences.back().start, static_cast<std::int32_t>(c.sequences - 1));
    EXPECT_EQ(model.SaveBytes(), file) << c.size;
    EXPECT_EQ(model.seqs.TotalSize(), c.size + 8);
  }
}

TEST(Seqs, NameFillingAll80BytesShowsAll80) {
  // Eighty characters leave no room for an ending zero, so the field's width alone ends the name.
  const std::string name(80, 'n');
  SequenceFields s;
  s.name = name;
  const Bytes file = SeqsFile(SequenceRecord(s));
  Model model;
  const std::string tree = LoadAndPrint(model, file);
  EXPECT_NE(tree.find("      Name\n        " + name + "\n      Start\n"), std::string::npos)
      << tree;
  EXPECT_EQ(model.SaveBytes(), file);
}

TEST(Seqs, BytesAfterTheNamesZeroAreKept) {
  MdxBuilder record = SequenceRecord(SequenceFields{});
  Bytes bytes = record.Build();
  // The tree stops at the zero, but the save must return all 80 bytes, so the name cannot be
  // rebuilt from its visible text.
  bytes[40] = 'x';  // after the zero that ends "stand"
  const Bytes file = MdxBuilder().Header(1000).Chunk("SEQS", MdxBuilder().Append(bytes));
  Model model;
  EXPECT_NE(LoadAndPrint(model, file).find("      Name\n        stand\n"), std::string::npos);
  EXPECT_EQ(model.SaveBytes(), file);
}

}  // namespace
}  // namespace quarvel::test
