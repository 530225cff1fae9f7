// TGA: uncompressed and run-length encoded, true colour (15, 16, 24 and 32
// bits), grey and colour-mapped, either origin. The header is checked and,
// for run-length encoded files, the packets walked before anything is
// allocated, so that only a file that holds every pixel is decoded; pixels
// then go straight into the image, which is all a decode holds besides the
// file. 15- and 16-bit pixels are 5-5-5 (the sixteenth bit is reserved);
// 32-bit pixels carry alpha whatever the descriptor says.
//
// The header: id length, colour map type, image type, colour map first
// entry (u16), length (u16) and entry bits, x and y origin (u16), width and
// height (u16), bits a pixel, descriptor (alpha bits, origin).
#include <cstring>
#include <vector>

#include "texture_formats.h"

namespace quarvel::texture_detail {

namespace {

constexpr std::size_t kTgaHeader = 18;

bool KnownDepth(int bits) {
  return bits == 8 || bits == 15 || bits == 16 || bits == 24 || bits == 32;
}

// Whether the run-length packets from `at` cover `pixels` pixels of
// `bytes` bytes each without running past the end.
bool PacketsCoverImage(const std::uint8_t* data, std::size_t size, std::size_t at,
                       std::uint64_t pixels, std::size_t bytes) {
  std::uint64_t done = 0;
  while (done < pixels) {
    if (at >= size) return false;
    const std::uint8_t packet = data[at++];
    const std::uint64_t count = (packet & 0x7F) + 1u;
    const std::uint64_t take = packet & 0x80 ? bytes : count * bytes;
    if (take > size - at) return false;
    at += static_cast<std::size_t>(take);
    done += count;
  }
  return true;
}

// One pixel or colour map entry of `bits` bits as RGBA.
void Colour(const std::uint8_t* p, int bits, std::uint8_t* o) {
  switch (bits) {
    case 8:
      o[0] = o[1] = o[2] = p[0];
      o[3] = 255;
      break;
    case 15:
    case 16: {
      const int v = p[0] | p[1] << 8;
      o[0] = static_cast<std::uint8_t>(((v >> 10) & 31) * 255 / 31);
      o[1] = static_cast<std::uint8_t>(((v >> 5) & 31) * 255 / 31);
      o[2] = static_cast<std::uint8_t>((v & 31) * 255 / 31);
      o[3] = 255;
      break;
    }
    case 24:
      o[0] = p[2], o[1] = p[1], o[2] = p[0], o[3] = 255;
      break;
    default:
      o[0] = p[2], o[1] = p[1], o[2] = p[0], o[3] = p[3];
      break;
  }
}

}  // namespace

bool ReadTga(const TextureSource& source, Image* out, TextureInfo& info, std::string& error) {
  info.format = "TGA";
  std::uint8_t buffer[kTgaHeader];
  const std::uint8_t* h = ReadFixedHeader(source, "TGA", buffer, sizeof buffer, error);
  if (!h) return false;
  const std::uint64_t size = source.Size();
  const int idLength = h[0];
  const int mapType = h[1];
  const int type = h[2];
  const int mapLength = LoadU16(h + 5);
  const int mapBits = h[7];
  const std::uint32_t width = LoadU16(h + 12);
  const std::uint32_t height = LoadU16(h + 14);
  const int bits = h[16];
  info.alphaBits = h[17] & 15;
  const bool mapped = type == 1 || type == 9;
  const bool rle = type >= 9;
  if (type != 1 && type != 2 && type != 3 && type != 9 && type != 10 && type != 11) {
    return Fail(error, "TGA: image type " + std::to_string(type) +
                           " is not one of colour-mapped, true colour or grey (1, 2, 3, 9, 10, "
                           "11)");
  }
  if (mapType > 1 || (mapped && (mapType != 1 || bits != 8 || mapLength == 0 ||
                                 !KnownDepth(mapBits) || mapBits == 8))) {
    return Fail(error, "TGA: the colour map does not fit the image type");
  }
  if (!KnownDepth(bits) || (type % 8 == 3 && bits != 8) || (type % 8 == 2 && bits == 8)) {
    return Fail(error, "TGA: " + std::to_string(bits) + " bits a pixel do not fit image type " +
                           std::to_string(type));
  }
  if (!CheckTextureSize("TGA", width, height, info, error)) return false;
  const std::uint64_t mapBytes =
      mapType ? static_cast<std::uint64_t>(mapLength) * ((mapBits + 7) / 8) : 0;
  const std::uint64_t pixelsAt = kTgaHeader + idLength + mapBytes;
  const std::size_t pixelBytes = static_cast<std::size_t>((bits + 7) / 8);
  const std::uint64_t pixels = static_cast<std::uint64_t>(width) * height;
  // Run-length packets are pixel data: the headers show only where they
  // start, and whether they cover the image only the pixel stage finds.
  const bool whole =
      rle ? pixelsAt < size : pixelsAt <= size && pixels * pixelBytes <= size - pixelsAt;
  const char* const cutShort = "TGA: the pixel data ends before the last pixel";
  if (!whole) return Fail(error, cutShort);
  if (!out) {
    info.mipCount = 1;
    return true;
  }

  const std::uint8_t* data = source.Data();
  if (rle &&
      !PacketsCoverImage(data, size, static_cast<std::size_t>(pixelsAt), pixels, pixelBytes)) {
    return Fail(error, cutShort);
  }
  // The colour map as RGBA; an index outside it takes the first entry.
  const std::size_t mapEntryBytes = static_cast<std::size_t>((mapBits + 7) / 8);
  std::vector<std::uint8_t> map;
  if (mapped) {
    map.resize(static_cast<std::size_t>(mapLength) * 4);
    const std::uint8_t* entry = data + kTgaHeader + idLength;
    for (int k = 0; k < mapLength; ++k, entry += mapEntryBytes) {
      Colour(entry, mapBits, map.data() + static_cast<std::size_t>(k) * 4);
    }
  }
  const int firstEntry = LoadU16(h + 3);
  if (!AllocateImage(width, height, *out, error)) return false;
  const bool topFirst = (h[17] & 0x20) != 0;
  std::uint8_t* const rgba = out->rgba.data();
  std::size_t at = static_cast<std::size_t>(pixelsAt);
  std::uint32_t left = 0;  // of the current packet
  bool run = false;
  const std::uint8_t* value = nullptr;
  for (std::uint64_t i = 0; i < pixels; ++i) {
    const std::uint8_t* pixel;
    if (rle) {
      if (left == 0) {
        const std::uint8_t packet = data[at++];
        left = (packet & 0x7Fu) + 1;
        run = (packet & 0x80) != 0;
        if (run) {
          value = data + at;
          at += pixelBytes;
        }
      }
      --left;
      if (run) {
        pixel = value;
      } else {
        pixel = data + at;
        at += pixelBytes;
      }
    } else {
      pixel = data + at;
      at += pixelBytes;
    }
    const std::uint64_t row = i / width, column = i % width;
    const std::uint64_t y = topFirst ? row : height - 1 - row;
    std::uint8_t* o = rgba + (y * width + column) * 4;
    if (mapped) {
      const int k = pixel[0] - firstEntry;
      std::memcpy(o, map.data() + (k >= 0 && k < mapLength ? static_cast<std::size_t>(k) * 4 : 0),
                  4);
    } else {
      Colour(pixel, bits, o);
    }
  }
  info.mipCount = 1;
  return true;
}

}  // namespace quarvel::texture_detail
