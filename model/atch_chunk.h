// ATCH: the attachments, each with its own length, a run of attachment node
// objects, a 256-byte text, two values and an optional visibility track.
// All of it is read and written back; the tree shows two summary lines.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "byte_reader.h"
#include "byte_writer.h"
#include "keyed_track.h"
#include "node_object.h"
#include "track_table.h"
#include "tree_view.h"

namespace quarvel {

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
  // The attachment's bytes after what was read of it, up to the end its
  // size gives; written back after it.
  std::vector<std::uint8_t> kept;

  // The tracks it may hold, by their tags.
  static constexpr auto Tracks() {
    return TrackTable{TrackSpec{"KATV", &Attachment::visibility, &Attachment::hasVisibility,
                                "Visibility", Animates::kVisibility}};
  }
};

struct AtchChunk {
  static constexpr char kTag[] = "ATCH";

  std::int32_t size = 0;
  std::vector<Attachment> attachments;  // in file order
  TreeItem headingItem = kTreeTop;
  std::int32_t count = 0;
  std::vector<std::uint8_t> kept;  // the chunk's bytes after its attachments

  // Reads the attachments, each inside its own size, and stops after the
  // last one; the container keeps whatever of the chunk lies beyond it.
  void Read(ByteReader& r);
  void Write(ByteWriter& w) const;
  void BuildTree(TreeView& tree, TreeItem parent);
  std::int32_t TotalSize() const;
  void Release();
};

}  // namespace quarvel
