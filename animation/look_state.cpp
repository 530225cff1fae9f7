/*
 * Turns the look tracks of a model into values for one moment: texture transforms, texture ids,
 * alphas, colours and visibilities. The tracks are found once, when LookTracks is built, and each
 * later call walks those flat lists and writes into vectors the caller owns. The samplers refer to
 * tracks inside the model, so the model must stay alive and unmoved meanwhile. Geoset looks go
 * their own way, with samplers handed in by the caller, and the text dump reads a pose that has
 * already been evaluated.
 */
#include "look_state.h"

#include <cinttypes>
#include <cstdio>

#include "model.h"
#include "model_pose.h"
#include "nodes/model_nodes.h"

namespace quarvel {

namespace {

// With a count of 0 no id passes. The sign is tested before the cast, so the unsigned comparison
// only sees values it keeps unchanged.
bool InRange(std::int64_t id, std::size_t count) {
  return id >= 0 && static_cast<std::uint64_t>(id) < count;
}

// A texture id key, stored as an integer word.
int TextureIdAt(const FloatSampler& track, const Clock& clock, int fallback,
                std::size_t textureCount) {
  const auto span = track.Locate(clock);
  // No key applies at this time, so the stored id stands.
  if (span.from == nullptr) return fallback;
  // The key's bits are read as an integer, not as a float. A word of 0xFFFFFFFF becomes -1 here,
  // fails the range check and gives the fallback.
  const auto id = static_cast<std::int32_t>(span.from->Word());
  return InRange(id, textureCount) ? id : fallback;
}

}  // namespace

// The record's visibility track of a node, if the node's chunk gives one:
// an attachment's belongs to its first node object.
const FloatTrack* VisibilityTrack(const Model& model, const NodeRef& ref) {
  const std::string_view tag = ref.tag;
  const std::size_t i = ref.index;
  if (tag == "ATCH") {
    const Attachment& a = model.atch.attachments[i];
    // The first node is recognised by its address, so the reference must point into this very
    // model; a node copied out of it would never match.
    return !a.nodes.empty() && &a.nodes.front() == ref.node ? VisibilityOf(a) : nullptr;
  }
  if (tag == "LITE") return VisibilityOf(model.lite.lights[i]);
  if (tag == "PREM") return VisibilityOf(model.prem.emitters[i]);
  if (tag == "PRE2") return VisibilityOf(model.pre2.emitters[i]);
  if (tag == "CORN") return VisibilityOf(model.corn.emitters[i]);
  if (tag == "RIBB") return VisibilityOf(model.ribb.emitters[i]);
  return nullptr;
}

LookTracks::LookTracks(const Model& model) : textureCount_(model.texs.textures.size()) {
  const auto& animations = model.txan.animations;
  animations_.reserve(animations.size());
  for (const TextureAnimation& a : animations) {
    // An absent track becomes a sampler without one, which keeps animations_ at the same indices
    // as the model's list.
    animations_.push_back({Vec3Sampler(a.hasTranslation ? &a.translation : nullptr),
                           QuatSampler(a.hasRotation ? &a.rotation : nullptr),
                           Vec3Sampler(a.hasScaling ? &a.scaling : nullptr)});
  }

  const auto& materials = model.mtls.materials;
  // Running totals: materials with 2, 0 and 3 layers give 0, 2, 2, 5. Layer 1 of material 2 is
  // then at 2 + 1 = 3, and material 1 has 2 - 2 = 0 layers.
  firstLayer_.reserve(materials.size() + 1);
  firstLayer_.push_back(0);
  for (const Material& m : materials) {
    for (const Layer& layer : m.layers) {
      LayerTracks& t = layers_.emplace_back();
      t.alpha = layer.alpha;
      t.textureId = layer.textureId;
      const FloatTrack* ids = layer.hasTextureIdTrack ? &layer.textureIdTrack : nullptr;
      // From 1100 the texture list says the layer's textures; its first
      // entry is the one drawn.
      if (model.version >= 1100 && !layer.textures.empty()) {
        // The entry's stored id replaces the layer's in any case, but its track does so only when
        // it has one; otherwise the layer's own track stays in use.
        const LayerTexture& first = layer.textures.front();
        t.textureId = first.textureId;
        if (first.hasTextureIdTrack) ids = &first.textureIdTrack;
      }
      t.alphaTrack = FloatSampler(layer.hasAlphaTrack ? &layer.alphaTrack : nullptr);
      t.textureIdTrack = FloatSampler(ids);
      // An id that names nothing leaves -1, so Evaluate can index animations_ without a check.
      // This needs animations_ filled before the layers are read.
      if (InRange(layer.textureAnimationId, animations_.size()))
        t.animation = layer.textureAnimationId;
    }
    firstLayer_.push_back(layers_.size());
  }

  const std::vector<NodeRef> refs = ModelNodes(model);
  for (std::size_t i = 0; i < refs.size(); ++i) {
    // The index kept is the place in ModelNodes order, the same order from which ModelPose builds
    // its skeleton. Changing either order alone would give visibilities to the wrong nodes.
    if (const FloatTrack* track = VisibilityTrack(model, refs[i]))
      nodes_.push_back({refs[i].node->objectId, i, FloatSampler(track)});
  }
}

void LookTracks::Evaluate(const Clock& clock, bool bindPose, std::vector<LayerLook>& layers,
                          std::vector<NodeLook>& nodes) const {
  layers.resize(layers_.size());
  for (std::size_t i = 0; i < layers_.size(); ++i) {
    const LayerTracks& t = layers_[i];
    LayerLook& look = layers[i];
    // The caller's vector is reused from frame to frame; without this reset a layer would keep the
    // movement of the last evaluated pose when the bind pose returns.
    look = LayerLook{};
    look.animated = t.animation >= 0;
    if (bindPose) {
      look.alpha = t.alpha;
      look.textureId = t.textureId;
      continue;
    }
    // Qualified because the member function of the same name hides the free one.
    look.alpha = quarvel::Evaluate(t.alphaTrack, clock, t.alpha);
    look.textureId = TextureIdAt(t.textureIdTrack, clock, t.textureId, textureCount_);
    if (t.animation < 0) continue;
    const TextureAnimationTracks& a = animations_[static_cast<std::size_t>(t.animation)];
    look.translation = EvaluateTranslation(a.translation, clock);
    look.rotation = EvaluateRotation(a.rotation, clock);
    look.scaling = EvaluateScaling(a.scaling, clock);
    // Translation(t) * Rotation(r) * Scaling(s), without the products.
    Mat4& m = look.textureMatrix;
    // Scaling the rotation's columns equals multiplying by the scaling on the right, so points are
    // scaled, then turned, then moved. With no rotation, scaling x 2 and translation x 0.5, u =
    // 0.25 goes to 0.25 * 2 + 0.5 = 1.
    m = Mat4::Rotation(look.rotation);
    m.SetColumn(0, m.Column(0) * look.scaling.x);
    m.SetColumn(1, m.Column(1) * look.scaling.y);
    m.SetColumn(2, m.Column(2) * look.scaling.z);
    m.SetColumn(3, look.translation);
  }

  nodes.resize(nodes_.size());
  for (std::size_t i = 0; i < nodes_.size(); ++i) {
    const NodeTrack& t = nodes_[i];
    nodes[i] = {t.objectId, t.node, bindPose ? 1.0f : EvaluateVisibility(t.visibility, clock)};
  }
}

GeosetLook EvaluateGeosetLook(const GeosetAnimation& a, const FloatSampler& alpha,
                              const Vec3Sampler& colour, const Clock& clock, bool bindPose) {
  GeosetLook look;
  const auto stored = a.Colour();
  const Vec3 storedColour{stored[0], stored[1], stored[2]};
  // The stored alpha is used directly in the bind pose or without a track, and is otherwise the
  // fallback for times without a key.
  look.alpha = a.hasAlphaTrack && !bindPose ? EvaluateAlpha(alpha, clock, a.Alpha()) : a.Alpha();
  if (a.hasColourTrack && !bindPose) {
    // The keys are blue, green, red; the stored colour is not.
    const Vec3 fallback{storedColour.z, storedColour.y, storedColour.x};
    // The fallback is swapped beforehand because the result is swapped afterwards: a stored 1,
    // 0.5, 0 goes in as 0, 0.5, 1 and comes out as 1, 0.5, 0 again.
    const Vec3 bgr = quarvel::Evaluate(colour, clock, fallback);
    look.colour = {bgr.z, bgr.y, bgr.x};
  } else if (a.hasColourTrack || (a.Flags() & GeosetAnimation::kColourUsed)) {
    // In the bind pose, having a colour track is enough for the stored colour to count, even
    // without the flag.
    look.colour = storedColour;
  }
  return look;
}

std::string LookStateText(const ModelPose& pose) {
  std::string out;
  char line[512];
  // Expects snprintf's return value, which is the full length even when the text was cut. A result
  // of 600 appends the 511 characters that fit, and an error, being negative, appends nothing.
  const auto add = [&](int n) {
    if (n > 0) out.append(line, static_cast<std::size_t>(n) < sizeof line ? n : sizeof line - 1);
  };
  for (std::size_t g = 0; g < pose.GeosetCount(); ++g) {
    const GeosetLook l = pose.Geoset(g);
    add(std::snprintf(line, sizeof line, "geoset %zu: alpha %.6g colour %.6g %.6g %.6g\n", g,
                      l.alpha, l.colour.x, l.colour.y, l.colour.z));
  }
  for (std::size_t m = 0; m < pose.MaterialCount(); ++m) {
    for (std::size_t i = 0; i < pose.LayerCount(m); ++i) {
      const LayerLook& l = pose.Layer(m, i);
      add(std::snprintf(line, sizeof line,
                        "layer %zu %zu: alpha %.6g texture %d translation %.6g %.6g %.6g "
                        "rotation %.6g %.6g %.6g %.6g scaling %.6g %.6g %.6g\n",
                        m, i, l.alpha, l.textureId, l.translation.x, l.translation.y,
                        l.translation.z, l.rotation.x, l.rotation.y, l.rotation.z, l.rotation.w,
                        l.scaling.x, l.scaling.y, l.scaling.z));
    }
  }
  for (const NodeLook& n : pose.NodeLooks()) {
    add(std::snprintf(line, sizeof line, "node %" PRId32 ": visibility %.6g\n", n.objectId,
                      n.visibility));
  }
  return out;
}

}  // namespace quarvel
