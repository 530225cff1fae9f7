// Skinning: vertex groups through MTGC and MATS, SKIN weights through MATS,
// vertices that stay, normals; and finite poses of random models.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "animation_fixtures.h"
#include "skeleton.h"
#include "skinning.h"

namespace quarvel::test {
namespace {

// Object ids 0 1 2 3 4 7 (5 and 6 missing), all roots with one still pose:
//   0 at rest          1 moved by (10 0 0)     2 turned 90 about z
//   3 moved by (255 0 0)   4 scaled by 2        7 moved by (0 0 -20)
class SkinTest : public ::testing::Test {
 protected:
  SkinTest() {
    PoseNode n[6];
    const std::int32_t ids[6] = {0, 1, 2, 3, 4, 7};
    for (int i = 0; i < 6; ++i) n[i].objectId = ids[i];
    n[1].translation = &move10_;
    n[2].rotation = &turn_;
    n[3].translation = &move255_;
    n[4].scaling = &double_;
    n[5].translation = &down_;
    skeleton_ = Skeleton(std::vector<PoseNode>(n, n + 6));
    skeleton_.Pose({0, 100, 0, 0, {}}, nullptr, world_);
  }

  // `count` copies of the vertex (1 2 3) with normal (1 0 0).
  void Vertices(std::size_t count) {
    x_.assign(count, 1);
    y_.assign(count, 2);
    z_.assign(count, 3);
    nx_.assign(count, 1);
    ny_.assign(count, 0);
    nz_.assign(count, 0);
  }
  GeosetSkin Geoset() const {
    GeosetSkin g;
    g.x = x_;
    g.y = y_;
    g.z = z_;
    g.nx = nx_;
    g.ny = ny_;
    g.nz = nz_;
    g.groups = groups_;
    g.groupSizes = sizes_;
    g.matrices = mats_;
    g.hasSkin = hasSkin_;
    g.skin = skin_;
    return g;
  }
  void Skin() { SkinGeoset(Geoset(), skeleton_, world_, positions_, normals_); }

  Vec3Track move10_ = ConstantVec3({10, 0, 0});
  Vec3Track move255_ = ConstantVec3({255, 0, 0});
  Vec3Track double_ = ConstantVec3({2, 2, 2});
  Vec3Track down_ = ConstantVec3({0, 0, -20});
  QuatTrack turn_ = ConstantQuat(RotZ(90));
  Skeleton skeleton_;
  std::vector<Mat4> world_;

  std::vector<float> x_, y_, z_, nx_, ny_, nz_;
  std::vector<std::int8_t> groups_;
  std::vector<std::int32_t> sizes_, mats_;
  bool hasSkin_ = false;
  std::vector<std::uint8_t> skin_;
  std::vector<Vec3> positions_, normals_;
};

TEST_F(SkinTest, VertexGroupsAverageTheirNodes) {
  struct Case {
    const char* what;
    std::int8_t group;
    Vec3 expected;  // where (1 2 3) goes
  };
  // MTGC 1 2 0 1 2 5 splits MATS into {1} {0 1} {} {99} {1 99} {0 1 3 7 0}.
  sizes_ = {1, 2, 0, 1, 2, 5};
  mats_ = {1, 0, 1, 99, 1, 99, 0, 1, 3, 7, 0};
  const Case cases[] = {
      {"one bone", 0, {11, 2, 3}},
      {"two bones: halfway", 1, {6, 2, 3}},  // (0 + 10) / 2
      {"a group of size 0 stays", 2, {1, 2, 3}},
      {"a group naming no node stays", 3, {1, 2, 3}},
      {"an id naming no node is left out", 4, {11, 2, 3}},
      // (0 + 10 + 255 + 0 + 0) / 5 = 53 in x, (0 + 0 + 0 - 20 + 0) / 5 = -4 in z
      {"five bones", 5, {54, 2, -1}},
      {"a group past the last stays", 6, {1, 2, 3}},
      {"the byte -1 is group 255, past the last", -1, {1, 2, 3}},
  };
  Vertices(std::size(cases));
  for (const Case& c : cases) groups_.push_back(c.group);
  Skin();
  ASSERT_EQ(positions_.size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].what);
    EXPECT_TRUE(Near(positions_[i], cases[i].expected));
  }
}

TEST_F(SkinTest, GroupBytesAreUnsigned) {
  // 129 groups: 0 to 127 hold node 0 (at rest), group 128 holds node 1.
  // The byte -128 read as unsigned is 128.
  sizes_.assign(129, 1);
  mats_.assign(129, 0);
  mats_[128] = 1;
  Vertices(2);
  groups_ = {-128, 127};
  Skin();
  EXPECT_TRUE(Near(positions_[0], {11, 2, 3}));
  EXPECT_TRUE(Near(positions_[1], {1, 2, 3}));
}

TEST_F(SkinTest, GroupSizesThatDoNotFitMats) {
  // A negative size takes no entry: group 1 still starts at MATS[0] (node 1).
  // A size past the end takes what is left: group 2 gets MATS[1] alone.
  sizes_ = {-3, 1, 5};
  mats_ = {1, 3};
  Vertices(3);
  groups_ = {0, 1, 2};
  Skin();
  EXPECT_TRUE(Near(positions_[0], {1, 2, 3}));
  EXPECT_TRUE(Near(positions_[1], {11, 2, 3}));
  EXPECT_TRUE(Near(positions_[2], {256, 2, 3}));
}

TEST_F(SkinTest, VerticesWithoutAGroupByteStay) {
  sizes_ = {1};
  mats_ = {1};
  Vertices(3);
  groups_ = {0};
  Skin();
  ASSERT_EQ(positions_.size(), 3u);
  EXPECT_TRUE(Near(positions_[0], {11, 2, 3}));
  EXPECT_TRUE(Near(positions_[1], {1, 2, 3}));
  EXPECT_TRUE(Near(positions_[2], {1, 2, 3}));
}

TEST_F(SkinTest, SkinWeightsThroughMats) {
  struct Case {
    const char* what;
    std::array<std::uint8_t, 8> entry;  // four bones, four weights
    Vec3 expected;
  };
  // MATS: bone 0 is node 3 (moved 255 in x), bone 1 node 0 (at rest), bone 2
  // the id 99 that names no node. Read as object ids directly, bone 0 would
  // be node 0 and bone 1 node 1 (moved 10).
  mats_ = {3, 0, 99};
  const Case cases[] = {
      {"255 / 0: the first bone alone", {0, 1, 0, 0, 255, 0, 0, 0}, {256, 2, 3}},
      // 128/255 at rest + 127/255 moved 255: the 3x3 sums to the identity,
      // the move to 127: x = 1 + 127.
      {"128 / 127", {1, 0, 0, 0, 128, 127, 0, 0}, {128, 2, 3}},
      {"bones of weight 0 are not looked at", {0, 9, 9, 9, 255, 0, 0, 0}, {256, 2, 3}},
      {"a weighted bone past MATS stays", {0, 9, 0, 0, 128, 127, 0, 0}, {1, 2, 3}},
      {"a weighted bone naming no node stays", {2, 0, 0, 0, 255, 0, 0, 0}, {1, 2, 3}},
      {"weights all 0 stay", {0, 1, 0, 0, 0, 0, 0, 0}, {1, 2, 3}},
      // 100/255 of node 3's matrix: (1 2 3) * 100/255 + (100 0 0).
      {"weights are used as they are", {0, 0, 0, 0, 100, 0, 0, 0},
       {100 + 100 / 255.0f, 200 / 255.0f, 300 / 255.0f}},
  };
  Vertices(std::size(cases));
  hasSkin_ = true;
  for (const Case& c : cases) skin_.insert(skin_.end(), c.entry.begin(), c.entry.end());
  Skin();
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].what);
    EXPECT_TRUE(Near(positions_[i], cases[i].expected));
  }
}

TEST_F(SkinTest, SkinWithoutMatsNamesObjectIds) {
  Vertices(3);
  hasSkin_ = true;
  skin_ = {1, 0, 0, 0, 255, 0, 0, 0,   // node 1: (11 2 3)
           7, 0, 0, 0, 255, 0, 0, 0,   // node 7: (1 2 -17)
           5, 0, 0, 0, 255, 0, 0, 0};  // no object 5: stays
  Skin();
  EXPECT_TRUE(Near(positions_[0], {11, 2, 3}));
  EXPECT_TRUE(Near(positions_[1], {1, 2, -17}));
  EXPECT_TRUE(Near(positions_[2], {1, 2, 3}));
}

TEST_F(SkinTest, SkinAloneSkinsAGeosetThatCarriesIt) {
  // GNDX would move the vertex by node 3 (to 256); SKIN's bone 1 is node 1.
  // The second vertex has no SKIN entry and stays, whatever its group says.
  sizes_ = {1};
  mats_ = {3, 1};
  Vertices(2);
  groups_ = {0, 0};
  hasSkin_ = true;
  skin_ = {1, 0, 0, 0, 255, 0, 0, 0};
  Skin();
  EXPECT_TRUE(Near(positions_[0], {11, 2, 3}));
  EXPECT_TRUE(Near(positions_[1], {1, 2, 3}));
}

TEST_F(SkinTest, NormalsTurnAndStayUnitLength) {
  // Group 0: node 2 (90 about z): (1 0 0) -> (0 1 0).
  // Group 1: node 4 (scale 2): (1 0 0) -> (2 0 0), made unit: (1 0 0).
  // Group 2: nodes 2 and 4: half of turn + 2 I = [[1 -.5 0] [.5 1 0] [0 0 1.5]]:
  //   (1 0 0) -> (1 .5 0), unit (.894427 .447214 0); (1 2 3) -> (0 2.5 4.5).
  // Group 3 is past the last: the normal (0 0 2) is copied, not made unit.
  sizes_ = {1, 1, 2};
  mats_ = {2, 4, 2, 4};
  Vertices(4);
  nx_[3] = 0;
  nz_[3] = 2;
  groups_ = {0, 1, 2, 3};
  Skin();
  ASSERT_EQ(normals_.size(), 4u);
  EXPECT_TRUE(Near(normals_[0], {0, 1, 0}));
  EXPECT_TRUE(Near(normals_[1], {1, 0, 0}));
  EXPECT_TRUE(Near(normals_[2], {0.894427f, 0.447214f, 0}));
  EXPECT_TRUE(Near(positions_[2], {0, 2.5f, 4.5f}));
  EXPECT_TRUE(Near(normals_[3], {0, 0, 2}));
}

TEST_F(SkinTest, ABindingPosesFrameAfterFrameWithoutReallocating) {
  const Vec3Track slide = MakeVec3Track(1, {{0, {0, 0, 0}}, {100, {100, 0, 0}}});
  PoseNode node;
  node.objectId = 0;
  node.translation = &slide;
  const Skeleton skeleton(std::vector<PoseNode>{node});
  sizes_ = {1};
  mats_ = {0};
  Vertices(1000);
  groups_.assign(1000, 0);
  SkinBinding binding(Geoset(), skeleton);
  EXPECT_EQ(binding.blendCount(), 2u);  // staying, and group 0
  std::vector<Mat4> world;
  skeleton.Pose({0, 100, 10, 0, {}}, nullptr, world);
  binding.Apply(world, positions_, normals_);
  const Vec3* before = positions_.data();
  const Mat4* worldBefore = world.data();
  skeleton.Pose({0, 100, 60, 0, {}}, nullptr, world);
  binding.Apply(world, positions_, normals_);
  EXPECT_EQ(positions_.data(), before);
  EXPECT_EQ(world.data(), worldBefore);
  EXPECT_TRUE(Near(positions_[999], {61, 2, 3}));
}

TEST_F(SkinTest, ABlendThatOverflowsLeavesItsVerticesInPlace) {
  // Scaled by 1e30 under a parent scaled by 1e30: the child's matrix is past
  // the float range. Group 0 holds the child, group 1 node 0 of the parent
  // and the child: both stay. Group 2 (the parent alone) is finite.
  const Vec3Track huge = ConstantVec3({1e30f, 1e30f, 1e30f});
  PoseNode parent, child;
  parent.objectId = 0;
  parent.scaling = &huge;
  child.objectId = 1;
  child.parentId = 0;
  child.scaling = &huge;
  const Skeleton skeleton(std::vector<PoseNode>{parent, child});
  std::vector<Mat4> world;
  skeleton.Pose({0, 100, 0, 0, {}}, nullptr, world);
  ASSERT_FALSE(IsFinite(world[1]));
  sizes_ = {1, 2, 1};
  mats_ = {1, 0, 1, 0};
  Vertices(3);
  groups_ = {0, 1, 2};
  SkinGeoset(Geoset(), skeleton, world, positions_, normals_);
  EXPECT_TRUE(Near(positions_[0], {1, 2, 3}));
  EXPECT_TRUE(Near(positions_[1], {1, 2, 3}));
  EXPECT_TRUE(Near(positions_[2], {1e30f, 2e30f, 3e30f}, 1e25f));
  EXPECT_TRUE(Near(normals_[0], {1, 0, 0}));
}

// Random models (any parents, loops included; every flag; every kind of
// track with unsorted and repeated frames, zero quaternions, zero scales;
// global sequences of any duration; any group bytes, sizes and ids; random
// SKIN bytes) posed at many times with and without a camera: every
// position and normal stays finite.
TEST(SkinFinite, RandomModelsPoseToFiniteVertices) {
  std::mt19937 random(7);
  const auto uniform = [&](float lo, float hi) {
    return std::uniform_real_distribution<float>(lo, hi)(random);
  };
  const auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE(round);
    const int nodeCount = pick(1, 30);
    std::vector<Vec3Track> vec3s;
    std::vector<QuatTrack> quats;
    vec3s.reserve(2 * nodeCount);
    quats.reserve(nodeCount);
    // Scales stay within 3 so that a chain of 30 cannot overflow a float.
    const auto keys = [&](int width, float range) {
      std::vector<std::vector<float>> out;
      for (int k = pick(0, 5); k > 0; --k) {
        std::vector<float> key(1 + 3 * width);
        key[0] = static_cast<float>(pick(-20, 120));
        for (int i = 1; i <= 3 * width; ++i) key[i] = pick(0, 9) == 0 ? 0 : uniform(-range, range);
        out.push_back(key);
      }
      return out;
    };
    std::vector<PoseNode> nodes;
    for (int i = 0; i < nodeCount; ++i) {
      PoseNode n;
      n.objectId = pick(-2, 40);
      n.parentId = pick(-1, 40);
      n.flags = static_cast<std::uint32_t>(pick(0, 0xFF));
      n.pivot = {uniform(-50, 50), uniform(-50, 50), uniform(-50, 50)};
      for (int t = 0; t < 2; ++t) {
        std::vector<VKey> vk;
        for (const auto& k : keys(3, t == 0 ? 100 : 3)) {
          vk.push_back({static_cast<std::int32_t>(k[0]), {k[1], k[2], k[3]}, {k[4], k[5], k[6]},
                        {k[7], k[8], k[9]}});
        }
        vec3s.push_back(MakeVec3Track(pick(0, 4), vk, pick(-1, 3)));
      }
      std::vector<QKey> qk;
      for (const auto& k : keys(4, 1.5f)) {
        const auto q = [&](int o) { return Quat{k[o], k[o + 1], k[o + 2], k[o + 3]}; };
        qk.push_back({static_cast<std::int32_t>(k[0]), q(1), q(5), q(9)});
      }
      quats.push_back(MakeQuatTrack(pick(0, 4), qk, pick(-1, 3)));
      if (pick(0, 3) != 0) n.translation = &vec3s[vec3s.size() - 2];
      if (pick(0, 3) != 0) n.scaling = &vec3s.back();
      if (pick(0, 3) != 0) n.rotation = &quats.back();
      nodes.push_back(n);
    }
    const Skeleton skeleton(nodes);

    const std::size_t vertices = static_cast<std::size_t>(pick(0, 200));
    std::vector<float> rest(vertices * 6);
    for (float& v : rest) v = uniform(-100, 100);
    std::vector<std::int8_t> groups(vertices);
    for (auto& g : groups) g = static_cast<std::int8_t>(pick(-128, 127));
    std::vector<std::int32_t> sizes(static_cast<std::size_t>(pick(0, 8)));
    for (auto& s : sizes) s = pick(-2, 6);
    std::vector<std::int32_t> mats(static_cast<std::size_t>(pick(0, 20)));
    for (auto& m : mats) m = pick(-5, 45);
    std::vector<std::uint8_t> skin(vertices * 8);
    for (auto& b : skin) b = static_cast<std::uint8_t>(pick(0, 255));
    GeosetSkin geoset;
    const std::span<const float> all(rest);
    geoset.x = all.subspan(0, vertices);
    geoset.y = all.subspan(vertices, vertices);
    geoset.z = all.subspan(2 * vertices, vertices);
    geoset.nx = all.subspan(3 * vertices, vertices);
    geoset.ny = all.subspan(4 * vertices, vertices);
    geoset.nz = all.subspan(5 * vertices, vertices);
    geoset.groups = groups;
    geoset.groupSizes = sizes;
    geoset.matrices = mats;
    geoset.hasSkin = pick(0, 1) == 1;
    geoset.skin = skin;
    SkinBinding binding(geoset, skeleton);

    const std::vector<std::int32_t> durations = {0, 37, -5};
    const CameraInfo camera = CameraInfo::LookingAt(
        {uniform(-300, 300), uniform(-300, 300), uniform(-300, 300)}, {}, {0, 0, 1});
    std::vector<Mat4> world;
    std::vector<Vec3> positions, normals;
    for (std::int32_t t = -10; t <= 130; t += 7) {
      const Clock clock{0, 100, t, t * 13, durations};
      skeleton.Pose(clock, (t / 7) % 2 == 0 ? &camera : nullptr, world);
      binding.Apply(world, positions, normals);
      ASSERT_EQ(positions.size(), vertices);
      for (const Vec3& p : positions) {
        ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z)) << "frame " << t;
      }
      for (const Vec3& n : normals) {
        ASSERT_TRUE(std::isfinite(n.x) && std::isfinite(n.y) && std::isfinite(n.z)) << "frame " << t;
      }
    }
  }
}

}  // namespace
}  // namespace quarvel::test
