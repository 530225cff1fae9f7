// Moving a geoset's vertices and normals with the posed nodes.
//
// Vertex groups: a vertex's GNDX byte, read as 0..255, picks a matrix group;
// MTGC gives each group's size and splits MATS into consecutive lists of
// object ids, and the vertex moves by the average of those nodes' world
// matrices. Ids that name no node are left out of the average; a group
// with none left (or of size 0) leaves its vertices where they are, as
// does a group byte past the last group. A negative size counts as 0; a
// size running past the end of MATS takes what is left.
//
// SKIN, when the geoset carries it, alone decides: 8 bytes per vertex, four
// bone indices then four weights out of 255, and the vertex moves by
// sum(weight / 255 * world matrix of bone). A bone index goes through the
// geoset's MATS list, whose entry is the node's object id (with an empty
// MATS the index is the object id itself). Bones of weight 0 are not looked
// at; a vertex with a weighted bone that names no node, or whose weights
// are all 0, stays where it is. Weights are used as they are, not made to
// add up to 255.
//
// Normals turn by the same blended matrix's 3x3 part and are made unit
// length again; those of a vertex that stays are copied as they are. A
// vertex without a group byte or SKIN entry, and a normal without a
// vertex, stays too.
//
// Every vertex shares its blend with others (a group, or a distinct SKIN
// entry), so a binding lists the distinct blends once and each frame
// computes every blend once, then moves the vertices by index.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "pose_math.h"
#include "skeleton.h"

namespace quarvel {

// One geoset's rest data, as plain arrays; the arrays must outlive any
// binding made from them.
struct GeosetSkin {
  std::span<const float> x, y, z;           // VRTX positions
  std::span<const float> nx, ny, nz;        // NRMS normals, may be empty
  std::span<const std::int8_t> groups;      // GNDX, one per vertex
  std::span<const std::int32_t> groupSizes; // MTGC
  std::span<const std::int32_t> matrices;   // MATS: object ids
  bool hasSkin = false;                     // the geoset carries a SKIN block
  std::span<const std::uint8_t> skin;       // its bytes, 8 per vertex
};

class SkinBinding {
 public:
  SkinBinding() = default;
  // Resolves every group and SKIN entry to node indices of `skeleton` once.
  SkinBinding(const GeosetSkin& geoset, const Skeleton& skeleton);

  std::size_t vertexCount() const { return vertexCount_; }
  std::size_t normalCount() const { return normalCount_; }
  // The distinct blends, the one that leaves vertices in place included.
  std::size_t blendCount() const { return blendStart_.size() - 1; }

  // Poses the geoset with `world` from Skeleton::Pose, writing vertexCount()
  // positions and normalCount() normals (no allocation once the outputs and
  // the binding have been used at this size).
  void Apply(std::span<const Mat4> world, std::vector<Vec3>& positions,
             std::vector<Vec3>& normals);

 private:
  struct Influence {
    std::uint32_t node;
    float weight;
  };
  // The 3x4 top of an affine matrix, by rows, for the vertex loop.
  struct Affine {
    float r[12];
  };

  GeosetSkin geoset_;
  std::size_t vertexCount_ = 0, normalCount_ = 0;
  // Blend b sums influences_[blendStart_[b] .. blendStart_[b + 1]); blend 0
  // has none and leaves its vertices where they are.
  std::vector<std::uint32_t> blendStart_{0, 0};
  std::vector<Influence> influences_;
  std::vector<std::uint32_t> vertexBlend_;  // per vertex (and per normal past them)
  std::vector<Affine> nodeRows_;            // this frame's world matrices, by rows
  std::vector<Affine> blends_;              // this frame's matrix of each blend
  std::vector<float> lengths_;              // per normal, while it is made unit length
};

// One geoset posed once, for a single pose (a binding is made and dropped).
void SkinGeoset(const GeosetSkin& geoset, const Skeleton& skeleton, std::span<const Mat4> world,
                std::vector<Vec3>& positions, std::vector<Vec3>& normals);

}  // namespace quarvel
