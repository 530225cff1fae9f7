// ATCH: the attachments, each with its own length, a run of attachment node
// objects, a 256-byte text, two values and an optional visibility track.
// All of it is read and written back; the tree shows two summary lines.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "byte_reader.h"
#include "byte_writer.h"
#include "node_object.h"
#include "tree_view.h"

namespace quarvel {

struct KatvKey {
  std::int32_t time = 0;
  std::uint32_t value = 0;         // copied, never interpreted
  std::uint32_t tangents[6] = {};  // only for lineType above 1
};

struct KatvTrack {
  std::int32_t keyCount = 0;  // as read; a negative count holds no keys
  std::int32_t lineType = 0;
  std::int32_t globalSeqId = 0;
  std::vector<KatvKey> keys;  // the keys read, at most keyCount

  // From the "KATV" tag. Nothing is taken when the 16 header bytes do not
  // fit; otherwise as many whole keys as fit.
  TrackRead Read(ByteReader& r);
  void Write(ByteWriter& w) const;
  void Release() { *this = KatvTrack{}; }
};

struct Attachment {
  static constexpr std::size_t kTextSize = 256;

  std::int32_t size = 0;  // this field, the node objects and the track included
  std::vector<NodeObject> nodes;
  std::array<char, kTextSize> text{};
  std::int32_t extra1 = 0;
  std::int32_t extra2 = 0;
  KatvTrack visibility;
  std::int32_t nodeCount = 0;
  bool hasVisibility = false;
};

struct AtchChunk {
  std::int32_t size = 0;
  std::vector<Attachment> attachments;  // in file order
  TreeItem headingItem = kTreeTop;
  std::int32_t count = 0;

  // Reads the attachments inside the chunk and stops after the last one; the
  // container keeps whatever of the chunk lies beyond it.
  void Read(ByteReader& r);
  void Write(ByteWriter& w) const;
  void BuildTree(TreeView& tree, TreeItem parent);
  std::int32_t TotalSize() const;
  void Release();
};

}  // namespace quarvel
