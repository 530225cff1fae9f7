// The nodes of a model and their world matrices at a time.
//
// A node's local matrix is
//   Translate(translation + pivot) * Rotate(rotation) * Scale(scaling) * Translate(-pivot)
// (it turns and scales about its pivot, then moves), and its world matrix is
// what its parent hands down times its local matrix; a root's parent is the
// identity.
//
// What a parent hands down, by the child's flags. The parent's world matrix
// W is read as what it does to the child's pivot P: it carries P to W P (the
// translation), and about P it applies its 3x3 part, split into the
// directions of its columns (the rotation) and their lengths (the scaling).
// A "don't inherit" flag drops one of the three:
//   0x1 translation  P is not carried: it stays where the child's own
//                    matrix puts it, the parent's turn and scale still apply
//   0x2 rotation     the parent's turn is dropped, its scale kept
//   0x4 scaling      the parent's scale is dropped, its turn kept
// The split is exact whenever the parent's 3x3 is a rotation times a scale
// along its own axes, which every chain without non-uniform scaling under a
// turned child is.
//
// With a camera given (a view; an exported pose gives none):
//   0x8  billboarded: the node keeps its pivot's place and its scale, and
//        its rotation becomes the camera's, so its +x faces the camera and
//        its +z is up on the screen, followed by its own rotation track in
//        its own frame (a spin about +x turns it in the screen's plane);
//        what it inherited is replaced
//   0x10, 0x20, 0x40 locked on its own x, y or z axis: it turns about that
//        axis only, bringing its +x as near to facing the camera as that
//        turn allows; locked on x, where +x cannot turn, it rolls to bring
//        its +z as near to the screen's up
//   0x80 camera anchored: the node's world matrix is taken in the camera's
//        frame, as if the camera were its root, so it keeps its place in
//        the view however the camera moves (its -x leads straight ahead)
// Billboarding comes first, then anchoring; children inherit the result.
//
// A node whose parent is missing, is itself, or leads back to it is posed as
// a root; the skeleton lists each such node once when it is built.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "nodes/keyed_track.h"
#include "nodes/model_nodes.h"
#include "pose_math.h"
#include "track_eval.h"

namespace quarvel {

struct PoseNode {
  std::int32_t objectId = 0;
  std::int32_t parentId = -1;  // -1: a root
  std::uint32_t flags = 0;
  Vec3 pivot;
  // Absent tracks are null; present ones must outlive the skeleton.
  const Vec3Track* translation = nullptr;
  const QuatTrack* rotation = nullptr;
  const Vec3Track* scaling = nullptr;
};

enum NodeFlag : std::uint32_t {
  kDontInheritTranslation = 0x1,
  kDontInheritRotation = 0x2,
  kDontInheritScaling = 0x4,
  kBillboarded = 0x8,
  kBillboardedLockX = 0x10,
  kBillboardedLockY = 0x20,
  kBillboardedLockZ = 0x40,
  kCameraAnchored = 0x80,
};

// The pivot of the node `objectId` from the model's pivot list, whose entry
// i belongs to object i; the origin when the list has no such entry.
inline Vec3 PivotFor(std::span<const std::array<float, 3>> pivots, std::int32_t objectId) {
  if (objectId < 0 || static_cast<std::size_t>(objectId) >= pivots.size()) return {};
  const auto& p = pivots[static_cast<std::size_t>(objectId)];
  return {p[0], p[1], p[2]};
}

// The camera as the billboards see it, in model space: where it is, and the
// turn that takes the model's axes to the billboard's (+x toward the
// camera, +z the screen's up, +y the screen's right).
struct CameraInfo {
  Vec3 position;
  Quat rotation;

  // From the eye, the point looked at and an up direction not along the
  // line of sight.
  static CameraInfo LookingAt(Vec3 eye, Vec3 target, Vec3 up);
};

struct DetachedNode {
  enum Reason : std::uint8_t { kMissingParent, kOwnParent, kParentCycle };
  std::size_t index = 0;  // in the nodes the skeleton was built from
  std::int32_t objectId = 0;
  std::int32_t parentId = 0;
  Reason reason = kMissingParent;
};

class Skeleton {
 public:
  Skeleton() = default;
  // Copies the nodes (not their tracks); parents are found by object id,
  // wherever they stand in the list.
  explicit Skeleton(std::span<const PoseNode> nodes);

  std::size_t size() const { return nodes_.size(); }
  const PoseNode& node(std::size_t index) const { return nodes_[index]; }
  // The index of the node with this object id (the first, when two share
  // it), or -1.
  std::ptrdiff_t IndexOf(std::int32_t objectId) const;
  // The nodes posed as roots because their parent could not be one, in
  // the order they were given.
  std::span<const DetachedNode> Detached() const { return detached_; }

  // Every node's world matrix at the clock's time, by node index; `world`
  // is resized to size() (no allocation once it has that size). With no
  // camera, billboards and camera anchors stay as their tracks put them.
  void Pose(const Clock& clock, const CameraInfo* camera, std::vector<Mat4>& world) const;
  // The nodes as modelled, no track counting, with billboards and camera
  // anchors turned to the camera: the still model as a camera sees it.
  void PoseAtRest(const CameraInfo& camera, std::vector<Mat4>& world) const;
  // Whether some node turns with the camera (a billboard or an anchor).
  bool FacesCamera() const;

 private:
  struct Animated {
    Vec3Sampler translation;
    QuatSampler rotation;
    Vec3Sampler scaling;
  };

  // A null clock: at rest.
  void PoseWith(const Clock* clock, const CameraInfo* camera, std::vector<Mat4>& world) const;

  std::vector<PoseNode> nodes_;
  std::vector<Animated> tracks_;
  std::vector<std::ptrdiff_t> parent_;  // index of the parent, -1 for a root
  std::vector<std::uint32_t> order_;    // parents before children
  NodeIdIndex ids_;
  std::vector<DetachedNode> detached_;
};

}  // namespace quarvel
