// EVTS: the event objects, each a node object of the event type followed by
// a KEVT block of key times. No count is stored: they are read while the
// node objects are of the event type.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "byte_reader.h"
#include "byte_writer.h"
#include "node_object.h"
#include "tree_view.h"

namespace quarvel {

struct KevtTrack {
  // Taken by position, not compared, and written back as it was.
  std::array<char, 4> tag{'K', 'E', 'V', 'T'};
  std::int32_t keyCount = 0;  // as read; a negative count holds no times
  std::int32_t globalSeqId = 0;
  std::vector<std::int32_t> times;  // the times read, at most keyCount
  TreeItem headingItem = kTreeTop;

  // Nothing is taken when the 12 header bytes do not fit; otherwise as many
  // whole times as fit. True when every time was read.
  TrackRead Read(ByteReader& r);
  void Write(ByteWriter& w) const;
  void BuildTree(TreeView& tree, TreeItem parent);
  void Release() { *this = KevtTrack{}; }
};

struct EvtsChunk {
  std::int32_t size = 0;
  std::vector<NodeObject> nodes;
  std::vector<KevtTrack> tracks;  // tracks[i] follows nodes[i]
  std::int32_t count = 0;
  TreeItem headingItem = kTreeTop;

  void Read(ByteReader& r);
  void Write(ByteWriter& w) const;
  void BuildTree(TreeView& tree, TreeItem parent);
  std::int32_t TotalSize() const;
  void Release();
};

}  // namespace quarvel
