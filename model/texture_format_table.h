// The texture file formats, one row each: the name refusals give it, the
// first bytes it is told by, the extensions of its files and whether the
// game reads it. Every part that knows of texture formats takes them from
// here: the finder tries these extensions, decoding tells a file's format by
// these signatures (the textures library holds each row's reader, in the
// same order), and the check says which paths the game reads. The rows are
// in the order the finder tries their extensions: the game's formats first.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "base/ascii.h"

namespace quarvel {

enum class TextureFormat { kUnknown, kBlp0, kBlp1, kBlp2, kDds, kTga, kPng, kTiff };

enum class GameReads {
  kNo,
  kYes,
  // Only in the HD formats (versions after 800), whose files name their
  // textures .tif as Blizzard's own do: the game takes the texture of that
  // name in the format it holds.
  kAfterClassic,
};

struct TextureFormatRow {
  TextureFormat format;
  std::string_view name;  // "BLP1": what a refusal calls a file of the format
  // The file begins with one of these; with none the format is told by its
  // extension, after every signature (and every image the game does not
  // read) has been ruled out.
  std::array<std::string_view, 2> signatures;
  std::array<std::string_view, 2> extensions;  // lower case, with the dot; empty: none
  GameReads gameReads;

  constexpr bool HasSignature() const { return !signatures[0].empty(); }
};

// clang-format off
inline constexpr TextureFormatRow kTextureFormats[] = {
    {TextureFormat::kBlp1, "BLP1", {"BLP1"}, {".blp"}, GameReads::kYes},
    {TextureFormat::kBlp2, "BLP2", {"BLP2"}, {".blp"}, GameReads::kYes},
    {TextureFormat::kBlp0, "BLP0", {"BLP0"}, {".blp"}, GameReads::kYes},
    {TextureFormat::kDds,  "DDS",  {"DDS "}, {".dds"}, GameReads::kYes},
    {TextureFormat::kTga,  "TGA",  {},       {".tga"}, GameReads::kYes},
    {TextureFormat::kTiff, "TIFF", {std::string_view("II*\0", 4), std::string_view("MM\0*", 4)},
                                             {".tif"}, GameReads::kAfterClassic},
    {TextureFormat::kPng,  "PNG",  {"\x89PNG\r\n\x1a\n"}, {".png"}, GameReads::kNo},
};
// clang-format on

// The row of a format; null for kUnknown.
constexpr const TextureFormatRow* TextureFormatRowOf(TextureFormat format) {
  for (const TextureFormatRow& row : kTextureFormats) {
    if (row.format == format) return &row;
  }
  return nullptr;
}

// Whether the first `size` bytes at `data` are one of the row's signatures.
inline bool HasTextureSignature(const TextureFormatRow& row, const std::uint8_t* data,
                                std::size_t size) {
  for (std::string_view s : row.signatures) {
    if (!s.empty() && data && size >= s.size() && std::memcmp(data, s.data(), s.size()) == 0) {
      return true;
    }
  }
  return false;
}

inline bool HasTextureExtension(const TextureFormatRow& row, std::string_view path) {
  for (std::string_view e : row.extensions) {
    if (!e.empty() && HasExtension(path, e)) return true;
  }
  return false;
}

constexpr bool GameReadsFormat(const TextureFormatRow& row, std::int32_t version) {
  return row.gameReads == GameReads::kYes ||
         (row.gameReads == GameReads::kAfterClassic && version > 800);
}

namespace texture_format_detail {
template <typename Keep>
std::vector<std::string_view> Extensions(Keep keep) {
  std::vector<std::string_view> out;
  for (const TextureFormatRow& row : kTextureFormats) {
    if (!keep(row)) continue;
    for (std::string_view e : row.extensions) {
      if (!e.empty() && std::find(out.begin(), out.end(), e) == out.end()) out.push_back(e);
    }
  }
  return out;
}
}  // namespace texture_format_detail

// Every extension of the table once, in the table's order.
inline std::vector<std::string_view> TextureExtensions() {
  return texture_format_detail::Extensions([](const TextureFormatRow&) { return true; });
}

// The same, of the formats the game reads in a model of `version`.
inline std::vector<std::string_view> GameTextureExtensions(std::int32_t version) {
  return texture_format_detail::Extensions(
      [version](const TextureFormatRow& row) { return GameReadsFormat(row, version); });
}

}  // namespace quarvel
