/*
 * Parses the PREM emitters straight from the chunk's reader.
 */
#include "nodes/prem_chunk.h"

namespace quarvel {

void PremChunk::Read(ByteReader& r, std::int32_t version) {
  Release();
  std::int32_t size;
  // Without a whole size word the list stays empty.
  if (!r.I32(size)) return;
  constexpr std::size_t kMinimum = 4 + NodeObject::kHeaderSize + ParticleEmitter::kFieldsSize;
  ReadDescribedRecords(r, size, kMinimum, version, emitters);
}

}  // namespace quarvel
