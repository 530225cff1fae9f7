#include "nodes/clid_chunk.h"

#include <string>

namespace quarvel {

namespace {

constexpr const char* kName = "a collision shape";

// False when the shape could not be delimited: nothing after it is read.
bool ReadShape(ByteReader& r, CollisionShape& s) {
  if (!ReadRecordNode(r, s.node, kName)) return false;
  const std::size_t typeAt = r.Tell();
  if (!FieldsFit(r, 4, kName)) return false;
  r.U32(s.shapeType);
  const std::size_t data = CollisionShape::DataSize(s.shapeType);
  if (data == 0) {
    r.NoteDamageAt(typeAt, "a collision shape of type " + std::to_string(s.shapeType) +
                               ", which this program does not know, cannot be stepped over; the "
                               "rest of the chunk is not read");
    return false;
  }
  if (!FieldsFit(r, data, kName)) return false;
  switch (s.shapeType) {
    case CollisionShape::kBox:
    case CollisionShape::kPlane:
      ReadVec3(r, s.vertices[0]);
      ReadVec3(r, s.vertices[1]);
      break;
    case CollisionShape::kSphere:
      ReadVec3(r, s.vertices[0]);
      r.F32(s.radius);
      break;
    case CollisionShape::kCylinder:
      ReadVec3(r, s.vertices[0]);
      ReadVec3(r, s.vertices[1]);
      r.F32(s.radius);
      break;
  }
  return true;
}

}  // namespace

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

void ClidChunk::Read(ByteReader& r, std::int32_t) {
  Release();
  ReadOpaque(r, size, contents, [&](ByteReader& in) {
    // Shapes follow one another up to the chunk's end; each takes at least
    // a node header, so the loop ends.
    while (!in.AtEnd()) {
      CollisionShape s;
      if (!ReadShape(in, s)) break;
      shapes.push_back(std::move(s));
    }
  });
}

}  // namespace quarvel
