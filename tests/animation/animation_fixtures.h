// Tracks, turns and comparisons for the animation tests, built in code.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <ostream>
#include <vector>

#include "nodes/keyed_track.h"
#include "pose_math.h"

namespace quarvel {

// GoogleTest looks PrintTo up by the argument's type, which is why both overloads stand in quarvel
// and not in test with the other helpers.
inline void PrintTo(const Vec3& v, std::ostream* os) {
  *os << "(" << v.x << ", " << v.y << ", " << v.z << ")";
}
inline void PrintTo(const Quat& q, std::ostream* os) {
  *os << "(" << q.x << ", " << q.y << ", " << q.z << ", " << q.w << ")";
}

namespace test {

// The tangents default to zero, so a key that needs none is written as just {time, value}.
struct FKey {
  std::int32_t time;
  float value;
  float inTan = 0;
  float outTan = 0;
};
struct VKey {
  std::int32_t time;
  Vec3 value;
  Vec3 inTan{};
  Vec3 outTan{};
};
struct QKey {
  std::int32_t time;
  Quat value;
  Quat inTan{};
  Quat outTan{};
};

inline FloatTrack MakeFloatTrack(std::int32_t lineType, const std::vector<FKey>& keys,
                                 std::int32_t globalSeqId = -1) {
  FloatTrack t;
  t.lineType = lineType;
  t.globalSeqId = globalSeqId;
  // The track stores its count apart from the keys; taking it from the vector keeps the two in
  // step.
  t.keyCount = static_cast<std::int32_t>(keys.size());
  // A key holds its value and tangents as arrays, whatever the track's width, so each single float
  // gets braces of its own.
  for (const FKey& k : keys) t.keys.push_back({k.time, {k.value}, {k.inTan}, {k.outTan}});
  return t;
}

inline Vec3Track MakeVec3Track(std::int32_t lineType, const std::vector<VKey>& keys,
                               std::int32_t globalSeqId = -1) {
  Vec3Track t;
  t.lineType = lineType;
  t.globalSeqId = globalSeqId;
  t.keyCount = static_cast<std::int32_t>(keys.size());
  const auto a = [](Vec3 v) { return std::array<float, 3>{v.x, v.y, v.z}; };
  for (const VKey& k : keys) t.keys.push_back({k.time, a(k.value), a(k.inTan), a(k.outTan)});
  return t;
}

inline QuatTrack MakeQuatTrack(std::int32_t lineType, const std::vector<QKey>& keys,
                               std::int32_t globalSeqId = -1) {
  QuatTrack t;
  t.lineType = lineType;
  t.globalSeqId = globalSeqId;
  t.keyCount = static_cast<std::int32_t>(keys.size());
  // The order is x, y, z, w with the real part last, so no turn at all is stored as 0, 0, 0, 1.
  const auto a = [](Quat q) { return std::array<float, 4>{q.x, q.y, q.z, q.w}; };
  for (const QKey& k : keys) t.keys.push_back({k.time, a(k.value), a(k.inTan), a(k.outTan)});
  return t;
}

// One key at frame 0: the value at every time of a sequence that holds it.
inline Vec3Track ConstantVec3(Vec3 v) { return MakeVec3Track(1, {{0, v}}); }
inline QuatTrack ConstantQuat(Quat q) { return MakeQuatTrack(1, {{0, q}}); }

inline float Radians(float degrees) { return degrees * std::numbers::pi_v<float> / 180; }
inline Quat RotX(float degrees) { return AxisAngle({1, 0, 0}, Radians(degrees)); }
inline Quat RotY(float degrees) { return AxisAngle({0, 1, 0}, Radians(degrees)); }
inline Quat RotZ(float degrees) { return AxisAngle({0, 0, 1}, Radians(degrees)); }

// Compares the largest difference on a single axis, not the distance: being 0.00009 off on all
// three axes passes at the default tolerance.
inline ::testing::AssertionResult Near(Vec3 actual, Vec3 expected, float tolerance = 1e-4f) {
  const float d =
      std::fmax(std::fabs(actual.x - expected.x),
                std::fmax(std::fabs(actual.y - expected.y), std::fabs(actual.z - expected.z)));
  // The bound is inclusive, so a tolerance of 0 can be passed to ask for equal components.
  if (d <= tolerance) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "(" << actual.x << ", " << actual.y << ", " << actual.z << ") is not (" << expected.x
         << ", " << expected.y << ", " << expected.z << ")";
}

// q and -q are the same turn.
inline ::testing::AssertionResult SameTurn(Quat actual, Quat expected, float tolerance = 1e-4f) {
  // One sign applies to all four components at once, so a quaternion with only some signs flipped
  // still fails. For (0, 0, 0, -1) against (0, 0, 0, 1), off(1) is 2 but off(-1) is 0, and the
  // turn is accepted.
  const auto off = [&](float sign) {
    return std::fmax(
        std::fmax(std::fabs(actual.x - sign * expected.x), std::fabs(actual.y - sign * expected.y)),
        std::fmax(std::fabs(actual.z - sign * expected.z),
                  std::fabs(actual.w - sign * expected.w)));
  };
  if (off(1) <= tolerance || off(-1) <= tolerance) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "(" << actual.x << ", " << actual.y << ", " << actual.z << ", " << actual.w
         << ") is not +-(" << expected.x << ", " << expected.y << ", " << expected.z << ", "
         << expected.w << ")";
}

}  // namespace test
}  // namespace quarvel
