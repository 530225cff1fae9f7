#include "atch_chunk.h"

#include <algorithm>
#include <cstring>

#include "chunk_size.h"
#include "text_format.h"

namespace quarvel {

namespace {

constexpr std::size_t kKatvHeaderSize = 16;

std::size_t KatvKeyBytes(std::int32_t lineType) { return lineType > 1 ? 32 : 8; }

}  // namespace

TrackRead KatvTrack::Read(ByteReader& r) {
  if (r.Remaining() < kKatvHeaderSize) return TrackRead::kNone;
  const std::uint8_t* head = r.Take(kKatvHeaderSize);
  *this = KatvTrack{};
  std::memcpy(&keyCount, head + 4, 4);
  std::memcpy(&lineType, head + 8, 4);
  std::memcpy(&globalSeqId, head + 12, 4);
  const std::size_t keyBytes = KatvKeyBytes(lineType);
  const std::size_t wanted = keyCount > 0 ? static_cast<std::size_t>(keyCount) : 0;
  const std::size_t fitting = std::min(wanted, r.Remaining() / keyBytes);
  keys.resize(fitting);
  const std::uint8_t* p = r.Take(fitting * keyBytes);
  for (KatvKey& key : keys) {
    std::memcpy(&key.time, p, 4);
    std::memcpy(&key.value, p + 4, 4);
    if (keyBytes > 8) std::memcpy(key.tangents, p + 8, sizeof key.tangents);
    p += keyBytes;
  }
  return fitting == wanted ? TrackRead::kWhole : TrackRead::kPartial;
}

void KatvTrack::Write(ByteWriter& w) const {
  w.Tag("KATV");
  w.I32(keyCount);
  w.I32(lineType);
  w.I32(globalSeqId);
  const std::size_t keyBytes = KatvKeyBytes(lineType);
  std::uint8_t* p = w.Grow(keys.size() * keyBytes);
  for (const KatvKey& key : keys) {
    std::memcpy(p, &key.time, 4);
    std::memcpy(p + 4, &key.value, 4);
    if (keyBytes > 8) std::memcpy(p + 8, key.tangents, sizeof key.tangents);
    p += keyBytes;
  }
}

void AtchChunk::Read(ByteReader& r) {
  Release();
  if (!r.I32(size) || size <= 8) return;
  const std::size_t saved = r.NarrowTo(r.EndOf(size));
  std::int64_t total = 8;  // the tag and size field, as for the bones
  NodeObject scratch;
  do {
    const std::size_t start = r.Tell();
    if (r.Remaining() < 4) {
      r.NoteDamage("the attachments end before their sizes add up to the chunk's size");
      break;
    }
    std::int32_t attachmentSize;
    std::memcpy(&attachmentSize, r.Data() + start, 4);
    // A size of 0 or less would never bring the total to the chunk's size.
    if (attachmentSize <= 0) {
      r.NoteDamage("an attachment's size is too small to hold the attachment");
      break;
    }
    Attachment a;
    r.I32(a.size);
    for (;;) {
      const std::size_t at = r.Tell();
      if (!scratch.Read(r) || scratch.type != NodeObject::kTypeAttachment) {
        r.Seek(at);
        break;
      }
      scratch.NoteReplacedTrack(r);
      a.nodes.push_back(std::move(scratch));
    }
    if (r.Remaining() < Attachment::kTextSize + 8) {
      // Not whole: left unread, for the container to keep.
      r.Seek(start);
      r.NoteDamage("an attachment runs past the end of its chunk");
      break;
    }
    r.Read(a.text.data(), Attachment::kTextSize);
    r.I32(a.extra1);
    r.I32(a.extra2);
    const bool visible = r.PeekTag("KATV");
    const TrackRead got = visible ? a.visibility.Read(r) : TrackRead::kNone;
    a.hasVisibility = got != TrackRead::kNone;
    a.nodeCount = static_cast<std::int32_t>(a.nodes.size());
    total += a.size;
    attachments.push_back(std::move(a));
    ++count;
    if (visible && got != TrackRead::kWhole) {
      r.NoteDamage("a visibility track runs past the end of its chunk");
      break;
    }
  } while (total < size);
  r.RestoreLimit(saved);
}

void AtchChunk::Write(ByteWriter& w) const {
  w.Tag("ATCH");
  w.I32(size);
  for (const Attachment& a : attachments) {
    w.I32(a.size);
    for (const NodeObject& node : a.nodes) node.Write(w);
    w.Bytes(a.text.data(), Attachment::kTextSize);
    w.I32(a.extra1);
    w.I32(a.extra2);
    if (a.hasVisibility) a.visibility.Write(w);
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
