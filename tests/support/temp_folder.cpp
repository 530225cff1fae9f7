/*
 * Makes a uniquely named folder that lasts as long as its object, and sends every write down one
 * path: TempFolder::Write to WriteFile to WriteText.
 */
#include "temp_folder.h"

#include <stdlib.h>

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

namespace quarvel::test {

namespace fs = std::filesystem;

TempFolder::TempFolder(std::string_view tag) {
  std::string name =
      (fs::temp_directory_path() / ("quarvel-" + std::string(tag) + "-XXXXXX")).string();
  // mkdtemp replaces the six X's inside name's own buffer, so they must come last and name then
  // holds the real folder.
  if (::mkdtemp(name.data()) == nullptr)
    throw std::runtime_error("no temporary folder could be made at " + name);
  // Resolving links needs an existing path, so this follows mkdtemp.
  path_ = fs::canonical(name);
}

TempFolder::~TempFolder() {
  // A test may leave files it made unreadable; what can go, goes.
  std::error_code ignored;
  // The error_code overload reports failure without throwing, which would end the process from a
  // destructor.
  fs::remove_all(path_, ignored);
}

fs::path TempFolder::Write(const fs::path& relative, const Bytes& bytes) const {
  const fs::path path = path_ / relative;
  WriteFile(path, bytes);
  return path;
}

Bytes ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  // Each char converts modulo 256: byte 0xFF, -1 as a signed char, is stored as 255.
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool WriteText(const fs::path& path, std::string_view text) {
  // If the folders can't be made, the open below fails and the result is false.
  std::error_code ignored;
  if (path.has_parent_path()) fs::create_directories(path.parent_path(), ignored);
  std::ofstream out(path, std::ios::binary);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  return static_cast<bool>(out);
}

bool WriteFile(const fs::path& path, const Bytes& bytes) {
  return WriteText(path,
                   std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

}  // namespace quarvel::test
