// Files of a test's own: a fresh folder under the system's temporary folder,
// removed with everything in it when the test is done, and whole files read
// and written in one call.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace quarvel::test {

using Bytes = std::vector<std::uint8_t>;

class TempFolder {
 public:
  // The folder is named quarvel-TAG- and a few random letters, so that tests
  // run at the same time never share one.
  explicit TempFolder(std::string_view tag = "test");
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  // The folder's full path, with no link in it.
  const std::filesystem::path& Path() const { return path_; }
  std::filesystem::path operator/(const std::filesystem::path& relative) const {
    return path_ / relative;
  }
  // Writes `bytes` to `relative`, making its folders; the full path.
  std::filesystem::path Write(const std::filesystem::path& relative, const Bytes& bytes) const;

 private:
  std::filesystem::path path_;
};

// The whole file; empty when it cannot be read.
Bytes ReadFile(const std::filesystem::path& path);
std::string ReadText(const std::filesystem::path& path);
// Writes the file whole, making its folders; false when it could not.
bool WriteText(const std::filesystem::path& path, std::string_view text);
bool WriteFile(const std::filesystem::path& path, const Bytes& bytes);

}  // namespace quarvel::test
