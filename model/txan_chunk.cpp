#include "txan_chunk.h"

#include <cstring>

namespace quarvel {

void TxanChunk::Read(ByteReader& r, std::int32_t) {
  Release();
  std::int32_t size;
  if (!r.I32(size) || size <= 0) return;
  // Each record holds tracks of a closed set of tags in any order; a tag
  // outside the set ends the record's tracks, its bytes not interpreted.
  ReadSizedRecords(r, size, 4, [&](std::size_t end) {
    const std::size_t outer = r.NarrowTo(end);
    TextureAnimation& a = animations.emplace_back();
    r.I32(a.inclusiveSize);
    while (r.Remaining() >= 4) {
      TrackRead got;
      if (r.PeekTag("KTAT")) {
        got = a.translation.Read(r);
        a.hasTranslation = got != TrackRead::kNone;
      } else if (r.PeekTag("KTAR")) {
        got = a.rotation.Read(r);
        a.hasRotation = got != TrackRead::kNone;
      } else if (r.PeekTag("KTAS")) {
        got = a.scaling.Read(r);
        a.hasScaling = got != TrackRead::kNone;
      } else {
        r.NoteDamage("a texture animation holds a track this program does not know");
        break;
      }
      if (got != TrackRead::kWhole) break;
    }
    r.Seek(end);
    r.RestoreLimit(outer);
  });
}

}  // namespace quarvel
