// Places in a model found in the tree that shows it: a record's own item, or
// the nearest item that holds it.
#include <gtest/gtest.h>

#include <string>

#include "mdx_builder.h"

namespace quarvel::test {
namespace {

MdxBuilder Sequence(const std::string& name) {
  MdxBuilder b;
  b.Text(name, 80).I32s({0, 1000, 0, 0, 0, 0}).F32(1);
  for (int i = 0; i < 6; ++i) b.F32(0);
  return b;
}

Bytes TwoSequences() {
  return MdxBuilder().Header(1000).Chunk(
      "SEQS", MdxBuilder().Append(Sequence("stand")).Append(Sequence("walk")));
}

TEST(Locator, PlacesFindTheirItemOrTheNearestThatHoldsThem) {
  Model model;
  TreeStore tree;
  LoadAndPrint(model, TwoSequences(), &tree);
  const Locator seqs = Locator::Chunk("SEQS");
  const TreeItem heading = tree.Find(seqs);
  ASSERT_TRUE(tree.Valid(heading));
  EXPECT_EQ(tree.Text(heading), "SEQS - Sequence List");

  const TreeItem second = tree.Find(seqs.Record(1));
  ASSERT_TRUE(tree.Valid(second));
  EXPECT_EQ(tree.Text(second), "Sequence");
  EXPECT_EQ(tree.Parent(second), heading);
  EXPECT_NE(second, tree.Find(seqs.Record(0)));
  // The name item under it is the first sequence's or the second's.
  EXPECT_EQ(tree.Text(tree.FirstChild(tree.FirstChild(second))), "walk");

  // A record the chunk lacks, or a block a record lacks, falls back to what
  // holds it; a chunk the file lacks is nowhere.
  EXPECT_EQ(tree.Find(seqs.Record(7)), heading);
  EXPECT_EQ(tree.Find(seqs.Record(1).Block("KGAO")), second);
  EXPECT_EQ(tree.Find(Locator::Chunk("GEOS").Record(0)), kTreeTop);
}

TEST(Locator, ALoadForgetsThePlacesOfTheOneBefore) {
  Model model;
  TreeStore tree;
  LoadAndPrint(model, TwoSequences(), &tree);
  const TreeItem first = tree.Find(Locator::Chunk("SEQS").Record(1));
  model.Load(nullptr, 0, &tree);  // a file of no bytes holds no chunk
  EXPECT_EQ(tree.Find(Locator::Chunk("SEQS").Record(1)), kTreeTop);
  LoadAndPrint(model, TwoSequences(), &tree);
  const TreeItem again = tree.Find(Locator::Chunk("SEQS").Record(1));
  EXPECT_TRUE(tree.Valid(again));
  EXPECT_NE(again, first);
}

}  // namespace
}  // namespace quarvel::test
