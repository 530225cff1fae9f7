// quarvel-cli: the editor's commands from the command line, run in the
// order given on one Model and one tree.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "file_handle.h"
#include "model.h"
#include "model_check.h"
#include "model_pose.h"
#include "model_textures.h"
#include "quarvel_version.h"
#include "safe_file.h"
#include "texture_decode.h"
#include "tree_store.h"
#if QUARVEL_RENDER
#include "model_renderer.h"
#include "offscreen_context.h"
#endif

namespace {

constexpr char kUsage[] =
    "usage: quarvel-cli [COMMAND [ARGUMENT]]...\n"
    "  load FILE         like \"Load MDX\": adds a root node for FILE to the tree\n"
    "  save FILE         like \"Save MDX\"\n"
    "  update            like \"Update\": prints each message box text on its own line, then the "
    "new size\n"
    "  export FILE       like \"&Export\": writes the OBJ vertex lines\n"
    "  import FILE       like \"&Import\": reads OBJ vertex lines into the vertices\n"
    "  tree              prints the whole tree as it stands\n"
    "  info              prints name: N lines: version, then the count of each kind of record\n"
    "  texture-dir DIR   adds DIR to the folders textures are looked for in\n"
    "  textures          prints each texture: index, path, and the file found (format, size) or "
    "why not\n"
    "  decode IN OUT     decodes the texture file IN (BLP, DDS, TGA, ...) into the PNG OUT\n"
    "  untextured        later renders draw as the untextured view does\n"
    "  size WxH          the size of later renders (640x480 until set)\n"
    "  sequence N        the sequence that later poses and renders show (0 first, -1 the bind "
    "pose)\n"
    "  frame T           the time T, in frames (ms) from that sequence's start\n"
    "  pose FILE         writes every vertex at that sequence and time as OBJ \"v\" lines, like "
    "\"&Export\"\n"
    "  render FILE       draws the view at its start state (framed) into the PNG FILE, no display "
    "needed\n"
    "  check             prints the model check's findings, one a line, then the summary; the "
    "exit status is then 3 when one is an error\n"
    "Commands run in order; options act on the commands after them.\n"
    "Example: quarvel-cli load a.mdx update save b.mdx tree\n"
    "--help prints this text, --version the version.\n";

// The message boxes of Update, one line each.
class PrintingNotifier final : public quarvel::Notifier {
 public:
  void Notify(std::string_view text, std::string_view) override {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
  }
};

// What the commands of one run share.
struct Session {
  explicit Session(quarvel::Model& m) : model(m) {}
  quarvel::Model& model;
  quarvel::TreeStore tree;
  PrintingNotifier notifier;
  std::string modelPath;  // of the last model loaded
  std::vector<std::string> textureFolders;
  int width = 640;  // of later renders
  int height = 480;
  bool textured = true;
  int sequence = quarvel::ModelPose::kBindPose;  // of later poses and renders
  std::int32_t frame = 0;
#if QUARVEL_RENDER
  // One context for the renders of a run while their size stays: making
  // one costs more than drawing a model in it.
  std::unique_ptr<quarvel::OffscreenContext> context;
  int contextWidth = 0, contextHeight = 0;
#endif
  bool checkFoundError = false;  // the run ends with status 3
};

// A command's outcome: 0 to go on, else the exit status of the run. It is
// given its arguments.
using Handler = int (*)(Session&, char** args);

int Fail(const std::string& message) {
  std::fprintf(stderr, "quarvel-cli: %s\n", message.c_str());
  return 1;
}

int Load(Session& s, char** args) {
  const char* path = args[0];
  const quarvel::FileHandle in = quarvel::OpenFile(path, "rb");
  if (!in) return Fail(std::string("cannot open ") + path + ": " + std::strerror(errno));
  s.model.Load(in.get(), s.tree);
  s.modelPath = path;
  const std::string message = s.model.LoadMessage();
  if (!message.empty()) std::fprintf(stderr, "warning: %s: %s\n", path, message.c_str());
  return 0;
}

int Import(Session& s, char** args) {
  const char* path = args[0];
  const quarvel::FileHandle in = quarvel::OpenFile(path, "rb");
  if (!in) return Fail(std::string("cannot open ") + path + ": " + std::strerror(errno));
  const std::string message = s.model.ImportObj(in.get()).Message();
  if (!message.empty()) std::fprintf(stderr, "warning: %s: %s\n", path, message.c_str());
  return 0;
}

int Save(Session& s, char** args) {
  const char* path = args[0];
  std::string error;
  if (!quarvel::WriteFileSafely(
          path, [&](std::FILE* out) { return s.model.Save(out); }, error))
    return Fail(error);
  return 0;
}

int Export(Session& s, char** args) {
  const char* path = args[0];
  std::string error;
  if (!quarvel::WriteFileSafely(
          path, [&](std::FILE* out) { return s.model.ExportObj(out); }, error))
    return Fail(error);
  return 0;
}

int Update(Session& s, char**) {
  std::printf("%d\n", s.model.UpdateSizes(s.notifier));
  return 0;
}

int Tree(Session& s, char**) {
  std::string text;
  s.tree.Print(text);
  std::fwrite(text.data(), 1, text.size(), stdout);
  return 0;
}

int TextureDir(Session& s, char** args) {
  s.textureFolders.emplace_back(args[0]);
  return 0;
}

// One line a texture: "INDEX: PATH: " and the file found with its format
// and size, "replaceable N", or "missing" and where it was looked for.
int Textures(Session& s, char**) {
  const auto textures = quarvel::LoadModelTextures(s.model, s.modelPath, s.textureFolders);
  for (std::size_t i = 0; i < textures.size(); ++i)
    std::printf("%zu: %s: %s\n", i, textures[i].path.c_str(), textures[i].Describe().c_str());
  return 0;
}

int Decode(Session&, char** args) {
  quarvel::TextureInfo info;
  std::string error;
  if (!quarvel::DecodeTextureToPng(args[0], args[1], info, error))
    return Fail(std::string("cannot decode ") + args[0] + ": " + error);
  return 0;
}

// What a file holds at a glance, one "name: N" line each.
int Info(Session& s, char**) {
  const quarvel::Model& m = s.model;
  std::size_t vertices = 0, triangles = 0, layers = 0;
  for (const quarvel::Geoset& g : m.geos.geosets) {
    vertices += g.vrtx.x.size();
    triangles += g.pvtx.indices.size() / 3;
  }
  for (const quarvel::Material& material : m.mtls.materials) layers += material.layers.size();
  const std::pair<const char*, std::size_t> lines[] = {
      {"geosets", m.geos.geosets.size()},
      {"vertices", vertices},
      {"triangles", triangles},
      {"materials", m.mtls.materials.size()},
      {"layers", layers},
      {"textures", m.texs.textures.size()},
      {"texture animations", m.txan.animations.size()},
      {"sequences", m.seqs.sequences.size()},
      {"global sequences", m.glbs.globals.size()},
      {"geoset animations", m.geoa.animations.size()},
      {"bones", m.bone.bones.size()},
      {"lights", m.lite.lights.size()},
      {"helpers", m.help.nodes.size()},
      {"attachments", m.atch.attachments.size()},
      {"particle emitters", m.prem.emitters.size()},
      {"particle emitters 2", m.pre2.emitters.size()},
      {"ribbon emitters", m.ribb.emitters.size()},
      {"event objects", m.evts.nodes.size()},
      {"collision shapes", m.clid.shapes.size()},
      {"cameras", m.cams.cameras.size()},
      {"pivot points", m.pivt.points.size()},
  };
  std::printf("version: %d\n", m.version);
  for (const auto& [name, count] : lines) std::printf("%s: %zu\n", name, count);
  return 0;
}

// A whole number from the command line, or a usage error naming it.
bool Number(const char* text, long long low, long long high, long long& out) {
  char* end = nullptr;
  errno = 0;
  out = std::strtoll(text, &end, 10);
  return errno == 0 && end != text && *end == 0 && out >= low && out <= high;
}

int SequenceOption(Session& s, char** args) {
  long long n;
  if (!Number(args[0], -1, 2147483647, n)) {
    std::fprintf(stderr,
                 "quarvel-cli: sequence wants an index from -1 (the bind pose) up, not '%s'\n",
                 args[0]);
    return 2;
  }
  s.sequence = static_cast<int>(n);
  return 0;
}

int Frame(Session& s, char** args) {
  long long n;
  if (!Number(args[0], -2147483647LL - 1, 2147483647, n)) {
    std::fprintf(stderr, "quarvel-cli: frame wants a whole number of frames, not '%s'\n", args[0]);
    return 2;
  }
  s.frame = static_cast<std::int32_t>(n);
  return 0;
}

// The pose of the chosen sequence at the chosen frame, global sequences
// having run as long; no camera, so no billboard turns.
void PoseNow(const Session& s, quarvel::ModelPose& pose) {
  pose.Evaluate(s.sequence, s.frame, s.frame, nullptr);
}

int Pose(Session& s, char** args) {
  if (s.sequence >= static_cast<int>(s.model.seqs.sequences.size()))
    return Fail("there is no sequence " + std::to_string(s.sequence) + ": the model has " +
                std::to_string(s.model.seqs.sequences.size()));
  quarvel::ModelPose pose(s.model);
  PoseNow(s, pose);
  const std::string text = quarvel::PoseObjText(pose);
  std::string error;
  if (!quarvel::WriteFileSafely(
          args[0],
          [&](std::FILE* out) {
            return std::fwrite(text.data(), 1, text.size(), out) == text.size();
          },
          error))
    return Fail(error);
  return 0;
}

int Size(Session& s, char** args) {
  int width = 0, height = 0;
  char rest = 0;
  if (std::sscanf(args[0], "%dx%d%c", &width, &height, &rest) != 2 || width < 1 || height < 1 ||
      width > 16384 || height > 16384) {
    std::fprintf(stderr, "quarvel-cli: size wants WIDTHxHEIGHT, each 1 to 16384, not '%s'\n",
                 args[0]);
    return 2;
  }
  s.width = width;
  s.height = height;
  return 0;
}

int Untextured(Session& s, char**) {
  s.textured = false;
  return 0;
}

// The view at its start state: framed, not turned, not zoomed.
int Render(Session& s, char** args) {
#if !QUARVEL_RENDER
  (void)s;
  (void)args;
  return Fail("cannot render: this build has no OpenGL");
#else
  std::string error;
  if (!s.context || s.contextWidth != s.width || s.contextHeight != s.height) {
    s.context.reset();
    auto context = std::make_unique<quarvel::OffscreenContext>();
    if (!context->Create(s.width, s.height, error)) return Fail("cannot render: " + error);
    s.context = std::move(context);
    s.contextWidth = s.width;
    s.contextHeight = s.height;
  }
  if (s.sequence >= static_cast<int>(s.model.seqs.sequences.size()))
    return Fail("there is no sequence " + std::to_string(s.sequence) + ": the model has " +
                std::to_string(s.model.seqs.sequences.size()));
  quarvel::ModelRenderer renderer(s.model);
  renderer.Initialize(quarvel::kViewBackground);
  renderer.Resize(s.width, s.height);
  quarvel::ModelPose pose(s.model);
  PoseNow(s, pose);
  renderer.SetPose(&pose);
  quarvel::ViewSettings view;
  view.textured = s.textured;
  if (s.textured)
    renderer.SetTextures(quarvel::LoadModelTextures(s.model, s.modelPath, s.textureFolders));
  renderer.Draw(view);
  const quarvel::Image image = s.context->ReadImage();
  renderer.ReleaseGl();
  if (!quarvel::WritePng(image, args[0], error)) return Fail(error);
  return 0;
#endif
}

// "LEVEL: PLACE: sentence" per finding, then "N errors, N warnings, N
// unused"; the model is only read.
int Check(Session& s, char**) {
  const std::vector<quarvel::CheckFinding> findings = quarvel::CheckModel(s.model);
  for (const quarvel::CheckFinding& f : findings)
    std::printf("%s\n", quarvel::FindingLine(f).c_str());
  const quarvel::CheckCounts counts = quarvel::CountFindings(findings);
  std::printf("%s\n", quarvel::SummaryLine(counts).c_str());
  s.checkFoundError |= counts.errors > 0;
  return 0;
}

struct Command {
  std::string_view name;
  int arguments;
  const char* needs;  // what the arguments are, for the usage error
  Handler run;
};

constexpr Command kCommands[] = {
    {"load", 1, "FILE", Load},
    {"save", 1, "FILE", Save},
    {"update", 0, "", Update},
    {"export", 1, "FILE", Export},
    {"import", 1, "FILE", Import},
    {"tree", 0, "", Tree},
    {"texture-dir", 1, "DIR", TextureDir},
    {"textures", 0, "", Textures},
    {"info", 0, "", Info},
    {"decode", 2, "IN and OUT", Decode},
    {"sequence", 1, "N", SequenceOption},
    {"frame", 1, "T", Frame},
    {"pose", 1, "FILE", Pose},
    {"untextured", 0, "", Untextured},
    {"size", 1, "WxH", Size},
    {"render", 1, "FILE", Render},
    {"check", 0, "", Check},
};

int Run(int argc, char** argv) {
  static quarvel::Model model;
  Session session(model);

  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h")) {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (!std::strcmp(argv[i], "--version")) {
      std::printf("%s\n", QUARVEL_VERSION);
      return 0;
    }
  }
  if (argc < 2) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  for (int i = 1; i < argc; ++i) {
    const std::string_view name = argv[i];
    const Command* command = nullptr;
    for (const Command& c : kCommands)
      if (c.name == name) command = &c;
    if (!command) {
      std::fprintf(stderr, "quarvel-cli: unknown command '%s'\n%s", argv[i], kUsage);
      return 2;
    }
    if (i + command->arguments >= argc) {
      std::fprintf(stderr, "quarvel-cli: %s needs %s\n%s", argv[i], command->needs, kUsage);
      return 2;
    }
    if (const int status = command->run(session, argv + i + 1)) return status;
    i += command->arguments;
  }
  if (std::fflush(stdout) != 0)
    return Fail(std::string("cannot write the output: ") + std::strerror(errno));
  return session.checkFoundError ? 3 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return Run(argc, argv);
  } catch (const std::exception& e) {
    // A tree past what it can hold, or memory run out: said plainly.
    std::fflush(stdout);
    return Fail(e.what());
  }
}
