// What a texture file's headers say, without decoding its pixels: the
// format, the size, the mips whole in the file and the alpha bits, as
// decoding gives them. The probe is decoding's own header stage, stopped
// before the pixels: the same reading of each container's headers, the
// same refusals in the same words, the same opening of files. Only the
// headers are read (for PNG and TIFF, the chunks or tags before the
// pixels), so a listing of a model's textures costs no pixel memory. A
// file whose headers are sound can still turn out damaged when it is
// decoded (TGA run-length packets, the JPEG frames of a BLP1).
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

// The same from a file, opened and checked as ReadTextureFileBytes does
// (a regular file, its size from fstat, not over its format's limit); its
// headers are read where they lie.
bool ProbeTextureFile(const std::string& path, TextureInfo& info, std::string& error);

}  // namespace quarvel
