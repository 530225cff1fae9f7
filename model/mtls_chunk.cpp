/*
 * Reads the material chunk's bytes into nested records: materials, their layers, and each layer's
 * textures and tracks. The file version decides which fields are present and so the least size a
 * record may have. Each layer is read inside limits taken from its own size, and the next one
 * starts where that size ends.
 */
#include "mtls_chunk.h"

namespace quarvel {

namespace {

constexpr const char* kLayerName = "a layer";

// False when the layer's fields could not be read; a cut texture list or
// track keeps what was read of it.
bool ReadLayer(ByteReader& r, Layer& layer, std::int32_t version) {
  if (!FieldsFit(r, Layer::FieldsSize(version), kLayerName)) return false;
  r.I32(layer.inclusiveSize);
  r.U32(layer.filterMode);
  r.U32(layer.shadingFlags);
  r.I32(layer.textureId);
  r.I32(layer.textureAnimationId);
  r.U32(layer.coordId);
  r.F32(layer.alpha);
  if (version >= 900) r.F32(layer.emissiveGain);
  if (version >= 1000) {
    ReadVec3(r, layer.fresnelColor);
    r.F32(layer.fresnelOpacity);
    r.F32(layer.fresnelTeamColor);
  }
  if (version >= 1100) {
    r.U32(layer.shaderTypeId);
    r.U32(layer.textureCount);
    // Each entry holds at least its id and slot words, so the bytes bound
    // the loop whatever the count says.
    for (std::uint32_t i = 0; i < layer.textureCount; ++i) {
      if (r.Remaining() < 8) {
        r.NoteDamageAt(r.Tell(), "a layer ends before its textures do");
        return true;
      }
      LayerTexture& t = layer.textures.emplace_back();
      t.slot = i;
      r.I32(t.textureId);
      r.U32(t.storedSlot);
      if (r.PeekTag("KMTF")) {
        const TrackRead got = t.textureIdTrack.Read(r);
        t.hasTextureIdTrack = got != TrackRead::kNone;
        // A track not read whole ends the layer: no further entry or layer track is read, but the
        // layer is kept.
        if (got != TrackRead::kWhole) return true;
      }
    }
  }
  ReadTableTracks(r, kLayerName, layer);
  return true;
}

void ReadMaterial(ByteReader& r, Material& m, std::int32_t version) {
  if (!FieldsFit(r, Material::FieldsSize(version), "a material")) return;
  r.I32(m.inclusiveSize);
  r.I32(m.priorityPlane);
  r.U32(m.flags);
  if (Material::HasShaderName(version)) r.Read(m.shaderName.data(), Material::kShaderNameSize);
  if (!r.PeekTag("LAYS")) {
    r.NoteDamageAt(r.Tell(), "a material's layers do not begin with \"LAYS\"");
    return;
  }
  r.Skip(4);
  r.U32(m.layerCount);
  // Layers carry their own sizes but no list size: the count says how many.
  const std::size_t minimum = Layer::FieldsSize(version);
  for (std::uint32_t i = 0; i < m.layerCount; ++i) {
    const std::size_t start = r.Tell();
    if (r.Remaining() < 4) {
      r.NoteDamageAt(start, "a material ends before its layers do");
      return;
    }
    std::int32_t size;
    // Copies the size without moving the reader, because ReadLayer reads the same field again.
    std::memcpy(&size, r.Data() + start, 4);
    // Compared as signed 64-bit, so a negative size fails here instead of turning into a huge
    // unsigned one below.
    if (size < static_cast<std::int64_t>(minimum)) {
      r.NoteDamageAt(start, "a layer's size is too small to hold the layer");
      return;
    }
    const bool cut = static_cast<std::size_t>(size) > r.Remaining();
    if (cut) r.NoteDamageAt(start, "the size of a layer runs past the end of its material");
    const std::size_t end = cut ? r.Limit() : start + static_cast<std::size_t>(size);
    const std::size_t outer = r.NarrowTo(end);
    Layer layer;
    if (ReadLayer(r, layer, version)) m.layers.push_back(std::move(layer));
    // Goes to the declared end even when ReadLayer stopped early: a 60-byte layer starting at 100
    // puts the next at 160.
    r.Seek(end);
    r.RestoreLimit(outer);
    // A cut layer used up the material, so another pass would only report the same damage again.
    if (cut) return;
  }
  if (!r.AtEnd()) r.NoteDamageAt(r.Tell(), "a material holds bytes after its layers");
}

}  // namespace

std::size_t Layer::FieldsSize(std::int32_t version) {
  // Gives 28 bytes before version 900, 32 from 900, 52 from 1000 and 60 from 1100.
  return kFieldsSize + (version >= 900 ? 4 : 0) + (version >= 1000 ? 20 : 0) +
         (version >= 1100 ? 8 : 0);
}

std::size_t Material::FieldsSize(std::int32_t version) {
  // The last 8 bytes are "LAYS" and the layer count: 100 in all with a shader name, 20 without.
  return 12 + (HasShaderName(version) ? kShaderNameSize : 0) + 8;
}

void MtlsChunk::Read(ByteReader& r, std::int32_t version) {
  // Clears the old materials first, since the records below are appended.
  Release();
  ReadOpaque(r, size, contents, [&](ByteReader& in) {
    ReadInclusiveRecords(in, size, Material::FieldsSize(version), "a material",
                         [&](std::size_t) { ReadMaterial(in, materials.emplace_back(), version); });
  });
}

}  // namespace quarvel
