// The load scan, the save order, the size sum and the bytes kept around the
// records: what the Model does whatever its chunks hold.
#include <gtest/gtest.h>

#include <cstdio>

#include "base/file_handle.h"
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
  Bytes file =
      MdxBuilder()
          .Header(4, 800)
          .Chunk("MODL", ModlBody("Footman", -7, 0x3F800000, {-1.5f, 0, 2.25f}, {1.5f, 2, 3}, 150))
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

TEST(Container, ModlIsReadInsideItsSize) {
  // Longer than its fields: the rest is kept and written back after it.
  {
    MdxBuilder body = ModlBody("long");
    body.I32s({1, 2});
    Bytes file = MdxBuilder().Header(4).Chunk("MODL", body).Build();
    Model model;
    LoadAndPrint(model, file);
    EXPECT_EQ(model.Kept(kModl).size(), 8u);
    EXPECT_EQ(model.SaveBytes(), file);
    RecordingNotifier boxes;
    EXPECT_EQ(model.UpdateSizes(boxes), 16 + 380 + 8);
  }
  // Too short for its fields: kept whole as bytes and shown as such; the
  // scan goes on at the end its size gives and finds the next chunk.
  for (std::int32_t size : {368, 100, 0}) {
    Bytes body = ModlBody("short").Build();
    body.resize(static_cast<std::size_t>(size));
    Bytes file = MdxBuilder()
                     .Header(4)
                     .Tag("MODL")
                     .I32(size)
                     .Append(body)
                     .Chunk("GLBS", MdxBuilder().I32(33))
                     .Build();
    Model model;
    const std::string tree = LoadAndPrint(model, file);
    EXPECT_FALSE(model.present[kModl]) << size;
    EXPECT_TRUE(model.present[kGlbs]) << size;
    EXPECT_NE(tree.find("  MODL\n    Bytes: " + std::to_string(size) + "\n  GLBS - Globals\n"),
              std::string::npos)
        << tree;
    ASSERT_TRUE(model.LoadDamage().found) << size;
    EXPECT_STREQ(model.LoadDamage().tag, "MODL");
    EXPECT_EQ(model.SaveBytes(), file) << size;
  }
}

TEST(Container, SameChunkTwiceReadsTheLaterAndKeepsTheEarlierWhereItStood) {
  Bytes file = MdxBuilder()
                   .Header(4)
                   .Chunk("MODL", ModlBody("first"))
                   .Chunk("TXAN", MdxBuilder().I32(5))
                   .Chunk("GLBS", MdxBuilder().I32(7))
                   .Chunk("MODL", ModlBody("second"))
                   .Chunk("MODL", ModlBody("third"))
                   .Build();
  Model model;
  std::string tree = LoadAndPrint(model, file);
  // Every occurrence shows; the last is the record.
  EXPECT_NE(tree.find("first"), std::string::npos);
  EXPECT_NE(tree.find("second"), std::string::npos);
  EXPECT_EQ(std::string(model.modl.name.data()), "third");
  // Nothing lost: the first goes back right after the chunk that preceded
  // it (the header); the second would follow GLBS, which is saved after the
  // record, so it goes right before the record, and the next load of the
  // save reads the same record.
  const Bytes saved = model.SaveBytes();
  EXPECT_EQ(saved.size(), file.size());
  std::vector<std::string> order;
  for (const auto& c : TopLevelChunks(saved))
    order.push_back(c.tag + (c.tag == "MODL" ? std::string(" ") + char(c.bytes[8]) : ""));
  EXPECT_EQ(order, (std::vector<std::string>{"MODL f", "TXAN", "MODL s", "MODL t", "GLBS"}));
  Model again;
  LoadAndPrint(again, saved);
  EXPECT_EQ(std::string(again.modl.name.data()), "third");
  EXPECT_EQ(again.SaveBytes(), saved);
  EXPECT_FALSE(model.LoadDamage().found);
  ASSERT_EQ(model.LoadFindings().size(), 1u) << "told once";
  EXPECT_NE(model.LoadMessage().find("MODL appears twice"), std::string::npos)
      << model.LoadMessage();
  RecordingNotifier boxes;
  EXPECT_EQ(model.UpdateSizes(boxes), static_cast<std::int32_t>(file.size()));
}

// Inputs a save lost bytes of without a word, or called damaged though they
// are sound: each saves to its own length, with a warning only where the
// file is damaged.
TEST(Container, NoByteLostAndNoFalseAlarm) {
  const MdxBuilder modl = MdxBuilder().Header(4).Chunk("MODL", ModlBody("m"));
  const MdxBuilder glbs = MdxBuilder().I32s({1, 2});
  const MdxBuilder texture = MdxBuilder().I32(0).Text("Textures\\A.blp", 256).I32s({0, 0});
  struct Case {
    const char* what;
    Bytes file;
    bool damage;
  } cases[] = {
      {"4 zero bytes after the last chunk", MdxBuilder(modl).Chunk("GLBS", glbs).Zeros(4), false},
      {"3 bytes after the last chunk", MdxBuilder(modl).Chunk("GLBS", glbs).Raw("abc", 3), false},
      {"4 bytes that are no tag between two chunks",
       MdxBuilder(modl).Raw("\x01\x00\xff\x7f", 4).Chunk("GLBS", glbs), false},
      {"the same TEXS chunk twice", MdxBuilder(modl).Chunk("TEXS", texture).Chunk("TEXS", texture),
       false},
      {"a MODL chunk of size 100, then GLBS",
       MdxBuilder().Header(4).Tag("MODL").I32(100).Zeros(100).Chunk("GLBS", glbs), true},
      {"a scan limit before the last chunk",
       MdxBuilder().Header(1).Chunk("MODL", ModlBody("m")).Zeros(400).Chunk("GLBS", glbs), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Model model;
    LoadAndPrint(model, c.file);
    EXPECT_EQ(model.SaveBytes().size(), c.file.size());
    EXPECT_EQ(model.LoadDamage().found, c.damage) << model.LoadMessage();
    RecordingNotifier boxes;
    EXPECT_EQ(model.UpdateSizes(boxes), static_cast<std::int32_t>(c.file.size()));
  }
}

TEST(Container, TheMessageNamesTheFirstFindingAndCountsTheRest) {
  // A MODL too small for its fields, then a GEOS chunk cut by the file's end.
  Bytes file =
      MdxBuilder().Header(4).Tag("MODL").I32(4).I32(0).Tag("GEOS").I32(1000).I32(500).Build();
  Model model;
  LoadAndPrint(model, file);
  ASSERT_GE(model.LoadFindings().size(), 2u);
  const std::string message = model.LoadMessage();
  EXPECT_EQ(
      message.rfind(
          "the file could only be loaded in part: in the MODL chunk at byte 16, at byte 20: ", 0),
      0u)
      << message;
  EXPECT_NE(message.find("(and " + std::to_string(model.LoadFindings().size() - 1) + " more"),
            std::string::npos)
      << message;
  EXPECT_STREQ(model.LoadFindings()[1].tag, "GEOS");
  EXPECT_EQ(model.SaveBytes(), file);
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
    Bytes file = MdxBuilder()
                     .Header(4)
                     .Chunk(tag, MdxBuilder().Zeros(8))
                     .Chunk("MODL", ModlBody("m"))
                     .Build();
    Model model;
    LoadAndPrint(model, file);
    EXPECT_TRUE(model.present[kModl]) << tag;
    // One run of stepped-over bytes, kept where it stood and not shown.
    ASSERT_EQ(model.strays.size(), 1u) << tag;
    EXPECT_EQ(model.strays[0].bytes.size(), 16u) << tag;
    EXPECT_EQ(model.SaveBytes(), file) << tag;
  }
}

TEST(Container, ASecondLoadAddsARootAndKeepsNothingOfTheFirstModel) {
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
  EXPECT_FALSE(model.present[kGeos]);
  EXPECT_EQ(model.SaveBytes(), second);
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
    EXPECT_NE(model.LoadMessage().find("at byte"), std::string::npos) << c.name;
  }
  Model model;
  LoadAndPrint(model, whole);
  EXPECT_FALSE(model.LoadDamage().found);
  EXPECT_EQ(model.LoadMessage(), "");
}

// Values the header lacks are those of a new model, not the model before.
TEST(Container, AShortHeaderLeavesNoValueOfTheModelBefore) {
  Model model;
  LoadAndPrint(model, MdxBuilder().Header(4, 800).Chunk("MODL", ModlBody("m")));
  Bytes shortFile = MdxBuilder().Tag("MDLX").Tag("VERS").I32(9).Build();
  EXPECT_EQ(LoadAndPrint(model, shortFile), "MDX Model - 9\n  Version Number:  0\n");
  EXPECT_EQ(model.SaveBytes(), MdxBuilder().Header(9, 0).Build());
}

TEST(Container, TrailingBytesMatchNoTag) {
  Bytes file = MdxBuilder().Header(4).Chunk("MODL", ModlBody("m")).Raw("MOD", 3).Build();
  Model model;
  LoadAndPrint(model, file);
  EXPECT_FALSE(model.LoadDamage().found);
  // Kept, though no tag: a save gives back every byte.
  EXPECT_EQ(model.SaveBytes(), file);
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

TEST(Container, LoadFromAStreamTakesItToItsEnd) {
  Bytes file = MdxBuilder().Header(4).Chunk("MODL", ModlBody("m")).Raw("xyz", 3).Build();
  const FileHandle f(std::tmpfile());
  ASSERT_NE(f, nullptr);
  std::fwrite(file.data(), 1, file.size(), f.get());
  std::rewind(f.get());
  Model model;
  TreeStore tree;
  model.Load(f.get(), tree);
  EXPECT_EQ(std::ftell(f.get()), static_cast<long>(file.size()));
  EXPECT_TRUE(model.present[kModl]);
  EXPECT_EQ(model.SaveBytes(), file);
}

}  // namespace
}  // namespace quarvel::test
