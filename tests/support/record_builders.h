// Builds the bytes of the records the typed readers take (tracks, node
// objects, materials and layers of each version, lights, emitters, cameras,
// collision shapes), for small fixtures:
//
//   MdxBuilder light = LightRecord(800, NodeRecord("Omni", 3, -1, 0x200), LightFields());
//
// Each builder gives a whole record with its sizes filled in; the fields
// are given in file order, so a fixture says what each byte is.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "mdx_builder.h"

namespace quarvel::test {

// A track: tag, key count, interpolation, global sequence -1, then `keys`
// keys at times 0, 100, 200, ...: `width` value words (and as many in- and
// out-tangent words past linear), key k's word c being `first` + k + c/8.
MdxBuilder TrackRecord(std::string_view tag, std::int32_t lineType, int keys, int width,
                       float first = 1.0f);

// A node object: its size, an 80-byte name, ids, flags, then `tracks`.
MdxBuilder NodeRecord(std::string_view name, std::int32_t objectId, std::int32_t parent,
                      std::int32_t flags, const MdxBuilder& tracks = {});

// A record that begins with its inclusive size, counting that word.
inline MdxBuilder Inclusive(const MdxBuilder& body) { return MdxBuilder().Sized(body); }

// One entry of a version-1100 texture list; a KMTF track follows it when
// given.
struct TextureEntry {
  std::int32_t textureId = 0;
  std::uint32_t storedSlot = 0;
  MdxBuilder track;
};

// The fields of a layer, each present in the versions that have it.
struct LayerFields {
  std::uint32_t filterMode = 2;
  std::uint32_t shadingFlags = 0;
  std::int32_t textureId = 0;
  std::int32_t textureAnimationId = -1;
  std::uint32_t coordId = 0;
  float alpha = 1;
  float emissiveGain = 1;                      // from 900
  std::array<float, 3> fresnelColor{1, 1, 1};  // from 1000
  float fresnelOpacity = 0;
  float fresnelTeamColor = 0;
  std::uint32_t shaderTypeId = 0;      // from 1100
  std::vector<TextureEntry> textures;  // from 1100
  MdxBuilder tracks;                   // after the fields
};
MdxBuilder LayerRecord(std::int32_t version, const LayerFields& fields);

// A material: its size, priority plane, flags, the shader name (versions
// 900 to 1099), "LAYS", the layer count and the layers.
MdxBuilder MaterialRecord(std::int32_t version, std::int32_t priorityPlane, std::uint32_t flags,
                          const std::vector<MdxBuilder>& layers,
                          std::string_view shaderName = "Shader_SD_FixedFunction");

// A light: its size, the node, the fixed fields (shadow intensity from
// 1200) and tracks.
struct LightFields {
  std::uint32_t lightType = 0;
  float attenuationStart = 80;
  float attenuationEnd = 200;
  std::array<float, 3> colour{1, 0.5f, 0.25f};
  float intensity = 2;
  std::array<float, 3> ambientColour{0.125f, 0.25f, 0.375f};
  float ambientIntensity = 0.75f;
  float shadowIntensity = 0.5f;  // from 1200
};
MdxBuilder LightRecord(std::int32_t version, const MdxBuilder& node, const LightFields& fields,
                       const MdxBuilder& tracks = {});

// The 171 fixed bytes of a particle emitter 2, every field distinct, and
// whole records of the other kinds with plain fields: each holds the node
// and the fixed part (`fixed` when given, else fields built here) and the
// tracks.
MdxBuilder Pre2Fields();
MdxBuilder Pre2Record(const MdxBuilder& node, const MdxBuilder& fixed,
                      const MdxBuilder& tracks = {});
MdxBuilder PremRecord(const MdxBuilder& node, const MdxBuilder& tracks = {});
MdxBuilder RibbRecord(const MdxBuilder& node, const MdxBuilder& tracks = {});
MdxBuilder CornRecord(const MdxBuilder& node, const MdxBuilder& tracks = {});
MdxBuilder CameraRecord(std::string_view name, const MdxBuilder& tracks = {});

// A sprite: a square of 60 units in the y-z plane, facing +x as a billboard
// is modelled, every vertex on bone 0 whose node has `nodeFlags` (0x8: a
// billboard), and a sequence "Stand" of 0 to 1000 to pose it in.
Bytes SpriteModel(std::uint32_t nodeFlags);

// A square of 60 units facing +x, drawn unshaded and two-sided with the
// team colour (replaceable texture 1).
Bytes TeamColouredSquare();

// A collision shape: the node, the type word and `data` floats.
MdxBuilder ShapeRecord(const MdxBuilder& node, std::uint32_t type,
                       std::initializer_list<float> data);

}  // namespace quarvel::test

namespace quarvel::test {

// Every finding of the last load, one a line ("D MTLS@16 +40: what"), for
// the message of a failed check.
std::string DescribeFindings(const Model& model);

// Whether the last load noted damage in the chunk `tag` that starts at
// `chunkOffset`, at byte `offset` of the file.
bool DamageAt(const Model& model, std::string_view tag, std::size_t chunkOffset,
              std::size_t offset);

// Whether the last load noted anything while reading a chunk `tag`.
bool AnyFindingIn(const Model& model, std::string_view tag);

}  // namespace quarvel::test
