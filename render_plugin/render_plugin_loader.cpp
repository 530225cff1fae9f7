/*
 * Finds the drawing plugin's file, loads it with dlopen and gives out its table of functions. The
 * search starts from the program's own folder and stops at the first place that has the file. The
 * table's version and settings size must match before it is handed on. OpenRenderPlugin keeps the
 * outcome, good or bad, for the rest of the run.
 */
#include "render_plugin_loader.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

namespace quarvel {

namespace {

// The folder of the running program, through the link the kernel keeps:
// the same wherever it was started from.
bool ProgramFolder(std::string& folder, std::string& error) {
  char path[PATH_MAX];
  // readlink writes no closing zero, so the length must come from n.
  const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) {
    error = std::string("cannot find the program's own folder: ") + std::strerror(errno);
    return false;
  }
  folder.assign(path, static_cast<std::size_t>(n));
  // "/opt/q/bin/quarvel" becomes "/opt/q/bin"; without a slash nothing is left.
  folder.erase(folder.rfind('/') == std::string::npos ? 0 : folder.rfind('/'));
  return true;
}

const RenderPlugin* Open(std::string& error) {
  std::string folder;
  if (!ProgramFolder(folder, error)) return nullptr;
  const std::vector<std::string> places = RenderPluginPlaces(folder);
  for (const std::string& path : places) {
    // Only a file that access cannot find moves the search on: one that is there but does not load
    // or match ends it with its own reason.
    if (::access(path.c_str(), F_OK) != 0) continue;
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
      const char* why = ::dlerror();
      error = "cannot open the drawing plugin " + path + ": " + (why ? why : "unknown error");
      return nullptr;
    }
    using Entry = const RenderPlugin* (*)();
    const auto entry = reinterpret_cast<Entry>(::dlsym(handle, kRenderPluginEntry));
    const RenderPlugin* plugin = entry ? entry() : nullptr;
    if (!plugin || plugin->version != kRenderPluginVersion ||
        plugin->settingsSize != sizeof(RenderSettings) || !plugin->render || !plugin->release) {
      error = "the drawing plugin " + path + " is not the one this program was built with";
      return nullptr;
    }
    // Kept open to the end: the drivers it loaded run their own clean-up at exit.
    return plugin;
  }
  error = std::string("the drawing plugin ") + kRenderPluginFile +
          " is not installed (looked for " + places[0] + " and " + places[1] + ")";
  return nullptr;
}

}  // namespace

std::vector<std::string> RenderPluginPlaces(const std::string& programFolder) {
  return {programFolder + "/" + kRenderPluginFile,
          programFolder + "/../lib/quarvel/" + kRenderPluginFile};
}

const RenderPlugin* OpenRenderPlugin(std::string& error) {
  static std::string firstError;
  // The static initialiser runs Open once, so after a failure later calls repeat the first reason
  // without trying again.
  static const RenderPlugin* const plugin = Open(firstError);
  if (!plugin) error = firstError;
  return plugin;
}

}  // namespace quarvel
