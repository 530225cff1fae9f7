/*
 * Resolves the entries of a model's texture list to one ModelTexture each, in the list's order. A
 * nonzero replaceable id settles an entry at once; otherwise a folder search is followed by a
 * stat, whose device and inode key a table of results kept for one call. The first entry to reach
 * a file probes or decodes it, and the bytes those decodes add up decide whether later files still
 * fit. Both public functions run this one loop and differ in whether it makes pixels.
 */
#include "model_textures.h"

#include <sys/stat.h>

#include <map>
#include <utility>

#include "model.h"
#include "texture_finder.h"
#include "texture_probe.h"
#include "tree/text_format.h"

namespace quarvel {

namespace {

// Built on first use and shared by each TexturePixels made by default or from null, so these have
// one Identity().
const std::shared_ptr<const Image>& NoPixels() {
  static const auto empty = std::make_shared<const Image>();
  return empty;
}

// What one file gave, for every entry naming it.
struct FileResult {
  bool ok = false;
  TextureInfo info;
  std::string error;
  TexturePixels image;
};

enum class Reading { kPixels, kHeaders };

std::vector<ModelTexture> LoadTextures(const Model& model, const std::string& modelPath,
                                       const std::vector<std::string>& textureFolders,
                                       Rgb teamColour, std::uint64_t pixelBudget, Reading reading) {
  TextureFinder finder(textureFolders);
  std::map<std::pair<dev_t, ino_t>, FileResult> files;
  // Never exceeds pixelBudget, because a size is added only once it is known to fit; the
  // subtractions below therefore cannot wrap.
  std::uint64_t pixelBytes = 0;
  const TexturePixels missing =
      reading == Reading::kPixels ? TexturePixels(MissingTextureImage()) : TexturePixels();
  std::vector<ModelTexture> out;
  out.reserve(model.texs.textures.size());
  for (const Texture& t : model.texs.textures) {
    ModelTexture& m = out.emplace_back();
    m.path = FixedText(t.path.data(), Texture::kPathSize);
    m.replaceableId = t.replaceableId;
    // The game fills in a replaceable texture itself, whatever path it has.
    if (t.replaceableId != 0) {
      m.source = ModelTexture::Source::kReplaceable;
      if (reading == Reading::kPixels) {
        m.image = ReplaceableTextureImage(t.replaceableId, teamColour);
      }
      continue;
    }
    TextureSearchLog log;
    const auto found = finder.Find(modelPath, m.path, &log);
    // Set before the search so that the early exits below leave the placeholder in place.
    m.image = missing;
    if (!found && !log.notRegular.empty()) {
      m.source = ModelTexture::Source::kUndecodable;
      m.file = log.notRegular;
      m.problem = "not a regular file";
      continue;
    }
    if (!found) {
      m.source = ModelTexture::Source::kMissing;
      m.problem = m.path.empty() ? "the texture names no file" : log.Describe();
      continue;
    }
    m.file = *found;
    struct stat st {};
    // stat follows symbolic links, so a link and its target get the same key.
    if (::stat(m.file.c_str(), &st) != 0) {
      m.source = ModelTexture::Source::kMissing;
      m.problem = m.file + " went away while it was read";
      continue;
    }
    // An existing key keeps its earlier result, failures included, and `fresh` is then false.
    auto [entry, fresh] = files.try_emplace({st.st_dev, st.st_ino});
    FileResult& r = entry->second;
    if (fresh) {
      r.image = missing;
      if (reading == Reading::kHeaders) {
        r.ok = ProbeTextureFile(m.file, r.info, r.error);
      } else {
        // The headers say what the pixels will take: a file past the budget
        // is not decoded at all.
        TextureInfo declared;
        std::string ignored;
        // A failed probe is not reported here: `need` becomes 0, the first check passes, and the
        // decoder gives its own error.
        const bool probed = ProbeTextureFile(m.file, declared, ignored);
        const std::uint64_t need =
            probed ? ImageBytes(declared.width, declared.height).value_or(0) : 0;
        Image pixels;
        // With a budget of 100 and 60 used, a file needing 50 is refused, yet a later one needing
        // 30 still fits and brings the total to 90.
        if (need > pixelBudget - pixelBytes) {
          r.info = declared;
          r.error = "over the memory budget for one model";
        } else if (!DecodeTextureFile(m.file, pixels, r.info, r.error)) {
          // Remembered: the other entries naming the file get the same.
        } else if (pixels.rgba.size() > pixelBudget - pixelBytes) {
          // Checked again on the real size, which the probe may have failed to give.
          r.error = "over the memory budget for one model";
        } else {
          // Counted before the move below empties `pixels`.
          pixelBytes += pixels.rgba.size();
          r.ok = true;
          r.image = TexturePixels(std::make_shared<const Image>(std::move(pixels)));
        }
      }
    }
    m.info = r.info;
    m.image = r.image;
    if (r.ok) {
      // When only headers are read, this means they were sound, and the image stays empty.
      m.source = ModelTexture::Source::kFile;
    } else {
      m.source = ModelTexture::Source::kUndecodable;
      m.problem = r.error;
    }
  }
  return out;
}

}  // namespace

TexturePixels::TexturePixels() : image_(NoPixels()) {}

// Null is replaced here, so the accessors can dereference without a check.
TexturePixels::TexturePixels(std::shared_ptr<const Image> image)
    : image_(image ? std::move(image) : NoPixels()) {}

TexturePixels::TexturePixels(Image image)
    : image_(std::make_shared<const Image>(std::move(image))) {}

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
                                            Rgb teamColour, std::uint64_t pixelBudget) {
  return LoadTextures(model, modelPath, textureFolders, teamColour, pixelBudget, Reading::kPixels);
}

std::vector<ModelTexture> ProbeModelTextures(const Model& model, const std::string& modelPath,
                                             const std::vector<std::string>& textureFolders) {
  // The colour and the zero budget are placeholders: neither is consulted when reading headers.
  return LoadTextures(model, modelPath, textureFolders, {}, 0, Reading::kHeaders);
}

}  // namespace quarvel
