/*
 * Reads particle emitters out of a chunk whose bytes are held whole as well. Earlier contents are
 * released, ReadOpaque fills `size` and `contents`, and its callback splits the records; one joins
 * `emitters` only if its node object and fixed fields fit.
 */
#include "pre2_chunk.h"

namespace quarvel {

namespace {

constexpr const char* kName = "a particle emitter";

void ReadInterval(ByteReader& r, ParticleEmitter2::Interval& interval) {
  for (std::uint32_t& word : interval) r.U32(word);
}

// False when the emitter's node object or fields could not be read.
bool ReadEmitter(ByteReader& r, ParticleEmitter2& e) {
  r.I32(e.inclusiveSize);
  if (!ReadRecordNode(r, e.node, kName)) return false;
  // This one check covers the fixed fields down to `replaceableId`; the reads after it test
  // nothing, so kFieldsSize must match their total.
  if (!FieldsFit(r, ParticleEmitter2::kFieldsSize, kName)) return false;
  r.F32(e.speed);
  r.F32(e.variation);
  r.F32(e.latitude);
  r.F32(e.gravity);
  r.F32(e.lifeSpan);
  r.F32(e.emissionRate);
  r.F32(e.width);
  r.F32(e.length);
  r.U32(e.filterMode);
  r.U32(e.rows);
  r.U32(e.columns);
  r.U32(e.headOrTail);
  r.F32(e.tailLength);
  r.F32(e.middleTime);
  for (Float3& colour : e.segmentColour) ReadVec3(r, colour);
  // The element count serves as the byte count, which holds only for one-byte alphas.
  r.Read(e.segmentAlpha.data(), e.segmentAlpha.size());
  ReadVec3(r, e.segmentScaling);
  ReadInterval(r, e.headInterval);
  ReadInterval(r, e.headDecayInterval);
  ReadInterval(r, e.tailInterval);
  ReadInterval(r, e.tailDecayInterval);
  r.I32(e.textureId);
  r.U32(e.squirt);
  r.I32(e.priorityPlane);
  r.U32(e.replaceableId);
  ReadTableTracks(r, kName, e);
  return true;
}

}  // namespace

void Pre2Chunk::Read(ByteReader& r, std::int32_t) {
  Release();
  ReadOpaque(r, size, contents, [&](ByteReader& in) {
    // The leading 4 is the record's own size word.
    constexpr std::size_t kMinimum = 4 + NodeObject::kHeaderSize + ParticleEmitter2::kFieldsSize;
    ReadInclusiveRecords(in, size, kMinimum, kName, [&](std::size_t) {
      ParticleEmitter2 e;
      if (ReadEmitter(in, e)) emitters.push_back(std::move(e));
    });
  });
}

}  // namespace quarvel
