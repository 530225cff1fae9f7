// The per-vertex blocks of a geoset: VRTX positions, NRMS normals, UVAS (the
// number of coordinate sets) and UVBS texture coordinates. Components are
// kept as one array each; in the file an element's components lie together.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "byte_reader.h"
#include "byte_writer.h"
#include "obj_scanner.h"
#include "tree_view.h"

namespace quarvel {

struct VrtxBlock {
  // The tag as read: blocks are taken by position, and a tag that is not
  // the usual one is written back as it was.
  std::array<char, 4> tag{'V', 'R', 'T', 'X'};
  std::int32_t count = 0;  // as read; a negative count holds no elements
  std::vector<float> x, y, z;
  TreeItem headingItem = kTreeTop;

  // Tag, count and elements; false, and the block left empty, when they do
  // not fit in what is left.
  bool Read(ByteReader& r);
  void Write(ByteWriter& w) const;
  void BuildTree(TreeView& tree, TreeItem parent);
  std::int32_t DataSize() const;
  void Release() { *this = VrtxBlock{}; }
  // "v %f %f %f\n" per vertex.
  void ExportObj(std::string& out) const;
  // One "v %f %f %f\n" read per vertex; after a read fails the rest stay.
  // Returns the reads that took a whole line.
  std::size_t ImportObj(ObjScanner& in);
};

struct NrmsBlock {
  // The tag as read: blocks are taken by position, and a tag that is not
  // the usual one is written back as it was.
  std::array<char, 4> tag{'N', 'R', 'M', 'S'};
  std::int32_t count = 0;
  std::vector<float> x, y, z;
  TreeItem headingItem = kTreeTop;

  bool Read(ByteReader& r);
  void Write(ByteWriter& w) const;
  void BuildTree(TreeView& tree, TreeItem parent);
  std::int32_t DataSize() const;
  void Release() { *this = NrmsBlock{}; }
  void SendNormal(GeometrySink& sink, std::size_t index) const {
    sink.Normal(x[index], y[index], z[index]);
  }
};

// TANG (newer versions): a tangent per vertex, x, y, z and the handedness w.
struct TangBlock {
  static constexpr char kTag[] = "TANG";
  std::array<char, 4> tag{'T', 'A', 'N', 'G'};  // as read
  std::int32_t count = 0;
  std::vector<float> x, y, z, w;
  TreeItem headingItem = kTreeTop;

  bool Read(ByteReader& r);
  void Write(ByteWriter& w) const;
  void BuildTree(TreeView& tree, TreeItem parent);
  std::int32_t DataSize() const;
};

// SKIN (newer versions): 8 bytes per vertex, four bone indices and then
// their four weights out of 255. `count` counts bytes.
struct SkinBlock {
  static constexpr char kTag[] = "SKIN";
  std::array<char, 4> tag{'S', 'K', 'I', 'N'};  // as read
  std::int32_t count = 0;
  std::vector<std::uint8_t> bytes;
  TreeItem headingItem = kTreeTop;

  bool Read(ByteReader& r);
  void Write(ByteWriter& w) const;
  void BuildTree(TreeView& tree, TreeItem parent);
  std::int32_t DataSize() const;
  std::size_t Vertices() const { return bytes.size() / 8; }
};

struct UvasBlock {
  // The tag as read: blocks are taken by position, and a tag that is not
  // the usual one is written back as it was.
  std::array<char, 4> tag{'U', 'V', 'A', 'S'};
  std::int32_t count = 0;
  TreeItem headingItem = kTreeTop;

  bool Read(ByteReader& r);
  void Write(ByteWriter& w) const;
  void BuildTree(TreeView& tree, TreeItem parent);
  std::int32_t DataSize() const { return 8; }
  void Release() { *this = UvasBlock{}; }
};

struct UvbsBlock {
  // The tag as read: blocks are taken by position, and a tag that is not
  // the usual one is written back as it was.
  std::array<char, 4> tag{'U', 'V', 'B', 'S'};
  std::int32_t count = 0;
  std::vector<float> u, v;
  TreeItem headingItem = kTreeTop;

  bool Read(ByteReader& r);
  void Write(ByteWriter& w) const;
  void BuildTree(TreeView& tree, TreeItem parent);
  std::int32_t DataSize() const;
  void Release() { *this = UvbsBlock{}; }
};

}  // namespace quarvel
