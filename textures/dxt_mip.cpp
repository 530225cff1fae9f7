// DXT1, DXT3 and DXT5 through libsquish. Blocks cover 4 x 4 texels; at the
// right and bottom edges of a side that is no multiple of 4 only the part
// inside the image is kept.
#include <squish.h>

#include <cstring>

#include "texture_formats.h"

namespace quarvel::texture_detail {

const char* DxtName(Dxt kind) {
  switch (kind) {
    case Dxt::kDxt1:
      return "DXT1";
    case Dxt::kDxt3:
      return "DXT3";
    case Dxt::kDxt5:
      return "DXT5";
  }
  return "DXT";
}

std::uint64_t DxtBytes(std::uint32_t width, std::uint32_t height, Dxt kind) {
  const std::uint64_t blocks = ((static_cast<std::uint64_t>(width) + 3) / 4) *
                               ((static_cast<std::uint64_t>(height) + 3) / 4);
  return blocks * (kind == Dxt::kDxt1 ? 8 : 16);
}

bool DecodeDxt(const std::uint8_t* blocks, std::uint32_t width, std::uint32_t height, Dxt kind,
               bool opaque, Image& out, std::string& error) {
  if (!AllocateImage(width, height, out, error)) return false;
  const int flags = kind == Dxt::kDxt1   ? squish::kDxt1
                    : kind == Dxt::kDxt3 ? squish::kDxt3
                                         : squish::kDxt5;
  const std::size_t blockBytes = kind == Dxt::kDxt1 ? 8 : 16;
  const std::uint32_t across = (width + 3) / 4;
  std::uint8_t texels[16 * 4];
  for (std::uint32_t by = 0; by < (height + 3) / 4; ++by) {
    for (std::uint32_t bx = 0; bx < across; ++bx) {
      squish::Decompress(texels, blocks + (static_cast<std::size_t>(by) * across + bx) * blockBytes,
                         flags);
      const std::uint32_t rows = height - by * 4 < 4 ? height - by * 4 : 4;
      const std::uint32_t cols = width - bx * 4 < 4 ? width - bx * 4 : 4;
      for (std::uint32_t y = 0; y < rows; ++y) {
        std::uint8_t* o =
            out.rgba.data() + ((static_cast<std::size_t>(by) * 4 + y) * width + bx * 4) * 4;
        std::memcpy(o, texels + y * 16, cols * 4);
        if (opaque) {
          for (std::uint32_t x = 0; x < cols; ++x) o[x * 4 + 3] = 255;
        }
      }
    }
  }
  return true;
}

}  // namespace quarvel::texture_detail
