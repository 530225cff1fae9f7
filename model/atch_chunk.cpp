#include "atch_chunk.h"

#include <cstring>

#include "chunk_size.h"
#include "text_format.h"

namespace quarvel {

void AtchChunk::Read(ByteReader& r) {
  Release();
  if (!r.I32(size) || size <= 8) return;
  std::int64_t total = 8;  // the tag and size field, as for the bones
  do {
    const std::size_t start = r.Tell();
    if (r.Remaining() < 4) {
      r.NoteDamage("the attachments end before their sizes add up to the chunk's size");
      break;
    }
    std::int32_t attachmentSize;
    std::memcpy(&attachmentSize, r.Data() + start, 4);
    // A size that cannot hold its own word would never bring the total to
    // the chunk's size.
    if (attachmentSize < 4) {
      r.NoteDamage("an attachment's size is too small to hold the attachment");
      break;
    }
    // Everything of the attachment is read inside its own size, capped at
    // the chunk's end.
    const std::size_t end = r.EndOf(attachmentSize);
    const std::size_t saved = r.NarrowTo(end);
    Attachment a;
    r.I32(a.size);
    // Node objects of the attachment type; after the first, only nodes
    // exactly as long as their size says, so the text is never taken for one.
    ReadNodesWhile(
        r,
        [](const NodeHeader& h, bool first) {
          return h.type == NodeObject::kTypeAttachment && (first || h.Exact());
        },
        [&](NodeObject&& node, std::size_t) {
          a.nodes.push_back(std::move(node));
          return true;
        });
    if (r.Remaining() < Attachment::kTextSize + 8) {
      // Not whole: left unread, for the container to keep.
      r.RestoreLimit(saved);
      r.Seek(start);
      r.NoteDamage("an attachment runs past the end of its size");
      break;
    }
    r.Read(a.text.data(), Attachment::kTextSize);
    r.I32(a.extra1);
    r.I32(a.extra2);
    if (r.PeekTag("KATV")) a.hasVisibility = a.visibility.Read(r) != TrackRead::kNone;
    a.nodeCount = static_cast<std::int32_t>(a.nodes.size());
    a.kept.assign(r.Data() + r.Tell(), r.Data() + end);
    r.Seek(end);
    r.RestoreLimit(saved);
    total += a.size;
    attachments.push_back(std::move(a));
    ++count;
  } while (total < size);
}

void AtchChunk::Write(ByteWriter& w) const {
  w.Tag(kTag);
  w.I32(size);
  for (const Attachment& a : attachments) {
    w.I32(a.size);
    for (const NodeObject& node : a.nodes) node.Write(w);
    w.Bytes(a.text.data(), Attachment::kTextSize);
    w.I32(a.extra1);
    w.I32(a.extra2);
    if (a.hasVisibility) a.visibility.Write(w);
    w.Kept(a.kept);
  }
}

void AtchChunk::BuildTree(TreeView& tree, TreeItem parent) {
  headingItem = tree.InsertItem("ATCH - Attachment", parent);
  tree.InsertItem(Text("Bytes: ").Int(size), headingItem);
  tree.InsertItem(Text("Num Attachments: ").Int(count), headingItem);
}

std::int32_t AtchChunk::TotalSize() const { return ChunkTotal(size); }

void AtchChunk::Release() { *this = AtchChunk{}; }

}  // namespace quarvel
