/*
 * Turns the keys that a sampler's Locate picks into a value. Without a `from` key the caller's
 * fallback stands, and without a `to` key the one found is held. Between two keys, floats and
 * vectors are mixed component by component in Blend, while rotations go through Slerp or Squad as
 * whole quaternions.
 */
#include "track_eval.h"

namespace quarvel {
namespace {

enum LineType : std::int32_t { kNone = 0, kLinear = 1, kHermite = 2, kBezier = 3 };

// One component between two keys, by the forms of the header.
float Blend(std::int32_t lineType, float p0, float m0, float m1, float p1, float s) {
  switch (lineType) {
    case kLinear:
      return p0 + s * (p1 - p0);
    case kHermite: {
      const float s2 = s * s, s3 = s2 * s;
      const float h00 = 2 * s3 - 3 * s2 + 1, h10 = s3 - 2 * s2 + s;
      const float h01 = -2 * s3 + 3 * s2, h11 = s3 - s2;
      return h00 * p0 + h10 * m0 + h01 * p1 + h11 * m1;
    }
    // With p0 = m0 = 0, m1 = p1 = 1 and s = 0.5 this gives 0.375 + 0.125 = 0.5, while the Hermite
    // case gives 0.5 - 0.125 = 0.375: tangents are control points here, slopes there.
    case kBezier: {
      const float r = 1 - s;
      return r * r * r * p0 + 3 * r * r * s * m0 + 3 * r * s * s * m1 + s * s * s * p1;
    }
    default:
      return p0;
  }
}

template <std::size_t kWidth>
std::array<float, kWidth> BlendKeys(std::int32_t lineType,
                                    const TrackSpan<typename TrackSampler<kWidth>::Key>& span) {
  // A held key has no partner, so this must return before the loop reads `span.to`.
  if (span.to == nullptr) return span.from->value;
  std::array<float, kWidth> out;
  for (std::size_t i = 0; i < kWidth; ++i) {
    out[i] = Blend(lineType, span.from->value[i], span.from->outTan[i], span.to->inTan[i],
                   span.to->value[i], span.s);
  }
  return out;
}

Quat ToQuat(const std::array<float, 4>& v) { return {v[0], v[1], v[2], v[3]}; }

}  // namespace

float Evaluate(const FloatSampler& track, const Clock& clock, float fallback) {
  const auto span = track.Locate(clock);
  if (span.from == nullptr) return fallback;
  return BlendKeys<1>(track.lineType(), span)[0];
}

float EvaluateStepped(const FloatSampler& track, const Clock& clock, float fallback) {
  // Before the first key Locate puts that key in `from`, so the fallback shows only when no key
  // counts.
  const auto span = track.Locate(clock);
  return span.from != nullptr ? span.from->value[0] : fallback;
}

Vec3 Evaluate(const Vec3Sampler& track, const Clock& clock, Vec3 fallback) {
  const auto span = track.Locate(clock);
  if (span.from == nullptr) return fallback;
  const auto v = BlendKeys<3>(track.lineType(), span);
  return {v[0], v[1], v[2]};
}

Quat Evaluate(const QuatSampler& track, const Clock& clock, Quat fallback) {
  const auto span = track.Locate(clock);
  if (span.from == nullptr) return fallback;
  const Quat q0 = ToQuat(span.from->value);
  if (span.to == nullptr) return q0;
  const Quat q1 = ToQuat(span.to->value);
  switch (track.lineType()) {
    case kLinear:
      return Slerp(q0, q1, span.s);
    case kHermite:
    case kBezier:
      return Squad(q0, ToQuat(span.from->outTan), ToQuat(span.to->inTan), q1, span.s);
    default:
      return q0;
  }
}

}  // namespace quarvel
