// An OpenGL context without a window or a display, for drawing into an
// image: Mesa's EGL "surfaceless" platform, a compatibility-profile context
// (so the fixed-function calls of OpenGL 1.1 work) and a framebuffer object
// of the size asked.
#pragma once

#include <string>

#include "texture_image.h"

namespace quarvel {

class OffscreenContext {
 public:
  OffscreenContext() = default;
  OffscreenContext(const OffscreenContext&) = delete;
  OffscreenContext& operator=(const OffscreenContext&) = delete;
  ~OffscreenContext();

  // Makes the context current with a width x height framebuffer to draw in;
  // false, with the reason, when the system offers no such context.
  bool Create(int width, int height, std::string& error);
  // The framebuffer's pixels, rows from top to bottom.
  Image ReadImage() const;

 private:
  void* display_ = nullptr;
  void* context_ = nullptr;
  unsigned framebuffer_ = 0;
  unsigned renderbuffers_[2] = {0, 0};
  int width_ = 0;
  int height_ = 0;
};

}  // namespace quarvel
