/*
 * Parses the RIBB emitters straight from the chunk's reader.
 */
#include "nodes/ribb_chunk.h"

namespace quarvel {

void RibbChunk::Read(ByteReader& r, std::int32_t version) {
  Release();
  std::int32_t size;
  if (!r.I32(size)) return;
  // 4 + 96 + 52 = 152 bytes before any track.
  constexpr std::size_t kMinimum = 4 + NodeObject::kHeaderSize + RibbonEmitter::kFieldsSize;
  ReadDescribedRecords(r, size, kMinimum, version, emitters);
}

}  // namespace quarvel
