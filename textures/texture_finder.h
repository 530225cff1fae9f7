// Finding the file of a texture a model names. The path (from the model's
// TEXS chunk) is relative to the game's or the map's root, written with
// backslashes in any letter case; the files on disk have a case of their
// own. It is looked for with every component matched case-insensitively,
// in the model's folder and each folder above it short of the file
// system's root (a map keeps war3mapImported/ models beside textures named
// from the map's root), then in the texture folders the user chose. When
// the named file is in none of them, the same path with each other known
// extension is looked for the same way (Reforged models name .tif files
// shipped as .dds).
//
// The path comes from a downloaded file: it can only name files inside the
// folders searched. Empty, "." and ".." components and a leading drive
// ("C:") are dropped, and an absolute path counts as relative (which is why
// the file system's root itself is not searched).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace quarvel {

// The extensions tried in place of the one a texture names, in order.
inline constexpr std::string_view kTextureExtensions[] = {".blp", ".dds", ".tga", ".tif", ".png"};

// Where a search looked: enough to tell the user why nothing was found.
struct TextureSearchLog {
  std::string relativePath;          // the texture path as looked for ("a/b.blp"), or empty
  std::vector<std::string> folders;  // every folder searched, in order
  // "textures/a.blp (also as .dds, .tga, .tif, .png) is in none of: /m/x, /m, /"
  std::string Describe() const;
};

// The path components the finder looks for, in order; none for a path that
// names nothing. Reads up to the first zero byte.
std::vector<std::string> TexturePathComponents(std::string_view texturePath);

// One search session, e.g. for all the textures of one model: each folder
// is listed once however many textures are looked for in it.
class TextureFinder {
 public:
  explicit TextureFinder(std::vector<std::string> textureFolders = {});

  // The path of the file found (the model's folder or a texture folder
  // joined with the names as they are on disk), or nothing; `log`, when
  // given, says where it looked.
  std::optional<std::string> Find(const std::string& modelPath, std::string_view texturePath,
                                  TextureSearchLog* log = nullptr);

  // Folders listed so far (for tests of the caching).
  std::size_t ListingsRead() const { return listingsRead_; }

 private:
  struct Entry {
    std::string lower;  // ASCII letters folded to lower case
    std::string name;   // as on disk
  };
  const std::vector<Entry>& Listing(const std::string& folder);
  std::optional<std::string> FindIn(const std::string& folder,
                                    const std::vector<std::string>& components, std::size_t next);

  std::vector<std::string> textureFolders_;
  std::unordered_map<std::string, std::vector<Entry>> listings_;
  std::size_t listingsRead_ = 0;
};

// One search with its own session.
std::optional<std::string> FindTextureFile(const std::string& modelPath,
                                           std::string_view texturePath,
                                           const std::vector<std::string>& textureFolders,
                                           TextureSearchLog* log = nullptr);

}  // namespace quarvel
