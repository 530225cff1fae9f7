// HELP: the helper objects, bare node objects one after another with no
// count. They run up to the chunk's end or to the tag of the chunk that
// usually follows.
#pragma once

#include <cstdint>
#include <vector>

#include "io/byte_reader.h"
#include "io/byte_writer.h"
#include "nodes/node_description.h"
#include "nodes/node_object.h"
#include "record_description.h"
#include "tree/tree_view.h"

namespace quarvel {

struct HelpChunk : DescribedChunk<HelpChunk> {
  static constexpr char kTag[] = "HELP";

  std::vector<NodeObject> nodes;
  std::int32_t count = 0;

  // Whether the reader stands at the tag of a chunk that follows a helper
  // list: the helpers end there.
  static bool AtNextChunk(const ByteReader& r) {
    return r.PeekTag("ATCH") || r.PeekTag("PIVT") || r.PeekTag("EVTS");
  }
};

template <typename Archive>
void Describe(Archive& a, HelpChunk& c) {
  a.Heading("HELP - Helper Bone");
  a.ChunkTag(HelpChunk::kTag);
  a.Value(c.size, {"Bytes", "", Show::kHidden});
  // Any type counts.
  a.List(c.nodes, WhileNodes{[](const NodeHeader&, bool) { return true; }, HelpChunk::AtNextChunk,
                             "a helper object runs past the end of its chunk"});
  a.CountOf(c.count, c.nodes);
}

}  // namespace quarvel
