// PLACEHOLDER: carries only the size field; the textures come later.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "byte_reader.h"
#include "byte_writer.h"
#include "tree_view.h"

namespace quarvel {

struct Texture {
  std::int32_t replaceableId = 0;
  std::array<char, 257> path{};  // the 256 bytes of the file and a zero byte
  std::int32_t unknown1 = 0;
  std::int32_t unknown2 = 0;
  TreeItem headingItem = kTreeTop;
};

struct TexsChunk {
  std::int32_t size = 0;
  TreeItem headingItem = kTreeTop;
  std::vector<Texture> textures;
  std::int32_t textureCount = 0;

  void Read(ByteReader& r);
  void Write(ByteWriter& w) const;
  void BuildTree(TreeView& tree, TreeItem parent);
  std::int32_t TotalSize() const;
  void Release();
};

}  // namespace quarvel
