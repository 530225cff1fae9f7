// Node objects and their transform tracks: what a block takes from the
// bytes, what it writes back and how it shows in the tree.
#include "nodes/node_object.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mdx_builder.h"

namespace quarvel::test {
namespace {

constexpr const char* kTypeLabel =
    "Type - (0=Helper, 256=Bone(def), 264=Bone(Billboarded), 512=Light, 1024=Event, "
    "2048=Attachment, 8192=Collision Sphere";

struct TrackFields {
  const char* tag;
  std::int32_t lineType;
  std::int32_t keys;
};

// A transform track block; every word of its keys differs, so a key read
// with the wrong width or order would not write back the same bytes.
MdxBuilder TrackBlock(const TrackFields& t, std::int32_t declaredKeys) {
  const int components = std::string_view(t.tag) == "KGRT" ? 4 : 3;
  const int words = components * (t.lineType > 1 ? 3 : 1);
  MdxBuilder b;
  b.Tag(t.tag).I32(declaredKeys).I32(t.lineType).I32(-1);
  float v = 0.5f;
  for (int k = 0; k < t.keys; ++k) {
    b.I32(100 * k + 1);
    for (int w = 0; w < words; ++w) b.F32(v += 1);
  }
  return b;
}
MdxBuilder TrackBlock(const TrackFields& t) { return TrackBlock(t, t.keys); }

// The 96 header bytes with the given size field.
MdxBuilder NodeHeader(std::int32_t size, std::string_view name, std::int32_t objectId,
                      std::int32_t parent, std::int32_t type) {
  MdxBuilder b;
  b.I32(size).Text(name, 80).I32(objectId).I32(parent).I32(type);
  return b;
}

MdxBuilder Node(std::int32_t type, const std::vector<TrackFields>& tracks = {},
                std::string_view name = "Node") {
  MdxBuilder body;
  for (const TrackFields& t : tracks) body.Append(TrackBlock(t));
  return MdxBuilder()
      .Append(NodeHeader(static_cast<std::int32_t>(96 + body.Size()), name, 4, 2, type))
      .Append(body);
}

Bytes Prefix(const Bytes& b, std::size_t n) {
  return Bytes(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(n));
}

Bytes Written(const NodeObject& node) {
  ByteWriter w;
  node.Write(w);
  return w.Buffer();
}

std::string Shown(NodeObject& node) {
  TreeStore tree;
  node.BuildTree(tree, kTreeTop);
  return Print(tree);
}

TEST(NodeObject, BareBlockTakesItsHeaderAndShowsFiveLabels) {
  // A header directly followed by the next block's size field.
  Bytes bytes = MdxBuilder().Append(NodeHeader(96, "Bone_Root", 7, -1, 256)).I32(96).Build();
  ByteReader r(bytes.data(), bytes.size());
  NodeObject node;
  ASSERT_TRUE(node.Read(r));
  EXPECT_EQ(r.Tell(), 96u);
  EXPECT_FALSE(node.hasTranslation || node.hasRotation || node.hasScaling);
  EXPECT_EQ(Shown(node), std::string("OBJ - Generic object\n"
                                     "  Bytes\n    96\n"
                                     "  Name\n    Bone_Root\n"
                                     "  ObjectID\n    7\n"
                                     "  Parent\n    -1\n"
                                     "  ") +
                             kTypeLabel + "\n    256\n");
  EXPECT_EQ(Written(node), Prefix(bytes, 96));
  EXPECT_TRUE(r.Findings().empty());
}

TEST(NodeObject, TracksWriteAsTranslationRotationScalingAndShowRotationFirst) {
  const TrackFields scaling{"KGSC", 1, 2}, rotation{"KGRT", 3, 1}, translation{"KGTR", 2, 5};
  Bytes bytes = Node(0, {scaling, rotation, translation}, "Helper");
  ByteReader r(bytes.data(), bytes.size());
  NodeObject node;
  ASSERT_TRUE(node.Read(r));
  EXPECT_EQ(r.Tell(), bytes.size());
  EXPECT_TRUE(node.hasTranslation && node.hasRotation && node.hasScaling);
  EXPECT_TRUE(node.kept.empty());
  Bytes expected = MdxBuilder()
                       .Append(Prefix(bytes, 96))
                       .Append(TrackBlock(translation))
                       .Append(TrackBlock(rotation))
                       .Append(TrackBlock(scaling))
                       .Build();
  EXPECT_EQ(Written(node), expected);
  const std::string tree = Shown(node);
  EXPECT_EQ(tree.substr(tree.find("    0\n") + 6),
            "  KGRT - Rotations\n"
            "  KGTR - Bone Translation\n    nunks\n      5\n"
            "  KGSC - Scaling\n");
}

TEST(NodeObject, KeyLengthFollowsLineType) {
  struct Case {
    TrackFields track;
    std::size_t blockBytes;
  } cases[] = {
      {{"KGTR", 0, 3}, 16 + 3 * 16}, {{"KGTR", 1, 3}, 16 + 3 * 16}, {{"KGTR", 2, 3}, 16 + 3 * 40},
      {{"KGRT", 3, 2}, 16 + 2 * 52}, {{"KGRT", 1, 2}, 16 + 2 * 20}, {{"KGSC", 2, 1}, 16 + 40},
      {{"KGSC", 0, 0}, 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.track.tag) + " lineType " + std::to_string(c.track.lineType));
    ASSERT_EQ(TrackBlock(c.track).Size(), c.blockBytes);
    // The next node's size field follows; it must be left in place.
    Bytes bytes = MdxBuilder().Append(Node(256, {c.track})).I32(96).Build();
    ByteReader r(bytes.data(), bytes.size());
    NodeObject node;
    ASSERT_TRUE(node.Read(r));
    EXPECT_EQ(r.Tell(), 96 + c.blockBytes);
    EXPECT_EQ(Written(node), Prefix(bytes, 96 + c.blockBytes));
  }
}

TEST(NodeObject, NameFillingTheFieldShowsWholeAndWritesBack) {
  const std::string name(80, 'N');
  Bytes bytes = Node(256, {}, name);
  ByteReader r(bytes.data(), bytes.size());
  NodeObject node;
  ASSERT_TRUE(node.Read(r));
  EXPECT_NE(Shown(node).find("  Name\n    " + name + "\n  ObjectID\n"), std::string::npos);
  EXPECT_EQ(Written(node), bytes);
}

TEST(NodeObject, ReadsAtMostFourTracksAndStopsAtOtherTags) {
  {
    // Four translation blocks: the last one read is the node's translation,
    // the earlier ones are kept as they were and written before it; the
    // fifth block stays for whatever follows.
    MdxBuilder b;
    b.Append(NodeHeader(96, "Four", 0, -1, 256));
    for (std::int32_t keys = 1; keys <= 4; ++keys) b.Append(TrackBlock({"KGTR", 0, keys}));
    const std::size_t afterFour = b.Size();
    b.Append(TrackBlock({"KGSC", 0, 1}));
    Bytes bytes = b;
    ByteReader r(bytes.data(), bytes.size());
    NodeObject node;
    ASSERT_TRUE(node.Read(r));
    EXPECT_EQ(r.Tell(), afterFour);
    EXPECT_FALSE(node.hasScaling);
    EXPECT_EQ(node.translation.keyCount, 4);
    EXPECT_EQ(Written(node), Prefix(bytes, afterFour));
    // Told, though nothing is lost.
    ASSERT_EQ(r.Findings().size(), 1u);
    EXPECT_FALSE(r.Findings()[0].damage);
  }
  {
    // A visibility track is not a node track.
    Bytes bytes = MdxBuilder()
                      .Append(NodeHeader(96, "Att", 0, -1, 2048))
                      .Tag("KATV")
                      .I32s({0, 0, -1})
                      .Build();
    ByteReader r(bytes.data(), bytes.size());
    NodeObject node;
    ASSERT_TRUE(node.Read(r));
    EXPECT_EQ(r.Tell(), 96u);
    EXPECT_FALSE(node.hasTranslation || node.hasRotation || node.hasScaling);
  }
}

TEST(NodeObject, ShortInputKeepsWholeKeysAndWritesBackWhatItRead) {
  // A KGTR block of lineType 0 (16-byte keys) whose keyCount asks for more
  // than follows; the bytes end inside the block.
  struct Case {
    std::int32_t declaredKeys;
    std::int32_t presentKeys;
    std::size_t strayBytes;  // part of one more key
    bool whole;
  } cases[] = {
      {3, 1, 5, false},
      {0x7fffffff, 2, 0, false},
      {-4, 0, 7, true},  // a negative count holds no keys
      {2, 2, 15, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("keyCount " + std::to_string(c.declaredKeys));
    Bytes bytes = MdxBuilder()
                      .Append(NodeHeader(200, "Cut", 0, -1, 256))
                      .Append(TrackBlock({"KGTR", 0, c.presentKeys}, c.declaredKeys))
                      .Zeros(c.strayBytes)
                      .Build();
    ByteReader r(bytes.data(), bytes.size());
    NodeObject node;
    EXPECT_EQ(node.Read(r), c.whole);
    EXPECT_TRUE(node.hasTranslation);
    EXPECT_EQ(node.translation.keyCount, c.declaredKeys);
    EXPECT_EQ(node.translation.keys.size(), static_cast<std::size_t>(c.presentKeys));
    const std::size_t read = 96 + 16 + 16 * static_cast<std::size_t>(c.presentKeys);
    EXPECT_EQ(r.Tell(), read);
    EXPECT_EQ(Written(node), Prefix(bytes, read));
  }
  {
    // A track tag without room for the rest of its header: nothing of it
    // is taken.
    Bytes bytes =
        MdxBuilder().Append(NodeHeader(112, "Cut", 0, -1, 256)).Tag("KGRT").I32s({1, 0}).Build();
    ByteReader r(bytes.data(), bytes.size());
    NodeObject node;
    EXPECT_FALSE(node.Read(r));
    EXPECT_EQ(r.Tell(), 96u);
    EXPECT_FALSE(node.hasRotation);
    EXPECT_EQ(Written(node), Prefix(bytes, 96));
  }
  {
    // Fewer than the 96 header bytes: nothing is taken.
    Bytes bytes = Prefix(Node(256), 95);
    ByteReader r(bytes.data(), bytes.size());
    NodeObject node;
    EXPECT_FALSE(node.Read(r));
    EXPECT_EQ(r.Tell(), 0u);
  }
}

}  // namespace
}  // namespace quarvel::test
