/*
 * Refills the emitter list from the chunk's size word and records.
 */
#include "nodes/corn_chunk.h"

namespace quarvel {

void CornChunk::Read(ByteReader& r, std::int32_t version) {
  Release();
  if (version < kFirstVersion) return;
  std::int32_t size;
  if (!r.I32(size)) return;
  // An emitter without tracks takes 4 + 96 + 552 = 652 bytes.
  constexpr std::size_t kMinimum = 4 + NodeObject::kHeaderSize + PopcornEmitter::kFieldsSize;
  ReadDescribedRecords(r, size, kMinimum, version, emitters);
}

}  // namespace quarvel
