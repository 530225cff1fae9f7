// Decoded pixels: what every texture decoder produces and every placeholder
// is made of.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quarvel {

// No side of a texture may exceed this; larger sides are damage (the game
// never loads them), and the limit keeps one image below 256 MiB.
constexpr int kMaxTextureSide = 8192;

// 8-bit RGBA, rows from top to bottom, no padding: rgba.size() is
// width * height * 4.
struct Image {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;

  bool Empty() const { return width <= 0 || height <= 0; }
  // The four bytes of the pixel at column x, row y (no bounds check).
  const std::uint8_t* Pixel(int x, int y) const {
    return rgba.data() + (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                          static_cast<std::size_t>(x)) *
                             4;
  }
};

// The bytes of a width x height RGBA image, counted in 64 bits, or nothing
// when a side is 0 or above kMaxTextureSide.
std::optional<std::uint64_t> ImageBytes(std::uint64_t width, std::uint64_t height);

// Sizes `out` for width x height pixels (all zero) after ImageBytes allowed
// it; otherwise says why in `error` and leaves `out` empty.
bool AllocateImage(std::uint64_t width, std::uint64_t height, Image& out, std::string& error);

// The deflate level of the PNGs written: fast, for files a few per cent
// larger than zlib's default level gives.
constexpr int kPngDeflateLevel = 2;

// Encodes the image as PNG bytes (with its alpha), 8-bit RGBA, libpng's
// usual choice of filter for each row.
bool EncodePng(const Image& image, std::vector<std::uint8_t>& png, std::string& error);

// Writes the image as a PNG file; the old file is replaced only when the
// whole new one was written.
bool WritePng(const Image& image, const std::string& path, std::string& error);

}  // namespace quarvel
