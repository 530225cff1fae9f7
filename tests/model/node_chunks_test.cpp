// The chunks built from node objects: BONE, HELP, ATCH and EVTS. How many
// elements each finds, where it stops, what it shows and what it writes back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "mdx_builder.h"
#include "tree/text_format.h"

namespace quarvel::test {
namespace {

// Builds small MDX files in memory, loads and prints them through LoadAndPrint, then checks
// counts, printed text, kept bytes and the damage flag, often ending with SaveBytes against the
// input. The builders nest: Node makes a node object, BoneBody, AttachmentBytes and Kevt add the
// rest of an element, and Chunk frames the result. The lists end in different ways: node types
// matter for bones and events, stop tags for helpers, and stored sizes for attachments. The last
// tests put the four kinds through cut files, repeated tracks and sample models.
constexpr const char* kTypeLabel =
    "Type - (0=Helper, 256=Bone(def), 264=Bone(Billboarded), 512=Light, 1024=Event, "
    "2048=Attachment, 8192=Collision Sphere";

// A node object of the given type; with a translation track of lineType 0
// and `keys` keys when keys > 0.
MdxBuilder Node(std::int32_t type, std::int32_t objectId = 0, std::int32_t keys = 0,
                std::string_view name = "Node") {
  // The fixed part is 80 + 3 * 4 = 92 bytes, and Sized puts a 4-byte size in front that counts
  // itself, which gives 96, with the type at byte 92. A track adds a 16-byte header and 16 bytes a
  // key, so Node(0, 1, 3) has 96 + 16 + 48 = 160 bytes.
  MdxBuilder rest;
  rest.Text(name, 80).I32(objectId).I32(-1).I32(type);
  if (keys > 0) {
    rest.Tag("KGTR").I32(keys).I32(0).I32(-1);
    for (int k = 0; k < keys; ++k) rest.I32(10 * k).F32s({1.5f, 2.5f, 3.5f + k});
  }
  return MdxBuilder().Sized(rest);
}

// The printed subtree of the chunk heading `heading`, up to the next chunk.
std::string Section(const std::string& tree, const std::string& heading) {
  // The line break and two blanks are part of the search, so the same word deeper in the tree is
  // not taken. The loop passes over line breaks followed by three or more blanks, which belong to
  // lines inside the chunk, and stops at one followed by just two. The result keeps its last line
  // break; a missing heading gives an empty string.
  std::size_t at = tree.find("\n  " + heading);
  if (at == std::string::npos) return {};
  ++at;
  std::size_t end = at + 1;
  while ((end = tree.find("\n  ", end)) != std::string::npos && tree[end + 3] == ' ') ++end;
  return tree.substr(at, end == std::string::npos ? std::string::npos : end + 1 - at);
}

// Tries byte positions from 16 on and gives the first where the four tag bytes stand, or the
// file's size when there is none. It does not walk the chunks, so a tag must not turn up earlier
// inside another chunk's data.
std::size_t Offset(const Bytes& file, std::string_view tag) {
  for (std::size_t at = 16; at + 4 <= file.size(); ++at)
    if (std::memcmp(file.data() + at, tag.data(), 4) == 0) return at;
  return file.size();
}

// Gives the bytes one record writes by itself, be it a whole chunk or a single node object, so
// that a test can hold them against the file or against the record's size field.
template <typename Record>
Bytes Written(const Record& record) {
  ByteWriter w;
  record.Write(w);
  return w.Buffer();
}

// ---- BONE -----------------------------------------------------------------

MdxBuilder BoneBody(const MdxBuilder& nodes, std::int32_t geosetAnimId, std::int32_t geosetId) {
  // A bone has no size field of its own: the two ids simply follow the last node object. A reader
  // has to tell from the node objects where they end and the ids begin.
  return MdxBuilder().Append(nodes).I32(geosetAnimId).I32(geosetId);
}

// One bone is 96 bytes of node object plus 8 of ids, so the chunk's size is 104, and TotalSize,
// which adds the tag and the size field, is 112. The ids are stored behind the node object but
// printed before it. An empty chunk prints its size of 0 and no Bones heading.
TEST(BoneChunk, OneBoneShowsItsIdsBeforeItsNodeObject) {
  Bytes file = MdxBuilder()
                   .Header(4)
                   .Chunk("BONE", BoneBody(Node(256, 0, 0, "Bone01"), 3, 7))
                   .Chunk("CLID", MdxBuilder())
                   .Build();
  Model model;
  const std::string tree = LoadAndPrint(model, file);
  EXPECT_EQ(model.bone.size, 104);
  EXPECT_EQ(model.bone.TotalSize(), 112);
  ASSERT_EQ(model.bone.count, 1);
  EXPECT_EQ(model.bone.bones[0].nodeCount, 1);
  EXPECT_EQ(Section(tree, "BONE"), std::string("  BONE - Animation Bone\n"
                                               "    Bytes\n      104\n"
                                               "    Bones\n"
                                               "      Geoset Animation ID\n        3\n"
                                               "      Geoset ID\n        7\n"
                                               "      OBJ - Generic object\n"
                                               "        Bytes\n          96\n"
                                               "        Name\n          Bone01\n"
                                               "        ObjectID\n          0\n"
                                               "        Parent\n          -1\n"
                                               "        ") +
                                       kTypeLabel + "\n          256\n");
  EXPECT_TRUE(model.present[kClid]);
  EXPECT_TRUE(model.Kept(kBone).empty());
  EXPECT_EQ(model.SaveBytes(), file);

  Model empty;
  Bytes none = MdxBuilder().Header(4).Chunk("BONE", MdxBuilder()).Build();
  EXPECT_EQ(Section(LoadAndPrint(empty, none), "BONE"),
            "  BONE - Animation Bone\n    Bytes\n      0\n");
  EXPECT_EQ(empty.bone.count, 0);
  EXPECT_EQ(empty.bone.TotalSize(), 8);
  EXPECT_EQ(empty.SaveBytes(), none);
}

TEST(BoneChunk, AModelOf300BonesReadsEveryBone) {
  // Bones 256 and 264 have the objectIds of the two bone types, where a
  // look-ahead past the bone before them would read a type.
  MdxBuilder body;
  // A type stands at byte 92 of a node object. Counted from a bone's ids, that is byte 92 - 8 = 84
  // of the next bone, just past its size and name, where its objectId is; after bone 255 the
  // look-ahead sees 256. Odd ids carry a one-key track, so bone 2 takes 104 bytes and bone 3 takes
  // 136.
  for (std::int32_t id = 0; id < 300; ++id)
    body.Append(BoneBody(Node(id % 3 ? 256 : 264, id, id % 2), -1, id % 5));
  Bytes file = MdxBuilder().Header(4).Chunk("BONE", body).Chunk("PIVT", MdxBuilder()).Build();
  Model model;
  const std::string tree = LoadAndPrint(model, file);
  EXPECT_FALSE(model.LoadDamage().found) << model.LoadMessage();
  ASSERT_EQ(model.bone.count, 300);
  for (std::int32_t id = 0; id < 300; ++id) {
    EXPECT_EQ(model.bone.bones[id].nodeCount, 1) << id;
    EXPECT_EQ(model.bone.bones[id].nodes[0].objectId, id);
  }
  std::size_t shown = 0;
  // Counts the heading once per bone. Without ++at the search would find the same place again and
  // the loop would not end.
  for (std::size_t at = 0; (at = tree.find("    Bones\n", at)) != std::string::npos; ++at) ++shown;
  EXPECT_EQ(shown, 300u);
  EXPECT_TRUE(model.present[kPivt]);
  EXPECT_EQ(model.SaveBytes(), file);
}

// Each case lists its bones and the node objects that must be counted to them. The first node
// object of a bone counts even with type 257, which is no bone type; the type decides only about
// the ones after it.
TEST(BoneChunk, NodeObjectsOfABoneEndAtTheFirstOfAnotherType) {
  struct NodeSpec {
    std::int32_t type, objectId, keys;
  };
  struct BoneSpec {
    std::vector<NodeSpec> nodes;
  };
  struct Case {
    const char* what;
    std::vector<BoneSpec> bones;
  } cases[] = {
      {"billboarded with a track, then a plain bone", {{{{264, 0, 2}}}, {{{256, 1, 0}}}}},
      // The look-ahead past the first bone reads its ids as a node object's
      // start and the second bone's objectId where it reads type.
      {"second bone with objectId 1", {{{{256, 0, 0}}}, {{{256, 1, 0}}}}},
      {"two node objects in one bone", {{{{256, 0, 0}, {264, 0, 1}}}, {{{256, 1, 0}}}}},
      {"first node object of another type", {{{{257, 0, 0}}}, {{{256, 1, 3}}}}},
      {"three bones", {{{{256, 0, 1}}}, {{{264, 1, 0}}}, {{{256, 2, 2}}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MdxBuilder body;
    for (std::size_t b = 0; b < c.bones.size(); ++b) {
      MdxBuilder nodes;
      for (const NodeSpec& n : c.bones[b].nodes) nodes.Append(Node(n.type, n.objectId, n.keys));
      // The ids differ from bone to bone, so the second bone must give 11 and 21. A node object
      // too many or too few would move the place where the ids are read.
      body.Append(
          BoneBody(nodes, 10 + static_cast<std::int32_t>(b), 20 + static_cast<std::int32_t>(b)));
    }
    Bytes file = MdxBuilder().Header(4).Chunk("BONE", body).Chunk("CLID", MdxBuilder()).Build();
    Model model;
    LoadAndPrint(model, file);
    ASSERT_EQ(model.bone.count, static_cast<std::int32_t>(c.bones.size()));
    for (std::size_t b = 0; b < c.bones.size(); ++b) {
      const Bone& bone = model.bone.bones[b];
      EXPECT_EQ(bone.nodeCount, static_cast<std::int32_t>(c.bones[b].nodes.size()));
      EXPECT_EQ(bone.geosetAnimId, 10 + static_cast<std::int32_t>(b));
      EXPECT_EQ(bone.geosetId, 20 + static_cast<std::int32_t>(b));
    }
    EXPECT_TRUE(model.Kept(kBone).empty());
    EXPECT_FALSE(model.LoadDamage().found);
    EXPECT_EQ(model.SaveBytes(), file);
  }
}

TEST(BoneChunk, LookAheadStopsAtTheChunksEnd) {
  // After the last bone the look-ahead would read its ids and the next
  // chunk as one more node object, here one of a bone type.
  MdxBuilder next;
  // The look-ahead begins at the 8 bytes of ids and crosses the 8 bytes of the next chunk's tag
  // and size, so its type field falls on byte 92 - 16 = 76 of this payload. That is where 256 is
  // put, and the zeros behind it leave room for the whole false node object.
  next.Zeros(76).I32(256).Zeros(16);
  Bytes file =
      MdxBuilder().Header(4).Chunk("BONE", BoneBody(Node(256), 3, 7)).Chunk("ZZZZ", next).Build();
  Model model;
  LoadAndPrint(model, file);
  ASSERT_EQ(model.bone.count, 1);
  EXPECT_EQ(model.bone.bones[0].nodeCount, 1);
  EXPECT_EQ(model.bone.bones[0].geosetAnimId, 3);
  EXPECT_EQ(model.bone.bones[0].geosetId, 7);
  EXPECT_EQ(model.SaveBytes(), file);
}

TEST(BoneChunk, BytesAfterTheLastBoneAreKept) {
  // The running total counts the tag and size field, so up to 8 bytes after
  // the last bone end the list; more start another bone that is not there.
  struct Case {
    std::size_t extra;
    bool damaged;
  } cases[] = {{0, false}, {4, false}, {8, false}, {9, true}, {50, true}};
  // With one bone the running total is 8 + 104 = 112. An extra of 8 makes the chunk's size 112 as
  // well, and the list ends without damage. With 9 the size is 113, so another bone is tried and
  // the load reports damage, but the extra bytes are still kept and written back.
  for (const Case& c : cases) {
    SCOPED_TRACE("extra " + std::to_string(c.extra));
    MdxBuilder body = BoneBody(Node(256), 3, 7);
    for (std::size_t i = 0; i < c.extra; ++i) body.I8(static_cast<std::int8_t>(i + 1));
    Bytes file = MdxBuilder().Header(4).Chunk("BONE", body).Build();
    Model model;
    LoadAndPrint(model, file);
    EXPECT_EQ(model.bone.count, 1);
    EXPECT_EQ(model.Kept(kBone).size(), c.extra);
    EXPECT_EQ(model.LoadDamage().found, c.damaged);
    EXPECT_EQ(model.SaveBytes(), file);
  }
}

// ---- HELP -----------------------------------------------------------------

TEST(HelpChunk, NodeObjectsRunToTheChunksEnd) {
  // Whatever chunk follows, the helpers end with their chunk.
  const std::pair<const char*, ChunkKind> following[] = {
      {"ATCH", kAtch}, {"PIVT", kPivt}, {"EVTS", kEvts}, {"CLID", kClid}};
  // The second helper has type 256 and a track, yet both are counted: the list does not end at a
  // type other than 0. The presence flag of the following chunk shows that reading went on at the
  // right byte.
  for (const auto& [nextTag, nextKind] : following) {
    SCOPED_TRACE(nextTag);
    Bytes file =
        MdxBuilder()
            .Header(4)
            .Chunk("HELP", MdxBuilder().Append(Node(0, 0, 0, "Helper01")).Append(Node(256, 1, 2)))
            .Chunk(nextTag, MdxBuilder())
            .Build();
    Model model;
    const std::string tree = LoadAndPrint(model, file);
    EXPECT_EQ(model.help.count, 2);
    EXPECT_TRUE(model.present[nextKind]);
    EXPECT_TRUE(model.Kept(kHelp).empty());
    EXPECT_EQ(model.SaveBytes(), file);
    const std::string help = Section(tree, "HELP");
    // Cut at the first Parent line, so the exact text covers just the start of the first helper.
    // The track of the second is looked for on its own.
    EXPECT_EQ(help.substr(0, help.find("      Parent")),
              "  HELP - Helper Bone\n"
              "    OBJ - Generic object\n"
              "      Bytes\n        96\n"
              "      Name\n        Helper01\n"
              "      ObjectID\n        0\n");
    EXPECT_NE(help.find("      KGTR - Bone Translation\n        nunks\n          2\n"),
              std::string::npos);
  }
}

TEST(HelpChunk, StopTagsAfterANodeObjectEndTheCount) {
  // The second node object's size field holds the tag; after one of the
  // tags that follow helper lists the count ends there.
  struct Case {
    const char* tag;
    std::int32_t count;
  } cases[] = {{"ATCH", 1}, {"PIVT", 1}, {"EVTS", 1}, {"ZZZZ", 2}, {"KATV", 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tag);
    MdxBuilder second;
    // The tag takes the place of the size and 80 + 12 bytes follow, so this is 96 bytes, like a
    // node object without a track. With ZZZZ and KATV it is counted although its size field holds
    // letters, so that field cannot be what gives the length read. With the other tags its 96
    // bytes are kept.
    second.Tag(c.tag).Text("Second", 80).I32s({1, -1, 0});
    Bytes file =
        MdxBuilder().Header(4).Chunk("HELP", MdxBuilder().Append(Node(0)).Append(second)).Build();
    Model model;
    LoadAndPrint(model, file);
    EXPECT_EQ(model.help.count, c.count);
    EXPECT_EQ(model.Kept(kHelp).size(), c.count == 1 ? second.Size() : 0u);
    EXPECT_EQ(model.SaveBytes(), file);
  }
}

TEST(HelpChunk, SizeZeroAndPartialNodeObjects) {
  {
    // No helpers; the next chunk is found where the size field ends.
    Bytes file =
        MdxBuilder().Header(4).Chunk("HELP", MdxBuilder()).Chunk("PIVT", MdxBuilder()).Build();
    Model model;
    EXPECT_EQ(Section(LoadAndPrint(model, file), "HELP"), "  HELP - Helper Bone\n");
    EXPECT_EQ(model.help.count, 0);
    EXPECT_TRUE(model.present[kPivt]);
    EXPECT_EQ(model.help.TotalSize(), 8);
    EXPECT_EQ(model.SaveBytes(), file);
  }
  {
    // A node object whose track the chunk's end cuts keeps the whole keys;
    // the bytes of the cut one stay with the chunk.
    Bytes partial = Node(0, 1, 3);
    // The whole node object has 160 bytes, 112 of them before the keys. Without the last 10 there
    // are 150 - 112 = 38 bytes of keys, which makes two whole keys of 16 and 6 bytes over.
    partial.resize(partial.size() - 10);
    Bytes file =
        MdxBuilder().Header(4).Chunk("HELP", MdxBuilder().Append(Node(0)).Append(partial)).Build();
    Model model;
    LoadAndPrint(model, file);
    ASSERT_EQ(model.help.count, 2);
    EXPECT_EQ(model.help.nodes[1].translation.keys.size(), 2u);
    EXPECT_EQ(model.Kept(kHelp).size(), 6u);
    EXPECT_TRUE(model.LoadDamage().found);
    EXPECT_EQ(model.SaveBytes(), file);
  }
  {
    // A node object whose header the chunk's end cuts is none of its helpers.
    Bytes partial = Node(0, 1);
    // 60 bytes end inside the name, short of the 96 that the fixed part needs, so nothing is
    // counted and the piece is kept as it is.
    partial.resize(60);
    Bytes file =
        MdxBuilder().Header(4).Chunk("HELP", MdxBuilder().Append(Node(0)).Append(partial)).Build();
    Model model;
    LoadAndPrint(model, file);
    EXPECT_EQ(model.help.count, 1);
    EXPECT_EQ(model.Kept(kHelp), partial);
    EXPECT_TRUE(model.LoadDamage().found);
    EXPECT_EQ(model.SaveBytes(), file);
  }
}

// ---- ATCH -----------------------------------------------------------------

// A visibility track; tangent words only for lineType above 1.
MdxBuilder Katv(std::int32_t lineType, std::int32_t keys) {
  MdxBuilder b;
  b.Tag("KATV").I32(keys).I32(lineType).I32(-1);
  // A key is a time and a value, 8 bytes, and two tangents bring it to 16. The in-tangent grows
  // with k, so key 1 has 1.25 there, which a test below looks for.
  for (int k = 0; k < keys; ++k) {
    b.I32(100 * k).F32(k % 2 ? 1.0f : 0.0f);
    if (lineType > 1) b.F32s({0.25f + k, 0.75f});  // in- and out-tangent
  }
  return b;
}

// The size in front counts the whole attachment: itself, the node objects, 256 bytes of text, two
// 4-byte words and the track. One plain node object and a track of two 8-byte keys make 4 + 96 +
// 264 + 32 = 396. The id goes into the second word, which the tests read as extra2.
MdxBuilder AttachmentBytes(const MdxBuilder& nodes, const MdxBuilder& track, std::int32_t id) {
  MdxBuilder body;
  body.Append(nodes).Text("Attachments\\Head.mdl", 256).I32(0).I32(id).Append(track);
  return MdxBuilder().Sized(body);
}

// The printed section is just the chunk's size and the number of attachments, so the node object,
// text and track are checked through the model instead.
TEST(AtchChunk, AttachmentWithVisibilityTrack) {
  Bytes file = MdxBuilder()
                   .Header(4)
                   .Chunk("ATCH", AttachmentBytes(Node(2048), Katv(0, 2), 5))
                   .Chunk("PIVT", MdxBuilder())
                   .Build();
  Model model;
  const std::string tree = LoadAndPrint(model, file);
  EXPECT_EQ(model.atch.size, 396);
  EXPECT_EQ(model.atch.TotalSize(), 404);
  EXPECT_EQ(Section(tree, "ATCH"), "  ATCH - Attachment\n    Bytes: 396\n    Num Attachments: 1\n");
  ASSERT_EQ(model.atch.count, 1);
  const Attachment& a = model.atch.attachments[0];
  EXPECT_EQ(a.size, 396);
  EXPECT_EQ(a.nodeCount, 1);
  EXPECT_EQ(FixedText(a.text.data(), a.text.size()), "Attachments\\Head.mdl");
  EXPECT_EQ(a.extra2, 5);
  EXPECT_TRUE(a.hasVisibility);
  EXPECT_EQ(a.visibility.keys.size(), 2u);
  EXPECT_TRUE(model.Kept(kAtch).empty());
  EXPECT_TRUE(model.present[kPivt]);
  EXPECT_EQ(model.SaveBytes(), file);

  Model empty;
  Bytes none = MdxBuilder().Header(4).Chunk("ATCH", MdxBuilder()).Build();
  EXPECT_EQ(Section(LoadAndPrint(empty, none), "ATCH"),
            "  ATCH - Attachment\n    Bytes: 0\n    Num Attachments: 0\n");
  EXPECT_EQ(empty.SaveBytes(), none);
}

TEST(AtchChunk, VisibilityKeysHaveTangentsAboveLinear) {
  struct Case {
    std::int32_t lineType, keys;
    std::size_t blockBytes;
  } cases[] = {
      {0, 2, 16 + 2 * 8}, {1, 3, 16 + 3 * 8}, {2, 1, 16 + 16}, {3, 2, 16 + 2 * 16}, {2, 0, 16}};
  for (const Case& c : cases) {
    SCOPED_TRACE("lineType " + std::to_string(c.lineType) + ", keys " + std::to_string(c.keys));
    // The builder is checked against the table first, so that a mistake in it is not taken for one
    // in the reader. With 0 keys the block is the bare 16-byte header, even at a lineType that has
    // tangents.
    ASSERT_EQ(Katv(c.lineType, c.keys).Size(), c.blockBytes);
    // Two attachments, so a track read with the wrong length would put the
    // second one out of step.
    MdxBuilder body;
    body.Append(AttachmentBytes(Node(2048), Katv(c.lineType, c.keys), 1));
    body.Append(AttachmentBytes(Node(2048, 1), Katv(c.lineType, c.keys), 2));
    Bytes file = MdxBuilder().Header(4).Chunk("ATCH", body).Build();
    Model model;
    LoadAndPrint(model, file);
    ASSERT_EQ(model.atch.count, 2);
    EXPECT_EQ(model.atch.attachments[0].size,
              static_cast<std::int32_t>(4 + 96 + 264 + c.blockBytes));
    EXPECT_EQ(model.atch.attachments[1].extra2, 2);
    for (const Attachment& a : model.atch.attachments) {
      EXPECT_EQ(a.visibility.keys.size(), static_cast<std::size_t>(c.keys));
      EXPECT_TRUE(a.kept.empty());
    }
    // Key 1 was built with the in-tangent 0.25 + 1. Finding 1.25 here shows that the tangents are
    // read behind the value, the in-tangent first and 0.75 after it.
    if (c.keys == 2 && c.lineType == 3) {
      EXPECT_EQ(model.atch.attachments[0].visibility.keys[1].inTan[0], 1.25f);
    }
    EXPECT_TRUE(model.Kept(kAtch).empty());
    EXPECT_FALSE(model.LoadDamage().found);
    EXPECT_EQ(model.SaveBytes(), file);
  }
}

TEST(AtchChunk, AttachmentsWithoutTrackOrWithOtherNodes) {
  {
    // The four bytes after extra2 are the next attachment's size.
    MdxBuilder body;
    body.Append(AttachmentBytes(Node(2048), MdxBuilder(), 1));
    // Two node objects push the text 96 bytes further on, so the fields behind them are found only
    // if both are counted. This attachment has 4 + 192 + 264 + 24 = 484 bytes, and that 484 is the
    // word standing where the first attachment's track tag would be.
    body.Append(
        AttachmentBytes(MdxBuilder().Append(Node(2048, 1)).Append(Node(2048, 2)), Katv(1, 1), 2));
    Bytes file = MdxBuilder().Header(4).Chunk("ATCH", body).Build();
    Model model;
    LoadAndPrint(model, file);
    ASSERT_EQ(model.atch.count, 2);
    EXPECT_FALSE(model.atch.attachments[0].hasVisibility);
    EXPECT_EQ(model.atch.attachments[1].nodeCount, 2);
    EXPECT_TRUE(model.atch.attachments[1].hasVisibility);
    EXPECT_EQ(model.SaveBytes(), file);
  }
  {
    // A node object of another type is no attachment node: the text is read
    // from where it begins, and what the attachment leaves is kept with it.
    Bytes file =
        MdxBuilder().Header(4).Chunk("ATCH", AttachmentBytes(Node(0), MdxBuilder(), 1)).Build();
    Model model;
    LoadAndPrint(model, file);
    ASSERT_EQ(model.atch.count, 1);
    // With no node object taken, the text begins right after the attachment's size, and its first
    // byte is the low byte of the node object's size, 96. Size, text and two words take 4 + 264 =
    // 268 of the attachment's 364 bytes, which leaves 96.
    EXPECT_EQ(model.atch.attachments[0].nodeCount, 0);
    EXPECT_EQ(model.atch.attachments[0].text[0], 96);
    EXPECT_EQ(model.atch.attachments[0].kept.size(), 96u);
    EXPECT_TRUE(model.Kept(kAtch).empty());
    EXPECT_EQ(model.SaveBytes(), file);
  }
}

TEST(AtchChunk, AnAttachmentLongerThanItsFieldsKeepsTheRest) {
  // Twelve bytes inside the first attachment's size after its track: they
  // stay with it, and the attachments after it are read in step.
  MdxBuilder fields;
  fields.Append(Node(2048)).Text("Attachments\\Hand.mdl", 256).I32(0).I32(1).Append(Katv(0, 1));
  // Added before Sized is applied, so the attachment's size covers them: 4 + 96 + 264 + 24 + 12 =
  // 400. The next attachment has to be found by that size, not by where the track ended.
  fields.I32s({0x4B544156, 7, 7});  // "VATK" and two words
  MdxBuilder body;
  body.Sized(fields).Append(AttachmentBytes(Node(2048, 1), Katv(1, 2), 2));
  body.Append(AttachmentBytes(Node(2048, 2), MdxBuilder(), 3));
  Bytes file = MdxBuilder().Header(4).Chunk("ATCH", body).Chunk("PIVT", MdxBuilder()).Build();
  Model model;
  const std::string tree = LoadAndPrint(model, file);
  EXPECT_FALSE(model.LoadDamage().found) << model.LoadMessage();
  ASSERT_EQ(model.atch.count, 3);
  EXPECT_EQ(model.atch.attachments[0].kept.size(), 12u);
  EXPECT_EQ(model.atch.attachments[1].extra2, 2);
  EXPECT_EQ(model.atch.attachments[1].visibility.keys.size(), 2u);
  EXPECT_EQ(model.atch.attachments[2].extra2, 3);
  EXPECT_NE(tree.find("Num Attachments: 3\n"), std::string::npos);
  EXPECT_EQ(model.SaveBytes(), file);
}

TEST(AtchChunk, BytesTheAttachmentsDoNotReachAreKept) {
  // This attachment has 4 + 96 + 264 + 24 = 388 bytes. In the first part below, the running total
  // 8 + 388 equals the chunk's size 388 + 8, so the list ends there, by the same count as for
  // bones.
  MdxBuilder one = AttachmentBytes(Node(2048), Katv(0, 1), 1);
  {
    // Eight bytes after the last attachment: the total has reached the size.
    Bytes file =
        MdxBuilder().Header(4).Chunk("ATCH", MdxBuilder().Append(one).I32s({7, 8})).Build();
    Model model;
    LoadAndPrint(model, file);
    EXPECT_EQ(model.atch.count, 1);
    EXPECT_EQ(model.Kept(kAtch).size(), 8u);
    EXPECT_FALSE(model.LoadDamage().found);
    EXPECT_EQ(model.SaveBytes(), file);
  }
  {
    // An attachment of size 0 would never end the list.
    Bytes file = MdxBuilder()
                     .Header(4)
                     .Chunk("ATCH", MdxBuilder().Append(one).I32(0).Zeros(400).Append(one))
                     .Build();
    Model model;
    LoadAndPrint(model, file);
    // The list stops at the zero size and does not look beyond it, so the whole attachment behind
    // it is not counted either. The 4-byte size, the 400 zeros and that second copy are kept: 404
    // + 388 = 792 bytes.
    EXPECT_EQ(model.atch.count, 1);
    EXPECT_EQ(model.Kept(kAtch).size(), 404 + one.Size());
    EXPECT_TRUE(model.LoadDamage().found);
    EXPECT_EQ(model.SaveBytes(), file);
  }
}

TEST(AtchChunk, AttachmentsAreReadInsideTheChunk) {
  // The chunk's size ends inside the visibility keys: only the key before
  // that end is read, and the next chunk is found where the size says.
  Bytes attachment = AttachmentBytes(Node(2048), Katv(0, 2), 1);
  // The 8 bytes are one key at lineType 0. The attachment's own size still says 396 while the
  // chunk now ends after 388, so the chunk's end has to win. keyCount stays at the stored 2
  // although one key is read; the file could not be written back unchanged otherwise.
  attachment.resize(attachment.size() - 8);
  Bytes file = MdxBuilder()
                   .Header(4)
                   .Chunk("ATCH", MdxBuilder().Append(attachment))
                   .Chunk("PIVT", MdxBuilder())
                   .Build();
  Model model;
  LoadAndPrint(model, file);
  ASSERT_EQ(model.atch.count, 1);
  EXPECT_EQ(model.atch.attachments[0].visibility.keyCount, 2);
  EXPECT_EQ(model.atch.attachments[0].visibility.keys.size(), 1u);
  EXPECT_TRUE(model.present[kPivt]);
  EXPECT_TRUE(model.LoadDamage().found);
  EXPECT_EQ(model.SaveBytes(), file);
}

// ---- EVTS -----------------------------------------------------------------

MdxBuilder Kevt(const std::vector<std::int32_t>& times, std::string_view tag = "KEVT") {
  // The header is three words, tag, count and -1, without the lineType that KGTR and KATV have.
  // That makes 12 bytes, and a time adds 4, so three times give 24.
  MdxBuilder b;
  b.Tag(tag).I32(static_cast<std::int32_t>(times.size())).I32(-1);
  for (std::int32_t t : times) b.I32(t);
  return b;
}

// In the file an event's track stands right behind its node object, but the print puts the node
// objects together under Objects and the tracks after them. The two events take 96 + 24 and 96 +
// 16 bytes, which gives a size of 232 and a TotalSize of 240.
TEST(EvtsChunk, TracksHangUnderTheHeadingAfterTheObjects) {
  MdxBuilder body;
  body.Append(Node(1024, 0, 0, "EventA")).Append(Kevt({10, 20, 30}));
  body.Append(Node(1024, 1, 0, "EventB")).Append(Kevt({5}));
  Bytes file = MdxBuilder().Header(4).Chunk("EVTS", body).Chunk("CLID", MdxBuilder()).Build();
  Model model;
  const std::string tree = LoadAndPrint(model, file);
  EXPECT_EQ(model.evts.size, 232);
  EXPECT_EQ(model.evts.count, 2);
  EXPECT_EQ(model.evts.TotalSize(), 240);
  const std::string evts = Section(tree, "EVTS");
  // The first OBJ line starts at 28, behind heading lines of 16 and 12 characters. A search from
  // 40 therefore finds the second one, and the text compared is the whole first object.
  EXPECT_EQ(evts.substr(0, evts.find("      OBJ - Generic object\n", 40)),
            std::string("  EVTS - Events\n"
                        "    Objects\n"
                        "      OBJ - Generic object\n"
                        "        Bytes\n          96\n"
                        "        Name\n          EventA\n"
                        "        ObjectID\n          0\n"
                        "        Parent\n          -1\n"
                        "        ") +
                kTypeLabel + "\n          1024\n");
  EXPECT_EQ(evts.substr(evts.find("    KEVT")),
            "    KEVT - Tracks\n"
            "      Track number\n        3\n"
            "      Track Length\n        10\n"
            "      Track Length\n        20\n"
            "      Track Length\n        30\n"
            "    KEVT - Tracks\n"
            "      Track number\n        1\n"
            "      Track Length\n        5\n");
  EXPECT_TRUE(model.Kept(kEvts).empty());
  EXPECT_TRUE(model.present[kClid]);
  EXPECT_EQ(model.SaveBytes(), file);
}

TEST(EvtsChunk, KevtBlockLengthFollowsItsTimes) {
  struct Case {
    std::vector<std::int32_t> times;
    std::size_t blockBytes;
  } cases[] = {{{}, 12}, {{7}, 16}, {{1, 2, 3, 4, 5}, 32}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.times.size());
    ASSERT_EQ(Kevt(c.times).Size(), c.blockBytes);
    MdxBuilder body;
    // The second event stands behind the block under test. A wrong block length would have its
    // node object read from the wrong byte, and the count or the time 99 would not match.
    body.Append(Node(1024)).Append(Kevt(c.times)).Append(Node(1024, 1)).Append(Kevt({99}));
    Bytes file = MdxBuilder().Header(4).Chunk("EVTS", body).Build();
    Model model;
    const std::string tree = LoadAndPrint(model, file);
    ASSERT_EQ(model.evts.count, 2);
    auto times = [](const KevtTrack& t) {
      std::vector<std::int32_t> out;
      for (const auto& key : t.keys) out.push_back(key.time);
      return out;
    };
    EXPECT_EQ(times(model.evts.events[0].track), c.times);
    EXPECT_EQ(times(model.evts.events[1].track), std::vector<std::int32_t>{99});
    const std::string first =
        "    KEVT - Tracks\n      Track number\n        " + std::to_string(c.times.size()) + "\n";
    // With no times, the count is followed at once by the second event's KEVT heading; otherwise a
    // Track Length line must come next.
    EXPECT_NE(
        Section(tree, "EVTS").find(first + (c.times.empty() ? "    KEVT" : "      Track Length")),
        std::string::npos);
    EXPECT_EQ(model.SaveBytes(), file);
  }
}

TEST(EvtsChunk, CountEndsAtAnotherTypeOrTheChunksEnd) {
  {
    // The first node object is no event: nothing is read, all is kept.
    MdxBuilder body;
    body.Append(Node(0)).Append(Kevt({1})).Append(Node(1024)).Append(Kevt({2}));
    Bytes file = MdxBuilder().Header(4).Chunk("EVTS", body).Build();
    Model model;
    EXPECT_EQ(Section(LoadAndPrint(model, file), "EVTS"), "  EVTS - Events\n    Objects\n");
    EXPECT_EQ(model.evts.count, 0);
    // Reading does not skip ahead to the event object further on in the body. The kept bytes are
    // the whole body, so the write-back is still exact.
    EXPECT_EQ(model.Kept(kEvts), body.Build());
    EXPECT_EQ(model.SaveBytes(), file);
  }
  {
    // The next chunk holds what looks like one more event object.
    MdxBuilder body;
    body.Append(Node(1024)).Append(Kevt({1})).Append(Node(1024, 1)).Append(Kevt({2}));
    MdxBuilder next;
    next.Append(Node(1024, 2)).Append(Kevt({3}));
    // Here the extra event follows the chunk bare; in framed it is the payload of a chunk of its
    // own. The EVTS chunk has 2 * (96 + 16) = 224 bytes in both, and the count must stop there.
    // The write-back is compared for framed alone.
    Bytes file = MdxBuilder().Header(4).Chunk("EVTS", body).Append(next).Build();
    Bytes framed = MdxBuilder().Header(4).Chunk("EVTS", body).Chunk("ZZZZ", next).Build();
    for (const Bytes& f : {file, framed}) {
      Model model;
      LoadAndPrint(model, f);
      EXPECT_EQ(model.evts.count, 2);
    }
    Model model;
    LoadAndPrint(model, framed);
    EXPECT_EQ(model.SaveBytes(), framed);
  }
  {
    // Times beyond the chunk's end: that event object is not read.
    MdxBuilder body;
    body.Append(Node(1024))
        .Append(Kevt({1}))
        .Append(Node(1024, 1))
        .Tag("KEVT")
        .I32(1000)
        .I32(-1)
        .I32(5);
    Bytes file = MdxBuilder().Header(4).Chunk("EVTS", body).Chunk("CLID", MdxBuilder()).Build();
    Model model;
    LoadAndPrint(model, file);
    // The count asks for 4000 bytes of times and 4 are there. Unlike a helper with cut keys, the
    // event is not taken in part: its 96-byte node object and the 16 bytes of its KEVT block are
    // kept together.
    EXPECT_EQ(model.evts.count, 1);
    EXPECT_EQ(model.Kept(kEvts).size(), 96u + 16);
    EXPECT_TRUE(model.LoadDamage().found);
    EXPECT_TRUE(model.present[kClid]);
    EXPECT_EQ(model.SaveBytes(), file);
  }
}

TEST(EvtsChunk, KevtTagIsWrittenBackAsRead) {
  MdxBuilder body;
  // The lower-case tag is accepted as a track too. Writing a fixed KEVT in its place would change
  // the file.
  body.Append(Node(1024)).Append(Kevt({4, 8}, "kevt"));
  Bytes file = MdxBuilder().Header(4).Chunk("EVTS", body).Build();
  Model model;
  LoadAndPrint(model, file);
  EXPECT_EQ(model.evts.count, 1);
  EXPECT_EQ(model.SaveBytes(), file);
}

// ---- all four -------------------------------------------------------------

// One file with every node chunk, each holding tracks, for cutting short.
Bytes AllNodeChunks() {
  // The two elements of a chunk differ in length, such as bones of 152 and 168 bytes, and the
  // tracks occur with and without tangents, so the cuts meet many different places. The objectIds
  // run from 0 to 7 through the file.
  MdxBuilder bones;
  bones.Append(BoneBody(Node(256, 0, 2), 1, 2)).Append(BoneBody(Node(264, 1, 3), 3, 4));
  MdxBuilder helpers;
  helpers.Append(Node(0, 2, 1)).Append(Node(0, 3, 0));
  MdxBuilder attachments;
  attachments.Append(AttachmentBytes(Node(2048, 4, 1), Katv(2, 2), 0));
  attachments.Append(AttachmentBytes(Node(2048, 5), Katv(0, 3), 1));
  MdxBuilder events;
  events.Append(Node(1024, 6)).Append(Kevt({1, 2, 3})).Append(Node(1024, 7, 2)).Append(Kevt({4}));
  return MdxBuilder()
      .Header(4)
      .Chunk("BONE", bones)
      .Chunk("HELP", helpers)
      .Chunk("ATCH", attachments)
      .Chunk("EVTS", events)
      .Build();
}

TEST(NodeChunks, CutShortFilesWriteBackWhatTheyRead) {
  const Bytes full = AllNodeChunks();
  {
    Model model;
    LoadAndPrint(model, full);
    EXPECT_EQ(model.bone.count, 2);
    EXPECT_EQ(model.help.count, 2);
    EXPECT_EQ(model.atch.count, 2);
    EXPECT_EQ(model.evts.count, 2);
    EXPECT_FALSE(model.LoadDamage().found);
    EXPECT_EQ(model.SaveBytes(), full);
  }
  // tags, offsets, written and kinds share the index k, so they must keep one order. It must also
  // be the order in the file, because the damage check below takes offsets[k + 1] as the end of
  // chunk k.
  const char* tags[] = {"BONE", "HELP", "ATCH", "EVTS"};
  std::size_t offsets[4];
  for (int k = 0; k < 4; ++k) offsets[k] = Offset(full, tags[k]);
  // Tries each length from 16 bytes to one byte short of the full file, so a cut falls between
  // elements, inside fields and inside tags.
  for (std::size_t cut = 16; cut < full.size(); ++cut) {
    SCOPED_TRACE("cut at " + std::to_string(cut));
    Bytes file(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(cut));
    Model model;
    LoadAndPrint(model, file);
    const Bytes written[4] = {Written(model.bone), Written(model.help), Written(model.atch),
                              Written(model.evts)};
    const ChunkKind kinds[4] = {kBone, kHelp, kAtch, kEvts};
    for (int k = 0; k < 4; ++k) {
      // A record whose size field was cut off still writes one.
      if (!model.present[kinds[k]] || cut < offsets[k] + 8) continue;
      // Each record writes the bytes it took, from the start of its chunk.
      ASSERT_LE(offsets[k] + written[k].size(), cut) << tags[k];
      // The length check above has to be an ASSERT and come first: it ends the test before the
      // comparison could run past the end of the cut file.
      EXPECT_TRUE(std::equal(written[k].begin(), written[k].end(),
                             file.begin() + static_cast<std::ptrdiff_t>(offsets[k])))
          << tags[k];
    }
    // Damage is told whenever the cut falls inside a chunk after its tag.
    bool inside = false;
    // A chunk counts as cut once its tag is complete and its end is not reached. A cut at
    // offsets[1] leaves BONE whole, and up to 3 bytes later there is just a part of the HELP tag,
    // so no damage is expected. From offsets[1] + 4 on, HELP is cut.
    for (int k = 0; k < 4; ++k)
      inside |= cut >= offsets[k] + 4 && cut < (k < 3 ? offsets[k + 1] : full.size());
    EXPECT_EQ(model.LoadDamage().found, inside);
  }
}

TEST(NodeChunks, RepeatedTrackIsKeptAndTold) {
  // A node object with two translation blocks uses the second; the first is
  // kept and written back before it, so nothing is lost, and the load says so.
  MdxBuilder twice;
  twice.Text("Twice", 80).I32s({0, -1, 0});
  // The keys have the times 0 and 1, so the two 32-byte blocks are not alike. Dropping one or
  // writing them in the other order would change the saved bytes.
  for (int i = 0; i < 2; ++i) twice.Tag("KGTR").I32(1).I32(0).I32(-1).I32(i).F32s({1, 2, 3});
  const struct {
    const char* tag;
    std::int32_t type;
    MdxBuilder after;  // what follows the node object in its element
  } cases[] = {
      {"BONE", 256, MdxBuilder().I32s({0, 0})},
      {"HELP", 0, MdxBuilder()},
      {"EVTS", 1024, Kevt({1})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tag);
    MdxBuilder node = MdxBuilder().Sized(twice);
    Bytes bytes = node;
    // Bytes 92 to 95 are the type, behind the size, name, objectId and parent. Patching it lets
    // the cases share one node object.
    std::memcpy(bytes.data() + 92, &c.type, 4);
    Bytes file =
        MdxBuilder().Header(4).Chunk(c.tag, MdxBuilder().Append(bytes).Append(c.after)).Build();
    Model model;
    LoadAndPrint(model, file);
    EXPECT_FALSE(model.LoadDamage().found);
    // A repeated track is one finding with a message but no damage, so a caller that asks
    // LoadDamage alone would not learn of it.
    ASSERT_EQ(model.LoadFindings().size(), 1u);
    EXPECT_NE(model.LoadMessage().find("the same track twice"), std::string::npos);
    EXPECT_EQ(model.SaveBytes(), file);
  }
  MdxBuilder attachment;
  attachment.Append(MdxBuilder().Sized(twice)).Text("", 256).I32s({0, 0});
  Bytes body = MdxBuilder().Sized(attachment);
  const std::int32_t type = 2048;
  // Here the node object sits behind the attachment's own 4-byte size, so its type is at 4 + 92 =
  // 96. With the type left at 0 it would not be taken as an attachment's node object, and its
  // bytes would be read as text.
  std::memcpy(body.data() + 4 + 92, &type, 4);
  Bytes file = MdxBuilder().Header(4).Chunk("ATCH", MdxBuilder().Append(body)).Build();
  Model model;
  LoadAndPrint(model, file);
  EXPECT_EQ(model.atch.count, 1);
  EXPECT_FALSE(model.LoadDamage().found);
  EXPECT_EQ(model.SaveBytes(), file);
}

TEST(NodeChunks, SampleModelsAreReadInStep) {
  for (const std::string& path : SampleFiles()) {
    SCOPED_TRACE(path);
    const Bytes file = ReadFile(path);
    Model model;
    LoadAndPrint(model, file);
    EXPECT_EQ(model.SaveBytes(), file);
    // Every chunk of these kinds is taken whole, and every element of it
    // spans just the bytes its own size gives.
    for (ChunkKind kind : {kBone, kHelp, kAtch, kEvts}) {
      // A kind that the file does not have passes. For one that is present, kept bytes would mean
      // that its elements did not fill the chunk.
      EXPECT_TRUE(!model.present[kind] || model.Kept(kind).empty()) << kind;
    }
    // Holds the size stored in the file against the length the node object writes, so a part lost
    // in reading would show as a difference.
    auto inStep = [](const NodeObject& node) {
      return static_cast<std::size_t>(node.size) == Written(node).size();
    };
    for (const Bone& bone : model.bone.bones)
      for (const NodeObject& node : bone.nodes) EXPECT_TRUE(inStep(node));
    for (const NodeObject& node : model.help.nodes) EXPECT_TRUE(inStep(node));
    for (const EventObject& e : model.evts.events) EXPECT_TRUE(inStep(e.node));
    for (const Attachment& a : model.atch.attachments) {
      // An attachment can have several node objects, so their sizes are added up before its own
      // size is checked.
      std::size_t nodes = 0;
      for (const NodeObject& node : a.nodes) {
        EXPECT_TRUE(inStep(node));
        nodes += static_cast<std::size_t>(node.size);
      }
      const std::size_t keyBytes = a.visibility.lineType > 1 ? 32 : 8;
      const std::size_t track = a.hasVisibility ? 16 + a.visibility.keys.size() * keyBytes : 0;
      EXPECT_EQ(static_cast<std::size_t>(a.size), 4 + nodes + 264 + track);
    }
  }
}

}  // namespace
}  // namespace quarvel::test
