// MTLS: the materials. The tree shows the heading and the byte count only,
// and a save writes the chunk's bytes back as they were read; the materials
// and their layers are read from those bytes once, at load, for the view
// and the check.
//
// A material is its inclusive size, a priority plane, flags, from version
// 900 to 1099 a shader name, then "LAYS", a layer count and the layers. A
// layer is its inclusive size and fixed fields that grow with the version
// (emissive gain from 900, fresnel fields from 1000, a shader type and a
// list of textures by slot from 1100), then tracks up to its size.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "keyed_track.h"
#include "raw_chunks.h"
#include "record_reading.h"
#include "track_table.h"

namespace quarvel {

// One entry of a layer's texture list (version 1100 on).
struct LayerTexture {
  // The slots by position in the list.
  enum Slot : std::uint32_t {
    kDiffuse = 0,
    kNormal = 1,
    kOrm = 2,
    kEmissive = 3,
    kTeamColour = 4,
    kReflections = 5,
  };

  std::int32_t textureId = 0;
  // The slot is the entry's position; the word stored with it is kept as
  // read but does not say the slot when a track follows the entry.
  std::uint32_t slot = 0;
  std::uint32_t storedSlot = 0;
  FloatTrack textureIdTrack;  // KMTF; the values are texture ids (Key::Word)
  bool hasTextureIdTrack = false;

  // The track it may hold, by its tag.
  static constexpr auto Tracks() {
    return TrackTable{TrackSpec{"KMTF", &LayerTexture::textureIdTrack,
                                &LayerTexture::hasTextureIdTrack, "TextureID", Animates::kWord}};
  }
};

struct Layer {
  enum FilterMode : std::uint32_t {
    kNone = 0,
    kTransparent = 1,
    kBlend = 2,
    kAdditive = 3,
    kAddAlpha = 4,
    kModulate = 5,
    kModulate2x = 6,
  };
  enum ShadingFlags : std::uint32_t {
    kUnshaded = 1,
    kSphereEnvironmentMap = 2,
    kTwoSided = 16,
    kUnfogged = 32,
    kNoDepthTest = 64,
    kNoDepthSet = 128,
  };
  static constexpr std::size_t kFieldsSize = 28;  // size to alpha

  std::int32_t inclusiveSize = 0;
  std::uint32_t filterMode = 0;  // as stored: values past kModulate2x occur
  std::uint32_t shadingFlags = 0;
  std::int32_t textureId = 0;
  std::int32_t textureAnimationId = 0;
  std::uint32_t coordId = 0;
  float alpha = 0;
  // The fields of later versions stay 0 for a version that has none.
  float emissiveGain = 0;  // from 900; as stored, NaN included
  Float3 fresnelColor{};   // from 1000
  float fresnelOpacity = 0;
  float fresnelTeamColor = 0;
  std::uint32_t shaderTypeId = 0;  // from 1100
  std::uint32_t textureCount = 0;  // as stored
  std::vector<LayerTexture> textures;

  FloatTrack textureIdTrack;         // KMTF; the values are texture ids (Key::Word)
  FloatTrack alphaTrack;             // KMTA
  FloatTrack emissiveGainTrack;      // KMTE
  Vec3Track fresnelColorTrack;       // KFC3
  FloatTrack fresnelOpacityTrack;    // KFCA
  FloatTrack fresnelTeamColorTrack;  // KFTC
  bool hasTextureIdTrack = false;
  bool hasAlphaTrack = false;
  bool hasEmissiveGainTrack = false;
  bool hasFresnelColorTrack = false;
  bool hasFresnelOpacityTrack = false;
  bool hasFresnelTeamColorTrack = false;

  // The layer's length for a version before its tracks and texture list.
  static std::size_t FieldsSize(std::int32_t version);

  // The tracks it may hold, by their tags.
  static constexpr auto Tracks() {
    return TrackTable{
        TrackSpec{"KMTF", &Layer::textureIdTrack, &Layer::hasTextureIdTrack, "TextureID",
                  Animates::kWord},
        TrackSpec{"KMTA", &Layer::alphaTrack, &Layer::hasAlphaTrack, "Alpha"},
        TrackSpec{"KMTE", &Layer::emissiveGainTrack, &Layer::hasEmissiveGainTrack, "EmissiveGain"},
        TrackSpec{"KFC3", &Layer::fresnelColorTrack, &Layer::hasFresnelColorTrack, "FresnelColor"},
        TrackSpec{"KFCA", &Layer::fresnelOpacityTrack, &Layer::hasFresnelOpacityTrack,
                  "FresnelOpacity"},
        TrackSpec{"KFTC", &Layer::fresnelTeamColorTrack, &Layer::hasFresnelTeamColorTrack,
                  "FresnelTeamColor"}};
  }
};

struct Material {
  static constexpr std::size_t kShaderNameSize = 80;

  std::int32_t inclusiveSize = 0;
  std::int32_t priorityPlane = 0;
  std::uint32_t flags = 0;
  std::array<char, kShaderNameSize> shaderName{};  // versions 900 to 1099
  std::uint32_t layerCount = 0;                    // as stored
  std::vector<Layer> layers;                       // those read: at most layerCount

  static bool HasShaderName(std::int32_t version) { return version >= 900 && version < 1100; }
  // The material's length for a version up to its layer count.
  static std::size_t FieldsSize(std::int32_t version);
};

struct MtlsKind {
  static constexpr char kTag[] = "MTLS";
  static constexpr char kHeading[] = "MTLS - Material List";
  static constexpr bool kShowsBytes = true;
};

struct MtlsChunk : OpaqueChunk<MtlsKind> {
  std::vector<Material> materials;  // in file order

  void Read(ByteReader& r, std::int32_t version);
  void Release() { *this = MtlsChunk{}; }
};

}  // namespace quarvel
