// The decoders of each container and codec, shared by the sources of this
// folder; callers outside it use texture_decode.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "texture_decode.h"

namespace quarvel::texture_detail {

inline std::uint32_t LoadU32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
inline std::uint16_t LoadU16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

inline bool Fail(std::string& error, std::string text) {
  error = std::move(text);
  return false;
}

// Whether `size` bytes from `offset` lie inside a file of `fileSize` bytes
// and are not empty (sums in 64 bits, so no offset wraps around).
inline bool SpanInFile(std::uint64_t offset, std::uint64_t size, std::uint64_t fileSize) {
  return size > 0 && offset <= fileSize && size <= fileSize - offset;
}

// The number of mip levels a width x height texture has down to 1 x 1,
// at most 16 (the mip tables' length).
int MipLevels(std::uint32_t width, std::uint32_t height);
inline std::uint32_t MipSide(std::uint32_t side, int level) {
  const std::uint32_t s = level < 32 ? side >> level : 0;
  return s ? s : 1;
}

// "offset 1180, 75039 bytes" style description of the largest mip's place,
// and why it is not whole, for the error of a damaged file.
std::string MipFault(const char* format, std::uint64_t offset, std::uint64_t size,
                     std::uint64_t needed, std::uint64_t fileSize);

// ---- Codecs over one mip; `out` is allocated by them ----

// Bytes of one mip inside the file.
struct ByteSpan {
  const std::uint8_t* data;
  std::size_t size;
};

// BLP1 JPEG content: the shared header and each mip's bytes form one JPEG
// (or, when the header ends in its own end-of-image marker, a tables-only
// JPEG followed by a JPEG of the mip). Channels are B, G, R, A; with
// `alpha` false the fourth is ignored and alpha is 255. `mips` are those
// whole in the file, largest first: the largest is decoded, and its frame
// must be width x height; no mip's frame may be larger. `wholeMips` gets the
// count of mips, from the largest, whose headers read.
bool DecodeBlpJpeg(const std::uint8_t* header, std::size_t headerSize,
                   const std::vector<ByteSpan>& mips, std::uint32_t width, std::uint32_t height,
                   bool alpha, Image& out, int& wholeMips, std::string& error);

// Bytes of a palette mip: width * height indices, then the alpha bits
// packed from the least significant bit up.
std::uint64_t PaletteMipBytes(std::uint32_t width, std::uint32_t height, int alphaBits);
// `palette` is 256 BGRA entries (their alpha unused); `mip` holds at least
// PaletteMipBytes. alphaBits is 0, 1, 4 or 8.
bool DecodePaletteMip(const std::uint8_t* palette, const std::uint8_t* mip, std::uint32_t width,
                      std::uint32_t height, int alphaBits, Image& out, std::string& error);

// The block-compressed codings: DXT1, DXT3, DXT5 (BC1 to BC3), and BC4 (one
// channel) and BC5 (two), each of whose channels is coded like DXT5's alpha.
enum class Dxt { kDxt1, kDxt3, kDxt5, kBc4, kBc5 };
const char* DxtName(Dxt kind);
// Bytes of the 4 x 4 blocks covering width x height (edge blocks partly).
std::uint64_t DxtBytes(std::uint32_t width, std::uint32_t height, Dxt kind);
// `blocks` holds at least DxtBytes. With `opaque` DXT1's transparent
// texels keep their (black) colour at alpha 255. BC4 comes out grey; BC5, a
// normal map's x and y, comes out as red and green with blue the z that
// makes the normal unit length, as normal maps are seen; both opaque.
bool DecodeDxt(const std::uint8_t* blocks, std::uint32_t width, std::uint32_t height, Dxt kind,
               bool opaque, Image& out, std::string& error);

// width * height pixels of 4 bytes in the order given by the byte index of
// each channel in a pixel (alphaByte < 0: opaque).
bool DecodeUncompressed(const std::uint8_t* pixels, std::uint32_t width, std::uint32_t height,
                        int redByte, int greenByte, int blueByte, int alphaByte, Image& out,
                        std::string& error);

// ---- Containers ----

// A texture file's bytes as the containers read them: the whole file in
// memory when decoding, or an open file read where its headers lie, so
// that a probe reads no pixels.
class TextureSource {
 public:
  TextureSource(const std::uint8_t* data, std::size_t size) : data_(data), size_(data ? size : 0) {}
  TextureSource(int fd, std::uint64_t size) : fd_(fd), size_(size) {}
  std::uint64_t Size() const { return size_; }
  // Every byte of the file, for the pixel stage; null for an open file.
  const std::uint8_t* Data() const { return data_; }
  int Fd() const { return fd_; }
  // The `n` bytes at `offset`: where they lie for bytes in memory, else
  // read into `buffer` (of `n` bytes); null when the file does not hold them.
  const std::uint8_t* At(std::uint64_t offset, std::size_t n, std::uint8_t* buffer) const {
    if (data_) return offset <= size_ && n <= size_ - offset ? data_ + offset : nullptr;
    return Read(offset, buffer, n) ? buffer : nullptr;
  }
  // Whether all `n` bytes at `offset` were read into `to`.
  bool Read(std::uint64_t offset, void* to, std::size_t n) const {
    if (offset > size_ || n > size_ - offset) return false;
    if (!data_) return ReadFile(offset, to, n);
    if (n) std::memcpy(to, data_ + offset, n);
    return true;
  }

 private:
  bool ReadFile(std::uint64_t offset, void* to, std::size_t n) const;

  const std::uint8_t* data_ = nullptr;
  int fd_ = -1;
  std::uint64_t size_ = 0;
};

// One function a container, in two stages. The header stage fills `info`
// (format, size, mips, alpha bits) and refuses everything the headers
// alone show to be damaged or unsupported; with `out` null it ends there,
// which is all a probe does. Otherwise the pixel stage decodes the largest
// mip from source.Data(), which must then hold the whole file, and may
// still find damage only the pixels show.
// Decoding holds them in its codecs, one for each row of the format table.
bool ReadBlp1(const TextureSource& source, Image* out, TextureInfo& info, std::string& error);
bool ReadBlp2(const TextureSource& source, Image* out, TextureInfo& info, std::string& error);
// BLP0 keeps its mips in separate files: refused from its signature.
bool ReadBlp0(const TextureSource& source, Image* out, TextureInfo& info, std::string& error);
bool ReadDds(const TextureSource& source, Image* out, TextureInfo& info, std::string& error);
bool ReadTga(const TextureSource& source, Image* out, TextureInfo& info, std::string& error);
// PNG (libpng) and TIFF (libtiff), as our own check of the signature found
// them.
bool ReadPng(const TextureSource& source, Image* out, TextureInfo& info, std::string& error);
bool ReadTiff(const TextureSource& source, Image* out, TextureInfo& info, std::string& error);
// A colour channel multiplied by `alpha` taken back to straight alpha,
// rounded as Qt rounds it (the pixels TIFF files gave before).
std::uint8_t UnpremultipliedChannel(std::uint8_t value, std::uint8_t alpha);

// The `size` bytes of a container's fixed header at the start of the file
// (TextureSource::At), or null and the error of a header cut short.
const std::uint8_t* ReadFixedHeader(const TextureSource& source, const char* format,
                                    std::uint8_t* buffer, std::size_t size, std::string& error);
// "the size W x H is outside 1 to 8192 pixels a side" for `format`, or
// the size put in `info`.
bool CheckTextureSize(std::string_view format, std::uint64_t width, std::uint64_t height,
                      TextureInfo& info, std::string& error);

}  // namespace quarvel::texture_detail
