/*
 * Builds a model's skeleton, skin bindings and track samplers once, then poses them as often as
 * asked. Each evaluation makes a clock, poses the nodes into world matrices, moves the geosets'
 * vertices with them, and last works out the look. A sequence that does not exist ends in the bind
 * pose, which copies the model's own vertices. Both routes overwrite the same buffers, so results
 * read from the pose last until the next evaluation.
 */
#include "model_pose.h"

#include <span>

#include "model.h"
#include "nodes/model_nodes.h"
#include "tree/text_format.h"

namespace quarvel {

// The order matters: the bindings need the finished skeleton, and the closing BindPose needs the
// bindings, samplers and looks. The pose keeps a reference to the model and pointers to its
// tracks.
ModelPose::ModelPose(const Model& model) : model_(model) {
  std::vector<PoseNode> nodes;
  for (const NodeRef& ref : ModelNodes(model)) {
    const NodeObject& n = *ref.node;
    PoseNode p;
    p.objectId = n.objectId;
    p.parentId = n.parent;
    p.flags = static_cast<std::uint32_t>(n.type);
    p.pivot = PivotFor(model.pivt.points, n.objectId);
    if (n.hasTranslation) p.translation = &n.translation;
    if (n.hasRotation) p.rotation = &n.rotation;
    if (n.hasScaling) p.scaling = &n.scaling;
    // One entry per reference, none skipped, so a skeleton index is also an index into ModelNodes
    // and fits NodeLook::node.
    nodes.push_back(p);
  }
  skeleton_ = Skeleton(nodes);
  looks_ = LookTracks(model);
  // SetLooks writes only the nodes that have a track, so the 1 given here is what the others keep.
  nodeVisibility_.assign(skeleton_.size(), 1.0f);

  const auto& animations = model.geoa.animations;
  alphaTracks_.reserve(animations.size());
  colourTracks_.reserve(animations.size());
  for (const GeosetAnimation& a : animations) {
    // Geoset animations without a track still get an empty sampler, so one index serves the
    // animation and both of its samplers.
    alphaTracks_.emplace_back(a.hasAlphaTrack ? &a.alphaTrack : nullptr);
    colourTracks_.emplace_back(a.hasColourTrack ? &a.colourTrack : nullptr);
  }
  geosets_.resize(model.geos.geosets.size());
  for (std::size_t i = 0; i < geosets_.size(); ++i) {
    const quarvel::Geoset& g = model.geos.geosets[i];
    GeosetSkin skin;
    skin.x = g.vrtx.x;
    skin.y = g.vrtx.y;
    skin.z = g.vrtx.z;
    skin.nx = g.nrms.x;
    skin.ny = g.nrms.y;
    skin.nz = g.nrms.z;
    skin.groups = g.gndx.groups;
    skin.groupSizes = g.mtgc.values;
    skin.matrices = g.mats.matrices;
    skin.hasSkin = g.hasSkin;
    skin.skin = g.skin.bytes;
    geosets_[i].binding = SkinBinding(skin, skeleton_);
  }
  // The first animation of a geoset is the one that counts.
  for (std::size_t a = animations.size(); a-- > 0;) {
    // The walk runs from the last animation to the first, and later writes win: if animations 2
    // and 5 both name geoset 0, 5 is written first and then replaced by 2. Ids that name no geoset
    // are passed over.
    const std::int32_t id = animations[a].geosetId;
    if (id >= 0 && static_cast<std::size_t>(id) < geosets_.size())
      geosets_[static_cast<std::size_t>(id)].animation = static_cast<int>(a);
  }
  // Makes the pose readable, with positions and normals filled, before the first Evaluate.
  BindPose(nullptr);
}

void ModelPose::BindPose(const CameraInfo* camera) {
  sequence_ = kBindPose;
  // Without a camera, or without nodes that face one, the vertices need no skinning and stay exact
  // copies of the model's.
  asLoaded_ = camera == nullptr || !skeleton_.FacesCamera();
  if (!asLoaded_) skeleton_.PoseAtRest(*camera, world_);
  for (std::size_t i = 0; i < geosets_.size(); ++i) {
    const quarvel::Geoset& g = model_.geos.geosets[i];
    PosedGeoset& p = geosets_[i];
    p.positions.resize(g.vrtx.x.size());
    for (std::size_t v = 0; v < p.positions.size(); ++v)
      p.positions[v] = {g.vrtx.x[v], g.vrtx.y[v], g.vrtx.z[v]};
    p.normals.resize(g.nrms.x.size());
    for (std::size_t v = 0; v < p.normals.size(); ++v)
      p.normals[v] = {g.nrms.x[v], g.nrms.y[v], g.nrms.z[v]};
    if (!asLoaded_) p.binding.Apply(world_, p.positions, p.normals);
    p.alpha = 1;
    p.colour = {1, 1, 1};
    if (p.animation >= 0) {
      const auto a = static_cast<std::size_t>(p.animation);
      // The empty clock is a placeholder: with the bind pose asked for, the stored values are
      // returned and no track is read.
      const GeosetLook look = EvaluateGeosetLook(model_.geoa.animations[a], alphaTracks_[a],
                                                 colourTracks_[a], Clock{}, true);
      p.alpha = look.alpha;
      p.colour = look.colour;
    }
  }
  SetLooks(Clock{}, true);
}

// Besides filling both look lists, spreads the node list, which has only nodes with a track, over
// a table by skeleton index for direct lookup.
void ModelPose::SetLooks(const Clock& clock, bool bindPose) {
  looks_.Evaluate(clock, bindPose, layerLooks_, nodeLooks_);
  for (const NodeLook& n : nodeLooks_)
    if (n.node < nodeVisibility_.size()) nodeVisibility_[n.node] = n.visibility;
}

void ModelPose::Evaluate(int sequence, std::int32_t frame, std::int64_t globalTime,
                         const CameraInfo* camera) {
  const auto& sequences = model_.seqs.sequences;
  if (sequence < 0 || static_cast<std::size_t>(sequence) >= sequences.size()) {
    // Sequence() reports kBindPose afterwards, not the index that was asked for.
    BindPose(camera);
    return;
  }
  sequence_ = sequence;
  asLoaded_ = false;
  const quarvel::Sequence& s = sequences[static_cast<std::size_t>(sequence)];
  Clock clock = SequenceClock(s.start, s.end, frame, model_.glbs.globals);
  // Global sequences run on the caller's time, apart from the frame of the sequence being played.
  clock.globalTime = globalTime;
  // Must come before the geosets, which are moved by the world matrices written here.
  skeleton_.Pose(clock, camera, world_);
  for (std::size_t i = 0; i < geosets_.size(); ++i) {
    PosedGeoset& p = geosets_[i];
    p.binding.Apply(world_, p.positions, p.normals);
    // A geoset without an animation keeps these defaults, as the loop leaves it right after.
    p.alpha = 1;
    p.colour = {1, 1, 1};
    if (p.animation < 0) continue;
    const auto a = static_cast<std::size_t>(p.animation);
    const GeosetLook look = EvaluateGeosetLook(model_.geoa.animations[a], alphaTracks_[a],
                                               colourTracks_[a], clock, false);
    p.alpha = look.alpha;
    p.colour = look.colour;
  }
  SetLooks(clock, false);
}

std::string PoseObjText(const ModelPose& pose) {
  std::string out;
  for (std::size_t g = 0; g < pose.GeosetCount(); ++g) {
    for (const Vec3& v : pose.Positions(g)) {
      // Leaves 64 characters for each number and 8 for the rest, of which the letter, three spaces
      // and the line break take 5. The line is appended by length, so it needs no terminator.
      char line[3 * 64 + 8];
      std::size_t n = 0;
      line[n++] = 'v';
      line[n++] = ' ';
      n += FormatFloat(line + n, v.x);
      line[n++] = ' ';
      n += FormatFloat(line + n, v.y);
      line[n++] = ' ';
      n += FormatFloat(line + n, v.z);
      line[n++] = '\n';
      out.append(line, n);
    }
  }
  return out;
}

}  // namespace quarvel
