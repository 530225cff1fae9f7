/*
 * Reads a chunk of ribbon emitters: its size, then records that each hold their own inclusive
 * size, a node object, fixed fields and tracks. An emitter whose node or fields cannot be read is
 * left out, and reading goes on at the next record.
 */
#include "ribb_chunk.h"

namespace quarvel {

namespace {

constexpr const char* kName = "a ribbon emitter";

// False when the emitter's node object or fields could not be read.
bool ReadEmitter(ByteReader& r, RibbonEmitter& e) {
  r.I32(e.inclusiveSize);
  if (!ReadRecordNode(r, e.node, kName)) return false;
  if (!FieldsFit(r, RibbonEmitter::kFieldsSize, kName)) return false;
  r.F32(e.heightAbove);
  r.F32(e.heightBelow);
  r.F32(e.alpha);
  ReadVec3(r, e.colour);
  r.F32(e.lifeSpan);
  r.U32(e.textureSlot);
  r.U32(e.emissionRate);
  r.U32(e.rows);
  r.U32(e.columns);
  r.I32(e.materialId);
  r.F32(e.gravity);
  ReadTableTracks(r, kName, e);
  return true;
}

}  // namespace

void RibbChunk::Read(ByteReader& r, std::int32_t) {
  Release();
  std::int32_t size;
  if (!r.I32(size)) return;
  // The least a record can be: its size word, a node header and the fixed fields.
  constexpr std::size_t kMinimum = 4 + NodeObject::kHeaderSize + RibbonEmitter::kFieldsSize;
  ReadInclusiveRecords(r, size, kMinimum, kName, [&](std::size_t) {
    RibbonEmitter e;
    if (ReadEmitter(r, e)) emitters.push_back(std::move(e));
  });
}

}  // namespace quarvel
