// The desktop's thumbnailer through its real script and the real
// quarvel-cli: a picture of the size asked for a model that draws, nothing
// at all for anything else, always in bounded time.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <iostream>
#include <set>

#include "expected_view.h"
#include "mdx_builder.h"
#include "model.h"
#include "model_renderer.h"
#include "run_command.h"
#include "texture_decode.h"

namespace quarvel::test {
namespace {

namespace fs = std::filesystem;

// Far above any render of a sample here (a sanitizer build included), far
// below what a hang would take.
constexpr double kBoundSeconds = 60;

// A quarvel-cli built with AddressSanitizer reserves terabytes of address
// space for its shadow memory: no address-space limit can hold it, so its
// renders run without one (the limit itself is tested with a stand-in).
#if defined(__SANITIZE_ADDRESS__)
constexpr char kMemory[] = "QUARVEL_THUMBNAIL_MEMORY=unlimited ";
#else
constexpr char kMemory[] = "";
#endif

// The colour of the view behind the model.
constexpr std::uint8_t kBackground = 239;

// A square of two triangles: framed, it fills the middle of the picture.
const std::vector<float> kSquare = {0, 0, 0, 10, 0, 0, 0, 10, 0, 10, 10, 0};
const std::vector<std::uint16_t> kTwoTriangles = {0, 1, 2, 2, 1, 3};

Bytes Model(const std::vector<MdxBuilder>& geosets) {
  MdxBuilder geos;
  for (const MdxBuilder& g : geosets) geos.Sized(g);
  return MdxBuilder().Header(4).Chunk("MODL", ModlBody("thumb")).Chunk("GEOS", geos).Build();
}

// The square, then a second geoset whose end is cut off: the load reports
// damage, and what it read still draws.
Bytes DamagedSquare() {
  Bytes b = Model({GeosetBody(kSquare, kTwoTriangles), GeosetBody(kSquare, kTwoTriangles)});
  b.resize(b.size() - 20);
  return b;
}

class Thumbnailer : public testing::Test {
 protected:
  void SetUp() override { fs::create_directories(dir_ / "out"); }

  std::string Put(const std::string& name, const Bytes& bytes) {
    return folder_.Write(name, bytes).string();
  }
  std::string Out(const std::string& name = "thumb.png") const {
    return (dir_ / "out" / name).string();
  }
  // What the output folder holds: the thumbnail, or nothing at all (no
  // temporary file left behind).
  std::set<std::string> OutFolder() const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_ / "out"))
      names.insert(entry.path().filename().string());
    return names;
  }
  CommandRun Thumbnail(const std::string& arguments, const std::string& environment = "") {
    return RunCommand(std::string(kMemory) + environment + " " + Quoted(QUARVEL_THUMBNAILER) + " " +
                      arguments);
  }
  CommandRun Thumbnail(const std::string& in, const std::string& out, int size,
                       const std::string& environment = "") {
    return Thumbnail(Quoted(in) + " " + Quoted(out) + " " + std::to_string(size), environment);
  }

  const TempFolder folder_{"thumbnailer"};
  const fs::path dir_ = folder_.Path();
};

// A PNG of `size` by `size` with something other than the background.
void ExpectThumbnail(const std::string& path, int size) {
  Image image;
  TextureInfo info;
  std::string error;
  ASSERT_TRUE(DecodeTextureFile(path, image, info, error)) << path << ": " << error;
  EXPECT_EQ(info.format, "PNG");
  EXPECT_EQ(image.width, size);
  EXPECT_EQ(image.height, size);
  bool drawn = false;
  for (int y = 0; y < image.height && !drawn; ++y)
    for (int x = 0; x < image.width && !drawn; ++x)
      drawn = image.Pixel(x, y)[0] != kBackground || image.Pixel(x, y)[2] != kBackground;
  EXPECT_TRUE(drawn) << path << " shows only the background";
}

TEST_F(Thumbnailer, DrawsAModelSquareAtTheSizeAsked) {
  const std::string in = Put("square.mdx", Model({GeosetBody(kSquare, kTwoTriangles)}));
  for (int size : {16, 100, 256, 512}) {
    SCOPED_TRACE(size);
    const CommandRun run = Thumbnail(in, Out(), size);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_LT(run.seconds, kBoundSeconds);
    ExpectThumbnail(Out(), size);
    EXPECT_EQ(OutFolder(), std::set<std::string>{"thumb.png"});
  }
}

TEST_F(Thumbnailer, ADamagedModelThatStillDrawsGetsAThumbnail) {
  const Bytes damaged = DamagedSquare();
  quarvel::Model model;
  model.Load(damaged.data(), damaged.size(), nullptr);
  ASSERT_FALSE(model.LoadMessage().empty()) << "the fixture is damaged";
  ASSERT_TRUE(FrameModel(model).framed) << "the fixture draws";

  const CommandRun run = Thumbnail(Put("damaged.mdx", damaged), Out(), 96);
  ASSERT_EQ(run.status, 0) << run.err;
  ExpectThumbnail(Out(), 96);
}

struct NoThumbnailCase {
  const char* name;
  // Makes the input in the folder given and returns its path.
  std::function<std::string(const fs::path&)> make;
  const char* reason;  // in the message on standard error
};

std::string PutBytes(const fs::path& dir, const std::string& name, const Bytes& bytes) {
  WriteText(dir / name, std::string(bytes.begin(), bytes.end()));
  return (dir / name).string();
}

TEST_F(Thumbnailer, WritesNothingForWhatCannotBeDrawn) {
  const auto text = [](const std::string& s) { return Bytes(s.begin(), s.end()); };
  Bytes garbage = text("MDLX");
  for (int i = 0; i < 200; ++i) garbage.push_back(static_cast<std::uint8_t>(i * 37 + 11));
  const std::vector<NoThumbnailCase> cases = {
      {"empty file", [&](const fs::path& d) { return PutBytes(d, "empty.mdx", {}); },
       "not an MDX model"},
      {"text", [&](const fs::path& d) { return PutBytes(d, "text.mdx", text("not a model\n")); },
       "not an MDX model"},
      {"three bytes", [&](const fs::path& d) { return PutBytes(d, "mdl.mdx", text("MDL")); },
       "not an MDX model"},
      {"PNG picture",
       [&](const fs::path& d) { return PutBytes(d, "p.mdx", text("\x89PNG\r\n\x1a\n0000")); },
       "not an MDX model"},
      {"signature only", [&](const fs::path& d) { return PutBytes(d, "s.mdx", text("MDLX")); },
       "nothing to draw"},
      {"header only",
       [&](const fs::path& d) { return PutBytes(d, "h.mdx", MdxBuilder().Header(4).Build()); },
       "nothing to draw"},
      {"name only",
       [&](const fs::path& d) {
         return PutBytes(d, "n.mdx", MdxBuilder().Header(4).Chunk("MODL", ModlBody("n")).Build());
       },
       "nothing to draw"},
      {"vertices without triangles",
       [&](const fs::path& d) { return PutBytes(d, "v.mdx", Model({GeosetBody(kSquare, {})})); },
       "nothing to draw"},
      {"signature and garbage", [&](const fs::path& d) { return PutBytes(d, "g.mdx", garbage); },
       "nothing to draw"},
      {"missing file", [&](const fs::path& d) { return (d / "missing.mdx").string(); },
       "not a readable file"},
      {"folder",
       [&](const fs::path& d) {
         fs::create_directories(d / "folder.mdx");
         return (d / "folder.mdx").string();
       },
       "not a readable file"},
      // A pipe nobody writes to would keep a reader waiting for ever.
      {"pipe",
       [&](const fs::path& d) {
         const std::string path = (d / "pipe.mdx").string();
         EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0);
         return path;
       },
       "not a readable file"},
  };
  for (const NoThumbnailCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string in = c.make(dir_);
    // Nothing is created, and a thumbnail already there stays as it was.
    for (bool existing : {false, true}) {
      SCOPED_TRACE(existing ? "over an old thumbnail" : "no thumbnail before");
      fs::remove(Out());
      if (existing) WriteText(Out(), "old thumbnail");
      const CommandRun run = Thumbnail(in, Out(), 128);
      EXPECT_EQ(run.status, 1) << run.err;
      EXPECT_LT(run.seconds, kBoundSeconds);
      EXPECT_NE(run.err.find(c.reason), std::string::npos) << run.err;
      if (existing) {
        EXPECT_EQ(ReadText(Out()), "old thumbnail");
        EXPECT_EQ(OutFolder(), std::set<std::string>{"thumb.png"});
      } else {
        EXPECT_EQ(OutFolder(), std::set<std::string>{});
      }
    }
  }
}

TEST_F(Thumbnailer, UsageErrorsWriteNothing) {
  const std::string in = Quoted(Put("square.mdx", Model({GeosetBody(kSquare, kTwoTriangles)})));
  const std::string out = Quoted(Out());
  for (const std::string& arguments :
       {std::string(), in, in + " " + out, in + " " + out + " 0", in + " " + out + " -3",
        in + " " + out + " 12a", in + " " + out + " 5000", in + " " + out + " 99999999999999",
        in + " " + out + " 64 extra"}) {
    SCOPED_TRACE(arguments);
    const CommandRun run = Thumbnail(arguments);
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_NE(run.err.find("usage:"), std::string::npos) << run.err;
    EXPECT_EQ(OutFolder(), std::set<std::string>{});
  }
}

// What a render can do wrong, played by a stand-in for quarvel-cli. It is
// called with options, `render EMPTY`, `load IN`, more options and `render
// MODEL`: kFindPictures puts the picture of the empty view in $e, the
// model's in $m.
constexpr char kFindPictures[] =
    "p=; e=; m=; for a; do if [ \"$p\" = render ]; then "
    "if [ -z \"$e\" ]; then e=$a; else m=$a; fi; fi; p=$a; done\n";

struct FakeRender {
  const char* name;
  const char* script;
  int status;
  const char* reason;
};

TEST_F(Thumbnailer, ABadRenderGivesNoThumbnailAndAHungOneIsStopped) {
  const std::string in = Put("square.mdx", Model({GeosetBody(kSquare, kTwoTriangles)}));
  const std::vector<FakeRender> renders = {
      {"hangs after a part of the picture", "printf part > \"$m\"; exec sleep 600", 1,
       "longer than"},
      {"hangs and ignores the end signal", "trap '' TERM; printf part > \"$m\"; exec sleep 600", 1,
       "longer than"},
      {"fails after a part of the picture", "printf part > \"$m\"; exit 1", 1, "failed"},
      {"says it drew but wrote nothing", "exit 0", 1, "no picture"},
      {"draws just the empty view", "printf same > \"$e\"; printf same > \"$m\"", 1,
       "nothing to draw"},
      {"draws the model", "printf empty > \"$e\"; printf model > \"$m\"", 0, ""},
  };
  for (const FakeRender& r : renders) {
    SCOPED_TRACE(r.name);
    const fs::path fake = dir_ / "fake-cli";
    WriteText(fake, std::string("#!/bin/sh\n") + kFindPictures + r.script + "\n");
    fs::permissions(fake, fs::perms::owner_all);
    fs::remove(Out());
    const CommandRun run = Thumbnail(
        in, Out(), 64, "QUARVEL_THUMBNAIL_SECONDS=1 QUARVEL_CLI=" + Quoted(fake.string()));
    EXPECT_EQ(run.status, r.status) << run.err;
    // One second, two more for the kill after the end signal.
    EXPECT_LT(run.seconds, 30);
    if (r.status == 0) {
      EXPECT_EQ(ReadText(Out()), "model");
      EXPECT_EQ(OutFolder(), std::set<std::string>{"thumb.png"});
    } else {
      EXPECT_NE(run.err.find(r.reason), std::string::npos) << run.err;
      EXPECT_EQ(OutFolder(), std::set<std::string>{});
    }
  }
}

// What lies at OUTPUT before the run, and how to tell it was left alone.
struct OutputCase {
  const char* name;
  // Makes it at `out` in the folder `dir` (the model is `in`).
  std::function<void(const fs::path& dir, const fs::path& out, const fs::path& in)> make;
  const char* reason;  // in the message; empty: OUTPUT may be replaced
};

// The kind of what `path` names, links not followed.
std::string KindOf(const fs::path& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return "absent";
  if (S_ISLNK(st.st_mode)) {
    std::error_code ec;
    return "link to " + fs::read_symlink(path, ec).string();
  }
  if (S_ISDIR(st.st_mode))
    return "directory of " +
           std::to_string(std::distance(fs::directory_iterator(path), fs::directory_iterator()));
  if (S_ISFIFO(st.st_mode)) return "fifo";
  if (S_ISSOCK(st.st_mode)) return "socket";
  if (S_ISCHR(st.st_mode)) return "character device";
  if (S_ISREG(st.st_mode)) return "file " + std::to_string(st.st_ino) + ": " + ReadText(path);
  return "other";
}

// A socket bound at `path`; the listening end is closed at once, the name stays.
void MakeSocket(const fs::path& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(path.string().size(), sizeof address.sun_path);
  std::strcpy(address.sun_path, path.c_str());
  EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ::close(fd);
}

TEST_F(Thumbnailer, WritesNothingButItsOwnPicture) {
  const std::string in = Put("square.mdx", Model({GeosetBody(kSquare, kTwoTriangles)}));
  const fs::path victim = dir_ / "victim.txt";
  const std::vector<OutputCase> cases = {
      {"a link to another file",
       [&](const fs::path&, const fs::path& out, const fs::path&) {
         fs::create_symlink(victim, out);
       },
       "is a symbolic link"},
      {"a link to nothing",
       [&](const fs::path& d, const fs::path& out, const fs::path&) {
         fs::create_symlink(d / "created.png", out);
       },
       "is a symbolic link"},
      {"a link to a folder",
       [&](const fs::path& d, const fs::path& out, const fs::path&) {
         fs::create_directories(d / "elsewhere");
         fs::create_directory_symlink(d / "elsewhere", out);
       },
       "is a symbolic link"},
      {"a link to the model",
       [&](const fs::path&, const fs::path& out, const fs::path& model) {
         fs::create_symlink(model, out);
       },
       "is a symbolic link"},
      {"a folder",
       [&](const fs::path&, const fs::path& out, const fs::path&) { fs::create_directories(out); },
       "is a directory"},
      {"a pipe",
       [&](const fs::path&, const fs::path& out, const fs::path&) {
         ASSERT_EQ(::mkfifo(out.c_str(), 0600), 0);
       },
       "is not a regular file"},
      {"a socket", [&](const fs::path&, const fs::path& out, const fs::path&) { MakeSocket(out); },
       "is not a regular file"},
      {"a hard link to the model",
       [&](const fs::path&, const fs::path& out, const fs::path& model) {
         fs::create_hard_link(model, out);
       },
       "is the model itself"},
      {"an old thumbnail",
       [&](const fs::path&, const fs::path& out, const fs::path&) {
         WriteText(out, "old thumbnail");
       },
       ""},
      // Renamed over, never written through: the other name keeps its bytes.
      {"a file with a second name",
       [&](const fs::path&, const fs::path& out, const fs::path&) {
         WriteText(out, "shared");
         fs::create_hard_link(out, victim.string() + ".second");
       },
       ""},
  };
  for (const OutputCase& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir_ / "out");
    fs::create_directories(dir_ / "out");
    fs::remove(victim.string() + ".second");
    WriteText(victim, "victim");
    const fs::path out = Out("x.png");
    c.make(dir_, out, in);
    const std::string before = KindOf(out);
    const std::string modelBefore = ReadText(in);
    const CommandRun run = Thumbnail(in, out.string(), 32);
    EXPECT_EQ(ReadText(victim), "victim");
    EXPECT_EQ(ReadText(in), modelBefore);
    EXPECT_FALSE(fs::exists(dir_ / "created.png"));
    if (*c.reason) {
      EXPECT_EQ(run.status, 1) << run.err;
      EXPECT_NE(run.err.find(c.reason), std::string::npos) << run.err;
      EXPECT_EQ(KindOf(out), before);
      EXPECT_EQ(OutFolder(), std::set<std::string>{"x.png"}) << "a temporary file was left";
    } else {
      ASSERT_EQ(run.status, 0) << run.err;
      ExpectThumbnail(out.string(), 32);
      EXPECT_EQ(OutFolder(), std::set<std::string>{"x.png"});
      if (fs::exists(victim.string() + ".second")) {
        EXPECT_EQ(ReadText(victim.string() + ".second"), "shared");
      }
    }
  }
  // The model given as its own output, by the same name.
  const std::string model = ReadText(in);
  const CommandRun itself = Thumbnail(in, in, 32);
  EXPECT_EQ(itself.status, 1) << itself.err;
  EXPECT_NE(itself.err.find("is the model itself"), std::string::npos) << itself.err;
  EXPECT_EQ(ReadText(in), model);
  // A device is made only where the test may make one (as root), in its own
  // folder: a node of the null device.
  const fs::path device = Out("device.png");
  if (::mknod(device.c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0) {
    const CommandRun run = Thumbnail(in, device.string(), 32);
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.err.find("is not a regular file"), std::string::npos) << run.err;
    EXPECT_EQ(KindOf(device), "character device");
  }
}

// OUTPUT changed while the render ran: it is looked at again before the
// rename. The stand-in renders, then makes OUTPUT something else.
TEST_F(Thumbnailer, AnOutputThatChangesDuringTheRenderIsLookedAtAgain) {
  const std::string in = Put("square.mdx", Model({GeosetBody(kSquare, kTwoTriangles)}));
  const std::string out = Out("x.png");
  WriteText(dir_ / "victim.txt", "victim");
  const struct {
    const char* name;
    std::string change;
    const char* reason;
    const char* kind;
  } changes[] = {
      {"becomes a link",
       "rm -f " + Quoted(out) + "; ln -s " + Quoted((dir_ / "victim.txt").string()) + " " +
           Quoted(out),
       "is a symbolic link", "link"},
      {"becomes a folder", "rm -f " + Quoted(out) + "; mkdir " + Quoted(out), "is a directory",
       "directory of 0"},
      {"becomes a pipe", "rm -f " + Quoted(out) + "; mkfifo " + Quoted(out),
       "is not a regular file", "fifo"},
  };
  for (const auto& c : changes) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir_ / "out");
    fs::create_directories(dir_ / "out");
    WriteText(out, "old thumbnail");
    const fs::path fake = dir_ / "fake-cli";
    WriteText(fake, std::string("#!/bin/sh\n") + kFindPictures +
                        "printf empty > \"$e\"; printf model > \"$m\"\n" + c.change + "\n");
    fs::permissions(fake, fs::perms::owner_all);
    const CommandRun run = Thumbnail(in, out, 64, "QUARVEL_CLI=" + Quoted(fake.string()));
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.err.find(c.reason), std::string::npos) << run.err;
    EXPECT_EQ(KindOf(out).rfind(c.kind, 0), 0u) << KindOf(out);
    EXPECT_EQ(ReadText(dir_ / "victim.txt"), "victim");
    EXPECT_EQ(OutFolder(), std::set<std::string>{"x.png"});
  }
}

// The limits the render runs under, as a stand-in sees them: the seconds
// given to `timeout` (its parent) and its own address-space limit.
TEST_F(Thumbnailer, TheRenderRunsUnderATimeAndAMemoryLimit) {
  const std::string in = Put("square.mdx", Model({GeosetBody(kSquare, kTwoTriangles)}));
  const fs::path seen = dir_ / "seen";
  const fs::path fake = dir_ / "fake-cli";
  WriteText(fake, std::string("#!/bin/sh\n") + kFindPictures +
                      "{ tr '\\0' ' ' < /proc/$PPID/cmdline; echo; ulimit -v; } > " +
                      Quoted(seen.string()) + "\nprintf empty > \"$e\"; printf model > \"$m\"\n");
  fs::permissions(fake, fs::perms::owner_all);
  const struct {
    const char* seconds;  // nullptr: unset
    const char* memory;
    const char* timeoutSeconds;
    const char* addressSpace;  // in KiB, as ulimit -v says it
  } cases[] = {
      {nullptr, nullptr, "20", "2097152"}, {"0", "0", "20", "2097152"},
      {"-1", "-1", "20", "2097152"},       {"abc", "abc", "20", "2097152"},
      {"", "", "20", "2097152"},           {"1.5", "1.5", "20", "2097152"},
      {" 5", "512 ", "20", "2097152"},     {"3601", "99999999999", "20", "2097152"},
      {"7", "512", "7", "524288"},         {"3600", "unlimited", "3600", "unlimited"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("seconds '") + (c.seconds ? c.seconds : "(unset)") + "', memory '" +
                 (c.memory ? c.memory : "(unset)") + "'");
    fs::remove(seen);
    std::string environment = "unset QUARVEL_THUMBNAIL_SECONDS QUARVEL_THUMBNAIL_MEMORY; ";
    if (c.seconds) environment += "QUARVEL_THUMBNAIL_SECONDS=" + Quoted(c.seconds) + " ";
    if (c.memory) environment += "QUARVEL_THUMBNAIL_MEMORY=" + Quoted(c.memory) + " ";
    const CommandRun run =
        RunCommand(environment + "QUARVEL_CLI=" + Quoted(fake.string()) + " " +
                   Quoted(QUARVEL_THUMBNAILER) + " " + Quoted(in) + " " + Quoted(Out()) + " 64");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(ReadText(Out()), "model");
    const std::string text = ReadText(seen);
    EXPECT_EQ(text.rfind(std::string("timeout -k 2 ") + c.timeoutSeconds + " ", 0), 0u) << text;
    EXPECT_NE(text.find(std::string("\n") + c.addressSpace + "\n"), std::string::npos) << text;
  }
}

// Every shared sample: a thumbnail exactly when the model has a triangle to
// draw, of the size asked, in bounded time.
TEST_F(Thumbnailer, EverySampleGetsAThumbnailOfTheSizeAskedOrNothing) {
  const std::vector<std::string> samples = SampleFiles();
  if (samples.empty()) GTEST_SKIP() << "no sample models in " QUARVEL_SAMPLES_DIR;
  int drawn = 0;
  for (const std::string& sample : samples) {
    SCOPED_TRACE(sample);
    const Bytes bytes = ReadFile(sample);
    quarvel::Model model;
    model.Load(bytes.data(), bytes.size(), nullptr);
    const bool draws = FrameModel(model).framed;

    fs::remove(Out());
    const CommandRun run = Thumbnail(sample, Out(), 128);
    std::cout << fs::path(sample).filename().string() << ": " << run.seconds << " s, "
              << (run.status == 0 ? "thumbnail" : "none") << "\n";
    EXPECT_LT(run.seconds, kBoundSeconds);
    if (draws) {
      ASSERT_EQ(run.status, 0) << run.err;
      ExpectThumbnail(Out(), 128);
      ++drawn;
    } else {
      EXPECT_EQ(run.status, 1) << run.err;
      EXPECT_EQ(OutFolder(), std::set<std::string>{});
    }
  }
  EXPECT_GT(drawn, 0) << "no sample has a triangle to draw";
}

// What the thumbnail shows: the model from three-quarters in front, at the
// first frame of its first Stand, on a transparent background.
class ThumbnailView : public Thumbnailer {
 protected:
  static constexpr int kSide = 96;

  Image Decoded(const std::string& path) {
    Image image;
    TextureInfo info;
    std::string error;
    EXPECT_TRUE(DecodeTextureFile(path, image, info, error)) << path << ": " << error;
    return image;
  }
  // The thumbnail of `model`, decoded; empty when none was written.
  Image ThumbnailOf(const Bytes& model) {
    const std::string in = Put("m.mdx", model);
    fs::remove(Out());
    const CommandRun run = Thumbnail(in, Out(), kSide);
    EXPECT_EQ(run.status, 0) << run.err;
    return run.status == 0 ? Decoded(Out()) : Image{};
  }
  // quarvel-cli's render of `model` with `options`, decoded.
  Image Render(const Bytes& model, const std::string& options) {
    const std::string in = Put("r.mdx", model);
    const std::string png = (dir_ / "r.png").string();
    const CommandRun run = RunCommand(std::string(QUARVEL_CLI) + " load " + Quoted(in) + " size " +
                                      std::to_string(kSide) + "x" + std::to_string(kSide) + " " +
                                      options + " render " + Quoted(png));
    EXPECT_EQ(run.status, 0) << run.err;
    return Decoded(png);
  }
  static std::vector<bool> Opaque(const Image& image) {
    std::vector<bool> mask(static_cast<std::size_t>(kSide) * kSide, false);
    if (image.width != kSide || image.height != kSide) return mask;
    for (int i = 0; i < kSide * kSide; ++i) mask[i] = image.Pixel(i % kSide, i / kSide)[3] > 0;
    return mask;
  }
};

MdxBuilder CornerGeoset() {
  std::vector<float> xyz;
  for (const V3& c : kCornerPoints)
    for (double v : {c.x, c.y, c.z}) xyz.push_back(static_cast<float>(v));
  return GeosetBody(xyz,
                    std::vector<std::uint16_t>(kCornerTriangles.begin(), kCornerTriangles.end()));
}

TEST_F(ThumbnailView, LooksFromThreeQuartersInFrontOnATransparentBackground) {
  const Image image = ThumbnailOf(Model({CornerGeoset()}));
  ASSERT_EQ(image.width, kSide);
  for (const auto& [x, y] : {std::pair{0, 0}, std::pair{kSide - 1, 0}, std::pair{0, kSide - 1},
                             std::pair{kSide - 1, kSide - 1}})
    EXPECT_EQ(image.Pixel(x, y)[3], 0) << x << "," << y;
  const std::vector<bool> drawn = Opaque(image);
  const std::vector<bool> expected = ExpectedMask(NamedEye({2, 1, 1}, {0, 0, 1}), kSide, kSide);
  EXPECT_GE(Overlap(BoxOf(drawn, kSide), BoxOf(expected, kSide)), 0.8);
  EXPECT_GE(Overlap(drawn, expected), 0.8);
  // Not the view's start state from above.
  EXPECT_LT(Overlap(drawn, ExpectedMask(NamedEye({0, 0, 1}, {0, 1, 0}), kSide, kSide)), 0.6);
}

// The corner model and a plate beside it that a geoset animation shows at
// frame 0 and hides from frame 2000, where "Stand Ready" begins, after
// "Walk".
Bytes StandHidesThePlate() {
  MdxBuilder seqs;
  for (const auto& [name, start, end] :
       {std::tuple{"Walk", 0, 1000}, std::tuple{"Stand Ready", 2000, 3000}})
    seqs.Text(name, 80).I32s({start, end, 0, 0, 0, 0}).F32(0).F32s({0, 0, 0, 0, 0, 0});
  MdxBuilder alpha;
  alpha.Tag("KGAO").I32(2).I32(0).I32(-1).I32(0).F32(1).I32(2000).F32(0);
  MdxBuilder geoa;
  geoa.Sized(MdxBuilder().F32(1).I32(0).F32s({1, 1, 1}).I32(1).Append(alpha));
  MdxBuilder geos;
  geos.Sized(CornerGeoset());
  geos.Sized(GeosetBody({0, 50, 0, 60, 50, 0, 0, 90, 0, 60, 90, 0}, {0, 1, 2, 2, 1, 3}));
  return MdxBuilder()
      .Header(4)
      .Chunk("MODL", ModlBody("stand"))
      .Chunk("SEQS", seqs)
      .Chunk("GEOS", geos)
      .Chunk("GEOA", geoa)
      .Build();
}

bool SamePixels(const Image& a, const Image& b) {
  return a.width == b.width && a.height == b.height && a.rgba == b.rgba;
}

TEST_F(ThumbnailView, ShowsTheFirstFrameOfTheFirstStandElseTheBindPose) {
  const Bytes model = StandHidesThePlate();
  const Image thumbnail = ThumbnailOf(model);
  const std::string view = "background none view three-quarter ";
  const Image stand = Render(model, view + "sequence 1");
  const Image walk = Render(model, view + "sequence 0");
  ASSERT_FALSE(SamePixels(stand, walk)) << "the fixture tells the sequences apart";
  EXPECT_TRUE(SamePixels(thumbnail, stand));

  // Without a Stand: the model as modelled.
  Bytes noStand = model;
  const std::string name = "Stand Ready";
  const auto at = std::search(noStand.begin(), noStand.end(), name.begin(), name.end());
  ASSERT_NE(at, noStand.end());
  std::copy_n("Standing!!!", name.size(), at);
  const Image bind = Render(noStand, view + "sequence -1");
  EXPECT_TRUE(SamePixels(ThumbnailOf(noStand), bind));
  EXPECT_FALSE(SamePixels(bind, stand));
}

TEST_F(ThumbnailView, AFlatModelEdgeOnFromThreeQuartersIsDrawnFromTheFront) {
  // A wall in the plane x = 2y, which holds the three-quarter direction
  // (2, 1, 1) through the middle of its box: seen from there it is a line.
  const Bytes wall =
      Model({GeosetBody({0, 0, 0, 60, 30, 0, 0, 0, 60, 60, 30, 60}, {0, 1, 2, 2, 1, 3})});
  const Image edgeOn = Render(wall, "background none view three-quarter");
  EXPECT_EQ(BoxOf(Opaque(edgeOn), kSide).Area(), 0) << "the fixture is edge-on";
  const Image thumbnail = ThumbnailOf(wall);
  EXPECT_TRUE(SamePixels(thumbnail, Render(wall, "background none view front")));
  EXPECT_GT(BoxOf(Opaque(thumbnail), kSide).Area(), 400);
}

}  // namespace
}  // namespace quarvel::test
