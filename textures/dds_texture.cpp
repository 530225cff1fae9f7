// DDS: "DDS ", a 124-byte header (size, flags, height, width, pitch, depth,
// mip count, 11 reserved, a 32-byte pixel format at byte 76: size, flags,
// FourCC, bit count, red, green, blue and alpha masks; then the caps), and
// the surfaces from byte 128, largest mip first. A FourCC of "DX10" adds a
// 20-byte header (DXGI format, dimension, flags, array size, flags) and the
// surfaces follow it.
#include <cstring>

#include "texture_formats.h"

namespace quarvel::texture_detail {

namespace {

constexpr std::size_t kDdsHeader = 128;
constexpr std::size_t kDx10Header = 20;
constexpr std::uint32_t kMipCountFlag = 0x20000;
constexpr std::uint32_t kAlphaPixels = 0x1;
constexpr std::uint32_t kFourCc = 0x4;
constexpr std::uint32_t kRgb = 0x40;

std::string FourCcText(const std::uint8_t* p) {
  std::string s = "'";
  for (int i = 0; i < 4; ++i) {
    const char c = static_cast<char>(p[i]);
    s += c >= 0x20 && c < 0x7F ? c : '?';
  }
  return s + "'";
}

// The DXGI formats a DX10 header names most often, for the message.
std::string DxgiName(std::uint32_t format) {
  if (format >= 70 && format <= 72) return "BC1";
  if (format >= 73 && format <= 75) return "BC2";
  if (format >= 76 && format <= 78) return "BC3";
  if (format >= 79 && format <= 81) return "BC4";
  if (format >= 82 && format <= 84) return "BC5";
  if (format >= 94 && format <= 96) return "BC6H";
  if (format >= 97 && format <= 99) return "BC7";
  if (format == 28 || format == 29) return "RGBA8";
  if (format == 87 || format == 91) return "BGRA8";
  return "format " + std::to_string(format);
}

// The byte of a 32-bit pixel a mask selects, or -1 for a mask that is not
// one whole byte.
int MaskByte(std::uint32_t mask) {
  for (int b = 0; b < 4; ++b) {
    if (mask == 0xFFu << (8 * b)) return b;
  }
  return -1;
}

}  // namespace

bool ReadDds(const TextureSource& source, Image* out, TextureInfo& info, std::string& error) {
  info.format = "DDS";
  std::uint8_t buffer[kDdsHeader];
  const std::uint8_t* h = ReadFixedHeader(source, "DDS", buffer, sizeof buffer, error);
  if (!h) return false;
  const std::uint64_t size = source.Size();
  const std::uint32_t flags = LoadU32(h + 8);
  const std::uint32_t height = LoadU32(h + 12);
  const std::uint32_t width = LoadU32(h + 16);
  const std::uint32_t mipField = LoadU32(h + 28);
  const std::uint32_t pixelFlags = LoadU32(h + 80);
  const std::uint8_t* fourCc = h + 84;
  const std::uint32_t bitCount = LoadU32(h + 88);
  const std::uint32_t masks[4] = {LoadU32(h + 92), LoadU32(h + 96), LoadU32(h + 100),
                                  LoadU32(h + 104)};

  bool compressed = false;
  Dxt dxt = Dxt::kDxt1;
  std::size_t dataAt = kDdsHeader;
  int channel[4] = {-1, -1, -1, -1};  // byte of red, green, blue, alpha
  if (pixelFlags & kFourCc) {
    if (std::memcmp(fourCc, "DXT1", 4) == 0) {
      dxt = Dxt::kDxt1;
    } else if (std::memcmp(fourCc, "DXT3", 4) == 0) {
      dxt = Dxt::kDxt3;
    } else if (std::memcmp(fourCc, "DXT5", 4) == 0) {
      dxt = Dxt::kDxt5;
    } else if (std::memcmp(fourCc, "ATI1", 4) == 0 || std::memcmp(fourCc, "BC4U", 4) == 0) {
      dxt = Dxt::kBc4;
    } else if (std::memcmp(fourCc, "ATI2", 4) == 0 || std::memcmp(fourCc, "BC5U", 4) == 0) {
      dxt = Dxt::kBc5;
    } else if (std::memcmp(fourCc, "DX10", 4) == 0) {
      info.format = "DDS DX10";
      std::uint8_t dx10[kDx10Header];
      if (!source.Read(kDdsHeader, dx10, kDx10Header)) {
        return Fail(error, "DDS: the DX10 header is cut short");
      }
      const std::uint32_t dxgi = LoadU32(dx10);
      // BC4 and BC5, typeless or unsigned; the signed ones hold no colours.
      if (dxgi == 79 || dxgi == 80) {
        dxt = Dxt::kBc4;
      } else if (dxgi == 82 || dxgi == 83) {
        dxt = Dxt::kBc5;
      } else {
        return Fail(error,
                    "DDS with a DX10 header (" + DxgiName(dxgi) +
                        (dxgi == 81 || dxgi == 84 ? " signed" : "") +
                        ") is not supported; DXT1, DXT3, DXT5, BC4, BC5 and 32-bit BGRA are");
      }
      dataAt = kDdsHeader + kDx10Header;
    } else {
      info.format = "DDS " + FourCcText(fourCc);
      return Fail(error, "DDS FourCC " + FourCcText(fourCc) +
                             " is not supported; DXT1, DXT3, DXT5, BC4, BC5 and 32-bit BGRA are");
    }
    compressed = true;
    info.format = std::string("DDS ") + DxtName(dxt);
    info.alphaBits = dxt == Dxt::kDxt1 ? 1 : dxt == Dxt::kDxt3 || dxt == Dxt::kDxt5 ? 8 : 0;
  } else if ((pixelFlags & kRgb) && bitCount == 32) {
    for (int c = 0; c < 3; ++c) channel[c] = MaskByte(masks[c]);
    const bool alpha = (pixelFlags & kAlphaPixels) && masks[3] != 0;
    if (alpha) channel[3] = MaskByte(masks[3]);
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
    // Named by the order of the bytes in memory.
    std::string order = "????";
    const char names[4] = {'R', 'G', 'B', 'A'};
    for (int c = 0; c < 4; ++c) {
      if (channel[c] >= 0) order[static_cast<std::size_t>(channel[c])] = names[c];
    }
    for (char& ch : order) {
      if (ch == '?') ch = 'X';
    }
    info.format = "DDS " + order;
    info.alphaBits = alpha ? 8 : 0;
  } else {
    info.format = "DDS uncompressed";
    return Fail(error, "DDS: " + std::to_string(bitCount) +
                           "-bit pixels of this kind are not supported; DXT1, DXT3, DXT5, BC4, BC5 "
                           "and 32-bit BGRA are");
  }

  if (!CheckTextureSize(info.format, width, height, info, error)) return false;
  const auto mipBytes = [&](int level) {
    const std::uint32_t w = MipSide(width, level), h = MipSide(height, level);
    return compressed ? DxtBytes(w, h, dxt) : static_cast<std::uint64_t>(w) * h * 4;
  };
  int levels =
      (flags & kMipCountFlag) && mipField > 0 ? static_cast<int>(mipField < 16 ? mipField : 16) : 1;
  if (levels > MipLevels(width, height)) levels = MipLevels(width, height);
  // Mips follow each other; count those the file holds whole.
  std::uint64_t at = dataAt;
  info.mipCount = 0;
  while (info.mipCount < levels && SpanInFile(at, mipBytes(info.mipCount), size)) {
    at += mipBytes(info.mipCount);
    ++info.mipCount;
  }
  if (info.mipCount == 0) {
    return Fail(error, info.format + ": the largest mip needs " + std::to_string(mipBytes(0)) +
                           " bytes after the header, the file holds " +
                           std::to_string(size - dataAt));
  }
  if (!out) return true;
  const std::uint8_t* pixels = source.Data() + dataAt;
  if (compressed) return DecodeDxt(pixels, width, height, dxt, false, *out, error);
  return DecodeUncompressed(pixels, width, height, channel[0], channel[1], channel[2], channel[3],
                            *out, error);
}

}  // namespace quarvel::texture_detail
