/*
 * Makes an OpenGL context without window or surface, which draws into a framebuffer object of its
 * own, and reads the picture back. Create works from the shared display to the context to the
 * framebuffer and stores each handle as soon as it has it, so the destructor can release what a
 * failed Create leaves. ReadImage follows a successful Create and the drawing, with the context
 * still current.
 */
#include "offscreen_context.h"

// Must stand before the OpenGL headers: it makes glext.h declare the framebuffer functions used
// below.
#define GL_GLEXT_PROTOTYPES 1
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstring>

namespace quarvel {

namespace {

// eglGetError resets the error as it returns it, so this has to follow the failed call with no
// other EGL call between. Even eight hex digits fit the buffer: 2 + 8 + 1 = 11 of 16 characters.
std::string EglError(const char* what) {
  char code[16];
  std::snprintf(code, sizeof code, "0x%04X", static_cast<unsigned>(eglGetError()));
  return std::string(what) + " (EGL error " + code + ")";
}

// The display of the process, made once and kept: terminating it unloads
// Mesa's driver with memory it never gives back, and a later context would
// load it again.
EGLDisplay SharedDisplay(std::string& error) {
  // The initialiser runs once for the process, and a failure is kept as well: later calls do not
  // try again.
  static EGLDisplay display = [] {
    // An extension function, hence the lookup at run time. A pointer alone does not prove that the
    // platform is supported, so the display is tested too.
    auto getDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
        eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (!getDisplay) return EGL_NO_DISPLAY;
    EGLDisplay d = getDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (d == EGL_NO_DISPLAY || !eglInitialize(d, nullptr, nullptr)) return EGL_NO_DISPLAY;
    return d;
  }();
  if (display == EGL_NO_DISPLAY) error = EglError("no display without a window system");
  return display;
}

}  // namespace

OffscreenContext::~OffscreenContext() {
  // Create stores the display before it makes anything else, so without one there is nothing to
  // release.
  if (!display_) return;
  auto display = static_cast<EGLDisplay>(display_);
  if (context_) {
    // The framebuffer belongs to the context: released while it is current.
    if (eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE,
                       static_cast<EGLContext>(context_))) {
      if (framebuffer_) glDeleteFramebuffers(1, &framebuffer_);
      if (renderbuffers_[0]) glDeleteRenderbuffers(2, renderbuffers_);
    }
    // A context that is still current would be destroyed only once it is no longer so.
    eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(display, static_cast<EGLContext>(context_));
  }
  // Drops what EGL keeps for this thread; the shared display stays initialised for the next
  // context.
  eglReleaseThread();
}

bool OffscreenContext::Create(int width, int height, std::string& error) {
  if (width <= 0 || height <= 0 || width > 16384 || height > 16384) {
    error = "the size must be from 1x1 to 16384x16384";
    return false;
  }
  EGLDisplay display = SharedDisplay(error);
  if (display == EGL_NO_DISPLAY) return false;
  display_ = display;
  // The choice holds for the calling thread and starts as OpenGL ES, so it must come before
  // eglCreateContext.
  if (!eglBindAPI(EGL_OPENGL_API)) {
    error = EglError("EGL offers no desktop OpenGL");
    return false;
  }
  // No surface is drawn to, so no configuration is needed where the display
  // allows that; otherwise any that renders OpenGL.
  EGLConfig config = nullptr;
  const char* extensions = eglQueryString(display, EGL_EXTENSIONS);
  if (!extensions || !std::strstr(extensions, "EGL_KHR_no_config_context")) {
    const EGLint wanted[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_NONE};
    EGLint found = 0;
    // The call can succeed and still match nothing, hence the check of the count.
    if (!eglChooseConfig(display, wanted, &config, 1, &found) || found < 1) {
      error = EglError("no OpenGL configuration without a window system");
      return false;
    }
  }
  // The renderer uses glBegin, the matrix stacks and fixed lighting, which a core profile does not
  // have.
  const EGLint attributes[] = {EGL_CONTEXT_OPENGL_PROFILE_MASK,
                               EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT, EGL_NONE};
  EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, attributes);
  if (context == EGL_NO_CONTEXT) {
    error = EglError("no OpenGL context without a window system");
    return false;
  }
  context_ = context;
  if (!eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context)) {
    error = EglError("the OpenGL context cannot be used without a surface");
    return false;
  }
  glGenFramebuffers(1, &framebuffer_);
  // Stays bound on return, so that drawing and glReadPixels use it: without a surface the context
  // has no default framebuffer.
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
  glGenRenderbuffers(2, renderbuffers_);
  glBindRenderbuffer(GL_RENDERBUFFER, renderbuffers_[0]);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER,
                            renderbuffers_[0]);
  glBindRenderbuffer(GL_RENDERBUFFER, renderbuffers_[1]);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width, height);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                            renderbuffers_[1]);
  if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
    error = "the OpenGL framebuffer of " + std::to_string(width) + "x" + std::to_string(height) +
            " cannot be made";
    return false;
  }
  width_ = width;
  height_ = height;
  return true;
}

Image OffscreenContext::ReadImage() const {
  Image image;
  std::string error;
  // On failure the caller gets the image as AllocateImage left it, and the error text is dropped.
  if (!AllocateImage(static_cast<std::uint64_t>(width_), static_cast<std::uint64_t>(height_), image,
                     error))
    return image;
  glFinish();
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, image.rgba.data());
  // OpenGL counts rows from the bottom.
  const std::size_t row = static_cast<std::size_t>(width_) * 4;
  std::vector<std::uint8_t> swap(row);
  // Swaps rows from the outside inwards. A height of 5 swaps 0 with 4 and 1 with 3, and row 2
  // stays where it is.
  for (int y = 0; y < height_ / 2; ++y) {
    std::uint8_t* a = image.rgba.data() + static_cast<std::size_t>(y) * row;
    std::uint8_t* b = image.rgba.data() + static_cast<std::size_t>(height_ - 1 - y) * row;
    std::memcpy(swap.data(), a, row);
    std::memcpy(a, b, row);
    std::memcpy(b, swap.data(), row);
  }
  return image;
}

}  // namespace quarvel
