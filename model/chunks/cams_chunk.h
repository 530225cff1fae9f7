// CAMS: the cameras. The tree shows the bare heading, and a save writes the
// chunk's bytes back as they were read; the cameras are read from those
// bytes once, at load, for the view and the check.
//
// A camera is no node object: its inclusive size, a name, a position, the
// field of view and the clip distances, a target position, then tracks up
// to its size.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "chunks/raw_chunks.h"
#include "nodes/keyed_track.h"
#include "nodes/track_table.h"
#include "record_description.h"

namespace quarvel {

struct Camera {
  static constexpr std::size_t kNameSize = 80;
  static constexpr std::size_t kFieldsSize = 120;  // inclusive size to target position
  static constexpr char kWhat[] = "a camera";

  std::int32_t inclusiveSize = 0;
  std::array<char, kNameSize> name{};
  Float3 position{};
  float fieldOfView = 0;  // radians
  float farClip = 0;
  float nearClip = 0;
  Float3 targetPosition{};

  Vec3Track positionTrack;        // KCTR: the position's offset
  Vec3Track targetPositionTrack;  // KTTR: the target's offset
  FloatTrack rollTrack;           // KCRL
  bool hasPositionTrack = false;
  bool hasTargetPositionTrack = false;
  bool hasRollTrack = false;
  TrackOrder trackOrder;

  // The tracks it may hold, by their tags.
  static constexpr auto Tracks() {
    return TrackTable{
        TrackEntry{"KCTR", &Camera::positionTrack, &Camera::hasPositionTrack, "Translation"},
        TrackEntry{"KTTR", &Camera::targetPositionTrack, &Camera::hasTargetPositionTrack,
                   "Translation"},
        TrackEntry{"KCRL", &Camera::rollTrack, &Camera::hasRollTrack, "Rotation"}};
  }
};

// No record is shorter than its fields (the list's minimum), so they
// always fit.
template <typename Archive>
void Describe(Archive& a, Camera& c) {
  a.Value(c.inclusiveSize, Mdl(""));
  a.Value(Chars<Camera::kNameSize>(c.name), Mdl("Camera"));
  a.Value(c.position, Mdl("Position"));
  a.Value(c.fieldOfView, Mdl("FieldOfView"));
  a.Value(c.farClip, Mdl("FarClip"));
  a.Value(c.nearClip, Mdl("NearClip"));
  a.Value(c.targetPosition, Mdl("Target"));  // its Position
  a.Tracks(c, Camera::kWhat);
}

struct CamsKind {
  static constexpr char kTag[] = "CAMS";
  static constexpr char kHeading[] = "CAMS";
  static constexpr bool kShowsBytes = false;
};

struct CamsChunk : OpaqueChunk<CamsKind> {
  // Past this version the cameras' layout is not known; they stay bytes.
  static constexpr std::int32_t kLastKnownVersion = 1200;

  std::vector<Camera> cameras;  // in file order

  void Read(ByteReader& r, std::int32_t version);
  void Release() { *this = CamsChunk{}; }
};

}  // namespace quarvel
