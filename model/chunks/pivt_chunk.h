// PIVT: the pivot points, three floats each.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "io/byte_reader.h"
#include "io/byte_writer.h"
#include "record_description.h"
#include "tree/tree_view.h"

namespace quarvel {

struct PivtChunk : DescribedChunk<PivtChunk> {
  static constexpr char kTag[] = "PIVT";
  static constexpr std::size_t kPointSize = 12;  // bytes of one point in the file

  std::vector<std::array<float, 3>> points;  // x, y, z each
  std::int32_t count = 0;                    // the number of elements of `points`
};

template <typename Archive>
void Describe(Archive& a, PivtChunk& c) {
  a.Heading("PIVT - Pivot Point List");
  a.ChunkTag(PivtChunk::kTag);
  a.Value(c.size, {"", "", Show::kHidden});
  // The whole points that fit in the chunk, size / 12: the same as (size -
  // 8) / 12 + 1 for every positive multiple of 12, which would read past the
  // chunk or stop short of it for other sizes.
  a.List(c.points, ByChunkSize{c.size, PivtChunk::kPointSize},
         [](auto& point, std::array<float, 3>& p) {
           point.Heading("Pivot Point");  // PivotPoints holds { x, y, z } each
           point.Value(p[0], {"x", "PivotPoints"});
           point.Value(p[1], {"y", "PivotPoints"});
           point.Value(p[2], {"z", "PivotPoints"});
         });
  a.CountOf(c.count, c.points);
}

}  // namespace quarvel
