// A save never destroys the old file.
#include "base/safe_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <vector>

#include "temp_folder.h"

// This program's calls of umask and fsync pass through here on their way to
// the kernel, so the tests can see that a save never changes the umask, not
// even for a moment (another thread may be creating files then), and that
// it syncs the folder after the rename.
namespace {
std::atomic<int> umaskCalls{0};
std::function<void(int)> fsyncWatcher;
}  // namespace

extern "C" mode_t umask(mode_t mask) noexcept {
  ++umaskCalls;
  return static_cast<mode_t>(syscall(SYS_umask, mask));
}

extern "C" int fsync(int fd) {
  if (fsyncWatcher) fsyncWatcher(fd);
  return static_cast<int>(syscall(SYS_fsync, fd));
}

namespace quarvel {
namespace {

namespace fs = std::filesystem;

class SafeFile : public ::testing::Test {
 protected:
  static std::string Contents(const fs::path& p) { return test::ReadText(p); }
  static void Put(const fs::path& p, const std::string& s) { test::WriteText(p, s); }
  static auto Writes(const std::string& s) {
    return [s](std::FILE* f) { return std::fwrite(s.data(), 1, s.size(), f) == s.size(); };
  }
  std::size_t FilesIn() const {
    return static_cast<std::size_t>(
        std::distance(fs::directory_iterator(dir_), fs::directory_iterator()));
  }
  static std::size_t OpenDescriptors() {
    return static_cast<std::size_t>(
        std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator()));
  }
  static unsigned Mode(const fs::path& p) {
    struct stat st {};
    ::stat(p.c_str(), &st);
    return st.st_mode & 07777;
  }
  const test::TempFolder folder_{"safe"};
  const fs::path dir_ = folder_.Path();
};

// Sets the umask for one test and puts the old one back.
class UmaskFor {
 public:
  explicit UmaskFor(mode_t mask) : old_(::umask(mask)) {}
  ~UmaskFor() { ::umask(old_); }

 private:
  mode_t old_;
};

TEST_F(SafeFile, ReplacesTheFileAndKeepsItsPermissions) {
  const fs::path target = dir_ / "model.mdx";
  Put(target, "old");
  ::chmod(target.c_str(), 0640);
  std::string error;
  ASSERT_TRUE(WriteFileSafely(target.string(), Writes("new contents"), error)) << error;
  EXPECT_EQ(Contents(target), "new contents");
  struct stat st;
  ::stat(target.c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(FilesIn(), 1u);  // no temporary file left behind
}

TEST_F(SafeFile, AFailedWriteLeavesTheOldFileAndNoTemporaryFile) {
  const fs::path target = dir_ / "model.mdx";
  Put(target, "precious");
  std::string error;
  EXPECT_FALSE(WriteFileSafely(
      target.string(),
      [](std::FILE* f) {
        std::fputs("half", f);
        return false;
      },
      error));
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(Contents(target), "precious");
  EXPECT_EQ(FilesIn(), 1u);
}

// A temporary file's name is new each time and never one that is there:
// files named like earlier temporary files are left alone.
TEST_F(SafeFile, NeverTouchesFilesThatLookLikeTemporaryFiles) {
  const fs::path target = dir_ / "model.mdx";
  Put(target, "old");
  std::vector<fs::path> lookalikes;
  for (const char* name : {".model.mdx.XXXXXX", ".model.mdx.", ".model.mdx.aaaaaa"}) {
    lookalikes.push_back(dir_ / name);
    Put(lookalikes.back(), name);
  }
  for (int i = 0; i < 20; ++i) {
    std::string error;
    ASSERT_TRUE(WriteFileSafely(target.string(), Writes("new " + std::to_string(i)), error))
        << error;
  }
  EXPECT_EQ(Contents(target), "new 19");
  for (const fs::path& p : lookalikes) EXPECT_EQ(Contents(p), p.filename().string());
  EXPECT_EQ(FilesIn(), 1u + lookalikes.size());
}

TEST_F(SafeFile, ANewFileGetsTheUmasksModeAndTheUmaskIsNeverTouched) {
  for (const mode_t mask : {022, 077, 027, 002, 0, 0777}) {
    const UmaskFor umaskSet(mask);
    const fs::path target = dir_ / ("new-" + std::to_string(mask) + ".obj");
    const int callsBefore = umaskCalls;
    std::string error;
    ASSERT_TRUE(WriteFileSafely(target.string(), Writes("v 1 2 3\n"), error)) << error;
    EXPECT_EQ(umaskCalls, callsBefore) << "umask " << mask;
    EXPECT_EQ(Mode(target), 0666u & ~mask) << "umask " << mask;
    EXPECT_EQ(::umask(mask), mask);
    fs::permissions(target, fs::perms::owner_read);  // readable for the check, whatever the mask
    EXPECT_EQ(Contents(target), "v 1 2 3\n");
  }
}

TEST_F(SafeFile, AReplacedFileKeepsItsModeWhateverTheUmask) {
  for (const mode_t mode : {0666, 0600, 0604, 0755}) {
    const UmaskFor umaskSet(077);
    const fs::path target = dir_ / "model.mdx";
    Put(target, "old");
    ::chmod(target.c_str(), mode);
    const int callsBefore = umaskCalls;
    std::string error;
    ASSERT_TRUE(WriteFileSafely(target.string(), Writes("new"), error)) << error;
    EXPECT_EQ(umaskCalls, callsBefore);
    EXPECT_EQ(Mode(target), static_cast<unsigned>(mode)) << std::oct << mode;
    EXPECT_EQ(Contents(target), "new");
  }
}

// The folder is synced once the new file has its name, so a crash after
// the save cannot bring back the old file.
TEST_F(SafeFile, SyncsTheFolderAfterTheRename) {
  for (const bool replacing : {true, false}) {
    const fs::path target = dir_ / (replacing ? "old.mdx" : "fresh.mdx");
    if (replacing) Put(target, "old");
    struct stat folder {};
    ASSERT_EQ(::stat(dir_.c_str(), &folder), 0);
    std::vector<std::string> folderSyncsSaw;  // what the target held at each sync of the folder
    fsyncWatcher = [&](int fd) {
      struct stat st {};
      if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_ino == folder.st_ino &&
          st.st_dev == folder.st_dev)
        folderSyncsSaw.push_back(fs::exists(target) ? Contents(target) : "<missing>");
    };
    std::string error;
    const bool written = WriteFileSafely(target.string(), Writes("new contents"), error);
    fsyncWatcher = nullptr;
    ASSERT_TRUE(written) << error;
    EXPECT_EQ(folderSyncsSaw, std::vector<std::string>{"new contents"})
        << (replacing ? "replacing" : "creating");
  }
}

// Whatever `write` throws reaches the caller, with the old file intact, no
// temporary file and no descriptor left open.
TEST_F(SafeFile, AThrowingWriterLeavesNothingBehindAndTheExceptionGoesOn) {
  for (const bool existing : {true, false}) {
    const fs::path target = dir_ / "model.mdx";
    fs::remove(target);
    if (existing) Put(target, "precious");
    const std::size_t files = FilesIn();
    const std::size_t descriptors = OpenDescriptors();
    std::string error;
    EXPECT_THROW(WriteFileSafely(
                     target.string(),
                     [](std::FILE* f) -> bool {
                       std::fputs("half", f);
                       throw std::runtime_error("out of ideas");
                     },
                     error),
                 std::runtime_error);
    EXPECT_EQ(FilesIn(), files);
    EXPECT_EQ(OpenDescriptors(), descriptors);
    if (existing)
      EXPECT_EQ(Contents(target), "precious");
    else
      EXPECT_FALSE(fs::exists(target));
  }
  // Written in place, a device is closed as well.
  const std::size_t descriptors = OpenDescriptors();
  std::string error;
  EXPECT_THROW(WriteFileSafely(
                   "/dev/null", [](std::FILE*) -> bool { throw std::runtime_error("no"); }, error),
               std::runtime_error);
  EXPECT_EQ(OpenDescriptors(), descriptors);
}

TEST_F(SafeFile, CreatesANewFile) {
  const fs::path target = dir_ / "new.obj";
  std::string error;
  ASSERT_TRUE(WriteFileSafely(target.string(), Writes("v 1 2 3\n"), error)) << error;
  EXPECT_EQ(Contents(target), "v 1 2 3\n");
}

// The temporary file's name is the target's with 8 characters more, so a
// target name 8 short of the longest a folder takes can still be saved.
TEST_F(SafeFile, ALongNameStillSaves) {
  const fs::path target = dir_ / std::string(NAME_MAX - 8, 'm');
  std::string error;
  ASSERT_TRUE(WriteFileSafely(target.string(), Writes("long"), error)) << error;
  EXPECT_EQ(Contents(target), "long");
  EXPECT_EQ(FilesIn(), 1u);
}

TEST_F(SafeFile, FollowsASymbolicLinkAndTheLinkStaysALink) {
  const fs::path real = dir_ / "real.mdx";
  const fs::path link = dir_ / "link.mdx";
  Put(real, "old");
  fs::create_symlink("real.mdx", link);
  std::string error;
  ASSERT_TRUE(WriteFileSafely(link.string(), Writes("new"), error)) << error;
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(Contents(real), "new");
}

TEST_F(SafeFile, WritesDevicesInPlaceAndReportsTheirErrors) {
  std::string error;
  EXPECT_TRUE(WriteFileSafely("/dev/null", Writes("gone"), error)) << error;
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
  if (fs::exists("/dev/full")) {
    EXPECT_FALSE(WriteFileSafely("/dev/full", Writes(std::string(100000, 'x')), error));
    EXPECT_NE(error.find("/dev/full"), std::string::npos) << error;
  }
}

TEST_F(SafeFile, AFolderThatDoesNotExistIsAnError) {
  std::string error;
  EXPECT_FALSE(WriteFileSafely((dir_ / "missing" / "x.mdx").string(), Writes("x"), error));
  EXPECT_NE(error.find("missing"), std::string::npos) << error;
}

// A folder that refuses the temporary file is named by its absolute path,
// however the target was given: "." names no folder the user can find.
TEST_F(SafeFile, AFolderThatRefusesTheTemporaryFileIsNamedInFull) {
  const fs::path before = fs::current_path();
  fs::current_path(dir_);
  const std::string folder = fs::canonical(dir_).string();
  // Too long a name for its temporary file (8 characters longer) refuses
  // the file in a folder that exists; a missing folder refuses any.
  const std::string tooLong(NAME_MAX, 'n');
  const struct {
    std::string target, folder;
  } cases[] = {
      {tooLong, folder},
      {"./" + tooLong, folder},
      {"missing/x.mdx", folder + "/missing"},
      {"./missing/../missing/x.mdx", folder + "/missing"},
      {(dir_ / "missing" / "x.mdx").string(), dir_.string() + "/missing"},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(WriteFileSafely(c.target, Writes("x"), error)) << c.target;
    EXPECT_EQ(error.rfind("cannot create a temporary file in " + c.folder + ": ", 0), 0u)
        << c.target << ": " << error;
  }
  EXPECT_EQ(FilesIn(), 0u);
  fs::current_path(before);
}

}  // namespace
}  // namespace quarvel
