/*
 * Uploads decoded images as mipmapped texture objects and maps the model's indices to them. Upload
 * releases the earlier set, makes the checker, then fills names_, in which several entries may
 * hold the same object; owned_ lists each shared object once, so that Release deletes none twice.
 */
#include "gl_textures.h"

#include <GL/gl.h>

#include <map>

#ifndef GL_GENERATE_MIPMAP
#define GL_GENERATE_MIPMAP 0x8191
#endif

namespace quarvel {

namespace {

unsigned UploadImage(const Image& image) {
  GLuint name = 0;
  glGenTextures(1, &name);
  glBindTexture(GL_TEXTURE_2D, name);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
  // The mips of the files are not used: many hold the largest only.
  glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, GL_TRUE);
  // The mipmap flag must be set by now: the smaller levels are generated when level 0 is
  // specified.
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, image.width, image.height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
               image.rgba.data());
  glBindTexture(GL_TEXTURE_2D, 0);
  return name;
}

}  // namespace

void GlTextures::Upload(const std::vector<ModelTexture>& textures) {
  Release();
  missing_ = UploadImage(MissingTextureImage());
  names_.reserve(textures.size());
  // Entries sharing their pixels share one texture object.
  std::map<const void*, unsigned> uploaded;
  for (const ModelTexture& t : textures) {
    if (t.image.Empty()) {
      names_.push_back(missing_);
      continue;
    }
    // Pixels A, B, A make two uploads but three entries in names_, the first and third equal.
    auto [it, fresh] = uploaded.try_emplace(t.image.Identity(), 0u);
    if (fresh) {
      it->second = UploadImage(t.image);
      owned_.push_back(it->second);
    }
    names_.push_back(it->second);
  }
}

void GlTextures::Release() {
  for (unsigned name : owned_) glDeleteTextures(1, &name);
  if (missing_) glDeleteTextures(1, &missing_);
  names_.clear();
  owned_.clear();
  missing_ = 0;
}

unsigned GlTextures::Name(int index) const {
  // Before Upload and after Release this gives 0, OpenGL's name for no texture object.
  if (index < 0 || static_cast<std::size_t>(index) >= names_.size()) return missing_;
  return names_[static_cast<std::size_t>(index)];
}

}  // namespace quarvel
