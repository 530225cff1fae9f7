/*
 * Reads a texture's format, size, mip count and alpha from its headers, without decoding pixels.
 * Both public functions wrap their input as Bytes and hand it to Probe, which picks a reader by
 * the leading magic, or by the .tga extension when no magic matches. A reader fills the shared
 * TextureInfo step by step, so a refused texture can still carry the format or alpha found before
 * the failure. Mips count as present only while their data lies whole in the input, from the
 * largest down.
 */
#include "texture_probe.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>

#include "texture_formats.h"

namespace quarvel {

namespace {

using namespace texture_detail;

// Random access to the bytes of a file or a buffer, for reading headers
// where they lie.
class Bytes {
 public:
  virtual ~Bytes() = default;
  virtual std::uint64_t Size() const = 0;
  // Whether all `n` bytes at `offset` were read.
  virtual bool Read(std::uint64_t offset, void* out, std::size_t n) const = 0;
  // Qt's view of the same bytes, for its TIFF reader.
  virtual std::unique_ptr<QIODevice> Device() const = 0;
};

// Borrows the caller's buffer and never copies it, so the buffer must outlive this object and the
// devices it hands out.
class MemoryBytes : public Bytes {
 public:
  // A null pointer counts as zero bytes whatever size came with it, so a read of one byte or more
  // fails before the pointer is used.
  MemoryBytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(data ? size : 0) {}
  std::uint64_t Size() const override { return size_; }
  bool Read(std::uint64_t offset, void* out, std::size_t n) const override {
    // Subtracting after the first test keeps the sum offset + n out of it, which could wrap for a
    // huge offset taken from a damaged header.
    if (offset > size_ || n > size_ - offset) return false;
    if (n) std::memcpy(out, data_ + offset, n);
    return true;
  }
  std::unique_ptr<QIODevice> Device() const override {
    auto buffer = std::make_unique<QBuffer>();
    // fromRawData wraps the bytes without copying them.
    buffer->setData(QByteArray::fromRawData(reinterpret_cast<const char*>(data_),
                                            static_cast<qsizetype>(size_)));
    buffer->open(QIODevice::ReadOnly);
    return buffer;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
};

// Borrows an open descriptor; closing it stays with the caller. The size is the one given at
// construction, so bytes appended to the file later are out of reach.
class FileBytes : public Bytes {
 public:
  FileBytes(int fd, std::uint64_t size) : fd_(fd), size_(size) {}
  std::uint64_t Size() const override { return size_; }
  bool Read(std::uint64_t offset, void* out, std::size_t n) const override {
    if (offset > size_ || n > size_ - offset) return false;
    auto* to = static_cast<char*>(out);
    while (n > 0) {
      // pread takes its own offset and leaves the descriptor's position alone, so header reads may
      // come in any order. It may return fewer bytes than asked, hence the loop. A signal repeats
      // the call, and a return of 0 means that the file ended before its stated size, which counts
      // as failure.
      const ssize_t got = ::pread(fd_, to, n, static_cast<off_t>(offset));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return false;
      to += got;
      n -= static_cast<std::size_t>(got);
      offset += static_cast<std::uint64_t>(got);
    }
    return true;
  }
  std::unique_ptr<QIODevice> Device() const override {
    auto file = std::make_unique<QFile>();
    // DontCloseHandle leaves the descriptor open when the QFile is destroyed, since FileBytes does
    // not own it and its owner closes it later.
    file->open(fd_, QIODevice::ReadOnly, QFileDevice::DontCloseHandle);
    return file;
  }

 private:
  int fd_;
  std::uint64_t size_;
};

// Big-endian, as PNG stores its numbers: the bytes 0, 0, 1, 0 give 256.
std::uint32_t LoadU32Be(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
         static_cast<std::uint32_t>(p[2]) << 8 | static_cast<std::uint32_t>(p[3]);
}

// Compares the end of the name without regard to ASCII case. Just the name is folded, so `ext` has
// to be given in lower case: "A.TGA" matches ".tga", but nothing would match ".TGA".
bool HasExtension(std::string_view name, std::string_view ext) {
  if (name.size() < ext.size()) return false;
  const std::string_view tail = name.substr(name.size() - ext.size());
  for (std::size_t i = 0; i < ext.size(); ++i) {
    char c = tail[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != ext[i]) return false;
  }
  return true;
}

// Stores the size in `info` once both sides are within 1 to kMaxTextureSide. Readers call it
// before they work out mip or pixel byte counts, so that those start from bounded sides, and a
// refused size leaves width and height at their reset values.
bool SizeOk(const std::string& format, std::uint32_t width, std::uint32_t height, TextureInfo& info,
            std::string& error) {
  if (!ImageBytes(width, height)) {
    return Fail(error, format + ": the size " + std::to_string(width) + " x " +
                           std::to_string(height) + " is outside 1 to " +
                           std::to_string(kMaxTextureSide) + " pixels a side");
  }
  info.width = static_cast<int>(width);
  info.height = static_cast<int>(height);
  return true;
}

bool PaletteAlphaOk(const std::string& format, std::uint32_t alphaBits, std::string& error) {
  if (alphaBits == 0 || alphaBits == 1 || alphaBits == 4 || alphaBits == 8) return true;
  return Fail(error, format + ": " + std::to_string(alphaBits) +
                         " alpha bits a pixel (a palette takes 0, 1, 4 or 8)");
}

// The BLP mip tables: 16 offsets then 16 sizes; counts the mips whole in
// the file from the largest down, or says why the largest is not.
bool BlpMips(const std::string& format, const std::uint8_t* tables, std::uint64_t fileSize,
             int levels, const std::function<std::uint64_t(int)>& needed, TextureInfo& info,
             std::string& error) {
  // Each table holds 16 four-byte numbers, so the sizes start 64 bytes after the offsets: mip 2
  // has its offset at byte 8 and its size at byte 72. `levels` must therefore not exceed 16.
  const auto offset = [&](int l) -> std::uint64_t { return LoadU32(tables + 4 * l); };
  const auto size = [&](int l) -> std::uint64_t { return LoadU32(tables + 64 + 4 * l); };
  info.mipCount = 0;
  // Stops at the first mip that does not fit or is smaller than its pixels need, even if later
  // ones are whole. With mip 2 damaged the count is 2 and the probe still succeeds; failure is
  // kept for a damaged mip 0.
  while (info.mipCount < levels &&
         SpanInFile(offset(info.mipCount), size(info.mipCount), fileSize) &&
         size(info.mipCount) >= needed(info.mipCount)) {
    ++info.mipCount;
  }
  if (info.mipCount > 0) return true;
  return Fail(error, MipFault(format.c_str(), offset(0), size(0), needed(0), fileSize));
}

// Checks the header, then the content type, the size, the data shared by the mips (JPEG header or
// palette) and last the mip tables. The tables start at byte 28 and fill the header to its end: 28
// + 2 * 64 = 156.
bool ProbeBlp1(const Bytes& bytes, TextureInfo& info, std::string& error) {
  constexpr std::size_t kHeader = 156, kPalette = kHeader + 256 * 4;
  info.format = "BLP1";
  const std::uint64_t fileSize = bytes.Size();
  std::uint8_t h[kHeader];
  if (!bytes.Read(0, h, kHeader)) {
    return Fail(error, "BLP1: the header is cut short (" + std::to_string(fileSize) + " of " +
                           std::to_string(kHeader) + " bytes)");
  }
  const std::uint32_t content = LoadU32(h + 4), alphaBits = LoadU32(h + 8);
  const std::uint32_t width = LoadU32(h + 12), height = LoadU32(h + 16);
  const bool hasMips = LoadU32(h + 24) != 0;
  // Capped before the cast, so that a damaged field cannot turn into a negative int. The palette
  // check further down uses the uncapped value, so 256 is refused there as 256.
  info.alphaBits = static_cast<int>(alphaBits > 255 ? 255 : alphaBits);
  if (content > 1) {
    return Fail(error, "BLP1: content type " + std::to_string(content) +
                           " is neither JPEG (0) nor palette (1)");
  }
  const std::string format = content == 0 ? "BLP1 JPEG" : "BLP1 palette";
  info.format = format;
  if (!SizeOk(format, width, height, info, error)) return false;
  // Without the mip flag just the first table entry is looked at, whatever the others hold.
  const int levels = hasMips ? MipLevels(width, height) : 1;
  if (content == 0) {
    std::uint8_t sizeBytes[4];
    if (!bytes.Read(kHeader, sizeBytes, 4)) {
      return Fail(error, "BLP1 JPEG: the file ends before the size of the JPEG header");
    }
    const std::uint64_t headerSize = LoadU32(sizeBytes);
    // The subtraction cannot wrap: the four bytes at 156 were just read, so the file has at least
    // 160.
    if (headerSize > fileSize - (kHeader + 4)) {
      return Fail(error, "BLP1 JPEG: the shared JPEG header (" + std::to_string(headerSize) +
                             " bytes) runs past the end of the file");
    }
    // The length of compressed JPEG data cannot be told from the sides, so one byte is enough for
    // a mip to count here.
    return BlpMips(
        format, h + 28, fileSize, levels, [](int) { return 1; }, info, error);
  }
  if (!PaletteAlphaOk(format, alphaBits, error)) return false;
  // The palette is 256 entries of 4 bytes right after the header, so it ends at byte 1180.
  if (fileSize < kPalette) return Fail(error, "BLP1 palette: the palette is cut short");
  return BlpMips(
      format, h + 28, fileSize, levels,
      [&](int l) {
        return PaletteMipBytes(MipSide(width, l), MipSide(height, l), static_cast<int>(alphaBits));
      },
      info, error);
}

// Like ProbeBlp1, but the encoding, alpha depth, alpha encoding and mip flag are single bytes, and
// the tables start at byte 20: 20 + 2 * 64 = 148, the whole header.
bool ProbeBlp2(const Bytes& bytes, TextureInfo& info, std::string& error) {
  constexpr std::size_t kHeader = 148, kPalette = kHeader + 256 * 4;
  info.format = "BLP2";
  const std::uint64_t fileSize = bytes.Size();
  std::uint8_t h[kHeader];
  if (!bytes.Read(0, h, kHeader)) {
    return Fail(error, "BLP2: the header is cut short (" + std::to_string(fileSize) + " of " +
                           std::to_string(kHeader) + " bytes)");
  }
  const std::uint32_t type = LoadU32(h + 4);
  const int encoding = h[8], alphaDepth = h[9], alphaEncoding = h[10];
  const bool hasMips = h[11] != 0;
  const std::uint32_t width = LoadU32(h + 12), height = LoadU32(h + 16);
  info.alphaBits = alphaDepth;
  if (type == 0) return Fail(error, "BLP2 with JPEG content is not supported");
  std::string format;
  Dxt dxt = Dxt::kDxt1;
  switch (encoding) {
    case 1:
      format = "BLP2 palette";
      break;
    case 2:
      // The alpha encoding alone chooses the DXT kind; the alpha depth is reported in `info` but
      // does not take part. Encoding 2 with alpha encoding 7 gives DXT5, for example.
      if (alphaEncoding == 0) {
        dxt = Dxt::kDxt1;
      } else if (alphaEncoding == 1) {
        dxt = Dxt::kDxt3;
      } else if (alphaEncoding == 7) {
        dxt = Dxt::kDxt5;
      } else {
        // `format` is still empty here, so this reports the family name without a DXT number.
        info.format = "BLP2 DXT";
        return Fail(error, "BLP2 DXT: alpha encoding " + std::to_string(alphaEncoding) +
                               " is none of DXT1 (0), DXT3 (1) and DXT5 (7)");
      }
      format = std::string("BLP2 ") + DxtName(dxt);
      break;
    case 3:
      format = "BLP2 BGRA";
      break;
    default:
      return Fail(error, "BLP2: encoding " + std::to_string(encoding) +
                             " is none of palette (1), DXT (2) and BGRA (3)");
  }
  info.format = format;
  if (!SizeOk(format, width, height, info, error)) return false;
  const int levels = hasMips ? MipLevels(width, height) : 1;
  const auto w = [&](int l) { return MipSide(width, l); };
  const auto hh = [&](int l) { return MipSide(height, l); };
  // Each branch differs in how many bytes a mip must have: palette indices plus packed alpha, DXT
  // blocks, or 4 bytes a pixel.
  if (encoding == 1) {
    if (!PaletteAlphaOk(format, static_cast<std::uint32_t>(alphaDepth), error)) return false;
    if (fileSize < kPalette) return Fail(error, "BLP2 palette: the palette is cut short");
    return BlpMips(
        format, h + 20, fileSize, levels,
        [&](int l) { return PaletteMipBytes(w(l), hh(l), alphaDepth); }, info, error);
  }
  if (encoding == 2) {
    return BlpMips(
        format, h + 20, fileSize, levels, [&](int l) { return DxtBytes(w(l), hh(l), dxt); }, info,
        error);
  }
  // The cast widens the product to 64 bits; a 256 x 256 mip needs 262144 bytes.
  return BlpMips(
      format, h + 20, fileSize, levels,
      [&](int l) { return static_cast<std::uint64_t>(w(l)) * hh(l) * 4; }, info, error);
}

// The file has no mip table: the mips follow the header back to back, so each position comes from
// the sizes of those before it. The pixel format must therefore be settled before mips can be
// counted. The field offsets count from the file's start, with the 4-byte magic included.
bool ProbeDds(const Bytes& bytes, TextureInfo& info, std::string& error) {
  constexpr std::size_t kHeader = 128;
  info.format = "DDS";
  const std::uint64_t fileSize = bytes.Size();
  std::uint8_t h[kHeader];
  if (!bytes.Read(0, h, kHeader)) {
    return Fail(error, "DDS: the header is cut short (" + std::to_string(fileSize) + " of " +
                           std::to_string(kHeader) + " bytes)");
  }
  const std::uint32_t flags = LoadU32(h + 8), height = LoadU32(h + 12), width = LoadU32(h + 16);
  const std::uint32_t mipField = LoadU32(h + 28), pixelFlags = LoadU32(h + 80);
  const std::uint8_t* fourCc = h + 84;
  const std::uint32_t bitCount = LoadU32(h + 88);
  const std::uint32_t masks[4] = {LoadU32(h + 92), LoadU32(h + 96), LoadU32(h + 100),
                                  LoadU32(h + 104)};
  bool compressed = false;
  Dxt dxt = Dxt::kDxt1;
  // This flag says that the FourCC names the format, so the bit count and masks are ignored in
  // this branch.
  if (pixelFlags & 0x4) {
    if (std::memcmp(fourCc, "DXT1", 4) == 0) {
      dxt = Dxt::kDxt1;
    } else if (std::memcmp(fourCc, "DXT3", 4) == 0) {
      dxt = Dxt::kDxt3;
    } else if (std::memcmp(fourCc, "DXT5", 4) == 0) {
      dxt = Dxt::kDxt5;
    } else {
      std::string text = "'";
      for (int i = 0; i < 4; ++i) {
        const char c = static_cast<char>(fourCc[i]);
        // The code goes into a message, so bytes outside printable ASCII become question marks.
        // Bytes from 0x80 up fail the test whether char is signed or not.
        text += c >= 0x20 && c < 0x7F ? c : '?';
      }
      text += "'";
      const bool dx10 = std::memcmp(fourCc, "DX10", 4) == 0;
      info.format = dx10 ? "DDS DX10" : "DDS " + text;
      return Fail(error, dx10 ? "DDS with a DX10 header is not supported; DXT1, DXT3, DXT5 and "
                                "32-bit BGRA are"
                              : "DDS FourCC " + text +
                                    " is not supported; DXT1, DXT3, DXT5 and 32-bit BGRA are");
    }
    compressed = true;
    info.format = std::string("DDS ") + DxtName(dxt);
    info.alphaBits = dxt == Dxt::kDxt1 ? 1 : 8;
  } else if ((pixelFlags & 0x40) && bitCount == 32) {
    // Finds which byte of the pixel a mask covers, counting from the lowest: 0x00FF0000 gives 2. A
    // mask that is not exactly one whole byte, such as 0xF800, gives -1.
    const auto maskByte = [](std::uint32_t mask) {
      for (int b = 0; b < 4; ++b) {
        if (mask == 0xFFu << (8 * b)) return b;
      }
      return -1;
    };
    int channel[4] = {maskByte(masks[0]), maskByte(masks[1]), maskByte(masks[2]), -1};
    const bool alpha = (pixelFlags & 0x1) && masks[3] != 0;
    if (alpha) channel[3] = maskByte(masks[3]);
    // Two channels in one byte would leave no clear order, so the channels must all differ. Alpha
    // is compared only when the pixels have it.
    const bool distinct =
        channel[0] != channel[1] && channel[1] != channel[2] && channel[0] != channel[2] &&
        (!alpha ||
         (channel[3] != channel[0] && channel[3] != channel[1] && channel[3] != channel[2]));
    if (channel[0] < 0 || channel[1] < 0 || channel[2] < 0 || (alpha && channel[3] < 0) ||
        !distinct) {
      info.format = "DDS 32-bit";
      return Fail(error,
                  "DDS: 32-bit pixels with these masks (not one byte a channel) are not "
                  "supported");
    }
    // Spells the channels in the order their bytes lie in the file, X marking an unused byte. Red
    // 0x00FF0000, green 0x0000FF00 and blue 0x000000FF give "BGRX", or "BGRA" with alpha in the
    // top byte.
    std::string order = "XXXX";
    const char names[4] = {'R', 'G', 'B', 'A'};
    for (int c = 0; c < 4; ++c) {
      if (channel[c] >= 0) order[static_cast<std::size_t>(channel[c])] = names[c];
    }
    info.format = "DDS " + order;
    info.alphaBits = alpha ? 8 : 0;
  } else {
    info.format = "DDS uncompressed";
    return Fail(error, "DDS: " + std::to_string(bitCount) +
                           "-bit pixels of this kind are not supported; DXT1, DXT3, DXT5 and "
                           "32-bit BGRA are");
  }
  if (!SizeOk(info.format, width, height, info, error)) return false;
  const auto mipBytes = [&](int level) {
    const std::uint32_t w = MipSide(width, level), hh = MipSide(height, level);
    return compressed ? DxtBytes(w, hh, dxt) : static_cast<std::uint64_t>(w) * hh * 4;
  };
  // The count field is believed only with its flag and above zero. It is cut to 16 before the
  // cast, so a huge value cannot become negative, and then to the number of levels that the sides
  // allow.
  int levels =
      (flags & 0x20000) && mipField > 0 ? static_cast<int>(mipField < 16 ? mipField : 16) : 1;
  if (levels > MipLevels(width, height)) levels = MipLevels(width, height);
  std::uint64_t at = kHeader;
  info.mipCount = 0;
  // For a 4 x 4 image of 32-bit pixels the mips start at 128, 192 and 208, and the last ends at
  // 212. A file of 210 bytes thus reports two mips and still succeeds.
  while (info.mipCount < levels && SpanInFile(at, mipBytes(info.mipCount), fileSize)) {
    at += mipBytes(info.mipCount);
    ++info.mipCount;
  }
  if (info.mipCount == 0) {
    return Fail(error, info.format + ": the largest mip needs " + std::to_string(mipBytes(0)) +
                           " bytes after the header, the file holds " +
                           std::to_string(fileSize - kHeader));
  }
  return true;
}

// TGA has no magic at the start, so this reader is reached by the extension alone and the header
// fields must prove themselves. The type is checked first, because the tests of colour map and
// pixel depth depend on it.
bool ProbeTga(const Bytes& bytes, TextureInfo& info, std::string& error) {
  constexpr std::size_t kHeader = 18;
  info.format = "TGA";
  const std::uint64_t fileSize = bytes.Size();
  std::uint8_t h[kHeader];
  if (!bytes.Read(0, h, kHeader)) {
    return Fail(error, "TGA: the header is cut short (" + std::to_string(fileSize) + " of " +
                           std::to_string(kHeader) + " bytes)");
  }
  const int idLength = h[0], mapType = h[1], type = h[2];
  const int mapLength = LoadU16(h + 5), mapBits = h[7];
  const std::uint32_t width = LoadU16(h + 12), height = LoadU16(h + 14);
  const int bits = h[16];
  info.alphaBits = h[17] & 15;
  const bool mapped = type == 1 || type == 9;
  // Types 9, 10 and 11 are the run-length forms of 1, 2 and 3. Taking the type modulo 8 therefore
  // joins each pair in the depth test: 10 % 8 is 2, true colour.
  const bool rle = type >= 9;
  const auto known = [](int b) { return b == 8 || b == 15 || b == 16 || b == 24 || b == 32; };
  if (type != 1 && type != 2 && type != 3 && type != 9 && type != 10 && type != 11) {
    return Fail(error, "TGA: image type " + std::to_string(type) +
                           " is not one of colour-mapped, true colour or grey (1, 2, 3, 9, 10, "
                           "11)");
  }
  // A colour-mapped image needs 8-bit indices and a non-empty map with entries of 15, 16, 24 or 32
  // bits. Other types may carry a map too; it is not used, but its bytes are still counted below
  // to find the pixels.
  if (mapType > 1 || (mapped && (mapType != 1 || bits != 8 || mapLength == 0 || !known(mapBits) ||
                                 mapBits == 8))) {
    return Fail(error, "TGA: the colour map does not fit the image type");
  }
  // Grey must have 8 bits a pixel and true colour must have more.
  if (!known(bits) || (type % 8 == 3 && bits != 8) || (type % 8 == 2 && bits == 8)) {
    return Fail(error, "TGA: " + std::to_string(bits) + " bits a pixel do not fit image type " +
                           std::to_string(type));
  }
  if (!SizeOk("TGA", width, height, info, error)) return false;
  const std::uint64_t mapBytes =
      mapType ? static_cast<std::uint64_t>(mapLength) * ((mapBits + 7) / 8) : 0;
  // The optional id text and the map lie between header and pixels. Entry sizes are rounded up to
  // whole bytes, so 15 bits take 2. With no id and 256 entries of 24 bits, the pixels start at 18
  // + 768 = 786.
  const std::uint64_t pixelsAt = kHeader + idLength + mapBytes;
  const std::uint64_t pixelBytes = static_cast<std::uint64_t>((bits + 7) / 8);
  const std::uint64_t pixels = static_cast<std::uint64_t>(width) * height;
  // Run-length packets are pixel data: only their start is checked here.
  const bool whole = rle ? pixelsAt < fileSize
                         : pixelsAt <= fileSize && pixels * pixelBytes <= fileSize - pixelsAt;
  if (!whole) return Fail(error, "TGA: the pixel data ends before the last pixel");
  info.mipCount = 1;
  return true;
}

// PNG: the IHDR chunk gives the size; alpha comes from the colour type or a
// tRNS chunk before the pixels, as Qt's reader turns them into an image.
bool ProbePng(const Bytes& bytes, TextureInfo& info, std::string& error) {
  info.format = "PNG";
  std::uint8_t ihdr[25];
  // The 25 bytes after the 8-byte signature are the whole first chunk: length 4, type 4, data 13,
  // checksum 4. The data thus starts at ihdr + 8. The checksum is not verified.
  if (!bytes.Read(8, ihdr, sizeof ihdr) || LoadU32Be(ihdr) != 13 ||
      std::memcmp(ihdr + 4, "IHDR", 4) != 0) {
    return Fail(error, "PNG: the header chunk is missing or cut short");
  }
  const std::uint32_t width = LoadU32Be(ihdr + 8), height = LoadU32Be(ihdr + 12);
  const int depth = ihdr[16], colourType = ihdr[17];
  if (!SizeOk("PNG", width, height, info, error)) return false;
  // Colour types 4 and 6 have an alpha channel of their own, so the search for tRNS below is
  // skipped for them.
  bool alpha = colourType == 4 || colourType == 6;
  std::uint64_t paletteEntries = 0;
  // The chunks before the pixels, their headers read one by one; a bound on
  // their number keeps a file of empty chunks short.
  std::uint64_t at = 8 + 8 + 13 + 4;
  for (int chunk = 0; chunk < 4096 && !alpha; ++chunk) {
    std::uint8_t head[8];
    // Running out of file here is no error: the search ends, and the probe succeeds with the alpha
    // known so far.
    if (!bytes.Read(at, head, 8)) break;
    const std::uint64_t length = LoadU32Be(head);
    if (std::memcmp(head + 4, "IDAT", 4) == 0 || std::memcmp(head + 4, "IEND", 4) == 0) break;
    // A palette entry takes 3 bytes. A tRNS chunk that comes before the palette finds this count
    // still 0, and so gives no alpha.
    if (std::memcmp(head + 4, "PLTE", 4) == 0) paletteEntries = length / 3;
    if (std::memcmp(head + 4, "tRNS", 4) == 0) {
      if (colourType == 3) {
        // Qt's colour table takes the alpha of the palette's entries.
        const std::uint64_t n = std::min<std::uint64_t>({length, paletteEntries, 256});
        // `n` is at most 256, so the buffer holds it however long the chunk claims to be. One
        // entry below 255 is enough for alpha; a table of nothing but 255 leaves the image opaque.
        std::uint8_t values[256];
        if (bytes.Read(at + 8, values, static_cast<std::size_t>(n))) {
          for (std::uint64_t i = 0; i < n; ++i) alpha = alpha || values[i] < 255;
        }
      } else if (colourType == 0) {
        std::uint8_t grey[2];
        if (length >= 2 && bytes.Read(at + 8, grey, 2)) {
          // At depth 4 the greys run from 0 to 15, so a stored value of 15 means alpha, while 16
          // matches no pixel and does not. At depth 16 each two-byte value is possible.
          const int g = grey[0] << 8 | grey[1];
          // One transparent grey, when it is one of the image's own.
          alpha = depth == 16 || (depth == 1 ? g <= 1 : g < (1 << depth));
        }
      } else {
        // Of the colour types PNG defines, just true colour (2) gets here, and the presence of the
        // chunk is enough; its values are not compared with the depth.
        alpha = true;
      }
    }
    // Length, type and checksum add 12 bytes to the data, so even an empty chunk moves the
    // position forward. In 64 bits, 4096 steps of at most about 4 GiB cannot overflow.
    at += 12 + length;
  }
  info.mipCount = 1;
  info.alphaBits = alpha ? 8 : 0;
  return true;
}

// TIFF: Qt's reader reads the tags of the first image, not its strips.
bool ProbeTiff(const Bytes& bytes, TextureInfo& info, std::string& error) {
  info.format = "TIFF";
  if (bytes.Size() > static_cast<std::uint64_t>(INT32_MAX)) {
    return Fail(error, "the file is too large");
  }
  // The reader does not own the device. Declaring the device first makes it outlive the reader, as
  // locals are destroyed in reverse order.
  const std::unique_ptr<QIODevice> device = bytes.Device();
  QImageReader reader(device.get(), "tiff");
  // Holds Qt to the TIFF handler named above instead of letting it choose one by content.
  reader.setDecideFormatFromContent(false);
  const QSize size = reader.size();
  const QImage::Format format = reader.imageFormat();
  // Qt reports failure through these values, not by throwing. A size with a 0 side still counts as
  // valid to Qt and is refused by SizeOk; negative sides stop here, before the casts to unsigned.
  if (!size.isValid() || format == QImage::Format_Invalid) {
    return Fail(error, "TIFF: " + reader.errorString().toStdString());
  }
  if (!SizeOk("TIFF", static_cast<std::uint32_t>(size.width()),
              static_cast<std::uint32_t>(size.height()), info, error)) {
    return false;
  }
  info.mipCount = 1;
  // The answer follows the image format that Qt would decode to, so it is 8 or 0 whatever depth
  // the file's own alpha has.
  info.alphaBits = QImage::toPixelFormat(format).alphaUsage() == QPixelFormat::UsesAlpha ? 8 : 0;
  return true;
}

// Resets both outputs, then lets the first match decide. The magic is tried before the name, so a
// DDS file called "x.tga" is read as DDS, and the extension matters only when no magic fits.
bool Probe(const Bytes& bytes, std::string_view nameOrExtension, TextureInfo& info,
           std::string& error) {
  info = TextureInfo{};
  error.clear();
  std::uint8_t magic[8] = {};
  // Files under 8 bytes are read as far as they go, and `starts` refuses any magic longer than
  // that. An empty file passes this read with 0 bytes and gets its own message later, unless its
  // name ends in .tga: then ProbeTga reports a header cut short.
  const std::size_t have = static_cast<std::size_t>(std::min<std::uint64_t>(bytes.Size(), 8));
  if (!bytes.Read(0, magic, have)) return Fail(error, "the file cannot be read");
  const auto starts = [&](std::string_view s) {
    return have >= s.size() && std::memcmp(magic, s.data(), s.size()) == 0;
  };
  const bool png = starts("\x89PNG\r\n\x1a\n");
  // The explicit length 4 is needed because these marks contain a zero byte, at which a view made
  // from the bare literal would end.
  const bool tiff = starts(std::string_view("II*\0", 4)) || starts(std::string_view("MM\0*", 4));
  bool ok;
  if (starts("BLP1")) {
    ok = ProbeBlp1(bytes, info, error);
  } else if (starts("BLP2")) {
    ok = ProbeBlp2(bytes, info, error);
  } else if (starts("BLP0")) {
    info.format = "BLP0";
    ok = Fail(error, "BLP0 (mips in separate files) is not supported");
  } else if (starts("DDS ")) {
    ok = ProbeDds(bytes, info, error);
  } else if (png) {
    ok = ProbePng(bytes, info, error);
  } else if (tiff) {
    ok = ProbeTiff(bytes, info, error);
  } else if (HasExtension(nameOrExtension, ".tga")) {
    ok = ProbeTga(bytes, info, error);
  } else if (bytes.Size() == 0) {
    ok = Fail(error, "the file is empty");
  } else {
    ok = Fail(error, "the format is not recognised (neither BLP, DDS, TGA, PNG nor TIFF)");
  }
  // Makes sure that a caller who gets false also finds a reason in `error`.
  if (!ok && error.empty()) error = "the texture could not be read";
  return ok;
}

}  // namespace

// The buffer is used only during the call; nothing stored in `info` points into it.
bool ProbeTexture(const std::uint8_t* data, std::size_t size, std::string_view nameOrExtension,
                  TextureInfo& info, std::string& error) {
  return Probe(MemoryBytes(data, size), nameOrExtension, info, error);
}

bool ProbeTextureFile(const std::string& path, TextureInfo& info, std::string& error) {
  // Probe resets this as well, but the early returns below come before it, and they must not leave
  // a previous texture's values behind.
  info = TextureInfo{};
  // Non-blocking, so that a FIFO put in the file's place cannot stall the
  // open; it is refused below as no regular file.
  struct Fd {
    // Closes the descriptor on every return path; a failed open leaves -1, which is skipped.
    int fd;
    ~Fd() {
      if (fd >= 0) ::close(fd);
    }
  } const file{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY)};
  const int fd = file.fd;
  if (fd < 0) {
    error = "cannot open " + path + ": " + std::strerror(errno);
    return false;
  }
  struct stat st {};
  // Asking the open descriptor, not the path, means that the file checked is the one read
  // afterwards, even if the path is replaced in between.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    error = path + ": not a regular file";
    return false;
  }
  // The path doubles as the name for the extension test. If the file shrinks after fstat, reads
  // past its new end fail in FileBytes, whereas checks against the size alone still use the old
  // one.
  if (!Probe(FileBytes(fd, static_cast<std::uint64_t>(st.st_size)), path, info, error)) {
    error = path + ": " + error;
    return false;
  }
  return true;
}

}  // namespace quarvel
