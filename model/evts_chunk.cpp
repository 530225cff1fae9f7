#include "evts_chunk.h"

#include <algorithm>
#include <cstring>

#include "chunk_size.h"
#include "text_format.h"

namespace quarvel {

namespace {

constexpr std::size_t kKevtHeaderSize = 12;  // tag, keyCount, globalSeqId

}  // namespace

TrackRead KevtTrack::Read(ByteReader& r) {
  if (r.Remaining() < kKevtHeaderSize) return TrackRead::kNone;
  const std::uint8_t* head = r.Take(kKevtHeaderSize);
  *this = KevtTrack{};
  std::memcpy(tag.data(), head, 4);
  std::memcpy(&keyCount, head + 4, 4);
  std::memcpy(&globalSeqId, head + 8, 4);
  const std::size_t wanted = keyCount > 0 ? static_cast<std::size_t>(keyCount) : 0;
  const std::size_t fitting = std::min(wanted, r.Remaining() / 4);
  times.resize(fitting);
  if (fitting) std::memcpy(times.data(), r.Take(4 * fitting), 4 * fitting);
  return fitting == wanted ? TrackRead::kWhole : TrackRead::kPartial;
}

void KevtTrack::Write(ByteWriter& w) const {
  w.Bytes(tag.data(), 4);
  w.I32(keyCount);
  w.I32(globalSeqId);
  w.Bytes(times.data(), 4 * times.size());
}

void KevtTrack::BuildTree(TreeView& tree, TreeItem parent) {
  headingItem = tree.InsertItem("KEVT - Tracks", parent);
  tree.InsertItem(IntText(keyCount), tree.InsertItem("Track number", headingItem));
  for (std::int32_t time : times)
    tree.InsertItem(IntText(time), tree.InsertItem("Track Length", headingItem));
}

void EvtsChunk::Read(ByteReader& r) {
  Release();
  if (!r.I32(size)) return;
  const std::size_t chunkEnd = r.EndOf(size);
  const std::size_t saved = r.NarrowTo(chunkEnd);
  // Event objects are taken while they are whole and of the event type; the
  // first that is not stays unread, with everything after it.
  NodeObject node;
  KevtTrack track;
  for (;;) {
    const std::size_t at = r.Tell();
    const bool nodeWhole = node.Read(r);
    const bool whole = nodeWhole && track.Read(r) == TrackRead::kWhole;
    if (!whole || node.type != NodeObject::kTypeEvent) {
      r.Seek(at);
      if (!whole && at < chunkEnd) r.NoteDamage("an event object runs past the end of its chunk");
      break;
    }
    node.NoteReplacedTrack(r);
    nodes.push_back(std::move(node));
    tracks.push_back(std::move(track));
  }
  count = static_cast<std::int32_t>(nodes.size());
  r.RestoreLimit(saved);
}

void EvtsChunk::Write(ByteWriter& w) const {
  w.Tag("EVTS");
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
    tracks[i].BuildTree(tree, headingItem);
  }
}

std::int32_t EvtsChunk::TotalSize() const { return ChunkTotal(size); }

void EvtsChunk::Release() { *this = EvtsChunk{}; }

}  // namespace quarvel
