#include "skeleton.h"

#include <algorithm>
#include <cmath>

namespace quarvel {
namespace {

constexpr Vec3 kAxes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};

// The turn whose matrix has the orthonormal columns x, y, z.
Quat FromAxes(Vec3 x, Vec3 y, Vec3 z) {
  const float trace = x.x + y.y + z.z;
  Quat q;
  if (trace > 0) {
    const float s = std::sqrt(trace + 1) * 2;
    q = {(y.z - z.y) / s, (z.x - x.z) / s, (x.y - y.x) / s, s / 4};
  } else if (x.x > y.y && x.x > z.z) {
    const float s = std::sqrt(1 + x.x - y.y - z.z) * 2;
    q = {s / 4, (y.x + x.y) / s, (z.x + x.z) / s, (y.z - z.y) / s};
  } else if (y.y > z.z) {
    const float s = std::sqrt(1 + y.y - x.x - z.z) * 2;
    q = {(y.x + x.y) / s, s / 4, (z.y + y.z) / s, (z.x - x.z) / s};
  } else {
    const float s = std::sqrt(1 + z.z - x.x - y.y) * 2;
    q = {(z.x + x.z) / s, (z.y + y.z) / s, s / 4, (x.y - y.x) / s};
  }
  return q;
}

// A matrix with 3x3 part `linear` that keeps the point `from` at `to`.
Mat4 Placed(Mat4 linear, Vec3 from, Vec3 to) {
  linear.SetColumn(3, to - TransformDirection(linear, from));
  return linear;
}

Mat4 LocalMatrix(Vec3 translation, Quat rotation, Vec3 scaling, Vec3 pivot) {
  Mat4 m = Mat4::Rotation(rotation);
  m.SetColumn(0, m.Column(0) * scaling.x);
  m.SetColumn(1, m.Column(1) * scaling.y);
  m.SetColumn(2, m.Column(2) * scaling.z);
  return Placed(m, pivot, translation + pivot);
}

// What a parent's world matrix passes to a child with these flags, about
// the child's pivot (see the header).
Mat4 HandedDown(const Mat4& parent, Vec3 pivot, std::uint32_t flags) {
  if ((flags & (kDontInheritTranslation | kDontInheritRotation | kDontInheritScaling)) == 0) {
    return parent;
  }
  Mat4 linear;
  for (int i = 0; i < 3; ++i) {
    const Vec3 column = parent.Column(i);
    const float length = Length(column);
    const Vec3 direction = length > 0 ? column * (1 / length) : kAxes[i];
    const Vec3 turned = (flags & kDontInheritRotation) ? kAxes[i] : direction;
    linear.SetColumn(i, (flags & kDontInheritScaling) ? turned : turned * length);
  }
  const Vec3 carried = (flags & kDontInheritTranslation) ? pivot : TransformPoint(parent, pivot);
  return Placed(linear, pivot, carried);
}

// The node turned to the camera, then by its own rotation in its own frame:
// a glow spinning about its +x (the axis toward the camera) spins in the
// screen's plane. Its scale is that of `world`, which holds the own turn
// as stored, so the turn applied here is taken at unit length.
Mat4 FaceCamera(const Mat4& world, Vec3 pivot, const Mat4& cameraTurn, Quat ownTurn) {
  const float length = std::sqrt(Dot(ownTurn, ownTurn));
  Mat4 linear = length > 0 ? cameraTurn * Mat4::Rotation(ownTurn * (1 / length)) : cameraTurn;
  for (int i = 0; i < 3; ++i) linear.SetColumn(i, linear.Column(i) * Length(world.Column(i)));
  return Placed(linear, pivot, TransformPoint(world, pivot));
}

// Turns `world` about its own axis `axis` (0 x, 1 y, 2 z) through its pivot,
// bringing its +x (+z when the axis is x) as near to `target` as it goes.
Mat4 FaceCameraAbout(const Mat4& world, Vec3 pivot, int axis, Vec3 target) {
  const Vec3 a = Normalized(world.Column(axis));
  const Vec3 facing = world.Column(axis == 0 ? 2 : 0);
  const Vec3 u = facing - a * Dot(facing, a);
  const Vec3 v = target - a * Dot(target, a);
  // Along the axis there is no turn that helps; leave the node as it is.
  if (Length(a) == 0 || Length(u) < 1e-6f * Length(facing) || Length(v) < 1e-6f) return world;
  const float angle = std::atan2(Dot(a, Cross(u, v)), Dot(u, v));
  const Mat4 turned = Mat4::Rotation(AxisAngle(a, angle)) * world;
  return Placed(turned, pivot, TransformPoint(world, pivot));
}

}  // namespace

CameraInfo CameraInfo::LookingAt(Vec3 eye, Vec3 target, Vec3 up) {
  Vec3 toward = Normalized(eye - target);
  if (Length(toward) == 0) toward = kAxes[0];
  Vec3 screenUp = Normalized(up - toward * Dot(up, toward));
  if (Length(screenUp) == 0) {
    // `up` lies along the line of sight: any perpendicular will do.
    const Vec3 other = std::fabs(toward.z) < 0.9f ? kAxes[2] : kAxes[0];
    screenUp = Normalized(other - toward * Dot(other, toward));
  }
  return {eye, FromAxes(toward, Cross(screenUp, toward), screenUp)};
}

Skeleton::Skeleton(std::span<const PoseNode> nodes) : nodes_(nodes.begin(), nodes.end()) {
  const std::size_t n = nodes_.size();
  tracks_.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    const PoseNode& node = nodes_[i];
    tracks_.push_back(
        {Vec3Sampler(node.translation), QuatSampler(node.rotation), Vec3Sampler(node.scaling)});
  }
  ids_ = NodeIdIndex(nodes_, [](const PoseNode& node) { return node.objectId; });

  parent_.assign(n, -1);
  for (std::size_t i = 0; i < n; ++i) {
    const PoseNode& node = nodes_[i];
    if (node.parentId == -1) continue;
    if (node.parentId == node.objectId) {
      detached_.push_back({i, node.objectId, node.parentId, DetachedNode::kOwnParent});
    } else if (const std::ptrdiff_t p = IndexOf(node.parentId); p < 0) {
      detached_.push_back({i, node.objectId, node.parentId, DetachedNode::kMissingParent});
    } else {
      parent_[i] = p;
    }
  }

  // Each node has one parent, so following parents from any node either
  // reaches a root or runs into a loop; every node on a loop becomes a root
  // (which of them to cut would be a guess), the nodes hanging off it keep
  // their parents.
  enum : std::uint8_t { kUnseen, kOnPath, kDone };
  std::vector<std::uint8_t> state(n, kUnseen);
  std::vector<std::size_t> path;
  for (std::size_t i = 0; i < n; ++i) {
    path.clear();
    std::ptrdiff_t j = static_cast<std::ptrdiff_t>(i);
    while (j >= 0 && state[static_cast<std::size_t>(j)] == kUnseen) {
      state[static_cast<std::size_t>(j)] = kOnPath;
      path.push_back(static_cast<std::size_t>(j));
      j = parent_[static_cast<std::size_t>(j)];
    }
    if (j >= 0 && state[static_cast<std::size_t>(j)] == kOnPath) {
      const auto loop = std::find(path.begin(), path.end(), static_cast<std::size_t>(j));
      for (auto k = loop; k != path.end(); ++k) {
        const PoseNode& node = nodes_[*k];
        detached_.push_back({*k, node.objectId, node.parentId, DetachedNode::kParentCycle});
        parent_[*k] = -1;
      }
    }
    for (std::size_t k : path) state[k] = kDone;
  }
  std::sort(detached_.begin(), detached_.end(),
            [](const DetachedNode& a, const DetachedNode& b) { return a.index < b.index; });

  // Parents before children: each node goes after the chain of its
  // not yet placed ancestors.
  order_.reserve(n);
  std::vector<bool> placed(n, false);
  for (std::size_t i = 0; i < n; ++i) {
    path.clear();
    for (std::ptrdiff_t j = static_cast<std::ptrdiff_t>(i);
         j >= 0 && !placed[static_cast<std::size_t>(j)]; j = parent_[static_cast<std::size_t>(j)]) {
      placed[static_cast<std::size_t>(j)] = true;
      path.push_back(static_cast<std::size_t>(j));
    }
    for (auto k = path.rbegin(); k != path.rend(); ++k) {
      order_.push_back(static_cast<std::uint32_t>(*k));
    }
  }
}

std::ptrdiff_t Skeleton::IndexOf(std::int32_t objectId) const { return ids_.IndexOf(objectId); }

void Skeleton::Pose(const Clock& clock, const CameraInfo* camera, std::vector<Mat4>& world) const {
  PoseWith(&clock, camera, world);
}

void Skeleton::PoseAtRest(const CameraInfo& camera, std::vector<Mat4>& world) const {
  PoseWith(nullptr, &camera, world);
}

bool Skeleton::FacesCamera() const {
  for (const PoseNode& node : nodes_)
    if (node.flags & (kBillboarded | kBillboardedLockX | kBillboardedLockY | kBillboardedLockZ |
                      kCameraAnchored))
      return true;
  return false;
}

void Skeleton::PoseWith(const Clock* clock, const CameraInfo* camera,
                        std::vector<Mat4>& world) const {
  world.resize(nodes_.size());
  Mat4 cameraTurn, cameraFrame;
  if (camera != nullptr) {
    // The camera's turn comes from the view, not from a key: keep it a pure
    // rotation whatever rounding the caller's quaternion carries.
    const Quat q = camera->rotation;
    const float length = std::sqrt(Dot(q, q));
    cameraTurn = length > 0 ? Mat4::Rotation(q * (1 / length)) : Mat4::Identity();
    cameraFrame = Mat4::Translation(camera->position) * cameraTurn;
  }
  for (const std::uint32_t i : order_) {
    const PoseNode& node = nodes_[i];
    const Animated& tracks = tracks_[i];
    // At rest every node stands as modelled: no track counts.
    const Quat turn = clock ? EvaluateRotation(tracks.rotation, *clock) : Quat{0, 0, 0, 1};
    Mat4 m = clock ? LocalMatrix(EvaluateTranslation(tracks.translation, *clock), turn,
                                 EvaluateScaling(tracks.scaling, *clock), node.pivot)
                   : Mat4::Identity();
    if (const std::ptrdiff_t p = parent_[i]; p >= 0) {
      m = HandedDown(world[static_cast<std::size_t>(p)], node.pivot, node.flags) * m;
    }
    if (camera != nullptr) {
      // A lock is the narrower request, so it wins over a full billboard.
      if (node.flags & kBillboardedLockX) {
        m = FaceCameraAbout(m, node.pivot, 0, cameraTurn.Column(2));
      } else if (node.flags & kBillboardedLockY) {
        m = FaceCameraAbout(m, node.pivot, 1, cameraTurn.Column(0));
      } else if (node.flags & kBillboardedLockZ) {
        m = FaceCameraAbout(m, node.pivot, 2, cameraTurn.Column(0));
      } else if (node.flags & kBillboarded) {
        m = FaceCamera(m, node.pivot, cameraTurn, turn);
      }
      if (node.flags & kCameraAnchored) m = cameraFrame * m;
    }
    world[i] = m;
  }
}

}  // namespace quarvel
