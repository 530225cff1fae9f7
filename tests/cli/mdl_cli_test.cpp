// `save FILE` writes MDL text when FILE ends in .mdl, any case, and MDX
// otherwise; the text holds the model's blocks, and a save that cannot be
// written leaves nothing behind. `load FILE` reads MDL text by the file's
// content, whatever its name.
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
class MdlCli : public CliFolder {};

Bytes Fixture() {
  MdxBuilder seqs;
  seqs.Text("Stand", 80)
      .I32s({0, 1000})
      .F32(0)
      .I32s({0, 0, 0})
      .F32(5)
      .F32s({-1, -1, -1})
      .F32s({1, 1, 1});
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
  EXPECT_TRUE(mdl::Parse(text, tree, error)) << error;
  std::vector<std::string> keywords;
  for (mdl::Item item : tree.Top()) keywords.emplace_back(item.Text());
  return keywords;
}

Bytes ToBytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

std::string Text(const std::string& path) {
  const Bytes b = ReadFile(path);
  return std::string(b.begin(), b.end());
}

TEST_F(MdlCli, SaveByNameWritesTextOrMdx) {
  const Bytes file = Fixture();
  const std::string in = Put("crate.mdx", file);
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
  EXPECT_EQ(ReadFile(Path("d.mdl.mdx")), file);
}

TEST_F(MdlCli, UnwritableTextLeavesNothing) {
  const std::string in = Put("crate.mdx", Fixture());
  const std::string out = Path("missing/x.mdl");
  const CliRun run = Cli("load " + Quoted(in) + " save " + Quoted(out));
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err, "");
  EXPECT_FALSE(std::filesystem::exists(dir_ / "missing"));
}

// A folder converted at once: each model's text beside it, by its name.
TEST_F(MdlCli, BatchSavesEachModelAsText) {
  const std::string a = Put("a.mdx", Fixture());
  const std::string b =
      Put("b.mdx", MdxBuilder().Header(4, 800).Chunk("MODL", ModlBody("B")).Build());
  const CliRun run = Cli("batch save {}.mdl -- " + Quoted(a) + " " + Quoted(b));
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(TopKeywords(Text(Path("a.mdl"))),
            (std::vector<std::string>{"Version", "Model", "Sequences", "Geoset", "PivotPoints"}));
  EXPECT_EQ(TopKeywords(Text(Path("b.mdl"))), (std::vector<std::string>{"Version", "Model"}));
}

// The largest sample's text holds one block per geoset and per bone.
TEST_F(MdlCli, SampleTextHoldsItsBlocks) {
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
  EXPECT_GT(model.geos.geosets.size(), 0u);
  EXPECT_EQ(static_cast<std::size_t>(std::count(keywords.begin(), keywords.end(), "Bone")),
            model.bone.bones.size());
  EXPECT_EQ(keywords.front(), "Version");
}

// The text a save wrote loads back, whatever the file is called, to the
// model it came from; the same commands after it print the same.
TEST_F(MdlCli, TextLoadsBackToTheSameModel) {
  const Bytes file = Fixture();
  const std::string in = Put("crate.mdx", file);
  ASSERT_EQ(Cli("load " + Quoted(in) + " save " + Quoted(Path("crate.mdl"))).status, 0);
  std::filesystem::copy_file(Path("crate.mdl"), Path("named.mdx"));
  for (const char* name : {"crate.mdl", "named.mdx"}) {
    SCOPED_TRACE(name);
    const CliRun fromText = Cli("load " + Quoted(Path(name)) + " save " + Quoted(Path("back.mdx")) +
                                " info check tree");
    const CliRun fromMdx = Cli("load " + Quoted(in) + " info check tree");
    ASSERT_EQ(fromText.status, fromMdx.status) << fromText.err;
    EXPECT_EQ(fromText.err, "");
    EXPECT_EQ(fromText.out, fromMdx.out);
    EXPECT_EQ(ReadFile(Path("back.mdx")), file);
    std::filesystem::remove(Path("back.mdx"));
  }
}

// A text that cannot be read is an error with its place, and what comes
// after it in the run does not run on a half-read model; a finding is a
// warning with its place.
TEST_F(MdlCli, TextErrorsAndFindingsSayTheirLineAndColumn) {
  const std::string broken =
      Put("broken.mdl", ToBytes("Version {\n\tFormatVersion 800,\n}\nModel \"A\" {\n"));
  const CliRun bad = Cli("load " + Quoted(broken) + " save " + Quoted(Path("out.mdx")));
  EXPECT_EQ(bad.status, 1);
  EXPECT_EQ(bad.err, "quarvel-cli: cannot read " + broken +
                         ": line 5, column 1: expected \"}\" to close Model\n");
  EXPECT_FALSE(std::filesystem::exists(Path("out.mdx")));

  const std::string odd = Put(
      "odd.mdl", ToBytes("Version {\n\tFormatVersion 800,\n}\nModel \"A\" {\n\tShiny,\n}\n"));
  const CliRun warned = Cli("load " + Quoted(odd) + " info");
  EXPECT_EQ(warned.status, 0);
  EXPECT_EQ(warned.err, "warning: " + odd +
                            ": line 5, column 2: \"Shiny\" is not a statement of Model; it is "
                            "skipped\n");
}

}  // namespace
}  // namespace quarvel::test
