#include "evts_chunk.h"

#include "chunk_size.h"
#include "text_format.h"

namespace quarvel {

namespace {

void KevtBuildTree(KevtTrack& track, TreeView& tree, TreeItem parent) {
  track.headingItem = tree.InsertItem("KEVT - Tracks", parent);
  tree.InsertItem(IntText(track.keyCount), tree.InsertItem("Track number", track.headingItem));
  for (const KevtTrack::Key& key : track.keys)
    tree.InsertItem(IntText(key.time), tree.InsertItem("Track Length", track.headingItem));
}

}  // namespace

void EvtsChunk::Read(ByteReader& r) {
  Release();
  if (!r.I32(size)) return;
  // Event objects are taken while they are of the event type and their KEVT
  // block, taken by position, is whole; the first that is not stays unread,
  // with everything after it, for the container to keep.
  ReadNodesWhile(
      r, [](const NodeHeader& h, bool) { return h.type == NodeObject::kTypeEvent; },
      [&](NodeObject&& node, std::size_t start) {
        KevtTrack track;
        if (track.Read(r) != TrackRead::kWhole) {
          r.Seek(start);
          return false;
        }
        nodes.push_back(std::move(node));
        tracks.push_back(std::move(track));
        return true;
      });
  // A cut KEVT block has told of itself; a cut node object is told here.
  if (r.Remaining() > 0 && r.Remaining() < NodeObject::kHeaderSize)
    r.NoteDamage("an event object runs past the end of its chunk");
  count = static_cast<std::int32_t>(nodes.size());
}

void EvtsChunk::Write(ByteWriter& w) const {
  w.Tag(kTag);
  w.I32(size);
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    nodes[i].Write(w);
    tracks[i].Write(w);
  }
}

void EvtsChunk::BuildTree(TreeView& tree, TreeItem parent) {
  headingItem = tree.InsertItem("EVTS - Events", parent);
  const TreeItem objects = tree.InsertItem("Objects", headingItem);
  // The tracks hang under the heading, after "Objects", not under their nodes.
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    nodes[i].BuildTree(tree, objects);
    KevtBuildTree(tracks[i], tree, headingItem);
  }
}

std::int32_t EvtsChunk::TotalSize() const { return ChunkTotal(size); }

void EvtsChunk::Release() { *this = EvtsChunk{}; }

}  // namespace quarvel
