// The value of a keyed track at a time.
//
// A track plays inside an interval of frames: the playing sequence's
// [start, end], or, for a track with a global sequence, [0, duration] on that
// global sequence's own clock. Only keys whose frame lies in the interval
// count; with none the caller's default stands, one is held everywhere, and
// before the first or after the last the nearest one is held. Of keys on one
// frame the one later in the file counts, the others are passed over.
//
// Between two keys (key 0 at frame f0, key 1 at frame f1, s = (t - f0) /
// (f1 - f0) in [0, 1)), by the track's interpolation:
//   0 none      key 0's value
//   1 linear    p0 + s (p1 - p0); rotations by Slerp, the shorter way
//   2 Hermite   per component p(s) = h00 p0 + h10 m0 + h01 p1 + h11 m1 with
//               h00 = 2s^3 - 3s^2 + 1, h10 = s^3 - 2s^2 + s,
//               h01 = -2s^3 + 3s^2, h11 = s^3 - s^2,
//               m0 = key 0's out-tangent, m1 = key 1's in-tangent, taken as
//               they are (per unit of s, not per frame)
//   3 Bezier    per component the cubic with control points p0, key 0's
//               out-tangent c0, key 1's in-tangent c1, p1:
//               (1-s)^3 p0 + 3(1-s)^2 s c0 + 3(1-s) s^2 c1 + s^3 p1
//   2 and 3 on rotations: Squad(q0, key 0's out-tangent, key 1's in-tangent,
//               q1, s); the tangents are quaternions there
//   any other   as 0: an unknown kind holds each key rather than invent a curve
// Rotations are never normalised, neither the keys nor the blend: keys are
// a little off unit length and the matrix is built from them as stored.
//
// Keys are expected in frame order, and nearly always are. A sampler checks
// that once: sorted keys are found by binary search; unsorted ones by a
// scan over them all that picks the same keys a sorted copy would (frame
// order, file order among equal frames), so the result never depends on
// which path ran and nothing is allocated.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

#include "nodes/keyed_track.h"
#include "pose_math.h"

namespace quarvel {

struct Clock {
  std::int32_t start = 0;  // the playing sequence's first frame
  std::int32_t end = 0;    // and its last, both included
  std::int32_t time = 0;   // the frame shown, normally inside [start, end]
  // The frames since playing began, which global sequences run on whatever
  // sequence plays: a viewer counts it on, a still pose gives it the time
  // from the sequence's start.
  std::int64_t globalTime = 0;
  // The global sequence durations (GLBS), indexed by a track's globalSeqId.
  std::span<const std::int32_t> globalDurations;
};

// `offset` frames into the sequence [start, end], global sequences having
// run for as long.
inline Clock SequenceClock(std::int32_t start, std::int32_t end, std::int32_t offset,
                           std::span<const std::int32_t> globalDurations = {}) {
  return {start, end, static_cast<std::int32_t>(std::int64_t{start} + offset), offset,
          globalDurations};
}

// Where a clock's time falls in a track: no key (from == nullptr), one key
// held (to == nullptr), or s of the way from `from` to `to`.
template <typename Key>
struct TrackSpan {
  const Key* from = nullptr;
  const Key* to = nullptr;
  float s = 0;
};

// A track with its key order checked once. It points at the track, which
// must outlive it; a sampler without a track has no keys.
template <std::size_t kWidth>
class TrackSampler {
 public:
  using Track = KeyedTrack<kWidth>;
  using Key = typename Track::Key;

  TrackSampler() = default;
  explicit TrackSampler(const Track* track) : track_(track) {
    if (track_ != nullptr) {
      sorted_ = std::is_sorted(track_->keys.begin(), track_->keys.end(),
                               [](const Key& a, const Key& b) { return a.time < b.time; });
    }
  }

  const Track* track() const { return track_; }
  bool sorted() const { return sorted_; }
  std::int32_t lineType() const { return track_ != nullptr ? track_->lineType : 0; }

  TrackSpan<Key> Locate(const Clock& clock) const;

 private:
  const Track* track_ = nullptr;
  bool sorted_ = true;
};

using FloatSampler = TrackSampler<1>;
using Vec3Sampler = TrackSampler<3>;
using QuatSampler = TrackSampler<4>;

// Interpolated by the track's own kind.
float Evaluate(const FloatSampler& track, const Clock& clock, float fallback);
Vec3 Evaluate(const Vec3Sampler& track, const Clock& clock, Vec3 fallback);
Quat Evaluate(const QuatSampler& track, const Clock& clock, Quat fallback);
// Always as kind 0, whatever kind the track stores.
float EvaluateStepped(const FloatSampler& track, const Clock& clock, float fallback);

// The tracks by what they animate, each with its default.
inline Vec3 EvaluateTranslation(const Vec3Sampler& t, const Clock& c) { return Evaluate(t, c, {}); }
inline Quat EvaluateRotation(const QuatSampler& t, const Clock& c) {
  return Evaluate(t, c, Quat{});
}
inline Vec3 EvaluateScaling(const Vec3Sampler& t, const Clock& c) {
  return Evaluate(t, c, Vec3{1, 1, 1});
}
inline Vec3 EvaluateColour(const Vec3Sampler& t, const Clock& c) {
  return Evaluate(t, c, Vec3{1, 1, 1});
}
// Visibility switches from key to key whatever kind the track names: its
// keys are 0 and 1, meant as switches, and a blend would show half-drawn
// nodes the model never meant.
inline float EvaluateVisibility(const FloatSampler& t, const Clock& c) {
  return EvaluateStepped(t, c, 1);
}
// Alpha fades by the track's kind, like any other value.
inline float EvaluateAlpha(const FloatSampler& t, const Clock& c, float fallback = 1) {
  return Evaluate(t, c, fallback);
}

// ---------------------------------------------------------------------------

namespace track_detail {

struct Window {
  std::int32_t first, last;  // the frames whose keys count, both included
  std::int32_t time;
};

// A valid global sequence replaces the sequence's interval by [0, duration]
// and the time by the global time modulo the duration; a duration of 0 (or
// a negative one) holds it at frame 0. An id outside the list is no global
// sequence at all.
inline Window WindowFor(std::int32_t globalSeqId, const Clock& clock) {
  if (globalSeqId < 0 || static_cast<std::size_t>(globalSeqId) >= clock.globalDurations.size()) {
    return {clock.start, clock.end, clock.time};
  }
  const std::int32_t duration = clock.globalDurations[static_cast<std::size_t>(globalSeqId)];
  if (duration <= 0) return {0, 0, 0};
  std::int64_t t = clock.globalTime % duration;
  if (t < 0) t += duration;
  return {0, duration, static_cast<std::int32_t>(t)};
}

inline float Fraction(std::int32_t from, std::int32_t to, std::int32_t t) {
  return static_cast<float>(static_cast<double>(std::int64_t{t} - from) /
                            static_cast<double>(std::int64_t{to} - from));
}

}  // namespace track_detail

template <std::size_t kWidth>
TrackSpan<typename TrackSampler<kWidth>::Key> TrackSampler<kWidth>::Locate(
    const Clock& clock) const {
  TrackSpan<Key> span;
  if (track_ == nullptr || track_->keys.empty()) return span;
  const track_detail::Window w = track_detail::WindowFor(track_->globalSeqId, clock);
  if (w.first > w.last) return span;
  const Key* const begin = track_->keys.data();
  const Key* const end = begin + track_->keys.size();

  if (sorted_) {
    const auto byTime = [](const Key& k, std::int32_t t) { return k.time < t; };
    const auto timeBefore = [](std::int32_t t, const Key& k) { return t < k.time; };
    const Key* lo = std::lower_bound(begin, end, w.first, byTime);
    const Key* hi = std::upper_bound(lo, end, w.last, timeBefore);
    if (lo == hi) return span;
    const Key* next = std::upper_bound(lo, hi, w.time, timeBefore);  // first key after t
    // The last of a run of keys on one frame.
    const auto lastOnFrame = [hi](const Key* k) {
      while (k + 1 < hi && k[1].time == k->time) ++k;
      return k;
    };
    if (next == lo) {
      span.from = lastOnFrame(lo);
    } else if (next == hi) {
      span.from = hi - 1;
    } else {
      span.from = next - 1;
      span.to = lastOnFrame(next);
      span.s = track_detail::Fraction(span.from->time, span.to->time, w.time);
    }
    return span;
  }

  // Unsorted: the same choice, made over every key. `>=` / `<=` let a later
  // key on the same frame take the place of an earlier one.
  const Key* first = nullptr;  // the earliest key in the window
  const Key* prev = nullptr;   // the latest key at or before t
  const Key* next = nullptr;   // the earliest key after t
  for (const Key* k = begin; k != end; ++k) {
    if (k->time < w.first || k->time > w.last) continue;
    if (first == nullptr || k->time <= first->time) first = k;
    if (k->time <= w.time) {
      if (prev == nullptr || k->time >= prev->time) prev = k;
    } else if (next == nullptr || k->time <= next->time) {
      next = k;
    }
  }
  if (first == nullptr) return span;
  if (prev == nullptr) {
    span.from = first;
  } else if (next == nullptr) {
    span.from = prev;
  } else {
    span.from = prev;
    span.to = next;
    span.s = track_detail::Fraction(prev->time, next->time, w.time);
  }
  return span;
}

}  // namespace quarvel
