// Finding texture files: case and slash mixes, the walk up from the
// model's folder to the map's root, the other extensions, chosen folders,
// and texture paths that try to leave the folders searched. Fixtures are
// folders built in a temporary directory; the sample maps give a real
// layout.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>

#include "base/ascii.h"
#include "temp_folder.h"
#include "texture_finder.h"
#include "texture_fixtures.h"

namespace quarvel::test {
namespace {

namespace fs = std::filesystem;

class Finder : public ::testing::Test {
 protected:
  //   root/maps/Map/war3map.j                (the map's root)
  //   root/maps/Map/war3mapImported/model.mdx
  //   root/maps/Map/war3mapImported/Local.blp
  //   root/maps/Map/Textures/Stone.BLP
  //   root/maps/Map/Textures/Tree.dds        (named as .tif)
  //   root/maps/Map/Textures/Both.blp        and Both.tga
  //   root/maps/Map/Units/Human/Footman.blp  and units/human/footman.blp (two spellings)
  //   root/maps/Map/Textures/Dir.blp/        a folder, not a file
  //   root/game/Units/Orc/Grunt.blp          (a chosen folder)
  //   root/game/Textures/Stone.blp           (the map's own comes first)
  //   root/game/Textures/Both.dds
  //   root/secret/Key.blp                    (never to be found)
  void SetUp() override {
    map = root / "maps" / "Map";
    model = (map / "war3mapImported" / "model.mdx").string();
    game = (root / "game").string();
    for (const char* f :
         {"war3map.j", "war3mapImported/model.mdx", "war3mapImported/Local.blp",
          "Textures/Stone.BLP", "Textures/Tree.dds", "Textures/Both.blp", "Textures/Both.tga",
          "Units/Human/Footman.blp", "units/human/footman.blp"}) {
      Touch(map / f);
    }
    fs::create_directories(map / "Textures" / "Dir.blp");
    for (const char* f : {"Units/Orc/Grunt.blp", "Textures/Stone.blp", "Textures/Both.dds"}) {
      Touch(root / "game" / f);
    }
    Touch(root / "secret" / "Key.blp");
  }
  static void Touch(const fs::path& p) { WriteText(p, "x"); }

  std::string Find(std::string_view texture, TextureSearchLog* log = nullptr) {
    TextureFinder finder({game});
    return finder.Find(model, texture, log).value_or("");
  }

  const TempFolder folder{"finder"};
  const fs::path root = folder.Path();
  fs::path map;
  std::string model, game;
};

TEST_F(Finder, CaseSlashesParentsExtensionsAndChosenFolders) {
  struct Case {
    const char* texture;
    std::string found;  // relative to root, "" for none
  };
  const Case cases[] = {
      {"Textures\\Stone.blp", "maps/Map/Textures/Stone.BLP"},
      {"TEXTURES/stone.BLP", "maps/Map/Textures/Stone.BLP"},
      {"textures\\\\STONE.blp", "maps/Map/Textures/Stone.BLP"},
      {".\\Textures\\.\\Stone.blp", "maps/Map/Textures/Stone.BLP"},
      {"Local.blp", "maps/Map/war3mapImported/Local.blp"},
      {"Textures\\Tree.tif", "maps/Map/Textures/Tree.dds"},
      {"Textures\\Tree", "maps/Map/Textures/Tree.dds"},
      {"Units\\Orc\\Grunt.blp", "game/Units/Orc/Grunt.blp"},
      {"units\\orc\\grunt.dds", "game/Units/Orc/Grunt.blp"},
      // The name as written is looked for everywhere before any other
      // extension: the game's Both.dds beats the map's Both.blp.
      {"Textures\\Both.dds", "game/Textures/Both.dds"},
      {"Textures\\Both.png", "maps/Map/Textures/Both.blp"},
      // Of two spellings, the one written wins.
      {"Units\\Human\\Footman.blp", "maps/Map/Units/Human/Footman.blp"},
      {"units\\human\\footman.blp", "maps/Map/units/human/footman.blp"},
      {"UNITS\\HUMAN\\FOOTMAN.BLP", "maps/Map/Units/Human/Footman.blp"},
      // A folder is not a texture; a path naming nothing finds nothing.
      {"Textures\\Dir.blp", ""},
      {"Textures\\Missing.blp", ""},
      {"", ""},
      {"\\\\..\\.", ""},
  };
  for (const Case& c : cases) {
    const std::string want = c.found.empty() ? "" : (root / c.found).string();
    EXPECT_EQ(Find(c.texture), want) << c.texture;
  }
}

TEST_F(Finder, PathsThatTryToLeaveTheFoldersSearchedStayInside) {
  // A model in a folder of its own, beside root: from the chosen folder
  // root/game, "../secret/Key.blp" would be the secret file; with ".."
  // dropped it is "secret/Key.blp", which no folder searched holds.
  const fs::path own = root.string() + "-model";
  const std::string elsewhere = (own / "model.mdx").string();
  Touch(elsewhere);
  ASSERT_TRUE(fs::is_regular_file(fs::path(game) / ".." / "secret" / "Key.blp"));
  TextureFinder finder({game});
  for (const std::string& texture :
       {std::string("..\\secret\\Key.blp"), std::string("../../secret/Key.blp"),
        std::string("Units\\..\\..\\secret\\Key.blp"), std::string("C:\\..\\secret\\Key.blp"),
        (root / "secret" / "Key.blp").string(), "/" + (root / "secret").string() + "/Key.blp"}) {
    TextureSearchLog log;
    const auto found = finder.Find(elsewhere, texture, &log);
    EXPECT_EQ(found.value_or(""), "") << texture;
    for (const std::string& folder : log.folders) {
      EXPECT_NE(folder, "/") << "the file system's root is never searched";
    }
  }
  fs::remove_all(own);
  // ".." is no step up: "Textures/x/../Stone.blp" is "Textures/x/Stone.blp".
  EXPECT_EQ(Find("Textures\\x\\..\\Stone.blp"), "");
  EXPECT_EQ(Find("Textures\\..\\Textures\\Stone.blp"), "");
  EXPECT_EQ(Find("..\\Textures\\Stone.blp"), (map / "Textures" / "Stone.BLP").string());
  // An absolute path counts from the folders searched, like any other.
  EXPECT_EQ(Find("/Textures/Stone.blp"), (map / "Textures" / "Stone.BLP").string());
  EXPECT_EQ(Find("C:\\Textures\\Stone.blp"), (map / "Textures" / "Stone.BLP").string());
}

TEST_F(Finder, WhatWasTriedIsSaidWhenNothingIsFound) {
  TextureSearchLog log;
  EXPECT_EQ(Find("Textures\\\\Nowhere.BLP", &log), "");
  EXPECT_EQ(log.relativePath, "Textures/Nowhere.BLP");
  // The model's folder, each one above it up to the map's root, then the
  // chosen folder.
  ASSERT_EQ(log.folders.size(), 3u);
  EXPECT_EQ(log.folders[0], (map / "war3mapImported").string());
  EXPECT_EQ(log.folders[1], map.string());
  EXPECT_EQ(log.folders.back(), game);
  const std::string text = log.Describe();
  EXPECT_NE(text.find("Textures/Nowhere.BLP (also as .dds, .tga, .tif, .png) is in none of: " +
                      log.folders[0] + ", " + log.folders[1]),
            std::string::npos)
      << text;
  EXPECT_NE(text.find(", " + game), std::string::npos) << text;
}

TEST_F(Finder, EachFolderIsListedOnceForAllTheTexturesOfAModel) {
  TextureFinder finder({game});
  finder.Find(model, "Textures\\Missing0.blp");
  const std::size_t afterOne = finder.ListingsRead();
  EXPECT_GT(afterOne, 0u);
  for (int i = 1; i < 100; ++i) {
    EXPECT_FALSE(finder.Find(model, "Textures\\Missing" + std::to_string(i) + ".blp"));
  }
  EXPECT_EQ(finder.ListingsRead(), afterOne);
  EXPECT_TRUE(finder.Find(model, "textures\\stone.blp"));
  EXPECT_EQ(finder.ListingsRead(), afterOne);
}

TEST(FinderComponents, PathsSplitAsTheFinderLooksForThem) {
  struct Case {
    std::string_view path;
    std::vector<std::string> components;
  };
  const Case cases[] = {
      {"Textures\\Stone.blp", {"Textures", "Stone.blp"}},
      {"a/b\\c", {"a", "b", "c"}},
      {"..\\..\\x.blp", {"x.blp"}},
      {"C:\\Windows\\x.blp", {"Windows", "x.blp"}},
      {"dir\\C:\\x.blp", {"dir", "C:", "x.blp"}},
      {"/etc/passwd", {"etc", "passwd"}},
      {std::string_view("ab\0cd", 5), {"ab"}},
      {"...\\x", {"...", "x"}},
      {"", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TexturePathComponents(c.path), c.components) << c.path;
  }
}

// The texture paths of a model's TEXS chunk: tag, u32 size, 268-byte
// records (u32 replaceable id, 256-byte path, two u32).
std::vector<std::string> TexsPaths(const Bytes& mdx) {
  std::vector<std::string> paths;
  for (std::size_t at = 4; at + 8 <= mdx.size();) {
    const std::uint32_t size = mdx[at + 4] | mdx[at + 5] << 8 | mdx[at + 6] << 16 |
                               static_cast<std::uint32_t>(mdx[at + 7]) << 24;
    if (std::memcmp(mdx.data() + at, "TEXS", 4) == 0) {
      for (std::size_t r = at + 8; r + 268 <= at + 8 + size && r + 268 <= mdx.size(); r += 268) {
        const char* path = reinterpret_cast<const char*>(mdx.data() + r + 4);
        paths.emplace_back(path, strnlen(path, 256));
      }
      break;
    }
    at += 8 + static_cast<std::size_t>(size);
  }
  return paths;
}

// The sample maps hold their models and textures without the map's own
// files (war3map.j, ...): copied into folders named as maps are (*.w3x),
// every model finds its textures from the map's root; as they lie, a model
// in war3mapImported/ finds none of those beside the folder above it.
TEST(FinderSamples, MapModelsFindTheirTexturesFromTheMapRoot) {
  // The sample maps hold no war3map file: their war3mapImported folder
  // marks the map, and a map whose model lies beside its textures needs
  // no mark.
  QUARVEL_REQUIRE_DIR(MapSamples());
  int named = 0, missing = 0, importedModels = 0;
  for (const auto& e : fs::recursive_directory_iterator(MapSamples())) {
    if (e.path().string().find(".mdx") == std::string::npos) continue;
    const fs::path mapRoot = e.path().parent_path().filename() == "war3mapImported"
                                 ? e.path().parent_path().parent_path()
                                 : e.path().parent_path();
    importedModels += mapRoot != e.path().parent_path();
    TextureFinder finder;
    for (const std::string& texture : TexsPaths(ReadFile(e.path()))) {
      if (texture.empty()) continue;  // a replaceable texture
      ++named;
      const auto file = finder.Find(e.path().string(), texture);
      // The game's own textures are not in the sample maps: only
      // IcecrownWrathGate's textures\shadow.blp.
      if (!file) {
        EXPECT_EQ(texture, "textures\\shadow.blp");
        ++missing;
        continue;
      }
      const fs::path path(*file);
      // In the map's folder, named as the model names it but for case.
      EXPECT_EQ(path.parent_path(), fs::canonical(mapRoot)) << *file;
      EXPECT_TRUE(
          EqualsIgnoringAsciiCase(path.filename().string(), TexturePathComponents(texture).back()))
          << *file;
      EXPECT_TRUE(DecodeOk(ReadFile(path), *file).width > 0);
    }
  }
  EXPECT_GT(named, 10);
  EXPECT_EQ(missing, 1);
  EXPECT_GT(importedModels, 0);
}

}  // namespace
}  // namespace quarvel::test
