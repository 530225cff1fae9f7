// The face and grouping blocks of a geoset: PTYP, PCNT, PVTX (three vertex
// indices per triangle), GNDX (vertex groups), MTGC and MATS (matrix list and
// three trailer words).
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "byte_reader.h"
#include "byte_writer.h"
#include "tree_view.h"

namespace quarvel {

struct VrtxBlock;
struct NrmsBlock;

// Each Read takes tag and count by position and returns false, with the
// block left empty, when the block does not fit in what is left. The tag is
// kept as read and written back as it was.

struct PtypBlock {
  std::array<char, 4> tag{'P', 'T', 'Y', 'P'};  // as read
  std::int32_t count = 0;
  std::int32_t value = 0;
  TreeItem headingItem = kTreeTop;

  bool Read(ByteReader& r);
  void Write(ByteWriter& w) const;
  void BuildTree(TreeView& tree, TreeItem parent);
  std::int32_t DataSize() const { return 12; }
  void Release() { *this = PtypBlock{}; }
};

struct PcntBlock {
  std::array<char, 4> tag{'P', 'C', 'N', 'T'};  // as read
  std::int32_t count = 0;
  std::int32_t value = 0;
  TreeItem headingItem = kTreeTop;

  bool Read(ByteReader& r);
  void Write(ByteWriter& w) const;
  void BuildTree(TreeView& tree, TreeItem parent);
  std::int32_t DataSize() const { return 12; }
  void Release() { *this = PcntBlock{}; }
};

struct PvtxBlock {
  std::array<char, 4> tag{'P', 'V', 'T', 'X'};  // as read
  std::int32_t count = 0;
  // Every index of the file, so a count that is not a multiple of three
  // keeps its one or two trailing indices; count / 3 triangles are used.
  std::vector<std::uint16_t> indices;
  TreeItem headingItem = kTreeTop;

  bool Read(ByteReader& r);
  void Write(ByteWriter& w) const;
  void BuildTree(TreeView& tree, TreeItem parent);
  std::int32_t DataSize() const;
  void Release() { *this = PvtxBlock{}; }
  // Sends every whole triangle whose corners all lie inside both arrays.
  void DrawFaces(const VrtxBlock& vrtx, const NrmsBlock& nrms, GeometrySink& sink) const;
};

struct GndxBlock {
  std::array<char, 4> tag{'G', 'N', 'D', 'X'};  // as read
  std::int32_t count = 0;
  std::vector<std::int8_t> groups;
  TreeItem headingItem = kTreeTop;

  bool Read(ByteReader& r);
  void Write(ByteWriter& w) const;
  void BuildTree(TreeView& tree, TreeItem parent);
  std::int32_t DataSize() const;
  void Release() { *this = GndxBlock{}; }
};

struct MtgcBlock {
  std::array<char, 4> tag{'M', 'T', 'G', 'C'};  // as read
  std::int32_t count = 0;
  std::vector<std::int32_t> values;
  TreeItem headingItem = kTreeTop;

  bool Read(ByteReader& r);
  void Write(ByteWriter& w) const;
  void BuildTree(TreeView& tree, TreeItem parent);
  std::int32_t DataSize() const;
  void Release() { *this = MtgcBlock{}; }
};

struct MatsBlock {
  std::array<char, 4> tag{'M', 'A', 'T', 'S'};  // as read
  std::int32_t count = 0;
  std::vector<std::int32_t> matrices;
  std::int32_t trailer[3] = {0, 0, 0};
  TreeItem headingItem = kTreeTop;

  bool Read(ByteReader& r);
  void Write(ByteWriter& w) const;
  void BuildTree(TreeView& tree, TreeItem parent);
  std::int32_t DataSize() const;
  void Release() { *this = MatsBlock{}; }
};

}  // namespace quarvel
