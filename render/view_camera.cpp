/*
 * Works out the camera matrices and the rays of the view, keeping no state between calls.
 * FrameModel measures the drawn vertices into a Framing, and CameraOf combines that with the
 * ViewSettings into a ViewCamera. The start state goes through StartCamera; every other view is
 * reduced to a target, a distance and two angles, so that the same turns apply to all of them.
 * PoseCamera and ModelCameraAt give a model's own camera at a pose, in the form CameraOf reads
 * from `view.own`. ProjectPoint and RayThrough then use the finished ViewCamera, one from model to
 * screen, the other back.
 */
#include "view_camera.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "chunks/cams_chunk.h"
#include "model.h"
#include "track_eval.h"

namespace quarvel {

namespace {

constexpr double kPi = 3.14159265358979323846;

double Radians(double degrees) { return degrees * kPi / 180.0; }

// Half the view's vertical field of 45 degrees.
double HalfAngle() { return Radians(kViewFieldOfView) / 2; }

struct NamedEntry {
  NamedView view;
  std::string_view name;
};
// Read in both directions, by NameOf and NamedViewFrom. A view without an entry here would be
// called "start" and could not be chosen by word.
constexpr NamedEntry kNames[] = {
    {NamedView::kStart, "start"},   {NamedView::kFront, "front"},
    {NamedView::kBack, "back"},     {NamedView::kLeft, "left"},
    {NamedView::kRight, "right"},   {NamedView::kTop, "top"},
    {NamedView::kBottom, "bottom"}, {NamedView::kThreeQuarter, "three-quarter"},
    {NamedView::kCamera, "camera"},
};

// The direction from the point looked at to the eye, and the screen's up
// that goes with it: tilting up from the front turns the up toward -X, so
// the top view has +X at the top of the screen when reached from the back.
Vec3 OrbitDirection(double azimuth, double elevation) {
  // Angles 0, 0 give +X, azimuth 90 gives +Y and elevation 90 gives +Z.
  const double a = Radians(azimuth), e = Radians(elevation);
  return {static_cast<float>(std::cos(e) * std::cos(a)),
          static_cast<float>(std::cos(e) * std::sin(a)), static_cast<float>(std::sin(e))};
}
Vec3 OrbitUp(double azimuth, double elevation) {
  // This is the rate at which OrbitDirection changes with elevation, so it is a unit vector at
  // right angles to the direction at every angle, straight up and down included. No special case
  // is needed at the poles.
  const double a = Radians(azimuth), e = Radians(elevation);
  return {static_cast<float>(-std::sin(e) * std::cos(a)),
          static_cast<float>(-std::sin(e) * std::sin(a)), static_cast<float>(std::cos(e))};
}

// `v` turned by `radians` about the unit `axis` (Rodrigues).
Vec3 Turned(Vec3 v, Vec3 axis, float radians) {
  // The part of `v` along the axis stays and the rest turns right-handed: (0, 0, 1) turned a
  // quarter about (1, 0, 0) gives (0, -1, 0).
  const float c = std::cos(radians), s = std::sin(radians);
  return v * c + Cross(axis, v) * s + axis * (Dot(axis, v) * (1 - c));
}

bool Finite(Vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// The inverse of an affine matrix (its last row 0 0 0 1); a singular one
// gives the identity.
Mat4 AffineInverse(const Mat4& a) {
  const auto at = [&](int r, int c) { return static_cast<double>(a.at(r, c)); };
  // Only the upper 3 x 3 part decides whether the matrix can be inverted. It is worked in double,
  // since the products lose digits in float.
  const double det = at(0, 0) * (at(1, 1) * at(2, 2) - at(1, 2) * at(2, 1)) -
                     at(0, 1) * (at(1, 0) * at(2, 2) - at(1, 2) * at(2, 0)) +
                     at(0, 2) * (at(1, 0) * at(2, 1) - at(1, 1) * at(2, 0));
  Mat4 r;
  if (det == 0 || !std::isfinite(det)) return r;
  double inv[3][3];
  inv[0][0] = (at(1, 1) * at(2, 2) - at(1, 2) * at(2, 1)) / det;
  inv[0][1] = (at(0, 2) * at(2, 1) - at(0, 1) * at(2, 2)) / det;
  inv[0][2] = (at(0, 1) * at(1, 2) - at(0, 2) * at(1, 1)) / det;
  inv[1][0] = (at(1, 2) * at(2, 0) - at(1, 0) * at(2, 2)) / det;
  inv[1][1] = (at(0, 0) * at(2, 2) - at(0, 2) * at(2, 0)) / det;
  inv[1][2] = (at(0, 2) * at(1, 0) - at(0, 0) * at(1, 2)) / det;
  inv[2][0] = (at(1, 0) * at(2, 1) - at(1, 1) * at(2, 0)) / det;
  inv[2][1] = (at(0, 1) * at(2, 0) - at(0, 0) * at(2, 1)) / det;
  inv[2][2] = (at(0, 0) * at(1, 1) - at(0, 1) * at(1, 0)) / det;
  for (int row = 0; row < 3; ++row) {
    double t = 0;
    for (int c = 0; c < 3; ++c) {
      r.at(row, c) = static_cast<float>(inv[row][c]);
      // The inverse's translation is minus the inverted 3 x 3 part times the old translation: x' =
      // 2x + 4 comes back as x = 0.5x' - 2.
      t -= inv[row][c] * at(c, 3);
    }
    r.at(row, 3) = static_cast<float>(t);
  }
  return r;
}

// The start state, as the view has always stood.
ViewCamera StartCamera(const Framing& framing, const ViewSettings& view, double aspect) {
  // The turns taken below a full circle first: the view's angles grow
  // without bound, and single precision would lose their fraction.
  const auto radians = [](double degrees) {
    // The remainder keeps the sign: 725 becomes 5 and -725 becomes -5.
    return static_cast<float>(Radians(std::fmod(degrees, 360.0)));
  };
  const Vec3 centre =
      view.centred ? view.centre : Vec3{framing.centre[0], framing.centre[1], framing.centre[2]};
  const float distance = static_cast<float>(framing.Distance(aspect));
  const Mat4 aroundX = Mat4::Rotation(AxisAngle({1, 0, 0}, radians(view.rotationX)));
  const Mat4 aroundZ = Mat4::Rotation(AxisAngle({0, 0, 1}, radians(view.rotationZ)));
  const Vec3 scale{view.scale[0], view.scale[1], view.scale[2]};
  ViewCamera camera;
  camera.farPlane = framing.FarPlane(aspect);
  // The factors apply from right to left: the centre moves to the origin, the model is zoomed,
  // turned about z, then about x, and pushed away along the eye's -z. Zoom and turns need the
  // centre at the origin, or the model would swing away from the middle.
  camera.modelView = Mat4::Translation({0, 0, -distance}) * aroundX * aroundZ *
                     Mat4::Scaling(scale) * Mat4::Translation(-centre);
  // The eye and the screen's up taken back into the model's coordinates.
  const auto inverse = [](float s) { return 1 / std::max(std::fabs(s), 1e-6f); };
  // Undoes the factors above in the opposite order, except the push by `distance`. That is why the
  // eye goes in as (0, 0, distance) rather than as the origin. The floor in `inverse` turns a zoom
  // of 0 into a factor of about a million instead of infinity.
  const Mat4 back = Mat4::Translation(centre) *
                    Mat4::Scaling({inverse(scale.x), inverse(scale.y), inverse(scale.z)}) *
                    Mat4::Rotation(AxisAngle({0, 0, 1}, -radians(view.rotationZ))) *
                    Mat4::Rotation(AxisAngle({1, 0, 0}, -radians(view.rotationX)));
  const Vec3 eye = TransformPoint(back, {0, 0, distance});
  const Vec3 up = TransformDirection(back, {0, 1, 0});
  camera.billboards = CameraInfo::LookingAt(eye, centre, up);
  return camera;
}

}  // namespace

double Framing::Distance(double) const {
  if (!framed) return kFixedDistance;
  // A point model still needs a camera in front of it, beyond the near plane.
  const double r = std::max(static_cast<double>(radius), 1.0);
  // The sine, not the tangent, makes the edges of the view touch the sphere: radius 100 gives 100
  // / sin 22.5° = about 261.3. The smallest radius, 1, gives about 2.61, so the sphere's near side
  // at 1.61 is still beyond the near plane at 1.
  return r / std::sin(HalfAngle());
}

double Framing::FarPlane(double aspect) const {
  if (!framed) return kFixedFarPlane;
  // The sphere's far side plus 5 percent. Radius 1000 gives (2613 + 1000) x 1.05, about 3794;
  // radius 100 gives about 379 and stays at the fixed 2000.
  const double far = (Distance(aspect) + std::max(static_cast<double>(radius), 1.0)) * 1.05;
  return std::max(far, kFixedFarPlane);
}

Framing FrameModel(const Model& model) {
  float low[3], high[3];
  for (int c = 0; c < 3; ++c) {
    // Starting from the infinities, the first finite corner sets both ends of the box.
    low[c] = std::numeric_limits<float>::infinity();
    high[c] = -std::numeric_limits<float>::infinity();
  }
  bool any = false;
  // The vertices the drawing reaches: the corners of the drawn triangles,
  // where finite.
  for (const Geoset& g : model.geos.geosets) {
    g.ForEachDrawnTriangle([&](const std::uint16_t* corner) {
      for (int k = 0; k < 3; ++k) {
        const std::size_t v = corner[k];
        const float p[3] = {g.vrtx.x[v], g.vrtx.y[v], g.vrtx.z[v]};
        // Only this corner is passed over; the triangle's other corners still count.
        if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2])) continue;
        for (int c = 0; c < 3; ++c) {
          low[c] = std::min(low[c], p[c]);
          high[c] = std::max(high[c], p[c]);
        }
        any = true;
      }
    });
  }
  Framing f;
  // With no finite corner the box is still infinite, so the default Framing goes back and its
  // fixed camera applies.
  if (!any) return f;
  f.framed = true;
  double squared = 0;
  for (int c = 0; c < 3; ++c) {
    // Added in double, because two large floats of the same sign could overflow before the
    // halving.
    f.centre[c] = static_cast<float>((static_cast<double>(low[c]) + high[c]) / 2);
    const double half = (static_cast<double>(high[c]) - low[c]) / 2;
    squared += half * half;
  }
  // Half the box's diagonal: a box of 6 x 8 x 0 gives 3, 4 and 0, so a radius of 5.
  f.radius = static_cast<float>(std::sqrt(squared));
  return f;
}

std::string_view NameOf(NamedView view) {
  for (const NamedEntry& e : kNames)
    if (e.view == view) return e.name;
  return "start";
}

// Leaves `view` untouched when the word is not known.
bool NamedViewFrom(std::string_view name, NamedView& view) {
  for (const NamedEntry& e : kNames) {
    if (e.name == name) {
      view = e.view;
      return true;
    }
  }
  return false;
}

Orbit OrbitOf(NamedView view) {
  switch (view) {
    case NamedView::kBack:
      return {180, 0};
    case NamedView::kLeft:
      return {90, 0};
    case NamedView::kRight:
      return {-90, 0};
    case NamedView::kTop:
      // From straight above, the azimuth only decides which way is up on the screen. 180 here and
      // 0 for the bottom both make OrbitUp give +X.
      return {180, 90};
    case NamedView::kBottom:
      return {0, -90};
    // Comes to an azimuth of about 26.57 degrees and an elevation of about 24.09.
    case NamedView::kThreeQuarter:
      // The direction (2, 1, 1): in front, a little to the model's left,
      // above.
      return {std::atan2(1.0, 2.0) * 180 / kPi, std::asin(1 / std::sqrt(6.0)) * 180 / kPi};
    default:
      return {0, 0};
  }
}

std::string CameraFault(const Camera& c) {
  const float fov = c.fieldOfView;
  // NaN has to be tested by itself, since it would pass both comparisons below. An infinite field
  // is caught by one of them.
  if (std::isnan(fov)) return "its field of view is not a number";
  if (fov <= 0) return "its field of view is 0 or less";
  if (fov > kPi) return "its field of view is wider than pi";
  // Comes before the comparisons, so that those work on finite numbers only.
  if (!std::isfinite(c.nearClip) || !std::isfinite(c.farClip))
    return "its clip planes are not finite";
  if (c.nearClip <= 0) return "its near clip is 0 or less";
  if (c.nearClip >= c.farClip) return "its near clip is at or beyond its far clip";
  const Vec3 position{c.position[0], c.position[1], c.position[2]};
  const Vec3 target{c.targetPosition[0], c.targetPosition[1], c.targetPosition[2]};
  if (!Finite(position) || !Finite(target)) return "its position or target is not finite";
  if (position.x == target.x && position.y == target.y && position.z == target.z)
    return "its position is its target";
  return {};
}

OwnCamera PoseCamera(const Camera& c, const Clock* clock) {
  OwnCamera own;
  own.position = {c.position[0], c.position[1], c.position[2]};
  own.target = {c.targetPosition[0], c.targetPosition[1], c.targetPosition[2]};
  own.fieldOfView = c.fieldOfView;
  own.nearClip = c.nearClip;
  own.farClip = c.farClip;
  // Without a clock no track is read and the roll stays 0.
  if (!clock) return own;
  // The translation tracks move the stored points; the roll turns the
  // screen.
  const Vec3 moved =
      EvaluateTranslation(Vec3Sampler(c.hasPositionTrack ? &c.positionTrack : nullptr), *clock);
  const Vec3 aimed = EvaluateTranslation(
      Vec3Sampler(c.hasTargetPositionTrack ? &c.targetPositionTrack : nullptr), *clock);
  own.roll = Evaluate(FloatSampler(c.hasRollTrack ? &c.rollTrack : nullptr), *clock, 0.0f);
  // The track's value is an offset, not a place: a stored (100, 0, 50) with a track value of (0,
  // 0, 10) stands at (100, 0, 60).
  own.position = own.position + moved;
  own.target = own.target + aimed;
  return own;
}

OwnCamera ModelCameraAt(const Model& model, std::size_t index, int sequence, std::int32_t frame,
                        std::int64_t globalTime) {
  const Camera& camera = model.cams.cameras[index];
  const auto& sequences = model.seqs.sequences;
  if (sequence < 0 || static_cast<std::size_t>(sequence) >= sequences.size())
    return PoseCamera(camera, nullptr);
  const Sequence& s = sequences[static_cast<std::size_t>(sequence)];
  Clock clock = SequenceClock(s.start, s.end, frame, model.glbs.globals);
  // SequenceClock is not given the global time, so it is put in before the clock is used.
  clock.globalTime = globalTime;
  return PoseCamera(camera, &clock);
}

Mat4 LookAt(Vec3 eye, Vec3 target, Vec3 up) {
  Vec3 back = Normalized(eye - target);  // the eye's +z
  if (Length(back) == 0) back = {1, 0, 0};
  // Takes away the part of `up` along the line of sight, so it need not be at right angles to it.
  Vec3 screenUp = Normalized(up - back * Dot(up, back));
  if (Length(screenUp) == 0 || !Finite(screenUp)) {
    const Vec3 other = std::fabs(back.z) < 0.9f ? Vec3{0, 0, 1} : Vec3{1, 0, 0};
    screenUp = Normalized(other - back * Dot(other, back));
  }
  // Both vectors are unit length and at right angles, so the product needs no normalising.
  const Vec3 right = Cross(screenUp, back);
  Mat4 m;
  const Vec3 rows[3] = {right, screenUp, back};
  for (int r = 0; r < 3; ++r) {
    m.at(r, 0) = rows[r].x;
    m.at(r, 1) = rows[r].y;
    m.at(r, 2) = rows[r].z;
    // Moves the eye to the origin. With the eye at (10, 0, 0) looking at the origin, `back` is (1,
    // 0, 0) and the target lands at z = -10, in front of the eye.
    m.at(r, 3) = -Dot(rows[r], eye);
  }
  return m;
}

ViewCamera CameraOf(const Framing& framing, const ViewSettings& view, double aspect) {
  // The start state leaves before the yaw, the pitch and the model's own camera are looked at.
  if (view.named == NamedView::kStart) return StartCamera(framing, view, aspect);

  Vec3 target, eye, up;
  double distance = 0;
  double azimuth = 0, elevation = 0;
  float roll = 0;
  ViewCamera camera;
  if (view.named == NamedView::kCamera) {
    const OwnCamera& own = view.own;
    target = own.target;
    Vec3 toward = own.position - own.target;
    distance = Length(toward);
    // Written as a negated test so that a NaN distance is caught too.
    if (!(distance > 0) || !std::isfinite(distance)) {
      // Moved onto its target by its tracks: it looks along +X's way back.
      toward = {1, 0, 0};
      distance = 1;
    }
    toward = toward * static_cast<float>(1 / distance);
    azimuth = std::atan2(toward.y, toward.x) * 180 / kPi;
    // Rounding can leave z a little beyond 1, where asin would give NaN.
    elevation = std::asin(std::clamp(toward.z, -1.0f, 1.0f)) * 180 / kPi;
    roll = std::isfinite(own.roll) ? own.roll : 0;
    camera.fieldOfView = own.fieldOfView * 180 / kPi;
    camera.nearPlane = own.nearClip;
    camera.farPlane = own.farClip;
  } else {
    target = {framing.centre[0], framing.centre[1], framing.centre[2]};
    distance = framing.Distance(aspect);
    const Orbit orbit = OrbitOf(view.named);
    azimuth = orbit.azimuth;
    elevation = orbit.elevation;
    camera.farPlane = framing.FarPlane(aspect);
  }
  // Only the target changes. Distance and direction stay, so the eye moves along with the new
  // centre.
  if (view.centred) target = view.centre;
  azimuth += view.yaw;
  // The tilt is not limited. Past 90 degrees OrbitUp carries on smoothly and the model is seen
  // upside down instead of flipping over.
  elevation += view.pitch;
  const Vec3 direction = OrbitDirection(azimuth, elevation);
  eye = target + direction * static_cast<float>(distance);
  // Going through angles and back rounds the position, so a camera that has not been turned or
  // recentred uses its stored place.
  if (view.named == NamedView::kCamera && view.yaw == 0 && view.pitch == 0 && !view.centred)
    eye = view.own.position;  // exactly where it stands
  up = OrbitUp(azimuth, elevation);
  // `direction` points toward the viewer, so a positive roll turns the up counter-clockwise on the
  // screen.
  if (roll != 0) up = Turned(up, direction, roll);

  const Vec3 scale{view.scale[0], view.scale[1], view.scale[2]};
  // Zooming between the two translations keeps the target fixed, so it stays in the middle of the
  // view at every zoom.
  camera.modelView = LookAt(eye, target, up) * Mat4::Translation(target) * Mat4::Scaling(scale) *
                     Mat4::Translation(-target);
  // The eye as the zoomed model sees it: nearer by the zoom.
  const auto inverse = [](float s) { return 1 / std::max(std::fabs(s), 1e-6f); };
  const Vec3 offset = eye - target;
  // With the eye 200 from the target and a zoom of 2 on each axis, the billboards face a point 100
  // away.
  const Vec3 modelEye = target + Vec3{offset.x * inverse(scale.x), offset.y * inverse(scale.y),
                                      offset.z * inverse(scale.z)};
  camera.billboards = CameraInfo::LookingAt(modelEye, target, up);
  return camera;
}

bool ProjectPoint(const ViewCamera& camera, double aspect, Vec3 point, double& x, double& y) {
  const Vec3 p = TransformPoint(camera.modelView, point);
  // The eye looks along -z, so z of 0 or more is level with it or behind, and `x` and `y` are not
  // written. The clip planes are not tested.
  if (p.z >= 0) return false;
  const double top = std::tan(Radians(camera.fieldOfView) / 2);
  // `top` is half the view's height at distance 1, about 0.414 for 45 degrees. A point 100 ahead
  // and 41.4 up lands at y = 1; the same offset sideways at aspect 2 gives x = 0.5.
  x = p.x / (-p.z * top * aspect);
  y = p.y / (-p.z * top);
  return true;
}

void RayThrough(const ViewCamera& camera, double aspect, double x, double y, Vec3& origin,
                Vec3& direction) {
  const double top = std::tan(Radians(camera.fieldOfView) / 2);
  const double n = camera.nearPlane;
  // The reverse of ProjectPoint at the near plane's depth, in the eye's coordinates.
  const Vec3 near{static_cast<float>(x * top * aspect * n), static_cast<float>(y * top * n),
                  static_cast<float>(-n)};
  const Mat4 back = AffineInverse(camera.modelView);
  origin = TransformPoint(back, near);
  // The eye is the origin there, so the near point is also the direction to it. It is normalised
  // after the way back, so lengths along the ray are in the model's units even when zoomed.
  direction = Normalized(TransformDirection(back, near));
}

}  // namespace quarvel
