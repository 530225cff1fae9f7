// The drawing that the 3-D view and the command line's `render` share: the
// model's geosets in a lit perspective view, in the fixed-function OpenGL of
// version 1.1, into whatever context is current.
//
//   ModelRenderer renderer(model);
//   renderer.Initialize(clear);        // once, with the context current
//   renderer.Resize(width, height);    // on every resize
//   renderer.Draw(view);               // on every paint
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "gl_textures.h"
#include "model_textures.h"
#include "pose_math.h"
#include "skeleton.h"
#include "view_camera.h"

namespace quarvel {

class Model;
class ModelPose;
class ParticleSystem;

// The colour behind the model where no window gives one: the face colour
// of Qt's default palette.
inline constexpr std::array<float, 3> kViewBackground = {239 / 255.0f, 239 / 255.0f, 239 / 255.0f};

class ModelRenderer {
 public:
  static constexpr double kFieldOfView = kViewFieldOfView;  // degrees, vertical
  static constexpr double kNearPlane = kViewNearPlane;
  static constexpr double kFixedDistance = quarvel::kFixedDistance;
  static constexpr double kFixedFarPlane = quarvel::kFixedFarPlane;

  explicit ModelRenderer(const Model& model);

  // The clear colour (with its alpha: 0 leaves the background transparent)
  // and the polygon and shading state, with the context current; the
  // framing is taken from the model as it is now.
  void Initialize(const std::array<float, 3>& clearColour, float clearAlpha = 1.0f);
  // Another clear colour for the frames to come, with the context current.
  void SetBackground(const std::array<float, 3>& clearColour, float clearAlpha = 1.0f);
  // Viewport, projection and light for a view of width by height pixels.
  void Resize(int width, int height);
  // One frame: the projection and model-view matrix of the view's camera,
  // then the model.
  void Draw(const ViewSettings& view) const;
  // The width over the height of the last Resize (the width when the
  // height is 0).
  double Aspect() const;
  // The camera Draw uses for these settings at the size of the last Resize;
  // the pose to draw takes its billboards from it.
  ViewCamera Camera(const ViewSettings& view) const;

  const Framing& GetFraming() const { return framing_; }
  // The corners the drawing sends of a geoset, three a triangle; none for
  // a geoset past the last.
  const std::vector<std::uint16_t>& DrawnCorners(std::size_t geoset) const;
  // Takes the framing anew, e.g. after the vertices moved.
  void Reframe();

  // The pose to draw, or null for the model as loaded; it must outlive the
  // renderer or be replaced. Call again after each Evaluate of the pose.
  // Its look (layer alpha, texture and texture animation, geoset alpha and
  // colour) is drawn in the bind pose too, its vertices only outside it.
  void SetPose(const ModelPose* pose);

  // The effects drawn over the model, simulated to the pose, or null for
  // none; they must outlive the renderer or be replaced.
  void SetEffects(const ParticleSystem* effects) { effects_ = effects; }

  // The textures the textured drawing uses, uploaded now (context current).
  void SetTextures(const std::vector<ModelTexture>& textures);
  // Releases what the context holds for this renderer; with it current.
  void ReleaseGl();

 private:
  // A geoset's drawable triangles as arrays for OpenGL: positions, normals
  // and each texture coordinate set, and the corners of the triangles
  // whose corners all lie inside the vertex and normal arrays.
  struct GeosetBuffers {
    std::vector<float> positions;
    std::vector<float> normals;
    std::vector<std::vector<float>> uvs;
    std::vector<std::uint16_t> indices;
  };
  void BuildBuffers();
  void DrawTextured() const;
  void DrawPosedUntextured() const;
  // A geoset's visibility and colour from the pose: 1 and white without one.
  float GeosetAlpha(std::size_t geoset) const;

  const Model& model_;
  Framing framing_;
  int width_ = 0;
  int height_ = 0;
  // The perspective loaded last: field, aspect, near and far plane.
  mutable std::array<double, 4> projection_{};
  std::vector<GeosetBuffers> buffers_;
  GlTextures textures_;
  const ModelPose* look_ = nullptr;  // the pose given, for its look
  const ModelPose* pose_ = nullptr;  // the same outside the bind pose, for its vertices
  const ParticleSystem* effects_ = nullptr;
};

}  // namespace quarvel
