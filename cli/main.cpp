// quarvel-cli: the editor's commands from the command line, run in the
// order given on one Model and one tree.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <string_view>

#include "file_handle.h"
#include "model.h"
#include "safe_file.h"
#include "tree_store.h"

namespace {

constexpr char kUsage[] =
    "usage: quarvel-cli [COMMAND [FILE]]...\n"
    "  load FILE     like \"Load MDX\": adds a root node for FILE to the tree\n"
    "  save FILE     like \"Save MDX\"\n"
    "  update        like \"Update\": prints each message box text on its own line, then the new "
    "size\n"
    "  export FILE   like \"&Export\": writes the OBJ vertex lines\n"
    "  import FILE   like \"&Import\": reads OBJ vertex lines into the vertices\n"
    "  tree          prints the whole tree as it stands\n"
    "Example: quarvel-cli load a.mdx update save b.mdx tree\n";

// The message boxes of Update, one line each.
class PrintingNotifier final : public quarvel::Notifier {
 public:
  void Notify(std::string_view text, std::string_view) override {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
  }
};

int Fail(const std::string& message) {
  std::fprintf(stderr, "quarvel-cli: %s\n", message.c_str());
  return 1;
}

int Run(int argc, char** argv) {
  static quarvel::Model model;
  quarvel::TreeStore tree;
  PrintingNotifier notifier;

  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h")) {
      std::fputs(kUsage, stdout);
      return 0;
    }
  }
  if (argc < 2) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  for (int i = 1; i < argc; ++i) {
    const std::string_view command = argv[i];
    const bool takesFile =
        command == "load" || command == "save" || command == "export" || command == "import";
    if (takesFile && i + 1 >= argc) {
      std::fprintf(stderr, "quarvel-cli: %s needs a FILE\n%s", argv[i], kUsage);
      return 2;
    }
    if (command == "load" || command == "import") {
      const char* path = argv[++i];
      const quarvel::FileHandle in = quarvel::OpenFile(path, "rb");
      if (!in) return Fail(std::string("cannot open ") + path + ": " + std::strerror(errno));
      if (command == "load") {
        model.Load(in.get(), tree);
        const std::string message = model.LoadMessage();
        if (!message.empty()) std::fprintf(stderr, "warning: %s: %s\n", path, message.c_str());
      } else {
        model.ImportObj(in.get());
      }
    } else if (command == "save" || command == "export") {
      const char* path = argv[++i];
      std::string error;
      const bool save = command == "save";
      if (!quarvel::WriteFileSafely(
              path, [&](std::FILE* out) { return save ? model.Save(out) : model.ExportObj(out); },
              error))
        return Fail(error);
    } else if (command == "update") {
      const std::int32_t size = model.UpdateSizes(notifier);
      std::printf("%d\n", size);
    } else if (command == "tree") {
      std::string text;
      tree.Print(text);
      std::fwrite(text.data(), 1, text.size(), stdout);
    } else {
      std::fprintf(stderr, "quarvel-cli: unknown command '%s'\n%s", argv[i], kUsage);
      return 2;
    }
  }
  if (std::fflush(stdout) != 0)
    return Fail(std::string("cannot write the output: ") + std::strerror(errno));
  return 0;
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
