#include "model_textures.h"

#include "model.h"
#include "texture_finder.h"

namespace quarvel {

std::string ModelTexture::Describe() const {
  switch (source) {
    case Source::kFile:
      return file + " (" + info.format + ", " + std::to_string(info.width) + "x" +
             std::to_string(info.height) + ")";
    case Source::kReplaceable:
      return "replaceable " + std::to_string(replaceableId);
    case Source::kMissing:
      return "missing (" + problem + ")";
    case Source::kUndecodable:
      return file + " (cannot be decoded: " + problem + ")";
  }
  return {};
}

std::vector<ModelTexture> LoadModelTextures(const Model& model, const std::string& modelPath,
                                            const std::vector<std::string>& textureFolders,
                                            Rgb teamColour) {
  TextureFinder finder(textureFolders);
  std::vector<ModelTexture> out;
  out.reserve(model.texs.textures.size());
  for (const Texture& t : model.texs.textures) {
    ModelTexture& m = out.emplace_back();
    m.path = t.path.data();
    m.replaceableId = t.replaceableId;
    // The game fills in a replaceable texture itself, whatever path it has.
    if (t.replaceableId != 0) {
      m.source = ModelTexture::Source::kReplaceable;
      m.image = ReplaceableTextureImage(t.replaceableId, teamColour);
      continue;
    }
    TextureSearchLog log;
    const auto found = finder.Find(modelPath, m.path, &log);
    if (!found) {
      m.source = ModelTexture::Source::kMissing;
      m.problem = m.path.empty() ? "the texture names no file" : log.Describe();
      m.image = MissingTextureImage();
      continue;
    }
    m.file = *found;
    std::string error;
    if (DecodeTextureFile(m.file, m.image, m.info, error)) {
      m.source = ModelTexture::Source::kFile;
    } else {
      m.source = ModelTexture::Source::kUndecodable;
      m.problem = error;
      m.image = MissingTextureImage();
    }
  }
  return out;
}

}  // namespace quarvel
