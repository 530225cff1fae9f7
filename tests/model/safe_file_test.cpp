// A save never destroys the old file.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "safe_file.h"

namespace quarvel {
namespace {

namespace fs = std::filesystem;

class SafeFile : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("quarvel-safe-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  static std::string Contents(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  static void Put(const fs::path& p, const std::string& s) { std::ofstream(p, std::ios::binary) << s; }
  static auto Writes(const std::string& s) {
    return [s](std::FILE* f) { return std::fwrite(s.data(), 1, s.size(), f) == s.size(); };
  }
  std::size_t FilesIn() const {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()));
  }
  fs::path dir_;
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
  EXPECT_FALSE(WriteFileSafely(target.string(), [](std::FILE* f) {
    std::fputs("half", f);
    return false;
  }, error));
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(Contents(target), "precious");
  EXPECT_EQ(FilesIn(), 1u);
}

TEST_F(SafeFile, CreatesANewFile) {
  const fs::path target = dir_ / "new.obj";
  std::string error;
  ASSERT_TRUE(WriteFileSafely(target.string(), Writes("v 1 2 3\n"), error)) << error;
  EXPECT_EQ(Contents(target), "v 1 2 3\n");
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

}  // namespace
}  // namespace quarvel
