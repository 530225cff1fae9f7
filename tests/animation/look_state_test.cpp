// The look of a pose besides its vertices: layers, texture animations,
// geoset animations and node visibility, with the ids a hostile file may
// give out of every range.
#include "look_state.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "animation_fixtures.h"
#include "check_fixtures.h"
#include "model.h"
#include "model_pose.h"

namespace quarvel::test {
namespace {

// A one-key track of `width` floats, linear.
MdxBuilder Held(std::string_view tag, std::vector<float> value, std::int32_t time = 0) {
  MdxBuilder b;
  b.Tag(tag).I32(1).I32(1).I32(-1).I32(time);
  for (float v : value) b.F32(v);
  return b;
}

MdxBuilder TextureIdKey(std::int32_t id) {
  return MdxBuilder().Tag("KMTF").I32(1).I32(0).I32(-1).I32(0).I32(id);
}

MdxBuilder Layer(std::int32_t version, std::int32_t texture, std::int32_t animation,
                 const MdxBuilder& tracks = {}, std::vector<TextureEntry> textures = {}) {
  LayerFields f;
  f.textureId = texture;
  f.textureAnimationId = animation;
  f.alpha = 0.5f;
  f.tracks = tracks;
  f.textures = std::move(textures);
  return LayerRecord(version, f);
}

void Load(Model& model, const Bytes& bytes) {
  LoadAndPrint(model, bytes);
  ASSERT_FALSE(model.LoadDamage().found) << model.LoadMessage();
}

// Ids out of every range stand for nothing: no texture animation (no
// movement), the stored texture id, no geoset. Nothing is read outside.
TEST(LookState, IdsOutOfRangeMeanTheStoredValueOrNone) {
  constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
  constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
  ModelSpec spec;
  spec.textures = {{0, "A.blp"}, {0, "B.blp"}};
  // One texture animation: a move of (0.5 0.25 0) on every frame.
  spec.textureAnimations = {Inclusive(Held("KTAT", {0.5f, 0.25f, 0}))};
  struct Case {
    std::int32_t animation, textureKey;
    bool animated;
  };
  // The stored texture is 1 on every layer; a key of 0 is the one in range.
  const Case cases[] = {
      {0, 0, true}, {1, 2, false}, {-1, -1, false}, {kMax, kMax, false}, {kMin, kMin, false}};
  std::vector<MdxBuilder> layers;
  for (const Case& c : cases)
    layers.push_back(Layer(800, 1, c.animation, TextureIdKey(c.textureKey)));
  spec.materials = {MaterialRecord(800, 0, 0, layers)};
  spec.geosetAnimations = {ModelSpec::GeosetAnimationRecord(-1, Held("KGAO", {0})),
                           ModelSpec::GeosetAnimationRecord(1, Held("KGAO", {0})),
                           ModelSpec::GeosetAnimationRecord(kMax, Held("KGAO", {0}))};
  Model model;
  Load(model, spec.Build());
  ModelPose pose(model);
  pose.Evaluate(0, 100, 100);
  ASSERT_EQ(pose.MaterialCount(), 1u);
  ASSERT_EQ(pose.LayerCount(0), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE("layer " + std::to_string(i));
    const LayerLook& l = pose.Layer(0, i);
    EXPECT_EQ(l.animated, cases[i].animated);
    EXPECT_EQ(l.textureId, i == 0 ? 0 : 1);
    EXPECT_TRUE(Near(l.translation, cases[i].animated ? Vec3{0.5f, 0.25f, 0} : Vec3{}));
    EXPECT_EQ(l.alpha, 0.5f);
  }
  ASSERT_EQ(pose.GeosetCount(), 1u);
  EXPECT_EQ(pose.Alpha(0), 1);
  // Asked for layers and materials it does not have, the pose answers with
  // none.
  EXPECT_EQ(pose.LayerCount(1), 0u);
  EXPECT_EQ(pose.LayerCount(kMax), 0u);
  EXPECT_EQ(pose.Layer(0, std::size(cases)).textureId, -1);
  EXPECT_EQ(pose.Layer(1, 0).textureId, -1);
}

// The texture matrix moves, turns and scales (u, v) in that order from the
// right: scale first. (1, 0) scaled by (2, 1) is (2, 0); turned 90 degrees
// about z, (0, 2); moved by (0.25, -0.5), (0.25, 1.5).
TEST(LookState, TheTextureMatrixScalesTurnsThenMoves) {
  ModelSpec spec;
  const float h = std::sqrt(0.5f);
  spec.textureAnimations = {Inclusive(MdxBuilder()
                                          .Append(Held("KTAS", {2, 1, 1}))
                                          .Append(Held("KTAR", {0, 0, h, h}))
                                          .Append(Held("KTAT", {0.25f, -0.5f, 0})))};
  spec.materials = {MaterialRecord(800, 0, 0, {Layer(800, 0, 0)})};
  Model model;
  Load(model, spec.Build());
  ModelPose pose(model);
  pose.Evaluate(0, 10, 10);
  const LayerLook& l = pose.Layer(0, 0);
  EXPECT_TRUE(Near(TransformPoint(l.textureMatrix, {1, 0, 0}), {0.25f, 1.5f, 0}, 1e-6f));
  EXPECT_TRUE(Near(TransformPoint(l.textureMatrix, {0, 0, 0}), {0.25f, -0.5f, 0}, 1e-6f));
  // The bind pose does not move it.
  pose.Evaluate(ModelPose::kBindPose, 0, 0);
  EXPECT_TRUE(Near(TransformPoint(pose.Layer(0, 0).textureMatrix, {1, 0, 0}), {1, 0, 0}, 0));
}

// From 1100 the texture list's first entry is the layer's texture, and its
// own KMTF track changes it; the track of a later entry does not.
TEST(LookState, TheTextureListsFirstEntryCarriesTheTextureFrom1100) {
  ModelSpec spec;
  spec.version = 1100;
  spec.textures = {{0, "A.blp"}, {0, "B.blp"}, {0, "C.blp"}, {0, "D.blp"}};
  spec.materials = {
      MaterialRecord(1100, 0, 0,
                     {Layer(1100, 0, -1, {}, {{1, 0, TextureIdKey(3)}, {2, 1, TextureIdKey(0)}}),
                      Layer(1100, 0, -1, {}, {{2, 0, {}}})})};
  Model model;
  Load(model, spec.Build());
  ModelPose pose(model);
  EXPECT_EQ(pose.Layer(0, 0).textureId, 1);  // the bind pose: the stored id
  EXPECT_EQ(pose.Layer(0, 1).textureId, 2);
  pose.Evaluate(0, 10, 10);
  EXPECT_EQ(pose.Layer(0, 0).textureId, 3);
  EXPECT_EQ(pose.Layer(0, 1).textureId, 2);
}

// Every record kind's visibility track, stored as linear from 1 on frame 0
// to 0 on frame 100: each holds 1 until frame 100, by object id and by the
// node's place in the skeleton. Nodes without one are not listed.
TEST(LookState, EveryVisibilityTrackHoldsFromKeyToKey) {
  const auto track = [](std::string_view tag) {
    MdxBuilder b;
    b.Tag(tag).I32(2).I32(1).I32(-1).I32(0).F32(1).I32(100).F32(0);
    return b;
  };
  ModelSpec spec;
  spec.version = 1000;  // popcorn emitters come after 800
  spec.helpers = {NodeRecord("Plain", 1, 0, 0)};
  spec.lights = {LightRecord(1000, NodeRecord("Light", 2, 0, 0x200), LightFields(), track("KLAV"))};
  spec.attachments = {
      ModelSpec::AttachmentRecord(NodeRecord("Origin Ref", 3, 0, 0x800), "", track("KATV"))};
  spec.emitters = {PremRecord(NodeRecord("Smoke", 4, 0, 0x1000), track("KPEV"))};
  spec.emitters2 = {Pre2Record(NodeRecord("Sparks", 5, 0, 0x1000), Pre2Fields(), track("KP2V"))};
  spec.ribbons = {RibbRecord(NodeRecord("Trail", 6, 0, 0x4000), track("KRVS"))};
  Bytes file = spec.Build();
  const Bytes corn =
      MdxBuilder()
          .Chunk("CORN", CornRecord(NodeRecord("Popcorn", 7, 0, 0x1000), track("KPPV")))
          .Build();
  file.insert(file.end(), corn.begin(), corn.end());
  Model model;
  Load(model, file);
  ModelPose pose(model);
  // The game's order: LITE, ATCH, PREM, PRE2, CORN, RIBB.
  const std::int32_t ids[] = {2, 3, 4, 5, 7, 6};
  for (const std::int32_t frame : {0, 50, 99, 100, 500}) {
    SCOPED_TRACE("frame " + std::to_string(frame));
    pose.Evaluate(0, frame, frame);
    const float expected = frame < 100 ? 1.0f : 0.0f;
    ASSERT_EQ(pose.NodeLooks().size(), std::size(ids));
    for (std::size_t i = 0; i < std::size(ids); ++i) {
      const NodeLook& n = pose.NodeLooks()[i];
      EXPECT_EQ(n.objectId, ids[i]);
      EXPECT_EQ(n.visibility, expected);
      ASSERT_LT(n.node, pose.GetSkeleton().size());
      EXPECT_EQ(pose.GetSkeleton().node(n.node).objectId, ids[i]);
      EXPECT_EQ(pose.NodeVisibility(n.node), expected);
    }
    // The bone and the helper have no track.
    EXPECT_EQ(pose.NodeVisibility(static_cast<std::size_t>(pose.GetSkeleton().IndexOf(1))), 1);
  }
  pose.Evaluate(ModelPose::kBindPose, 500, 500);
  for (const NodeLook& n : pose.NodeLooks()) EXPECT_EQ(n.visibility, 1);
}

// A track with no key inside the sequence leaves the stored alpha, for
// layers and geosets alike; a geoset's first animation is the one that
// counts.
TEST(LookState, NoKeyInTheSequenceLeavesTheStoredAlpha) {
  ModelSpec spec;
  spec.materials = {MaterialRecord(800, 0, 0, {Layer(800, 0, -1, Held("KMTA", {0.125f}, 2500))})};
  MdxBuilder first;
  first.F32(0.75f).I32(0).F32s({1, 1, 1}).I32(0).Append(Held("KGAO", {0.25f}, 2500));
  spec.geosetAnimations = {Inclusive(first),
                           ModelSpec::GeosetAnimationRecord(0, Held("KGAO", {0}))};
  Model model;
  Load(model, spec.Build());
  ModelPose pose(model);
  pose.Evaluate(0, 500, 500);  // "Stand", frames 0 to 1000
  EXPECT_EQ(pose.Layer(0, 0).alpha, 0.5f);
  EXPECT_EQ(pose.Alpha(0), 0.75f);
  pose.Evaluate(1, 800, 800);  // "Death", frames 2000 to 3000
  EXPECT_EQ(pose.Layer(0, 0).alpha, 0.125f);
  EXPECT_EQ(pose.Alpha(0), 0.25f);
}

}  // namespace
}  // namespace quarvel::test
