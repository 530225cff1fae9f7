// Chunks carried as bytes: read whole, written back unchanged and shown as
// their heading (MTLS also with its byte count). Each kind derives its own
// record from OpaqueChunk, in its own header, and also reads the bytes into
// typed records for the view and the check; the save never looks at those.
#pragma once

#include <cstdint>
#include <vector>

#include "io/byte_reader.h"
#include "io/byte_writer.h"
#include "io/chunk_size.h"
#include "tree/text_format.h"
#include "tree/tree_view.h"

namespace quarvel {

// Reads the size field and then the `size` content bytes into `contents`:
// none for a negative size, and only the bytes that are there when the size
// runs past the end of the file (the damage is noted).
void ReadOpaque(ByteReader& r, std::int32_t& size, std::vector<std::uint8_t>& contents);

// As above, and `records(r)` first reads the contents that are there into
// typed records, with the reader's limit at their end; the reader then
// stands at that end whatever `records` took.
template <typename ReadRecords>
void ReadOpaque(ByteReader& r, std::int32_t& size, std::vector<std::uint8_t>& contents,
                ReadRecords records) {
  ReadOpaque(r, size, contents);
  if (contents.empty()) return;
  const std::size_t end = r.Tell();
  r.Seek(end - contents.size());
  const std::size_t outer = r.NarrowTo(end);
  records(r);
  r.Seek(end);
  r.RestoreLimit(outer);
}

// One record layout for every opaque chunk; `Kind` gives its tag, its
// heading and whether a "Bytes: %d" item goes under the heading.
template <typename Kind>
struct OpaqueChunk {
  static constexpr auto& kTag = Kind::kTag;

  std::int32_t size = 0;
  std::vector<std::uint8_t> contents;  // as read
  std::vector<std::uint8_t> kept;      // always empty: the contents are taken whole

  // The contents are taken whole, so tags inside them never start a chunk
  // in the load scan.
  void Read(ByteReader& r) { ReadOpaque(r, size, contents); }
  void Write(ByteWriter& w) const {
    w.Tag(kTag);
    w.I32(size);
    w.Kept(contents);
  }
  void BuildTree(TreeView& tree, TreeItem parent) {
    const TreeItem heading = tree.InsertItem(Kind::kHeading, parent);
    tree.Locate(heading, Locator::Chunk(kTag));
    if constexpr (Kind::kShowsBytes) tree.InsertItem(Text("Bytes: ").Int(size), heading);
  }
  std::int32_t TotalSize() const { return ChunkTotal(size); }
  void Release() { *this = OpaqueChunk{}; }
};

}  // namespace quarvel
