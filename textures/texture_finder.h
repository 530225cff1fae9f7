// Finding the file of a texture a model names. The path (from the model's
// TEXS chunk) is relative to the game's or the map's root, written with
// backslashes in any letter case; the files on disk have a case of their
// own. It is looked for with every component matched case-insensitively,
// from each of these folders downward:
//   - the model's folder, and each folder above it up to and including the
//     nearest map root (a folder holding war3map.j, war3map.lua,
//     war3map.w3i or war3map.w3e or a war3mapImported folder, or a folder
//     named *.w3x or *.w3m): a map
//     keeps war3mapImported/ models beside textures named from its root;
//     with no map root above, the model's folder alone. The walk never goes
//     above the user's home folder, nor reaches the file system's root;
//   - then the texture folders the user chose.
// When the named file is in none of them, the same path with each other
// known extension (those of the format table, in its order) is looked for
// the same way (Reforged models name .tif files shipped as .dds).
//
// The path and the folders come from a downloaded map, which can hold
// symlinks: a file is found only when, with every symlink resolved, it lies
// inside the folder it was looked for from, and only a regular file is
// found. Empty, "." and ".." components and a leading drive ("C:") are
// dropped, and an absolute path counts as relative. Each real folder
// (device and inode) is listed once per finder and entered once per
// component, so symlink loops cost nothing.
#pragma once

#include <sys/types.h>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

namespace quarvel {

// Where a search looked: enough to tell the user why nothing was found.
struct TextureSearchLog {
  std::string relativePath;          // the texture path as looked for ("a/b.blp"), or empty
  std::vector<std::string> folders;  // every folder searched, in order, symlinks resolved
  // When nothing was found: the first entry of the right name that is no
  // regular file (a folder, FIFO, device or socket), or empty.
  std::string notRegular;
  // "textures/a.blp (also as .dds, .tga, .tif, .png) is in none of: /m/x, /m"
  std::string Describe() const;
};

// The path components the finder looks for, in order; none for a path that
// names nothing. Reads up to the first zero byte.
std::vector<std::string> TexturePathComponents(std::string_view texturePath);

// Whether a folder's name or its files mark it as a map's root folder.
bool IsMapRootName(std::string_view folderName);
bool IsMapRootFile(std::string_view fileName);

// One search session, e.g. for all the textures of one model: each folder
// is listed once however many textures are looked for in it.
class TextureFinder {
 public:
  // The home folder is $HOME's.
  explicit TextureFinder(std::vector<std::string> textureFolders = {});

  // The folder above which a model's folder is never searched; empty: none.
  void SetHomeFolder(std::string home) { home_ = std::move(home); }

  // The real path of the regular file found, or nothing; `log`, when given,
  // says where it looked.
  std::optional<std::string> Find(const std::string& modelPath, std::string_view texturePath,
                                  TextureSearchLog* log = nullptr);

  // The folders searched for a model's textures, in order, symlinks
  // resolved. `modelPath` empty: the chosen folders only.
  std::vector<std::string> SearchFolders(const std::string& modelPath);

  // Folders listed so far (for tests of the caching).
  std::size_t ListingsRead() const { return listingsRead_; }

 private:
  struct Entry {
    std::string lower;  // ASCII letters folded to lower case
    std::string name;   // as on disk
  };
  using FolderId = std::pair<dev_t, ino_t>;
  const std::vector<Entry>& Listing(const std::string& realFolder, FolderId id);
  bool IsMapRoot(const std::string& realFolder);
  struct Search;
  std::optional<std::string> FindIn(Search& search, const std::string& realFolder, FolderId id,
                                    std::size_t next);

  std::vector<std::string> textureFolders_;
  std::string home_;
  std::map<FolderId, std::vector<Entry>> listings_;
  std::unordered_map<std::string, std::vector<std::string>> searchFolders_;
  std::size_t listingsRead_ = 0;
};

// One search with its own session.
std::optional<std::string> FindTextureFile(const std::string& modelPath,
                                           std::string_view texturePath,
                                           const std::vector<std::string>& textureFolders,
                                           TextureSearchLog* log = nullptr);

}  // namespace quarvel
