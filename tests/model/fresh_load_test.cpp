// A load leaves nothing of the model before it: after `load A`, `load B`
// holds, saves, updates, exports, checks and says what `load B` alone
// does, and the tree shows A's branch as it was and B's as B alone has it.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "check_fixtures.h"
#include "mdx_builder.h"
#include "model_check.h"
#include "record_builders.h"

namespace quarvel::test {
namespace {

// Everything a model shows of itself after a load. Tree items that the
// check names are counted from the load's root, so that a branch after
// another reads the same as the branch alone.
struct Outcome {
  Bytes saved;
  std::string message, findings, check, obj;
  std::size_t unkept = 0;
  bool damaged = false;
  std::string damage;
  std::array<bool, kChunkKinds> present{};
  std::int32_t updated = 0;
  std::string boxes;

  bool operator==(const Outcome&) const = default;
};

void PrintTo(const Outcome& o, std::ostream* out) {
  *out << o.saved.size() << " bytes saved, message \"" << o.message << "\", check:\n"
       << o.check << "findings:\n"
       << o.findings;
}

// `base`: the tree's item count before the load.
Outcome Of(Model& model, const TreeStore& tree, std::size_t base) {
  Outcome o;
  o.saved = model.SaveBytes();
  o.message = model.LoadMessage();
  o.findings = DescribeFindings(model);
  o.unkept = model.UnkeptFindings();
  o.damaged = model.LoadDamage().found;
  o.damage = model.LoadDamage().what;
  o.present = model.present;
  o.obj = model.ExportObjText();
  for (const CheckFinding& f : CheckModel(model)) {
    o.check += FindingLine(f);
    if (const TreeItem item = tree.Find(f.where); item != kTreeTop) {
      o.check += " @" + (item > base ? std::to_string(item - base) : "an earlier load");
      o.check += " \"" + std::string(tree.Text(item)) + "\"";
    }
    o.check += "\n";
  }
  // Last: it changes the sizes.
  RecordingNotifier notifier;
  o.updated = model.UpdateSizes(notifier);
  for (const auto& box : notifier.boxes) o.boxes += box.text + "\n";
  return o;
}

struct Loaded {
  Outcome outcome;
  std::string printed;   // the tree of this load alone
  std::size_t held = 0;  // the chunks the model holds, read or kept
};

Loaded Alone(const Bytes& file) {
  Model model;
  TreeStore tree;
  model.Load(file.data(), file.size(), tree);
  const auto held =
      static_cast<std::size_t>(std::count(model.present.begin(), model.present.end(), true)) +
      model.strays.size();
  return {Of(model, tree, 0), Print(tree), held};
}

// Loads `first`, then `second`, into one model and one tree, and compares
// with each loaded alone.
void ExpectSecondAsAlone(const Bytes& first, const Loaded& firstAlone, const Bytes& second,
                         const Loaded& secondAlone) {
  auto model = std::make_unique<Model>();
  TreeStore tree;
  model->Load(first.data(), first.size(), tree);
  const std::size_t base = tree.Count();
  model->Load(second.data(), second.size(), tree);
  const Outcome after = Of(*model, tree, base);
  EXPECT_EQ(after.saved.size(), secondAlone.outcome.saved.size());
  EXPECT_EQ(after, secondAlone.outcome);
  // The tree only grows: the first branch stays as it was, the second is
  // the file's own.
  EXPECT_EQ(Print(tree), firstAlone.printed + secondAlone.printed);
}

// A model holding a little of everything: records of each kind the
// container knows, the chunks kept as bytes and read on the side, kept
// bytes after a record's fields, an unknown chunk, a chunk met twice, and
// a cut at the end.
Bytes Rich() {
  ModelSpec spec;
  spec.globals = {1000};
  spec.textureAnimations = {Inclusive(KeysTrack("KTAT", kCleanKeyFrames, 3))};
  spec.materials = {spec.Material({spec.Layer(0, 0)})};
  spec.geosets.push_back(GeosetSpec());
  spec.geosetAnimations = {ModelSpec::GeosetAnimationRecord(0),
                           ModelSpec::GeosetAnimationRecord(1)};
  spec.lights = {LightRecord(800, NodeRecord("Omni", 1, -1, 0x200), LightFields())};
  spec.helpers = {NodeRecord("Helper", 2, 0, 0)};
  spec.attachments = {ModelSpec::AttachmentRecord(NodeRecord("Hand Ref", 3, 0, 0x800), "")};
  spec.emitters = {PremRecord(NodeRecord("Smoke", 4, 0, 0x1000))};
  spec.emitters2 = {
      Pre2Record(NodeRecord("Sparks", 5, 0, 0x1000), ModelSpec::Emitter2Fields(0, 4))};
  spec.ribbons = {RibbRecord(NodeRecord("Trail", 6, 0, 0x4000))};
  spec.events = {ModelSpec::EventRecord(NodeRecord("Sound", 7, 0, 0x400), {500, 2100})};
  spec.cameras = {CameraRecord("Portrait")};
  spec.pivots = 9;
  Bytes file = spec.Build();
  // The MODL chunk 8 bytes longer than its fields.
  const Bytes longModl = MdxBuilder().Chunk("MODL", ModlBody("Clean").I32s({5, 6})).Build();
  file.erase(file.begin() + 16, file.begin() + 16 + 8 + 372);
  file.insert(file.begin() + 16, longModl.begin(), longModl.end());
  return MdxBuilder()
      .Append(file)
      .Chunk("CLID", ShapeRecord(NodeRecord("Box", 8, -1, 0x2000), 0, {0, 0, 0, 1, 1, 1}))
      .Chunk("CORN", CornRecord(NodeRecord("Popcorn", 9, 0, 0)))
      .Chunk("XTRA", MdxBuilder().I32s({1, 2, 3}))
      .Chunk("GLBS", MdxBuilder().I32(2000))
      .Tag("KEEP")
      .I32(4000)
      .I32(7)
      .Build();
}

TEST(FreshLoad, NothingOfARichModelStaysAfterAPoorOneAndTheOtherWayRound) {
  const Bytes rich = Rich();
  {
    // The rich model is all it should be: else the pairs below show little.
    Model model;
    TreeStore tree;
    model.Load(rich.data(), rich.size(), tree);
    for (int kind = 0; kind < kChunkKinds; ++kind) EXPECT_TRUE(model.present[kind]) << kind;
    EXPECT_FALSE(model.Kept(kModl).empty());
    EXPECT_GE(model.strays.size(), 3u);
    EXPECT_FALSE(model.txan.animations.empty());
    EXPECT_TRUE(model.LoadDamage().found);
    EXPECT_FALSE(CheckModel(model).empty());
  }
  const struct {
    const char* name;
    Bytes file;
  } poor[] = {
      {"a name alone", MdxBuilder().Header(4, 900).Chunk("MODL", ModlBody("two")).Build()},
      {"a header alone", MdxBuilder().Header(4, 1000).Build()},
      {"a header cut short", MdxBuilder().Tag("MDLX").Tag("VERS").I32(9).Build()},
      {"no bytes at all", Bytes()},
      {"not a model", Bytes{'h', 'e', 'l', 'l', 'o'}},
      {"a clean model", ModelSpec().Build()},
      {"the rich model again", rich},
  };
  const Loaded richAlone = Alone(rich);
  for (const auto& p : poor) {
    SCOPED_TRACE(p.name);
    const Loaded poorAlone = Alone(p.file);
    ExpectSecondAsAlone(rich, richAlone, p.file, poorAlone);
    ExpectSecondAsAlone(p.file, poorAlone, rich, richAlone);
  }
}

// The name item of an earlier branch is no longer bound: its text is the
// new model's now, and an edit through it would rename the new model.
TEST(FreshLoad, OnlyTheNewBranchIsBoundText) {
  Model model;
  TreeStore tree;
  const Bytes first = MdxBuilder().Header(4).Chunk("MODL", ModlBody("one")).Build();
  const Bytes second = MdxBuilder().Header(4).Chunk("MODL", ModlBody("two")).Build();
  model.Load(first.data(), first.size(), tree);
  const std::size_t firstItems = tree.Count();
  model.Load(second.data(), second.size(), tree);
  std::vector<TreeItem> bound;
  for (TreeItem item = 1; item <= tree.Count(); ++item)
    if (tree.GetItemData(item)) bound.push_back(item);
  ASSERT_EQ(bound.size(), 1u);
  EXPECT_GT(bound[0], firstItems);
  EXPECT_EQ(tree.Text(bound[0]), "two");
  EXPECT_EQ(tree.GetItemData(bound[0]), reinterpret_cast<TreeItemData>(model.modl.name.data()));
}

// Every shared sample after the sample with the most in it, and before the
// one with the least: each file once as the first and once as the second,
// each time beside the file that leaves the most behind or lacks the most.
TEST(FreshLoad, EverySampleAfterTheRichestAndBeforeThePoorest) {
  const std::vector<std::string> files = SampleFiles();
  if (files.size() < 2) GTEST_SKIP() << "no sample models in " << QUARVEL_SAMPLES_DIR;
  std::vector<Bytes> bytes;
  std::vector<Loaded> alone;
  std::vector<std::size_t> held;
  for (const std::string& f : files) {
    bytes.push_back(ReadFile(f));
    alone.push_back(Alone(bytes.back()));
    held.push_back(alone.back().held);
  }
  const std::size_t richest =
      static_cast<std::size_t>(std::max_element(held.begin(), held.end()) - held.begin());
  const std::size_t poorest =
      static_cast<std::size_t>(std::min_element(held.begin(), held.end()) - held.begin());
  ASSERT_GT(held[richest], held[poorest]);
  for (std::size_t i = 0; i < files.size(); ++i) {
    SCOPED_TRACE(files[i]);
    if (i != richest) ExpectSecondAsAlone(bytes[richest], alone[richest], bytes[i], alone[i]);
    if (i != poorest) ExpectSecondAsAlone(bytes[i], alone[i], bytes[poorest], alone[poorest]);
  }
}

}  // namespace
}  // namespace quarvel::test
