/*
 * Keeps the PRE2 chunk's bytes and parses the emitters from them.
 */
#include "nodes/pre2_chunk.h"

namespace quarvel {

void Pre2Chunk::Read(ByteReader& r, std::int32_t version) {
  Release();
  ReadOpaque(r, size, contents, [&](ByteReader& in) {
    // 4 + 96 + 171 = 271 bytes before any track.
    constexpr std::size_t kMinimum = 4 + NodeObject::kHeaderSize + ParticleEmitter2::kFieldsSize;
    ReadDescribedRecords(in, size, kMinimum, version, emitters);
  });
}

}  // namespace quarvel
