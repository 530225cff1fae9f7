#include "cams_chunk.h"

#include <string>

namespace quarvel {

namespace {

constexpr const char* kName = "a camera";

void ReadCamera(ByteReader& r, Camera& c) {
  r.I32(c.inclusiveSize);
  r.Read(c.name.data(), Camera::kNameSize);
  ReadVec3(r, c.position);
  r.F32(c.fieldOfView);
  r.F32(c.farClip);
  r.F32(c.nearClip);
  ReadVec3(r, c.targetPosition);
  ReadTableTracks(r, kName, c);
}

}  // namespace

void CamsChunk::Read(ByteReader& r, std::int32_t version) {
  Release();
  ReadOpaque(r, size, contents, [&](ByteReader& in) {
    if (version > kLastKnownVersion) {
      in.NoteNotice(in.Tell(), "the cameras of format version " + std::to_string(version) +
                                   " are kept as bytes only: their layout is not known");
      return;
    }
    // The records are at least as long as their fields (the minimum), so
    // the fields always fit.
    ReadInclusiveRecords(in, size, Camera::kFieldsSize, kName,
                         [&](std::size_t) { ReadCamera(in, cameras.emplace_back()); });
  });
}

}  // namespace quarvel
