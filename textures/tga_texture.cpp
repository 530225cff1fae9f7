// TGA through stb_image, which reads uncompressed and run-length encoded
// files, true colour, grey and colour-mapped, and honours the origin bit.
// stb_image fills what a file lacks with zeros and sizes its buffer from
// the header alone, so the header is checked and the pixel data walked
// here first: stb_image only ever sees a file that holds every pixel.
//
// The header: id length, colour map type, image type, colour map first
// entry (u16), length (u16) and entry bits, x and y origin (u16), width and
// height (u16), bits a pixel, descriptor (alpha bits, origin).
#include <stb_image.h>

#include <cstring>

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

}  // namespace

bool DecodeTga(const std::uint8_t* data, std::size_t size, Image& out, TextureInfo& info,
               std::string& error) {
  info.format = "TGA";
  if (size < kTgaHeader) {
    return Fail(error, "TGA: the header is cut short (" + std::to_string(size) + " of " +
                           std::to_string(kTgaHeader) + " bytes)");
  }
  const int idLength = data[0];
  const int mapType = data[1];
  const int type = data[2];
  const int mapLength = LoadU16(data + 5);
  const int mapBits = data[7];
  const std::uint32_t width = LoadU16(data + 12);
  const std::uint32_t height = LoadU16(data + 14);
  const int bits = data[16];
  info.alphaBits = data[17] & 15;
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
  if (!ImageBytes(width, height)) {
    return Fail(error, "TGA: the size " + std::to_string(width) + " x " + std::to_string(height) +
                           " is outside 1 to " + std::to_string(kMaxTextureSide) +
                           " pixels a side");
  }
  info.width = static_cast<int>(width);
  info.height = static_cast<int>(height);
  const std::uint64_t mapBytes =
      mapType ? static_cast<std::uint64_t>(mapLength) * ((mapBits + 7) / 8) : 0;
  const std::uint64_t pixelsAt = kTgaHeader + idLength + mapBytes;
  const std::size_t pixelBytes = static_cast<std::size_t>((bits + 7) / 8);
  const std::uint64_t pixels = static_cast<std::uint64_t>(width) * height;
  const bool whole =
      pixelsAt <= size &&
      (rle ? PacketsCoverImage(data, size, static_cast<std::size_t>(pixelsAt), pixels, pixelBytes)
           : pixels * pixelBytes <= size - pixelsAt);
  if (!whole) return Fail(error, "TGA: the pixel data ends before the last pixel");

  int w = 0, h = 0, channels = 0;
  stbi_uc* pixelsRgba = stbi_load_from_memory(data, static_cast<int>(size), &w, &h, &channels, 4);
  if (!pixelsRgba) {
    const char* why = stbi_failure_reason();
    return Fail(error, std::string("TGA: ") + (why ? why : "the decoder failed"));
  }
  const bool sameSize =
      static_cast<std::uint32_t>(w) == width && static_cast<std::uint32_t>(h) == height;
  if (sameSize && AllocateImage(width, height, out, error)) {
    std::memcpy(out.rgba.data(), pixelsRgba, out.rgba.size());
  }
  stbi_image_free(pixelsRgba);
  if (!sameSize) return Fail(error, "TGA: the decoder read another size than the header gives");
  info.mipCount = 1;
  return !out.Empty();
}

}  // namespace quarvel::texture_detail
