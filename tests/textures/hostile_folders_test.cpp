// What a downloaded model can reach through the texture search: files
// above its map, links out of it, link loops, things that are no files.
// Every fixture is built in a temporary folder, the user's home folder
// included (HOME points into it), so no real home or system folder is ever
// read.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "model.h"
#include "model_textures.h"
#include "temp_folder.h"
#include "texture_finder.h"
#include "texture_fixtures.h"

namespace quarvel::test {
namespace {

namespace fs = std::filesystem;

void NameTextures(Model& model, const std::vector<std::string>& paths) {
  for (const std::string& p : paths) {
    Texture t;
    std::memcpy(t.path.data(), p.data(), std::min(p.size(), Texture::kPathSize));
    model.texs.textures.push_back(t);
  }
}

// A small valid texture: a 2 x 2 BGRA BLP2.
Bytes SmallBlp() {
  Blp2Spec spec;
  spec.encoding = 3;
  spec.width = spec.height = 2;
  spec.mips = {Bytes(16, 0x80)};
  return BuildBlp2(spec);
}

class HostileFolders : public ::testing::Test {
 protected:
  //   t/home/                          HOME
  //   t/home/Pictures/private.png      the user's own picture
  //   t/home/.ssh/id_rsa
  //   t/home/Downloads/map/model.mdx   a downloaded model, no map root above
  //   t/home/Downloads/map/Textures/Own.blp
  //   t/home/Downloads/map/rootlink -> t/root  (stands for a link to /)
  //   t/root/etc/passwd
  void SetUp() override {
    home = t / "home";
    map = home / "Downloads" / "map";
    model = (map / "model.mdx").string();
    Put(home / "Pictures" / "private.png", SmallBlp());
    Put(home / ".ssh" / "id_rsa", Bytes{'k', 'e', 'y'});
    Put(map / "model.mdx", Bytes{});
    Put(map / "Textures" / "Own.blp", SmallBlp());
    Put(t / "root" / "etc" / "passwd", Bytes{'r', 'o', 'o', 't'});
    fs::create_directory_symlink(t / "root", map / "rootlink");
    if (const char* h = std::getenv("HOME")) oldHome = h;
    setenv("HOME", home.c_str(), 1);
  }
  void TearDown() override {
    if (oldHome) {
      setenv("HOME", oldHome->c_str(), 1);
    } else {
      unsetenv("HOME");
    }
  }
  static void Put(const fs::path& p, const Bytes& bytes) { WriteFile(p, bytes); }
  std::string Find(const std::string& texture) {
    TextureFinder finder;
    return finder.Find(model, texture).value_or("");
  }

  const TempFolder folder{"hostile-folders"};
  const fs::path t = folder.Path();
  fs::path home, map;
  std::string model;
  std::optional<std::string> oldHome;
};

TEST_F(HostileFolders, NothingAboveTheModelsMapNorBehindALinkOutOfItIsFound) {
  for (const char* texture : {
           "Pictures\\private.png",
           "..\\..\\..\\Pictures\\private.png",
           "Pictures\\private",  // found as any other extension before
           "Downloads\\..\\Pictures\\private.png",
           ".ssh\\id_rsa",
           "..\\..\\.ssh\\id_rsa",
           "rootlink\\etc\\passwd",
           "/rootlink/etc/passwd",
       }) {
    EXPECT_EQ(Find(texture), "") << texture;
  }
  // The model's own folder still is searched, from any spelling.
  EXPECT_EQ(Find("textures\\OWN.blp"), (map / "Textures" / "Own.blp").string());
  EXPECT_EQ(Find("..\\Textures\\Own"), (map / "Textures" / "Own.blp").string());
}

TEST_F(HostileFolders, AMapRootBoundsTheWalkUpAndHomeBoundsIt) {
  // The model moves into war3mapImported/ of a map whose root holds
  // war3map.w3i: textures are named from there, not from above it.
  Put(map / "WAR3MAP.W3I", Bytes{});
  Put(map / "war3mapImported" / "model.mdx", Bytes{});
  model = (map / "war3mapImported" / "model.mdx").string();
  EXPECT_EQ(Find("Textures\\Own.blp"), (map / "Textures" / "Own.blp").string());
  EXPECT_EQ(Find("Pictures\\private.png"), "");
  EXPECT_EQ(Find("Downloads\\map\\Textures\\Own.blp"), "");
  // A war3mapImported folder marks its map as well, a file of that name
  // does not.
  fs::remove(map / "WAR3MAP.W3I");
  EXPECT_EQ(Find("Textures\\Own.blp"), (map / "Textures" / "Own.blp").string());
  EXPECT_EQ(Find("Pictures\\private.png"), "");
  fs::remove_all(map / "war3mapImported");
  Put(map / "War3MapImported", Bytes{});
  Put(map / "sub" / "model.mdx", Bytes{});
  model = (map / "sub" / "model.mdx").string();
  EXPECT_EQ(Find("Textures\\Own.blp"), "");
  // A root marker above the home folder does not count: the walk stops at
  // home.
  Put(t / "war3map.j", Bytes{});
  EXPECT_EQ(Find("Textures\\Own.blp"), "");
  EXPECT_EQ(Find("home\\Pictures\\private.png"), "");
  // A folder named like a map file is a map root too.
  const fs::path w3x = home / "Downloads" / "Mine.W3X";
  Put(w3x / "Units" / "Skin.blp", SmallBlp());
  Put(w3x / "war3mapImported" / "sub" / "model.mdx", Bytes{});
  model = (w3x / "war3mapImported" / "sub" / "model.mdx").string();
  EXPECT_EQ(Find("Units\\Skin.blp"), (w3x / "Units" / "Skin.blp").string());
  EXPECT_EQ(Find("Textures\\Own.blp"), "");
}

TEST_F(HostileFolders, ALinkToAFileOutsideIsNotFoundALinkInsideIs) {
  fs::create_symlink(home / "Pictures" / "private.png", map / "Textures" / "Stolen.blp");
  fs::create_symlink(map / "Textures" / "Own.blp", map / "Textures" / "Alias.blp");
  EXPECT_EQ(Find("Textures\\Stolen.blp"), "");
  EXPECT_EQ(Find("Textures\\Alias.blp"), (map / "Textures" / "Own.blp").string());
}

TEST_F(HostileFolders, SymlinksThatDoubleTheWorkAtEachLevelCostNothing) {
  // a -> . and A -> .: each level of a/a/a/... matches both, 2^40 paths.
  fs::create_directory_symlink(".", map / "a");
  fs::create_directory_symlink(".", map / "A");
  std::string deep;
  for (int i = 0; i < 40; ++i) deep += "a\\";
  TextureFinder finder;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(finder.Find(model, deep + "nothing.blp").value_or(""), "");
  // Through the loop to a file that is there: the real file.
  EXPECT_EQ(finder.Find(model, deep + "Textures\\Own.blp").value_or(""),
            (map / "Textures" / "Own.blp").string());
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_LT(seconds, 1.0);
  // The model's folder, Textures/, and the two above up to home looked at
  // for a map root: each real folder once.
  EXPECT_LE(finder.ListingsRead(), 4u);
}

TEST_F(HostileFolders, AFifoSocketDeviceOrFolderNamedAsTheTextureIsNoRegularFile) {
  const fs::path textures = map / "Textures";
  ASSERT_EQ(mkfifo((textures / "Pipe.blp").c_str(), 0600), 0);
  fs::create_directories(textures / "Folder.blp");
  // A socket, bound in the temporary folder (relative, so the path fits).
  const int sock = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(sock, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const fs::path here = fs::current_path();
  fs::current_path(textures);
  std::strcpy(address.sun_path, "Socket.blp");
  const int bound = bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address);
  fs::current_path(here);
  ASSERT_EQ(bound, 0);
  std::vector<std::string> named = {"Textures\\Pipe.blp", "Textures\\Folder.blp",
                                    "Textures\\Socket.blp", "Textures\\Own.blp",
                                    "Textures\\Gone.blp"};
  // A character device node (the null device's numbers) where the user may
  // make one; it is only ever looked at, never opened.
  const bool device = mknod((textures / "Device.blp").c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0;
  if (device) named.push_back("Textures\\Device.blp");
  Model m;
  NameTextures(m, named);
  const auto loaded = LoadModelTextures(m, model, {});
  const auto probed = ProbeModelTextures(m, model, {});
  ASSERT_EQ(loaded.size(), named.size());
  ASSERT_EQ(probed.size(), named.size());
  for (std::size_t i = 0; i < named.size(); ++i) {
    if (i == 3 || i == 4) continue;
    EXPECT_EQ(loaded[i].source, ModelTexture::Source::kUndecodable) << named[i];
    EXPECT_EQ(loaded[i].problem, "not a regular file") << named[i];
    EXPECT_FALSE(loaded[i].image.Empty()) << "the placeholder is drawn";
    // The listing of the command line says the same from the headers.
    EXPECT_EQ(probed[i].Describe(), loaded[i].Describe()) << named[i];
  }
  EXPECT_EQ(loaded[0].file, (textures / "Pipe.blp").string());
  EXPECT_EQ(loaded[3].source, ModelTexture::Source::kFile);
  EXPECT_EQ(probed[3].Describe(), loaded[3].Describe());
  EXPECT_EQ(loaded[4].source, ModelTexture::Source::kMissing);
  close(sock);
}

}  // namespace
}  // namespace quarvel::test
