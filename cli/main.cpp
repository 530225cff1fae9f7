// quarvel-cli: the editor's commands from the command line, run in the
// order given on one Model and one tree.
#include <array>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/file_handle.h"
#include "base/regular_file.h"
#include "base/safe_file.h"
#include "batch.h"
#ifdef QUARVEL_GLTF
#include "gltf_export.h"
#endif
#include "mdl/mdl_load.h"
#include "mdl/mdl_save.h"
#include "model.h"
#include "model_check.h"
#include "model_pose.h"
#include "model_textures.h"
#include "particles.h"
#include "quarvel_version.h"
#include "render_plugin_loader.h"
#include "render_settings.h"
#include "sequence_names.h"
#include "texture_decode.h"
#include "tree/tree_store.h"

namespace {

constexpr char kUsage[] =
    "usage: quarvel-cli [COMMAND [ARGUMENT]]...\n"
    "  load FILE         like \"Load MDX\": adds a root node for FILE to the tree\n"
    "  save FILE         like \"Save MDX\"; MDL text when FILE ends in .mdl\n"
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
    "  size WxH          the size of later renders (640x480 until set; 1 to 8192 each)\n"
    "  view NAME         the camera of later renders: start (the default), front, back, left,\n"
    "                    right, top, bottom, three-quarter, or camera N (the model's own)\n"
    "  team N            the player colour of team colour and team glow, 0 (red) to 23\n"
    "  background R,G,B  the colour behind later renders, 0 to 255 each; none: transparent\n"
    "  sequence N        the sequence that later poses and renders show (0 first, -1 the bind "
    "pose; stand: the first named Stand, else the bind pose)\n"
    "  frame T           the time T, in frames (ms) from that sequence's start\n"
    "  pose FILE         writes every vertex at that sequence and time as OBJ \"v\" lines, like "
    "\"&Export\"\n"
    "  state             prints what the pose evaluates besides vertices: geoset alpha and "
    "colour, layer alpha, texture and texture transform, node visibility\n"
    "  noparticles       later renders draw no particles or ribbons\n"
    "  seed N            the seed of particle emission (1 until set)\n"
    "  particles FILE    writes every live particle and ribbon point at that sequence and time\n"
    "  render FILE       draws the view chosen (framed) into the PNG FILE, no display needed\n"
    "  gltf FILE         writes the model as binary glTF 2.0 (.glb), textured, skinned and "
    "animated; prints one line for each thing it could not carry\n"
    "  check             prints the model check's findings, one a line, then the summary; the "
    "exit status is then 3 when one is an error\n"
    "The whole command line is checked before the first command runs; commands run in order,\n"
    "and options act on the commands after them.\n"
    "Example: quarvel-cli load a.mdx update save b.mdx tree\n"
    "quarvel-cli batch [--jobs N] COMMAND... -- FILE... runs the COMMANDs on each FILE as if\n"
    "load FILE came first; {} in an argument stands for FILE without its extension.\n"
    "--help prints this text, --version the version (each only as the first argument).\n";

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
  // The tree is built only when a `tree` command prints it: a load without
  // one reads the records alone.
  bool buildsTree = false;
  PrintingNotifier notifier;
  std::string modelPath;  // of the last model loaded
  std::vector<std::string> textureFolders;
  // Of later renders; the model's path, the texture folders, the sequence,
  // the frame and the seed are filled in as each render runs.
  quarvel::RenderSettings render;
  int sequence = quarvel::ModelPose::kBindPose;  // of later poses and renders
  bool standSequence = false;                    // `sequence stand`: looked up in each model
  std::int32_t frame = 0;
  std::uint32_t seed = 1;  // of particle emission, in later renders too
  // Opened by the first render, which keeps its context for the next ones.
  const quarvel::RenderPlugin* renderPlugin = nullptr;
  ~Session() {
    if (renderPlugin) renderPlugin->release();
  }
  bool checkFoundError = false;  // the run ends with status 3
};

// A command's arguments, checked before any command ran: the words as given
// and the numbers read from them.
struct Args {
  const char* const* words = nullptr;
  std::array<std::int64_t, 4> numbers{};
  const char* operator[](int i) const { return words[i]; }
};

// A command's outcome: 0 to go on, else the exit status of the run.
using Handler = int (*)(Session&, const Args& args);

// Reads a command's argument words into its numbers; false with the reason
// is a usage error.
using Checker = bool (*)(Args& args, std::string& why);

// A text taken from a file or given as an argument, as the printed tree
// shows it: no control byte or escape sequence reaches the terminal.
std::string Shown(std::string_view text) {
  std::string out;
  quarvel::AppendEscapedText(out, text);
  return out;
}

int Fail(const std::string& message) {
  std::fprintf(stderr, "quarvel-cli: %s\n", message.c_str());
  return 1;
}

int Load(Session& s, const Args& args) {
  const char* path = args[0];
  std::vector<char> bytes;
  std::string error;
  if (!quarvel::ReadRegularFile(path, quarvel::kMaxModelFileBytes, bytes, error))
    return Fail("cannot open " + Shown(path) + ": " + error);
  // MDX, or MDL text by the bytes' content; text that cannot be read loads
  // nothing.
  if (!quarvel::mdl::LoadModelFile(s.model, reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                   bytes.size(), s.buildsTree ? &s.tree : nullptr, error))
    return Fail("cannot read " + Shown(path) + ": " + error);
  s.modelPath = path;
  const std::string message = s.model.LoadMessage();
  if (!message.empty())
    std::fprintf(stderr, "warning: %s: %s\n", Shown(path).c_str(), Shown(message).c_str());
  return 0;
}

int Import(Session& s, const Args& args) {
  const char* path = args[0];
  std::vector<char> text;
  std::string error;
  if (!quarvel::ReadRegularFile(path, quarvel::kMaxObjFileBytes, text, error))
    return Fail("cannot open " + Shown(path) + ": " + error);
  const std::string message = s.model.ImportObjText(std::move(text)).Message();
  if (!message.empty())
    std::fprintf(stderr, "warning: %s: %s\n", Shown(path).c_str(), message.c_str());
  return 0;
}

int Save(Session& s, const Args& args) {
  const char* path = args[0];
  std::string error;
  if (!quarvel::WriteFileSafely(
          path,
          [&](std::FILE* out) {
            if (!quarvel::mdl::IsMdlName(path)) return s.model.Save(out);
            const std::string text = quarvel::mdl::SaveMdl(s.model);
            return std::fwrite(text.data(), 1, text.size(), out) == text.size();
          },
          error))
    return Fail(error);
  return 0;
}

int Gltf(Session& s, const Args& args) {
#ifdef QUARVEL_GLTF
  const char* path = args[0];
  quarvel::GltfOptions options;
  options.modelPath = s.modelPath;
  options.textureFolders = s.textureFolders;
  options.team = s.render.team;
  const quarvel::GltfExport exported = quarvel::ExportGltf(s.model, options);
  std::string error;
  if (!quarvel::WriteFileSafely(
          path,
          [&](std::FILE* out) {
            return std::fwrite(exported.glb.data(), 1, exported.glb.size(), out) ==
                   exported.glb.size();
          },
          error))
    return Fail(error);
  for (const std::string& line : exported.messages) std::printf("gltf: %s\n", Shown(line).c_str());
  return 0;
#else
  (void)s;
  (void)args;
  return Fail("cannot write glTF: this build has no glTF library");
#endif
}

int Export(Session& s, const Args& args) {
  const char* path = args[0];
  std::string error;
  if (!quarvel::WriteFileSafely(
          path, [&](std::FILE* out) { return s.model.ExportObj(out); }, error))
    return Fail(error);
  return 0;
}

int Update(Session& s, const Args&) {
  std::printf("%d\n", s.model.UpdateSizes(s.notifier));
  return 0;
}

int Tree(Session& s, const Args&) {
  // Straight to the output in blocks, never the whole tree in one string.
  s.tree.Print(1 << 16,
               [](std::string_view text) { std::fwrite(text.data(), 1, text.size(), stdout); });
  return 0;
}

int TextureDir(Session& s, const Args& args) {
  s.textureFolders.emplace_back(args[0]);
  return 0;
}

// One line a texture: "INDEX: PATH: " and the file found with its format
// and size, "replaceable N", or "missing" and where it was looked for. From
// the files' headers: no pixels are decoded.
int Textures(Session& s, const Args&) {
  const auto textures = quarvel::ProbeModelTextures(s.model, s.modelPath, s.textureFolders);
  for (std::size_t i = 0; i < textures.size(); ++i)
    std::printf("%zu: %s: %s\n", i, Shown(textures[i].path).c_str(),
                Shown(textures[i].Describe()).c_str());
  return 0;
}

int Decode(Session&, const Args& args) {
  quarvel::TextureInfo info;
  std::string error;
  if (!quarvel::DecodeTextureToPng(args[0], args[1], info, error))
    return Fail("cannot decode " + Shown(args[0]) + ": " + Shown(error));
  return 0;
}

// What a file holds at a glance, one "name: N" line each.
int Info(Session& s, const Args&) {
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
      {"event objects", m.evts.events.size()},
      {"collision shapes", m.clid.shapes.size()},
      {"cameras", m.cams.cameras.size()},
      {"pivot points", m.pivt.points.size()},
  };
  std::printf("version: %d\n", m.version);
  for (const auto& [name, count] : lines) std::printf("%s: %zu\n", name, count);
  return 0;
}

// A whole number exactly as written, from `low` to `high`: digits alone, a
// minus sign first only where `low` is below 0; no plus, no space, nothing
// after, no wrap past the range.
bool WholeNumber(std::string_view text, std::int64_t low, std::int64_t high, std::int64_t& out) {
  if (text.empty() || (text[0] == '-' && low >= 0)) return false;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, out);
  return error == std::errc() && stop == end && out >= low && out <= high;
}

bool CheckSequence(Args& args, std::string& why) {
  if (std::string_view(args[0]) == "stand") return true;
  if (WholeNumber(args[0], -1, INT32_MAX, args.numbers[0])) return true;
  why = "sequence wants an index from -1 (the bind pose) up, not '" + Shown(args[0]) + "'";
  return false;
}

int SequenceOption(Session& s, const Args& args) {
  s.standSequence = std::string_view(args[0]) == "stand";
  s.sequence = static_cast<int>(args.numbers[0]);
  return 0;
}

// The sequence chosen, `sequence stand` found in the model loaded now.
void ResolveSequence(Session& s) {
  if (s.standSequence) s.sequence = quarvel::FirstSequenceNamed(s.model, "Stand");
}

bool CheckFrame(Args& args, std::string& why) {
  if (WholeNumber(args[0], 0, INT32_MAX, args.numbers[0])) return true;
  why = "frame wants a whole number of frames from 0 up, not '" + Shown(args[0]) + "'";
  return false;
}

int Frame(Session& s, const Args& args) {
  s.frame = static_cast<std::int32_t>(args.numbers[0]);
  return 0;
}

// The pose of the chosen sequence at the chosen frame, global sequences
// having run as long; no camera, so no billboard turns.
void PoseNow(const Session& s, quarvel::ModelPose& pose) {
  pose.Evaluate(s.sequence, s.frame, s.frame, nullptr);
}

int Pose(Session& s, const Args& args) {
  ResolveSequence(s);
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

// One line per geoset, material layer and node with a visibility track,
// at the chosen sequence and time.
int State(Session& s, const Args&) {
  ResolveSequence(s);
  if (s.sequence >= static_cast<int>(s.model.seqs.sequences.size()))
    return Fail("there is no sequence " + std::to_string(s.sequence) + ": the model has " +
                std::to_string(s.model.seqs.sequences.size()));
  quarvel::ModelPose pose(s.model);
  PoseNow(s, pose);
  const std::string text = quarvel::LookStateText(pose);
  std::fwrite(text.data(), 1, text.size(), stdout);
  return 0;
}

bool CheckSeed(Args& args, std::string& why) {
  if (WholeNumber(args[0], 0, UINT32_MAX, args.numbers[0])) return true;
  why = "seed wants a whole number from 0 to " + std::to_string(UINT32_MAX) + ", not '" +
        Shown(args[0]) + "'";
  return false;
}

int Seed(Session& s, const Args& args) {
  s.seed = static_cast<std::uint32_t>(args.numbers[0]);
  return 0;
}

int NoParticles(Session& s, const Args&) {
  s.render.particles = false;
  return 0;
}

// The effects simulated from the sequence's start to the time set: a line
// per live particle and ribbon point; a warning when the cap held some back.
int Particles(Session& s, const Args& args) {
  ResolveSequence(s);
  if (s.sequence >= static_cast<int>(s.model.seqs.sequences.size()))
    return Fail("there is no sequence " + std::to_string(s.sequence) + ": the model has " +
                std::to_string(s.model.seqs.sequences.size()));
  quarvel::ParticleSystem effects(s.model, s.seed);
  effects.Simulate(s.sequence, s.frame);
  if (effects.HeldBack() > 0)
    std::fprintf(
        stderr,
        "warning: %s: the effects met the cap of %zu live particles: %llu more were not emitted\n",
        Shown(s.modelPath).c_str(), effects.Cap(),
        static_cast<unsigned long long>(effects.HeldBack()));
  const std::string text = quarvel::ParticleDumpText(effects);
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

// The largest side of a render: what an offscreen framebuffer delivers.
constexpr int kMaxRenderSide = 8192;

bool CheckSize(Args& args, std::string& why) {
  const std::string_view text = args[0];
  const std::size_t x = text.find('x');
  if (x != std::string_view::npos &&
      WholeNumber(text.substr(0, x), 1, kMaxRenderSide, args.numbers[0]) &&
      WholeNumber(text.substr(x + 1), 1, kMaxRenderSide, args.numbers[1]))
    return true;
  why = "size wants WIDTHxHEIGHT, each 1 to " + std::to_string(kMaxRenderSide) + ", not '" +
        Shown(text) + "'";
  return false;
}

int Size(Session& s, const Args& args) {
  s.render.width = static_cast<int>(args.numbers[0]);
  s.render.height = static_cast<int>(args.numbers[1]);
  return 0;
}

// The words of `view`; "camera" takes the camera's index after it.
constexpr std::string_view kViewNames[] = {"start", "front",  "back",          "left",  "right",
                                           "top",   "bottom", "three-quarter", "camera"};

bool CheckView(Args& args, std::string& why) {
  const std::string_view name = args[0];
  bool known = false;
  for (std::string_view v : kViewNames) known |= v == name;
  if (known && name != "camera") return true;
  if (known && WholeNumber(args[1], 0, INT32_MAX, args.numbers[0])) return true;
  why = known ? "view camera wants the camera's index from 0 up, not '" + Shown(args[1]) + "'"
              : "view wants start, front, back, left, right, top, bottom, three-quarter or "
                "camera N, not '" +
                    Shown(name) + "'";
  return false;
}

int ViewOption(Session& s, const Args& args) {
  s.render.view = args[0];
  s.render.viewCamera = static_cast<int>(args.numbers[0]);
  return 0;
}

bool CheckTeam(Args& args, std::string& why) {
  if (WholeNumber(args[0], 0, 23, args.numbers[0])) return true;
  why = "team wants a player from 0 (red) to 23, not '" + Shown(args[0]) + "'";
  return false;
}

int Team(Session& s, const Args& args) {
  s.render.team = static_cast<int>(args.numbers[0]);
  return 0;
}

bool CheckBackground(Args& args, std::string& why) {
  std::string_view text = args[0];
  if (text == "none") {
    args.numbers[3] = 1;
    return true;
  }
  bool good = true;
  for (int c = 0; c < 3 && good; ++c) {
    const std::size_t comma = c < 2 ? text.find(',') : text.size();
    good = comma != std::string_view::npos &&
           WholeNumber(text.substr(0, comma), 0, 255, args.numbers[static_cast<std::size_t>(c)]);
    if (good) text.remove_prefix(c < 2 ? comma + 1 : comma);
  }
  if (good) return true;
  why = "background wants R,G,B, 0 to 255 each, or none, not '" + Shown(args[0]) + "'";
  return false;
}

int Background(Session& s, const Args& args) {
  s.render.transparent = args.numbers[3] != 0;
  for (std::size_t c = 0; c < 3; ++c) s.render.background[c] = static_cast<int>(args.numbers[c]);
  return 0;
}

int Untextured(Session& s, const Args&) {
  s.render.textured = false;
  return 0;
}

// The view chosen (the start state until one is), framed, not turned, not
// zoomed; drawn by the plugin, opened here the first time.
int Render(Session& s, const Args& args) {
#if !QUARVEL_RENDER
  (void)s;
  (void)args;
  return Fail("cannot render: this build has no OpenGL");
#else
  std::string error;
  ResolveSequence(s);
  // A camera the model does not have is a mistake of the command line.
  if (s.render.view == "camera" &&
      static_cast<std::size_t>(s.render.viewCamera) >= s.model.cams.cameras.size()) {
    std::fprintf(stderr, "quarvel-cli: there is no camera %d: the model has %zu\n",
                 s.render.viewCamera, s.model.cams.cameras.size());
    return 2;
  }
  if (!s.renderPlugin && !(s.renderPlugin = quarvel::OpenRenderPlugin(error)))
    return Fail("cannot render: " + error);
  s.render.sequence = s.sequence;
  s.render.frame = s.frame;
  s.render.seed = s.seed;
  s.render.modelPath = s.modelPath;
  s.render.textureFolders = s.textureFolders;
  if (!s.renderPlugin->render(s.model, s.render, args[0], error)) return Fail(error);
  return 0;
#endif
}

// "LEVEL: PLACE: sentence" per finding, then "N errors, N warnings, N
// unused"; the model is only read.
int Check(Session& s, const Args&) {
  const std::vector<quarvel::CheckFinding> findings = quarvel::CheckModel(s.model);
  for (const quarvel::CheckFinding& f : findings)
    std::printf("%s\n", quarvel::FindingLine(f).c_str());
  const quarvel::CheckCounts counts = quarvel::CountFindings(findings);
  std::printf("%s\n", quarvel::SummaryLine(counts).c_str());
  s.checkFoundError |= counts.errors > 0;
  return 0;
}

// One command of the table: adding a command is one entry.
struct Command {
  std::string_view name;
  int arguments;
  const char* needs;  // what the arguments are, for the usage error
  Handler run;
  Checker check = nullptr;  // none: the arguments are names, taken as they are
  int writes = -1;          // the argument that names a file the command writes; -1 none
};

constexpr Command kCommands[] = {
    {"load", 1, "FILE", Load},
    {"save", 1, "FILE", Save, nullptr, 0},
    {"update", 0, "", Update},
    {"export", 1, "FILE", Export, nullptr, 0},
    {"import", 1, "FILE", Import},
    {"tree", 0, "", Tree},
    {"texture-dir", 1, "DIR", TextureDir},
    {"textures", 0, "", Textures},
    {"info", 0, "", Info},
    {"decode", 2, "IN and OUT", Decode, nullptr, 1},
    {"sequence", 1, "N", SequenceOption, CheckSequence},
    {"frame", 1, "T", Frame, CheckFrame},
    {"pose", 1, "FILE", Pose, nullptr, 0},
    {"state", 0, "", State},
    {"untextured", 0, "", Untextured},
    {"size", 1, "WxH", Size, CheckSize},
    {"view", 1, "NAME", ViewOption, CheckView},
    {"team", 1, "N", Team, CheckTeam},
    {"background", 1, "R,G,B or none", Background, CheckBackground},
    {"seed", 1, "N", Seed, CheckSeed},
    {"noparticles", 0, "", NoParticles},
    {"particles", 1, "FILE", Particles, nullptr, 0},
    {"render", 1, "FILE", Render, nullptr, 0},
    {"gltf", 1, "FILE", Gltf, nullptr, 0},
    {"check", 0, "", Check},
};

// A command as the command line gave it, its arguments checked.
struct Step {
  const Command* command;
  Args args;
  int count = 0;  // the argument words it took
};

// Reads the whole command line into steps; false after a usage error has
// been said. Nothing has run yet.
bool Parse(int argc, char** argv, std::vector<Step>& steps) {
  for (int i = 1; i < argc; i += 1 + steps.back().count) {
    const std::string_view name = argv[i];
    const Command* command = nullptr;
    for (const Command& c : kCommands)
      if (c.name == name) command = &c;
    if (!command) {
      std::fprintf(stderr, "quarvel-cli: unknown command '%s'\n%s", Shown(name).c_str(), kUsage);
      return false;
    }
    // `view camera N` takes one word more than the other views.
    const bool camera =
        command->run == ViewOption && i + 1 < argc && std::string_view(argv[i + 1]) == "camera";
    const int count = command->arguments + (camera ? 1 : 0);
    if (argc - 1 - i < count) {
      std::fprintf(stderr, "quarvel-cli: %s needs %s\n%s", argv[i],
                   camera ? "camera N" : command->needs, kUsage);
      return false;
    }
    Step& step = steps.emplace_back();
    step.command = command;
    step.count = count;
    step.args.words = argv + i + 1;
    std::string why;
    if (command->check && !command->check(step.args, why)) {
      std::fprintf(stderr, "quarvel-cli: %s\n", why.c_str());
      return false;
    }
  }
  return true;
}

int Run(int argc, char** argv) {
  // Only the first argument: later, "--help" is the name of a file.
  if (argc >= 2 && (!std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h"))) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (argc >= 2 && !std::strcmp(argv[1], "--version")) {
    std::printf("%s\n", QUARVEL_VERSION);
    return 0;
  }
  if (argc < 2) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  if (!std::strcmp(argv[1], "batch"))
    return quarvel::cli::RunBatch(
        argc, argv,
        [](int count, char** words, std::vector<std::string>& outputs) {
          std::vector<Step> steps;
          if (!Parse(count, words, steps)) return false;
          for (const Step& step : steps)
            if (step.command->writes >= 0) outputs.emplace_back(step.args[step.command->writes]);
          return true;
        },
        Run);
  std::vector<Step> steps;
  if (!Parse(argc, argv, steps)) return 2;

  static quarvel::Model model;
  Session session(model);
  for (const Step& step : steps) session.buildsTree |= step.command->run == Tree;
  for (const Step& step : steps)
    if (const int status = step.command->run(session, step.args)) return status;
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
