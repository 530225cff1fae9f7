// The command line through its real binary.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "check_fixtures.h"
#include "cli_run.h"
#include "mdx_builder.h"
#include "record_builders.h"
#include "texture_decode.h"

namespace quarvel::test {
namespace {

// A run's result, as the tests below name it.
using CliRun = CliResult;
using CliFiles = CliFolder;

// The first geoset is one triangle over three vertices; the second has no vertices and no faces.
// Several tests below rest on this: an export has three lines, and the empty geoset must still be
// kept, counted and sized. Changing a number here changes their expected texts.
Bytes TwoGeosets() {
  MdxBuilder geos;
  geos.Sized(GeosetBody({1, -2.5f, 0, 4, 5, 6, 7, 8, 9}, {0, 1, 2})).Sized(GeosetBody({}, {}));
  return MdxBuilder().Header(4, 800).Chunk("MODL", ModlBody("Cli")).Chunk("GEOS", geos).Build();
}

TEST_F(CliFiles, LoadTreePrintsTheWholeTree) {
  const std::string in = Put("a.mdx", TwoGeosets());
  CliRun run = Cli("load " + in + " tree");
  EXPECT_EQ(run.status, 0) << run.err;
  Model model;
  // The binary must print what the library prints for the same bytes when called in this process,
  // so the whole text need not be spelled out here.
  EXPECT_EQ(run.out, LoadAndPrint(model, TwoGeosets()));
  // Two equal but wrong texts would pass the check above, so the opening is given word for word.
  // With position 0, rfind can match only at the start, which makes this a prefix test.
  EXPECT_EQ(run.out.rfind("MDX Model - 4\n  Version Number:  800\n  MODL - Model Header\n", 0), 0u);
  EXPECT_EQ(run.err, "");
}

TEST_F(CliFiles, LoadSaveGivesBackTheFile) {
  const std::string in = Put("a.mdx", TwoGeosets());
  CliRun run = Cli("load " + in + " save " + Path("b.mdx"));
  EXPECT_EQ(run.status, 0) << run.err;
  // Compared with the bytes put in, so a chunk dropped, moved or padded on the way through the
  // model shows here.
  EXPECT_EQ(ReadFile(Path("b.mdx")), TwoGeosets());
}

// The second model holds none of the first's chunks: saved and checked, it
// is the file loaded alone.
TEST_F(CliFiles, ASecondLoadSavesAndChecksAsTheFileAlone) {
  // The first model has records of kinds the second lacks altogether. If both files held them, the
  // second load could cover what the first left behind.
  ModelSpec first;
  first.geosetAnimations = {ModelSpec::GeosetAnimationRecord(0)};
  first.helpers = {NodeRecord("Helper", 1, 0, 0)};
  first.attachments = {ModelSpec::AttachmentRecord(NodeRecord("Hand Ref", 2, 0, 0x800), "")};
  first.events = {ModelSpec::EventRecord(NodeRecord("Sound", 3, 0, 0x400), {500, 2100})};
  first.cameras = {CameraRecord("Portrait")};
  const std::string a = Put("a.mdx", first.Build());
  const Bytes second = MdxBuilder().Header(4).Chunk("MODL", ModlBody("b")).Build();
  const std::string b = Put("b.mdx", second);
  const CliRun both = Cli("load " + a + " load " + b + " save " + Path("both.mdx") + " check");
  // The reference run: it supplies the expected status and texts, so the test does not depend on
  // what the check says about so bare a model.
  const CliRun alone = Cli("load " + b + " save " + Path("alone.mdx") + " check");
  EXPECT_EQ(both.status, alone.status) << both.err;
  EXPECT_EQ(both.out, alone.out);
  EXPECT_EQ(both.err, alone.err);
  EXPECT_EQ(ReadFile(Path("both.mdx")), second);
  EXPECT_EQ(ReadFile(Path("alone.mdx")), second);
}

TEST_F(CliFiles, UpdatePrintsEachBoxThenTheSize) {
  const std::string in = Put("a.mdx", TwoGeosets());
  // The first update runs before any load and prints the leading 16; the second sees the loaded
  // model.
  CliRun run = Cli("update load " + in + " update");
  EXPECT_EQ(run.status, 0) << run.err;
  // The terms add to 249. For example, 44 is a tag, a count and three vertices of 12 bytes, and 14
  // is a tag, a count and three 16-bit face corners.
  const int first = 4 + 44 + 44 + 12 + 12 + 14 + 11 + 12 + 24 + 32 + 8 + 32;
  const int second = 136 + 4 + 4;  // no vertices, one MTGC and one MATS value
  // Old and new size agree for both geosets, 249 and 144. The last line is the whole file: 16 +
  // 380 + 8 + 249 + 144 = 797.
  EXPECT_EQ(run.out, "16\n" + std::to_string(first) + "->" + std::to_string(first) + "\n" +
                         std::to_string(second) + "->" + std::to_string(second) + "\n" +
                         std::to_string(16 + 380 + 8 + first + second) + "\n");
}

TEST_F(CliFiles, ExportAndImportVertexLines) {
  const std::string in = Put("a.mdx", TwoGeosets());
  // The temporary stream closes the file at the end of this statement, so the line is on disk
  // before the binary starts. One line moves one vertex: (1, -2.5, 0) becomes (10, 20, 30), and
  // the other two are exported as loaded.
  std::ofstream(Path("moved.obj")) << "v 10 20 30\n";
  CliRun run = Cli("load " + in + " import " + Path("moved.obj") + " export " + Path("out.obj"));
  EXPECT_EQ(run.status, 0) << run.err;
  const std::string text = ReadText(Path("out.obj"));
  EXPECT_EQ(text,
            "v 10.000000 20.000000 30.000000\nv 4.000000 5.000000 6.000000\n"
            "v 7.000000 8.000000 9.000000\n");
}

// A file made for another model reads what it can and says so in one
// line with both counts; one that fits says nothing.
TEST_F(CliFiles, ImportOfOtherThanOneLinePerVertexWarnsWithBothCounts) {
  const std::string in = Put("a.mdx", TwoGeosets());
  // An empty warning means standard error must stay empty. The cases have as many lines as
  // vertices, fewer, none and more, and they pin the singular and plural forms as well as the
  // counts.
  const struct {
    const char* text;
    const char* warning;
  } cases[] = {
      {"v 1 1 1\nv 2 2 2\nv 3 3 3\n", ""},
      {"v 1 1 1\n",
       "the file has 1 vertex line for the model's 3 vertices; 2 vertices keep their position"},
      {"# nothing\n",
       "the file has 0 vertex lines for the model's 3 vertices; 3 vertices keep their position"},
      {"v 1 1 1\nv 2 2 2\nv 3 3 3\nv 4 4 4\n",
       "the file has 4 vertex lines for the model's 3 vertices; 1 line after the last vertex was "
       "not read"},
  };
  for (const auto& c : cases) {
    // Each round writes in.obj anew and loads the model afresh, so no case builds on positions
    // left by the one before. After the loop out.obj is that of the last case, whose fourth line
    // must have been left out.
    std::ofstream(Path("in.obj"), std::ios::binary) << c.text;
    const CliRun run =
        Cli("load " + in + " import " + Path("in.obj") + " export " + Path("out.obj"));
    // A count that does not fit is a warning and not an error: the commands after the import still
    // run.
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, *c.warning ? "warning: " + Path("in.obj") + ": " + c.warning + "\n" : "")
        << c.text;
  }
  // What could be read was read.
  EXPECT_EQ(ReadText(Path("out.obj")),
            "v 1.000000 1.000000 1.000000\nv 2.000000 2.000000 2.000000\n"
            "v 3.000000 3.000000 3.000000\n");
}

TEST_F(CliFiles, DamagedFilesLoadInPartWithOneWarning) {
  Bytes file = TwoGeosets();
  // The second geoset ends the file and takes 144 bytes, so a cut of 50 falls inside it and leaves
  // the first geoset whole.
  file.resize(file.size() - 50);
  const std::string in = Put("cut.mdx", file);
  CliRun run = Cli("load " + in + " tree");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err.rfind("warning: ", 0), 0u) << run.err;
  // Counting the line ends shows that the damage is told once, in one line, and not once for each
  // field that could not be read.
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1);
  EXPECT_NE(run.err.find("GEOS"), std::string::npos) << run.err;
  EXPECT_NE(run.out.find("GEOS - Geoset"), std::string::npos);
}

TEST_F(CliFiles, ErrorsExitWithStatusOneAndLeaveOldFiles) {
  CliRun missing = Cli("load " + Path("nothing.mdx"));
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("nothing.mdx"), std::string::npos);
  const std::string in = Put("a.mdx", TwoGeosets());
  // On Linux /dev/full opens like a file but fails each write for want of space, so this reaches
  // the error of a save that starts and cannot finish.
  CliRun full = Cli("load " + in + " save /dev/full");
  EXPECT_EQ(full.status, 1);
  EXPECT_NE(full.err.find("/dev/full"), std::string::npos) << full.err;
  // Here the output cannot even be created, because its folder does not exist.
  CliRun noFolder = Cli("load " + in + " export " + Path("no/such/folder.obj"));
  EXPECT_EQ(noFolder.status, 1);
  // The file loaded in both failed runs must still hold its first bytes.
  EXPECT_EQ(ReadFile(in), TwoGeosets());
}

// A 2x1 uncompressed TGA: a blue pixel, then a red one (stored as BGRA).
Bytes TwoPixelTga() {
  // The lengths are passed to Raw because the data holds zero bytes, at which a plain C string
  // would end.
  MdxBuilder b;
  b.Raw("\0\0\x02", 3).Zeros(9).U16(2).U16(1).Raw("\x20\x28", 2);  // 32 bits, top-left origin
  b.Raw("\xff\0\0\xff", 4).Raw("\0\0\xff\xff", 4);
  return b.Build();
}

TEST_F(CliFiles, TexturesSaysWhereEachTextureIsAndWhatItHolds) {
  std::filesystem::create_directories(dir_ / "map" / "war3mapImported");
  std::filesystem::create_directories(dir_ / "map" / "textures");
  std::filesystem::create_directories(dir_ / "chosen" / "Textures");
  Put("map/textures/skin.tga", TwoPixelTga());
  Put("chosen/Textures/Cape.tga", TwoPixelTga());
  Put("map/textures/broken.blp", Bytes{'B', 'L', 'P', '1', 0, 0});
  Put("map/war3map.j", Bytes{});  // marks the map's root, the highest folder searched
  MdxBuilder texs;
  // Appends one texture record: the replaceable number, the path in a field of 256 bytes, and two
  // zero numbers. The order of the calls sets the index each output line begins with.
  auto texture = [&](std::int32_t replaceable, std::string_view path) {
    texs.I32(replaceable).Text(path, 256).I32s({0, 0});
  };
  texture(0, "Textures\\Skin.TGA");  // found from the map's root, case folded
  texture(1, "");                    // team colour
  texture(0, "Textures\\Cape.tga");  // only under the chosen folder
  texture(0, "Textures\\Gone.blp");  // nowhere
  texture(0, "textures\\broken.blp");
  // The model lies in a folder beside textures, not above it, so its first texture is found only
  // if the search climbs to the map's root.
  const std::string model =
      Put("map/war3mapImported/m.mdx",
          MdxBuilder().Header(4, 800).Chunk("MODL", ModlBody("m")).Chunk("TEXS", texs).Build());
  CliRun run = Cli("load " + model + " texture-dir " + Path("chosen") + " textures");
  // A missing texture and one that cannot be decoded are things to report, not errors: the status
  // stays 0.
  EXPECT_EQ(run.status, 0) << run.err;
  std::vector<std::string> lines;
  std::stringstream out(run.out);
  for (std::string line; std::getline(out, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 5u) << run.out;
  // Paths print as the tree prints them: a backslash doubled.
  EXPECT_EQ(lines[0], "0: Textures\\\\Skin.TGA: " + Path("map/textures/skin.tga") + " (TGA, 2x1)");
  EXPECT_EQ(lines[1], "1: : replaceable 1");
  EXPECT_EQ(lines[2],
            "2: Textures\\\\Cape.tga: " + Path("chosen/Textures/Cape.tga") + " (TGA, 2x1)");
  // Only the start is fixed; the bracket then has to name the chosen folder among the places
  // searched.
  EXPECT_EQ(lines[3].rfind("3: Textures\\\\Gone.blp: missing (", 0), 0u) << lines[3];
  EXPECT_NE(lines[3].find(Path("chosen")), std::string::npos) << lines[3];
  // The file is found, so its path is printed; the decoder's own reason after the colon is left
  // open.
  EXPECT_EQ(lines[4].rfind("4: textures\\\\broken.blp: " + Path("map/textures/broken.blp") +
                               " (cannot be decoded: ",
                           0),
            0u)
      << lines[4];
}

TEST_F(CliFiles, DecodeWritesThePixelsAsPng) {
  const std::string in = Put("two.tga", TwoPixelTga());
  CliRun run = Cli("decode " + in + " " + Path("two.png"));
  EXPECT_EQ(run.status, 0) << run.err;
  const Bytes png = ReadFile(Path("two.png"));
  // The checks below read up to byte 23, so a shorter file has to end the test here.
  ASSERT_GE(png.size(), 24u);
  EXPECT_EQ(Bytes(png.begin(), png.begin() + 8),
            (Bytes{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'}));
  // The PNG decodes to the same size: the round trip through `textures`
  // would need a model, so read the header's width and height.
  EXPECT_EQ(png[19], 2);
  // PNG stores the width at bytes 16 to 19 and the height at 20 to 23, high byte first, so for
  // sizes this small the last byte of each holds the value.
  EXPECT_EQ(png[23], 1);
  const std::string bad = Put("bad.dds", Bytes{'D', 'D', 'S', ' ', 1, 2});
  CliRun failed = Cli("decode " + bad + " " + Path("bad.png"));
  EXPECT_EQ(failed.status, 1);
  EXPECT_NE(failed.err.find("bad.dds"), std::string::npos) << failed.err;
  // A failed decode must leave no output behind, not even an empty file.
  EXPECT_FALSE(std::filesystem::exists(Path("bad.png")));
  // Without an output name the line itself is wrong, hence status 2 and not the 1 of a file that
  // cannot be decoded.
  EXPECT_EQ(Cli("decode " + in).status, 2);
}

TEST_F(CliFiles, RenderDrawsTheFramedViewWithoutADisplay) {
  // A square far from the origin and larger than the fixed camera could
  // show: framed, it fills the middle of the picture.
  MdxBuilder geos;
  // Four corners of a square with sides of 600, as two triangles that share the edge from vertex 1
  // to vertex 2.
  geos.Sized(GeosetBody({5000, 5000, 100, 5600, 5000, 100, 5000, 5600, 100, 5600, 5600, 100},
                        {0, 1, 2, 2, 1, 3}));
  const std::string in =
      Put("far.mdx",
          MdxBuilder().Header(4, 800).Chunk("MODL", ModlBody("m")).Chunk("GEOS", geos).Build());
  // The size and untextured settings come before render because commands run in order and a render
  // uses what was set by then.
  CliRun run = Cli("load " + in + " size 160x120 untextured render " + Path("far.png"));
  ASSERT_EQ(run.status, 0) << run.err;
  Image image;
  TextureInfo info;
  std::string error;
  ASSERT_TRUE(DecodeTextureFile(Path("far.png"), image, info, error)) << error;
  EXPECT_EQ(image.width, 160);
  EXPECT_EQ(image.height, 120);
  const std::uint8_t* corner = image.Pixel(0, 0);
  const std::uint8_t* middle = image.Pixel(80, 60);
  // The corner must stay background: a view that put the square over the whole picture would fail
  // here, and one that missed it fails at the middle pixel.
  EXPECT_EQ(corner[0], 239);  // the background
  EXPECT_EQ(corner[1], 239);
  EXPECT_NE(middle[0], 239) << "the square is drawn in the middle";
  // A size that is no size is a usage error.
  EXPECT_EQ(Cli("load " + in + " size 0x5 render " + Path("x.png")).status, 2);
  EXPECT_EQ(Cli("load " + in + " size big render " + Path("x.png")).status, 2);
}

TEST_F(CliFiles, InfoCountsWhatTheFileHolds) {
  const std::string in = Put("a.mdx", TwoGeosets());
  CliRun run = Cli("load " + in + " info");
  EXPECT_EQ(run.status, 0) << run.err;
  // The whole text is compared, so the order of the lines and the zero counts are fixed too. The
  // empty geoset counts as a geoset but adds no vertices or triangles.
  EXPECT_EQ(run.out,
            "version: 800\ngeosets: 2\nvertices: 3\ntriangles: 1\nmaterials: 0\nlayers: 0\n"
            "textures: 0\ntexture animations: 0\nsequences: 0\nglobal sequences: 0\n"
            "geoset animations: 0\nbones: 0\nlights: 0\nhelpers: 0\nattachments: 0\n"
            "particle emitters: 0\nparticle emitters 2: 0\nribbon emitters: 0\n"
            "event objects: 0\ncollision shapes: 0\ncameras: 0\npivot points: 0\n");
}

// One bone that moves by (10, 0, 0) over a sequence of 0 to 1000, and a
// geoset whose every vertex hangs on it.
Bytes MovingBone() {
  MdxBuilder seqs;
  seqs.Text("Walk", 80).I32s({0, 1000, 0, 0, 0, 0}).F32(0).F32s({0, 0, 0}).F32s({0, 0, 0});
  MdxBuilder node;
  node.Text("Root", 80).I32s({0, -1, 256});
  // Two keys, at 0 and at 1000, with a straight run between them: frame 500 gives half of 10,
  // which is 5.
  node.Tag("KGTR").I32(2).I32(1).I32(-1);
  node.I32(0).F32s({0, 0, 0}).I32(1000).F32s({10, 0, 0});
  MdxBuilder bone;
  bone.Sized(node).I32s({-1, 0});
  MdxBuilder geos;
  geos.Sized(GeosetBody({1, 2, 3, 4, 5, 6, 7, 8, 9}, {0, 1, 2}));
  return MdxBuilder()
      .Header(4, 800)
      .Chunk("MODL", ModlBody("m"))
      .Chunk("SEQS", seqs)
      .Chunk("GEOS", geos)
      .Chunk("BONE", bone)
      .Chunk("PIVT", MdxBuilder().F32s({0, 0, 0}))
      .Build();
}

TEST_F(CliFiles, PoseWritesTheVerticesAtTheSequenceAndTime) {
  const std::string in = Put("walk.mdx", MovingBone());
  // Sequence and frame hold until changed: the second pose still uses sequence 0, now at 1000, and
  // sequence -1 gives the bind pose although the frame is still 1000.
  CliRun run = Cli("load " + in + " sequence 0 frame 500 pose " + Path("half.obj") +
                   " frame 1000 pose " + Path("end.obj") + " sequence -1 pose " + Path("bind.obj") +
                   " export " + Path("export.obj"));
  ASSERT_EQ(run.status, 0) << run.err;
  auto text = [&](const std::string& name) {
    const Bytes b = ReadFile(Path(name));
    return std::string(b.begin(), b.end());
  };
  // Halfway the bone has moved 5 along x, at the end 10.
  EXPECT_EQ(text("half.obj"),
            "v 6.000000 2.000000 3.000000\nv 9.000000 5.000000 6.000000\n"
            "v 12.000000 8.000000 9.000000\n");
  EXPECT_EQ(text("end.obj"),
            "v 11.000000 2.000000 3.000000\nv 14.000000 5.000000 6.000000\n"
            "v 17.000000 8.000000 9.000000\n");
  // The bind pose is exactly what the export writes.
  EXPECT_EQ(text("bind.obj"), text("export.obj"));
  // Sequence 3 is a well-formed number that this model does not have, so it fails at the pose with
  // status 1. The two lines after it are refused as words, with status 2.
  EXPECT_EQ(Cli("load " + in + " sequence 3 pose " + Path("x.obj")).status, 1);
  EXPECT_EQ(Cli("load " + in + " sequence -2").status, 2);
  EXPECT_EQ(Cli("load " + in + " frame 1.5").status, 2);
}

TEST_F(CliFiles, RenderIsTexturedUnlessToldOtherwise) {
  // One square textured by a 2x1 TGA beside the model: blue, then red.
  MdxBuilder texs;
  // A bare file name, so the texture has to be found in the model's own folder.
  texs.I32(0).Text("two.tga", 256).I32s({0, 0});
  LayerFields layer;
  layer.filterMode = 0;
  layer.shadingFlags = 16 | 1;  // two sided and unshaded: the texture's own colours
  MdxBuilder g;
  g.Tag("VRTX").I32(4).F32s({-30, -30, 0, 30, -30, 0, -30, 30, 0, 30, 30, 0});
  g.Tag("NRMS").I32(4).F32s({0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1});
  g.Tag("PTYP").I32s({1, 4}).Tag("PCNT").I32s({1, 6});
  g.Tag("PVTX").I32(6).U16(0).U16(1).U16(2).U16(2).U16(1).U16(3);
  // The I32(0) after GNDX's count is four zero bytes, one group index for each of the four
  // vertices.
  g.Tag("GNDX").I32(4).I32(0).Tag("MTGC").I32(1).I32(1).Tag("MATS").I32(1).I32(0).I32s({0, 0, 0});
  g.F32(45).F32s({-30, -30, 0}).F32s({30, 30, 0}).I32(0);
  // In vertex order (0,0), (1,0), (0,1), (1,1): u grows with x, which puts the first texel on the
  // left half and the second on the right.
  g.Tag("UVAS").I32(1).Tag("UVBS").I32(4).F32s({0, 0, 1, 0, 0, 1, 1, 1});
  Put("two.tga", TwoPixelTga());
  const std::string in =
      Put("square.mdx", MdxBuilder()
                            .Header(4, 800)
                            .Chunk("MODL", ModlBody("m"))
                            .Chunk("MTLS", MaterialRecord(800, 0, 0, {LayerRecord(800, layer)}))
                            .Chunk("TEXS", texs)
                            .Chunk("GEOS", MdxBuilder().Sized(g))
                            .Build());
  // One run renders twice; untextured acts only on the render after it, so t.png keeps its
  // texture.
  CliRun run = Cli("load " + in + " size 120x120 render " + Path("t.png") + " untextured render " +
                   Path("u.png"));
  ASSERT_EQ(run.status, 0) << run.err;
  Image textured, plain;
  TextureInfo info;
  std::string error;
  ASSERT_TRUE(DecodeTextureFile(Path("t.png"), textured, info, error)) << error;
  ASSERT_TRUE(DecodeTextureFile(Path("u.png"), plain, info, error)) << error;
  // The left half shows the blue texel, the right half the red one (the
  // view looks down on the square; x runs to the right).
  const std::uint8_t* left = textured.Pixel(45, 60);
  const std::uint8_t* right = textured.Pixel(75, 60);
  // Pixels are read as red, green, blue. The limits of 200 and 60 allow some mixing with the
  // neighbouring texel but not swapped channels or a mirrored picture.
  EXPECT_GT(left[2], 200) << int(left[0]) << "," << int(left[1]) << "," << int(left[2]);
  EXPECT_LT(left[0], 60);
  EXPECT_GT(right[0], 200) << int(right[0]) << "," << int(right[1]) << "," << int(right[2]);
  EXPECT_LT(right[2], 60);
  // Untextured, the same place is the grey of the lit model.
  const std::uint8_t* grey = plain.Pixel(45, 60);
  // The texel here is blue, so equal red and blue show that the texture was left out.
  EXPECT_EQ(grey[0], grey[2]);
}

TEST(Cli, UsageErrors) {
  EXPECT_EQ(Cli("frobnicate").status, 2);
  EXPECT_EQ(Cli("load").status, 2);
  // No arguments at all is an error too, not a run that does nothing.
  EXPECT_EQ(Cli("").status, 2);
}

TEST(Cli, HelpPrintsTheUsage) {
  CliRun run = Cli("--help");
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.out.find("load FILE"), std::string::npos);
}

}  // namespace
}  // namespace quarvel::test
