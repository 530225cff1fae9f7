#include "chunks/raw_chunks.h"

namespace quarvel {

void ReadOpaque(ByteReader& r, std::int32_t& size, std::vector<std::uint8_t>& contents) {
  size = 0;
  contents.clear();
  r.I32(size);
  if (size <= 0) return;
  std::size_t n = static_cast<std::size_t>(size);
  if (n > r.Remaining()) {
    // A truncated file: keep what is there, so a save gives it back.
    r.NoteDamage("the chunk is larger than what is left of the file");
    n = r.Remaining();
  }
  const std::uint8_t* p = r.Take(n);
  contents.assign(p, p + n);
}

}  // namespace quarvel
