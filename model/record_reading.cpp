#include "record_reading.h"

namespace quarvel {

bool ReadRecordNode(ByteReader& r, NodeObject& node, const char* what) {
  const std::size_t start = r.Tell();
  if (r.Remaining() < NodeObject::kHeaderSize) {
    r.NoteDamageAt(start, std::string(what) + " ends inside its node object");
    return false;
  }
  std::int32_t size;
  std::memcpy(&size, r.Data() + start, 4);
  if (size < static_cast<std::int64_t>(NodeObject::kHeaderSize) ||
      static_cast<std::size_t>(size) > r.Remaining()) {
    r.NoteDamageAt(start, std::string(what) + " holds a node object whose size does not fit in it");
    return false;
  }
  const std::size_t end = start + static_cast<std::size_t>(size);
  const std::size_t outer = r.NarrowTo(end);
  // A cut track inside notes its own damage; bytes left that start no
  // track of a node are damage of their own.
  if (node.Read(r) && r.Tell() != end)
    r.NoteDamageAt(r.Tell(), std::string("the node object of ") + what +
                                 " holds bytes that are none of its tracks");
  r.Seek(end);
  r.RestoreLimit(outer);
  return true;
}

bool FieldsFit(ByteReader& r, std::size_t n, const char* what) {
  if (r.Remaining() >= n) return true;
  r.NoteDamageAt(r.Tell(), std::string(what) + " ends inside its fields");
  r.Seek(r.Limit());
  return false;
}

}  // namespace quarvel
