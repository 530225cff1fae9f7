// The pose of a loaded model: which sequence plays and how far, every
// node's world matrix, every geoset's vertices and normals moved with its
// bones, each geoset's visibility and colour from its geoset animation, and
// the rest of the look (material layers, node visibility; look_state.h).
//
//   ModelPose pose(model);         // once per load: nodes, bindings
//   pose.Evaluate(1, 500, 500, &camera);
//   pose.Positions(0) ...
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "look_state.h"
#include "pose_math.h"
#include "skeleton.h"
#include "skinning.h"

namespace quarvel {

class Model;

class ModelPose {
 public:
  static constexpr int kBindPose = -1;

  // Reads the model's nodes, pivots and geosets; the model must outlive the
  // pose and stay as it is.
  explicit ModelPose(const Model& model);

  // The pose at `frame` frames from the start of sequence `sequence` (the
  // bind pose for kBindPose or an index out of range), global sequences
  // having run `globalTime` frames. With a camera, billboards face it, in
  // the bind pose too (the model as modelled, only those nodes turned).
  void Evaluate(int sequence, std::int32_t frame, std::int64_t globalTime,
                const CameraInfo* camera = nullptr);

  int Sequence() const { return sequence_; }
  // Whether the vertices are the loaded ones as they stand in the file: the
  // bind pose with no node turned to a camera.
  bool AsLoaded() const { return asLoaded_; }
  std::size_t GeosetCount() const { return geosets_.size(); }
  const std::vector<Vec3>& Positions(std::size_t geoset) const {
    return geosets_[geoset].positions;
  }
  const std::vector<Vec3>& Normals(std::size_t geoset) const { return geosets_[geoset].normals; }
  // From the geoset's animation (1 and white without one): 0 hides it.
  float Alpha(std::size_t geoset) const { return geosets_[geoset].alpha; }
  Vec3 Colour(std::size_t geoset) const { return geosets_[geoset].colour; }
  GeosetLook Geoset(std::size_t geoset) const {
    return {geosets_[geoset].alpha, geosets_[geoset].colour};
  }

  // The model's materials and their layers, in file order, at the pose; a
  // layer the model does not have looks as a default one (alpha 1, no
  // texture, no movement).
  std::size_t MaterialCount() const { return looks_.MaterialCount(); }
  std::size_t LayerCount(std::size_t material) const { return looks_.LayerCount(material); }
  const LayerLook& Layer(std::size_t material, std::size_t layer) const {
    static const LayerLook kNone;
    const std::size_t i = looks_.LayerIndex(material, layer);
    return i < layerLooks_.size() ? layerLooks_[i] : kNone;
  }
  // Every node with a visibility track, in skeleton order.
  const std::vector<NodeLook>& NodeLooks() const { return nodeLooks_; }
  // A node's visibility by its skeleton index: 1 without a track.
  float NodeVisibility(std::size_t node) const {
    return node < nodeVisibility_.size() ? nodeVisibility_[node] : 1.0f;
  }

  const Skeleton& GetSkeleton() const { return skeleton_; }
  const std::vector<Mat4>& World() const { return world_; }

 private:
  struct PosedGeoset {
    SkinBinding binding;
    std::vector<Vec3> positions, normals;
    float alpha = 1;
    Vec3 colour{1, 1, 1};
    int animation = -1;  // index of its geoset animation, or -1
  };
  void BindPose(const CameraInfo* camera);
  void SetLooks(const Clock& clock, bool bindPose);

  const Model& model_;
  Skeleton skeleton_;
  std::vector<FloatSampler> alphaTracks_;
  std::vector<Vec3Sampler> colourTracks_;
  std::vector<PosedGeoset> geosets_;
  std::vector<Mat4> world_;
  LookTracks looks_;
  std::vector<LayerLook> layerLooks_;
  std::vector<NodeLook> nodeLooks_;
  std::vector<float> nodeVisibility_;
  int sequence_ = kBindPose;
  bool asLoaded_ = true;
};

// The OBJ "v" lines of a pose, in the order and number format of the
// model's own export.
std::string PoseObjText(const ModelPose& pose);

}  // namespace quarvel
