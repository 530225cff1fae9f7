// What the command line maps as it starts: the drawing libraries only for
// `render`, through the plugin found beside the program or in
// ../lib/quarvel from it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "cli_run.h"
#include "mdx_builder.h"
#include "record_builders.h"
#include "texture_decode.h"

namespace quarvel::test {
namespace {

namespace fs = std::filesystem;

Bytes Triangle() {
  MdxBuilder geos;
  geos.Sized(GeosetBody({0, 0, 0, 10, 0, 0, 0, 10, 0}, {0, 1, 2}));
  return MdxBuilder().Header(4).Chunk("MODL", ModlBody("t")).Chunk("GEOS", geos).Build();
}

// The names of the libraries the dynamic loader opened during the run, as
// its own trace (LD_DEBUG=files) says: "file=NAME [0];  needed by ..." or
// "...;  dynamically loaded by ...".
std::set<std::string> OpenedLibraries(const std::string& traceText) {
  std::set<std::string> names;
  std::istringstream lines(traceText);
  for (std::string line; std::getline(lines, line);) {
    const std::size_t at = line.find("file=");
    if (at == std::string::npos) continue;
    const std::size_t end = line.find_first_of(" \t", at);
    std::string path = line.substr(at + 5, end == std::string::npos ? end : end - at - 5);
    names.insert(fs::path(path).filename().string());
  }
  return names;
}

// Libraries of the window system or the drawing, by the start of the name.
std::string GuiLibraryIn(const std::set<std::string>& names) {
  for (const std::string& name : names) {
    for (const char* prefix : {"libQt6", "libGL", "libEGL", "libOpenGL", "libGLX", "libgbm",
                               "libX11", "libxcb", "libfontconfig", "libglib"}) {
      if (name.rfind(prefix, 0) == 0) return name;
    }
  }
  return "";
}

class Startup : public CliFolder {};

TEST_F(Startup, CommandsThatDrawNothingOpenNoQtNorOpenGlLibrary) {
  const std::string model = Put("t.mdx", Triangle());
  // A texture to decode, built by the library itself.
  Image pixels;
  pixels.width = pixels.height = 2;
  pixels.rgba.assign(16, 200);
  std::string error;
  ASSERT_TRUE(WritePng(pixels, Path("t.png"), error)) << error;
  const std::string other = Put("u.mdx", Triangle());
  // The small model breaks rules of the check, which then ends with 3.
  const std::pair<std::string, int> runs[] = {{"--version", 0},
                                              {"--help", 0},
                                              {"load " + model, 0},
                                              {"load " + model + " check", 3},
                                              {"load " + model + " info tree textures", 0},
                                              {"decode " + Path("t.png") + " " + Path("o.png"), 0},
                                              {"batch check -- " + model + " " + other, 3}};
  for (const auto& [args, status] : runs) {
    SCOPED_TRACE(args);
    const CliResult run = RunCommand("LD_DEBUG=files " + std::string(QUARVEL_CLI) + " " + args);
    EXPECT_EQ(run.status, status) << run.err;
    const std::set<std::string> opened = OpenedLibraries(run.err);
    // The trace is there: the C++ runtime is always opened.
    ASSERT_EQ(opened.count("libstdc++.so.6"), 1u) << run.err;
    EXPECT_EQ(GuiLibraryIn(opened), "") << run.err;
    // Nor libtiff, which is opened for a TIFF alone.
    EXPECT_EQ(opened.count("libtiff.so.6"), 0u) << run.err;
  }
}

// A TIFF of 2 x 1 pixels, 8-bit RGB, uncompressed, one strip.
Bytes SmallTiff() {
  Bytes b = {'I', 'I', 42, 0, 14, 0, 0, 0, 250, 10, 20, 30, 40, 50};
  const std::uint16_t tags[][4] = {{256, 3, 1, 2}, {257, 3, 1, 1}, {258, 3, 1, 8},
                                   {259, 3, 1, 1}, {262, 3, 1, 2}, {273, 3, 1, 8},
                                   {277, 3, 1, 3}, {278, 3, 1, 1}, {279, 3, 1, 6}};
  auto u16 = [&b](unsigned v) { b.insert(b.end(), {std::uint8_t(v), std::uint8_t(v >> 8)}); };
  u16(std::size(tags));
  for (const auto& t : tags) {
    u16(t[0]);
    u16(t[1]);
    u16(t[2]);
    u16(0);
    u16(t[3]);
    u16(0);
  }
  u16(0);
  u16(0);
  return b;
}

TEST_F(Startup, LibtiffIsOpenedForATiffAndItsPixelsAreRead) {
  const std::string in = Put("t.tif", SmallTiff()), out = Path("t.png");
  const CliResult run =
      RunCommand("LD_DEBUG=files " + std::string(QUARVEL_CLI) + " decode " + in + " " + out);
  ASSERT_EQ(run.status, 0) << run.err;
  const std::set<std::string> opened = OpenedLibraries(run.err);
  EXPECT_EQ(opened.count("libtiff.so.6"), 1u) << run.err;
  EXPECT_EQ(GuiLibraryIn(opened), "") << run.err;
  Image image;
  TextureInfo info;
  std::string error;
  ASSERT_TRUE(DecodeTextureFile(out, image, info, error)) << error;
  ASSERT_EQ(image.width, 2);
  ASSERT_EQ(image.height, 1);
  EXPECT_EQ(image.rgba, (std::vector<std::uint8_t>{250, 10, 20, 255, 30, 40, 50, 255}));
}

// Every format `decode` reads, through the command line's own codecs: the
// PNG it writes holds the pixels the library decodes from the file. The
// shared samples give BLP1 (JPEG and palette), BLP2 (DXT1, DXT5), DDS and
// TGA; PNG and TIFF are built here.
TEST_F(Startup, DecodeWritesThePixelsOfEveryFormat) {
  const fs::path textures = fs::path(QUARVEL_SAMPLES_DIR).parent_path() / "textures";
  std::vector<std::string> inputs;
  for (const char* name : {"blp1-jpeg-alpha8.blp", "blp1-palette-alpha8.blp", "blp2-dxt1.blp",
                           "blp2-dxt5.blp", "dds-dxt1.dds", "dds-dxt5.dds", "tga-sandclock.tga"}) {
    if (fs::exists(textures / name)) inputs.push_back((textures / name).string());
  }
  Image pixels;
  pixels.width = 3;
  pixels.height = 2;
  pixels.rgba = {1, 2, 3, 4,   50, 60, 70, 80, 255, 0,  255, 128,
                 9, 8, 7, 255, 0,  0,  0,  0,  90,  91, 92,  93};
  std::string error;
  ASSERT_TRUE(WritePng(pixels, Path("in.png"), error)) << error;
  inputs.push_back(Path("in.png"));
  inputs.push_back(Put("in.tif", SmallTiff()));
  for (const std::string& in : inputs) {
    SCOPED_TRACE(in);
    const std::string out = Path("out.png");
    const CliResult run = Cli("decode " + Quoted(in) + " " + Quoted(out));
    ASSERT_EQ(run.status, 0) << run.err;
    Image want, got;
    TextureInfo info;
    ASSERT_TRUE(DecodeTextureFile(in, want, info, error)) << error;
    ASSERT_TRUE(DecodeTextureFile(out, got, info, error)) << error;
    EXPECT_EQ(info.format, "PNG");
    EXPECT_EQ(got.width, want.width);
    EXPECT_EQ(got.height, want.height);
    EXPECT_TRUE(got.rgba == want.rgba);
    fs::remove(out);
  }
  // The files built here, against the pixels they were built from.
  Image png;
  TextureInfo info;
  ASSERT_TRUE(DecodeTextureFile(Path("in.png"), png, info, error)) << error;
  EXPECT_EQ(png.rgba, pixels.rgba);
}

// The plugin the build made beside the program; a build without OpenGL has
// none, and no render.
fs::path BuiltPlugin() { return fs::path(QUARVEL_CLI).parent_path() / "quarvel-render.so"; }

TEST_F(Startup, RenderOpensThePluginAndTheDrawingLibrariesThen) {
  if (!fs::exists(BuiltPlugin())) GTEST_SKIP() << "this build draws nothing";
  const std::string model = Put("t.mdx", Triangle());
  const CliResult run = RunCommand("LD_DEBUG=files " + std::string(QUARVEL_CLI) + " load " + model +
                                   " size 16x16 render " + Path("t.png"));
  ASSERT_EQ(run.status, 0) << run.err;
  const std::set<std::string> opened = OpenedLibraries(run.err);
  EXPECT_EQ(opened.count("quarvel-render.so"), 1u) << run.err;
  EXPECT_EQ(opened.count("libEGL.so.1"), 1u) << run.err;
  EXPECT_TRUE(fs::is_regular_file(Path("t.png")));
}

// The program copied into a folder of its own, with the plugin placed as
// each case says: beside it, installed in ../lib/quarvel, absent, or a
// file that is no plugin.
TEST_F(Startup, ThePluginIsFoundBesideTheProgramOrInstalledAndItsAbsenceIsAClearError) {
  const fs::path plugin = BuiltPlugin();
  if (!fs::exists(plugin)) GTEST_SKIP() << "this build draws nothing";
  const std::string model = Put("t.mdx", Triangle());
  struct Case {
    const char* name;
    const char* pluginPlace;  // under the case's folder; null: none
    bool realPlugin;
    int status;
    const char* message;  // in the error output
  };
  const Case cases[] = {
      {"beside", "bin/quarvel-render.so", true, 0, ""},
      {"installed", "lib/quarvel/quarvel-render.so", true, 0, ""},
      {"absent", nullptr, true, 1,
       "quarvel-cli: cannot render: the drawing plugin quarvel-render.so is not installed "
       "(looked for "},
      {"not a plugin", "bin/quarvel-render.so", false, 1,
       "quarvel-cli: cannot render: cannot open the drawing plugin "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path root = dir_ / c.name;
    fs::create_directories(root / "bin");
    fs::copy_file(QUARVEL_CLI, root / "bin/quarvel-cli");
    if (c.pluginPlace) {
      fs::create_directories((root / c.pluginPlace).parent_path());
      if (c.realPlugin) {
        fs::copy_file(plugin, root / c.pluginPlace);
      } else {
        ASSERT_TRUE(WriteText(root / c.pluginPlace, "not a shared object\n"));
      }
    }
    const fs::path out = root / "t.png";
    const CliResult run = RunCommand(Quoted((root / "bin/quarvel-cli").string()) + " load " +
                                     model + " size 8x8 render " + Quoted(out.string()));
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_EQ(fs::exists(out), c.status == 0);
    if (c.status != 0) {
      // One line, saying where it looked or what it found.
      EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
      EXPECT_NE(run.err.find("quarvel-render.so"), std::string::npos) << run.err;
    }
    // Commands that draw nothing run without the plugin.
    EXPECT_EQ(
        RunCommand(Quoted((root / "bin/quarvel-cli").string()) + " load " + model + " info").status,
        0);
  }
}
}  // namespace
}  // namespace quarvel::test
