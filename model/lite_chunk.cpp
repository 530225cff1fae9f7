#include "lite_chunk.h"

#include <string>

namespace quarvel {

namespace {

constexpr const char* kName = "a light";

// False when the light's node object or fields could not be read.
bool ReadLight(ByteReader& r, Light& light, std::int32_t version) {
  r.I32(light.inclusiveSize);
  if (!ReadRecordNode(r, light.node, kName)) return false;
  if (!FieldsFit(r, Light::FieldsSize(version), kName)) return false;
  r.U32(light.lightType);
  r.F32(light.attenuationStart);
  r.F32(light.attenuationEnd);
  ReadVec3(r, light.colour);
  r.F32(light.intensity);
  ReadVec3(r, light.ambientColour);
  r.F32(light.ambientIntensity);
  if (version >= 1200) r.F32(light.shadowIntensity);
  ReadTableTracks(r, kName, light);
  return true;
}

}  // namespace

void LiteChunk::Read(ByteReader& r, std::int32_t version) {
  Release();
  ReadOpaque(r, size, contents, [&](ByteReader& in) {
    if (version > kLastKnownVersion) {
      in.NoteNotice(in.Tell(), "the lights of format version " + std::to_string(version) +
                                   " are kept as bytes only: their layout is not known");
      return;
    }
    const std::size_t minimum = 4 + NodeObject::kHeaderSize + Light::FieldsSize(version);
    // A light whose fields could not be read is left out; one with a cut
    // track keeps the tracks read.
    ReadInclusiveRecords(in, size, minimum, kName, [&](std::size_t) {
      Light light;
      if (ReadLight(in, light, version)) lights.push_back(std::move(light));
    });
  });
}

}  // namespace quarvel
