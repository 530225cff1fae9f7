// The load scan, the save order, the size sum and the bytes kept around the
// records: what the Model does whatever its chunks hold.
#include <gtest/gtest.h>

#include <cstdio>

#include "file_handle.h"
#include "mdx_builder.h"

namespace quarvel::test {
namespace {

std::int32_t HeaderSize(const Bytes& file) {
  std::int32_t v;
  std::memcpy(&v, file.data() + 8, 4);
  return v;
}

TEST(Container, FreshModelSavesTheBareHeaderAndSumsTo16) {
  Model model;
  EXPECT_EQ(model.SaveBytes(), MdxBuilder().Header(0, 0).Build());
  RecordingNotifier boxes;
  EXPECT_EQ(model.UpdateSizes(boxes), 16);
  EXPECT_TRUE(boxes.boxes.empty());
}

TEST(Container, ModelSizeOfZeroOrLessReadsNoChunk) {
  for (std::int32_t modelSize : {0, -1, -2147483647 - 1}) {
    Model model;
    Bytes file = MdxBuilder().Header(modelSize, 800).Chunk("MODL", ModlBody("x")).Build();
    EXPECT_EQ(LoadAndPrint(model, file),
              "MDX Model - " + std::to_string(modelSize) + "\n  Version Number:  800\n");
    EXPECT_FALSE(model.present[kModl]);
    // The rest of the file was not read: the user is told.
    EXPECT_TRUE(model.LoadDamage().found);
  }
}

TEST(Container, ScanLimitCountsEveryFourByteStep) {
  // With a model size of 4 the scan makes 400 steps. Bytes that are no
  // chunk cost a step each; a chunk, known or not, costs one step.
  for (int filler : {398, 399, 400}) {
    MdxBuilder b;
    b.Header(4);
    for (int i = 0; i < filler; ++i) b.Tag("abcd");
    b.Chunk("MODL", ModlBody("late"));
    Model model;
    LoadAndPrint(model, b);
    EXPECT_EQ(model.present[kModl], filler < 400) << filler;
  }
  MdxBuilder b;
  b.Header(4).Chunk("TXAN", MdxBuilder().Zeros(4000)).Chunk("MODL", ModlBody("found"));
  Model model;
  EXPECT_NE(LoadAndPrint(model, b).find("found"), std::string::npos);
}

TEST(Container, HugeModelSizeScansToTheEndOfTheFile) {
  Model model;
  Bytes file = MdxBuilder().Header(2147483647).Chunk("MODL", ModlBody("big")).Build();
  LoadAndPrint(model, file);
  EXPECT_TRUE(model.present[kModl]);
  EXPECT_FALSE(model.LoadDamage().found);
  EXPECT_EQ(model.SaveBytes(), file);
}

TEST(Container, ModlBranch) {
  Model model;
  Bytes file = MdxBuilder()
                   .Header(4, 800)
                   .Chunk("MODL", ModlBody("Footman", -7, 0x3F800000, {-1.5f, 0, 2.25f},
                                           {1.5f, 2, 3}, 150))
                   .Build();
  EXPECT_EQ(LoadAndPrint(model, file),
            "MDX Model - 4\n"
            "  Version Number:  800\n"
            "  MODL - Model Header\n"
            "    Size\n      372\n"
            "    Name\n      Footman\n"
            "    Unknown1\n      -7\n"
            "    Unknown2\n      1065353216\n"
            "    Minimum Extent\n      -1.500000, 0.000000, 2.250000\n"
            "    Maximum Extent\n      1.500000, 2.000000, 3.000000\n"
            "    Blend Time\n      150\n");
  EXPECT_EQ(model.SaveBytes(), file);
}

TEST(Container, ModlNameIsBoundTextAndNeverRunsPastItsField) {
  Model model;
  TreeStore tree;
  const std::string name(336, 'N');
  LoadAndPrint(model, MdxBuilder().Header(4).Chunk("MODL", ModlBody(name)), &tree);
  // Root, version, heading, "Size", value, "Name", then the name itself.
  const TreeItem nameItem = 7;
  EXPECT_EQ(tree.Text(nameItem), name);
  EXPECT_EQ(tree.GetItemData(nameItem), reinterpret_cast<TreeItemData>(model.modl.name.data()));
  EXPECT_EQ(std::string(model.modl.name.data()), name);  // still terminated
  for (TreeItem item = 1; item <= tree.Count(); ++item) {
    if (item != nameItem) {
      EXPECT_EQ(tree.GetItemData(item), 0u) << tree.Text(item);
    }
  }
}

TEST(Container, ModlTakes376BytesWhateverItsSizeSays) {
  // Longer than its fields: the rest is kept and written back after it.
  {
    MdxBuilder body = ModlBody("long");
    body.I32s({1, 2});
    Bytes file = MdxBuilder().Header(4).Chunk("MODL", body).Build();
    Model model;
    LoadAndPrint(model, file);
    EXPECT_EQ(model.kept[kModl].size(), 8u);
    EXPECT_EQ(model.SaveBytes(), file);
    RecordingNotifier boxes;
    EXPECT_EQ(model.UpdateSizes(boxes), 16 + 380 + 8);
  }
  // Shorter: its fields take the next chunk's first bytes, so that chunk
  // is not found; the record is written back with 380 bytes.
  {
    Bytes body = ModlBody("short").Build();
    body.resize(368);
    Bytes file = MdxBuilder()
                     .Header(4)
                     .Tag("MODL").I32(368).Append(body)
                     .Chunk("GEOS", MdxBuilder())
                     .Build();
    Model model;
    LoadAndPrint(model, file);
    EXPECT_FALSE(model.present[kGeos]);
    EXPECT_EQ(model.modl.size, 368);
    EXPECT_EQ(model.SaveBytes().size(), 16u + 380u);
  }
}

TEST(Container, SameChunkTwiceReplacesTheRecordAndShowsTwoHeadings) {
  Bytes file = MdxBuilder()
                   .Header(4)
                   .Chunk("MODL", ModlBody("first"))
                   .Chunk("MODL", ModlBody("second"))
                   .Build();
  Model model;
  std::string tree = LoadAndPrint(model, file);
  EXPECT_NE(tree.find("first"), std::string::npos);
  EXPECT_NE(tree.find("second"), std::string::npos);
  EXPECT_EQ(std::string(model.modl.name.data()), "second");
}

TEST(Container, SaveWritesChunksInMemberOrder) {
  Bytes file = MdxBuilder()
                   .Header(4)
                   .Chunk("GEOS", MdxBuilder())
                   .Chunk("SEQS", MdxBuilder())
                   .Chunk("MODL", ModlBody("m"))
                   .Build();
  Model model;
  LoadAndPrint(model, file);
  std::vector<std::string> order;
  for (const auto& c : TopLevelChunks(model.SaveBytes())) order.push_back(c.tag);
  EXPECT_EQ(order, (std::vector<std::string>{"MODL", "SEQS", "GEOS"}));
}

TEST(Container, UnrecognisedChunksStayWholeAfterTheChunkTheyFollowed) {
  MdxBuilder txan;
  txan.Tag("GEOS").I32(99).Zeros(40);  // a known tag inside starts nothing
  Bytes file = MdxBuilder()
                   .Header(4)
                   .Chunk("PREM", MdxBuilder().I32(5))
                   .Chunk("MODL", ModlBody("m"))
                   .Chunk("TXAN", txan)
                   .Chunk("RIBB", MdxBuilder())
                   .Build();
  Model model;
  std::string tree = LoadAndPrint(model, file);
  EXPECT_FALSE(model.present[kGeos]);
  EXPECT_NE(tree.find("  TXAN\n    Bytes: 48\n"), std::string::npos) << tree;
  EXPECT_NE(tree.find("  PREM\n    Bytes: 4\n"), std::string::npos) << tree;
  EXPECT_EQ(model.SaveBytes(), file);
  RecordingNotifier boxes;
  EXPECT_EQ(model.UpdateSizes(boxes), static_cast<std::int32_t>(file.size()));
}

TEST(Container, WhatLooksLikeNoChunkIsSteppedOver) {
  // Lower case, or a size that runs past the file: four bytes at a time.
  for (const char* tag : {"txan", "TX_N"}) {
    Bytes file =
        MdxBuilder().Header(4).Chunk(tag, MdxBuilder().Zeros(8)).Chunk("MODL", ModlBody("m")).Build();
    Model model;
    LoadAndPrint(model, file);
    EXPECT_TRUE(model.present[kModl]) << tag;
    EXPECT_TRUE(model.foreign.empty()) << tag;
  }
}

TEST(Container, ASecondLoadAddsARootAndKeepsChunksTheNewFileLacks) {
  Model model;
  TreeStore tree;
  Bytes first = MdxBuilder()
                    .Header(4, 800)
                    .Chunk("MODL", ModlBody("one"))
                    .Chunk("GEOS", MdxBuilder())
                    .Build();
  Bytes second = MdxBuilder().Header(4, 900).Chunk("MODL", ModlBody("two")).Build();
  LoadAndPrint(model, first, &tree);
  std::string printed = LoadAndPrint(model, second, &tree);
  EXPECT_EQ(tree.ChildCount(kTreeTop), 2u);
  EXPECT_EQ(tree.Text(tree.ChildAt(kTreeTop, 0)), "MDX Model - 4");
  EXPECT_NE(printed.find("one"), std::string::npos);  // earlier labels stay
  EXPECT_EQ(model.version, 900);
  EXPECT_TRUE(model.present[kGeos]);
  std::vector<std::string> order;
  for (const auto& c : TopLevelChunks(model.SaveBytes())) order.push_back(c.tag);
  EXPECT_EQ(order, (std::vector<std::string>{"MODL", "GEOS"}));
}

TEST(Container, UpdateSizesReplacesTheModelSizeThatSaveWrites) {
  Bytes file = MdxBuilder().Header(4).Chunk("MODL", ModlBody("m")).Build();
  Model model;
  TreeStore tree;
  LoadAndPrint(model, file, &tree);
  RecordingNotifier boxes;
  EXPECT_EQ(model.UpdateSizes(boxes), 16 + 380);
  EXPECT_EQ(HeaderSize(model.SaveBytes()), 396);
  EXPECT_EQ(tree.Text(tree.ChildAt(kTreeTop, 0)), "MDX Model - 4");  // the tree keeps its text
}

TEST(Container, ShortAndDamagedFilesSayWhere) {
  struct Case {
    const char* name;
    Bytes file;
    const char* expectTag;
  };
  const Bytes whole = MdxBuilder().Header(4).Chunk("MODL", ModlBody("m")).Build();
  const Case cases[] = {
      {"header only in part", Bytes(whole.begin(), whole.begin() + 10), ""},
      {"MODL cut short", Bytes(whole.begin(), whole.begin() + 200), "MODL"},
  };
  for (const Case& c : cases) {
    Model model;
    LoadAndPrint(model, c.file);
    ASSERT_TRUE(model.LoadDamage().found) << c.name;
    EXPECT_STREQ(model.LoadDamage().tag, c.expectTag) << c.name;
    EXPECT_NE(model.DamageMessage().find("at byte"), std::string::npos) << c.name;
  }
  Model model;
  LoadAndPrint(model, whole);
  EXPECT_FALSE(model.LoadDamage().found);
  EXPECT_EQ(model.DamageMessage(), "");
}

TEST(Container, AShortHeaderLeavesTheValuesItLacks) {
  Model model;
  LoadAndPrint(model, MdxBuilder().Header(4, 800).Chunk("MODL", ModlBody("m")));
  Bytes shortFile = MdxBuilder().Tag("MDLX").Tag("VERS").I32(9).Build();
  EXPECT_EQ(LoadAndPrint(model, shortFile), "MDX Model - 9\n  Version Number:  800\n");
}

TEST(Container, TrailingBytesMatchNoTag) {
  Bytes file = MdxBuilder().Header(4).Chunk("MODL", ModlBody("m")).Raw("MOD", 3).Build();
  Model model;
  LoadAndPrint(model, file);
  EXPECT_FALSE(model.LoadDamage().found);
  EXPECT_EQ(model.SaveBytes().size(), file.size() - 3);
}

TEST(Container, LoadWithoutATreeReadsTheSameModel) {
  MdxBuilder geos;
  geos.Sized(GeosetBody({1, 2, 3, 4, 5, 6, 7, 8, 9}, {0, 1, 2}));
  Bytes file = MdxBuilder()
                   .Header(4)
                   .Chunk("MODL", ModlBody("m"))
                   .Chunk("TXAN", MdxBuilder().I32(1))
                   .Chunk("GEOS", geos)
                   .Build();
  Model withTree, without;
  LoadAndPrint(withTree, file);
  without.Load(file.data(), file.size(), nullptr);
  EXPECT_EQ(without.SaveBytes(), withTree.SaveBytes());
  EXPECT_EQ(without.SaveBytes(), file);
  EXPECT_EQ(without.ExportObjText(), withTree.ExportObjText());
}

TEST(Container, LoadFromAStreamLeavesItWhereTheScanEnded) {
  Bytes file = MdxBuilder().Header(4).Chunk("MODL", ModlBody("m")).Raw("xyz", 3).Build();
  const FileHandle f(std::tmpfile());
  ASSERT_NE(f, nullptr);
  std::fwrite(file.data(), 1, file.size(), f.get());
  std::rewind(f.get());
  Model model;
  TreeStore tree;
  model.Load(f.get(), tree);
  EXPECT_EQ(std::ftell(f.get()), 16 + 380);
  EXPECT_TRUE(model.present[kModl]);
}

}  // namespace
}  // namespace quarvel::test
