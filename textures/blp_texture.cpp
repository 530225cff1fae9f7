// The BLP containers. BLP1: a 156-byte header ("BLP1", content, alpha bits,
// width, height, type, has-mips, 16 mip offsets, 16 mip sizes), then for
// JPEG content a shared JPEG header (u32 size, bytes) and for palette
// content 256 BGRA entries. BLP2: "BLP2", type, four u8 (encoding, alpha
// depth, alpha encoding, has-mips), width, height, the two mip tables and a
// 256-entry palette: 1172 bytes in all.
#include <functional>
#include <string_view>
#include <vector>

#include "texture_formats.h"

namespace quarvel::texture_detail {

namespace {

constexpr std::size_t kBlp1Header = 156;
constexpr std::size_t kBlp1Palette = kBlp1Header + 256 * 4;
constexpr std::size_t kBlp2Header = 148;
constexpr std::size_t kBlp2Palette = kBlp2Header + 256 * 4;

// The mip tables as the header holds them: 16 u32 offsets, then 16 u32
// sizes, checked against the size of the whole file.
struct MipTables {
  const std::uint8_t* tables;
  std::uint64_t fileSize;
  std::uint64_t Offset(int level) const { return LoadU32(tables + 4 * level); }
  std::uint64_t Size(int level) const { return LoadU32(tables + 64 + 4 * level); }
};

// Counts the mips that are whole, from the largest down, as far as they
// go: `needed` gives the bytes each level's pixels take (1 where the codec,
// like JPEG, cannot say). None whole is an error naming the largest.
bool CountWholeMips(std::string_view format, const MipTables& t, int levels,
                    const std::function<std::uint64_t(int)>& needed, TextureInfo& info,
                    std::string& error) {
  info.mipCount = 0;
  while (info.mipCount < levels &&
         SpanInFile(t.Offset(info.mipCount), t.Size(info.mipCount), t.fileSize) &&
         t.Size(info.mipCount) >= needed(info.mipCount)) {
    ++info.mipCount;
  }
  if (info.mipCount > 0) return true;
  return Fail(error,
              MipFault(std::string(format).c_str(), t.Offset(0), t.Size(0), needed(0), t.fileSize));
}

bool CheckPaletteAlpha(std::string_view format, std::uint32_t alphaBits, std::string& error) {
  if (alphaBits == 0 || alphaBits == 1 || alphaBits == 4 || alphaBits == 8) return true;
  return Fail(error, std::string(format) + ": " + std::to_string(alphaBits) +
                         " alpha bits a pixel (a palette takes 0, 1, 4 or 8)");
}

}  // namespace

std::uint64_t PaletteMipBytes(std::uint32_t width, std::uint32_t height, int alphaBits) {
  const std::uint64_t pixels = static_cast<std::uint64_t>(width) * height;
  return pixels + (pixels * static_cast<std::uint64_t>(alphaBits) + 7) / 8;
}

bool DecodePaletteMip(const std::uint8_t* palette, const std::uint8_t* mip, std::uint32_t width,
                      std::uint32_t height, int alphaBits, Image& out, std::string& error) {
  if (!AllocateImage(width, height, out, error)) return false;
  const std::size_t pixels = static_cast<std::size_t>(width) * height;
  const std::uint8_t* alpha = mip + pixels;
  std::uint8_t* o = out.rgba.data();
  for (std::size_t i = 0; i < pixels; ++i, o += 4) {
    const std::uint8_t* entry = palette + 4 * static_cast<std::size_t>(mip[i]);
    o[0] = entry[2];
    o[1] = entry[1];
    o[2] = entry[0];
    switch (alphaBits) {
      case 1:
        o[3] = (alpha[i >> 3] >> (i & 7)) & 1 ? 255 : 0;
        break;
      case 4:
        o[3] = static_cast<std::uint8_t>(((alpha[i >> 1] >> ((i & 1) * 4)) & 15) * 17);
        break;
      case 8:
        o[3] = alpha[i];
        break;
      default:
        o[3] = 255;
        break;
    }
  }
  return true;
}

bool DecodeUncompressed(const std::uint8_t* pixels, std::uint32_t width, std::uint32_t height,
                        int redByte, int greenByte, int blueByte, int alphaByte, Image& out,
                        std::string& error) {
  if (!AllocateImage(width, height, out, error)) return false;
  const std::size_t count = static_cast<std::size_t>(width) * height;
  std::uint8_t* o = out.rgba.data();
  for (std::size_t i = 0; i < count; ++i, o += 4, pixels += 4) {
    o[0] = pixels[redByte];
    o[1] = pixels[greenByte];
    o[2] = pixels[blueByte];
    o[3] = alphaByte >= 0 ? pixels[alphaByte] : 255;
  }
  return true;
}

bool ReadBlp0(const TextureSource&, Image*, TextureInfo& info, std::string& error) {
  info.format = "BLP0";
  return Fail(error, "BLP0 (mips in separate files) is not supported");
}

bool ReadBlp1(const TextureSource& source, Image* out, TextureInfo& info, std::string& error) {
  info.format = "BLP1";
  std::uint8_t buffer[kBlp1Header];
  const std::uint8_t* h = ReadFixedHeader(source, "BLP1", buffer, sizeof buffer, error);
  if (!h) return false;
  const std::uint64_t size = source.Size();
  const std::uint32_t content = LoadU32(h + 4);
  const std::uint32_t alphaBits = LoadU32(h + 8);
  const std::uint32_t width = LoadU32(h + 12);
  const std::uint32_t height = LoadU32(h + 16);
  const bool hasMips = LoadU32(h + 24) != 0;
  info.alphaBits = static_cast<int>(alphaBits > 255 ? 255 : alphaBits);
  if (content > 1) {
    return Fail(error, "BLP1: content type " + std::to_string(content) +
                           " is neither JPEG (0) nor palette (1)");
  }
  const char* format = content == 0 ? "BLP1 JPEG" : "BLP1 palette";
  info.format = format;
  if (!CheckTextureSize(format, width, height, info, error)) return false;
  const int levels = hasMips ? MipLevels(width, height) : 1;
  const MipTables mips{h + 28, size};

  if (content == 0) {
    std::uint8_t sizeBytes[4];
    if (!source.Read(kBlp1Header, sizeBytes, 4)) {
      return Fail(error, "BLP1 JPEG: the file ends before the size of the JPEG header");
    }
    const std::uint64_t headerSize = LoadU32(sizeBytes);
    if (headerSize > size - (kBlp1Header + 4)) {
      return Fail(error, "BLP1 JPEG: the shared JPEG header (" + std::to_string(headerSize) +
                             " bytes) runs past the end of the file");
    }
    if (!CountWholeMips(
            format, mips, levels, [](int) { return 1; }, info, error)) {
      return false;
    }
    // The JPEG frames (each mip's size, no larger than the header's, and
    // which smaller mips' JPEG headers read, which ends the count) lie in
    // the JPEG data: only decoding reads them, so a probe can pass a file
    // whose frames turn out damaged, and count smaller mips it cannot read.
    if (!out) return true;
    const std::uint8_t* data = source.Data();
    std::vector<ByteSpan> spans;
    for (int level = 0; level < info.mipCount; ++level) {
      spans.push_back({data + mips.Offset(level), static_cast<std::size_t>(mips.Size(level))});
    }
    // Real files carry any alpha bits from 1 to 9 here; all mean 8.
    int readable = 0;
    if (!DecodeBlpJpeg(data + kBlp1Header + 4, static_cast<std::size_t>(headerSize), spans, width,
                       height, alphaBits != 0, *out, readable, error)) {
      error = std::string(format) + ": " + error;
      return false;
    }
    info.mipCount = readable;
    return true;
  }

  if (!CheckPaletteAlpha(format, alphaBits, error)) return false;
  if (size < kBlp1Palette) return Fail(error, "BLP1 palette: the palette is cut short");
  const auto needed = [&](int level) {
    return PaletteMipBytes(MipSide(width, level), MipSide(height, level),
                           static_cast<int>(alphaBits));
  };
  if (!CountWholeMips(format, mips, levels, needed, info, error)) return false;
  if (!out) return true;
  return DecodePaletteMip(source.Data() + kBlp1Header, source.Data() + mips.Offset(0), width,
                          height, static_cast<int>(alphaBits), *out, error);
}

bool ReadBlp2(const TextureSource& source, Image* out, TextureInfo& info, std::string& error) {
  info.format = "BLP2";
  std::uint8_t buffer[kBlp2Header];
  const std::uint8_t* h = ReadFixedHeader(source, "BLP2", buffer, sizeof buffer, error);
  if (!h) return false;
  const std::uint64_t size = source.Size();
  const std::uint32_t type = LoadU32(h + 4);
  const int encoding = h[8];
  const int alphaDepth = h[9];
  const int alphaEncoding = h[10];
  const bool hasMips = h[11] != 0;
  const std::uint32_t width = LoadU32(h + 12);
  const std::uint32_t height = LoadU32(h + 16);
  info.alphaBits = alphaDepth;
  if (type == 0) return Fail(error, "BLP2 with JPEG content is not supported");

  std::string format;
  Dxt dxt = Dxt::kDxt1;
  switch (encoding) {
    case 1:
      format = "BLP2 palette";
      break;
    case 2:
      switch (alphaEncoding) {
        case 0:
          dxt = Dxt::kDxt1;
          break;
        case 1:
          dxt = Dxt::kDxt3;
          break;
        case 7:
          dxt = Dxt::kDxt5;
          break;
        default:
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
  if (!CheckTextureSize(format, width, height, info, error)) return false;
  const int levels = hasMips ? MipLevels(width, height) : 1;
  const MipTables mips{h + 20, size};
  if (encoding == 1) {
    if (!CheckPaletteAlpha(format, static_cast<std::uint32_t>(alphaDepth), error)) return false;
    if (size < kBlp2Palette) return Fail(error, "BLP2 palette: the palette is cut short");
  }
  const auto needed = [&](int level) -> std::uint64_t {
    const std::uint32_t w = MipSide(width, level), hh = MipSide(height, level);
    if (encoding == 1) return PaletteMipBytes(w, hh, alphaDepth);
    if (encoding == 2) return DxtBytes(w, hh, dxt);
    return static_cast<std::uint64_t>(w) * hh * 4;
  };
  if (!CountWholeMips(format, mips, levels, needed, info, error)) return false;
  if (!out) return true;

  const std::uint8_t* mip = source.Data() + mips.Offset(0);
  if (encoding == 1) {
    return DecodePaletteMip(source.Data() + kBlp2Header, mip, width, height, alphaDepth, *out,
                            error);
  }
  // DXT1 without alpha depth is opaque: its transparent texels are black.
  if (encoding == 2) {
    return DecodeDxt(mip, width, height, dxt, dxt == Dxt::kDxt1 && alphaDepth == 0, *out, error);
  }
  return DecodeUncompressed(mip, width, height, 2, 1, 0, alphaDepth ? 3 : -1, *out, error);
}

}  // namespace quarvel::texture_detail
