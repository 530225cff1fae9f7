// Where a camera puts a model on a picture, worked out apart from the
// program: a perspective projection of the model's triangles from an eye, a
// target, an up and a vertical field, rasterised by pixel centres. The
// view's and `render`'s tests compare what was drawn with it.
#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

namespace quarvel::test {

struct V3 {
  double x, y, z;
};
inline V3 operator-(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline V3 operator+(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline V3 operator*(V3 a, double s) { return {a.x * s, a.y * s, a.z * s}; }
inline double Dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline V3 Cross(V3 a, V3 b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline V3 Unit(V3 a) { return a * (1 / std::sqrt(Dot(a, a))); }

// Three right triangles meeting at the origin, one in each plane of the
// axes, of sides 60 (x), 40 (y) and 80 (z): seen along any axis the model
// is a right triangle with its right angle in one corner, so a view from
// the wrong side shows it mirrored. Each faces its positive axis (counter-
// clockwise seen from there), so a drawing that leaves out back faces
// shows all three from three-quarters in front.
inline const std::vector<V3> kCornerPoints = {{0, 0, 0}, {60, 0, 0}, {0, 40, 0}, {0, 0, 80}};
inline const std::vector<int> kCornerTriangles = {0, 1, 2, 0, 2, 3, 0, 3, 1};

// A camera as a test expects to see through it.
struct Eye {
  V3 position, target, up;
  double fieldOfView;  // vertical, radians
};

// The camera of a named view as the manual describes it: looking at the
// middle of the box around the corner model's vertices from `direction`,
// far enough back that the box's bounding sphere fits 45 degrees.
inline Eye NamedEye(V3 direction, V3 up) {
  constexpr double kPi = 3.14159265358979323846;
  const V3 centre{30, 20, 40};
  const double radius = std::sqrt(30.0 * 30 + 20 * 20 + 40 * 40);
  const double distance = radius / std::sin(45.0 / 2 * kPi / 180);
  return {centre + Unit(direction) * distance, centre, up, 45 * kPi / 180};
}

// Which pixels of a width x height picture the corner model covers seen
// by `eye`: pixel centres inside a projected triangle, rows from the top.
inline std::vector<bool> ExpectedMask(const Eye& eye, int width, int height) {
  const V3 back = Unit(eye.position - eye.target);
  const V3 right = Unit(Cross(eye.up, back));
  const V3 up = Cross(back, right);
  const double top = std::tan(eye.fieldOfView / 2);
  const double aspect = static_cast<double>(width) / height;
  std::vector<double> sx, sy;
  for (const V3& c : kCornerPoints) {
    const V3 d = c - eye.position;
    const double depth = -Dot(d, back);
    sx.push_back((Dot(d, right) / (depth * top * aspect) + 1) / 2 * width);
    sy.push_back((1 - Dot(d, up) / (depth * top)) / 2 * height);
  }
  std::vector<bool> mask(static_cast<std::size_t>(width) * height, false);
  for (std::size_t t = 0; t < kCornerTriangles.size(); t += 3) {
    const int a = kCornerTriangles[t], b = kCornerTriangles[t + 1], c = kCornerTriangles[t + 2];
    const auto edge = [&](int i, int j, double px, double py) {
      return (sx[j] - sx[i]) * (py - sy[i]) - (sy[j] - sy[i]) * (px - sx[i]);
    };
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const double px = x + 0.5, py = y + 0.5;
        const double e0 = edge(a, b, px, py), e1 = edge(b, c, px, py), e2 = edge(c, a, px, py);
        if ((e0 >= 0 && e1 >= 0 && e2 >= 0) || (e0 <= 0 && e1 <= 0 && e2 <= 0))
          mask[static_cast<std::size_t>(y) * width + x] = true;
      }
    }
  }
  return mask;
}

struct PixelBox {
  int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;  // inclusive
  int Area() const { return right < left ? 0 : (right - left + 1) * (bottom - top + 1); }
};

inline PixelBox BoxOf(const std::vector<bool>& mask, int width) {
  PixelBox b;
  for (std::size_t i = 0; i < mask.size(); ++i) {
    if (!mask[i]) continue;
    const int x = static_cast<int>(i % width), y = static_cast<int>(i / width);
    b.left = std::min(b.left, x), b.right = std::max(b.right, x);
    b.top = std::min(b.top, y), b.bottom = std::max(b.bottom, y);
  }
  return b;
}

// The intersection over the union, of two boxes and of two masks.
inline double Overlap(const PixelBox& a, const PixelBox& b) {
  const PixelBox i{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                   std::min(a.bottom, b.bottom)};
  const int both = i.right < i.left || i.bottom < i.top ? 0 : i.Area();
  const int either = a.Area() + b.Area() - both;
  return either == 0 ? 0 : static_cast<double>(both) / either;
}

inline double Overlap(const std::vector<bool>& a, const std::vector<bool>& b) {
  int both = 0, either = 0;
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
    both += a[i] && b[i];
    either += a[i] || b[i];
  }
  return either == 0 ? 0 : static_cast<double>(both) / either;
}

}  // namespace quarvel::test
