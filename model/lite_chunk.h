// LITE: the lights. Shown as a single item; the contents are carried as
// opaque bytes and written back, so a saved model keeps its lights.
#pragma once

#include "raw_chunks.h"

namespace quarvel {

struct LiteKind {
  static constexpr char kTag[] = "LITE";
  static constexpr char kHeading[] = "LITE - Light List";
  static constexpr bool kShowsBytes = false;
};

using LiteChunk = OpaqueChunk<LiteKind>;

}  // namespace quarvel
