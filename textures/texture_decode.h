// Texture files into pixels: BLP1 (JPEG and palette), BLP2 (palette, DXT1,
// DXT3, DXT5, BGRA), DDS (DXT1, DXT3, DXT5, BC4, BC5, 32-bit BGRA/BGRX), TGA
// (uncompressed and run-length encoded), PNG (libpng) and TIFF (libtiff).
// Always the largest mip.
//
// The bytes come from downloaded files: decoding never reads outside them,
// never allocates more than they can describe (every side at most
// kMaxTextureSide, every pixel count checked in 64 bits, no frame larger
// than the size its container declares) and always ends. Beside the file's
// bytes and the decoded pixels a decode holds at most kTextureDecodeMargin.
// A file that cannot be decoded gets one plain sentence in `error`.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "texture_format_table.h"
#include "texture_image.h"

namespace quarvel {

struct TextureInfo {
  std::string format;  // "BLP1 JPEG", "BLP1 palette", "BLP2 DXT5", "DDS DXT1", "TGA", "PNG", ...
  int width = 0;       // of the largest mip
  int height = 0;
  int mipCount = 0;   // mips whole in the file, from the largest down, as far as they go
  int alphaBits = 0;  // as the file gives it (BLP, TGA); 8 for formats that always carry alpha
};

// What a file is, from its first bytes (the signatures of the format table)
// or, for TGA, which has none, from its name.
TextureFormat TextureFormatOf(const std::uint8_t* data, std::size_t size,
                              std::string_view nameOrExtension);
// The first bytes TextureFormatOf needs, and a refusal naming an image
// format that is not read (a WebP's "WEBP" sits at byte 8).
constexpr std::size_t kTextureSignatureBytes = 12;

// What a decoder may hold besides the file's bytes and the decoded pixels
// (libjpeg's coefficients of a progressive JPEG, libtiff's strip or tile
// buffer): a fixed margin whatever the file declares.
constexpr std::uint64_t kTextureDecodeMargin = 64ull << 20;

// The most bytes a file of the format can need for the largest texture
// (kMaxTextureSide a side, with every mip); 0 for formats that are not
// decoded, whose first bytes say enough.
std::uint64_t MaxTextureFileBytes(TextureFormat format);

// Reads a texture file for decoding. Its size is taken with fstat before a
// byte is read; only a regular file is read ("not a regular file"); a file
// larger than its format's limit is refused without reading further, and of
// a format that is not decoded only the first bytes are read, enough for
// the decoder to say what it is. Symbolic links are followed: the finder
// decides which files may be named.
bool ReadTextureFileBytes(const std::string& path, std::vector<std::uint8_t>& bytes,
                          std::string& error);

// Decodes the largest mip. The format is TextureFormatOf's; `nameOrExtension`
// (a file name, a path or ".tga") decides only for TGA.
// On failure `out` is empty, `info` holds what was read before the fault
// (the format at least, when it was recognised) and `error` says why.
bool DecodeTexture(const std::uint8_t* data, std::size_t size, std::string_view nameOrExtension,
                   Image& out, TextureInfo& info, std::string& error);

// Reads the file (ReadTextureFileBytes) and decodes it.
bool DecodeTextureFile(const std::string& path, Image& out, TextureInfo& info, std::string& error);

// The command line's `decode IN OUT`: the largest mip of any supported
// texture file as a PNG file.
bool DecodeTextureToPng(const std::string& in, const std::string& out, TextureInfo& info,
                        std::string& error);

}  // namespace quarvel
