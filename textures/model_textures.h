// The textures of one model, each found beside the model (or in the folders
// the user chose), decoded, or stood in for by a placeholder: what the
// textured view draws and the texture window lists.
//
// A model can name one file many times: each distinct file (device and
// inode) is read and decoded once, its pixels shared by every entry naming
// it, and a file that failed is not tried again. The decoded pixels of one
// model together stay within a budget; a texture past it shows the
// placeholder.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "texture_decode.h"
#include "texture_image.h"
#include "texture_placeholders.h"

namespace quarvel {

class Model;

// The pixels of a texture, shared by every entry that shows the same ones;
// read as an Image. Never null: empty by default.
class TexturePixels {
 public:
  TexturePixels();
  explicit TexturePixels(std::shared_ptr<const Image> image);
  TexturePixels(Image image);  // NOLINT: an image is its own pixels

  const Image& get() const { return *image_; }
  operator const Image&() const { return *image_; }  // NOLINT
  const Image* operator->() const { return image_.get(); }
  bool Empty() const { return image_->Empty(); }
  // Entries with the same identity hold the very same pixels.
  const void* Identity() const { return image_.get(); }

 private:
  std::shared_ptr<const Image> image_;
};

// Decoded pixels one model may hold at most, all its textures together.
inline constexpr std::uint64_t kModelTextureBudget = 1ull << 30;

struct ModelTexture {
  enum class Source {
    kFile,         // decoded from `file`
    kReplaceable,  // a colour the game fills in (team colour, glow, ...)
    kMissing,      // no file found: the checker
    kUndecodable,  // found but not read (not a regular file, damaged, over the budget): the checker
  };

  std::string path;  // as the model names it
  int replaceableId = 0;
  Source source = Source::kMissing;
  std::string file;     // where it was found
  std::string problem;  // why it shows a placeholder: not found where, or not decoded why
  TextureInfo info;     // of the file, when decoded (or its headers read)
  TexturePixels image;  // what is drawn: the pixels, or the placeholder

  // One line for lists: the file and its format and size, "replaceable N",
  // or "missing" and why.
  std::string Describe() const;
};

// Every texture of the model's TEXS chunk, in order. `modelPath` empty: only
// the chosen folders are searched. `pixelBudget`: the bytes of decoded
// pixels the model's files may take together.
std::vector<ModelTexture> LoadModelTextures(const Model& model, const std::string& modelPath,
                                            const std::vector<std::string>& textureFolders,
                                            Rgb teamColour = PlayerColour(0),
                                            std::uint64_t pixelBudget = kModelTextureBudget);

// The same list from the files' headers alone: where each texture is, its
// format and size, or why it cannot be read; no pixels (`image` is empty).
// A file whose headers are sound can still fail to decode.
std::vector<ModelTexture> ProbeModelTextures(const Model& model, const std::string& modelPath,
                                             const std::vector<std::string>& textureFolders);

}  // namespace quarvel
