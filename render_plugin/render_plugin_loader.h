// Opens the drawing plugin at the first render, so that a run without one
// maps no OpenGL, EGL or Qt library.
#pragma once

#include <string>
#include <vector>

#include "render_settings.h"

namespace quarvel {

// Where the plugin is looked for, in order: beside the program (the build
// folder) and in ../lib/quarvel from it (where it is installed).
std::vector<std::string> RenderPluginPlaces(const std::string& programFolder);

// The plugin's table, opened once for the whole run; null with the reason.
const RenderPlugin* OpenRenderPlugin(std::string& error);

}  // namespace quarvel
