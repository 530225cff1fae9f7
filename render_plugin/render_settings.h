// What the command line's `render` draws and how: the options given before
// it, handed whole to the drawing plugin. An option the render takes is a
// field here and a line where the plugin reads it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace quarvel {

class Model;

struct RenderSettings {
  int width = 640;
  int height = 480;
  bool textured = true;
  int sequence = -1;  // the bind pose
  std::int32_t frame = 0;
  std::string view = "start";  // a name of `view`; "camera" with viewCamera
  int viewCamera = 0;
  int team = 0;                               // player colour of team colour and glow
  std::array<int, 3> background{-1, -1, -1};  // 0 to 255; -1: the view's own
  bool transparent = false;                   // nothing behind the model
  bool particles = true;                      // the effects are drawn
  std::uint32_t seed = 1;                   // of particle emission
  std::string modelPath;                    // textures are found beside it
  std::vector<std::string> textureFolders;  // and in these
};

// The plugin's one entry point, `quarvel_render_plugin`, gives this table.
// The plugin and the program are built together from one tree; the version
// and the size of the settings refuse a plugin of another build.
struct RenderPlugin {
  int version;
  std::size_t settingsSize;
  // Draws the model into the PNG file `out`; false with the reason.
  bool (*render)(const Model& model, const RenderSettings& settings, const std::string& out,
                 std::string& error);
  // Frees what the renders kept between them (the drawing context), before
  // the program ends.
  void (*release)();
};

constexpr int kRenderPluginVersion = 2;
constexpr char kRenderPluginEntry[] = "quarvel_render_plugin";
constexpr char kRenderPluginFile[] = "quarvel-render.so";

}  // namespace quarvel
