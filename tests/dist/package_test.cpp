// The Debian package, made by CPack from this build folder as
// scripts/package.sh makes it from the release build, unpacked into a
// scratch root: every file where the desktop looks for it, and the
// installed programs running from there.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <sstream>

#include "mdx_builder.h"
#include "quarvel_version.h"
#include "run_command.h"
#include "texture_decode.h"

namespace quarvel::test {
namespace {

namespace fs = std::filesystem;

// Builds the Debian package once for the whole suite, unpacks it, and checks the unpacked tree by
// reading its files and running its programs. SetUpTestSuite does the building and keeps the paths
// and command results in static members; SetUp then refuses to start a test if a step failed.
// Tests reach the tree through Installed and run tools through RunCommand, comparing status and
// output. They share one scratch folder, and some add files to it, so a test must not assume that
// the folder holds the package alone.
std::string Trimmed(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
  return s;
}

// The newlines are dropped, a final newline adds no empty line, and empty text gives no lines.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The value of `key=` in a desktop-style file.
std::string Entry(const fs::path& file, const std::string& key) {
  // The match is tied to the start of the line and includes the equals sign, so Exec does not
  // match a TryExec line. The first match wins, whatever group it stands in.
  for (const std::string& line : Lines(ReadText(file)))
    if (line.rfind(key + "=", 0) == 0) return line.substr(key.size() + 1);
  // Returned in place of a value, so that a failed comparison shows which key was absent.
  return "<no " + key + ">";
}

class Package : public testing::Test {
 protected:
  // Runs once before the first test. Results are only stored here and asserted in SetUp, so a
  // failed build is reported by each test.
  static void SetUpTestSuite() {
    work_ = fs::path(QUARVEL_PACKAGE_WORK);
    // A package left by an earlier run would otherwise hide a build that made none.
    fs::remove_all(work_);
    fs::create_directories(work_);
    // The tool ends its output with a newline, which would otherwise become part of the package's
    // file name below.
    architecture_ = Trimmed(RunCommand("dpkg --print-architecture").out);
    // The sanitizer build makes the same package as the release build,
    // only larger: gzip instead of xz saves the test most of its time.
    made_ = RunCommand(Quoted(QUARVEL_CPACK) + " --config " +
                       Quoted(QUARVEL_BUILD_DIR "/CPackConfig.cmake") + " -B " +
                       Quoted((work_ / "out").string()) +
                       " -D CPACK_DEBIAN_COMPRESSION_TYPE=gzip");
    // This has to match the name CPack gives the file; on amd64 it ends in _amd64.deb.
    deb_ = work_ / "out" / ("quarvel_" QUARVEL_VERSION "_" + architecture_ + ".deb");
    root_ = work_ / "root";
    // Extracts the files without installing: no root rights are needed and no maintainer scripts
    // or triggers run, so the MIME database has to be built by the test that needs it.
    unpacked_ = RunCommand("dpkg-deb -x " + Quoted(deb_.string()) + " " + Quoted(root_.string()));
  }

  // The steps are checked in the order they ran, so the report names the first that failed. A
  // fatal failure here keeps the test body from running.
  void SetUp() override {
    ASSERT_EQ(made_.status, 0) << made_.out << made_.err;
    ASSERT_TRUE(fs::exists(deb_)) << made_.out;
    ASSERT_EQ(unpacked_.status, 0) << unpacked_.err;
  }

  // The path must be relative: joining an absolute path would drop root_ and look at the real
  // system.
  static fs::path Installed(const std::string& path) { return root_ / "usr" / path; }

  // Static because GoogleTest makes a new fixture object for each test, while the package is built
  // once.
  static inline fs::path work_, deb_, root_;
  static inline std::string architecture_;
  static inline CommandRun made_, unpacked_;
};

TEST_F(Package, NamesItselfAndItsComputedDependencies) {
  // Asked for several fields, dpkg-deb prints each with its name. The newline in the patterns
  // below ends the value, so a longer version or architecture does not match.
  const CommandRun fields =
      RunCommand("dpkg-deb -f " + Quoted(deb_.string()) + " Package Version Architecture Depends");
  ASSERT_EQ(fields.status, 0) << fields.err;
  EXPECT_NE(fields.out.find("Package: quarvel\n"), std::string::npos) << fields.out;
  EXPECT_NE(fields.out.find("Version: " QUARVEL_VERSION "\n"), std::string::npos) << fields.out;
  EXPECT_NE(fields.out.find("Architecture: " + architecture_ + "\n"), std::string::npos);
  // Found by dpkg-shlibdeps in the programs, and the two named by hand.
  for (const char* dependency :
       {"libc6 (", "libstdc++6", "libqt6widgets6", "libegl1", "libjpeg62-turbo", "libegl-mesa0",
        "libgl1-mesa-dri"}) {
    EXPECT_NE(fields.out.find(dependency), std::string::npos) << dependency << "\n" << fields.out;
  }
}

TEST_F(Package, HoldsEveryFileWhereTheDesktopLooksAndNothingElseOutsideUsr) {
  // The flag says whether the file must be executable; the data files must not be.
  struct File {
    const char* path;
    bool program;
  };
  for (const File& f : {File{"bin/quarvel", true}, File{"bin/quarvel-cli", true},
                        File{"bin/quarvel-thumbnailer", true},
                        File{"share/applications/quarvel.desktop", false},
                        File{"share/mime/packages/quarvel.xml", false},
                        File{"share/thumbnailers/quarvel.thumbnailer", false},
                        File{"share/man/man1/quarvel.1.gz", false},
                        File{"share/man/man1/quarvel-cli.1.gz", false},
                        File{"share/man/man1/quarvel-thumbnailer.1.gz", false},
                        File{"share/quarvel/help.htm", false}}) {
    SCOPED_TRACE(f.path);
    const fs::path path = Installed(f.path);
    // Fatal, because file_size and the permission check below need an existing file.
    ASSERT_TRUE(fs::is_regular_file(path));
    EXPECT_GT(fs::file_size(path), 0u);
    // The bit for others is the one that lets an ordinary user run a program owned by root.
    const bool executable = (fs::status(path).permissions() & fs::perms::others_exec) != fs::perms::none;
    EXPECT_EQ(executable, f.program);
  }
  EXPECT_EQ(ReadText(Installed("share/quarvel/help.htm")), ReadText(QUARVEL_HELP_PAGE));
  // The programs alone in bin/ (the help page used to go beside them).
  std::set<std::string> programs;
  for (const auto& entry : fs::directory_iterator(Installed("bin")))
    programs.insert(entry.path().filename().string());
  // Comparing whole sets catches an extra file in bin/ as well as a missing one.
  EXPECT_EQ(programs, (std::set<std::string>{"quarvel", "quarvel-cli", "quarvel-thumbnailer"}));
  for (const auto& entry : fs::directory_iterator(root_))
    EXPECT_EQ(entry.path().filename(), "usr");
}

TEST_F(Package, HasTheIconAtEveryThemeSize) {
  // The sizes come from the build as numbers separated by white space, and reading stops at the
  // first word that is not a number.
  std::istringstream sizes(QUARVEL_ICON_SIZES);
  int count = 0;
  for (int size; sizes >> size; ++count) {
    SCOPED_TRACE(size);
    const std::string folder = "share/icons/hicolor/" + std::to_string(size) + "x" +
                               std::to_string(size);
    const fs::path app = Installed(folder + "/apps/quarvel.png");
    Image image;
    TextureInfo info;
    std::string error;
    ASSERT_TRUE(DecodeTextureFile(app.string(), image, info, error)) << error;
    EXPECT_EQ(image.width, size);
    EXPECT_EQ(image.height, size);
    EXPECT_EQ(ReadText(Installed(folder + "/mimetypes/model-x-mdx.png")), ReadText(app));
  }
  // Without this an empty or cut-off size list would pass with few icons checked, or none.
  EXPECT_GE(count, 8) << QUARVEL_ICON_SIZES;
}

TEST_F(Package, InstalledProgramsRunFromTheScratchRoot) {
  struct Run {
    const char* program;
    const char* arguments;
    std::string startsWith;
  };
  // Only the start of the output is compared. The version strings end in a newline, so there the
  // whole first line must agree.
  for (const Run& r : {Run{"quarvel-cli", "--help", "usage: quarvel-cli "},
                       Run{"quarvel-cli", "--version", QUARVEL_VERSION "\n"},
                       Run{"quarvel", "--help", "usage: quarvel "},
                       Run{"quarvel", "--version", QUARVEL_VERSION "\n"}}) {
    SCOPED_TRACE(std::string(r.program) + " " + r.arguments);
    const CommandRun run =
        RunCommand(Quoted(Installed(std::string("bin/") + r.program).string()) + " " + r.arguments);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out.substr(0, r.startsWith.size()), r.startsWith) << run.out;
  }
}

TEST_F(Package, InstalledThumbnailerDrawsWithTheInstalledCommandLine) {
  MdxBuilder geos;
  geos.Sized(GeosetBody({0, 0, 0, 10, 0, 0, 0, 10, 0}, {0, 1, 2}));
  const Bytes model = MdxBuilder().Header(4).Chunk("MODL", ModlBody("t")).Chunk("GEOS", geos);
  const fs::path in = work_ / "triangle.mdx", out = work_ / "triangle.png";
  // Built from iterators because the model holds zero bytes, at which a C string would end.
  WriteText(in, std::string(model.begin(), model.end()));
  // A quarvel-cli built with AddressSanitizer reserves terabytes for its
  // shadow memory: the thumbnailer's address-space limit cannot hold it.
#if defined(__SANITIZE_ADDRESS__)
  const std::string memory = "QUARVEL_THUMBNAIL_MEMORY=unlimited ";
#else
  // Empty in an ordinary build, so the thumbnailer runs under its usual memory limit.
  const std::string memory;
#endif
  // QUARVEL_CLI is removed from the environment so that a value set by the caller cannot influence
  // which command line tool is used. The last argument, 64, is the size checked below on both
  // sides.
  const CommandRun run = RunCommand("env -u QUARVEL_CLI " + memory +
                                    Quoted(Installed("bin/quarvel-thumbnailer").string()) + " " +
                                    Quoted(in.string()) + " " + Quoted(out.string()) + " 64");
  ASSERT_EQ(run.status, 0) << run.err;
  Image image;
  TextureInfo info;
  std::string error;
  ASSERT_TRUE(DecodeTextureFile(out.string(), image, info, error)) << error;
  EXPECT_EQ(image.width, 64);
  EXPECT_EQ(image.height, 64);
}

// The MIME database built from the package alone, then read beside the
// system's: a model is known by its name and by its first four bytes, and
// a Genesis 32X ROM, which the system's own database also names *.mdx,
// stays what it is.
TEST_F(Package, TheMimeTypeNamesModelsByExtensionAndSignature) {
  // The data home is a fresh folder, which keeps the MIME settings of the user running the test
  // out of the result.
  const fs::path files = work_ / "typed", home = work_ / "home";
  fs::create_directories(files);
  fs::create_directories(home);
  const std::string environment = "XDG_DATA_HOME=" + Quoted(home.string()) + " XDG_DATA_DIRS=" +
                                   Quoted(Installed("share").string() + ":/usr/share") + " ";
  // Silent: a fault in the package's XML would be said here.
  const CommandRun update =
      RunCommand(environment + "update-mime-database " + Quoted(Installed("share/mime").string()));
  ASSERT_EQ(update.status, 0) << update.err;
  EXPECT_EQ(update.err, "");
  // A globs2 line starts with a weight, which the pattern leaves open.
  EXPECT_NE(ReadText(Installed("share/mime/globs2")).find("model/x-mdx:*.mdx"), std::string::npos);

  // The console name sits at offset 256 and fills bytes 256 to 263; the rest of the 300 bytes are
  // zero.
  std::string rom(300, '\0');
  rom.replace(256, 8, "SEGA 32X");
  // Where the system's database does not know the type, the ROM case is left out, since nothing
  // could name it.
  const bool systemKnowsRoms =
      ReadText("/usr/share/mime/packages/freedesktop.org.xml").find("x-genesis-32x-rom") !=
      std::string::npos;
  struct Typed {
    const char* name;
    std::string bytes;
    const char* type;
  };
  // The length 12 is given because the literal holds zero bytes; without it the string would end
  // after 9. The cases test the extension, its upper case form, and the signature alone under a
  // name that says nothing.
  std::vector<Typed> cases = {{"model.mdx", std::string("MDLXVERS\4\0\0\0", 12), "model/x-mdx"},
                              {"MODEL.MDX", std::string("MDLXVERS\4\0\0\0", 12), "model/x-mdx"},
                              {"model.bin", std::string("MDLXVERS\4\0\0\0", 12), "model/x-mdx"}};
  if (systemKnowsRoms) cases.push_back({"game.mdx", rom, "application/x-genesis-32x-rom"});
  for (const Typed& t : cases) {
    SCOPED_TRACE(t.name);
    WriteText(files / t.name, t.bytes);
    const CommandRun info = RunCommand(environment + "gio info -a standard::content-type " +
                                       Quoted((files / t.name).string()));
    ASSERT_EQ(info.status, 0) << info.err;
    EXPECT_NE(info.out.find(std::string("standard::content-type: ") + t.type + "\n"),
              std::string::npos)
        << info.out;
  }
}

TEST_F(Package, DesktopEntryThumbnailerAndMimeTypeAgree) {
  const fs::path desktop = Installed("share/applications/quarvel.desktop");
  const CommandRun validate = RunCommand("desktop-file-validate " + Quoted(desktop.string()));
  EXPECT_EQ(validate.status, 0) << validate.out << validate.err;
  // The validator may print warnings and still succeed, so its silence is required too.
  EXPECT_EQ(validate.out + validate.err, "");

  const std::string type = Entry(desktop, "MimeType");
  EXPECT_EQ(type, "model/x-mdx;");
  // The desktop entry ends its list with a semicolon and the XML does not, so the last character
  // is cut: model/x-mdx; becomes model/x-mdx.
  EXPECT_NE(ReadText(Installed("share/mime/packages/quarvel.xml"))
                .find("type=\"" + type.substr(0, type.size() - 1) + "\""),
            std::string::npos);
  EXPECT_EQ(Entry(desktop, "Exec"), "quarvel %f");
  EXPECT_TRUE(fs::exists(Installed("share/icons/hicolor/48x48/apps/" + Entry(desktop, "Icon") +
                                   ".png")));

  const fs::path thumbnailer = Installed("share/thumbnailers/quarvel.thumbnailer");
  EXPECT_EQ(Entry(thumbnailer, "MimeType"), type);
  const std::string exec = Entry(thumbnailer, "Exec");
  EXPECT_EQ(exec, "quarvel-thumbnailer %i %o %s");
  // The text before the first space, quarvel-thumbnailer, must name an installed program.
  EXPECT_TRUE(fs::exists(Installed("bin/" + exec.substr(0, exec.find(' ')))));
}

// Each page renders without a warning; the command line's page has an
// entry for every command its usage lists, both options and every exit
// status.
TEST_F(Package, ManualPagesRenderAndCoverTheCommandLine) {
  auto render = [](const fs::path& page) {
    // The fixed width and locale keep line breaks and characters the same on every machine, and
    // the empty MAN_KEEP_FORMATTING lets man strip bold and underline, which would break the
    // patterns below.
    return RunCommand("LC_ALL=C.UTF-8 MANWIDTH=80 MAN_KEEP_FORMATTING= man --warnings -E UTF-8 -l " +
                      Quoted(page.string()));
  };
  for (const char* page : {"quarvel", "quarvel-cli", "quarvel-thumbnailer"}) {
    SCOPED_TRACE(page);
    const CommandRun run = render(Installed(std::string("share/man/man1/") + page + ".1.gz"));
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_NE(run.out.find(QUARVEL_VERSION), std::string::npos);
    if (std::string(page) == "quarvel-thumbnailer") continue;  // it has no options
    // Entries stand seven spaces in, so an option merely mentioned within a line of text does not
    // count.
    for (const char* option : {"--help", "--version"})
      EXPECT_TRUE(std::regex_search(run.out, std::regex(std::string("\n {7}") + option)))
          << option;
  }
  const std::string manual = render(Installed("share/man/man1/quarvel-cli.1.gz")).out;
  const std::string usage = RunCommand(Quoted(Installed("bin/quarvel-cli").string()) + " --help").out;
  std::vector<std::string> commands;
  // Takes the first word of lines indented by exactly two spaces: a line starting with load gives
  // load, while one starting with --help is passed over. The names hold only letters and hyphens,
  // so they can go into a pattern unescaped.
  const std::regex listed("^  ([a-z][a-z-]*)( |$)");
  for (const std::string& line : Lines(usage)) {
    std::smatch m;
    if (std::regex_search(line, m, listed)) commands.push_back(m[1]);
  }
  // Should the usage layout change so that the pattern finds too little, this fails instead of
  // letting the loop pass with nothing to check.
  ASSERT_GE(commands.size(), 6u) << usage;
  for (const std::string& command : commands)
    EXPECT_TRUE(std::regex_search(manual, std::regex("\n {7}" + command + "( |\n)")))
        << command << " has no entry in quarvel-cli(1)";
  // The number must be followed by text on the same line, so a bare number is no entry.
  for (const char* status : {"0", "1", "2", "3"})
    EXPECT_TRUE(std::regex_search(manual, std::regex(std::string("\n {7}") + status + " +\\S")))
        << "exit status " << status;
}

}  // namespace
}  // namespace quarvel::test
