// `save FILE` writes MDL text when FILE ends in .mdl, any case, and MDX
// otherwise; the text holds the model's blocks, and a save that cannot be
// written leaves nothing behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "cli_run.h"
#include "mdl/mdl_syntax.h"
#include "mdx_builder.h"

namespace quarvel::test {
namespace {

using CliRun = CliResult;
// The empty subclass only gives these tests a suite name of their own; the folder behind dir_
// comes from CliFolder.
class MdlSaveCli : public CliFolder {};

Bytes Fixture() {
  MdxBuilder seqs;
  // One sequence record in the fixed layout of SEQS: 80 + 8 + 4 + 12 + 4 + 12 + 12 = 132 bytes.
  // The chunk stores no record count, so a field added or left out here would break its division
  // into records.
  seqs.Text("Stand", 80)
      .I32s({0, 1000})
      .F32(0)
      .I32s({0, 0, 0})
      .F32(5)
      .F32s({-1, -1, -1})
      .F32s({1, 1, 1});
  // The chunk order is also the block order the tests expect in the text. The geoset is minimal:
  // one vertex and a triangle that names it three times.
  return MdxBuilder()
      .Header(4, 800)
      .Chunk("MODL", ModlBody("Crate", 0, 0, {-16, -16, 0}, {16, 16, 32}))
      .Chunk("SEQS", seqs)
      .Chunk("GEOS", MdxBuilder().Sized(GeosetBody({0, 0, 0}, {0, 0, 0})))
      .Chunk("PIVT", MdxBuilder().F32s({1.5f, 2, 3}))
      .Build();
}

std::vector<std::string> TopKeywords(const std::string& text) {
  mdl::Tree tree;
  std::string error;
  // EXPECT, because ASSERT cannot be used in a function that returns a value. After a failed parse
  // the test is marked failed and whatever the tree holds is still returned.
  EXPECT_TRUE(mdl::Parse(text, tree, error)) << error;
  std::vector<std::string> keywords;
  // Each keyword becomes a string of its own, so the result outlives the local tree and a
  // temporary passed as text.
  for (mdl::Item item : tree.Top()) keywords.emplace_back(item.Text());
  return keywords;
}

std::string Text(const std::string& path) {
  const Bytes b = ReadFile(path);
  return std::string(b.begin(), b.end());
}

TEST_F(MdlSaveCli, SaveByNameWritesTextOrMdx) {
  const Bytes file = Fixture();
  const std::string in = Put("crate.mdx", file);
  // One load serves four saves, and each save picks its format from its own name.
  const CliRun run = Cli("load " + Quoted(in) + " save " + Quoted(Path("a.mdl")) + " save " +
                         Quoted(Path("b.MDL")) + " save " + Quoted(Path("c.mdx")) + " save " +
                         Quoted(Path("d.mdl.mdx")));
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  const std::string text = Text(Path("a.mdl"));
  EXPECT_EQ(TopKeywords(text),
            (std::vector<std::string>{"Version", "Model", "Sequences", "Geoset", "PivotPoints"}));
  EXPECT_NE(text.find("Model \"Crate\" {\n"), std::string::npos);
  EXPECT_NE(text.find("\tMinimumExtent { -16, -16, 0 },\n"), std::string::npos);
  EXPECT_NE(text.find("PivotPoints 1 {\n\t{ 1.5, 2, 3 },\n}\n"), std::string::npos);
  EXPECT_EQ(Text(Path("b.MDL")), text);
  // Any other name is MDX, the file's bytes.
  EXPECT_EQ(ReadFile(Path("c.mdx")), file);
  // Only the last extension counts: the .mdl inside this name does not make it text.
  EXPECT_EQ(ReadFile(Path("d.mdl.mdx")), file);
}

TEST_F(MdlSaveCli, UnwritableTextLeavesNothing) {
  const std::string in = Put("crate.mdx", Fixture());
  const std::string out = Path("missing/x.mdl");
  const CliRun run = Cli("load " + Quoted(in) + " save " + Quoted(out));
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err, "");
  // Checking the folder covers the file too: neither a partial x.mdl nor a folder made for it may
  // remain.
  EXPECT_FALSE(std::filesystem::exists(dir_ / "missing"));
}

// A folder converted at once: each model's text beside it, by its name.
TEST_F(MdlSaveCli, BatchSavesEachModelAsText) {
  const std::string a = Put("a.mdx", Fixture());
  // This model has no chunk beyond MODL, so its text must differ from the first one's and a mix-up
  // of the two outputs would show.
  const std::string b =
      Put("b.mdx", MdxBuilder().Header(4, 800).Chunk("MODL", ModlBody("B")).Build());
  const CliRun run = Cli("batch save {}.mdl -- " + Quoted(a) + " " + Quoted(b));
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(TopKeywords(Text(Path("a.mdl"))),
            (std::vector<std::string>{"Version", "Model", "Sequences", "Geoset", "PivotPoints"}));
  EXPECT_EQ(TopKeywords(Text(Path("b.mdl"))), (std::vector<std::string>{"Version", "Model"}));
}

// The largest sample's text holds one block per geoset and per bone.
TEST_F(MdlSaveCli, SampleTextHoldsItsBlocks) {
  const std::string sample = SamplePath("IcecrownWrathGate");
  if (sample.empty()) GTEST_SKIP() << "no sample models in " << QUARVEL_SAMPLES_DIR;
  const CliRun run = Cli("load " + Quoted(sample) + " save " + Quoted(Path("gate.mdl")) + " info");
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<std::string> keywords = TopKeywords(Text(Path("gate.mdl")));
  const Bytes bytes = ReadFile(sample);
  Model model;
  model.Load(bytes.data(), bytes.size(), nullptr);
  EXPECT_EQ(static_cast<std::size_t>(std::count(keywords.begin(), keywords.end(), "Geoset")),
            model.geos.geosets.size());
  // Without this, a model that loaded with no geosets would match a text without any, 0 against 0.
  EXPECT_GT(model.geos.geosets.size(), 0u);
  EXPECT_EQ(static_cast<std::size_t>(std::count(keywords.begin(), keywords.end(), "Bone")),
            model.bone.bones.size());
  EXPECT_EQ(keywords.front(), "Version");
}

}  // namespace
}  // namespace quarvel::test
