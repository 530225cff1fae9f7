/*
 * Keeps the LITE chunk's bytes whatever the version, and parses lights from them only up to the
 * last known one.
 */
#include "nodes/lite_chunk.h"

#include <string>

namespace quarvel {

void LiteChunk::Read(ByteReader& r, std::int32_t version) {
  Release();
  ReadOpaque(r, size, contents, [&](ByteReader& in) {
    if (version > kLastKnownVersion) {
      in.NoteNotice(in.Tell(), "the lights of format version " + std::to_string(version) +
                                   " are kept as bytes only: their layout is not known");
      return;
    }
    // 4 + 96 + 44 = 144 bytes before any track, 148 at version 1200.
    const std::size_t minimum = 4 + NodeObject::kHeaderSize + Light::FieldsSize(version);
    ReadDescribedRecords(in, size, minimum, version, lights);
  });
}

}  // namespace quarvel
