/*
 * Reads particle emitters straight from the reader it is given, split by their own sizes, keeping
 * those whose node object and fixed fields fit.
 */
#include "prem_chunk.h"

namespace quarvel {

namespace {

constexpr const char* kName = "a particle emitter";

// False when the emitter's node object or fields could not be read.
bool ReadEmitter(ByteReader& r, ParticleEmitter& e) {
  r.I32(e.inclusiveSize);
  if (!ReadRecordNode(r, e.node, kName)) return false;
  // Six reals and the path follow, 24 bytes plus kPathSize, and none of those reads is tested.
  if (!FieldsFit(r, ParticleEmitter::kFieldsSize, kName)) return false;
  r.F32(e.emissionRate);
  r.F32(e.gravity);
  r.F32(e.longitude);
  r.F32(e.latitude);
  r.Read(e.spawnPath.data(), ParticleEmitter::kPathSize);
  r.F32(e.lifeSpan);
  r.F32(e.initialSpeed);
  ReadTableTracks(r, kName, e);
  return true;
}

}  // namespace

void PremChunk::Read(ByteReader& r, std::int32_t) {
  Release();
  std::int32_t size;
  // Without a size word the list stays empty, as Release has run.
  if (!r.I32(size)) return;
  constexpr std::size_t kMinimum = 4 + NodeObject::kHeaderSize + ParticleEmitter::kFieldsSize;
  ReadInclusiveRecords(r, size, kMinimum, kName, [&](std::size_t) {
    ParticleEmitter e;
    if (ReadEmitter(r, e)) emitters.push_back(std::move(e));
  });
}

}  // namespace quarvel
