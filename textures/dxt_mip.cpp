// DXT1, DXT3, DXT5, BC4 and BC5 through libsquish. Blocks cover 4 x 4
// texels; at the right and bottom edges of a side that is no multiple of 4
// only the part inside the image is kept.
#include <squish.h>

#include <cmath>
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
    case Dxt::kBc4:
      return "BC4";
    case Dxt::kBc5:
      return "BC5";
  }
  return "DXT";
}

std::uint64_t DxtBytes(std::uint32_t width, std::uint32_t height, Dxt kind) {
  const std::uint64_t blocks = ((static_cast<std::uint64_t>(width) + 3) / 4) *
                               ((static_cast<std::uint64_t>(height) + 3) / 4);
  return blocks * (kind == Dxt::kDxt1 || kind == Dxt::kBc4 ? 8 : 16);
}

namespace {

// libsquish 1.15 names BC4 and BC5 in its flags but decompresses them as
// DXT1. A BC4 block is, bit for bit, the alpha half of a DXT5 block, so each
// channel is decoded as one; `values` gets the channel's 16 texels.
void DecodeChannelBlock(const std::uint8_t* block, std::uint8_t values[16]) {
  std::uint8_t dxt5[16] = {};
  std::memcpy(dxt5, block, 8);
  std::uint8_t texels[16 * 4];
  squish::Decompress(texels, dxt5, squish::kDxt5);
  for (int t = 0; t < 16; ++t) values[t] = texels[t * 4 + 3];
}

// The z of a unit normal whose x and y a BC5 texel codes (0 to 255 for -1
// to 1), as a channel value.
std::uint8_t NormalZ(std::uint8_t xByte, std::uint8_t yByte) {
  const double x = xByte / 127.5 - 1, y = yByte / 127.5 - 1;
  const double zz = 1 - x * x - y * y;
  const double z = zz > 0 ? std::sqrt(zz) : 0;
  return static_cast<std::uint8_t>(std::lround((z + 1) * 127.5));
}

void DecodeBcBlock(const std::uint8_t* block, Dxt kind, std::uint8_t texels[64]) {
  std::uint8_t first[16], second[16];
  DecodeChannelBlock(block, first);
  if (kind == Dxt::kBc5) DecodeChannelBlock(block + 8, second);
  for (int t = 0; t < 16; ++t) {
    std::uint8_t* p = texels + t * 4;
    if (kind == Dxt::kBc4) {
      p[0] = p[1] = p[2] = first[t];
    } else {
      p[0] = first[t];
      p[1] = second[t];
      p[2] = NormalZ(first[t], second[t]);
    }
    p[3] = 255;
  }
}

}  // namespace

bool DecodeDxt(const std::uint8_t* blocks, std::uint32_t width, std::uint32_t height, Dxt kind,
               bool opaque, Image& out, std::string& error) {
  if (!AllocateImage(width, height, out, error)) return false;
  const int flags = kind == Dxt::kDxt1   ? squish::kDxt1
                    : kind == Dxt::kDxt3 ? squish::kDxt3
                                         : squish::kDxt5;
  const bool channels = kind == Dxt::kBc4 || kind == Dxt::kBc5;
  const std::size_t blockBytes = kind == Dxt::kDxt1 || kind == Dxt::kBc4 ? 8 : 16;
  const std::uint32_t across = (width + 3) / 4;
  std::uint8_t texels[16 * 4];
  for (std::uint32_t by = 0; by < (height + 3) / 4; ++by) {
    for (std::uint32_t bx = 0; bx < across; ++bx) {
      const std::uint8_t* block =
          blocks + (static_cast<std::size_t>(by) * across + bx) * blockBytes;
      if (channels) {
        DecodeBcBlock(block, kind, texels);
      } else {
        squish::Decompress(texels, block, flags);
      }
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
