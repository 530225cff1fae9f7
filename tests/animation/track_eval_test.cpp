// Track values at a time: each interpolation kind, the sequence interval,
// duplicate and unsorted keys, global sequences, stepped tracks.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "animation_fixtures.h"
#include "track_eval.h"

namespace quarvel::test {
namespace {

constexpr float kFallback = 42;  // no case's keys hold it

Clock At(std::int32_t start, std::int32_t end, std::int32_t time) {
  return {start, end, time, 0, {}};
}

struct FloatCase {
  const char* what;
  std::int32_t lineType;
  std::vector<FKey> keys;
  std::int32_t start, end, time;
  float expected;
};

// The tangents that must not be used (key 0's in, key 1's out) are 1000, so
// taking the wrong one shows.
const std::vector<FKey> kCurve = {{0, 0, 1000, 8}, {10, 10, 4, 1000}};
const std::vector<FKey> kShortCurve = {{0, 0, 1000, 8}, {8, 10, 4, 1000}};

const FloatCase kFloatCases[] = {
    {"none holds the earlier key", 0, {{0, 0}, {10, 10}}, 0, 100, 5, 0},
    {"none reaches the later key on its frame", 0, {{0, 0}, {10, 10}}, 0, 100, 10, 10},
    {"linear at 0.3", 1, {{0, 0}, {10, 10}}, 0, 100, 3, 3},
    // -4 + (25 / 100) * 8
    {"linear between frames 100 and 200", 1, {{100, -4}, {200, 4}}, 0, 300, 125, -2},
    // s = 0.5: h00 = h01 = 0.5, h10 = 0.125, h11 = -0.125:
    // 0.5 * 0 + 0.125 * 8 + 0.5 * 10 - 0.125 * 4 = 5.5
    {"Hermite midpoint", 2, kCurve, 0, 100, 5, 5.5f},
    // s = 0.25: h00 = 0.84375, h10 = 0.140625, h01 = 0.15625, h11 = -0.046875:
    // 0.140625 * 8 + 0.15625 * 10 - 0.046875 * 4 = 1.125 + 1.5625 - 0.1875 = 2.5
    {"Hermite at a quarter", 2, kShortCurve, 0, 100, 2, 2.5f},
    // s = 0.5: (0 + 3 * 8 + 3 * 4 + 10) / 8 = 5.75
    {"Bezier midpoint", 3, kCurve, 0, 100, 5, 5.75f},
    // s = 0.25: 0.421875 * 0 + 0.421875 * 8 + 0.140625 * 4 + 0.015625 * 10 = 4.09375
    {"Bezier at a quarter", 3, kShortCurve, 0, 100, 2, 4.09375f},
    {"Hermite on the first key's frame", 2, kCurve, 0, 100, 0, 0},
    {"Bezier after the last key", 3, kCurve, 0, 100, 60, 10},
    {"an unknown kind holds each key", 7, kCurve, 0, 100, 5, 0},
    // Frames 0 and 300 lie outside [100, 200]: 1 + 0.5 * (2 - 1)
    {"keys outside the interval are passed over", 1, {{0, 100}, {100, 1}, {200, 2}, {300, 300}},
     100, 200, 150, 1.5f},
    {"the one key inside the interval, before it", 1,
     {{0, 100}, {100, 1}, {200, 2}, {300, 300}}, 150, 250, 160, 2},
    {"the one key inside the interval, after it", 1, {{0, 100}, {100, 1}, {200, 2}, {300, 300}},
     150, 250, 240, 2},
    {"no key inside the interval", 1, {{0, 100}, {100, 1}, {200, 2}, {300, 300}}, 120, 180, 150,
     kFallback},
    {"before the first key the first holds", 1, {{110, 1}, {190, 3}}, 100, 200, 100, 1},
    {"after the last key the last holds", 1, {{110, 1}, {190, 3}}, 100, 200, 200, 3},
    {"one key holds before", 1, {{50, 7}}, 0, 100, 0, 7},
    {"one key holds after", 1, {{50, 7}}, 0, 100, 100, 7},
    {"no key", 1, {}, 0, 100, 50, kFallback},
    // Frame 10 holds 5 then 7: 7 counts, 5 is never seen.
    {"two keys on a frame: the later, on it", 1, {{0, 0}, {10, 5}, {10, 7}, {20, 9}}, 0, 30, 10,
     7},
    {"two keys on a frame: the later, after it", 1, {{0, 0}, {10, 5}, {10, 7}, {20, 9}}, 0, 30,
     15, 8},  // 7 + 0.5 * 2
    {"two keys on a frame: the later, before it", 1, {{0, 0}, {10, 5}, {10, 7}, {20, 9}}, 0, 30,
     5, 3.5f},  // 0 + 0.5 * 7
    {"two keys on the first frame, held before", 1, {{10, 1}, {10, 3}, {20, 5}}, 0, 30, 0, 3},
    {"two keys on the first frame, blended after", 1, {{10, 1}, {10, 3}, {20, 5}}, 0, 30, 15,
     4},  // 3 + 0.5 * 2
    {"two keys on the last frame, held after", 1, {{0, 1}, {10, 3}, {10, 5}}, 0, 30, 20, 5},
    {"two keys on the last frame, blended before", 1, {{0, 1}, {10, 3}, {10, 5}}, 0, 30, 5,
     3},  // 1 + 0.5 * 4
    // In frame order 0, 10, 20: 1 + 0.5 * 1
    {"unsorted keys in frame order", 1, {{20, 2}, {0, 0}, {10, 1}}, 0, 30, 15, 1.5f},
    {"unsorted keys, before the earliest", 1, {{20, 2}, {15, 0}, {10, 1}}, 0, 30, 3, 1},
    // Frame 10 holds 7 then 5 in the file: 5 counts; 5 + 0.5 * (9 - 5)
    {"unsorted keys on one frame: the later in the file", 1, {{30, 9}, {10, 7}, {0, 0}, {10, 5}},
     0, 40, 20, 7},
    {"unsorted keys outside the interval", 1, {{300, 50}, {150, 4}, {0, 80}, {100, 2}}, 100, 200,
     125, 3},  // 2 + 0.5 * (4 - 2)
};

TEST(EvaluateFloat, CaseTable) {
  for (const FloatCase& c : kFloatCases) {
    SCOPED_TRACE(c.what);
    const FloatTrack track = MakeFloatTrack(c.lineType, c.keys);
    EXPECT_NEAR(Evaluate(FloatSampler(&track), At(c.start, c.end, c.time), kFallback), c.expected,
                1e-5f);
  }
}

TEST(EvaluateFloat, SamplerKnowsUnsortedKeys) {
  const FloatTrack sorted = MakeFloatTrack(1, {{0, 0}, {10, 1}, {10, 2}, {20, 3}});
  const FloatTrack unsorted = MakeFloatTrack(1, {{0, 0}, {20, 3}, {10, 1}});
  EXPECT_TRUE(FloatSampler(&sorted).sorted());
  EXPECT_FALSE(FloatSampler(&unsorted).sorted());
  EXPECT_EQ(Evaluate(FloatSampler(), At(0, 100, 50), kFallback), kFallback);
}

// The binary search over sorted keys and the scan over unsorted ones must
// choose the same keys: random unsorted tracks, duplicates included, give
// exactly what a stable sort of them gives, at every frame and every kind.
TEST(EvaluateFloat, UnsortedKeysGiveWhatTheirSortedCopyGives) {
  std::mt19937 random(20240611);
  std::uniform_int_distribution<int> frame(0, 40), kind(0, 3), count(1, 9);
  std::uniform_real_distribution<float> value(-50, 50);
  for (int round = 0; round < 200; ++round) {
    std::vector<FKey> keys;
    for (int k = count(random); k > 0; --k) {
      keys.push_back({frame(random), value(random), value(random), value(random)});
    }
    const std::int32_t lineType = kind(random);
    std::vector<FKey> sortedKeys = keys;
    std::stable_sort(sortedKeys.begin(), sortedKeys.end(),
                     [](const FKey& a, const FKey& b) { return a.time < b.time; });
    const FloatTrack unsorted = MakeFloatTrack(lineType, keys);
    const FloatTrack sorted = MakeFloatTrack(lineType, sortedKeys);
    const FloatSampler a(&unsorted), b(&sorted);
    ASSERT_TRUE(b.sorted());
    for (std::int32_t start : {0, 5, 20}) {
      for (std::int32_t t = start; t <= 35; ++t) {
        const Clock clock = At(start, 35, t);
        ASSERT_EQ(Evaluate(a, clock, kFallback), Evaluate(b, clock, kFallback))
            << "round " << round << ", interval from " << start << ", frame " << t;
      }
    }
  }
}

TEST(EvaluateVec3, EachComponentByItsKind) {
  struct Case {
    const char* what;
    std::int32_t lineType;
    Vec3 expected;
  };
  // x: p0 0, out 8, in 4, p1 10 (as for the floats); y: all 2; z: p0 0,
  // out -4, in -4, p1 4. Key 0's in and key 1's out are 1000.
  const std::vector<VKey> keys = {{0, {0, 2, 0}, {1000, 1000, 1000}, {8, 2, -4}},
                                  {10, {10, 2, 4}, {4, 2, -4}, {1000, 1000, 1000}}};
  const Case cases[] = {
      {"none", 0, {0, 2, 0}},
      {"linear", 1, {5, 2, 2}},
      // z: 0.125 * -4 + 0.5 * 4 - 0.125 * -4 = 2; y: (h00 + h01) * 2 + (h10 + h11) * 2 = 2
      {"Hermite", 2, {5.5f, 2, 2}},
      // z: (0 + 3 * -4 + 3 * -4 + 4) / 8 = -2.5; y: 2 * (1 + 3 + 3 + 1) / 8 = 2
      {"Bezier", 3, {5.75f, 2, -2.5f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Vec3Track track = MakeVec3Track(c.lineType, keys);
    EXPECT_TRUE(Near(Evaluate(Vec3Sampler(&track), At(0, 10, 5), Vec3{}), c.expected, 1e-5f));
  }
}

TEST(EvaluateVec3, DefaultsWithoutKeys) {
  const Vec3Track empty = MakeVec3Track(1, {});
  const Vec3Track outside = MakeVec3Track(1, {{500, {3, 3, 3}}});
  for (const Vec3Track* track : {&empty, &outside}) {
    const Vec3Sampler s(track);
    EXPECT_TRUE(Near(EvaluateTranslation(s, At(0, 100, 50)), {0, 0, 0}));
    EXPECT_TRUE(Near(EvaluateScaling(s, At(0, 100, 50)), {1, 1, 1}));
    EXPECT_TRUE(Near(EvaluateColour(s, At(0, 100, 50)), {1, 1, 1}));
  }
  EXPECT_TRUE(SameTurn(EvaluateRotation(QuatSampler(), At(0, 100, 50)), {0, 0, 0, 1}));
}

TEST(EvaluateQuat, CaseTable) {
  struct Case {
    const char* what;
    std::int32_t lineType;
    std::vector<QKey> keys;
    std::int32_t time;
    Quat expected;
  };
  const Quat id{0, 0, 0, 1};
  const Quat junk = RotX(90);  // on the tangents that must not be used
  const Case cases[] = {
      {"none holds the earlier key", 0, {{0, RotZ(90)}, {10, id}}, 5, RotZ(90)},
      // A quarter of the way from 0 to 90 degrees about z.
      {"slerp at a quarter", 1, {{0, id}, {8, RotZ(90)}}, 2, RotZ(22.5f)},
      // +170 and -170 degrees about z are 20 degrees apart the short way, through
      // 180; their quaternions (0 0 .996 .087) and (0 0 -.996 .087) have a
      // negative dot product. Halfway the short way is 180 degrees: (0 0 1 0);
      // the long way would give 0 degrees.
      {"slerp at 0.5 the short way across the sign flip", 1, {{0, RotZ(170)}, {10, RotZ(-170)}},
       5, {0, 0, 1, 0}},
      // slerp(q0, q1, .5) = 45 degrees; slerp(a, b, .5) = identity (a is -1,
      // the same turn: the short way); then halfway from 45 toward 0 degrees,
      // again the short way: 22.5 degrees.
      {"Hermite (squad) midpoint", 2,
       {{0, id, junk, {0, 0, 0, -1}}, {10, RotZ(90), id, junk}}, 5, RotZ(22.5f)},
      {"Bezier (squad) midpoint", 3, {{0, id, junk, {0, 0, 0, -1}}, {10, RotZ(90), id, junk}}, 5,
       RotZ(22.5f)},
      // Keys at rest, tangents at 90 degrees: halfway bends to
      // slerp(identity, 90 degrees, 2 * .5 * .5) = 45 degrees.
      {"squad bends toward the tangents", 2, {{0, id, junk, RotZ(90)}, {10, id, RotZ(90), junk}},
       5, RotZ(45)},
      // s = .25: slerp(q0, q1, .25) = 22.5 degrees, slerp(a, b, .25) = identity,
      // blended by 2 * .25 * .75 = .375: 22.5 * (1 - .375) = 14.0625 degrees.
      {"squad at a quarter", 3, {{0, id, junk, id}, {8, RotZ(90), id, junk}}, 2, RotZ(14.0625f)},
      {"squad on the first key's frame", 2, {{0, id, junk, RotZ(90)}, {10, id, RotZ(90), junk}},
       0, id},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const QuatTrack track = MakeQuatTrack(c.lineType, c.keys);
    EXPECT_TRUE(SameTurn(Evaluate(QuatSampler(&track), At(0, 100, c.time), Quat{}), c.expected));
  }
}

TEST(EvaluateQuat, KeysOffUnitLengthAreNotNormalised) {
  // One key held, and a blend of two equal keys: both exactly as stored.
  const QuatTrack one = MakeQuatTrack(1, {{0, {0, 0, 0.8f, 0.8f}}});
  const QuatTrack two = MakeQuatTrack(1, {{0, {0, 0, 0.8f, 0.8f}}, {10, {0, 0, 0.8f, 0.8f}}});
  for (const QuatTrack* track : {&one, &two}) {
    const Quat q = EvaluateRotation(QuatSampler(track), At(0, 10, 5));
    EXPECT_EQ(q.z, 0.8f);
    EXPECT_EQ(q.w, 0.8f);
  }
  // Keys a little short, as a real file stores a quarter turn held still:
  // (0 0 .7031 .7031), then the same turn negated. Their own dot product is
  // .98877, but they are one turn, and every frame between them is that
  // key, not a blend that grows the turn's matrix.
  const QuatTrack still = MakeQuatTrack(
      1, {{0, {0, 0, 0.7031f, 0.7031f}}, {10, {0, 0, 0.7031f, 0.7031f}},
          {20, {0, 0, -0.7031f, -0.7031f}}});
  for (const std::int32_t time : {3, 5, 15}) {
    const Quat q = EvaluateRotation(QuatSampler(&still), At(0, 20, time));
    EXPECT_NEAR(std::fabs(q.z), 0.7031f, 1e-7f) << "frame " << time;
    EXPECT_NEAR(std::fabs(q.w), 0.7031f, 1e-7f) << "frame " << time;
  }
  // Slerp between (0 0 0 1.02) and 90 degrees about z at 0.5: the stored
  // length carries into the blend instead of being scaled away. The angle
  // is the directions' one, acos(.70711) = pi / 4, the weights sin(pi / 8)
  // / sin(pi / 4) = .38268 / .70711 = .54120 each: w = .54120 * (1.02 +
  // .70711) = .93470, z = .54120 * .70711 = .38268.
  const QuatTrack longer = MakeQuatTrack(1, {{0, {0, 0, 0, 1.02f}}, {10, RotZ(90)}});
  const Quat q = EvaluateRotation(QuatSampler(&longer), At(0, 10, 5));
  EXPECT_NEAR(q.w, 0.93470f, 2e-5f);
  EXPECT_NEAR(q.z, 0.38268f, 2e-5f);
}

// Keys a few degrees apart on a large turn, as a limb swinging slowly: the
// blend must stay a whole turn, or the matrix built from it (never
// normalised) shrinks what lies far from the pivot.
TEST(EvaluateQuat, KeysCloseTogetherBlendAsAWholeTurn) {
  struct Case {
    const char* what;
    float from, to;  // degrees about the axis
    float length;    // of both keys
  };
  // The axis (1 2 2) / 3; halfway is the mean angle, at the keys' length.
  const Vec3 axis{1.0f / 3, 2.0f / 3, 2.0f / 3};
  const Case cases[] = {
      {"2 degrees apart", 119, 121, 1},
      {"a tenth of a degree apart", 89.95f, 90.05f, 1},
      // The keys' own dot product, 1.002^2 cos(1 degree) = 1.0038, passes 1:
      // only the directions say how far apart they are.
      {"2 degrees apart, keys a little long", 119, 121, 1.002f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const QuatTrack track = MakeQuatTrack(
        1, {{0, AxisAngle(axis, Radians(c.from)) * c.length},
            {10, AxisAngle(axis, Radians(c.to)) * c.length}});
    const Quat q = EvaluateRotation(QuatSampler(&track), At(0, 10, 5));
    EXPECT_NEAR(std::sqrt(Dot(q, q)), c.length, 2e-6f);
    const float half = Radians((c.from + c.to) / 2);
    // A point 1000 units from the pivot, across the axis: (2 -2 1) * 1000 / 3
    // turned by the mean angle about the axis (Rodrigues: p cos + (axis x p)
    // sin, as p is across the axis), in double.
    const double a = static_cast<double>(half), k = 1000.0 / 3;
    const double px = 2 * k, py = -2 * k, pz = k;
    const double cx = (2 * pz - 2 * py) / 3, cy = (2 * px - pz) / 3, cz = (py - 2 * px) / 3;
    const Vec3 expected{static_cast<float>(px * std::cos(a) + cx * std::sin(a)),
                        static_cast<float>(py * std::cos(a) + cy * std::sin(a)),
                        static_cast<float>(pz * std::cos(a) + cz * std::sin(a))};
    // Brought to unit length by the keys' own length, the blend turns the
    // point exactly where the mean angle puts it.
    const Quat unit = q * (1 / c.length);
    EXPECT_TRUE(Near(TransformPoint(Mat4::Rotation(unit), {static_cast<float>(px),
                                                           static_cast<float>(py),
                                                           static_cast<float>(pz)}),
                     expected, 2e-3f));
    const Mat4 m = Mat4::Rotation(q);
    if (c.length == 1) {
      for (int column = 0; column < 3; ++column)
        EXPECT_NEAR(Length(m.Column(column)), 1, 2e-6f) << "column " << column;
      EXPECT_NEAR(Dot(m.Column(0), m.Column(1)), 0, 2e-6f);
    }
  }
}

TEST(EvaluateGlobal, RunsOnItsOwnClock) {
  struct Case {
    const char* what;
    std::vector<FKey> keys;
    std::int32_t globalSeqId;
    std::vector<std::int32_t> durations;
    Clock clock;  // its durations are set from the case
    float expected;
  };
  const std::vector<FKey> ramp = {{0, 0}, {100, 10}};
  // The sequence plays frames 1000 to 2000: were the keys taken from there,
  // there would be none.
  const Case cases[] = {
      {"the global time modulo the duration", ramp, 0, {100}, {1000, 2000, 1500, 250, {}}, 5},
      {"a negative global time wraps forward", ramp, 0, {100}, {1000, 2000, 1500, -30, {}}, 7},
      {"the second global sequence", ramp, 1, {7, 100}, {1000, 2000, 1500, 310, {}}, 1},
      {"a duration of 0 holds frame 0", {{0, 3}, {50, 9}}, 0, {0},
       {1000, 2000, 1500, 77, {}}, 3},
      {"a duration of 0 with no key on frame 0", {{10, 4}}, 0, {0}, {0, 100, 50, 77, {}},
       kFallback},
      // Frame 150 lies past the duration 120: after the key on 100 it holds 10
      // (with 150 counted it would be 10 + 0.2 * 89 = 27.8).
      {"keys past the duration are passed over", {{0, 0}, {100, 10}, {150, 99}}, 0, {120},
       {0, 1000, 500, 110, {}}, 10},
      // An id past the list plays on the sequence: frame 50 of [0, 100].
      {"an id past the list is no global sequence", ramp, 5, {100}, {0, 100, 50, 0, {}}, 5},
      {"-1 is no global sequence", ramp, -1, {100}, {0, 100, 30, 0, {}}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const FloatTrack track = MakeFloatTrack(1, c.keys, c.globalSeqId);
    Clock clock = c.clock;
    clock.globalDurations = c.durations;
    EXPECT_NEAR(Evaluate(FloatSampler(&track), clock, kFallback), c.expected, 1e-5f);
  }
}

TEST(EvaluateGlobal, SequenceClockCountsFromTheSequenceStart) {
  const std::vector<std::int32_t> durations = {100};
  const Clock clock = SequenceClock(1000, 2000, 30, durations);
  EXPECT_EQ(clock.time, 1030);
  EXPECT_EQ(clock.globalTime, 30);
  // Frame 30 of the global ramp 0..10 over 100 frames.
  const FloatTrack global = MakeFloatTrack(1, {{0, 0}, {100, 10}}, 0);
  EXPECT_NEAR(Evaluate(FloatSampler(&global), clock, kFallback), 3, 1e-5f);
}

TEST(EvaluateStepped, VisibilityNeverBlendsAlphaDoes) {
  struct Case {
    const char* what;
    std::int32_t lineType;
    std::int32_t time;
    float visibility;
    float alpha;
  };
  // Keys 1 at 0 and 0 at 10 (tangents 5 and -5). Visibility steps whatever
  // the kind: 1 until frame 10. Alpha follows the kind, s = t / 10:
  //   linear 1 - s; at 5: 0.5
  //   Hermite h00 + 5 h10 - 5 h11 at s = 0.9: h00 = 2(.729) - 3(.81) + 1 =
  //     0.028, h10 = .729 - 1.62 + .9 = 0.009, h11 = .729 - .81 = -0.081:
  //     0.028 + 0.045 + 0.405 = 0.478
  //   Bezier (1-s)^3 + 3(1-s)^2 s 5 + 3(1-s) s^2 (-5) at s = 0.5:
  //     0.125 + 1.875 - 1.875 = 0.125
  const Case cases[] = {
      {"linear, between", 1, 5, 1, 0.5f},
      {"linear, on the key", 1, 10, 0, 0},
      {"Hermite, just before", 2, 9, 1, 0.478f},
      {"Bezier, between", 3, 5, 1, 0.125f},
      {"Bezier, after", 3, 15, 0, 0},
      {"none, between", 0, 5, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const FloatTrack track = MakeFloatTrack(c.lineType, {{0, 1, 5, 5}, {10, 0, -5, -5}});
    EXPECT_EQ(EvaluateVisibility(FloatSampler(&track), At(0, 20, c.time)), c.visibility);
    EXPECT_NEAR(EvaluateAlpha(FloatSampler(&track), At(0, 20, c.time)), c.alpha, 1e-5f);
  }
  EXPECT_EQ(EvaluateVisibility(FloatSampler(), At(0, 20, 5)), 1);
  EXPECT_EQ(EvaluateAlpha(FloatSampler(), At(0, 20, 5)), 1);
  EXPECT_EQ(EvaluateAlpha(FloatSampler(), At(0, 20, 5), 0.25f), 0.25f);
}

}  // namespace
}  // namespace quarvel::test
