// LITE: the lights. The tree shows a single item, and a save writes the
// chunk's bytes back as they were read; the lights are read from those
// bytes once, at load, for the view and the check.
//
// A light is its inclusive size, a node object, fixed fields (a shadow
// intensity joins them from version 1200) and tracks up to its size.
#pragma once

#include <cstdint>
#include <vector>

#include "chunks/raw_chunks.h"
#include "nodes/keyed_track.h"
#include "nodes/node_object.h"
#include "nodes/track_table.h"
#include "record_description.h"

namespace quarvel {

struct Light {
  enum Type : std::uint32_t { kOmnidirectional = 0, kDirectional = 1, kAmbient = 2 };
  static constexpr std::size_t kFieldsSize = 44;  // lightType to ambientIntensity
  static constexpr char kWhat[] = "a light";

  std::int32_t inclusiveSize = 0;
  NodeObject node;
  std::uint32_t lightType = 0;  // as stored: other values occur
  float attenuationStart = 0;
  float attenuationEnd = 0;
  Float3 colour{};
  float intensity = 0;
  Float3 ambientColour{};
  float ambientIntensity = 0;
  float shadowIntensity = 0;  // from 1200; 0 before

  // The attenuation tracks hold one word a key, taken as a float.
  FloatTrack attenuationStartTrack;  // KLAS
  FloatTrack attenuationEndTrack;    // KLAE
  Vec3Track colourTrack;             // KLAC
  FloatTrack intensityTrack;         // KLAI
  FloatTrack ambientIntensityTrack;  // KLBI
  Vec3Track ambientColourTrack;      // KLBC
  FloatTrack visibilityTrack;        // KLAV
  bool hasAttenuationStartTrack = false;
  bool hasAttenuationEndTrack = false;
  bool hasColourTrack = false;
  bool hasIntensityTrack = false;
  bool hasAmbientIntensityTrack = false;
  bool hasAmbientColourTrack = false;
  bool hasVisibilityTrack = false;
  TrackOrder trackOrder;

  static std::size_t FieldsSize(std::int32_t version) {
    return kFieldsSize + (version >= 1200 ? 4 : 0);
  }

  // The tracks it may hold, by their tags.
  static constexpr auto Tracks() {
    return TrackTable{
        TrackEntry{"KLAS", &Light::attenuationStartTrack, &Light::hasAttenuationStartTrack,
                   "AttenuationStart"},
        TrackEntry{"KLAE", &Light::attenuationEndTrack, &Light::hasAttenuationEndTrack,
                   "AttenuationEnd"},
        TrackEntry{"KLAC", &Light::colourTrack, &Light::hasColourTrack, "Color"},
        TrackEntry{"KLAI", &Light::intensityTrack, &Light::hasIntensityTrack, "Intensity"},
        TrackEntry{"KLBI", &Light::ambientIntensityTrack, &Light::hasAmbientIntensityTrack,
                   "AmbIntensity"},
        TrackEntry{"KLBC", &Light::ambientColourTrack, &Light::hasAmbientColourTrack, "AmbColor"},
        TrackEntry{"KLAV", &Light::visibilityTrack, &Light::hasVisibilityTrack, "Visibility",
                   Animates::kVisibility}};
  }
};

template <typename Archive>
void Describe(Archive& a, Light& l) {
  a.Value(l.inclusiveSize, Mdl(""));
  // A light whose node object or fields do not fit is left out.
  if (!a.Node(l.node, Light::kWhat)) return;
  if (!a.Fits(Light::FieldsSize(a.Version()), Light::kWhat)) return;
  a.Value(l.lightType, Mdl("Omnidirectional Directional Ambient"));
  a.Value(l.attenuationStart, Mdl("AttenuationStart"));
  a.Value(l.attenuationEnd, Mdl("AttenuationEnd"));
  a.Value(l.colour, Mdl("Color"));
  a.Value(l.intensity, Mdl("Intensity"));
  a.Value(l.ambientColour, Mdl("AmbColor"));
  a.Value(l.ambientIntensity, Mdl("AmbIntensity"));
  if (a.Version() >= 1200) a.Value(l.shadowIntensity, Mdl(""));  // no keyword known
  a.Tracks(l, Light::kWhat);
}

struct LiteKind {
  static constexpr char kTag[] = "LITE";
  static constexpr char kHeading[] = "LITE - Light List";
  static constexpr bool kShowsBytes = false;
};

struct LiteChunk : OpaqueChunk<LiteKind> {
  // Past this version the lights' layout is not known; they stay bytes.
  static constexpr std::int32_t kLastKnownVersion = 1200;

  std::vector<Light> lights;  // in file order

  void Read(ByteReader& r, std::int32_t version);
  void Release() { *this = LiteChunk{}; }
};

}  // namespace quarvel
