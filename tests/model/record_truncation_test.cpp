// Records cut short, of every kind read into typed records: by a record's
// own size (the chunk and the record end early, consistently) the damage
// is found exactly where the bytes stop making sense; by the end of the
// file, at every length. Either way nothing faults, the chunk's bytes are
// saved as they were, and the whole record before the cut one is read.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "mdx_builder.h"
#include "record_builders.h"

namespace quarvel::test {
namespace {

struct Cut {
  std::size_t length;  // bytes of the record kept
  std::size_t damage;  // where the damage is, from the record's start
};

struct Kind {
  const char* tag;
  std::int32_t version;
  Bytes record;    // one whole record
  bool inclusive;  // the record begins with its size
  std::vector<Cut> cuts;
};

std::size_t RecordsRead(const Model& m, const std::string& tag) {
  if (tag == "MTLS") return m.mtls.materials.size();
  if (tag == "LITE") return m.lite.lights.size();
  if (tag == "PRE2") return m.pre2.emitters.size();
  if (tag == "CAMS") return m.cams.cameras.size();
  if (tag == "CLID") return m.clid.shapes.size();
  if (tag == "PREM") return m.prem.emitters.size();
  if (tag == "RIBB") return m.ribb.emitters.size();
  if (tag == "CORN") return m.corn.emitters.size();
  return m.geoa.animations.size();
}

// A node of 752 bytes (40 translation keys), longer than any record's
// smallest size, and a track of two keys after the fixed fields: for a
// fixed part of F bytes after the record's size word, the node spans
// [4, 756), the fields [756, 756 + F), the track's header [756 + F,
// 772 + F) and its keys 8 bytes each.
MdxBuilder LongNode() { return NodeRecord("Node", 0, -1, 0, TrackRecord("KGTR", 0, 40, 3)); }

std::vector<Cut> NodeRecordCuts(std::size_t fields) {
  const std::size_t track = 756 + fields;
  return {
      {track + 16 + 8 + 5, track + 16 + 8},  // inside the second key
      {track + 10, track},                   // inside the track's header
      {track - 1, 756},                      // inside the fixed fields
      {700, 4},                              // inside the node's own track
      {50, 0},                               // too small for its fields
  };
}

// One record of each kind; `kNode` holds the node of those that have one
// (the cuts are those of LongNode).
std::vector<Kind> Kinds(const MdxBuilder& kNode = LongNode()) {
  std::vector<Kind> kinds;
  {
    LayerFields layer;
    layer.tracks = TrackRecord("KMTA", 0, 2, 1);
    // material [0, 20), layer fields [20, 48), KMTA header [48, 64), keys
    kinds.push_back({"MTLS",
                     800,
                     MaterialRecord(800, 0, 0, {LayerRecord(800, layer)}),
                     true,
                     {{77, 72}, {55, 48}, {40, 20}, {10, 0}}});
  }
  {
    LayerFields layer;
    layer.textures = {{0, 0, TrackRecord("KMTF", 0, 2, 1)}, {1, 1, {}}};
    // material [0, 20), layer fields [20, 80), the first entry [80, 88), its
    // KMTF header [88, 104) and keys, the second entry [120, 128)
    kinds.push_back({"MTLS",
                     1100,
                     MaterialRecord(1100, 0, 0, {LayerRecord(1100, layer)}),
                     true,
                     {{125, 120}, {115, 112}, {90, 88}, {84, 80}}});
  }
  kinds.push_back({"LITE", 800, LightRecord(800, kNode, {}, TrackRecord("KLAV", 0, 2, 1)), true,
                   NodeRecordCuts(44)});
  kinds.push_back({"LITE", 1200, LightRecord(1200, kNode, {}, TrackRecord("KLAV", 0, 2, 1)), true,
                   NodeRecordCuts(48)});
  kinds.push_back({"PRE2", 800, Pre2Record(kNode, Pre2Fields(), TrackRecord("KP2V", 0, 2, 1)), true,
                   NodeRecordCuts(171)});
  kinds.push_back(
      {"PREM", 800, PremRecord(kNode, TrackRecord("KPEV", 0, 2, 1)), true, NodeRecordCuts(284)});
  kinds.push_back(
      {"RIBB", 800, RibbRecord(kNode, TrackRecord("KRVS", 0, 2, 1)), true, NodeRecordCuts(52)});
  kinds.push_back(
      {"CORN", 1000, CornRecord(kNode, TrackRecord("KPPV", 0, 2, 1)), true, NodeRecordCuts(552)});
  // fields [0, 120), KCRL header [120, 136), keys
  kinds.push_back({"CAMS",
                   800,
                   CameraRecord("Camera", TrackRecord("KCRL", 0, 2, 1)),
                   true,
                   {{149, 144}, {130, 120}, {119, 0}}});
  // node [0, 752), type [752, 756), sphere [756, 772)
  kinds.push_back({"CLID",
                   800,
                   ShapeRecord(kNode, 2, {1, 2, 3, 4}),
                   false,
                   {{765, 756}, {754, 752}, {700, 0}, {50, 0}}});
  // fields [0, 28), KGAO header [28, 44), keys
  kinds.push_back(
      {"GEOA",
       800,
       Inclusive(MdxBuilder().F32s({1, 0, 1, 1, 1}).I32(0).Append(TrackRecord("KGAO", 0, 2, 1))),
       true,
       {{57, 52}, {35, 28}}});
  return kinds;
}

// The chunk: one whole record, then the first `length` bytes of another.
Bytes ChunkBody(const Kind& k, std::size_t length) {
  Bytes body = k.record;
  body.insert(body.end(), k.record.begin(), k.record.begin() + static_cast<std::ptrdiff_t>(length));
  if (k.inclusive) {
    const auto size = static_cast<std::int32_t>(length);
    std::memcpy(body.data() + k.record.size(), &size, 4);
  }
  return body;
}

TEST(RecordTruncation, ARecordCutByItsSizeIsDamagedWhereItStops) {
  for (const Kind& k : Kinds()) {
    for (const Cut& cut : k.cuts) {
      SCOPED_TRACE(std::string(k.tag) + " " + std::to_string(k.version) + " cut to " +
                   std::to_string(cut.length));
      ASSERT_LT(cut.length, k.record.size());
      const Bytes body = ChunkBody(k, cut.length);
      const Bytes file =
          MdxBuilder().Header(4, k.version).Chunk(k.tag, MdxBuilder().Append(body)).Build();
      Model model;
      LoadAndPrint(model, file);
      EXPECT_TRUE(DamageAt(model, k.tag, 16, 24 + k.record.size() + cut.damage))
          << DescribeFindings(model);
      EXPECT_GE(RecordsRead(model, k.tag), 1u);
      EXPECT_EQ(model.SaveBytes(), file);
    }
  }
}

TEST(RecordTruncation, EveryCutOfTheFileLoadsAndSavesWhatIsThere) {
  for (const Kind& k : Kinds(NodeRecord("Node", 0, -1, 0, TrackRecord("KGRT", 2, 1, 4)))) {
    const Bytes whole = MdxBuilder()
                            .Header(4, k.version)
                            .Chunk(k.tag, MdxBuilder().Append(k.record).Append(k.record))
                            .Build();
    {
      Model model;
      LoadAndPrint(model, whole);
      ASSERT_TRUE(model.LoadFindings().empty()) << k.tag << ": " << DescribeFindings(model);
      ASSERT_EQ(RecordsRead(model, k.tag), 2u) << k.tag;
    }
    const std::string tag = k.tag;
    const bool recognised = tag != "PREM" && tag != "RIBB" && tag != "CORN";
    TreeStore tree;
    for (std::size_t length = 16 + 8 + k.record.size() + 1; length < whole.size(); ++length) {
      SCOPED_TRACE(std::string(k.tag) + " " + std::to_string(k.version) + " cut at " +
                   std::to_string(length));
      const Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length));
      Model model;
      LoadAndPrint(model, cut, &tree);
      EXPECT_TRUE(model.LoadDamage().found);
      EXPECT_EQ(model.SaveBytes(), cut);
      // A chunk the program recognises is read as far as the file goes;
      // the others are kept whole or not at all.
      if (recognised) {
        EXPECT_GE(RecordsRead(model, k.tag), 1u);
      }
    }
  }
}

}  // namespace
}  // namespace quarvel::test
