/*
 * Keeps the camera chunk's bytes as read and, where the version's layout is known, fills the
 * camera list from those same bytes.
 */
#include "chunks/cams_chunk.h"

#include <string>

namespace quarvel {

void CamsChunk::Read(ByteReader& r, std::int32_t version) {
  Release();
  ReadOpaque(r, size, contents, [&](ByteReader& in) {
    // Version 1200 is still parsed; 1201 leaves the list empty, with a notice.
    if (version > kLastKnownVersion) {
      in.NoteNotice(in.Tell(), "the cameras of format version " + std::to_string(version) +
                                   " are kept as bytes only: their layout is not known");
      return;
    }
    ReadDescribedRecords(in, size, Camera::kFieldsSize, version, cameras);
  });
}

}  // namespace quarvel
