// The block that begins every bone, helper, attachment and event object:
// size, name, ids and type, then up to four optional transform tracks
// (translation, rotation, scaling: the table in NodeObject::Tracks()) in
// any order. Its fields are described once, in node_description.h.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "io/byte_reader.h"
#include "io/byte_writer.h"
#include "nodes/keyed_track.h"
#include "nodes/track_table.h"
#include "tree/tree_view.h"

namespace quarvel {

// The header words of the node object that starts at a reader's position,
// read without moving, for the chunk readers that decide from them whether
// the bytes there are one more node of theirs.
struct NodeHeader {
  bool fits = false;  // the 96 header bytes are there
  std::int32_t size = 0;
  std::int32_t objectId = 0;
  std::int32_t parent = 0;
  std::int32_t type = 0;
  // The block's length from its header and track tags, as Read takes it;
  // 0 when a track runs past the reader's limit.
  std::size_t extent = 0;

  // A node whose size field gives exactly the length of its block: what
  // every node of a well-formed file is.
  bool Exact() const { return fits && size >= 0 && static_cast<std::size_t>(size) == extent; }
};
NodeHeader PeekNodeHeader(const ByteReader& r);

struct NodeObject {
  static constexpr std::size_t kNameSize = 80;
  static constexpr std::size_t kHeaderSize = 96;  // size, name, objectId, parent, type
  static constexpr int kMaxTracks = 4;            // read after the header at most
  static constexpr std::int32_t kTypeBone = 256;
  static constexpr std::int32_t kTypeBillboardedBone = 264;
  static constexpr std::int32_t kTypeEvent = 1024;
  static constexpr std::int32_t kTypeAttachment = 2048;

  std::int32_t size = 0;  // as read; the tracks are found by their tags
  std::array<char, kNameSize> name{};
  std::int32_t objectId = 0;
  std::int32_t parent = 0;
  std::int32_t type = 0;
  KgrtTrack rotation;
  KgscTrack scaling;
  KgtrTrack translation;
  bool hasRotation = false;
  bool hasScaling = false;
  bool hasTranslation = false;
  // A track of a kind already read takes the earlier one's place; the
  // earlier one's bytes are kept here and written back before the tracks.
  std::vector<std::uint8_t> kept;
  // Write puts the tracks in another order than the file had them (every
  // byte is still written, only their places change).
  bool reordered = false;

  // Reads the header and the track blocks that follow it, at most four. True
  // when all of it was read whole; false when the header did not fit
  // (nothing taken) or a track came up short (what was read of it is kept,
  // and the track noted the damage).
  bool Read(ByteReader& r);
  // Header, the kept bytes, then the present tracks as translation,
  // rotation, scaling.
  void Write(ByteWriter& w) const;
  // The bytes Write writes.
  std::size_t FileSize() const;
  // `here`: the place the node is, for the tree to find it by.
  void BuildTree(TreeView& tree, TreeItem parent, const Locator& here = {});
  void Release() { *this = NodeObject{}; }

  // The tracks it may hold, by their tags.
  static constexpr auto Tracks() {
    return TrackTable{
        TrackEntry{"KGTR", &NodeObject::translation, &NodeObject::hasTranslation, "Translation"},
        TrackEntry{"KGRT", &NodeObject::rotation, &NodeObject::hasRotation, "Rotation"},
        TrackEntry{"KGSC", &NodeObject::scaling, &NodeObject::hasScaling, "Scaling"}};
  }
};

// Reads node objects while `accept(header, first)` holds for the next one
// (`first` for the first node of the run), handing each to `take(node,
// start)`, which returns false to end the run (it may move the reader back
// to `start` to leave that node unread).
template <typename Accept, typename Take>
void ReadNodesWhile(ByteReader& r, Accept accept, Take take) {
  for (bool first = true;; first = false) {
    const NodeHeader header = PeekNodeHeader(r);
    if (!header.fits || !accept(header, first)) return;
    const std::size_t start = r.Tell();
    NodeObject node;
    node.Read(r);
    if (!take(std::move(node), start)) return;
  }
}

}  // namespace quarvel
