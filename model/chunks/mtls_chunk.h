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
#include <iterator>
#include <string_view>
#include <vector>

#include "chunks/raw_chunks.h"
#include "nodes/keyed_track.h"
#include "nodes/track_table.h"
#include "record_description.h"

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
    return TrackTable{TrackEntry{"KMTF", &LayerTexture::textureIdTrack,
                                 &LayerTexture::hasTextureIdTrack, "TextureID", Animates::kWord}};
  }
  // The MDL keyword of the texture id in a slot.
  static constexpr std::string_view Keyword(std::uint32_t slot) {
    constexpr std::string_view kWords[] = {"TextureID",          "NormalTextureID",
                                           "ORMTextureID",       "EmissiveTextureID",
                                           "TeamColorTextureID", "ReflectionsTextureID"};
    return slot < std::size(kWords) ? kWords[slot] : std::string_view();
  }
};

// The entry at `slot` of the list. The text form holds neither the count
// nor the stored slot word.
template <typename Archive>
void Describe(Archive& a, LayerTexture& t, std::uint32_t slot) {
  a.Position(t.slot, slot);
  a.Value(t.textureId, Mdl(LayerTexture::Keyword(slot)));
  a.Value(t.storedSlot, Mdl(""));
  a.OptionalTrack(t);
}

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
  static constexpr char kWhat[] = "a layer";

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
  TrackOrder trackOrder;

  // The layer's length for a version before its tracks and texture list.
  static std::size_t FieldsSize(std::int32_t version);

  // The tracks it may hold, by their tags.
  static constexpr auto Tracks() {
    return TrackTable{
        TrackEntry{"KMTF", &Layer::textureIdTrack, &Layer::hasTextureIdTrack, "TextureID",
                   Animates::kWord},
        TrackEntry{"KMTA", &Layer::alphaTrack, &Layer::hasAlphaTrack, "Alpha"},
        TrackEntry{"KMTE", &Layer::emissiveGainTrack, &Layer::hasEmissiveGainTrack, "EmissiveGain"},
        TrackEntry{"KFC3", &Layer::fresnelColorTrack, &Layer::hasFresnelColorTrack, "FresnelColor"},
        TrackEntry{"KFCA", &Layer::fresnelOpacityTrack, &Layer::hasFresnelOpacityTrack,
                   "FresnelOpacity"},
        TrackEntry{"KFTC", &Layer::fresnelTeamColorTrack, &Layer::hasFresnelTeamColorTrack,
                   "FresnelTeamColor"}};
  }
};

template <typename Archive>
void Describe(Archive& a, Layer& l) {
  // A layer whose fields do not fit is left out.
  if (!a.Fits(Layer::FieldsSize(a.Version()), Layer::kWhat)) return;
  a.Value(l.inclusiveSize, Mdl(""));
  a.Value(l.filterMode, Mdl("FilterMode"));
  a.Value(l.shadingFlags, Mdl("Unshaded SphereEnvMap TwoSided Unfogged NoDepthTest NoDepthSet"));
  a.Value(l.textureId, Mdl("TextureID"));
  a.Value(l.textureAnimationId, Mdl("TVertexAnimId"));
  a.Value(l.coordId, Mdl("CoordId"));
  a.Value(l.alpha, Mdl("Alpha"));
  if (a.Version() >= 900) a.Value(l.emissiveGain, Mdl("EmissiveGain"));
  if (a.Version() >= 1000) {
    a.Value(l.fresnelColor, Mdl("FresnelColor"));
    a.Value(l.fresnelOpacity, Mdl("FresnelOpacity"));
    a.Value(l.fresnelTeamColor, Mdl("FresnelTeamColor"));
  }
  if (a.Version() >= 1100) {
    a.Value(l.shaderTypeId, Mdl("ShaderTypeId"));
    a.Value(l.textureCount, Mdl(""));
    // Each entry holds at least its id and slot words. A cut list or entry
    // track ends the layer: its tracks are not read.
    a.List(l.textures, Counted{l.textureCount, 8, "a layer ends before its textures do"},
           [](auto& entry, LayerTexture& t, std::uint32_t slot) { Describe(entry, t, slot); });
  }
  a.Tracks(l, Layer::kWhat);
}

struct Material {
  static constexpr std::size_t kShaderNameSize = 80;
  static constexpr char kWhat[] = "a material";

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

// Layers carry their own sizes but no list size: the count says how many.
inline constexpr CountedSizes::Words kLayerListWords{
    "a material ends before its layers do", "a layer's size is too small to hold the layer",
    "the size of a layer runs past the end of its material",
    "a material holds bytes after its layers"};

template <typename Archive>
void Describe(Archive& a, Material& m) {
  // The chunk's list takes no material shorter than this: kept as a rule
  // of the record, as the layer's.
  if (!a.Fits(Material::FieldsSize(a.Version()), Material::kWhat)) return;
  a.Value(m.inclusiveSize, Mdl(""));
  a.Value(m.priorityPlane, Mdl("PriorityPlane"));
  a.Value(m.flags, Mdl("ConstantColor TwoSided SortPrimsNearZ SortPrimsFarZ FullResolution"));
  if (Material::HasShaderName(a.Version()))
    a.Value(Chars<Material::kShaderNameSize>(m.shaderName), Mdl("Shader"));
  // Without the tag the layers cannot be found: the material keeps none.
  if (!a.Tag("LAYS", "a material's layers do not begin with \"LAYS\"")) return;
  a.Value(m.layerCount, Mdl(""));
  a.List(m.layers, CountedSizes{m.layerCount, Layer::FieldsSize(a.Version()), &kLayerListWords});
}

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
