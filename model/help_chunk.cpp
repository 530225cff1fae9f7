#include "help_chunk.h"

#include "chunk_size.h"

namespace quarvel {

void HelpChunk::Read(ByteReader& r) {
  Release();
  if (!r.I32(size)) return;
  const std::size_t chunkEnd = r.EndOf(size);
  const std::size_t saved = r.NarrowTo(chunkEnd);
  // Any type counts; the helpers end at the chunk's end, or where one of the
  // tags that follow a helper list stands right after a node object.
  NodeObject scratch;
  for (;;) {
    const std::size_t at = r.Tell();
    if (!scratch.Read(r)) {
      r.Seek(at);
      if (at < chunkEnd) r.NoteDamage("a helper object runs past the end of its chunk");
      break;
    }
    scratch.NoteReplacedTrack(r);
    nodes.push_back(std::move(scratch));
    if (r.PeekTag("ATCH") || r.PeekTag("PIVT") || r.PeekTag("EVTS")) break;
  }
  count = static_cast<std::int32_t>(nodes.size());
  r.RestoreLimit(saved);
}

void HelpChunk::Write(ByteWriter& w) const {
  w.Tag("HELP");
  w.I32(size);
  for (const NodeObject& node : nodes) node.Write(w);
}

void HelpChunk::BuildTree(TreeView& tree, TreeItem parent) {
  headingItem = tree.InsertItem("HELP - Helper Bone", parent);
  for (NodeObject& node : nodes) node.BuildTree(tree, headingItem);
}

std::int32_t HelpChunk::TotalSize() const { return ChunkTotal(size); }

void HelpChunk::Release() { *this = HelpChunk{}; }

}  // namespace quarvel
