// Opening a file to read it whole: only a regular file, and only one no
// larger than what it could be. A directory, a device or a pipe named as a
// model is refused by name before it is opened, so nothing waits on a pipe
// and no device is read for ever.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/file_handle.h"

namespace quarvel {

// The header gives the size of the whole model as a signed 32-bit count of
// bytes, and so does every chunk: a larger file is no model.
constexpr std::uint64_t kMaxModelFileBytes = 0x7FFFFFFF;
// OBJ text of vertex lines ("v %f %f %f"): 4 GiB is tens of millions of
// vertices, more than any model loaded here holds.
constexpr std::uint64_t kMaxObjFileBytes = std::uint64_t{1} << 32;

// Opens `path` to read when it is a regular file of at most `limit` bytes,
// and gives its size. Otherwise the handle is empty and `error` says why:
// "is a directory", "not a regular file", that it is too large, or the
// system's reason.
FileHandle OpenRegularFile(const char* path, std::uint64_t limit, std::string& error,
                           std::uint64_t* size = nullptr);

// Reads the regular file `path` whole, by the size it had when opened; false
// with `error` said as OpenRegularFile says it, or the reason a read failed.
bool ReadRegularFile(const char* path, std::uint64_t limit, std::vector<char>& bytes,
                     std::string& error);

}  // namespace quarvel
