/*
 * Works out the version-dependent record lengths and reads the materials from the chunk's stored
 * bytes.
 */
#include "chunks/mtls_chunk.h"

namespace quarvel {

std::size_t Layer::FieldsSize(std::int32_t version) {
  // The additions accumulate: version 1100 gives 28 + 4 + 20 + 8 = 60.
  return kFieldsSize + (version >= 900 ? 4 : 0) + (version >= 1000 ? 20 : 0) +
         (version >= 1100 ? 8 : 0);
}

std::size_t Material::FieldsSize(std::int32_t version) {
  // Version 1000 gives 12 + 80 + 8 = 100, version 1100 only 20.
  return 12 + (HasShaderName(version) ? kShaderNameSize : 0) + 8;
}

void MtlsChunk::Read(ByteReader& r, std::int32_t version) {
  Release();
  ReadOpaque(r, size, contents, [&](ByteReader& in) {
    ReadDescribedRecords(in, size, Material::FieldsSize(version), version, materials);
  });
}

}  // namespace quarvel
