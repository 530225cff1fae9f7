// CLID: the collision shapes. The tree shows the bare heading, and a save
// writes the chunk's bytes back as they were read; the shapes are read from
// those bytes once, at load, for the view and the check.
//
// A shape has no size of its own: a node object, a shape type and the
// shape's data, whose length follows from the type alone. A type outside
// the four known ones cannot be stepped over, so the rest of the chunk is
// not read as shapes.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "chunks/raw_chunks.h"
#include "nodes/node_object.h"
#include "record_description.h"
#include "record_reading.h"

namespace quarvel {

struct CollisionShape {
  enum Type : std::uint32_t { kBox = 0, kPlane = 1, kSphere = 2, kCylinder = 3 };
  static constexpr char kWhat[] = "a collision shape";

  NodeObject node;
  std::uint32_t shapeType = 0;
  // box: the minimum and maximum corners; plane: two points; sphere: the
  // centre (first) and the radius; cylinder: the two ends and the radius.
  std::array<Float3, 2> vertices{};
  float radius = 0;

  // The bytes of a type's data, after the type word; 0 for an unknown type.
  static std::size_t DataSize(std::uint32_t type);
};

// The node, the type and the data the type has: two points, or a point
// and a radius, or both. The text form spells the type as its word (Box,
// Plane, Sphere, Cylinder) and the points as its Vertices.
template <typename Archive>
void Describe(Archive& a, CollisionShape& s) {
  using Shape = CollisionShape;
  if (!a.Node(s.node, Shape::kWhat)) return;
  if (!a.Fits(4, Shape::kWhat)) return;
  a.Value(s.shapeType, Mdl("Box"));
  const std::size_t data = Shape::DataSize(s.shapeType);
  if (!a.KnownKind(data != 0, 4, [&] {
        return "a collision shape of type " + std::to_string(s.shapeType) +
               ", which this program does not know, cannot be stepped over; the rest of the "
               "chunk is not read";
      }))
    return;
  if (!a.Fits(data, Shape::kWhat)) return;
  a.Value(s.vertices[0], Mdl("Vertices"));
  if (s.shapeType != Shape::kSphere) a.Value(s.vertices[1], Mdl("Vertices"));
  if (s.shapeType == Shape::kSphere || s.shapeType == Shape::kCylinder)
    a.Value(s.radius, Mdl("BoundsRadius"));
}

struct ClidKind {
  static constexpr char kTag[] = "CLID";
  static constexpr char kHeading[] = "CLID - Collision Sphere";
  static constexpr bool kShowsBytes = false;
};

struct ClidChunk : OpaqueChunk<ClidKind> {
  std::vector<CollisionShape> shapes;  // in file order

  void Read(ByteReader& r, std::int32_t version);
  void Release() { *this = ClidChunk{}; }
};

}  // namespace quarvel
