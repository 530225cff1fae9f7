// The pose of a loaded model: its nodes from every chunk, skinned geosets,
// geoset animations, and every sequence of the shared samples played.
#include "model_pose.h"

#include <gtest/gtest.h>

#include <cmath>

#include "mdx_builder.h"
#include "model.h"
#include "nodes/model_nodes.h"
#include "record_builders.h"

namespace quarvel::test {
namespace {

MdxBuilder Seq(const char* name, std::int32_t start, std::int32_t end) {
  MdxBuilder b;
  b.Text(name, 80).I32s({start, end, 0, 0, 0, 0}).F32(0).F32s({0, 0, 0}).F32s({0, 0, 0});
  return b;
}

// A bone node: name, id, parent, then its track bytes.
MdxBuilder BoneNode(const char* name, std::int32_t id, std::int32_t parent,
                    const MdxBuilder& tracks) {
  MdxBuilder body;
  body.Text(name, 80).I32s({id, parent, 256}).Append(tracks);
  return MdxBuilder().Sized(body).I32s({-1, 0});
}

// Two bones: the root turns 90 degrees about z over [0, 1000]; its child,
// with its pivot at (10, 0, 0), does not move of itself. One vertex on
// each: (10, 0, 0) on the root and (20, 0, 0) on the child.
Bytes Chain(bool skin) {
  MdxBuilder rotate;
  const float s = std::sqrt(0.5f);
  rotate.Tag("KGRT").I32(2).I32(1).I32(-1).I32(0).F32s({0, 0, 0, 1}).I32(1000).F32s({0, 0, s, s});
  MdxBuilder bones;
  bones.Append(BoneNode("Root", 0, -1, rotate)).Append(BoneNode("Child", 1, 0, {}));
  MdxBuilder g;
  g.Tag("VRTX").I32(2).F32s({10, 0, 0, 20, 0, 0});
  g.Tag("NRMS").I32(2).F32s({1, 0, 0, 1, 0, 0});
  g.Tag("PTYP").I32s({1, 4}).Tag("PCNT").I32s({1, 3});
  g.Tag("PVTX").I32(3).U16(0).U16(1).U16(0);
  g.Tag("GNDX").I32(2).I8(0).I8(1);
  g.Tag("MTGC").I32(2).I32s({1, 1});
  g.Tag("MATS").I32(2).I32s({0, 1}).I32s({0, 0, 0});
  if (skin) g.I32(0).Text("", 80);
  g.F32(1).F32s({0, 0, 0}).F32s({1, 1, 1}).I32(0);
  // SKIN: bone bytes index MATS; vertex 0 all on entry 0, vertex 1 on entry 1.
  if (skin) g.Tag("SKIN").I32(16).Raw("\0\0\0\0\xff\0\0\0\x01\0\0\0\xff\0\0\0", 16);
  g.Tag("UVAS").I32(1).Tag("UVBS").I32(2).F32s({0, 0, 0, 0});
  return MdxBuilder()
      .Header(4, skin ? 1000 : 800)
      .Chunk("MODL", ModlBody("chain"))
      .Chunk("SEQS", Seq("Turn", 0, 1000))
      .Chunk("GEOS", MdxBuilder().Sized(g))
      .Chunk("BONE", bones)
      .Chunk("PIVT", MdxBuilder().F32s({0, 0, 0, 10, 0, 0}))
      .Build();
}

TEST(ModelPose, AChainTurnedAtItsRootCarriesTheChildAsWorkedOut) {
  for (bool skin : {false, true}) {
    SCOPED_TRACE(skin ? "SKIN weights" : "vertex groups");
    Model model;
    LoadAndPrint(model, Chain(skin));
    ASSERT_FALSE(model.LoadDamage().found) << model.LoadMessage();
    ModelPose pose(model);
    pose.Evaluate(0, 1000, 1000);
    // A quarter turn about z at the origin: (10, 0, 0) to (0, 10, 0), and
    // the child's (20, 0, 0) goes along to (0, 20, 0).
    const auto& p = pose.Positions(0);
    ASSERT_EQ(p.size(), 2u);
    EXPECT_NEAR(p[0].x, 0, 1e-4);
    EXPECT_NEAR(p[0].y, 10, 1e-4);
    EXPECT_NEAR(p[1].x, 0, 1e-4);
    EXPECT_NEAR(p[1].y, 20, 1e-4);
    // Normals turn with it.
    EXPECT_NEAR(pose.Normals(0)[1].y, 1, 1e-5);
    // Halfway, an eighth of a turn.
    pose.Evaluate(0, 500, 500);
    EXPECT_NEAR(pose.Positions(0)[0].x, 10 * std::sqrt(0.5f), 1e-3);
    EXPECT_NEAR(pose.Positions(0)[0].y, 10 * std::sqrt(0.5f), 1e-3);
    // The bind pose is the model as loaded.
    pose.Evaluate(ModelPose::kBindPose, 0, 0);
    EXPECT_EQ(pose.Positions(0)[1].x, 20);
    EXPECT_EQ(PoseObjText(pose), model.ExportObjText());
  }
}

TEST(ModelPose, AGeosetAnimationHidesAndColoursItsGeoset) {
  Model model;
  Bytes file = Chain(false);
  // Alpha 1 at 0, 0 from 500 (linear), and a colour track whose one key is
  // stored blue, green, red.
  MdxBuilder alpha;
  alpha.Tag("KGAO").I32(2).I32(1).I32(-1).I32(0).F32(1).I32(500).F32(0);
  MdxBuilder colour;
  colour.Tag("KGAC").I32(1).I32(0).I32(-1).I32(0).F32s({0.25f, 0.5f, 0.75f});
  MdxBuilder record;
  record.F32(1).I32(2).F32s({1, 1, 1}).I32(0).Append(alpha).Append(colour);
  MdxBuilder geoa;
  geoa.Sized(record);
  MdxBuilder chunk;
  chunk.Chunk("GEOA", geoa);
  file.insert(file.end(), chunk.Build().begin(), chunk.Build().end());
  LoadAndPrint(model, file);
  ASSERT_FALSE(model.LoadDamage().found) << model.LoadMessage();
  ModelPose pose(model);
  // A fifth of the way from 1 to 0.
  pose.Evaluate(0, 100, 100);
  EXPECT_NEAR(pose.Alpha(0), 0.8f, 1e-6f);
  EXPECT_EQ(pose.Colour(0).x, 0.75f);
  EXPECT_EQ(pose.Colour(0).y, 0.5f);
  EXPECT_EQ(pose.Colour(0).z, 0.25f);
  pose.Evaluate(0, 499, 499);
  EXPECT_NEAR(pose.Alpha(0), 0.002f, 1e-6f);
  pose.Evaluate(0, 500, 500);
  EXPECT_EQ(pose.Alpha(0), 0.0f);
}

TEST(ModelPose, TheNodesOfEveryChunkAreNumberedInTheGamesOrder) {
  MdxBuilder helpers;
  helpers.Append(NodeRecord("Helper", 2, -1, 0));
  MdxBuilder events;
  events.Append(NodeRecord("Event", 3, -1, 1024)).Tag("KEVT").I32s({1, -1, 5});
  const Bytes file =
      MdxBuilder()
          .Header(4, 800)
          .Chunk("EVTS", events)
          .Chunk("HELP", helpers)
          .Chunk("BONE",
                 MdxBuilder().Append(BoneNode("B", 0, -1, {})).Append(BoneNode("C", 1, 0, {})))
          .Build();
  Model model;
  LoadAndPrint(model, file);
  std::vector<std::string> order;
  for (const NodeRef& n : ModelNodes(model))
    order.push_back(std::string(n.tag) + " " + std::to_string(n.node->objectId));
  EXPECT_EQ(order, (std::vector<std::string>{"BONE 0", "BONE 1", "HELP 2", "EVTS 3"}));
}

// Every sequence of every animated sample, from its start to its end:
// nothing breaks, and every posed vertex stays finite.
TEST(ModelPose, EverySequenceOfTheSamplesPlaysWithFiniteVertices) {
  const auto files = SampleFiles();
  if (files.empty()) GTEST_SKIP() << "no shared samples";
  std::size_t sequencesPlayed = 0;
  for (const std::string& path : files) {
    SCOPED_TRACE(path);
    Model model;
    const Bytes bytes = ReadFile(path);
    model.Load(bytes.data(), bytes.size(), nullptr);
    ModelPose pose(model);
    for (std::size_t s = 0; s < model.seqs.sequences.size(); ++s) {
      const Sequence& seq = model.seqs.sequences[s];
      const std::int64_t length = std::int64_t{seq.end} - seq.start;
      for (int step = 0; step <= 8; ++step) {
        const auto frame = static_cast<std::int32_t>(length * step / 8);
        pose.Evaluate(static_cast<int>(s), frame, frame);
        for (std::size_t g = 0; g < pose.GeosetCount(); ++g)
          for (const Vec3& v : pose.Positions(g))
            ASSERT_TRUE(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z))
                << "sequence " << s << " frame " << frame << " geoset " << g;
      }
      ++sequencesPlayed;
    }
  }
  EXPECT_GT(sequencesPlayed, 0u);
}

}  // namespace
}  // namespace quarvel::test
