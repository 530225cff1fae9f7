// The texture search over random folder trees built as an attacker would:
// symlink loops, links to folders and files outside the map, texture paths
// with "..", map roots at random depths, FIFOs and folders named as
// textures. Whatever the tree, every file found is a regular file inside a
// folder the search may read, and every search ends at once.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>

#include "base/ascii.h"
#include "temp_folder.h"
#include "texture_finder.h"

namespace quarvel::test {
namespace {

namespace fs = std::filesystem;

bool Under(const fs::path& p, const fs::path& base) {
  const std::string a = p.string(), b = base.string();
  return a.size() >= b.size() && a.compare(0, b.size(), b) == 0 &&
         (a.size() == b.size() || a[b.size()] == '/');
}

struct Tree {
  fs::path top, home, outside, chosen;
  std::vector<fs::path> homeDirs, outsideDirs, chosenDirs;
  std::set<fs::path> markedRoots;   // folders holding a war3map.* file
  std::vector<fs::path> homeFiles;  // regular files made under home (no link on the way)
  fs::path modelDir;
  bool useChosen = false;
};

const char* const kDirNames[] = {
    "a", "A", "Tex", "tex", "Units", "UNITS", "m.w3x", "Sub.W3M", "war3mapImported"};
const char* const kFileNames[] = {"x.blp", "X.BLP", "y.dds", "x.tga", "z.png", "x", "id_rsa"};
const char* const kMarkers[] = {"war3map.j", "WAR3MAP.LUA", "War3Map.w3i", "war3map.W3E"};

template <typename T, std::size_t N>
const T& Pick(std::mt19937& rng, const T (&items)[N]) {
  return items[std::uniform_int_distribution<std::size_t>(0, N - 1)(rng)];
}
template <typename T>
const T& Pick(std::mt19937& rng, const std::vector<T>& items) {
  return items[std::uniform_int_distribution<std::size_t>(0, items.size() - 1)(rng)];
}
bool Chance(std::mt19937& rng, double p) { return std::bernoulli_distribution(p)(rng); }

void Put(const fs::path& p) { std::ofstream(p) << "texture"; }

void GrowDirs(std::mt19937& rng, std::vector<fs::path>& dirs, int count) {
  for (int i = 0; i < count; ++i) {
    const fs::path d = Pick(rng, dirs) / Pick(rng, kDirNames);
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(d, ec)) && fs::create_directory(d, ec)) dirs.push_back(d);
  }
}

Tree BuildTree(const fs::path& top, std::mt19937& rng) {
  Tree t;
  t.top = top;
  t.home = top / "home";
  t.outside = top / "outside";
  t.chosen = top / "chosen";
  for (const fs::path& d : {t.home, t.outside, t.chosen}) fs::create_directories(d);
  t.homeDirs = {t.home};
  t.outsideDirs = {t.outside};
  t.chosenDirs = {t.chosen};
  GrowDirs(rng, t.homeDirs, std::uniform_int_distribution<int>(3, 18)(rng));
  GrowDirs(rng, t.outsideDirs, 4);
  GrowDirs(rng, t.chosenDirs, 3);
  for (const fs::path& d : t.homeDirs) {
    if (Chance(rng, 0.15)) {
      Put(d / Pick(rng, kMarkers));
      t.markedRoots.insert(d);
    }
  }
  std::error_code ec;
  const auto addFiles = [&](std::vector<fs::path>& dirs, int count, std::vector<fs::path>* made) {
    for (int i = 0; i < count; ++i) {
      const fs::path f = Pick(rng, dirs) / Pick(rng, kFileNames);
      if (fs::exists(fs::symlink_status(f, ec))) continue;
      Put(f);
      if (made) made->push_back(f);
    }
  };
  addFiles(t.homeDirs, std::uniform_int_distribution<int>(5, 25)(rng), &t.homeFiles);
  addFiles(t.outsideDirs, 12, nullptr);
  addFiles(t.chosenDirs, 4, nullptr);
  // Links anywhere under home and in the chosen folder: loops, ways up and
  // out, to files outside.
  std::vector<fs::path> linkPlaces = t.homeDirs;
  linkPlaces.push_back(t.chosen);
  const int links = std::uniform_int_distribution<int>(3, 14)(rng);
  for (int i = 0; i < links; ++i) {
    const fs::path at = Pick(rng, linkPlaces);
    const fs::path name =
        at / (Chance(rng, 0.6) ? std::string(Pick(rng, kDirNames)) : Pick(rng, kFileNames));
    if (fs::exists(fs::symlink_status(name, ec))) continue;
    fs::path target;
    switch (std::uniform_int_distribution<int>(0, 7)(rng)) {
      case 0:
        target = ".";
        break;
      case 1:
        target = "..";
        break;
      case 2:
        target = "../..";
        break;
      case 3:
        target = Pick(rng, t.homeDirs);
        break;
      case 4:
        target = Pick(rng, t.outsideDirs);
        break;
      case 5:
        target = Pick(rng, t.outsideDirs) / Pick(rng, kFileNames);
        break;
      case 6:
        target = t.top;
        break;
      default:
        target = at / "dangling" / "nowhere";
        break;
    }
    fs::create_symlink(target, name, ec);
  }
  // FIFOs named as textures.
  for (int i = 0; i < 2; ++i) {
    const fs::path f = Pick(rng, t.homeDirs) / Pick(rng, kFileNames);
    if (!fs::exists(fs::symlink_status(f, ec))) mkfifo(f.c_str(), 0600);
  }
  t.modelDir = Pick(rng, t.homeDirs);
  t.useChosen = Chance(rng, 0.5);
  return t;
}

// Whether the folder holds a map's import folder (a folder, or a link to
// one, named war3mapImported in any case), which marks it as the map.
bool HoldsImports(const fs::path& folder) {
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(folder, ec))
    if (AsciiLower(e.path().filename().string()) == "war3mapimported" &&
        fs::is_directory(e.path(), ec))
      return true;
  return false;
}

// The folders whose files a model in `t.modelDir` may be given, worked out
// from what the tree was built with.
std::vector<fs::path> AllowedFolders(const Tree& t) {
  std::vector<fs::path> chain{t.modelDir};
  bool rooted = false;
  for (fs::path at = t.modelDir;; at = at.parent_path()) {
    if (at != t.modelDir) chain.push_back(at);
    const std::string ext = AsciiLower(at.extension().string());
    if (t.markedRoots.count(at) || ext == ".w3x" || ext == ".w3m" || HoldsImports(at)) {
      rooted = true;
      break;
    }
    if (at == t.home) break;
  }
  if (!rooted) chain.resize(1);
  if (t.useChosen) chain.push_back(t.chosen);
  return chain;
}

std::string RandomTexturePath(std::mt19937& rng) {
  std::string path = Chance(rng, 0.2) ? "\\" : "";
  const int parts = std::uniform_int_distribution<int>(1, 6)(rng);
  for (int i = 0; i < parts; ++i) {
    const int kind = std::uniform_int_distribution<int>(0, 9)(rng);
    path += kind == 0 ? ".." : kind == 1 ? "." : kind == 2 ? "C:" : Pick(rng, kDirNames);
    path += Chance(rng, 0.5) ? "\\" : "/";
  }
  return path + Pick(rng, kFileNames);
}

// The path of a file below `from` as a model might write it: any case,
// backslashes.
std::string AsAModelWritesIt(std::mt19937& rng, const fs::path& file, const fs::path& from) {
  std::string path = fs::relative(file, from).string();
  for (char& c : path) {
    if (c == '/') c = '\\';
    if (Chance(rng, 0.3)) c = AsciiUpper(c);
  }
  return path;
}

TEST(FinderProperty, RandomTreesWithLoopsAndLinksOutYieldOnlyFilesInsideTheMap) {
  const TempFolder folder("finder-trees");
  const fs::path top = folder.Path();
  std::optional<std::string> oldHome;
  if (const char* h = std::getenv("HOME")) oldHome = h;
  int found = 0, refused = 0;
  double slowest = 0;
  for (unsigned seed = 1; seed <= 300; ++seed) {
    fs::remove_all(top);
    std::mt19937 rng(seed);
    const Tree tree = BuildTree(top / std::to_string(seed), rng);
    setenv("HOME", tree.home.c_str(), 1);
    const std::vector<fs::path> allowed = AllowedFolders(tree);
    std::vector<std::string> chosen;
    if (tree.useChosen) chosen.push_back(tree.chosen.string());
    TextureFinder finder(chosen);
    const std::string model = (tree.modelDir / "model.mdx").string();

    std::vector<std::pair<std::string, bool>> textures;  // path, must be found
    for (int i = 0; i < 25; ++i) textures.emplace_back(RandomTexturePath(rng), false);
    for (const fs::path& f : tree.homeFiles) {
      if (Under(f, tree.modelDir) && Chance(rng, 0.5)) {
        textures.emplace_back(AsAModelWritesIt(rng, f, tree.modelDir), true);
      }
    }
    for (const auto& [texture, mustFind] : textures) {
      const auto start = std::chrono::steady_clock::now();
      const auto file = finder.Find(model, texture);
      const double seconds =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      slowest = std::max(slowest, seconds);
      ASSERT_LT(seconds, 0.5) << "seed " << seed << ": " << texture;
      if (mustFind) {
        EXPECT_TRUE(file) << "seed " << seed << ": " << texture;
      }
      if (!file) {
        ++refused;
        continue;
      }
      ++found;
      struct stat st {};
      ASSERT_EQ(lstat(file->c_str(), &st), 0) << *file;
      EXPECT_TRUE(S_ISREG(st.st_mode)) << "seed " << seed << ": " << texture << " -> " << *file;
      EXPECT_EQ(fs::canonical(*file).string(), *file) << "the real path is given";
      EXPECT_FALSE(Under(*file, tree.outside)) << "seed " << seed << ": " << texture;
      bool inside = false;
      for (const fs::path& base : allowed) inside = inside || Under(*file, base);
      EXPECT_TRUE(inside) << "seed " << seed << ": " << texture << " -> " << *file;
    }
    // Each real folder listed once at most, however many links lead to it.
    const std::size_t folders =
        tree.homeDirs.size() + tree.outsideDirs.size() + tree.chosenDirs.size() + 1;
    EXPECT_LE(finder.ListingsRead(), folders) << "seed " << seed;
    if (HasFailure()) break;
  }
  if (oldHome) {
    setenv("HOME", oldHome->c_str(), 1);
  } else {
    unsetenv("HOME");
  }
  // The trees give both outcomes plenty of times.
  EXPECT_GT(found, 300);
  EXPECT_GT(refused, 1000);
  std::printf("%d found, %d not; slowest search %.1f ms\n", found, refused, slowest * 1e3);
}

}  // namespace
}  // namespace quarvel::test
