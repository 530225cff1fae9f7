// Chunks carried as opaque bytes: read whole, written back unchanged and
// shown as their heading (MTLS also with its byte count). CLID, PRE2 and
// CAMS are declared here; MTLS and LITE in their own headers.
#pragma once

#include <cstdint>
#include <vector>

#include "byte_reader.h"
#include "byte_writer.h"
#include "chunk_size.h"
#include "text_format.h"
#include "tree_view.h"

namespace quarvel {

// Reads the size field and then the `size` content bytes into `contents`:
// none for a negative size, and only the bytes that are there when the size
// runs past the end of the file (the damage is noted).
void ReadOpaque(ByteReader& r, std::int32_t& size, std::vector<std::uint8_t>& contents);

// One record layout for every opaque chunk; `Kind` gives its tag, its
// heading and whether a "Bytes: %d" item goes under the heading.
template <typename Kind>
struct OpaqueChunk {
  static constexpr auto& kTag = Kind::kTag;

  std::int32_t size = 0;
  std::vector<std::uint8_t> contents;  // as read
  TreeItem headingItem = kTreeTop;
  std::vector<std::uint8_t> kept;  // always empty: the contents are taken whole

  // The contents are taken whole, so tags inside them never start a chunk
  // in the load scan.
  void Read(ByteReader& r) { ReadOpaque(r, size, contents); }
  void Write(ByteWriter& w) const {
    w.Tag(kTag);
    w.I32(size);
    w.Kept(contents);
  }
  void BuildTree(TreeView& tree, TreeItem parent) {
    headingItem = tree.InsertItem(Kind::kHeading, parent);
    if constexpr (Kind::kShowsBytes) tree.InsertItem(Text("Bytes: ").Int(size), headingItem);
  }
  std::int32_t TotalSize() const { return ChunkTotal(size); }
  void Release() { *this = OpaqueChunk{}; }
};

struct ClidKind {
  static constexpr char kTag[] = "CLID";
  static constexpr char kHeading[] = "CLID - Collision Sphere";
  static constexpr bool kShowsBytes = false;
};
struct Pre2Kind {
  static constexpr char kTag[] = "PRE2";
  static constexpr char kHeading[] = "PRE2";
  static constexpr bool kShowsBytes = false;
};
struct CamsKind {
  static constexpr char kTag[] = "CAMS";
  static constexpr char kHeading[] = "CAMS";
  static constexpr bool kShowsBytes = false;
};

using ClidChunk = OpaqueChunk<ClidKind>;
using Pre2Chunk = OpaqueChunk<Pre2Kind>;
using CamsChunk = OpaqueChunk<CamsKind>;

}  // namespace quarvel
