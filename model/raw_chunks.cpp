#include "raw_chunks.h"

#include "chunk_size.h"

namespace quarvel {

#define QUARVEL_RAW_CHUNK(Name, tag, heading)                                     \
  void Name::Read(ByteReader& r) {                                                \
    *this = Name{};                                                               \
    r.I32(size);                                                                  \
  }                                                                               \
  void Name::Write(ByteWriter& w) const {                                         \
    w.Tag(tag);                                                                   \
    w.I32(size);                                                                  \
  }                                                                               \
  void Name::BuildTree(TreeView& tree, TreeItem parent) {                         \
    headingItem = tree.InsertItem(heading, parent);                               \
  }                                                                               \
  std::int32_t Name::TotalSize() const { return ChunkTotal(size); }               \
  void Name::Release() { *this = Name{}; }
QUARVEL_RAW_CHUNK(ClidChunk, "CLID", "CLID - Collision Sphere")
QUARVEL_RAW_CHUNK(Pre2Chunk, "PRE2", "PRE2")
QUARVEL_RAW_CHUNK(CamsChunk, "CAMS", "CAMS")

}  // namespace quarvel
