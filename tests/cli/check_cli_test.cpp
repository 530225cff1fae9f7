// The check command through the real binary: one finding a line, the
// summary, and exit status 3 at the end of a run whose check found an error.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "check_fixtures.h"
#include "cli_run.h"

namespace quarvel::test {
namespace {

using CheckCli = CliFolder;

// An error, a warning and a dead texture, in the order the check lists them.
Bytes ThreeFaults() {
  ModelSpec spec;
  spec.textures.push_back({0, "Textures\\Spare.blp"});
  spec.geosets[0].faces = {0, 1, 9};
  spec.geosets[0].extents = 1;
  return spec.Build();
}

TEST_F(CheckCli, PrintsOneFindingALineThenTheSummaryAndEndsWithStatus3) {
  const std::string in = Put("faults.mdx", ThreeFaults());
  const CliResult run = Cli("load " + in + " check");
  EXPECT_EQ(run.status, 3);
  EXPECT_EQ(run.out,
            "unused: TEXS 1: No layer or emitter uses this texture (\"Textures\\Spare.blp\").\n"
            "error: GEOS 0: 1 face corner names a vertex at or past its 3 vertices (corner 2, "
            "vertex 9): the game may crash on it.\n"
            "warning: GEOS 0: It has 1 sequence extent for the model's 2 sequences: the game takes "
            "the geoset's bounds in a sequence from the extent of the same number, so sequences "
            "get another's bounds or none.\n"
            "1 errors, 1 warnings, 1 unused\n");
  EXPECT_EQ(run.err, "");
}

// The commands after a check still run, in order; the status says at the
// end that the check found an error. The check changed nothing: the saved
// file is the file loaded.
TEST_F(CheckCli, LaterCommandsRunAndTheModelIsUnchanged) {
  const Bytes faults = ThreeFaults();
  const std::string in = Put("faults.mdx", faults);
  const std::string saved = (dir_ / "saved.mdx").string();
  const CliResult run = Cli("load " + in + " check save " + saved + " info");
  EXPECT_EQ(run.status, 3) << run.err;
  EXPECT_NE(run.out.find("1 errors, 1 warnings, 1 unused\nversion: 800\ngeosets: 1\n"),
            std::string::npos)
      << run.out;
  EXPECT_EQ(ReadText(saved), std::string(faults.begin(), faults.end()));
}

TEST_F(CheckCli, StatusIs0WithoutAnError) {
  ModelSpec warned;
  warned.sequences[0].name = "Walk";
  const struct {
    const char* name;
    Bytes file;
    const char* out;
  } cases[] = {
      {"clean", ModelSpec().Build(), "0 errors, 0 warnings, 0 unused\n"},
      {"warned", warned.Build(),
       "warning: SEQS: No sequence is named \"Stand\": the game plays Stand whenever a unit or "
       "doodad does nothing else, and without it shows the model frozen.\n"
       "0 errors, 1 warnings, 0 unused\n"},
  };
  for (const auto& c : cases) {
    const CliResult run = Cli("load " + Put(std::string(c.name) + ".mdx", c.file) + " check");
    EXPECT_EQ(run.status, 0) << c.name;
    EXPECT_EQ(run.out, c.out) << c.name;
  }
}

// Each check prints what it finds at that point of the run: a second model
// loaded after the first check is checked on its own.
TEST_F(CheckCli, EachCheckSeesTheModelAsItStands) {
  const std::string faulty = Put("faults.mdx", ThreeFaults());
  const std::string clean = Put("clean.mdx", ModelSpec().Build());
  const CliResult run = Cli("load " + faulty + " check load " + clean + " check");
  EXPECT_EQ(run.status, 3);
  EXPECT_NE(run.out.find("1 errors, 1 warnings, 1 unused\n0 errors, 0 warnings, 0 unused\n"),
            std::string::npos)
      << run.out;
}

TEST_F(CheckCli, HelpNamesTheCommand) {
  const CliResult run = Cli("--help");
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.out.find("\n  check  "), std::string::npos) << run.out;
}

}  // namespace
}  // namespace quarvel::test
