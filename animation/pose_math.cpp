#include "pose_math.h"

#include <algorithm>
#include <iterator>

namespace quarvel {

Quat Slerp(Quat a, Quat b, float s) {
  float dot = Dot(a, b);
  if (dot < 0) {
    b = -b;
    dot = -dot;
  }
  // The angle between the two as turns, whatever their lengths: keys a
  // little off unit length can have a dot product past 1 though they lie
  // degrees apart.
  const float lengths = std::sqrt(Dot(a, a) * Dot(b, b));
  const float cosine = lengths > 0 ? dot / lengths : 1;
  float wa = 1 - s, wb = s;
  // Only keys equal to single precision blend linearly, where the sine
  // ratio is all rounding and the blend loses nothing. Further apart a
  // linear blend is shorter than either key, and as nothing normalises it
  // the matrix built from it pulls in whatever lies far from the pivot.
  if (1 - cosine > 1e-6f) {
    const float angle = std::acos(std::min(cosine, 1.0f));
    const float sine = std::sin(angle);
    wa = std::sin((1 - s) * angle) / sine;
    wb = std::sin(s * angle) / sine;
  }
  return a * wa + b * wb;
}

Quat Squad(Quat q0, Quat a, Quat b, Quat q1, float s) {
  return Slerp(Slerp(q0, q1, s), Slerp(a, b, s), 2 * s * (1 - s));
}

Mat4 Mat4::Rotation(Quat q) {
  const float x2 = q.x + q.x, y2 = q.y + q.y, z2 = q.z + q.z;
  const float xx = q.x * x2, yy = q.y * y2, zz = q.z * z2;
  const float xy = q.x * y2, xz = q.x * z2, yz = q.y * z2;
  const float wx = q.w * x2, wy = q.w * y2, wz = q.w * z2;
  Mat4 r;
  r.at(0, 0) = 1 - (yy + zz);
  r.at(0, 1) = xy - wz;
  r.at(0, 2) = xz + wy;
  r.at(1, 0) = xy + wz;
  r.at(1, 1) = 1 - (xx + zz);
  r.at(1, 2) = yz - wx;
  r.at(2, 0) = xz - wy;
  r.at(2, 1) = yz + wx;
  r.at(2, 2) = 1 - (xx + yy);
  return r;
}

Mat4 operator*(const Mat4& a, const Mat4& b) {
  Mat4 r;
  for (int c = 0; c < 4; ++c) {
    for (int row = 0; row < 4; ++row) {
      r.m[c * 4 + row] = a.m[row] * b.m[c * 4] + a.m[4 + row] * b.m[c * 4 + 1] +
                         a.m[8 + row] * b.m[c * 4 + 2] + a.m[12 + row] * b.m[c * 4 + 3];
    }
  }
  return r;
}

bool IsFinite(const Mat4& a) {
  return std::all_of(std::begin(a.m), std::end(a.m), [](float v) { return std::isfinite(v); });
}

}  // namespace quarvel
