/*
 * Turns a loaded model into MDL text, block by block, with lines of our own for whatever the
 * statements cannot express. The run order is fixed: header and version first, then the blocks,
 * then the stray chunks. A block's method writes statements through the shared writer and collects
 * its extra lines in the shared notes, which go out after the top-level block has closed and must
 * be empty when the next one starts. The `Sayable` and `Canonical` checks ask whether the
 * statements and those small lines would give a record's bytes back; where they would not, the
 * record goes out in hex beside its block. At the end of a chunk that is rebuilt from its blocks,
 * its size field and leftover bytes are compared with what was written, and a chunk whose records
 * do not reproduce its contents is carried whole instead.
 */
#include "mdl_save.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string_view>

#include "base/ascii.h"
#include "mdl_words.h"
#include "mdl_writer.h"

namespace quarvel::mdl {

namespace {

// The longest text of a name and of a path other readers take.
constexpr std::size_t kNameChars = 80;
// Also the size of the local buffers that join a path field with the four-byte word behind it, so
// it must not fall below either path size plus 4, and the width of the path in a FaceFX entry.
constexpr std::size_t kPathChars = 260;

// Compares bits, not values: -0 equals 0 as a float but has its sign bit set, so it counts as
// non-zero here and its statement is written instead of being left out.
bool ZeroBits(float v) { return std::bit_cast<std::uint32_t>(v) == 0; }
// A value comparison is enough here, because just one bit pattern equals 1.0f; a NaN compares
// false and so is treated as a value that has to be written.
bool OneBits(float v) { return v == 1.0f; }
// False as soon as one component is a NaN, so such a colour is not mistaken for the default and
// dropped.
bool White(const Float3& c) { return c[0] == 1.0f && c[1] == 1.0f && c[2] == 1.0f; }

// Appends two lower-case digits per byte in memory order, high half first: the bytes 0x4d 0x0a
// become `4d0a`. Empty data becomes `-`, so that the field still holds a word and the ones after
// it keep their position in the line.
void AppendHex(std::string& s, const void* data, std::size_t n) {
  static constexpr char kDigits[] = "0123456789abcdef";
  if (n == 0) {
    s += '-';
    return;
  }
  const auto* p = static_cast<const std::uint8_t*>(data);
  const std::size_t at = s.size();
  // Grown once to the final length and then filled by index, since whole geosets and chunks pass
  // through here.
  s.resize(at + 2 * n);
  for (std::size_t i = 0; i < n; ++i) {
    s[at + 2 * i] = kDigits[p[i] >> 4];
    s[at + 2 * i + 1] = kDigits[p[i] & 15];
  }
}

// The name by which a line of our own points at a record, counted from zero within its chunk: the
// third sequence is `SEQS[2]`.
std::string Place(const char* tag, std::size_t index) {
  return std::string(tag) + "[" + std::to_string(index) + "]";
}

// Our own lines gathered while a top-level block is written, put out right
// after it: inside a block no other reader would take them.
class Notes {
 public:
  void Add(std::string line) { lines_.push_back(std::move(line)); }
  // Takes 64 bits so that signed and unsigned 32-bit fields both keep their value: an id of -1
  // stays `-1`, and a flag word of 0x80000000 is written `2147483648`, not as a negative.
  void Int(const std::string& place, std::string_view what, std::int64_t v) {
    Add(place + " " + std::string(what) + " " + std::to_string(v));
  }
  void Hex(const std::string& place, std::string_view what, const void* data, std::size_t n) {
    std::string line = place + " " + std::string(what) + " ";
    AppendHex(line, data, n);
    Add(std::move(line));
  }
  // The reals a statement wrote whose text cannot give their bits back;
  // with `all`, every one of them (a fixed value the text leaves out for the
  // track in its place).
  void Reals(const std::string& place, std::string_view keyword, const float* v, std::size_t n,
             std::size_t first = 0, bool all = false) {
    // `first` is the position of v[0] in the statement's whole list of numbers, so a caller that
    // passes a list in pieces still gets running indices. Without `all`, ordinary values add
    // nothing and just the NaNs produce a line.
    for (std::size_t i = 0; i < n; ++i)
      if (all || !WrittenExactly(v[i])) {
        char hex[9];
        std::uint32_t bits = std::bit_cast<std::uint32_t>(v[i]);
        // Fills the eight digits from the last to the first, so the word reads most significant
        // digit first: 1.0f gives `3f800000`. This differs from AppendHex, which follows the order
        // of the bytes in memory.
        for (int d = 7; d >= 0; --d, bits >>= 4) hex[d] = "0123456789abcdef"[bits & 15];
        hex[8] = 0;
        Add(place + " " + std::string(keyword) + "[" + std::to_string(first + i) + "] bits " + hex);
      }
  }
  // Drops the gathered lines unwritten, for records whose bytes are carried elsewhere, by the line
  // of the whole chunk or by a stray; the small lines would then say the same thing twice.
  void Clear() { lines_.clear(); }
  // Call it after the top-level block has been closed. The lines come out in the order they were
  // added, and the list is left empty for the next block.
  void Flush(Writer& w) {
    for (const std::string& line : lines_) w.OwnLine(line);
    lines_.clear();
  }

 private:
  // Lines waiting for the end of the current block. Anything still here when a new block begins
  // would come out after the wrong one.
  std::vector<std::string> lines_;
};

// The text of a fixed-width field: up to its first zero byte, and no
// further than other readers take. The whole field goes into a line of our
// own when the bytes after that text are not all zero or it holds a '"'.
std::string_view FieldText(const char* data, std::size_t width, std::size_t most) {
  // Stops at whichever comes first: the zero byte, the field's width or the limit. A field without
  // a terminator is therefore never read past its end. The result is a view into the caller's
  // bytes and lasts no longer than they do.
  std::size_t n = 0;
  while (n < width && n < most && data[n]) ++n;
  return {data, n};
}
void NoteChars(Notes& notes, const std::string& place, std::string_view keyword, const char* data,
               std::size_t width, std::size_t most) {
  // Decides whether the quoted text alone gives the field back. `Stand` followed by zeros needs no
  // line; `Stand`, a zero and then a stray `x` does, because the text ends at the zero and the `x`
  // would be lost.
  const std::string_view text = FieldText(data, width, most);
  bool whole = StringWrittenExactly(text);
  // Starts right behind the text, so a name cut at the limit is caught too: the first byte that
  // did not fit is not zero, and the whole field goes to a line.
  for (std::size_t i = text.size(); whole && i < width; ++i) whole = data[i] == 0;
  // The keyword is followed by `chars`, as in `SEQS[2] Anim chars ...`, and the hex covers the
  // full width, not just the part that was cut.
  if (!whole) notes.Hex(place, std::string(keyword) + " chars", data, width);
}

// The text of a string statement and the line that keeps its field whole.
void StrField(Writer& w, Notes& notes, const std::string& place, std::string_view keyword,
              const char* data, std::size_t width, std::size_t most) {
  w.Begin(keyword).Str(FieldText(data, width, most)).End();
  NoteChars(notes, place, keyword, data, width, most);
}

// A NaN is written as 0 in the statement, so the note that follows is what keeps its bits; for
// other values the note adds nothing.
void RealField(Writer& w, Notes& notes, const std::string& place, std::string_view keyword,
               float v) {
  w.Begin(keyword).Real(v).End();
  notes.Reals(place, keyword, &v, 1);
}
void RealsField(Writer& w, Notes& notes, const std::string& place, std::string_view keyword,
                const float* v, std::size_t n) {
  w.Begin(keyword).Reals(v, n).End();
  notes.Reals(place, keyword, v, n);
}

// A chunk's bytes as the MDX save writes them.
template <typename Chunk>
std::vector<std::uint8_t> ChunkBytes(const Chunk& chunk) {
  // The result includes the eight bytes of tag and size in front, which ChunkLines subtracts
  // again, and the chunk's kept bytes at the end. The buffer is moved out because the writer is
  // local.
  ByteWriter bytes;
  chunk.Write(bytes);
  bytes.Kept(chunk.kept);
  return std::move(bytes.Buffer());
}

// ---- What the text gives back whole -----------------------------------------

bool AnyNan(const float* v, std::size_t n) {
  // A NaN is the one float that does not equal itself, so this finds it whatever its payload bits
  // are.
  for (std::size_t i = 0; i < n; ++i)
    if (v[i] != v[i]) return true;
  return false;
}

// Whether a track's text gives back its bytes: its tag the one of its
// place, every key it counts read, an interpolation the text has a word
// for, a global sequence or -1, no NaN among the reals (words are written
// as the integers they are).
template <typename Track>
bool TrackSayable(const Track& t, const char* tag, bool words = false) {
  // Each test covers something the track's block has no way to say. The tag is implied by the
  // keyword, so a track stored under another tag would come back with the wrong one.
  if (std::memcmp(t.tag.data(), tag, 4) != 0) return false;
  // The text counts the keys it holds. A track that claims 10 keys but had 7 read would come back
  // claiming 7, so it has to go by its bytes.
  if (t.keyCount < 0 || static_cast<std::size_t>(t.keyCount) != t.keys.size()) return false;
  if constexpr (Track::kHasInterpolation)
    if (t.lineType < 0 || t.lineType > 3) return false;
  // WriteTrack leaves out GlobalSeqId for a negative value, and a missing statement stands for -1;
  // a -2 would therefore come back changed.
  if (t.globalSeqId < -1) return false;
  if (words) return true;
  // The tangents are tested whatever the interpolation is, even where WriteTrack would not write
  // them.
  for (const auto& key : t.keys)
    if (AnyNan(key.value.data(), key.value.size()) || AnyNan(key.inTan.data(), key.inTan.size()) ||
        AnyNan(key.outTan.data(), key.outTan.size()))
      return false;
  return true;
}

// A node object the text gives back: its size that of its parts, no
// replaced track kept, its tracks sayable. Its type word is carried apart.
bool NodeSayable(const NodeObject& n) {
  // The sign is tested before the cast, since a negative size would turn into a huge unsigned one.
  // A track the node does not have is no obstacle; one it has must carry the tag of its place.
  return n.kept.empty() && n.size >= 0 && static_cast<std::size_t>(n.size) == n.FileSize() &&
         (!n.hasTranslation || TrackSayable(n.translation, "KGTR")) &&
         (!n.hasRotation || TrackSayable(n.rotation, "KGRT")) &&
         (!n.hasScaling || TrackSayable(n.scaling, "KGSC"));
}

// A record of a chunk kept as bytes whose tracks its text gives back: in
// the order of its table, each sayable.
template <typename Record>
bool RecordTracksSayable(const Record& r) {
  // The text lists tracks in table order, so the file must have had them that way as well. The
  // places have to rise strictly: 0, 2, 5 passes, while 0, 5, 2 fails, and so does 0, 2, 2, a
  // track that occurs twice.
  for (std::size_t i = 1; i < r.trackOrder.count; ++i)
    if (r.trackOrder.places[i] <= r.trackOrder.places[i - 1]) return false;
  bool sayable = true;
  std::size_t present = 0;
  ForEachPresentTrack(r, [&](const auto& entry, const auto& track) {
    ++present;
    sayable = sayable && TrackSayable(track, entry.tag, entry.animates == Animates::kWord);
  });
  // The number of tracks present must equal the number in the recorded order; a difference means
  // that the order names something the block does not show.
  return sayable && present == r.trackOrder.count;
}

// ---- Tracks ---------------------------------------------------------------


template <std::size_t kWidth>
void TrackValue(Writer& w, const std::array<float, kWidth>& v, bool words) {
  // A one-wide track keeps its value in a float even where that value is an integer such as a
  // texture id. With `words` the bits are taken as they are, without conversion. Wider tracks are
  // reals and ignore `words`.
  if constexpr (kWidth == 1) {
    if (words)
      w.Uint(std::bit_cast<std::uint32_t>(v[0]));
    else
      w.Real(v[0]);
  } else {
    w.Reals(v.data(), kWidth);
  }
}

// `Keyword n { interpolation, GlobalSeqId k, frame: value, InTan, OutTan }`,
// the components in the file's order (colour keys too).
template <typename Track>
void WriteTrack(Writer& w, std::string_view keyword, const Track& track, bool words = false) {
  // The count is that of the keys at hand, not the track's own key count, so the number in the
  // text agrees with the entries below it even for a damaged track.
  w.Begin(keyword).Uint(static_cast<std::uint32_t>(track.keys.size())).Open();
  // The range test guards the table index. An interpolation outside 0 to 3 is shown as DontInterp
  // to keep the block readable; TrackSayable refuses such a track, so its record is carried by its
  // bytes as well.
  if (track.lineType >= 0 && track.lineType <= 3)
    w.Begin(kInterpolationWords[track.lineType]).End();
  else
    w.Begin("DontInterp").End();
  if (track.globalSeqId >= 0) w.Begin("GlobalSeqId").Int(track.globalSeqId).End();
  const bool tangents = track.HasTangents();
  // The order is part of the format: a key's time and value come first, then its own InTan and
  // OutTan, before the next key begins.
  for (const auto& key : track.keys) {
    w.Key(key.time);
    TrackValue(w, key.value, words);
    w.End();
    if (tangents) {
      w.Tangent("InTan");
      TrackValue(w, key.inTan, words);
      w.End();
      w.Tangent("OutTan");
      TrackValue(w, key.outTan, words);
      w.End();
    }
  }
  w.Close();
}

// A field with a fixed-part value: its track when it has one, else its
// static value unless it is the default other writers leave out.
template <typename Track>
void StaticOrTrack(Writer& w, std::string_view keyword, float v, const Track& track, bool has,
                   bool leaveOut) {
  // Used for emitters whose chunks are kept among the strays. That is why the fixed value may
  // simply be dropped when a track takes its place, with no line to save it, unlike in
  // Saver::Fixed.
  if (has)
    WriteTrack(w, keyword, track);
  else if (!leaveOut)
    w.Static(keyword).Real(v).End();
}
void StaticOrTrackColour(Writer& w, std::string_view keyword, const Float3& c,
                         const Vec3Track& track, bool has, bool leaveOut, bool reversed) {
  if (has) return WriteTrack(w, keyword, track);
  if (leaveOut) return;
  // Reversing swaps the first and third components and leaves the middle one: {0.1, 0.2, 0.3} is
  // written as 0.3, 0.2, 0.1.
  const float v[3] = {reversed ? c[2] : c[0], c[1], reversed ? c[0] : c[2]};
  w.Static(keyword).Reals(v, 3).End();
}

// ---- Node statements --------------------------------------------------------

// The node's statements; its name's tail and a type word other than its
// block's kind bit and the bits the words name go to lines of our own.
void NodeHead(Writer& w, Notes& notes, const std::string& place, std::string_view kind,
              std::uint32_t kindBit, const NodeObject& n, std::uint32_t wordBits = 0) {
  // Leaves the block open: the caller adds its own statements and the node's tracks and then
  // closes it.
  w.Begin(kind).Str(FieldText(n.name.data(), n.name.size(), kNameChars)).Open();
  NoteChars(notes, place, kind, n.name.data(), n.name.size(), kNameChars);
  const std::uint32_t type = static_cast<std::uint32_t>(n.type);
  // Rebuilds the type word from what the text implies, which is the block's kind bit, the low byte
  // and the bits named by words, and notes the word when that differs. For a Bone (0x100), 0x108
  // is rebuilt exactly and needs no line. 0x500 is rebuilt as 0x100 and gets one, and so does
  // 0x008, which lacks the kind bit.
  if (type != (kindBit | (type & (0xFF | wordBits)))) notes.Int(place, "NodeType", n.type);
  w.Begin("ObjectId").Int(n.objectId).End();
  // A node without a parent stores -1, and leaving the statement out says the same.
  if (n.parent != -1) w.Begin("Parent").Int(n.parent).End();
  const std::uint32_t flags = static_cast<std::uint32_t>(n.type);
  // Each of the three low bits gets a DontInherit block of its own, so a type with bits 0x1 and
  // 0x4 writes two blocks, one for Translation and one for Scaling. The comma operator keeps the
  // three calls under the one condition.
  if (flags & 0x1) w.Begin("DontInherit").Open(), w.Begin("Translation").End(), w.Close();
  if (flags & 0x2) w.Begin("DontInherit").Open(), w.Begin("Rotation").End(), w.Close();
  if (flags & 0x4) w.Begin("DontInherit").Open(), w.Begin("Scaling").End(), w.Close();
  for (const FlagWord& f : kNodeWords)
    if (flags & f.bit) w.Begin(f.word).End();
}
// A record's tracks by its table, each under its keyword there, in the
// table's order: integer tracks (texture ids, slots) as their words.
template <typename Record>
void TableTracks(Writer& w, const Record& record) {
  ForEachPresentTrack(record, [&](const auto& entry, const auto& track) {
    WriteTrack(w, entry.mdl, track, entry.animates == Animates::kWord);
  });
}
void NodeTracks(Writer& w, const NodeObject& n) { TableTracks(w, n); }
// Bits without a word are passed over silently. The caller has to note them, either by testing
// against BitsOf of the same table or by giving those bits to NodeHead.
void FlagWords(Writer& w, std::uint32_t flags, std::span<const FlagWord> words) {
  for (const FlagWord& f : words)
    if (flags & f.bit) w.Begin(f.word).End();
}

// ---- The blocks ---------------------------------------------------------------
//
// Written block by block rather than as a walk over the records'
// descriptions: the text's layout follows none of them. Its fields come in
// another order than the file's (a node's name in its block's head, a
// sequence's start and end in one Interval, the geoset's faces before its
// matrices), flag words stand for bits of one field, statics are left out
// at the values other writers leave out, colours run blue first, and the
// tracks a record holds beside its fixed values replace them. The tracks'
// keywords come from each record's track table.

class Saver {
 public:
  // The model is held by reference and not copied, so it must outlive the saver and stay unchanged
  // during the run.
  Saver(const Model& m, std::string& out) : m_(m), w_(out) {}

  // The order here is the order of the blocks in the text. Each step leaves the notes empty, by a
  // flush or a clear, so steps do not depend on each other's lines.
  void Run() {
    Version();
    if (m_.present[kModl]) ModelBlock();
    if (m_.present[kSeqs]) Sequences();
    if (m_.present[kGlbs]) GlobalSequences();
    if (m_.present[kTexs]) Textures();
    if (m_.present[kMtls]) Materials();
    // Called without a presence test, like the other emitters and animations whose chunks are kept
    // as strays: their lists are simply empty when there is nothing to show.
    TextureAnims();
    if (m_.present[kGeos]) Geosets();
    if (m_.present[kGeoa]) GeosetAnims();
    if (m_.present[kBone]) Bones();
    if (m_.present[kLite]) Lights();
    if (m_.present[kHelp]) Helpers();
    if (m_.present[kAtch]) Attachments();
    if (m_.present[kPivt]) PivotPoints();
    ParticleEmitters();
    if (m_.present[kPre2]) ParticleEmitters2();
    RibbonEmitters();
    if (m_.present[kEvts]) EventObjects();
    if (m_.present[kCams]) Cameras();
    if (m_.present[kClid]) CollisionShapes();
    FaceFxAndBindPose();
    Popcorns();
    Strays();
    // Has to stay last, after the stray lines, as it ends the writer's output.
    w_.Finish();
  }

 private:
  // A field with a fixed value and a track: the track when the record has
  // one, its fixed value then in a line of our own unless it is `def`, what
  // a reader puts there; else the static value, left out when it is `def`
  // and `leaveOut`. `v` and `def` in the text's order (colours blue first).
  template <typename Track>
  void Fixed(const std::string& place, std::string_view keyword, std::initializer_list<float> v,
             std::initializer_list<float> def, const Track& track, bool has, bool leaveOut) {
    // `v` and `def` must have the same length, since the comparison reads as many floats from
    // both. It compares bytes, so a fixed value of -0 is not taken for a default of 0 and keeps
    // its sign.
    const bool isDefault = std::memcmp(v.begin(), def.begin(), v.size() * sizeof(float)) == 0;
    if (has) {
      WriteTrack(w_, keyword, track);
      // The block shows just the track, so the hidden fixed value is noted in full, not merely
      // where it is a NaN. An Alpha of 0.5 beside a track gives `Alpha[0] bits 3f000000`.
      if (!isDefault) notes_.Reals(place, keyword, v.begin(), v.size(), 0, true);
      return;
    }
    // With `leaveOut` false the statement is written even at its default, so an emitter's zero
    // speed still appears as a static Speed.
    if (isDefault && leaveOut) return;
    w_.Static(keyword);
    if (v.size() == 1)
      w_.Real(*v.begin());
    else
      w_.Reals(v.begin(), v.size());
    w_.End();
    notes_.Reals(place, keyword, v.begin(), v.size());
  }

  // Whether the records of a chunk kept as bytes are its bytes, each as
  // its description writes it; else the chunk is carried whole.
  template <typename Chunk, typename Record>
  bool RecordsAreContents(const Chunk& c, const std::vector<Record>& records) const {
    // Writes all the parsed records one after another and compares the result with the stored
    // contents. If parsing lost, changed or stopped short of any byte, the two differ, and the
    // caller must not rely on the records to restore the chunk.
    ByteWriter all;
    for (const Record& r : records) WriteFields(all, r, m_.version);
    return all.Buffer() == c.contents;
  }
  // Called just where RecordsAreContents held, so the bytes written from the fields are the ones
  // the file had for this record.
  template <typename Record>
  void OpaqueRecordBytes(const std::string& place, const Record& r) {
    ByteWriter bytes;
    WriteFields(bytes, r, m_.version);
    notes_.Hex(place, "bytes", bytes.Buffer().data(), bytes.Size());
  }

  // The version statement is for all readers, and the line after it keeps the file's signature and
  // stored model size. The signature is in hex so that unusual bytes survive; `MDLX` reads
  // `4d444c58`. The size follows on the same line.
  void Version() {
    w_.Begin("Version").Open();
    w_.Begin("FormatVersion").Int(m_.version).End();
    w_.Close();
    std::string line = "file header ";
    AppendHex(line, m_.signature.data(), m_.signature.size());
    line += " " + std::to_string(m_.modelSize);
    w_.OwnLine(line);
  }

  // The size field where it is not the length of what follows it, or the
  // text has no block that stands for the chunk (one of blocks a record,
  // with no record); or the whole chunk where the text does not carry every
  // byte of its records.
  template <typename Chunk>
  void ChunkLines(const Chunk& chunk, bool exact, bool blocks = true) {
    // Closes a chunk after its blocks and flushes the notes. `exact` false means that the records
    // could not be trusted to give the contents back; `blocks` false means that no block in the
    // text shows that the chunk exists.
    const std::string tag = Chunk::kTag;
    const std::vector<std::uint8_t> bytes = ChunkBytes(chunk);
    if (!exact) {
      // Carries header, contents and kept bytes together, so a separate line for the size or the
      // kept bytes would add nothing.
      notes_.Hex(tag, "bytes", bytes.data(), bytes.size());
    } else {
      // The stored size should be the written length without the eight header bytes. With 20 bytes
      // written, a size of 12 needs no line and a size of 16 gets one. An empty chunk that has no
      // blocks gets a line even when its size is right, since nothing else would tell it from an
      // absent chunk.
      if (!blocks || chunk.size < 0 || static_cast<std::size_t>(chunk.size) != bytes.size() - 8)
        notes_.Int(tag, "size", chunk.size);
      // These bytes belong to no record, so the blocks cannot show them. They are part of the
      // length compared above.
      if (!chunk.kept.empty()) notes_.Hex(tag, "kept", chunk.kept.data(), chunk.kept.size());
    }
    notes_.Flush(w_);
  }

  void ModelBlock() {
    const ModlChunk& c = m_.modl;
    const std::string place = "MODL";
    w_.Begin("Model").Str(FieldText(c.name.data(), ModlChunk::kNameSize, kNameChars)).Open();
    NoteChars(notes_, place, "Model", c.name.data(), ModlChunk::kNameSize, kNameChars);
    if (c.unknown1) notes_.Int(place, "unknown1", c.unknown1);
    // Record counts, as other writers give them; no reader needs them.
    auto count = [&](std::string_view keyword, std::size_t n) {
      // A count of zero is left out, so the head lists just the kinds the model has.
      if (n) w_.Begin(keyword).Uint(static_cast<std::uint32_t>(n)).End();
    };
    // The presence flag is asked first, so an absent chunk counts as zero whatever its list holds.
    // The particle and ribbon emitters further down have no such test, as in Run.
    count("NumGeosets", m_.present[kGeos] ? m_.geos.geosets.size() : 0);
    count("NumGeosetAnims", m_.present[kGeoa] ? m_.geoa.animations.size() : 0);
    count("NumHelpers", m_.present[kHelp] ? m_.help.nodes.size() : 0);
    count("NumBones", m_.present[kBone] ? m_.bone.bones.size() : 0);
    count("NumLights", m_.present[kLite] ? m_.lite.lights.size() : 0);
    count("NumAttachments", m_.present[kAtch] ? m_.atch.attachments.size() : 0);
    count("NumEvents", m_.present[kEvts] ? m_.evts.events.size() : 0);
    count("NumParticleEmitters", m_.prem.emitters.size());
    count("NumParticleEmitters2", m_.present[kPre2] ? m_.pre2.emitters.size() : 0);
    count("NumRibbonEmitters", m_.ribb.emitters.size());
    w_.Begin("BlendTime").Int(c.blendTime).End();
    RealsField(w_, notes_, place, "MinimumExtent", c.minimumExtent, 3);
    RealsField(w_, notes_, place, "MaximumExtent", c.maximumExtent, 3);
    // The record holds this as an integer word, but its bits are those of a real. Casting the bits
    // gives the radius without converting the number.
    const float radius = std::bit_cast<float>(c.unknown2);
    if (!ZeroBits(radius)) RealField(w_, notes_, place, "BoundsRadius", radius);
    w_.Close();
    ChunkLines(c, true);
  }

  void Sequences() {
    const SeqsChunk& c = m_.seqs;
    // Counts the records at hand, so the number matches the Anim blocks that follow.
    w_.Begin("Sequences").Uint(static_cast<std::uint32_t>(c.sequences.size())).Open();
    for (std::size_t i = 0; i < c.sequences.size(); ++i) {
      const Sequence& s = c.sequences[i];
      const std::string place = Place("SEQS", i);
      w_.Begin("Anim").Str(FieldText(s.name.data(), s.name.size(), kNameChars)).Open();
      NoteChars(notes_, place, "Anim", s.name.data(), s.name.size(), kNameChars);
      const std::int32_t interval[2] = {s.start, s.end};
      w_.Begin("Interval").Ints(interval, 2).End();
      // Both are reals in the text; the record keeps their words.
      const float rarity = std::bit_cast<float>(s.rarity);
      const float moveSpeed = std::bit_cast<float>(s.moveSpeed);
      if (!ZeroBits(rarity)) RealField(w_, notes_, place, "Rarity", rarity);
      if (!ZeroBits(moveSpeed)) RealField(w_, notes_, place, "MoveSpeed", moveSpeed);
      // A non-zero field means NonLooping, the opposite of what its name suggests. The statement
      // stands for the value 1, so another non-zero value, such as 2, also gets the line below.
      if (s.looping) w_.Begin("NonLooping").End();
      if (s.looping != 0 && s.looping != 1) notes_.Int(place, "NonLooping", s.looping);
      RealsField(w_, notes_, place, "MinimumExtent", s.minimumExtent, 3);
      RealsField(w_, notes_, place, "MaximumExtent", s.maximumExtent, 3);
      if (!ZeroBits(s.boundsRadius)) RealField(w_, notes_, place, "BoundsRadius", s.boundsRadius);
      if (s.unknown) notes_.Int(place, "unknown", s.unknown);
      w_.Close();
    }
    w_.Close();
    // Passing `exact` as true is right because the statements and the notes above together cover
    // each field of a sequence, NaNs and the unknown word included.
    ChunkLines(c, true);
  }

  void GlobalSequences() {
    const GlbsChunk& c = m_.glbs;
    w_.Begin("GlobalSequences").Uint(static_cast<std::uint32_t>(c.globals.size())).Open();
    for (std::int32_t d : c.globals) w_.Begin("Duration").Int(d).End();
    w_.Close();
    ChunkLines(c, true);
  }

  void Textures() {
    const TexsChunk& c = m_.texs;
    w_.Begin("Textures").Uint(static_cast<std::uint32_t>(c.textures.size())).Open();
    for (std::size_t i = 0; i < c.textures.size(); ++i) {
      const Texture& t = c.textures[i];
      const std::string place = Place("TEXS", i);
      // The text's Image is the 260 bytes of the path and the word after.
      char image[kPathChars];
      // Joins the path and the word behind it, because the text treats the two as one field. A
      // non-zero word after a shorter path then shows up as bytes behind the terminator, and
      // StrField carries the whole buffer in a line; the word needs no line of its own.
      std::memcpy(image, t.path.data(), Texture::kPathSize);
      std::memcpy(image + Texture::kPathSize, &t.unknown1, 4);
      w_.Begin("Bitmap").Open();
      StrField(w_, notes_, place, "Image", image, kPathChars, kPathChars);
      if (t.replaceableId) w_.Begin("ReplaceableId").Int(t.replaceableId).End();
      const std::uint32_t flags = static_cast<std::uint32_t>(t.unknown2);
      FlagWords(w_, flags, kTextureWords);
      // Notes the complete value and not just the bits without a word, so the line can replace the
      // field as it stands.
      if (flags & ~BitsOf(kTextureWords)) notes_.Int(place, "flags", t.unknown2);
      w_.Close();
    }
    w_.Close();
    ChunkLines(c, true);
  }

  // From 1100 the text names the entries of a texture list by their slot
  // words, first TextureID: it gives back a list of one to six entries, each
  // storing its position, whose tracks are sayable, in a layer without a
  // TextureID track of its own.
  bool LayerSayable(const Layer& l) const {
    // The stored size must be what the fields come to, or a layer rebuilt from the text would
    // carry a different size.
    if (!RecordTracksSayable(l) || l.inclusiveSize < 0 ||
        static_cast<std::size_t>(l.inclusiveSize) != FieldBytes(l, m_.version))
      return false;
    // Tracks of fields the version has no statement for.
    if ((m_.version < 900 && l.hasEmissiveGainTrack) ||
        (m_.version < 1000 && (l.hasFresnelColorTrack || l.hasFresnelOpacityTrack ||
                               l.hasFresnelTeamColorTrack)))
      return false;
    if (m_.version < 1100) return true;
    // From here on the text has to restore the texture list too. The limit of six matches the slot
    // keywords in Materials(): a longer list would have entries with no statement, so the two must
    // change together.
    if (l.hasTextureIdTrack || l.textures.empty() || l.textures.size() > 6 ||
        l.textureCount != l.textures.size())
      return false;
    for (std::size_t k = 0; k < l.textures.size(); ++k) {
      const LayerTexture& t = l.textures[k];
      // The slot is told by the keyword and its position, so an entry that stores another slot
      // number would be renumbered on reading.
      if (t.storedSlot != k ||
          (t.hasTextureIdTrack && !TrackSayable(t.textureIdTrack, "KMTF", true)))
        return false;
    }
    return true;
  }
  // The size and the layer count are checked first, then the layers. One layer that cannot be said
  // sends the entire material to a line of bytes.
  bool MaterialSayable(const Material& mat) const {
    if (mat.inclusiveSize < 0 ||
        static_cast<std::size_t>(mat.inclusiveSize) != FieldBytes(mat, m_.version) ||
        mat.layerCount != mat.layers.size())
      return false;
    for (const Layer& l : mat.layers)
      if (!LayerSayable(l)) return false;
    return true;
  }

  void Materials() {
    const MtlsChunk& c = m_.mtls;
    // Settled before the first block, since it decides what happens to the notes: if the records
    // do not reproduce the contents, the small lines are dropped and ChunkLines writes the chunk
    // whole.
    const bool whole = RecordsAreContents(c, c.materials);
    w_.Begin("Materials").Uint(static_cast<std::uint32_t>(c.materials.size())).Open();
    for (std::size_t i = 0; i < c.materials.size(); ++i) {
      const Material& mat = c.materials[i];
      const std::string place = Place("MTLS", i);
      w_.Begin("Material").Open();
      FlagWords(w_, mat.flags, kMaterialWords);
      if (mat.flags & ~BitsOf(kMaterialWords)) notes_.Int(place, "flags", mat.flags);
      if (mat.priorityPlane) w_.Begin("PriorityPlane").Int(mat.priorityPlane).End();
      if (Material::HasShaderName(m_.version)) {
        const std::string_view shader =
            FieldText(mat.shaderName.data(), mat.shaderName.size(), kNameChars);
        // An empty name writes no statement, but NoteChars still looks at the field, as bytes may
        // stand behind a leading zero.
        if (!shader.empty()) w_.Begin("Shader").Str(shader).End();
        NoteChars(notes_, place, "Shader", mat.shaderName.data(), mat.shaderName.size(),
                  kNameChars);
      }
      for (std::size_t j = 0; j < mat.layers.size(); ++j) {
        const Layer& l = mat.layers[j];
        const std::string at = place + ".Layer[" + std::to_string(j) + "]";
        w_.Begin("Layer").Open();
        // The mode is an index into the word table. One beyond the table has no word, so the
        // statement is left out and the number goes to a line.
        if (l.filterMode < std::size(kLayerFilterWords))
          w_.Begin("FilterMode").Word(kLayerFilterWords[l.filterMode]).End();
        else
          notes_.Int(at, "FilterMode", l.filterMode);
        Fixed(at, "Alpha", {l.alpha}, {1}, l.alphaTrack, l.hasAlphaTrack, true);
        if (m_.version >= 1100 && !l.textures.empty()) {
          // The first entry of the list; the layer's own id beside it goes
          // to a line.
          const LayerTexture& t = l.textures[0];
          if (t.hasTextureIdTrack)
            WriteTrack(w_, "TextureID", t.textureIdTrack, true);
          else
            w_.Static("TextureID").Int(t.textureId).End();
          if (l.textureId) notes_.Int(at, "LayerTextureID", l.textureId);
        } else if (l.hasTextureIdTrack) {
          WriteTrack(w_, "TextureID", l.textureIdTrack, true);
          // The id hidden by the track is noted whatever its value is, because there is no default
          // here to compare it with, unlike in Fixed.
          notes_.Int(at, "TextureID", l.textureId);
        } else {
          w_.Static("TextureID").Int(l.textureId).End();
        }
        FlagWords(w_, l.shadingFlags, kShadingWords);
        if (l.shadingFlags & ~BitsOf(kShadingWords))
          notes_.Int(at, "ShadingFlags", l.shadingFlags);
        if (l.coordId) w_.Begin("CoordId").Uint(l.coordId).End();
        // -1 means that the layer has no texture animation; 0 is a real index and is written.
        if (l.textureAnimationId != -1) w_.Begin("TVertexAnimId").Int(l.textureAnimationId).End();
        // The version bounds from here down, 900, 1000 and 1100, are the same as in LayerSayable.
        // A field moved to another version has to move in both places, or its track would be lost
        // without a line.
        if (m_.version >= 900)
          Fixed(at, "EmissiveGain", {l.emissiveGain}, {1}, l.emissiveGainTrack,
                l.hasEmissiveGainTrack, true);
        if (m_.version >= 1000) {
          const Float3& f = l.fresnelColor;
          // In the file's order: readers differ, and this is the one the
          // colour keys of the file follow.
          Fixed(at, "FresnelColor", {f[0], f[1], f[2]}, {1, 1, 1}, l.fresnelColorTrack,
                l.hasFresnelColorTrack, true);
          Fixed(at, "FresnelOpacity", {l.fresnelOpacity}, {0}, l.fresnelOpacityTrack,
                l.hasFresnelOpacityTrack, true);
          Fixed(at, "FresnelTeamColor", {l.fresnelTeamColor}, {0}, l.fresnelTeamColorTrack,
                l.hasFresnelTeamColorTrack, true);
        }
        if (m_.version >= 1100) {
          w_.Begin("ShaderTypeId").Uint(l.shaderTypeId).End();
          // Indexed by an entry's position in the list. The first name stays empty because entry 0
          // has already been written as TextureID, so the loop starts at 1.
          static constexpr std::string_view kSlots[] = {"",
                                                        "NormalTextureID",
                                                        "ORMTextureID",
                                                        "EmissiveTextureID",
                                                        "TeamColorTextureID",
                                                        "ReflectionsTextureID"};
          for (std::size_t k = 1; k < l.textures.size() && k < std::size(kSlots); ++k) {
            const LayerTexture& t = l.textures[k];
            if (t.hasTextureIdTrack)
              WriteTrack(w_, kSlots[k], t.textureIdTrack, true);
            else
              w_.Static(kSlots[k]).Int(t.textureId).End();
          }
        }
        w_.Close();
      }
      w_.Close();
      // The block stays in the text for other readers; the line of bytes is what restores the
      // record.
      if (whole && !MaterialSayable(mat)) OpaqueRecordBytes(place, mat);
      // Clears after each material instead of flushing, because all the materials share one
      // top-level block. When the chunk is whole, the notes keep piling up until that block
      // closes.
      if (!whole) notes_.Clear();
    }
    w_.Close();
    // The first point at which lines may come out: the Materials block has just been closed.
    notes_.Flush(w_);
    ChunkLines(c, whole);
  }

  // TXAN, PREM, RIBB and CORN are kept among the strays, their bytes whole:
  // their blocks are for other readers.
  void TextureAnims() {
    // No notes and no chunk line come from here, since the stray carries the bytes; an empty list
    // writes no block at all.
    const auto& list = m_.txan.animations;
    if (list.empty()) return;
    w_.Begin("TextureAnims").Uint(static_cast<std::uint32_t>(list.size())).Open();
    for (const TextureAnimation& t : list) {
      w_.Begin("TVertexAnim").Open();
      TableTracks(w_, t);
      w_.Close();
    }
    w_.Close();
  }

  // Whether the text of a geoset gives back every byte of it: every part
  // read, no byte kept, each count that of its entries, one face group of
  // triangles.
  static bool GeosetCanonical(const Geoset& g) {
    const bool detailed = g.layout == Geoset::Layout::kDetailed;
    if (g.partsRead != (detailed ? 15 : 12) || !g.kept.empty()) return false;
    if (g.inclusiveSize != g.ComputedSize()) return false;
    // An array block can be said in text when it has its own tag and its stored count is that of
    // the entries read. The sign is tested first because the count is cast to an unsigned type.
    auto exact = [](const auto& block, std::size_t n) {
      using Block = std::decay_t<decltype(block)>;
      return block.tag == Block::Layout().tag && block.count >= 0 &&
             static_cast<std::size_t>(block.count) == n;
    };
    if (!exact(g.vrtx, g.vrtx.x.size()) || !exact(g.nrms, g.nrms.x.size()) ||
        !exact(g.pvtx, g.pvtx.indices.size()) || !exact(g.gndx, g.gndx.groups.size()) ||
        !exact(g.mtgc, g.mtgc.values.size()) || !exact(g.mats, g.mats.matrices.size()))
      return false;
    // Geoset() writes the indices as a single Triangles group. Another face type, or several
    // groups over the same indices, would come back as that one group, so such a geoset goes by
    // its bytes.
    if (!exact(g.ptyp, 1) || g.ptyp.value != 4 || !exact(g.pcnt, 1) || g.pcnt.value != g.pvtx.count)
      return false;
    if (!exact(g.uvas, g.uvbs.size())) return false;
    for (const UvbsBlock& set : g.uvbs)
      if (!exact(set, set.u.size())) return false;
    if (g.extentCount < 0 || static_cast<std::size_t>(g.extentCount) != g.extents.size())
      return false;
    // The Matrices statements cut the flat matrix list by these counts, so the counts must add up
    // to its length: 2, 1 and 3 fit six matrices, while 2 and 1 would leave three unsaid. The sum
    // is 64 bits wide so that large damaged counts cannot overflow it.
    std::int64_t grouped = 0;
    for (std::int32_t n : g.mtgc.values) {
      if (n < 0) return false;
      grouped += n;
    }
    if (grouped != g.mats.count) return false;
    if (detailed) {
      if (g.hasTang && !exact(g.tang, g.tang.x.size())) return false;
      // The text writes eight numbers to a vertex, so a remainder after dividing by 8 would have
      // no element to go into.
      if (g.hasSkin && (!exact(g.skin, g.skin.bytes.size()) || g.skin.bytes.size() % 8))
        return false;
    }
    return true;
  }

  void Geosets() {
    const GeosChunk& c = m_.geos;
    for (std::size_t i = 0; i < c.geosets.size(); ++i) Geoset(c.geosets[i], Place("GEOS", i));
    // With no geosets there is no Geoset block, so the chunk's existence has to be kept by its
    // size line.
    ChunkLines(c, true, !c.geosets.empty());
  }

  // A geoset's arrays in columns: the reals of each element gathered for
  // the writer, the NaNs noted by their place in the list.
  template <std::size_t kComponents>
  void Columns(std::string_view keyword, const std::string& place,
               const std::array<const std::vector<float>*, kComponents>& columns) {
    // The columns must be equally long, as the first one's length is used to index them all.
    const std::size_t n = columns[0]->size();
    w_.Begin(keyword).Uint(static_cast<std::uint32_t>(n)).Open();
    for (std::size_t e = 0; e < n; ++e) {
      float v[kComponents];
      for (std::size_t k = 0; k < kComponents; ++k) v[k] = (*columns[k])[e];
      w_.Element().Reals(v, kComponents).End();
      // The index counts numbers, not elements: in a list of three components, the third component
      // of element 5 is number 5 * 3 + 2 = 17. Testing here keeps the common case, no NaN at all,
      // from building any strings.
      for (std::size_t k = 0; k < kComponents; ++k)
        if (v[k] != v[k]) notes_.Reals(place, keyword, &v[k], 1, e * kComponents + k);
    }
    w_.Close();
  }

  // The type is written with its namespace because inside this class the plain name now means this
  // method. The block is written even for a geoset with damaged parts, so that blocks and records
  // keep the same count.
  void Geoset(const quarvel::Geoset& g, const std::string& place) {
    const bool detailed = g.layout == Geoset::Layout::kDetailed;
    w_.Begin("Geoset").Open();
    Columns<3>("Vertices", place, {&g.vrtx.x, &g.vrtx.y, &g.vrtx.z});
    Columns<3>("Normals", place, {&g.nrms.x, &g.nrms.y, &g.nrms.z});
    for (const UvbsBlock& set : g.uvbs) Columns<2>("TVertices", place, {&set.u, &set.v});
    if (!g.gndx.groups.empty()) {
      w_.Begin("VertexGroup").Open();
      // The groups are stored as signed bytes but are indices from 0 to 255; without the cast,
      // group 200 would be written as -56.
      for (std::int8_t group : g.gndx.groups)
        w_.Element().Uint(static_cast<std::uint8_t>(group)).End();
      w_.Close();
    }
    if (detailed && g.hasTang)
      Columns<4>("Tangents", place, {&g.tang.x, &g.tang.y, &g.tang.z, &g.tang.w});
    if (detailed && g.hasSkin) {
      const std::size_t n = g.skin.bytes.size() / 8;
      w_.Begin("SkinWeights").Uint(static_cast<std::uint32_t>(n)).Open();
      for (std::size_t v = 0; v < n; ++v)
        w_.Element().BareInts(g.skin.bytes.data() + 8 * v, 8).End();
      w_.Close();
    }
    // One group, then the number of indices, and all of them in a single Triangles element.
    w_.Begin("Faces").Uint(1).Uint(static_cast<std::uint32_t>(g.pvtx.indices.size())).Open();
    w_.Begin("Triangles").Open();
    w_.Element().Ints(g.pvtx.indices.data(), g.pvtx.indices.size()).End();
    w_.Close();
    w_.Close();
    w_.Begin("Groups")
        .Uint(static_cast<std::uint32_t>(g.mtgc.values.size()))
        .Uint(static_cast<std::uint32_t>(g.mats.matrices.size()))
        .Open();
    // Position in the flat matrix list, moved on by each group's share. It cannot pass the end,
    // because a share is capped by what is left and a negative count takes nothing. Counts 2 and 3
    // over four matrices give shares of 2 and 2; GeosetCanonical then finds 5 against 4, and the
    // bytes are carried too.
    std::size_t at = 0;
    for (std::int32_t n : g.mtgc.values) {
      const std::size_t take =
          n < 0 ? 0
                : std::min<std::size_t>(static_cast<std::size_t>(n), g.mats.matrices.size() - at);
      w_.Begin("Matrices").Ints(g.mats.matrices.data() + at, take).End();
      at += take;
    }
    w_.Close();
    RealsField(w_, notes_, place, "MinimumExtent", g.minimumExtent, 3);
    RealsField(w_, notes_, place, "MaximumExtent", g.maximumExtent, 3);
    if (!ZeroBits(g.boundsRadius)) RealField(w_, notes_, place, "BoundsRadius", g.boundsRadius);
    for (std::size_t e = 0; e < g.extents.size(); ++e) {
      const GeosetExtent& x = g.extents[e];
      // The place names the geoset and the extent, as in `GEOS[0].Anim[1]`, so that its lines are
      // not confused with those for the geoset's own extent.
      const std::string inner = place + ".Anim[" + std::to_string(e) + "]";
      w_.Begin("Anim").Open();
      RealsField(w_, notes_, inner, "MinimumExtent", x.minimumExtent, 3);
      RealsField(w_, notes_, inner, "MaximumExtent", x.maximumExtent, 3);
      if (!ZeroBits(x.boundsRadius)) RealField(w_, notes_, inner, "BoundsRadius", x.boundsRadius);
      w_.Close();
    }
    w_.Begin("MaterialID").Int(g.mats.trailer[0]).End();
    w_.Begin("SelectionGroup").Int(g.mats.trailer[1]).End();
    // Any non-zero value writes Unselectable, but the statement stands for 4, so a different value
    // also gets a line with the number.
    if (g.mats.trailer[2]) w_.Begin("Unselectable").End();
    if (g.mats.trailer[2] != 0 && g.mats.trailer[2] != 4)
      notes_.Int(place, "SelectionFlags", g.mats.trailer[2]);
    if (detailed && g.HasLod()) {
      w_.Begin("LevelOfDetail").Int(g.lod).End();
      const std::string_view name = FieldText(g.lodName.data(), g.lodName.size(), kNameChars);
      // Left out when empty, while the note below still checks the field for bytes behind a
      // leading zero.
      if (!name.empty()) w_.Begin("Name").Str(name).End();
      NoteChars(notes_, place, "Name", g.lodName.data(), g.lodName.size(), kNameChars);
    }
    w_.Close();
    // Comes after the block has closed and before the flush, so the bytes join the geoset's other
    // lines directly behind its block.
    if (!GeosetCanonical(g)) {
      ByteWriter bytes;
      WriteFields(bytes, g);
      notes_.Hex(place, "bytes", bytes.Buffer().data(), bytes.Size());
    }
    notes_.Flush(w_);
  }

  // The block of a record its text cannot say at all: its name empty.
  void EmptyBlock(std::string_view kind) {
    w_.Begin(kind).Str("").Open();
    w_.Close();
  }

  // A record's bytes, for the line that carries it whole.
  template <typename Record>
  void RecordBytes(const std::string& place, const Record& record) {
    // The counterpart of OpaqueRecordBytes for chunks whose parsed records are the data
    // themselves, with no separate copy of the contents to compare with.
    ByteWriter bytes;
    WriteFields(bytes, record);
    notes_.Hex(place, "bytes", bytes.Buffer().data(), bytes.Size());
  }

  void GeosetAnims() {
    const GeoaChunk& c = m_.geoa;
    for (std::size_t i = 0; i < c.animations.size(); ++i) {
      const GeosetAnimation& g = c.animations[i];
      const std::string place = Place("GEOA", i);
      w_.Begin("GeosetAnim").Open();
      w_.Begin("GeosetId").Int(g.geosetId).End();
      const float alpha = g.Alpha();
      const Float3 colour = g.Colour();
      // Blue first, as every reader takes it.
      const float bgr[3] = {colour[2], colour[1], colour[0]};
      if (g.hasAlphaTrack) {
        WriteTrack(w_, "Alpha", g.alphaTrack);
        // The fixed value beside a track, when not the one a reader puts
        // there.
        if (!OneBits(alpha) || alpha != alpha) notes_.Reals(place, "Alpha", &alpha, 1, 0, true);
      } else if (!OneBits(alpha)) {
        // At 1 the statement is left out, and a reader puts that value there by itself.
        w_.Static("Alpha").Real(alpha).End();
        notes_.Reals(place, "Alpha", &alpha, 1);
      }
      if (g.hasColourTrack) {
        WriteTrack(w_, "Color", g.colourTrack);
        // All three components are noted if one differs from white. The order is that of the
        // statement, so `Color[0]` is the blue one.
        if (!White(colour) || AnyNan(bgr, 3)) notes_.Reals(place, "Color", bgr, 3, 0, true);
      } else if (!White(colour)) {
        w_.Static("Color").Reals(bgr, 3).End();
        notes_.Reals(place, "Color", bgr, 3);
      }
      const std::uint32_t flags = g.Flags();
      if (flags & GeosetAnimation::kDropShadow) w_.Begin("DropShadow").End();
      // The line holds the full flag word, the shadow bit included, although DropShadow has been
      // written as well.
      if (flags & ~GeosetAnimation::kDropShadow) notes_.Int(place, "flags", flags);
      w_.Close();
      if (!GeosetAnimSayable(g)) RecordBytes(place, g);
      notes_.Flush(w_);
    }
    ChunkLines(c, true, !c.animations.empty());
  }

  // The record's bytes are its fields, then its alpha and colour tracks in
  // that order, its size theirs.
  static bool GeosetAnimSayable(const GeosetAnimation& g) {
    if ((g.hasAlphaTrack && !TrackSayable(g.alphaTrack, "KGAO")) ||
        (g.hasColourTrack && !TrackSayable(g.colourTrack, "KGAC")))
      return false;
    // Builds the record as a reader of the text would and compares it with the real bytes. This
    // catches in one step whatever the track checks do not see: a wrong size, the colour track
    // stored before the alpha track, or extra bytes in the record.
    ByteWriter canonical;
    const std::size_t size = GeosetAnimation::kFieldsSize +
                             (g.hasAlphaTrack ? g.alphaTrack.DataSize() : 0) +
                             (g.hasColourTrack ? g.colourTrack.DataSize() : 0);
    canonical.I32(static_cast<std::int32_t>(size));
    for (float v : {g.unknown1, g.unknown2, g.unknown3, g.unknown4, g.unknown5}) canonical.F32(v);
    canonical.I32(g.geosetId);
    if (g.hasAlphaTrack) g.alphaTrack.Write(canonical);
    if (g.hasColourTrack) g.colourTrack.Write(canonical);
    ByteWriter actual;
    g.Write(actual);
    return actual.Buffer() == canonical.Buffer();
  }

  void Bones() {
    const BoneChunk& c = m_.bone;
    for (std::size_t i = 0; i < c.bones.size(); ++i) {
      const Bone& b = c.bones[i];
      const std::string place = Place("BONE", i);
      // Every record has its block, so that the blocks count the records;
      // one without a node is carried by its bytes.
      if (b.nodes.empty()) {
        EmptyBlock("Bone");
        RecordBytes(place, b);
        notes_.Flush(w_);
        continue;
      }
      // Just the first node can be shown in a block; a bone that holds more than one is carried by
      // its bytes further down.
      NodeHead(w_, notes_, place, "Bone", 0x100, b.nodes[0]);
      NodeTracks(w_, b.nodes[0]);
      // The first word after the node is the geoset, the second its
      // animation (the record's names are the other way round).
      if (b.geosetAnimId == -1)
        w_.Begin("GeosetId").Word("Multiple").End();
      else
        w_.Begin("GeosetId").Int(b.geosetAnimId).End();
      // As with the geoset above, -1 has a word of its own, and other values are written as
      // numbers.
      if (b.geosetId == -1)
        w_.Begin("GeosetAnimId").Word("None").End();
      else
        w_.Begin("GeosetAnimId").Int(b.geosetId).End();
      w_.Close();
      if (b.nodes.size() != 1 || !NodeSayable(b.nodes[0])) RecordBytes(place, b);
      notes_.Flush(w_);
    }
    ChunkLines(c, true, !c.bones.empty());
  }

  void Lights() {
    const LiteChunk& c = m_.lite;
    // Lights are parsed from a chunk that also keeps its raw contents, so the comparison decides
    // once whether the lines per record are of any use.
    const bool whole = RecordsAreContents(c, c.lights);
    for (std::size_t i = 0; i < c.lights.size(); ++i) {
      const Light& l = c.lights[i];
      const std::string place = Place("LITE", i);
      NodeHead(w_, notes_, place, "Light", 0x200, l.node);
      if (l.lightType < std::size(kLightTypeWords))
        w_.Begin(kLightTypeWords[l.lightType]).End();
      else
        notes_.Int(place, "LightType", l.lightType);
      const Float3& k = l.colour;
      const Float3& a = l.ambientColour;
      Fixed(place, "AttenuationStart", {l.attenuationStart}, {0}, l.attenuationStartTrack,
            l.hasAttenuationStartTrack, true);
      Fixed(place, "AttenuationEnd", {l.attenuationEnd}, {0}, l.attenuationEndTrack,
            l.hasAttenuationEndTrack, true);
      // Both the value and the default are given blue first. Swapping the value alone would go
      // unnoticed with white, but it would matter for another default.
      Fixed(place, "Color", {k[2], k[1], k[0]}, {1, 1, 1}, l.colourTrack, l.hasColourTrack, true);
      // The intensities are written even when they are 0, while the attenuation and colour
      // statements are left out at their defaults.
      Fixed(place, "Intensity", {l.intensity}, {0}, l.intensityTrack, l.hasIntensityTrack, false);
      Fixed(place, "AmbColor", {a[2], a[1], a[0]}, {1, 1, 1}, l.ambientColourTrack,
            l.hasAmbientColourTrack, true);
      Fixed(place, "AmbIntensity", {l.ambientIntensity}, {0}, l.ambientIntensityTrack,
            l.hasAmbientIntensityTrack, false);
      // Visibility exists just as a track, so without one there is nothing to write or to note.
      if (l.hasVisibilityTrack) WriteTrack(w_, "Visibility", l.visibilityTrack);
      NodeTracks(w_, l.node);
      w_.Close();
      // No keyword is known for it.
      if (m_.version >= 1200 && !ZeroBits(l.shadowIntensity))
        notes_.Reals(place, "ShadowIntensity", &l.shadowIntensity, 1, 0, true);
      // A negative size turns into a huge number in the cast and cannot equal the length of the
      // fields, so it fails this test without a check of its own.
      if (whole && !(NodeSayable(l.node) && RecordTracksSayable(l) &&
                     static_cast<std::size_t>(l.inclusiveSize) == FieldBytes(l, m_.version)))
        OpaqueRecordBytes(place, l);
      // Each light is a top-level block, so its lines can follow it at once. If the chunk is
      // carried whole instead, the clear below drops them before the next light.
      if (whole) notes_.Flush(w_);
      notes_.Clear();
    }
    ChunkLines(c, whole, !c.lights.empty());
  }

  void Helpers() {
    const HelpChunk& c = m_.help;
    for (std::size_t i = 0; i < c.nodes.size(); ++i) {
      const NodeObject& n = c.nodes[i];
      const std::string place = Place("HELP", i);
      // A helper has no kind bit, so a type word with anything above the low byte gets a NodeType
      // line.
      NodeHead(w_, notes_, place, "Helper", 0, n);
      NodeTracks(w_, n);
      w_.Close();
      if (!NodeSayable(n)) {
        ByteWriter bytes;
        n.Write(bytes);
        notes_.Hex(place, "bytes", bytes.Buffer().data(), bytes.Size());
      }
      notes_.Flush(w_);
    }
    ChunkLines(c, true, !c.nodes.empty());
  }

  void Attachments() {
    const AtchChunk& c = m_.atch;
    for (std::size_t i = 0; i < c.attachments.size(); ++i) {
      const Attachment& a = c.attachments[i];
      const std::string place = Place("ATCH", i);
      // Without a node there is no name or id to write. The empty block keeps the count of blocks
      // equal to the count of records, and the bytes carry the content.
      if (a.nodes.empty()) {
        EmptyBlock("Attachment");
        RecordBytes(place, a);
        notes_.Flush(w_);
        continue;
      }
      NodeHead(w_, notes_, place, "Attachment", 0x800, a.nodes[0]);
      w_.Begin("AttachmentID").Int(a.extra2).End();
      char path[kPathChars];
      // As with a texture's Image, the word behind the text belongs to the Path field, so a
      // non-zero `extra1` is kept by the line for the whole field.
      std::memcpy(path, a.text.data(), Attachment::kTextSize);
      std::memcpy(path + Attachment::kTextSize, &a.extra1, 4);
      const std::string_view text = FieldText(path, kPathChars, kPathChars);
      if (!text.empty()) w_.Begin("Path").Str(text).End();
      NoteChars(notes_, place, "Path", path, kPathChars, kPathChars);
      if (a.hasVisibility) WriteTrack(w_, "Visibility", a.visibility);
      NodeTracks(w_, a.nodes[0]);
      w_.Close();
      // The length the record should have: its size word, the node, the 260 bytes of path with
      // `extra1`, the id in `extra2`, and the track if there is one. A node of 96 bytes with no
      // visibility track gives 4 + 96 + 260 + 4 = 364.
      const std::size_t size = 4 + a.nodes[0].FileSize() + kPathChars + 4 +
                               (a.hasVisibility ? a.visibility.DataSize() : 0);
      if (a.nodes.size() != 1 || !NodeSayable(a.nodes[0]) || !a.kept.empty() || a.size < 0 ||
          static_cast<std::size_t>(a.size) != size ||
          (a.hasVisibility && !TrackSayable(a.visibility, "KATV")))
        RecordBytes(place, a);
      notes_.Flush(w_);
    }
    ChunkLines(c, true, !c.attachments.empty());
  }

  void PivotPoints() {
    const PivtChunk& c = m_.pivt;
    w_.Begin("PivotPoints").Uint(static_cast<std::uint32_t>(c.points.size())).Open();
    for (std::size_t i = 0; i < c.points.size(); ++i) {
      w_.Element().Reals(c.points[i].data(), 3).End();
      // The list is a single statement, so the place has no index and the number counts
      // coordinates: the y of point 2 is `PivotPoints[7]`.
      notes_.Reals("PIVT", "PivotPoints", c.points[i].data(), 3, 3 * i);
    }
    w_.Close();
    ChunkLines(c, true);
  }

  void ParticleEmitters() {
    for (std::size_t i = 0; i < m_.prem.emitters.size(); ++i) {
      const ParticleEmitter& e = m_.prem.emitters[i];
      // The bits named by kPremWords are passed on as known, and the next line writes their words
      // from the same type word.
      NodeHead(w_, notes_, Place("PREM", i), "ParticleEmitter", 0x1000, e.node,
               BitsOf(kPremWords));
      FlagWords(w_, static_cast<std::uint32_t>(e.node.type), kPremWords);
      StaticOrTrack(w_, "EmissionRate", e.emissionRate, e.emissionRateTrack, e.hasEmissionRateTrack,
                    ZeroBits(e.emissionRate));
      StaticOrTrack(w_, "Gravity", e.gravity, e.gravityTrack, e.hasGravityTrack,
                    ZeroBits(e.gravity));
      StaticOrTrack(w_, "Longitude", e.longitude, e.longitudeTrack, e.hasLongitudeTrack,
                    ZeroBits(e.longitude));
      StaticOrTrack(w_, "Latitude", e.latitude, e.latitudeTrack, e.hasLatitudeTrack,
                    ZeroBits(e.latitude));
      if (e.hasVisibilityTrack) WriteTrack(w_, "Visibility", e.visibilityTrack);
      // The life span, speed and path sit in an inner block of their own, so it must be closed
      // before the node's tracks are written.
      w_.Begin("Particle").Open();
      StaticOrTrack(w_, "LifeSpan", e.lifeSpan, e.lifeSpanTrack, e.hasLifeSpanTrack, false);
      StaticOrTrack(w_, "InitVelocity", e.initialSpeed, e.initialSpeedTrack, e.hasInitialSpeedTrack,
                    false);
      w_.Begin("Path").Str(FieldText(e.spawnPath.data(), e.spawnPath.size(), kPathChars)).End();
      w_.Close();
      NodeTracks(w_, e.node);
      w_.Close();
    }
    // Their lines are none: the chunk is kept among the strays.
    notes_.Clear();
  }

  void ParticleEmitters2() {
    const Pre2Chunk& c = m_.pre2;
    const bool whole = RecordsAreContents(c, c.emitters);
    for (std::size_t i = 0; i < c.emitters.size(); ++i) {
      const ParticleEmitter2& e = c.emitters[i];
      const std::string place = Place("PRE2", i);
      // Shares the kind bit 0x1000 with the first kind of particle emitter; the block's keyword
      // and word table tell the two apart.
      NodeHead(w_, notes_, place, "ParticleEmitter2", 0x1000, e.node, BitsOf(kPre2Words));
      FlagWords(w_, static_cast<std::uint32_t>(e.node.type), kPre2Words);
      Fixed(place, "Speed", {e.speed}, {0}, e.speedTrack, e.hasSpeedTrack, false);
      Fixed(place, "Variation", {e.variation}, {0}, e.variationTrack, e.hasVariationTrack, false);
      Fixed(place, "Latitude", {e.latitude}, {0}, e.latitudeTrack, e.hasLatitudeTrack, false);
      Fixed(place, "Gravity", {e.gravity}, {0}, e.gravityTrack, e.hasGravityTrack, false);
      if (e.hasVisibilityTrack) WriteTrack(w_, "Visibility", e.visibilityTrack);
      // The statement stands for 1, so a larger value also gets a line with the number.
      if (e.squirt) w_.Begin("Squirt").End();
      if (e.squirt > 1) notes_.Int(place, "Squirt", e.squirt);
      if (!ZeroBits(e.lifeSpan)) RealField(w_, notes_, place, "LifeSpan", e.lifeSpan);
      Fixed(place, "EmissionRate", {e.emissionRate}, {0}, e.emissionRateTrack,
            e.hasEmissionRateTrack, false);
      Fixed(place, "Width", {e.width}, {0}, e.widthTrack, e.hasWidthTrack, false);
      Fixed(place, "Length", {e.length}, {0}, e.lengthTrack, e.hasLengthTrack, false);
      if (e.filterMode < std::size(kPre2FilterWords))
        w_.Begin(kPre2FilterWords[e.filterMode]).End();
      else
        notes_.Int(place, "FilterMode", e.filterMode);
      if (e.rows) w_.Begin("Rows").Uint(e.rows).End();
      if (e.columns) w_.Begin("Columns").Uint(e.columns).End();
      if (!ZeroBits(e.tailLength)) RealField(w_, notes_, place, "TailLength", e.tailLength);
      if (!ZeroBits(e.middleTime)) RealField(w_, notes_, place, "Time", e.middleTime);
      // Each colour blue first; k counts the nine numbers in the text.
      w_.Begin("SegmentColor").Open();
      for (std::size_t k = 0; k < 3; ++k) {
        const Float3& colour = e.segmentColour[k];
        const float v[3] = {colour[2], colour[1], colour[0]};
        w_.Begin("Color").Reals(v, 3).End();
        // The offset 3 * k runs on over the three colours, so the red of the last one, third in
        // blue-first order, is `SegmentColor[8]`.
        notes_.Reals(place, "SegmentColor", v, 3, 3 * k);
      }
      w_.CloseComma();
      w_.Begin("Alpha").Ints(e.segmentAlpha.data(), 3).End();
      RealsField(w_, notes_, place, "ParticleScaling", e.segmentScaling.data(), 3);
      w_.Begin("LifeSpanUVAnim").Ints(e.headInterval.data(), 3).End();
      w_.Begin("DecayUVAnim").Ints(e.headDecayInterval.data(), 3).End();
      w_.Begin("TailUVAnim").Ints(e.tailInterval.data(), 3).End();
      w_.Begin("TailDecayUVAnim").Ints(e.tailDecayInterval.data(), 3).End();
      w_.Begin("TextureID").Int(e.textureId).End();
      if (e.priorityPlane) w_.Begin("PriorityPlane").Int(e.priorityPlane).End();
      w_.Begin("ReplaceableId").Uint(e.replaceableId).End();
      // Like the filter mode above, a value beyond the table has no word and is kept by a line
      // alone.
      if (e.headOrTail < std::size(kHeadOrTailWords))
        w_.Begin(kHeadOrTailWords[e.headOrTail]).End();
      else
        notes_.Int(place, "HeadOrTail", e.headOrTail);
      NodeTracks(w_, e.node);
      w_.Close();
      // The node, the emitter's own tracks and the stored size all have to agree with the text; if
      // one fails, the record's bytes go out behind its block.
      if (whole && !(NodeSayable(e.node) && RecordTracksSayable(e) &&
                     static_cast<std::size_t>(e.inclusiveSize) == FieldBytes(e, m_.version)))
        OpaqueRecordBytes(place, e);
      if (whole) notes_.Flush(w_);
      notes_.Clear();
    }
    ChunkLines(c, whole, !c.emitters.empty());
  }

  void RibbonEmitters() {
    for (std::size_t i = 0; i < m_.ribb.emitters.size(); ++i) {
      const RibbonEmitter& e = m_.ribb.emitters[i];
      NodeHead(w_, notes_, Place("RIBB", i), "RibbonEmitter", 0x4000, e.node);
      StaticOrTrack(w_, "HeightAbove", e.heightAbove, e.heightAboveTrack, e.hasHeightAboveTrack,
                    false);
      StaticOrTrack(w_, "HeightBelow", e.heightBelow, e.heightBelowTrack, e.hasHeightBelowTrack,
                    false);
      StaticOrTrack(w_, "Alpha", e.alpha, e.alphaTrack, e.hasAlphaTrack, false);
      // Written blue first, unlike the popcorn emitter's colour, which keeps the file's order.
      StaticOrTrackColour(w_, "Color", e.colour, e.colourTrack, e.hasColourTrack, White(e.colour),
                          true);
      if (e.hasTextureSlotTrack)
        WriteTrack(w_, "TextureSlot", e.textureSlotTrack, true);
      else
        w_.Static("TextureSlot").Uint(e.textureSlot).End();
      if (e.hasVisibilityTrack) WriteTrack(w_, "Visibility", e.visibilityTrack);
      w_.Begin("EmissionRate").Uint(e.emissionRate).End();
      w_.Begin("LifeSpan").Real(e.lifeSpan).End();
      if (!ZeroBits(e.gravity)) w_.Begin("Gravity").Real(e.gravity).End();
      w_.Begin("Rows").Uint(e.rows).End();
      w_.Begin("Columns").Uint(e.columns).End();
      w_.Begin("MaterialID").Int(e.materialId).End();
      NodeTracks(w_, e.node);
      w_.Close();
    }
    // Their lines are none: the chunk is kept among the strays.
    notes_.Clear();
  }

  void EventObjects() {
    const EvtsChunk& c = m_.evts;
    for (std::size_t i = 0; i < c.events.size(); ++i) {
      const EventObject& e = c.events[i];
      const std::string place = Place("EVTS", i);
      NodeHead(w_, notes_, place, "EventObject", 0x400, e.node);
      w_.Begin("EventTrack").Uint(static_cast<std::uint32_t>(e.track.keys.size())).Open();
      // An event key is a time with no value, so each element is a single integer.
      for (const auto& key : e.track.keys) w_.Element().Int(key.time).End();
      w_.Close();
      NodeTracks(w_, e.node);
      w_.Close();
      // G has no statement for the track's global sequence.
      if (e.track.globalSeqId != -1) notes_.Int(place, "GlobalSeqId", e.track.globalSeqId);
      // Checks the event track by hand, as it has neither interpolation nor values for
      // TrackSayable to look at; its tag and key count have to match all the same.
      if (!NodeSayable(e.node) || std::memcmp(e.track.tag.data(), "KEVT", 4) != 0 ||
          e.track.keyCount < 0 || static_cast<std::size_t>(e.track.keyCount) != e.track.keys.size())
        RecordBytes(place, e);
      notes_.Flush(w_);
    }
    ChunkLines(c, true, !c.events.empty());
  }

  void Cameras() {
    const CamsChunk& c = m_.cams;
    const bool whole = RecordsAreContents(c, c.cameras);
    for (std::size_t i = 0; i < c.cameras.size(); ++i) {
      const Camera& cam = c.cameras[i];
      const std::string place = Place("CAMS", i);
      w_.Begin("Camera").Str(FieldText(cam.name.data(), cam.name.size(), kNameChars)).Open();
      NoteChars(notes_, place, "Camera", cam.name.data(), cam.name.size(), kNameChars);
      RealField(w_, notes_, place, "FieldOfView", cam.fieldOfView);
      RealField(w_, notes_, place, "FarClip", cam.farClip);
      RealField(w_, notes_, place, "NearClip", cam.nearClip);
      RealsField(w_, notes_, place, "Position", cam.position.data(), 3);
      // The fixed position has been written just above and stays in the text beside the track, so
      // nothing has to be noted for it.
      if (cam.hasPositionTrack) WriteTrack(w_, "Translation", cam.positionTrack);
      if (cam.hasRollTrack) WriteTrack(w_, "Rotation", cam.rollTrack);
      w_.Begin("Target").Open();
      // The place gets `.Target` added, because both the camera and its target have a Position
      // statement and their lines would otherwise look alike.
      RealsField(w_, notes_, place + ".Target", "Position", cam.targetPosition.data(), 3);
      if (cam.hasTargetPositionTrack) WriteTrack(w_, "Translation", cam.targetPositionTrack);
      w_.Close();
      w_.Close();
      if (whole && !(RecordTracksSayable(cam) &&
                     static_cast<std::size_t>(cam.inclusiveSize) == FieldBytes(cam, m_.version)))
        OpaqueRecordBytes(place, cam);
      if (whole) notes_.Flush(w_);
      notes_.Clear();
    }
    ChunkLines(c, whole, !c.cameras.empty());
  }

  void CollisionShapes() {
    const ClidChunk& c = m_.clid;
    const bool whole = RecordsAreContents(c, c.shapes);
    for (std::size_t i = 0; i < c.shapes.size(); ++i) {
      const CollisionShape& s = c.shapes[i];
      const std::string place = Place("CLID", i);
      NodeHead(w_, notes_, place, "CollisionShape", 0x2000, s.node);
      const bool box = s.shapeType == CollisionShape::kBox;
      // Boxes, planes and cylinders are given by two points, the remaining shapes by one.
      const bool two =
          box || s.shapeType == CollisionShape::kPlane || s.shapeType == CollisionShape::kCylinder;
      w_.Begin(s.shapeType < std::size(kShapeWords) ? kShapeWords[s.shapeType] : "Sphere").End();
      w_.Begin("Vertices").Uint(two ? 2 : 1).Open();
      w_.Element().Reals(s.vertices[0].data(), 3).End();
      notes_.Reals(place, "Vertices", s.vertices[0].data(), 3);
      if (two) {
        w_.Element().Reals(s.vertices[1].data(), 3).End();
        // The offset 3 continues the numbering of the first point, so the second point's x is
        // `Vertices[3]`.
        notes_.Reals(place, "Vertices", s.vertices[1].data(), 3, 3);
      }
      w_.Close();
      if (!box && s.shapeType != CollisionShape::kPlane)
        RealField(w_, notes_, place, "BoundsRadius", s.radius);
      NodeTracks(w_, s.node);
      w_.Close();
      if (whole && !NodeSayable(s.node)) OpaqueRecordBytes(place, s);
      if (whole) notes_.Flush(w_);
      notes_.Clear();
    }
    ChunkLines(c, whole, !c.shapes.empty());
  }

  // FAFX and BPOS are strays, kept whole: their blocks, read from the
  // stray's bytes within its size, are for other readers.
  void FaceFxAndBindPose() {
    // Calls `each` with the contents of every stray that carries the tag, without the eight header
    // bytes. A stray too short to hold a header is skipped.
    auto chunks = [&](const char* tag, auto each) {
      for (const Model::Stray& s : m_.strays) {
        if (s.bytes.size() < 8 || std::memcmp(s.bytes.data(), tag, 4) != 0) continue;
        std::uint32_t size;
        std::memcpy(&size, s.bytes.data() + 4, 4);
        // The smaller of the stored size and the bytes really there, so a damaged size cannot lead
        // past the end: a size of 680 with 400 bytes behind the header gives 400.
        const std::size_t n = std::min<std::size_t>(size, s.bytes.size() - 8);
        each(s.bytes.data() + 8, n);
      }
    };
    chunks("FAFX", [&](const std::uint8_t* p, std::size_t n) {
      constexpr std::size_t kEntry = kNameChars + kPathChars;
      // Walks whole entries of 80 + 260 = 340 bytes and ignores a shorter rest: 400 bytes give one
      // FaceFX block, and the other 60 remain in the stray line.
      for (std::size_t at = 0; at + kEntry <= n; at += kEntry) {
        const char* entry = reinterpret_cast<const char*>(p + at);
        w_.Begin("FaceFX").Str(FieldText(entry, kNameChars, kNameChars)).Open();
        w_.Begin("Path").Str(FieldText(entry + kNameChars, kPathChars, kPathChars)).End();
        w_.Close();
      }
    });
    // BindPose is one block: a second BPOS chunk of a damaged file has its
    // stray line alone.
    bool bindPose = false;
    chunks("BPOS", [&](const std::uint8_t* p, std::size_t n) {
      if (n < 4 || bindPose) return;
      // Set after the length test, so a chunk too short to hold its count does not use up the one
      // block.
      bindPose = true;
      std::uint32_t count;
      std::memcpy(&count, p, 4);
      // A matrix is 12 floats, 48 bytes. The count is limited to those that fit: a count of 5 in a
      // chunk of 100 bytes gives (100 - 4) / 48 = 2.
      const std::size_t fitting = std::min<std::size_t>(count, (n - 4) / 48);
      w_.Begin("BindPose").Open();
      w_.Begin("Matrices").Uint(static_cast<std::uint32_t>(fitting)).Open();
      for (std::size_t i = 0; i < fitting; ++i) {
        float m[12];
        std::memcpy(m, p + 4 + 48 * i, 48);
        w_.Element().Reals(m, 12).End();
      }
      w_.Close();
      w_.Close();
    });
  }

  void Popcorns() {
    for (std::size_t i = 0; i < m_.corn.emitters.size(); ++i) {
      const PopcornEmitter& e = m_.corn.emitters[i];
      // Passing all the bits above the low byte as known means that no type word of this emitter
      // gets a NodeType line.
      NodeHead(w_, notes_, Place("CORN", i), "ParticleEmitterPopcorn", 0, e.node, ~0xFFu);
      FlagWords(w_, static_cast<std::uint32_t>(e.node.type), kCornWords);
      StaticOrTrack(w_, "LifeSpan", e.lifeSpan, e.lifeSpanTrack, e.hasLifeSpanTrack, false);
      StaticOrTrack(w_, "EmissionRate", e.emissionRate, e.emissionRateTrack, e.hasEmissionRateTrack,
                    ZeroBits(e.emissionRate));
      StaticOrTrack(w_, "Speed", e.speed, e.speedTrack, e.hasSpeedTrack, ZeroBits(e.speed));
      StaticOrTrackColour(w_, "Color", e.colour, e.colourTrack, e.hasColourTrack, White(e.colour),
                          false);
      StaticOrTrack(w_, "Alpha", e.alpha, e.alphaTrack, e.hasAlphaTrack, OneBits(e.alpha));
      if (e.replaceableId) w_.Begin("ReplaceableId").Uint(e.replaceableId).End();
      w_.Begin("Path").Str(FieldText(e.effectPath.data(), e.effectPath.size(), kPathChars)).End();
      w_.Begin("AnimVisibilityGuide")
          .Str(FieldText(e.visibilityGuide.data(), e.visibilityGuide.size(), kPathChars))
          .End();
      if (e.hasVisibilityTrack) WriteTrack(w_, "Visibility", e.visibilityTrack);
      NodeTracks(w_, e.node);
      w_.Close();
    }
    // Its lines are none: the chunk is kept among the strays.
    notes_.Clear();
  }

  void Strays() {
    // Names the chunk a stray stands next to. The table is indexed by chunk kind, so its order
    // must follow that of the kinds, and a new kind needs its tag here.
    auto tag = [](int kind) -> std::string {
      if (kind == Model::Stray::kNone) return "header";
      if (kind == Model::Stray::kEnd) return "end";
      static constexpr const char* kTags[kChunkKinds] = {
          "MODL", "SEQS", "GLBS", "MTLS", "TEXS", "GEOS", "GEOA", "BONE",
          "LITE", "HELP", "ATCH", "PIVT", "PRE2", "CAMS", "EVTS", "CLID"};
      return kind >= 0 && kind < kChunkKinds ? kTags[kind] : "-";
    };
    // For `before` and `copyOf`, having no chunk is written `-`, while for `after` the same value
    // means that the stray directly follows the file header.
    auto orNone = [&](int kind) {
      return kind == Model::Stray::kNone ? std::string("-") : tag(kind);
    };
    // One line per stray, in list order: the chunk before it, the chunk after it, the one it is a
    // copy of, its offset and its bytes, as in `stray BONE HELP - 0 ...`. These lines are what
    // restores the chunks whose blocks were written for other readers.
    for (const Model::Stray& s : m_.strays) {
      std::string line = "stray " + tag(s.after) + " " + orNone(s.before) + " " + orNone(s.copyOf) +
                         " " + std::to_string(s.offset) + " ";
      AppendHex(line, s.bytes.data(), s.bytes.size());
      w_.OwnLine(line);
    }
  }

  const Model& m_;
  Writer w_;
  // Shared by all the block methods. Each one flushes or clears it before returning.
  Notes notes_;
};

}  // namespace

// Writes the model's text through `out`. The model is just read, and nothing is reported as
// failed: what the statements cannot say ends up in lines of our own.
void SaveMdl(const Model& model, std::string& out) {
  Saver saver(model, out);
  saver.Run();
}

std::string SaveMdl(const Model& model) {
  std::string out;
  SaveMdl(model, out);
  return out;
}

// Goes by the extension of the name alone and does not open the file, so it suits choosing a
// format for saving; loading looks at the content instead.
bool IsMdlName(std::string_view path) { return HasExtension(path, ".mdl"); }

}  // namespace quarvel::mdl
