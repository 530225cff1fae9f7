// Node matrices: local matrices about the pivot, parent chains found by id,
// the "don't inherit" flags, broken parents, billboards and camera anchors.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "animation_fixtures.h"
#include "skeleton.h"

namespace quarvel::test {
namespace {

const Clock kStill{0, 100, 0, 0, {}};

PoseNode Node(std::int32_t id, std::int32_t parent, Vec3 pivot = {}, std::uint32_t flags = 0) {
  PoseNode node;
  node.objectId = id;
  node.parentId = parent;
  node.pivot = pivot;
  node.flags = flags;
  return node;
}

std::vector<Mat4> PoseOf(const Skeleton& skeleton, const Clock& clock = kStill,
                         const CameraInfo* camera = nullptr) {
  std::vector<Mat4> world;
  skeleton.Pose(clock, camera, world);
  return world;
}

TEST(Skeleton, LocalMatrixScalesTurnsAndMovesAboutThePivot) {
  struct Case {
    const char* what;
    Vec3 pivot, translation, scaling;
    Quat rotation;
    Vec3 point, expected;
  };
  const Case cases[] = {
      // (2 3 4) - P = (1 1 1); scaled (2 3 4); + P = (3 5 7); moved by 10 in x.
      {"scale about the pivot, then move", {1, 2, 3}, {10, 0, 0}, {2, 3, 4}, {}, {2, 3, 4},
       {13, 5, 7}},
      // (2 2 3) - P = (1 0 0); scaled by 2 in x: (2 0 0); turned 90 about z:
      // (0 2 0); + P = (1 4 3). Turning first would give (1 3 3).
      {"scale before the turn", {1, 2, 3}, {}, {2, 1, 1}, RotZ(90), {2, 2, 3}, {1, 4, 3}},
      {"the pivot itself only moves", {1, 2, 3}, {0, 0, -1}, {5, 5, 5}, RotX(30), {1, 2, 3},
       {1, 2, 2}},
      // 1 0 0 by the quaternion (0 0 .8 .8) as stored: zz = wz = .8 * 1.6 = 1.28,
      // so column 0 is (1 - 1.28, 1.28, 0); normalised it would be (0 1 0).
      {"a rotation off unit length is used as stored", {}, {}, {1, 1, 1}, {0, 0, 0.8f, 0.8f},
       {1, 0, 0}, {-0.28f, 1.28f, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Vec3Track translation = ConstantVec3(c.translation);
    const Vec3Track scaling = ConstantVec3(c.scaling);
    const QuatTrack rotation = ConstantQuat(c.rotation);
    PoseNode node = Node(0, -1, c.pivot);
    node.translation = &translation;
    node.rotation = &rotation;
    node.scaling = &scaling;
    const Skeleton skeleton(std::vector<PoseNode>{node});
    EXPECT_TRUE(Near(TransformPoint(PoseOf(skeleton)[0], c.point), c.expected));
  }
}

TEST(Skeleton, TwoBoneChainByIdInAnyOrder) {
  // Parent: id 3, pivot (2 0 0), turned 90 degrees about z. Child: id 21
  // (ids with a gap, listed first), pivot (10 0 0), turned 90 degrees about x
  // and moved by (0 0 3).
  // Child vertex (10 1 0): - pivot (0 1 0); about x (0 0 1); + pivot + move
  // (10 0 4). Parent: - (2 0 0): (8 0 4); about z (0 8 4); + (2 0 0): (2 8 4).
  // Child pivot (10 0 0): moved to (10 0 3), then (8 0 3), (0 8 3), (2 8 3).
  const QuatTrack parentTurn = ConstantQuat(RotZ(90));
  const QuatTrack childTurn = ConstantQuat(RotX(90));
  const Vec3Track childMove = ConstantVec3({0, 0, 3});
  PoseNode child = Node(21, 3, {10, 0, 0});
  child.rotation = &childTurn;
  child.translation = &childMove;
  PoseNode parent = Node(3, -1, {2, 0, 0});
  parent.rotation = &parentTurn;
  const Skeleton skeleton(std::vector<PoseNode>{child, parent});
  ASSERT_EQ(skeleton.IndexOf(21), 0);
  ASSERT_EQ(skeleton.IndexOf(3), 1);
  EXPECT_EQ(skeleton.IndexOf(4), -1);
  EXPECT_TRUE(skeleton.Detached().empty());
  const std::vector<Mat4> world = PoseOf(skeleton);
  EXPECT_TRUE(Near(TransformPoint(world[0], {10, 1, 0}), {2, 8, 4}));
  EXPECT_TRUE(Near(TransformPoint(world[0], {10, 0, 0}), {2, 8, 3}));
  // The parent alone: (10 0 0) - (2 0 0) turned is (0 8 0), + (2 0 0).
  EXPECT_TRUE(Near(TransformPoint(world[1], {10, 0, 0}), {2, 8, 0}));
}

TEST(Skeleton, TracksAreEvaluatedAtTheClocksTime) {
  const Vec3Track move = MakeVec3Track(1, {{0, {0, 0, 0}}, {100, {10, 0, 0}}});
  PoseNode node = Node(0, -1);
  node.translation = &move;
  const Skeleton skeleton(std::vector<PoseNode>{node});
  EXPECT_TRUE(Near(TransformPoint(PoseOf(skeleton, {0, 100, 50, 0, {}})[0], {1, 1, 1}),
                   {6, 1, 1}));
  EXPECT_TRUE(Near(TransformPoint(PoseOf(skeleton, {0, 100, 80, 0, {}})[0], {1, 1, 1}),
                   {9, 1, 1}));
}

TEST(Skeleton, DontInheritFlags) {
  // Parent: pivot at the origin, moved by (10 0 0), turned 90 about z,
  // scaled by 2. Child: pivot (1 0 0), no tracks; the vertex (2 0 0) is one
  // unit past the child's pivot. The parent carries the child's pivot to
  // q = (10 0 0) + turn(2 * (1 0 0)) = (10 2 0); the offset (1 0 0) from it
  // becomes (2 0 0) when scaled, (0 1 0) when turned, (0 2 0) with both.
  struct Case {
    const char* what;
    std::uint32_t flags;
    Vec3 expected;
  };
  const Case cases[] = {
      {"all inherited", 0, {10, 4, 0}},                         // q + (0 2 0)
      {"translation not inherited", 0x1, {1, 2, 0}},            // pivot stays: (1 0 0) + (0 2 0)
      {"rotation not inherited", 0x2, {12, 2, 0}},              // q + (2 0 0)
      {"scaling not inherited", 0x4, {10, 3, 0}},               // q + (0 1 0)
      {"translation and rotation not inherited", 0x3, {3, 0, 0}},  // (1 0 0) + (2 0 0)
      {"rotation and scaling not inherited", 0x6, {11, 2, 0}},  // q + (1 0 0)
      {"nothing inherited", 0x7, {2, 0, 0}},
  };
  const Vec3Track move = ConstantVec3({10, 0, 0});
  const QuatTrack turn = ConstantQuat(RotZ(90));
  const Vec3Track scale = ConstantVec3({2, 2, 2});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PoseNode parent = Node(0, -1);
    parent.translation = &move;
    parent.rotation = &turn;
    parent.scaling = &scale;
    const Skeleton skeleton(std::vector<PoseNode>{parent, Node(1, 0, {1, 0, 0}, c.flags)});
    EXPECT_TRUE(Near(TransformPoint(PoseOf(skeleton)[1], {2, 0, 0}), c.expected));
  }
}

TEST(Skeleton, BrokenParentsArePosedAsRootsAndReported) {
  // 0 <-> 1 is a loop, 2 hangs off it; 10 -> 11 -> 12 -> 10 a longer loop
  // with 13 hanging off; 5's parent 9 does not exist; 7 is its own parent.
  const Vec3Track x = ConstantVec3({1, 0, 0}), y = ConstantVec3({0, 1, 0}),
                  z = ConstantVec3({0, 0, 1});
  std::vector<PoseNode> nodes = {Node(0, 1), Node(1, 0), Node(2, 1),   Node(5, 9),  Node(7, 7),
                                 Node(8, -1), Node(10, 11), Node(11, 12), Node(12, 10),
                                 Node(13, 10)};
  nodes[0].translation = &x;
  nodes[1].translation = &y;
  nodes[2].translation = &z;
  nodes[3].translation = &x;
  nodes[4].translation = &y;
  nodes[9].translation = &z;
  const Skeleton skeleton(nodes);
  const std::span<const DetachedNode> detached = skeleton.Detached();
  struct Expected {
    std::size_t index;
    std::int32_t objectId, parentId;
    DetachedNode::Reason reason;
  };
  const Expected expected[] = {
      {0, 0, 1, DetachedNode::kParentCycle},    {1, 1, 0, DetachedNode::kParentCycle},
      {3, 5, 9, DetachedNode::kMissingParent},  {4, 7, 7, DetachedNode::kOwnParent},
      {6, 10, 11, DetachedNode::kParentCycle},  {7, 11, 12, DetachedNode::kParentCycle},
      {8, 12, 10, DetachedNode::kParentCycle},
  };
  ASSERT_EQ(detached.size(), std::size(expected));
  for (std::size_t i = 0; i < detached.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(detached[i].index, expected[i].index);
    EXPECT_EQ(detached[i].objectId, expected[i].objectId);
    EXPECT_EQ(detached[i].parentId, expected[i].parentId);
    EXPECT_EQ(detached[i].reason, expected[i].reason);
  }
  const std::vector<Mat4> world = PoseOf(skeleton);
  EXPECT_TRUE(Near(world[0].TranslationPart(), {1, 0, 0}));  // a root: its own move
  EXPECT_TRUE(Near(world[1].TranslationPart(), {0, 1, 0}));
  EXPECT_TRUE(Near(world[2].TranslationPart(), {0, 1, 1}));  // under 1
  EXPECT_TRUE(Near(world[3].TranslationPart(), {1, 0, 0}));
  EXPECT_TRUE(Near(world[4].TranslationPart(), {0, 1, 0}));
  EXPECT_TRUE(Near(world[9].TranslationPart(), {0, 0, 1}));  // under 10, a root at rest
}

TEST(Skeleton, DeepChainsAndLongLoopsFinish) {
  // 100,000 nodes, each the parent of the one before it in the list, each
  // moving by (1 0 0): the first node is the deepest, 100,000 units along.
  constexpr std::int32_t kCount = 100000;
  const Vec3Track step = ConstantVec3({1, 0, 0});
  std::vector<PoseNode> chain;
  for (std::int32_t i = 0; i < kCount; ++i) {
    chain.push_back(Node(i, i + 1 < kCount ? i + 1 : -1));
    chain.back().translation = &step;
  }
  const Skeleton deep(chain);
  EXPECT_TRUE(deep.Detached().empty());
  EXPECT_TRUE(Near(PoseOf(deep)[0].TranslationPart(), {kCount, 0, 0}));
  // Close the chain into one loop: every node becomes a root.
  chain.back().parentId = 0;
  const Skeleton loop(chain);
  EXPECT_EQ(loop.Detached().size(), static_cast<std::size_t>(kCount));
  EXPECT_TRUE(Near(PoseOf(loop)[0].TranslationPart(), {1, 0, 0}));
}

TEST(Skeleton, PivotsComeFromTheListByObjectId) {
  const std::vector<std::array<float, 3>> pivots = {{1, 2, 3}, {4, 5, 6}};
  EXPECT_TRUE(Near(PivotFor(pivots, 1), {4, 5, 6}));
  EXPECT_TRUE(Near(PivotFor(pivots, 2), {0, 0, 0}));
  EXPECT_TRUE(Near(PivotFor(pivots, -1), {0, 0, 0}));
}

TEST(Skeleton, BillboardsFaceTheCamera) {
  // The node's pivot is P = (0 0 5); the points are P + x, P + y, P + z.
  // From the side, eye (0 100 0) looking at the origin, z up: toward the
  // camera is (0 1 0), the screen's up (0 0 1), its right up x toward =
  // (-1 0 0). Raised, eye (0 100 100): toward (0 .7071 .7071), up
  // (0 -.7071 .7071), right again (-1 0 0).
  const CameraInfo side = CameraInfo::LookingAt({0, 100, 0}, {}, {0, 0, 1});
  const CameraInfo raised = CameraInfo::LookingAt({0, 100, 100}, {}, {0, 0, 1});
  const CameraInfo above = CameraInfo::LookingAt({0, 0, 100}, {}, {1, 0, 0});
  const CameraInfo ahead = CameraInfo::LookingAt({100, 0, 0}, {}, {0, 1, 0});
  constexpr float h = 0.70710678f;
  struct Case {
    const char* what;
    std::uint32_t flags;
    const CameraInfo* camera;
    Quat parentTurn;
    Vec3 scaling;
    Vec3 x, y, z;  // where P + x, P + y, P + z go
  };
  const Case cases[] = {
      {"full, from the side", 0x8, &side, {}, {1, 1, 1}, {0, 1, 5}, {-1, 0, 5}, {0, 0, 6}},
      {"full, from above the side", 0x8, &raised, {}, {1, 1, 1}, {0, h, 5 + h}, {-1, 0, 5},
       {0, -h, 5 + h}},
      // Without a camera the parent's turn 90 about x stands: (x y z) -> (x -z y).
      {"no camera, no billboard", 0x8, nullptr, RotX(90), {1, 1, 1}, {1, -5, 0}, {0, -5, 1},
       {0, -6, 0}},
      // The parent turns 90 about x and carries P to (0 -5 0); the billboard
      // replaces the turn: x goes toward the camera from there. Without the
      // flag P + z would go to (0 -6 0).
      {"full, under a turned parent", 0x8, &side, RotX(90), {1, 1, 1}, {0, -4, 0}, {-1, -5, 0},
       {0, -5, 1}},
      {"full, keeping its scale", 0x8, &side, {}, {2, 2, 2}, {0, 2, 5}, {-2, 0, 5}, {0, 0, 7}},
      // Turns about z only: x to (0 1 0), the horizontal part of toward; z stays.
      {"locked on z, from above the side", 0x40, &raised, {}, {1, 1, 1}, {0, 1, 5}, {-1, 0, 5},
       {0, 0, 6}},
      // Turns about y only, by -90: x to (0 0 1), z to (-1 0 0).
      {"locked on y, from above", 0x20, &above, {}, {1, 1, 1}, {0, 0, 6}, {0, 1, 5}, {-1, 0, 5}},
      // x cannot turn toward the camera; the node rolls about x by -90 so z
      // meets the screen's up (0 1 0); y goes to (0 0 -1).
      {"locked on x, from ahead", 0x10, &ahead, {}, {1, 1, 1}, {1, 0, 5}, {0, 0, 4}, {0, 1, 5}},
      {"not a billboard", 0, &side, {}, {1, 1, 1}, {1, 0, 5}, {0, 1, 5}, {0, 0, 6}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const QuatTrack turn = ConstantQuat(c.parentTurn);
    const Vec3Track scaling = ConstantVec3(c.scaling);
    PoseNode parent = Node(1, -1);
    parent.rotation = &turn;
    PoseNode node = Node(0, 1, {0, 0, 5}, c.flags);
    node.scaling = &scaling;
    const Skeleton skeleton(std::vector<PoseNode>{node, parent});
    const Mat4 m = PoseOf(skeleton, kStill, c.camera)[0];
    EXPECT_TRUE(Near(TransformPoint(m, {1, 0, 5}), c.x));
    EXPECT_TRUE(Near(TransformPoint(m, {0, 1, 5}), c.y));
    EXPECT_TRUE(Near(TransformPoint(m, {0, 0, 6}), c.z));
  }
}

TEST(Skeleton, ASpinningBillboardFacesTheCameraAndKeepsItsOwnSpin) {
  // A glow spinning about its +x on a global sequence of 400 frames: a key
  // every 100 frames, 90 degrees further each (linear). Seen from the side
  // (the node's +x to (0 1 0), toward the camera; +y to (-1 0 0), +z to
  // (0 0 1)), its +x keeps facing the camera at every time and its +z turns
  // in the screen's plane with the spin: at 100 frames the spin of 90 takes
  // z to -y, which the camera's turn puts at (1 0 0). Without the spin +z
  // would stay up.
  const std::int32_t durations[] = {400};
  const QuatTrack spin =
      MakeQuatTrack(1,
                    {{0, RotX(0)}, {100, RotX(90)}, {200, RotX(180)}, {300, RotX(270)},
                     {400, RotX(360)}},
                    0);
  PoseNode node = Node(0, -1, {0, 0, 5}, 0x8);
  node.rotation = &spin;
  const Skeleton skeleton(std::vector<PoseNode>{node});
  const CameraInfo side = CameraInfo::LookingAt({0, 100, 0}, {}, {0, 0, 1});
  constexpr float h = 0.70710678f;
  struct Case {
    std::int64_t globalTime;
    Vec3 z;  // where P + z goes
  } cases[] = {{0, {0, 0, 6}},         {50, {h, 0, 5 + h}}, {100, {1, 0, 5}},
               {200, {0, 0, 4}},        {300, {-1, 0, 5}},   {450, {h, 0, 5 + h}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.globalTime);
    const Clock clock{0, 100, 0, c.globalTime, durations};
    const Mat4 m = PoseOf(skeleton, clock, &side)[0];
    EXPECT_TRUE(Near(TransformPoint(m, {1, 0, 5}), {0, 1, 5})) << "+x faces the camera";
    EXPECT_TRUE(Near(TransformPoint(m, {0, 0, 6}), c.z));
  }
}

TEST(Skeleton, CameraAnchoredNodesFollowTheCamera) {
  // Taken in the camera's frame (eye (0 100 0), x toward the camera = (0 1 0),
  // y = (-1 0 0), z = (0 0 1)): (-10 0 0) is 10 units ahead of the eye, at
  // (0 90 0); (0 0 3) is 3 above it. Its child moves by (0 0 1) more.
  const CameraInfo camera = CameraInfo::LookingAt({0, 100, 0}, {}, {0, 0, 1});
  const Vec3Track up = ConstantVec3({0, 0, 1});
  PoseNode child = Node(1, 0);
  child.translation = &up;
  const Skeleton skeleton(std::vector<PoseNode>{Node(0, -1, {}, 0x80), child});
  const std::vector<Mat4> world = PoseOf(skeleton, kStill, &camera);
  EXPECT_TRUE(Near(TransformPoint(world[0], {-10, 0, 0}), {0, 90, 0}));
  EXPECT_TRUE(Near(TransformPoint(world[0], {0, 0, 3}), {0, 100, 3}));
  EXPECT_TRUE(Near(TransformPoint(world[1], {-10, 0, 0}), {0, 90, 1}));
  const std::vector<Mat4> exported = PoseOf(skeleton);
  EXPECT_TRUE(Near(TransformPoint(exported[0], {-10, 0, 0}), {-10, 0, 0}));
}

}  // namespace
}  // namespace quarvel::test
