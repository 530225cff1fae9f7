#include "nodes/clid_chunk.h"

namespace quarvel {

std::size_t CollisionShape::DataSize(std::uint32_t type) {
  switch (type) {
    case kBox:
    case kPlane:
      return 24;
    case kSphere:
      return 16;
    case kCylinder:
      return 28;
    default:
      return 0;
  }
}

void ClidChunk::Read(ByteReader& r, std::int32_t version) {
  Release();
  ReadOpaque(r, size, contents, [&](ByteReader& in) {
    // Shapes follow one another up to the chunk's end; each takes at least
    // a node header, so the loop ends. A shape that cannot be delimited
    // ends them: nothing after it is read.
    while (!in.AtEnd()) {
      CollisionShape s;
      if (!ReadFields(in, s, version)) break;
      shapes.push_back(std::move(s));
    }
  });
}

}  // namespace quarvel
