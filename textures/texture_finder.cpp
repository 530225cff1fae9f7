#include "texture_finder.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace quarvel {

namespace fs = std::filesystem;

namespace {

// ASCII only: the game's paths are ASCII, and other bytes are compared as
// they are.
std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool IsDrive(std::string_view c) {
  return c.size() == 2 && c[1] == ':' &&
         ((c[0] >= 'a' && c[0] <= 'z') || (c[0] >= 'A' && c[0] <= 'Z'));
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

// The file name with each other known extension in place of its own.
std::vector<std::string> NamesToTry(const std::string& name) {
  std::vector<std::string> names{name};
  const std::string_view ext = Extension(name);
  const std::string stem = name.substr(0, name.size() - ext.size());
  const std::string lowerExt = Lower(ext);
  for (std::string_view other : kTextureExtensions) {
    if (other != lowerExt) names.push_back(stem + std::string(other));
  }
  return names;
}

}  // namespace

std::vector<std::string> TexturePathComponents(std::string_view texturePath) {
  texturePath = texturePath.substr(0, texturePath.find('\0'));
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

std::string TextureSearchLog::Describe() const {
  if (relativePath.empty()) return "the texture path names no file";
  std::string text = relativePath + " (also as";
  const std::string lowerExt = Lower(Extension(relativePath));
  bool firstExt = true;
  for (std::string_view ext : kTextureExtensions) {
    if (ext == lowerExt) continue;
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
    : textureFolders_(std::move(textureFolders)) {}

const std::vector<TextureFinder::Entry>& TextureFinder::Listing(const std::string& folder) {
  auto it = listings_.find(folder);
  if (it != listings_.end()) return it->second;
  ++listingsRead_;
  std::vector<Entry> entries;
  std::error_code ec;
  // A folder that cannot be read lists nothing.
  for (fs::directory_iterator d(folder, fs::directory_options::skip_permission_denied, ec), end;
       !ec && d != end; d.increment(ec)) {
    std::string name = d->path().filename().string();
    entries.push_back({Lower(name), std::move(name)});
  }
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    return a.lower != b.lower ? a.lower < b.lower : a.name < b.name;
  });
  return listings_.emplace(folder, std::move(entries)).first->second;
}

std::optional<std::string> TextureFinder::FindIn(const std::string& folder,
                                                 const std::vector<std::string>& components,
                                                 std::size_t next) {
  const std::string& wanted = components[next];
  const std::string lower = Lower(wanted);
  const bool last = next + 1 == components.size();
  std::vector<std::string> matches;
  {
    const std::vector<Entry>& entries = Listing(folder);
    const auto range =
        std::equal_range(entries.begin(), entries.end(), Entry{lower, {}},
                         [](const Entry& a, const Entry& b) { return a.lower < b.lower; });
    for (auto e = range.first; e != range.second; ++e) matches.push_back(e->name);
  }
  // The name as written first, then its other spellings in order.
  std::stable_partition(matches.begin(), matches.end(),
                        [&](const std::string& m) { return m == wanted; });
  for (const std::string& name : matches) {
    const std::string path = Join(folder, name);
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    if (ec) continue;
    if (last) {
      if (fs::is_regular_file(status)) return path;
    } else if (fs::is_directory(status)) {
      if (auto found = FindIn(path, components, next + 1)) return found;
    }
  }
  return std::nullopt;
}

std::optional<std::string> TextureFinder::Find(const std::string& modelPath,
                                               std::string_view texturePath,
                                               TextureSearchLog* log) {
  std::vector<std::string> components = TexturePathComponents(texturePath);
  std::vector<std::string> folders;
  auto addFolder = [&](const std::string& f) {
    if (std::find(folders.begin(), folders.end(), f) == folders.end()) folders.push_back(f);
  };
  // The model's folder and those above it, but not the file system's root
  // (unless the model lies there): from the root a path made relative
  // would name any file on the machine.
  fs::path dir = fs::path(FolderPath(fs::path(modelPath))).parent_path();
  addFolder(FolderPath(dir));
  while (dir.has_relative_path() && dir.parent_path().has_relative_path()) {
    dir = dir.parent_path();
    addFolder(FolderPath(dir));
  }
  for (const std::string& f : textureFolders_) addFolder(FolderPath(fs::path(f)));
  if (log) {
    log->relativePath.clear();
    for (std::size_t i = 0; i < components.size(); ++i) {
      log->relativePath += (i ? "/" : "") + components[i];
    }
    log->folders = folders;
  }
  if (components.empty()) return std::nullopt;

  for (const std::string& name : NamesToTry(components.back())) {
    components.back() = name;
    for (const std::string& folder : folders) {
      if (auto found = FindIn(folder, components, 0)) return found;
    }
  }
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
