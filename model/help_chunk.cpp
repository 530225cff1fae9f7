#include "help_chunk.h"

#include "chunk_size.h"

namespace quarvel {

void HelpChunk::Read(ByteReader& r) {
  Release();
  if (!r.I32(size)) return;
  // Any type counts; the helpers end at the chunk's end, or where one of the
  // tags that follow a helper list stands right after a node object.
  ReadNodesWhile(
      r, [](const NodeHeader&, bool) { return true; },
      [&](NodeObject&& node, std::size_t) {
        nodes.push_back(std::move(node));
        return !(r.PeekTag("ATCH") || r.PeekTag("PIVT") || r.PeekTag("EVTS"));
      });
  if (r.Remaining() > 0 && !r.PeekTag("ATCH") && !r.PeekTag("PIVT") && !r.PeekTag("EVTS") &&
      r.Remaining() < NodeObject::kHeaderSize)
    r.NoteDamage("a helper object runs past the end of its chunk");
  count = static_cast<std::int32_t>(nodes.size());
}

void HelpChunk::Write(ByteWriter& w) const {
  w.Tag(kTag);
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
