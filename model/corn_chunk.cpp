/*
 * Reads popcorn emitters into a list, each as a node object, its fixed fields and then its tracks,
 * in that order because each part starts where the last one ended. Versions below kFirstVersion
 * leave the list empty.
 */
#include "corn_chunk.h"

namespace quarvel {

namespace {

constexpr const char* kName = "a popcorn emitter";

// False when the emitter's node object or fields could not be read.
bool ReadEmitter(ByteReader& r, PopcornEmitter& e) {
  r.I32(e.inclusiveSize);
  if (!ReadRecordNode(r, e.node, kName)) return false;
  if (!FieldsFit(r, PopcornEmitter::kFieldsSize, kName)) return false;
  r.F32(e.lifeSpan);
  r.F32(e.emissionRate);
  r.F32(e.speed);
  ReadVec3(r, e.colour);
  r.F32(e.alpha);
  r.U32(e.replaceableId);
  r.Read(e.effectPath.data(), PopcornEmitter::kTextSize);
  r.Read(e.visibilityGuide.data(), PopcornEmitter::kTextSize);
  ReadTableTracks(r, kName, e);
  return true;
}

}  // namespace

void CornChunk::Read(ByteReader& r, std::int32_t version) {
  Release();
  if (version < kFirstVersion) return;
  std::int32_t size;
  if (!r.I32(size)) return;
  // The least a record can be: its size word, the node header and the fixed fields, with no
  // tracks.
  constexpr std::size_t kMinimum = 4 + NodeObject::kHeaderSize + PopcornEmitter::kFieldsSize;
  ReadInclusiveRecords(r, size, kMinimum, kName, [&](std::size_t) {
    PopcornEmitter e;
    if (ReadEmitter(r, e)) emitters.push_back(std::move(e));
  });
}

}  // namespace quarvel
