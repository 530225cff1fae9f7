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
#include "texture_image.h"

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

// The view at its start state: framed, not turned, not zoomed.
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
  ModelRenderer renderer(model);
  renderer.Initialize(kViewBackground);
  renderer.Resize(s.width, s.height);
  ViewSettings view;
  view.textured = s.textured;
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
  if (s.textured) renderer.SetTextures(LoadModelTextures(model, s.modelPath, s.textureFolders));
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
