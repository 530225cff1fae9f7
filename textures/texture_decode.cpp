#include "texture_decode.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "base/regular_file.h"
#include "texture_formats.h"
#include "texture_probe.h"

namespace quarvel {

namespace texture_detail {

int MipLevels(std::uint32_t width, std::uint32_t height) {
  std::uint32_t side = width > height ? width : height;
  int levels = 1;
  while (side > 1 && levels < 16) {
    side >>= 1;
    ++levels;
  }
  return levels;
}

std::string MipFault(const char* format, std::uint64_t offset, std::uint64_t size,
                     std::uint64_t needed, std::uint64_t fileSize) {
  std::string where = std::string(format) + ": the largest mip (offset " + std::to_string(offset) +
                      ", " + std::to_string(size) + " bytes) ";
  if (size == 0) return where + "is empty";
  if (offset >= fileSize) {
    return where + "starts past the end of the file (" + std::to_string(fileSize) + " bytes)";
  }
  if (size > fileSize - offset) {
    return where + "runs past the end of the file (" + std::to_string(fileSize) + " bytes)";
  }
  return where + "holds fewer than the " + std::to_string(needed) + " bytes its pixels need";
}

bool TextureSource::ReadFile(std::uint64_t offset, void* to, std::size_t n) const {
  auto* at = static_cast<std::uint8_t*>(to);
  while (n > 0) {
    const ssize_t got = ::pread(fd_, at, n, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    at += got;
    n -= static_cast<std::size_t>(got);
    offset += static_cast<std::uint64_t>(got);
  }
  return true;
}

const std::uint8_t* ReadFixedHeader(const TextureSource& source, const char* format,
                                    std::uint8_t* buffer, std::size_t size, std::string& error) {
  if (const std::uint8_t* header = source.At(0, size, buffer)) return header;
  Fail(error, std::string(format) + ": the header is cut short (" + std::to_string(source.Size()) +
                  " of " + std::to_string(size) + " bytes)");
  return nullptr;
}

bool CheckTextureSize(std::string_view format, std::uint64_t width, std::uint64_t height,
                      TextureInfo& info, std::string& error) {
  if (!ImageBytes(width, height)) {
    return Fail(error, std::string(format) + ": the size " + std::to_string(width) + " x " +
                           std::to_string(height) + " is outside 1 to " +
                           std::to_string(kMaxTextureSide) + " pixels a side");
  }
  info.width = static_cast<int>(width);
  info.height = static_cast<int>(height);
  return true;
}

}  // namespace texture_detail

namespace {

using namespace texture_detail;

bool StartsWith(const std::uint8_t* data, std::size_t size, std::string_view s) {
  return data && size >= s.size() && std::memcmp(data, s.data(), s.size()) == 0;
}

// Image formats a downloaded model may name that are not textures of the
// game, named in the refusal so that the user knows what the file is.
const char* ImageFormatNotRead(const std::uint8_t* data, std::size_t size) {
  if (StartsWith(data, size, "\xFF\xD8\xFF")) return "JPEG";
  if (StartsWith(data, size, "GIF8")) return "GIF";
  if (StartsWith(data, size, "BM")) return "BMP";
  if (StartsWith(data, size, std::string_view("\0\0\1\0", 4))) return "ICO";
  if (size >= 12 && StartsWith(data, size, "RIFF") && std::memcmp(data + 8, "WEBP", 4) == 0) {
    return "WebP";
  }
  return nullptr;
}

// The pixels of the largest texture at 4 bytes each, every mip included.
constexpr std::uint64_t kMaxPixelBytes =
    static_cast<std::uint64_t>(kMaxTextureSide) * kMaxTextureSide * 4;
constexpr std::uint64_t kMaxMipChainBytes = kMaxPixelBytes / 3 * 4;
// Headers, palettes, tables and what follows the pixels.
constexpr std::uint64_t kHeaderSlack = 1ull << 20;
// BGRA mips, the largest coding of pixels the BLP and DDS containers have.
constexpr std::uint64_t kContainerFileBytes = kMaxMipChainBytes + kHeaderSlack;
// Run-length packets of one 4-byte pixel each: 5 bytes a pixel, and a
// colour map of 65535 entries.
constexpr std::uint64_t kTgaFileBytes = kMaxPixelBytes / 4 * 5 + 65535 * 4 + kHeaderSlack;
// Stored without compression at 4 bytes a pixel; wider pixels fit only
// smaller images.
constexpr std::uint64_t kPngTiffFileBytes = kMaxPixelBytes + kHeaderSlack;

// What decoding adds to each row of the format table, in the table's order:
// the one reading of the format's files (its headers, and with an image its
// pixels: the probe and the decoder), and the most bytes a file of it can
// need for the largest texture, every mip included (0: not decoded, its
// first bytes say enough).
struct TextureCodec {
  TextureFormat format;
  bool (*read)(const TextureSource& source, Image* out, TextureInfo& info, std::string& error);
  std::uint64_t maxFileBytes;
};

constexpr TextureCodec kTextureCodecs[] = {
    {TextureFormat::kBlp1, ReadBlp1, kContainerFileBytes},
    {TextureFormat::kBlp2, ReadBlp2, kContainerFileBytes},
    {TextureFormat::kBlp0, ReadBlp0, 0},
    {TextureFormat::kDds, ReadDds, kContainerFileBytes},
    {TextureFormat::kTga, ReadTga, kTgaFileBytes},
    {TextureFormat::kTiff, ReadTiff, kPngTiffFileBytes},
    {TextureFormat::kPng, ReadPng, kPngTiffFileBytes},
};

constexpr bool CodecsFollowTheTable() {
  if (std::size(kTextureCodecs) != std::size(kTextureFormats)) return false;
  for (std::size_t i = 0; i < std::size(kTextureCodecs); ++i) {
    if (kTextureCodecs[i].format != kTextureFormats[i].format) return false;
  }
  return true;
}
static_assert(CodecsFollowTheTable(), "every row of the format table has its codec, in order");

// The codec of a format; null for kUnknown.
const TextureCodec* CodecOf(TextureFormat format) {
  for (const TextureCodec& codec : kTextureCodecs) {
    if (codec.format == format) return &codec;
  }
  return nullptr;
}

std::string FormatName(TextureFormat format) {
  const TextureFormatRow* row = TextureFormatRowOf(format);
  return row ? std::string(row->name) : "such";
}

}  // namespace

TextureFormat TextureFormatOf(const std::uint8_t* data, std::size_t size,
                              std::string_view nameOrExtension) {
  for (const TextureFormatRow& row : kTextureFormats) {
    if (HasTextureSignature(row, data, size)) return row.format;
  }
  // No TGA begins so (its colour map type would be above 1 or missing):
  // such a file named .tga is refused for what it is.
  if (ImageFormatNotRead(data, size)) return TextureFormat::kUnknown;
  for (const TextureFormatRow& row : kTextureFormats) {
    if (!row.HasSignature() && HasTextureExtension(row, nameOrExtension)) return row.format;
  }
  return TextureFormat::kUnknown;
}

std::uint64_t MaxTextureFileBytes(TextureFormat format) {
  const TextureCodec* codec = CodecOf(format);
  return codec ? codec->maxFileBytes : 0;
}

namespace {

// The one reading of every format: the headers, and with `out` the pixels.
bool ReadTexture(const TextureSource& source, std::string_view nameOrExtension, Image* out,
                 TextureInfo& info, std::string& error) {
  info = TextureInfo{};
  error.clear();
  std::uint8_t buffer[kTextureSignatureBytes];
  const std::size_t have =
      static_cast<std::size_t>(source.Size() < sizeof buffer ? source.Size() : sizeof buffer);
  const std::uint8_t* head = source.At(0, have, buffer);
  if (!head) return Fail(error, "the file cannot be read");
  bool ok = false;
  if (const TextureCodec* codec = CodecOf(TextureFormatOf(head, have, nameOrExtension))) {
    ok = codec->read(source, out, info, error);
  } else if (have == 0) {
    ok = Fail(error, "the file is empty");
  } else if (const char* other = ImageFormatNotRead(head, have)) {
    info.format = other;
    ok = Fail(error, std::string("a ") + other +
                         " image is not a texture the game reads; BLP, DDS, TGA, PNG and "
                         "TIFF are read");
  } else {
    ok = Fail(error, "the format is not recognised (neither BLP, DDS, TGA, PNG nor TIFF)");
  }
  if (!ok) {
    if (out) *out = Image{};
    if (error.empty()) error = "the texture could not be decoded";
  }
  return ok;
}

}  // namespace

bool DecodeTexture(const std::uint8_t* data, std::size_t size, std::string_view nameOrExtension,
                   Image& out, TextureInfo& info, std::string& error) {
  out = Image{};
  return ReadTexture(TextureSource(data, size), nameOrExtension, &out, info, error);
}

bool ProbeTexture(const std::uint8_t* data, std::size_t size, std::string_view nameOrExtension,
                  TextureInfo& info, std::string& error) {
  return ReadTexture(TextureSource(data, size), nameOrExtension, nullptr, info, error);
}

namespace {

// Reads up to `want` bytes from the start, fewer only at the end of the file.
bool ReadUpTo(int fd, std::uint8_t* to, std::size_t want, std::size_t& got) {
  got = 0;
  while (got < want) {
    const ssize_t n = ::read(fd, to + got, want - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

namespace {

// Opened as the model's own files are (OpenRegularFile: looked at by name
// before it is opened, checked again once open); a texture names no
// folder, so a folder is "not a regular file" here like a pipe or a device.
bool OpenTexture(const std::string& path, FileHandle& file, std::uint64_t& size,
                 std::string& error) {
  std::string why;
  file = OpenRegularFile(path.c_str(), UINT64_MAX, why, &size);
  if (file) return true;
  error = why == "is a directory" || why == "not a regular file"
              ? path + ": not a regular file"
              : "cannot open " + path + ": " + why;
  return false;
}

}  // namespace

namespace {

// A texture file opened as every reader of one opens it (OpenTexture),
// its format taken from its first bytes and a file larger than its
// format's limit refused without reading further.
struct TextureFile {
  FileHandle file;
  int fd = -1;
  std::uint64_t size = 0;
  std::uint8_t head[kTextureSignatureBytes];
  std::size_t got = 0;  // of `head`
  TextureFormat format = TextureFormat::kUnknown;

  bool Open(const std::string& path, std::string& error) {
    if (!OpenTexture(path, file, size, error)) return false;
    fd = ::fileno(file.get());
    if (!ReadUpTo(fd, head, sizeof head < size ? sizeof head : size, got)) {
      error = "cannot read " + path + ": " + std::strerror(errno);
      return false;
    }
    format = TextureFormatOf(head, got, path);
    const std::uint64_t limit = MaxTextureFileBytes(format);
    if (limit != 0 && size > limit) {
      error = path + ": " + std::to_string(size) + " bytes, more than any " + FormatName(format) +
              " texture holds (" + std::to_string(limit >> 20) + " MiB)";
      return false;
    }
    return true;
  }
};

}  // namespace

bool ReadTextureFileBytes(const std::string& path, std::vector<std::uint8_t>& bytes,
                          std::string& error) {
  bytes.clear();
  error.clear();
  TextureFile t;
  if (!t.Open(path, error)) return false;
  if (MaxTextureFileBytes(t.format) == 0) {
    // Not decoded: the first bytes say why.
    bytes.assign(t.head, t.head + t.got);
    return true;
  }
  bytes.resize(static_cast<std::size_t>(t.size));
  std::memcpy(bytes.data(), t.head, t.got);
  std::size_t rest = 0;
  if (t.got == sizeof t.head && !ReadUpTo(t.fd, bytes.data() + t.got, bytes.size() - t.got, rest)) {
    bytes.clear();
    error = "cannot read " + path + ": " + std::strerror(errno);
    return false;
  }
  // A file cut short while it was read is decoded as far as it goes.
  bytes.resize(t.got + rest);
  return true;
}

bool ProbeTextureFile(const std::string& path, TextureInfo& info, std::string& error) {
  info = TextureInfo{};
  error.clear();
  TextureFile t;
  if (!t.Open(path, error)) return false;
  // The headers are read where they lie in the file, not the pixels.
  if (!ReadTexture(TextureSource(t.fd, t.size), path, nullptr, info, error)) {
    error = path + ": " + error;
    return false;
  }
  return true;
}

bool DecodeTextureFile(const std::string& path, Image& out, TextureInfo& info, std::string& error) {
  out = Image{};
  info = TextureInfo{};
  std::vector<std::uint8_t> bytes;
  if (!ReadTextureFileBytes(path, bytes, error)) return false;
  if (!DecodeTexture(bytes.data(), bytes.size(), path, out, info, error)) {
    error = path + ": " + error;
    return false;
  }
  return true;
}

bool DecodeTextureToPng(const std::string& in, const std::string& out, TextureInfo& info,
                        std::string& error) {
  Image image;
  {
    // The file's bytes go before the PNG is written: at the peak the
    // decode held them, the pixels and the margin, the writing holds the
    // pixels and its own buffers.
    std::vector<std::uint8_t> bytes;
    info = TextureInfo{};
    if (!ReadTextureFileBytes(in, bytes, error)) return false;
    if (!DecodeTexture(bytes.data(), bytes.size(), in, image, info, error)) {
      error = in + ": " + error;
      return false;
    }
  }
  return WritePng(image, out, error);
}

}  // namespace quarvel
