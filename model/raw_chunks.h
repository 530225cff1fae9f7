// CLID, PRE2 and CAMS: chunks carried as opaque bytes, read whole, shown as
// a single item and written back unchanged. MTLS and LITE carry their
// contents the same way, through the two helpers below.
#pragma once

#include <cstdint>
#include <vector>

#include "byte_reader.h"
#include "byte_writer.h"
#include "tree_view.h"

namespace quarvel {

// Reads the size field and then the `size` content bytes into `contents`:
// none for a negative size, and only the bytes that are there when the size
// runs past the end of the file (the damage is noted).
void ReadOpaque(ByteReader& r, std::int32_t& size, std::vector<std::uint8_t>& contents);

// Writes the tag, the size as held and the contents as read.
void WriteOpaque(ByteWriter& w, const char* tag, std::int32_t size,
                 const std::vector<std::uint8_t>& contents);

struct ClidChunk {
  std::int32_t size = 0;
  std::vector<std::uint8_t> contents;
  TreeItem headingItem = kTreeTop;

  void Read(ByteReader& r);
  void Write(ByteWriter& w) const;
  void BuildTree(TreeView& tree, TreeItem parent);
  std::int32_t TotalSize() const;
  void Release();
};

struct Pre2Chunk {
  std::int32_t size = 0;
  std::vector<std::uint8_t> contents;
  TreeItem headingItem = kTreeTop;

  void Read(ByteReader& r);
  void Write(ByteWriter& w) const;
  void BuildTree(TreeView& tree, TreeItem parent);
  std::int32_t TotalSize() const;
  void Release();
};

struct CamsChunk {
  std::int32_t size = 0;
  std::vector<std::uint8_t> contents;
  TreeItem headingItem = kTreeTop;

  void Read(ByteReader& r);
  void Write(ByteWriter& w) const;
  void BuildTree(TreeView& tree, TreeItem parent);
  std::int32_t TotalSize() const;
  void Release();
};

}  // namespace quarvel
