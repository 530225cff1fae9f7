#include "texture_placeholders.h"

#include <algorithm>
#include <cmath>

namespace quarvel {

namespace {

Image Solid(int side, Rgb colour) {
  Image image;
  image.width = image.height = side;
  image.rgba.resize(static_cast<std::size_t>(side) * side * 4);
  for (std::size_t i = 0; i < image.rgba.size(); i += 4) {
    image.rgba[i] = colour.r;
    image.rgba[i + 1] = colour.g;
    image.rgba[i + 2] = colour.b;
    image.rgba[i + 3] = 255;
  }
  return image;
}

}  // namespace

Image MissingTextureImage() {
  constexpr int kSide = 64, kSquare = 8;
  Image image = Solid(kSide, {0, 0, 0});
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x) {
      // Integer division gives the square's column and row: texel (8, 0) sums to 1 and stays
      // black, (8, 8) sums to 2 and turns magenta.
      if ((x / kSquare + y / kSquare) % 2 == 0) {
        std::uint8_t* p = image.rgba.data() + (static_cast<std::size_t>(y) * kSide + x) * 4;
        p[0] = 255;
        p[2] = 255;
      }
    }
  }
  return image;
}

Image TeamColourImage(Rgb colour) { return Solid(8, colour); }

Image TeamGlowImage(Rgb colour) {
  constexpr int kSide = 64;
  Image image = Solid(kSide, colour);
  const double centre = kSide / 2.0, radius = kSide / 2.0;
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x) {
      // Distance of the texel's centre from the image's centre, 0 to 1 at
      // the edge circle; a squared fall-off keeps the rim soft.
      const double d = std::hypot(x + 0.5 - centre, y + 0.5 - centre) / radius;
      // Without the clamp, corner texels (d about 1.39) would go negative and squaring would make
      // them visible again. Halfway out, d = 0.5 gives alpha 64.
      const double a = std::clamp(1.0 - d, 0.0, 1.0);
      image.rgba[(static_cast<std::size_t>(y) * kSide + x) * 4 + 3] =
          static_cast<std::uint8_t>(std::lround(255.0 * a * a));
    }
  }
  return image;
}

Image NeutralPlaceholderImage() { return Solid(8, {128, 128, 128}); }

Image ReplaceableTextureImage(int replaceableId, Rgb teamColour) {
  switch (replaceableId) {
    case 0:
      return MissingTextureImage();
    case 1:
      return TeamColourImage(teamColour);
    case 2:
      return TeamGlowImage(teamColour);
    default:
      return NeutralPlaceholderImage();
  }
}

}  // namespace quarvel
