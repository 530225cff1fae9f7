// What a pose looks like besides where its vertices are: each material
// layer's alpha, texture and texture-coordinate transform, each geoset's
// alpha and colour, and the visibility of every node with a visibility
// track. ModelPose evaluates them with the rest of the pose; LookTracks is
// the part it builds once per model (the tracks found, their key order
// checked) so that each frame is only a few binary searches.
//
//   ModelPose pose(model);
//   pose.Evaluate(1, 500, 500);
//   const LayerLook& l = pose.Layer(m, i);  // l.alpha, l.textureId, l.textureMatrix
//   pose.Geoset(g).colour;
//   for (const NodeLook& n : pose.NodeLooks()) n.objectId, n.visibility
//
// The rules, on top of those of every track (track_eval.h):
//   - layer alpha (KMTA) interpolates by its kind; without a track, or with
//     no key in the interval, the layer's stored alpha stands;
//   - the layer's texture id (KMTF) holds from key to key, whatever kind the
//     track names; a key naming no texture of the model leaves the stored
//     id in force; from version 1100 the texture list's first entry (the
//     diffuse slot), with its own track, is the layer's texture: the
//     layer's own texture id field is 0 there in the files we hold;
//   - the texture animation the layer's texture-animation id names moves
//     its texture coordinates: translation (KTAT), rotation (KTAR) and
//     scaling (KTAS), each interpolated by its kind; an id naming none is
//     no movement at all;
//   - geoset alpha (KGAO) interpolates by its kind, the stored alpha
//     standing in where no key counts; colour keys (KGAC) are stored blue,
//     green, red, unlike the stored colour (red, green, blue), and are
//     turned round here; without a track the stored colour counts where
//     the flags say it is used, otherwise white;
//   - visibility tracks (KATV of attachments, KLAV, KPEV, KP2V, KPPV, KRVS)
//     hold from key to key whatever kind they name: their keys are switches
//     of 0 and 1, which a blend would turn into half-shown nodes;
//   - the bind pose is every track's stored value: no movement, visibility 1.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "pose_math.h"
#include "track_eval.h"

namespace quarvel {

class Model;
class ModelPose;
struct NodeRef;

// The record's visibility track of a node, if the node's chunk gives one
// (an attachment's belongs to its first node object); null otherwise.
const FloatTrack* VisibilityTrack(const Model& model, const NodeRef& ref);

struct LayerLook {
  float alpha = 1;
  // The texture in force: an index into the model's textures, as stored
  // (so possibly out of their range when the stored id is).
  int textureId = -1;
  // The layer's texture animation at the pose (identity without one).
  Vec3 translation;
  Quat rotation;
  Vec3 scaling{1, 1, 1};
  // Translate(translation) * Rotate(rotation) * Scale(scaling), for the
  // texture coordinates taken as the point (u, v, 0): (u', v') are the x
  // and y of TransformPoint(textureMatrix, {u, v, 0}). OpenGL's texture
  // matrix can take it as it is (column after column).
  Mat4 textureMatrix;
  bool animated = false;  // the layer names a texture animation of the model
};

struct GeosetLook {
  float alpha = 1;
  Vec3 colour{1, 1, 1};  // red, green, blue
};

struct NodeLook {
  std::int32_t objectId = 0;
  std::size_t node = 0;  // the node's index in the pose's skeleton
  float visibility = 1;
};

// The look's tracks of one model, found once; the model must outlive it and
// stay as it is.
class LookTracks {
 public:
  LookTracks() = default;
  explicit LookTracks(const Model& model);

  std::size_t MaterialCount() const { return firstLayer_.empty() ? 0 : firstLayer_.size() - 1; }
  // 0 for a material past the model's.
  std::size_t LayerCount(std::size_t material) const {
    return material < MaterialCount() ? firstLayer_[material + 1] - firstLayer_[material] : 0;
  }

  // Fills every layer and node look at the clock's time; `bindPose` gives
  // the stored values instead. The vectors are resized to the model's
  // counts (no allocation once they have them).
  void Evaluate(const Clock& clock, bool bindPose, std::vector<LayerLook>& layers,
                std::vector<NodeLook>& nodes) const;

  // The index in `layers` of layer `layer` of material `material`; past
  // every layer when the model has no such layer.
  std::size_t LayerIndex(std::size_t material, std::size_t layer) const {
    return layer < LayerCount(material) ? firstLayer_[material] + layer : layers_.size();
  }

 private:
  struct LayerTracks {
    float alpha = 1;
    int textureId = -1;
    FloatSampler alphaTrack;
    FloatSampler textureIdTrack;
    int animation = -1;  // index into the texture animations, or -1
  };
  struct TextureAnimationTracks {
    Vec3Sampler translation;
    QuatSampler rotation;
    Vec3Sampler scaling;
  };
  struct NodeTrack {
    std::int32_t objectId = 0;
    std::size_t node = 0;
    FloatSampler visibility;
  };

  std::size_t textureCount_ = 0;
  std::vector<std::size_t> firstLayer_;  // per material, then the total
  std::vector<LayerTracks> layers_;
  std::vector<TextureAnimationTracks> animations_;
  std::vector<NodeTrack> nodes_;
};

// The geoset look of a geoset animation at the clock's time (or its stored
// values in the bind pose).
struct GeosetAnimation;
GeosetLook EvaluateGeosetLook(const GeosetAnimation& animation, const FloatSampler& alpha,
                              const Vec3Sampler& colour, const Clock& clock, bool bindPose);

// The text of the command line's `state`: one line per geoset, per
// material layer and per node with a visibility track, numbers as %.6g.
std::string LookStateText(const ModelPose& pose);

}  // namespace quarvel
