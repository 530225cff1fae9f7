// PLACEHOLDER: CLID, PRE2 and CAMS carry only the size field for now.
#pragma once

#include <cstdint>

#include "byte_reader.h"
#include "byte_writer.h"
#include "tree_view.h"

namespace quarvel {

#define QUARVEL_RAW_CHUNK(Name)                      \
  struct Name {                                      \
    std::int32_t size = 0;                           \
    TreeItem headingItem = kTreeTop;                 \
    void Read(ByteReader& r);                        \
    void Write(ByteWriter& w) const;                 \
    void BuildTree(TreeView& tree, TreeItem parent); \
    std::int32_t TotalSize() const;                  \
    void Release();                                  \
  };
QUARVEL_RAW_CHUNK(ClidChunk)
QUARVEL_RAW_CHUNK(Pre2Chunk)
QUARVEL_RAW_CHUNK(CamsChunk)
#undef QUARVEL_RAW_CHUNK

}  // namespace quarvel
