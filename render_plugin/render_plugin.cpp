// The drawing plugin: the command line's render, with every library drawing
// needs (OpenGL, EGL, Mesa), opened only when a command line renders.
#include <memory>

#include "model.h"
#include "model_pose.h"
#include "model_renderer.h"
#include "model_textures.h"
#include "offscreen_context.h"
#include "particles.h"
#include "render_settings.h"
#include "player_colours.h"
#include "texture_image.h"
#include "tree/text_format.h"
#include "tree/tree_store.h"
#include "view_camera.h"

namespace quarvel {

namespace {

// One context for the renders of a run while their size stays: making
// one costs more than drawing a model in it.
struct SharedContext {
  std::unique_ptr<OffscreenContext> context;
  int width = 0;
  int height = 0;
};

SharedContext& Shared() {
  static SharedContext shared;
  return shared;
}

// The view chosen (its start state by default): framed, not turned, not
// zoomed.
bool Render(const Model& model, const RenderSettings& s, const std::string& out,
            std::string& error) {
  SharedContext& shared = Shared();
  if (!shared.context || shared.width != s.width || shared.height != s.height) {
    shared.context.reset();
    auto context = std::make_unique<OffscreenContext>();
    if (!context->Create(s.width, s.height, error)) {
      error = "cannot render: " + error;
      return false;
    }
    shared.context = std::move(context);
    shared.width = s.width;
    shared.height = s.height;
  }
  if (s.sequence >= static_cast<int>(model.seqs.sequences.size())) {
    error = "there is no sequence " + std::to_string(s.sequence) + ": the model has " +
            std::to_string(model.seqs.sequences.size());
    return false;
  }
  ViewSettings view;
  view.textured = s.textured;
  NamedViewFrom(s.view, view.named);
  if (view.named == NamedView::kCamera) {
    // The command line has checked that the model has the camera.
    const auto index = static_cast<std::size_t>(s.viewCamera);
    const Camera& c = model.cams.cameras.at(index);
    const std::string fault = CameraFault(c);
    if (!fault.empty()) {
      // The name as the command line shows every text of a file.
      std::string name;
      AppendEscapedText(name, FixedText(c.name.data(), c.name.size()));
      error = "cannot look through camera " + std::to_string(index) + " \"" + name + "\": " + fault;
      return false;
    }
    view.own = ModelCameraAt(model, index, s.sequence, s.frame, s.frame);
  }
  std::array<float, 3> background = kViewBackground;
  if (s.background[0] >= 0)
    for (std::size_t c = 0; c < 3; ++c) background[c] = static_cast<float>(s.background[c]) / 255;
  ModelRenderer renderer(model);
  renderer.Initialize(background, s.transparent ? 0.0f : 1.0f);
  renderer.Resize(s.width, s.height);
  // The billboards face the camera the picture is drawn with.
  const ViewCamera camera = renderer.Camera(view);
  ModelPose pose(model);
  pose.Evaluate(s.sequence, s.frame, s.frame, &camera.billboards);
  renderer.SetPose(&pose);
  ParticleSystem effects(model, s.seed);
  if (s.particles) {
    effects.Simulate(s.sequence, s.frame, &camera.billboards);
    renderer.SetEffects(&effects);
  }
  if (s.textured)
    renderer.SetTextures(
        LoadModelTextures(model, s.modelPath, s.textureFolders, TeamColour(s.team)));
  renderer.Draw(view);
  const Image image = shared.context->ReadImage();
  renderer.ReleaseGl();
  return WritePng(image, out, error);
}

void Release() { Shared().context.reset(); }

constexpr RenderPlugin kPlugin{kRenderPluginVersion, sizeof(RenderSettings), Render, Release};

}  // namespace

}  // namespace quarvel

extern "C" __attribute__((visibility("default"))) const quarvel::RenderPlugin*
quarvel_render_plugin() {
  return &quarvel::kPlugin;
}
