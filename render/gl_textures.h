// The model's textures as OpenGL texture objects of the current context,
// with mipmaps and bilinear filtering; the checker for any index the model
// names that has none.
#pragma once

#include <vector>

#include "model_textures.h"

namespace quarvel {

class GlTextures {
 public:
  // With the context current. Replaces what was uploaded before.
  void Upload(const std::vector<ModelTexture>& textures);
  // Deletes the texture objects; with the context current.
  void Release();
  // The texture object for a TEXS index; the checker for one out of range.
  unsigned Name(int index) const;
  bool Empty() const { return missing_ == 0; }

 private:
  std::vector<unsigned> names_;  // by TEXS index
  std::vector<unsigned> owned_;  // each uploaded once
  unsigned missing_ = 0;
};

}  // namespace quarvel
