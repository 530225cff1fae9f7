/*
 * Reads each texture animation with the reader's limit at that record's end, then moves there, so
 * unread bytes never shift the next.
 */
#include "chunks/txan_chunk.h"

namespace quarvel {

void TxanChunk::Read(ByteReader& r, std::int32_t version) {
  Release();
  std::int32_t size;
  if (!r.I32(size) || size <= 0) return;
  ReadSizedRecords(r, size, 4, [&](std::size_t end) {
    const std::size_t outer = r.NarrowTo(end);
    ReadFields(r, animations.emplace_back(), version);
    r.Seek(end);
    r.RestoreLimit(outer);
  });
}

}  // namespace quarvel
