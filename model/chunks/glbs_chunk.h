// GLBS: the global sequence values, a plain list of 32-bit integers whose
// number comes from the chunk's size.
#pragma once

#include <cstdint>
#include <vector>

#include "io/byte_reader.h"
#include "io/byte_writer.h"
#include "record_description.h"
#include "tree/tree_view.h"

namespace quarvel {

struct GlbsChunk : DescribedChunk<GlbsChunk> {
  static constexpr char kTag[] = "GLBS";

  // size / 4 values, fewer when the file ends before them.
  std::vector<std::int32_t> globals;
};

template <typename Archive>
void Describe(Archive& a, GlbsChunk& c) {
  a.Heading("GLBS - Globals");
  a.ChunkTag(GlbsChunk::kTag);
  a.Value(c.size, {"", "", Show::kHidden});
  a.TreeOnly(static_cast<std::int32_t>(c.globals.size()), {"Global Number", ""});
  a.List(c.globals, ByChunkSize{c.size, 4}, [](auto& values, std::int32_t& v) {
    values.Value(v, {"Global", "Duration"});
  });
}

}  // namespace quarvel
