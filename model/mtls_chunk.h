// MTLS: the materials, carried as opaque bytes and written back unchanged;
// the tree shows the heading and the byte count only.
#pragma once

#include "raw_chunks.h"

namespace quarvel {

struct MtlsKind {
  static constexpr char kTag[] = "MTLS";
  static constexpr char kHeading[] = "MTLS - Material List";
  static constexpr bool kShowsBytes = true;
};

using MtlsChunk = OpaqueChunk<MtlsKind>;

}  // namespace quarvel
