// Texture files into pixels: BLP1 (JPEG and palette), BLP2 (palette, DXT1,
// DXT3, DXT5, BGRA), DDS (DXT1, DXT3, DXT5, 32-bit BGRA/BGRX), TGA
// (uncompressed and run-length encoded), and through Qt's image readers
// TIFF, PNG and whatever else Qt reads. Always the largest mip.
//
// The bytes come from downloaded files: decoding never reads outside them,
// never allocates more than they can describe (every side at most
// kMaxTextureSide, every pixel count checked in 64 bits) and always ends.
// A file that cannot be decoded gets one plain sentence in `error`.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "texture_image.h"

namespace quarvel {

struct TextureInfo {
  std::string format;  // "BLP1 JPEG", "BLP1 palette", "BLP2 DXT5", "DDS DXT1", "TGA", "PNG", ...
  int width = 0;       // of the largest mip
  int height = 0;
  int mipCount = 0;   // mips whole in the file, from the largest down, as far as they go
  int alphaBits = 0;  // as the file gives it (BLP, TGA); 8 for formats that always carry alpha
};

// Decodes the largest mip. The format comes from the bytes ("BLP1", "BLP2",
// "DDS ", and the signatures Qt knows); `nameOrExtension` (a file name, a
// path or ".tga") decides only for formats without a signature: TGA.
// On failure `out` is empty, `info` holds what was read before the fault
// (the format at least, when it was recognised) and `error` says why.
bool DecodeTexture(const std::uint8_t* data, std::size_t size, std::string_view nameOrExtension,
                   Image& out, TextureInfo& info, std::string& error);

// Reads the file (at most kMaxTextureFileBytes) and decodes it.
constexpr std::uint64_t kMaxTextureFileBytes = 512ull << 20;
bool DecodeTextureFile(const std::string& path, Image& out, TextureInfo& info, std::string& error);

// The command line's `decode IN OUT`: the largest mip of any supported
// texture file as a PNG file.
bool DecodeTextureToPng(const std::string& in, const std::string& out, TextureInfo& info,
                        std::string& error);

}  // namespace quarvel
