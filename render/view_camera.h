// Where the view and `render` look from: the start state (framed, turned by
// the spin and the mouse), the named views (front, back, left, right, top,
// bottom, three-quarter) and the model's own cameras at the pose. Plain
// math, no OpenGL: the renderer applies what these give.
//
// The model's coordinates: +X is the front a unit faces, +Z up.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "pose_math.h"
#include "skeleton.h"

namespace quarvel {

class Model;
struct Camera;
struct Clock;

inline constexpr double kViewFieldOfView = 45.0;  // degrees, vertical
inline constexpr double kViewNearPlane = 1.0;
inline constexpr double kFixedDistance = 200.0;
inline constexpr double kFixedFarPlane = 2000.0;

// Where the camera stands so that the model fills the view: centred on the
// middle of the box around the vertices drawn, far enough back that the
// box's bounding sphere fits the view's vertical field of 45 degrees. A
// model without vertices keeps the fixed camera 200 units in front of the
// origin.
struct Framing {
  bool framed = false;  // false: the fixed camera
  std::array<float, 3> centre{0, 0, 0};
  float radius = 0;

  // The camera's distance from the centre, and the far plane that keeps the
  // sphere inside (the same for every aspect: the vertical field decides).
  double Distance(double aspect) const;
  double FarPlane(double aspect) const;
};

// The box around every vertex that a drawable triangle uses.
Framing FrameModel(const Model& model);

enum class NamedView : std::uint8_t {
  kStart,  // the start state: looking down the model's z axis, turned by the spin
  kFront,
  kBack,
  kLeft,
  kRight,
  kTop,
  kBottom,
  kThreeQuarter,
  kCamera,  // one of the model's own cameras
};

// "start", "front", "back", "left", "right", "top", "bottom",
// "three-quarter", "camera": the command line's and the settings' words.
std::string_view NameOf(NamedView view);
// The view of that word; false for any other (words are exact, lower case).
bool NamedViewFrom(std::string_view name, NamedView& view);

// Where a named view (not the start state, not a camera) looks from, as
// degrees about the centre: the azimuth from +X toward +Y and the
// elevation above the x-y plane.
struct Orbit {
  double azimuth = 0;
  double elevation = 0;
};
Orbit OrbitOf(NamedView view);

// A model's own camera as it stands at a pose: the stored position and
// target moved by their tracks, the roll track's turn, the field of view
// (vertical, radians) and clip planes.
struct OwnCamera {
  Vec3 position;
  Vec3 target;
  float roll = 0;  // radians, the screen turned about the line of sight
  float fieldOfView = 0;
  float nearClip = 0;
  float farClip = 0;
};

// Why a camera cannot be looked through, from its stored values, as a
// phrase ("its field of view is 0 or less"); empty when it can.
std::string CameraFault(const Camera& camera);
// The camera at `clock` (null: as stored).
OwnCamera PoseCamera(const Camera& camera, const Clock* clock);
// The model's camera `index` at `frame` of `sequence` (the bind pose when
// out of range: the stored values), global sequences having run
// `globalTime` frames. The index must be inside the model's cameras.
OwnCamera ModelCameraAt(const Model& model, std::size_t index, int sequence, std::int32_t frame,
                        std::int64_t globalTime);

// How the view looks at the model.
struct ViewSettings {
  // The start state: its turn in degrees (never wrapped) and its zoom per
  // axis, which zooms every other view too.
  double rotationX = 0;
  double rotationZ = 0;
  float scale[3] = {1.0f, 1.0f, 1.0f};
  bool textured = false;

  NamedView named = NamedView::kStart;
  // The turntable's turns over a named view or a camera, degrees: about
  // the vertical through the centre, and the tilt.
  double yaw = 0;
  double pitch = 0;
  // A point looked at instead of the framing's centre (or the camera's
  // target): where a double-click centred the view.
  bool centred = false;
  Vec3 centre;
  OwnCamera own;  // kCamera: the camera at the pose
};

// Where a view looks from, for the drawing and the pose alike: the
// model-view matrix that takes the model's coordinates to the eye's, the
// perspective (vertical field in degrees, clip planes), and the same camera
// in the model's coordinates as the billboards face it.
struct ViewCamera {
  Mat4 modelView;
  double fieldOfView = kViewFieldOfView;
  double nearPlane = kViewNearPlane;
  double farPlane = kFixedFarPlane;
  CameraInfo billboards;
};

// The camera of every view. The start state stands the framing's distance
// in front of the framed centre, the model turned about x by `rotationX`,
// then about z by `rotationZ`, then zoomed by `scale`, all about the
// centre. A named view stands as far from the centre in its direction
// (screen up +Z, or +X for top and bottom), a camera where the model's
// camera stands; both turned by `yaw` and `pitch` about the point looked at
// and zoomed by `scale` about it.
ViewCamera CameraOf(const Framing& framing, const ViewSettings& view, double aspect);

// The matrix of a camera at `eye` looking at `target`, `up` toward the
// screen's top (any up not along the line of sight).
Mat4 LookAt(Vec3 eye, Vec3 target, Vec3 up);

// Where a model point lands: the camera's perspective at `aspect`, in
// normalised device coordinates (-1 to 1 across the view, y up); false
// behind the eye.
bool ProjectPoint(const ViewCamera& camera, double aspect, Vec3 point, double& x, double& y);

// The ray through a point of the view (normalised device coordinates) in
// the model's coordinates: its origin on the near plane and its direction.
void RayThrough(const ViewCamera& camera, double aspect, double x, double y, Vec3& origin,
                Vec3& direction);

}  // namespace quarvel
