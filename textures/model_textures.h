// The textures of one model, each found beside the model (or in the folders
// the user chose), decoded, or stood in for by a placeholder: what the
// textured view draws and the texture window lists.
#pragma once

#include <string>
#include <vector>

#include "texture_decode.h"
#include "texture_image.h"
#include "texture_placeholders.h"

namespace quarvel {

class Model;

struct ModelTexture {
  enum class Source {
    kFile,         // decoded from `file`
    kReplaceable,  // a colour the game fills in (team colour, glow, ...)
    kMissing,      // no file found: the checker
    kUndecodable,  // found but not read: the checker
  };

  std::string path;  // as the model names it
  int replaceableId = 0;
  Source source = Source::kMissing;
  std::string file;     // where it was found
  std::string problem;  // why it shows a placeholder: not found where, or not decoded why
  TextureInfo info;     // of the file, when decoded
  Image image;          // what is drawn: the pixels, or the placeholder

  // One line for lists: the file and its format and size, "replaceable N",
  // or "missing" and why.
  std::string Describe() const;
};

// Every texture of the model's TEXS chunk, in order. `modelPath` empty: only
// the chosen folders are searched.
std::vector<ModelTexture> LoadModelTextures(const Model& model, const std::string& modelPath,
                                            const std::vector<std::string>& textureFolders,
                                            Rgb teamColour = PlayerColour(0));

}  // namespace quarvel
