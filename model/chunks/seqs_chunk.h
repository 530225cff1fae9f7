// SEQS: the animation sequences, fixed 132-byte records; their number comes
// from the chunk's size.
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

struct Sequence {
  static constexpr std::size_t kNameSize = 80;
  static constexpr std::size_t kFileSize = 132;  // bytes of one record in the file

  std::array<char, kNameSize> name{};  // all 80 bytes as read
  std::int32_t start = 0;
  std::int32_t end = 0;
  std::int32_t moveSpeed = 0;  // kept and shown as an integer, whatever it holds
  std::int32_t looping = 0;    // 0 looping, 1 not looping
  std::int32_t rarity = 0;
  std::int32_t unknown = 0;
  float boundsRadius = 0;
  float minimumExtent[3] = {0, 0, 0};
  float maximumExtent[3] = {0, 0, 0};
};

template <typename Archive>
void Describe(Archive& a, Sequence& s) {
  a.Heading("Sequence");
  a.Value(Chars<Sequence::kNameSize>(s.name), {"Name", "Anim"});
  a.Value(s.start, {"Start", "Interval"});
  a.Value(s.end, {"End", "Interval"});
  a.Value(s.moveSpeed, {"Move Speed", "MoveSpeed"});
  a.Value(s.looping, {"Looping/NonLooping (0:Looping, 1:NonLooping)", "NonLooping"});
  a.Value(s.rarity, {"Rarity", "Rarity"});
  a.Value(s.unknown, {"Unknown", ""});
  a.Value(s.boundsRadius, {"Bounds Radius", "BoundsRadius"});
  a.Value(s.minimumExtent, {"Minimum Extent", "MinimumExtent", Show::kEach});
  a.Value(s.maximumExtent, {"Maximum Extent", "MaximumExtent", Show::kEach});
}

struct SeqsChunk : DescribedChunk<SeqsChunk> {
  static constexpr char kTag[] = "SEQS";

  // size / 132 records, fewer when the file ends before them.
  std::vector<Sequence> sequences;
};

template <typename Archive>
void Describe(Archive& a, SeqsChunk& c) {
  a.Heading("SEQS - Sequence List");
  a.ChunkTag(SeqsChunk::kTag);
  a.Value(c.size, {"Bytes: ", "", Show::kInline});
  a.TreeOnly(static_cast<std::int32_t>(c.sequences.size()), {"Sequence Num: ", "", Show::kInline});
  a.List(c.sequences, ByChunkSize{c.size, Sequence::kFileSize});
}

}  // namespace quarvel
