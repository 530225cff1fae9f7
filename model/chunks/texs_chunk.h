// TEXS: the texture list, fixed 268-byte records whose number comes from
// the chunk's size. The texture dialog reads `textures` and `textureCount`.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "io/byte_reader.h"
#include "io/byte_writer.h"
#include "record_description.h"
#include "tree/tree_view.h"

namespace quarvel {

struct Texture {
  static constexpr std::size_t kPathSize = 256;
  static constexpr std::size_t kFileSize = 268;  // bytes of one record in the file

  std::int32_t replaceableId = 0;
  // The 256 bytes of the file, all kept (bytes after the text's zero too),
  // and a zero byte, so the text always ends inside the buffer.
  std::array<char, kPathSize + 1> path{};
  std::int32_t unknown1 = 0;
  std::int32_t unknown2 = 0;
};

template <typename Archive>
void Describe(Archive& a, Texture& t) {
  a.Heading("Texture");
  a.Value(t.replaceableId, {"ReplaceableID", "ReplaceableId"});
  // The MDL's Image is 260 bytes: the path and the word after it.
  a.Value(Chars<Texture::kPathSize>(t.path), {"Pathname", "Image"});
  a.Value(t.unknown1, {"Unknown1", "Image"});
  a.Value(t.unknown2, {"Unknown2", "WrapWidth WrapHeight"});  // flags 1 and 2
}

struct TexsChunk : DescribedChunk<TexsChunk> {
  static constexpr char kTag[] = "TEXS";

  // size / 268 records, fewer when the file ends before them.
  std::vector<Texture> textures;
  std::int32_t textureCount = 0;  // the number of elements of `textures`
};

template <typename Archive>
void Describe(Archive& a, TexsChunk& c) {
  a.Heading("TEXS - Texture List");
  a.ChunkTag(TexsChunk::kTag);
  a.Value(c.size, {"Bytes Number: ", "", Show::kInline});
  a.List(c.textures, ByChunkSize{c.size, Texture::kFileSize});
  a.CountOf(c.textureCount, c.textures);
}

}  // namespace quarvel
