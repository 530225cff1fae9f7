#include "texture_finder.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <system_error>

#include "base/ascii.h"
#include "texture_format_table.h"
#include "tree/text_format.h"

namespace quarvel {

namespace fs = std::filesystem;

namespace {

bool IsDrive(std::string_view c) { return c.size() == 2 && c[1] == ':' && IsAsciiLetter(c[0]); }

// The extensions tried in place of the one a texture names, in order.
const std::vector<std::string_view>& ExtensionsToTry() {
  static const std::vector<std::string_view> extensions = TextureExtensions();
  return extensions;
}

// The extension of a file name with its dot ("" when there is none).
std::string_view Extension(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  return dot == std::string_view::npos || dot == 0 ? std::string_view{} : name.substr(dot);
}

std::string Join(const std::string& folder, const std::string& name) {
  if (!folder.empty() && folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

// An absolute, lexically normal folder path without a trailing separator.
std::string FolderPath(const fs::path& p) {
  std::error_code ec;
  fs::path abs = fs::absolute(p, ec);
  if (ec) abs = p;
  abs = abs.lexically_normal();
  if (!abs.has_filename() && abs.has_relative_path()) abs = abs.parent_path();
  return abs.string();
}

// The folder of a model file, absolute and lexically normal.
std::string ModelFolder(const std::string& modelPath) {
  return fs::path(FolderPath(fs::path(modelPath))).parent_path().string();
}

// A path with every symlink resolved, and what it is.
struct RealPath {
  std::string path;
  std::pair<dev_t, ino_t> id;
  mode_t mode = 0;
};

std::optional<RealPath> Resolve(const std::string& path) {
  std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
  if (!real) return std::nullopt;
  struct stat st {};
  if (::stat(real.get(), &st) != 0) return std::nullopt;
  return RealPath{real.get(), {st.st_dev, st.st_ino}, st.st_mode};
}

// Whether `real` is `base` or lies below it (both resolved).
bool Inside(const std::string& real, const std::string& base) {
  if (base == "/") return true;
  return real.size() >= base.size() && real.compare(0, base.size(), base) == 0 &&
         (real.size() == base.size() || real[base.size()] == '/');
}

// The file name with each other known extension in place of its own.
std::vector<std::string> NamesToTry(const std::string& name) {
  std::vector<std::string> names{name};
  const std::string_view ext = Extension(name);
  const std::string stem = name.substr(0, name.size() - ext.size());
  for (std::string_view other : ExtensionsToTry()) {
    if (!EqualsIgnoringAsciiCase(other, ext)) names.push_back(stem + std::string(other));
  }
  return names;
}

}  // namespace

std::vector<std::string> TexturePathComponents(std::string_view texturePath) {
  texturePath = FixedText(texturePath.data(), texturePath.size());
  std::vector<std::string> components;
  std::size_t start = 0;
  bool first = true;
  while (start <= texturePath.size()) {
    std::size_t end = texturePath.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = texturePath.size();
    const std::string_view c = texturePath.substr(start, end - start);
    if (!c.empty() && c != "." && c != ".." && !(first && IsDrive(c))) {
      components.emplace_back(c);
    }
    first = false;
    start = end + 1;
  }
  return components;
}

bool IsMapRootName(std::string_view folderName) {
  const std::string lower = AsciiLower(Extension(folderName));
  return lower == ".w3x" || lower == ".w3m";
}

bool IsMapRootFile(std::string_view fileName) {
  const std::string lower = AsciiLower(fileName);
  return lower == "war3map.j" || lower == "war3map.lua" || lower == "war3map.w3i" ||
         lower == "war3map.w3e";
}

std::string TextureSearchLog::Describe() const {
  if (relativePath.empty()) return "the texture path names no file";
  std::string text = relativePath + " (also as";
  const std::string_view named = Extension(relativePath);
  bool firstExt = true;
  for (std::string_view ext : ExtensionsToTry()) {
    if (EqualsIgnoringAsciiCase(ext, named)) continue;
    text += firstExt ? " " : ", ";
    text += ext;
    firstExt = false;
  }
  text += ") is in none of: ";
  for (std::size_t i = 0; i < folders.size(); ++i) {
    if (i) text += ", ";
    text += folders[i];
  }
  return text;
}

TextureFinder::TextureFinder(std::vector<std::string> textureFolders)
    : textureFolders_(std::move(textureFolders)) {
  if (const char* home = std::getenv("HOME")) home_ = home;
}

const std::vector<TextureFinder::Entry>& TextureFinder::Listing(const std::string& realFolder,
                                                                FolderId id) {
  auto it = listings_.find(id);
  if (it != listings_.end()) return it->second;
  ++listingsRead_;
  std::vector<Entry> entries;
  std::error_code ec;
  // A folder that cannot be read lists nothing.
  for (fs::directory_iterator d(realFolder, fs::directory_options::skip_permission_denied, ec), end;
       !ec && d != end; d.increment(ec)) {
    std::string name = d->path().filename().string();
    entries.push_back({AsciiLower(name), std::move(name)});
  }
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    return a.lower != b.lower ? a.lower < b.lower : a.name < b.name;
  });
  return listings_.emplace(id, std::move(entries)).first->second;
}

bool TextureFinder::IsMapRoot(const std::string& realFolder) {
  if (IsMapRootName(fs::path(realFolder).filename().string())) return true;
  const auto real = Resolve(realFolder);
  if (!real || !S_ISDIR(real->mode)) return false;
  for (const Entry& e : Listing(real->path, real->id)) {
    if (IsMapRootFile(e.lower)) return true;
    // The folder the game's editor puts a map's imported files in: its
    // parent is the map, even when the map's own files were not kept
    // beside it (a map's imports shared on their own).
    if (e.lower == "war3mapimported") {
      const auto imported = Resolve(real->path + "/" + e.name);
      if (imported && S_ISDIR(imported->mode)) return true;
    }
  }
  return false;
}

std::vector<std::string> TextureFinder::SearchFolders(const std::string& modelPath) {
  auto cached = searchFolders_.find(modelPath);
  if (cached != searchFolders_.end()) return cached->second;
  std::vector<std::string> folders;
  auto add = [&](const std::string& f) {
    if (std::find(folders.begin(), folders.end(), f) == folders.end()) folders.push_back(f);
  };
  // The model's folder as it is on disk, and those above it up to the map
  // root; the file system's root never, as from there a path made relative
  // would name any file on the machine.
  const auto dir = modelPath.empty() ? std::nullopt : Resolve(ModelFolder(modelPath));
  if (dir && S_ISDIR(dir->mode) && dir->path != "/") {
    const auto home = home_.empty() ? std::nullopt : Resolve(home_);
    std::vector<std::string> chain{dir->path};
    bool rooted = false;
    for (;;) {
      const std::string& at = chain.back();
      if (IsMapRoot(at)) {
        rooted = true;
        break;
      }
      if (home && at == home->path) break;
      const std::string parent = fs::path(at).parent_path().string();
      if (parent.empty() || parent == "/" || parent == at) break;
      chain.push_back(parent);
    }
    if (!rooted) chain.resize(1);
    for (const std::string& f : chain) add(f);
  }
  for (const std::string& f : textureFolders_) {
    if (const auto real = Resolve(FolderPath(fs::path(f))); real && S_ISDIR(real->mode)) {
      add(real->path);
    }
  }
  searchFolders_.emplace(modelPath, folders);
  return folders;
}

// One search from one base folder for one spelling of the path: every real
// folder is entered at most once for each component, and nothing outside
// the base counts.
struct TextureFinder::Search {
  std::string base;
  const std::vector<std::string>& components;
  std::set<std::tuple<dev_t, ino_t, std::size_t>> entered;
  std::string notRegular;
};

std::optional<std::string> TextureFinder::FindIn(Search& search, const std::string& realFolder,
                                                 FolderId id, std::size_t next) {
  const std::vector<std::string>& components = search.components;
  const std::string& wanted = components[next];
  const std::string lower = AsciiLower(wanted);
  const bool last = next + 1 == components.size();
  std::vector<std::string> matches;
  {
    const std::vector<Entry>& entries = Listing(realFolder, id);
    const auto range =
        std::equal_range(entries.begin(), entries.end(), Entry{lower, {}},
                         [](const Entry& a, const Entry& b) { return a.lower < b.lower; });
    for (auto e = range.first; e != range.second; ++e) matches.push_back(e->name);
  }
  // The name as written first, then its other spellings in order.
  std::stable_partition(matches.begin(), matches.end(),
                        [&](const std::string& m) { return m == wanted; });
  for (const std::string& name : matches) {
    // The folder is real already: only this entry's own links resolve.
    const auto real = Resolve(Join(realFolder, name));
    if (!real || !Inside(real->path, search.base)) continue;
    if (last) {
      if (S_ISREG(real->mode)) return real->path;
      if (search.notRegular.empty()) search.notRegular = real->path;
    } else if (S_ISDIR(real->mode) &&
               search.entered.emplace(real->id.first, real->id.second, next + 1).second) {
      if (auto found = FindIn(search, real->path, real->id, next + 1)) return found;
    }
  }
  return std::nullopt;
}

std::optional<std::string> TextureFinder::Find(const std::string& modelPath,
                                               std::string_view texturePath,
                                               TextureSearchLog* log) {
  std::vector<std::string> components = TexturePathComponents(texturePath);
  const std::vector<std::string> folders = SearchFolders(modelPath);
  if (log) {
    log->relativePath.clear();
    for (std::size_t i = 0; i < components.size(); ++i) {
      log->relativePath += (i ? "/" : "") + components[i];
    }
    log->folders = folders;
    log->notRegular.clear();
  }
  if (components.empty()) return std::nullopt;

  std::string notRegular;
  for (const std::string& name : NamesToTry(components.back())) {
    components.back() = name;
    for (const std::string& folder : folders) {
      const auto real = Resolve(folder);
      if (!real || !S_ISDIR(real->mode)) continue;
      Search search{real->path, components, {}, {}};
      search.entered.emplace(real->id.first, real->id.second, 0);
      if (auto found = FindIn(search, real->path, real->id, 0)) return found;
      if (notRegular.empty()) notRegular = std::move(search.notRegular);
    }
  }
  if (log) log->notRegular = notRegular;
  return std::nullopt;
}

std::optional<std::string> FindTextureFile(const std::string& modelPath,
                                           std::string_view texturePath,
                                           const std::vector<std::string>& textureFolders,
                                           TextureSearchLog* log) {
  TextureFinder finder(textureFolders);
  return finder.Find(modelPath, texturePath, log);
}

}  // namespace quarvel
