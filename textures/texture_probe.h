// What a texture file's headers say, without decoding its pixels: the
// format, the size, the mips whole in the file and the alpha bits, as
// decoding gives them, for BLP1, BLP2, DDS, TGA, PNG and TIFF. Only the
// headers are read (and, for PNG and TIFF, the chunks or tags before the
// pixels), so a listing of a model's textures costs no pixel memory. A file
// whose headers are sound can still turn out damaged when it is decoded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "texture_decode.h"

namespace quarvel {

// `nameOrExtension` decides, as for decoding, only for TGA (which has no
// signature). On failure `info` holds what was read and `error` says why.
bool ProbeTexture(const std::uint8_t* data, std::size_t size, std::string_view nameOrExtension,
                  TextureInfo& info, std::string& error);

// The same from a file, which must be a regular file; reads its headers
// only.
bool ProbeTextureFile(const std::string& path, TextureInfo& info, std::string& error);

}  // namespace quarvel
