// GLBS: the global sequence values, a plain list of 32-bit integers whose
// number comes from the chunk's size.
#pragma once

#include <cstdint>
#include <vector>

#include "byte_reader.h"
#include "byte_writer.h"
#include "record_description.h"
#include "tree_view.h"

namespace quarvel {

struct GlbsChunk : DescribedChunk<GlbsChunk> {
  static constexpr char kTag[] = "GLBS";

  std::int32_t size = 0;
  // size / 4 values, fewer when the file ends before them.
  std::vector<std::int32_t> globals;
  TreeItem headingItem = kTreeTop;
  std::vector<std::uint8_t> kept;  // the chunk's bytes after what the record read
};

template <typename Archive>
void Describe(Archive& a, GlbsChunk& c) {
  a.Heading("GLBS - Globals", c.headingItem);
  a.ChunkTag(GlbsChunk::kTag);
  a.Value(c.size, {"", "", Show::kHidden});
  a.TreeOnly(static_cast<std::int32_t>(c.globals.size()), {"Global Number", ""});
  a.List(c.globals, ByChunkSize{c.size, 4}, [](auto& values, std::int32_t& v) {
    values.Value(v, {"Global", "Duration"});
  });
}

}  // namespace quarvel
