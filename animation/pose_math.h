// The small float types of posing: Vec3, Quat and Mat4.
//
// Conventions: right-handed; column vectors, so a point p moves to M * p and
// A * B applies B first; a Mat4 keeps its 16 entries column after column
// (m[column * 4 + row]), the order OpenGL takes. A Quat is x, y, z, w with w
// the real part, the order the model stores. Every matrix built here is
// affine (its last row 0 0 0 1).
#pragma once

#include <cmath>
#include <cstddef>

namespace quarvel {

struct Vec3 {
  float x = 0, y = 0, z = 0;
};

inline Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec3 operator-(Vec3 a) { return {-a.x, -a.y, -a.z}; }
inline Vec3 operator*(Vec3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
inline Vec3 operator*(float s, Vec3 a) { return a * s; }
inline float Dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vec3 Cross(Vec3 a, Vec3 b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline float Length(Vec3 a) { return std::sqrt(Dot(a, a)); }
// A zero vector stays zero rather than becoming NaN.
inline Vec3 Normalized(Vec3 a) {
  const float length = Length(a);
  return length > 0 ? a * (1.0f / length) : a;
}

struct Quat {
  float x = 0, y = 0, z = 0, w = 1;
};

inline Quat operator+(Quat a, Quat b) { return {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w}; }
inline Quat operator*(Quat a, float s) { return {a.x * s, a.y * s, a.z * s, a.w * s}; }
inline Quat operator-(Quat a) { return {-a.x, -a.y, -a.z, -a.w}; }
inline float Dot(Quat a, Quat b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }
// The Hamilton product: a * b turns by b first, then by a.
inline Quat operator*(Quat a, Quat b) {
  return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
          a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
          a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w,
          a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}
// A turn of `radians` about the unit vector `axis`, counter-clockwise when
// the axis points at the viewer.
inline Quat AxisAngle(Vec3 axis, float radians) {
  const float s = std::sin(radians / 2);
  return {axis.x * s, axis.y * s, axis.z * s, std::cos(radians / 2)};
}

// Spherical interpolation from a (s = 0) to b (s = 1), always the shorter
// way: b is negated when the two lie more than 90 degrees apart in
// quaternion space. The inputs are taken as they are, never normalised, so
// the ends give back the stored values exactly; the angle is that between
// their directions, so keys of one length blend at that length. Inputs
// equal to single precision are blended linearly, where the sine ratio
// would be all rounding.
Quat Slerp(Quat a, Quat b, float s);

// The squad-style blend of the two sides: slerp(slerp(q0, q1, s),
// slerp(a, b, s), 2 s (1 - s)), each slerp the shorter way. At s = 0 and
// s = 1 it gives q0 and q1; between them it bends toward a and b.
Quat Squad(Quat q0, Quat a, Quat b, Quat q1, float s);

struct Mat4 {
  float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

  float& at(int row, int column) { return m[column * 4 + row]; }
  float at(int row, int column) const { return m[column * 4 + row]; }
  Vec3 Column(int column) const { return {m[column * 4], m[column * 4 + 1], m[column * 4 + 2]}; }
  void SetColumn(int column, Vec3 v) {
    m[column * 4] = v.x;
    m[column * 4 + 1] = v.y;
    m[column * 4 + 2] = v.z;
  }
  Vec3 TranslationPart() const { return Column(3); }

  static Mat4 Identity() { return {}; }
  static Mat4 Translation(Vec3 t) {
    Mat4 r;
    r.SetColumn(3, t);
    return r;
  }
  static Mat4 Scaling(Vec3 s) {
    Mat4 r;
    r.m[0] = s.x;
    r.m[5] = s.y;
    r.m[10] = s.z;
    return r;
  }
  // The usual matrix of a unit quaternion, applied to the stored values as
  // they are: a key a little off unit length gives a matrix a little off a
  // pure rotation, exactly as stored, rather than a normalised one.
  static Mat4 Rotation(Quat q);
};

Mat4 operator*(const Mat4& a, const Mat4& b);
inline Vec3 TransformPoint(const Mat4& a, Vec3 p) {
  const float* m = a.m;
  return {m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12],
          m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13],
          m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14]};
}
// The upper 3x3 alone: how a direction turns and stretches.
inline Vec3 TransformDirection(const Mat4& a, Vec3 d) {
  const float* m = a.m;
  return {m[0] * d.x + m[4] * d.y + m[8] * d.z, m[1] * d.x + m[5] * d.y + m[9] * d.z,
          m[2] * d.x + m[6] * d.y + m[10] * d.z};
}
bool IsFinite(const Mat4& a);

}  // namespace quarvel
