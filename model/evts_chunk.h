// EVTS: the event objects, each a node object of the event type followed by
// a KEVT block of key times. No count is stored: they are read while the
// node objects are of the event type.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "byte_reader.h"
#include "byte_writer.h"
#include "keyed_track.h"
#include "node_object.h"
#include "tree_view.h"

namespace quarvel {

struct EvtsChunk {
  static constexpr char kTag[] = "EVTS";

  std::int32_t size = 0;
  std::vector<NodeObject> nodes;
  std::vector<KevtTrack> tracks;  // tracks[i] follows nodes[i]
  std::int32_t count = 0;
  TreeItem headingItem = kTreeTop;
  std::vector<std::uint8_t> kept;  // the chunk's bytes after what the record read

  void Read(ByteReader& r);
  void Write(ByteWriter& w) const;
  void BuildTree(TreeView& tree, TreeItem parent);
  std::int32_t TotalSize() const;
  void Release();
};

}  // namespace quarvel
