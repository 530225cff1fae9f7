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

namespace quarvel {

class Model;
class ModelPose;
class ParticleSystem;

// The colour behind the model where no window gives one: the face colour
// of Qt's default palette.
inline constexpr std::array<float, 3> kViewBackground = {239 / 255.0f, 239 / 255.0f, 239 / 255.0f};

// How the view looks at the model: its turn in degrees (never wrapped), its
// zoom per axis, and whether it draws textures.
struct ViewSettings {
  double rotationX = 0;
  double rotationZ = 0;
  float scale[3] = {1.0f, 1.0f, 1.0f};
  bool textured = false;
};

// Where the camera stands so that the model fills the view: centred on the
// middle of the box around the vertices drawn, far enough back that the
// box's bounding sphere fits the view's vertical field of 45 degrees. A
// model without vertices keeps the fixed camera 200 units in front of the
// origin.
struct Framing {
  bool framed = false;  // false: the fixed camera
  std::array<float, 3> centre{0, 0, 0};
  float radius = 0;

  // The camera's distance from the centre, and the far plane that keeps the
  // sphere inside (the same for every aspect: the vertical field decides).
  double Distance(double aspect) const;
  double FarPlane(double aspect) const;
};

// The box around every vertex that a drawable triangle uses.
Framing FrameModel(const Model& model);

// Where a view looks from, for the drawing and the pose alike: the
// model-view matrix that takes the model's coordinates to the eye's, and
// the same camera in the model's coordinates as the billboards face it.
struct ViewCamera {
  Mat4 modelView;
  CameraInfo billboards;
};

// The camera of every view: it stands the framing's distance in front of
// the framed centre, the model turned about x by `rotationX`, then about z
// by `rotationZ`, then zoomed by `scale`, all about the centre.
ViewCamera CameraOf(const Framing& framing, const ViewSettings& view, double aspect);

class ModelRenderer {
 public:
  static constexpr double kFieldOfView = 45.0;  // degrees, vertical
  static constexpr double kNearPlane = 1.0;
  static constexpr double kFixedDistance = 200.0;
  static constexpr double kFixedFarPlane = 2000.0;

  explicit ModelRenderer(const Model& model);

  // The clear colour and the polygon and shading state, with the context
  // current; the framing is taken from the model as it is now.
  void Initialize(const std::array<float, 3>& clearColour);
  // Viewport, projection and light for a view of width by height pixels.
  void Resize(int width, int height);
  void Draw(const ViewSettings& view) const;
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
  std::vector<GeosetBuffers> buffers_;
  GlTextures textures_;
  const ModelPose* look_ = nullptr;  // the pose given, for its look
  const ModelPose* pose_ = nullptr;  // the same outside the bind pose, for its vertices
  const ParticleSystem* effects_ = nullptr;
};

}  // namespace quarvel
