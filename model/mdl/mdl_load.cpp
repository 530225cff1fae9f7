/*
 * Turns MDL text into the bytes of an MDX file in memory and gives them to the model's binary
 * loader, so both formats go through the same Load. The parsed tree's top-level blocks are sorted
 * by kind and the writer's own comment lines are put into keyed tables. Then a method for each
 * kind of chunk builds its records, with the own lines overriding the text where they apply. The
 * version must be known before that, as it decides which fields exist. An error that ends the read
 * is thrown as TextError and caught in MdlToMdx; lesser trouble becomes a finding.
 */
#include "mdl_load.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <unordered_map>
#include <utility>

#include "io/byte_writer.h"
#include "mdl_syntax.h"
#include "mdl_words.h"

namespace quarvel::mdl {

namespace {

// The most bytes a name takes from the text. The field it goes into may be wider, and Chars fills
// the rest with zeros.
constexpr std::size_t kNameChars = 80;
constexpr std::size_t kPathChars = 260;

// The recognised chunks in the order a save writes them, as the stray
// lines name them.
constexpr const char* kTags[kChunkKinds] = {"MODL", "SEQS", "GLBS", "MTLS", "TEXS", "GEOS",
                                            "GEOA", "BONE", "LITE", "HELP", "ATCH", "PIVT",
                                            "PRE2", "CAMS", "EVTS", "CLID"};

// The one error that ends a read.
struct TextError {
  std::string message;
};

// Does not return, so code after a guarded call can use the checked value without testing it
// again.
[[noreturn]] void Fail(Item at, std::string_view what) { throw TextError{at.Message(what)}; }

std::string Quoted(std::string_view s) { return "\"" + std::string(s) + "\""; }

bool Is(Item item, std::string_view keyword) {
  return item && item.IsStatement() && item.Text() == keyword;
}

// ---- Our own lines ------------------------------------------------------------

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Bytes written two hex digits each, `-` for none.
bool FromHex(std::string_view hex, std::vector<std::uint8_t>& out) {
  // The words of a line are split at blanks and an empty one cannot occur, so `-` stands for no
  // bytes and an empty string is refused, as is an odd number of digits. "0aFF" gives 0x0A and
  // 0xFF; upper and lower case may mix.
  out.clear();
  if (hex == "-") return true;
  if (hex.empty() || hex.size() % 2) return false;
  out.resize(hex.size() / 2);
  for (std::size_t i = 0; i < out.size(); ++i) {
    const int hi = HexDigit(hex[2 * i]), lo = HexDigit(hex[2 * i + 1]);
    if (hi < 0 || lo < 0) return false;
    out[i] = static_cast<std::uint8_t>(hi << 4 | lo);
  }
  return true;
}

// A decimal integer of a line: any 32-bit word, signed or not.
bool LineWord(std::string_view text, std::uint32_t& out) {
  // Parsed in 64 bits so that both spellings of a word fit: -1 and 4294967295 give the same
  // 0xFFFFFFFF, while 4294967296 and -2147483649 are out of range. The check of `end` refuses
  // anything left over, as in "12x".
  std::int64_t v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size() || v < INT32_MIN || v > UINT32_MAX)
    return false;
  out = static_cast<std::uint32_t>(v);
  return true;
}

// The words are views into s, so they last only as long as the characters behind it. A run of
// blanks counts as one separator, and blanks at either end give no word.
std::vector<std::string_view> Words(std::string_view s) {
  std::vector<std::string_view> words;
  std::size_t at = 0;
  while (at < s.size()) {
    while (at < s.size() && s[at] == ' ') ++at;
    const std::size_t start = at;
    while (at < s.size() && s[at] != ' ') ++at;
    if (at > start) words.push_back(s.substr(start, at - start));
  }
  return words;
}

// The index in kTags is also the number of the chunk's kind, by which Run indexes chunks and
// present. The order of kTags must therefore stay in step with those constants. A negative result
// means an unknown tag; the caller tests for >= 0.
int KindOfTag(std::string_view tag) {
  for (int k = 0; k < kChunkKinds; ++k)
    if (tag == kTags[k]) return k;
  return -100;
}

// ---- Writing MDX pieces ----------------------------------------------------------

void PutReals(ByteWriter& w, const float* v, std::size_t n) { w.Bytes(v, 4 * n); }

// The record written so far gets its inclusive size in front.
void PutSized(ByteWriter& w, const ByteWriter& body) {
  // The size counts its own four bytes: a body of 20 bytes is written after the number 24. The
  // body is built in a writer of its own because its length has to be known before its first byte
  // goes out.
  w.I32(static_cast<std::int32_t>(body.Size() + 4));
  w.Kept(body.Buffer());
}

// Serves one read. Run fills lines_, bits_ and strays_ and does not clear them, so each text needs
// a new Reader. The tree and the findings list are held by reference and must outlive it. The
// methods named after chunks append to the writer they are given and leave tag, size and kept
// bytes to Chunk.
class Reader {
 public:
  Reader(const Tree& tree, std::vector<Finding>& findings) : tree_(tree), findings_(findings) {}

  void Run(ByteWriter& file);
  std::size_t Unkept() const { return unkept_; }

 private:
  // ---- Findings ----
  // The first kMaxFindings are kept, the rest counted: a hostile text can
  // hold very many.
  bool Room() {
    // Has a side effect: when this returns false the finding has already been counted in unkept_,
    // so it must be called once for each finding and not as a mere test.
    if (findings_.size() < ByteReader::kMaxFindings) return true;
    ++unkept_;
    return false;
  }
  void Note(Item at, std::string what) {
    if (!Room()) return;
    Finding f;
    f.damage = false;
    f.what = std::move(what);
    f.line = at.Line();
    f.column = at.Column();
    findings_.push_back(std::move(f));
  }
  // For the own lines, which are comments and have no item in the tree to take a position from.
  void NoteAt(std::uint32_t line, std::uint32_t column, std::string what) {
    if (!Room()) return;
    Finding f;
    f.damage = false;
    f.what = std::move(what);
    f.line = line;
    f.column = column;
    findings_.push_back(std::move(f));
  }

  // The count written after a block's keyword against the entries read.
  void CheckCount(Item statement, std::size_t count, std::string_view what) {
    // The entries read decide, and the written number is only compared with them. A block with no
    // number after its keyword passes without a finding. `Sequences 3` with two Anim blocks in it
    // is read as two and noted.
    const Item written = statement.Values().First();
    if (!written || !written.IsNumber()) return;
    std::uint32_t n = 0;
    if (written.Uint32(n) != NumberRead::kOk || n != count)
      Note(written, std::string(statement.Text()) + " says " + std::string(written.Text()) + " " +
                        std::string(what) + ", and " + std::to_string(count) +
                        " follow: those are read");
  }

  // Statements a block may hold; any other is skipped with a finding.
  void Allow(Item block, std::string_view kind, std::initializer_list<std::string_view> keywords) {
    // Only reports; nothing is taken out of the tree. The reading methods look up their keywords
    // themselves, so a keyword that is read but missing from the list still takes effect and yet
    // gets a finding that says it is skipped. A statement added to a method has to be added to its
    // list as well.
    for (Item item : block.Body()) {
      if (item.IsStatement() &&
          std::find(keywords.begin(), keywords.end(), item.Text()) != keywords.end())
        continue;
      if (item.IsStatement())
        Note(item, Quoted(item.Text()) + " is not a statement of " + std::string(kind) +
                       "; it is skipped");
      else
        Note(item, "a value without a keyword in " + std::string(kind) + "; it is skipped");
    }
  }

  // ---- Values ----
  static Item ValueOf(Item statement) { return statement.Operands().First(); }

  // A keyword with nothing after it gives an empty value. That counts as not a number, and the
  // error is then placed at the statement, since there is no value to point at.
  std::uint32_t WordOf(Item value, Item statement) {
    std::uint32_t w = 0;
    const NumberRead r = value ? value.Word32(w) : NumberRead::kNotNumber;
    if (r != NumberRead::kOk)
      Fail(value ? value : statement, "expected " + std::string(ExpectedText(r)) + " for " +
                                          std::string(statement.Text()));
    return w;
  }
  // An integer statement's value; `otherwise` when the block has none.
  std::uint32_t Word(Item block, std::string_view keyword, std::uint32_t otherwise) {
    // Only a missing statement gives `otherwise`. One that is present with a bad value ends the
    // read in WordOf.
    const Item s = block.Find(keyword);
    return s ? WordOf(ValueOf(s), s) : otherwise;
  }
  // The casts to unsigned and back keep the bits, so a default of -1 passes through Word as
  // 0xFFFFFFFF and comes out as -1 again.
  std::int32_t Int(Item block, std::string_view keyword, std::int32_t otherwise) {
    return static_cast<std::int32_t>(Word(block, keyword, static_cast<std::uint32_t>(otherwise)));
  }
  // A whole number 0 to most.
  std::uint32_t SmallOf(Item value, Item statement, std::uint32_t most) {
    // The limit is what makes the narrowing casts of the callers lossless: they pass 255 for
    // values stored in a byte and 65535 for face indices stored in 16 bits.
    std::uint32_t w = 0;
    const NumberRead r = value ? value.Uint32(w) : NumberRead::kNotNumber;
    if (r != NumberRead::kOk || w > most)
      Fail(value ? value : statement, "expected an integer 0 to " + std::to_string(most) +
                                          " in " + std::string(statement.Text()));
    return w;
  }
  float RealOf(Item value, Item statement) {
    float v = 0;
    const NumberRead r = value ? value.Real(v) : NumberRead::kNotNumber;
    if (r != NumberRead::kOk)
      Fail(value ? value : statement, "expected a number for " + std::string(statement.Text()));
    return v;
  }
  // Exactly n numbers: a statement's operands, a vector's elements.
  void RealsOf(Item holder, Item statement, float* out, std::size_t n) {
    // A bare number is its own value, as when a track has one real a key, so it is read directly.
    // In the other cases the holder is a statement or a vector, and the numbers are its operands.
    if (holder.IsNumber() && n == 1) {
      out[0] = RealOf(holder, statement);
      return;
    }
    if (!holder.Operands().Reals(out, n))
      Fail(holder, "expected " + std::to_string(n) + (n == 1 ? " number" : " numbers") + " for " +
                       std::string(statement.Text()));
  }

  // The bits lines of a statement of a place, applied to what its text gave.
  void ApplyBits(const std::string& place, std::string_view keyword, float* v, std::size_t n,
                 std::size_t first = 0) {
    // The indices in bits_ count through the whole statement, and `first` is the index that v[0]
    // has there. For the third vertex `first` is 6 and n is 3, so a line for Vertices[7] sets v[1]
    // and one for Vertices[9] is left for the next call. The early return spares building a key
    // for every statement of a text without bits lines.
    if (bits_.empty()) return;
    const auto it = bits_.find(place + " " + std::string(keyword));
    if (it == bits_.end()) return;
    for (const auto& [index, bits] : it->second)
      if (index >= first && index - first < n) v[index - first] = std::bit_cast<float>(bits);
  }
  bool HasBits(const std::string& place, std::string_view keyword) const {
    return bits_.count(place + " " + std::string(keyword)) != 0;
  }

  // Reals of a statement, `def` when the block has none.
  void Reals(Item block, const std::string& place, std::string_view keyword, float* out,
             std::size_t n, std::initializer_list<float> def = {}) {
    // A missing statement takes `def`, with 0 for the entries that `def` is too short for. The
    // bits lines are applied in both cases, so a number the text leaves out can still come from
    // its line.
    const Item s = block.Find(keyword);
    if (s)
      RealsOf(s, s, out, n);
    else
      for (std::size_t k = 0; k < n; ++k) out[k] = k < def.size() ? def.begin()[k] : 0.0f;
    ApplyBits(place, keyword, out, n);
  }
  void PutRealsOf(ByteWriter& w, Item block, const std::string& place, std::string_view keyword,
                  std::size_t n, std::initializer_list<float> def = {}) {
    // n must not be more than twelve; the calls in this class pass 1 or 3.
    float v[12];
    Reals(block, place, keyword, v, n, def);
    PutReals(w, v, n);
  }

  // A fixed value that a track may stand in place of: the static value, or
  // beside a track the one a line gives, or `def`; all in the text's order
  // (colours blue first when `reversed`).
  void Fixed(ByteWriter& w, Item block, const std::string& place, std::string_view keyword,
             std::initializer_list<float> def, bool reversed = false) {
    // The length of `def` sets how many numbers are read and written, and v has room for three.
    // Where the keyword is a track, the default goes into the fixed field and the track itself
    // follows later through TableTracks. The bits are applied before the swap because their
    // indices follow the order of the text: 0.2, 0.4, 0.6 with `reversed` is stored as 0.6, 0.4,
    // 0.2, and index 0 still means the 0.2.
    const std::size_t n = def.size();
    float v[3];
    for (std::size_t k = 0; k < n; ++k) v[k] = def.begin()[k];
    const Item s = block.Find(keyword);
    if (s && IsFixed(s)) RealsOf(s, s, v, n);
    ApplyBits(place, keyword, v, n);
    if (reversed && n == 3) std::swap(v[0], v[2]);
    PutReals(w, v, n);
  }

  // A fixed-width text field: the string up to `most` bytes, then zeros; or
  // the whole field from its line.
  void Chars(ByteWriter& w, const std::string& place, std::string_view keyword, Item value,
             std::size_t width, std::size_t most) {
    // The line is used only when it decodes to exactly `width` bytes. Any other length would move
    // every field after this one, so the string of the text is used instead.
    if (const std::string_view* hex = Line(place + " " + std::string(keyword) + " chars")) {
      std::vector<std::uint8_t> bytes;
      if (FromHex(*hex, bytes) && bytes.size() == width) {
        w.Kept(bytes);
        return;
      }
    }
    std::string_view text;
    if (value) {
      if (!value.IsString()) Fail(value, "expected a string for " + std::string(keyword));
      text = value.Text();
    }
    if (text.size() > most) {
      Note(value, Quoted(keyword) + " is longer than its " + std::to_string(most) +
                      " bytes; it is cut there");
      text = text.substr(0, most);
    }
    // An empty value leaves the field all zeros. `most` must not exceed `width`, as the copy goes
    // into the bytes grown here. Where the two are equal, as for the 260-byte paths, a string of
    // full length has no zero after it.
    std::uint8_t* out = w.Grow(width);
    std::memset(out, 0, width);
    if (!text.empty()) std::memcpy(out, text.data(), text.size());
  }
  void CharsOf(ByteWriter& w, Item block, const std::string& place, std::string_view keyword,
               std::size_t width, std::size_t most) {
    const Item s = block.Find(keyword);
    Chars(w, place, keyword, s ? ValueOf(s) : Item(), width, most);
  }

  // A word of a line, else `otherwise`.
  std::uint32_t LineWordOr(const std::string& place, std::string_view word,
                           std::uint32_t otherwise) {
    // A line whose value is not a 32-bit word counts as absent, and the value from the text
    // stands.
    if (const std::string_view* v = Line(place + " " + std::string(word))) {
      std::uint32_t w = 0;
      if (LineWord(*v, w)) return w;
    }
    return otherwise;
  }
  const std::string_view* Line(const std::string& key) const {
    // The pointer leads into lines_, which ReadOwnLines fills before the first chunk is built and
    // which does not change after that, so it stays valid for the rest of the read.
    const auto it = lines_.find(key);
    return it == lines_.end() ? nullptr : &it->second;
  }
  // The bytes of a `bytes` or `kept` line.
  bool LineBytes(const std::string& key, std::vector<std::uint8_t>& out) const {
    const std::string_view* hex = Line(key);
    return hex && FromHex(*hex, out);
  }

  // ---- Tracks ----
  // `Keyword n { interpolation, GlobalSeqId k, frame: value, InTan v, OutTan v, ... }`
  // in MDX: tag, key count, interpolation, global sequence, keys.
  void PutTrack(ByteWriter& w, const char* tag, Item track, std::size_t width,
                bool interpolated = true, bool words = false) {
    // The key count, interpolation and global sequence stand in front of the keys in the file, so
    // this first pass only counts and collects, and a second pass writes the keys. -1 means that
    // no interpolation word has been met yet; if the text names several, the first one stays.
    std::int32_t lineType = -1;
    std::uint32_t global = 0xFFFFFFFFu;
    std::size_t keys = 0;
    for (Item item : track.Body()) {
      if (item.IsKey()) {
        ++keys;
        continue;
      }
      if (item.IsStatement()) {
        bool known = false;
        // The position in kInterpolationWords is the number stored in the file.
        for (std::int32_t t = 0; t < 4; ++t)
          if (item.Text() == kInterpolationWords[t]) {
            if (lineType < 0) lineType = t;
            known = true;
          }
        if (known) continue;
        if (item.Text() == "GlobalSeqId") {
          global = WordOf(ValueOf(item), item);
          continue;
        }
      }
      Note(item, std::string("a track holds keys, its interpolation and GlobalSeqId; this is "
                             "skipped"));
    }
    if (lineType < 0) {
      if (interpolated)
        Note(track, Quoted(track.Text()) + " names no interpolation; it is read as DontInterp");
      lineType = 0;
    }
    CheckCount(track, keys, "keys");
    w.Tag(tag);
    w.I32(static_cast<std::int32_t>(keys));
    if (interpolated) w.I32(lineType);
    w.U32(global);
    // Types 2 and 3 have an incoming and an outgoing tangent after each value, types 0 and 1 have
    // neither. Tangents that the text gives beside type 0 or 1 are passed over.
    const bool tangents = interpolated && lineType > 1;
    // `at` is where the error points when v is empty. In the branch for reals, `width` can be at
    // most the four that f holds.
    auto value = [&](Item v, Item at) {
      if (!v) Fail(at, "expected the value of a key of " + std::string(track.Text()));
      // An integer comes here either bare, as the value of a key, or as a tangent statement with
      // one operand. Vectors and statements with more operands are refused, so that no number is
      // dropped unnoticed.
      if (words) {
        if (v.IsVector() || (v.IsStatement() && v.Operands().Count() != 1))
          Fail(v, "expected an integer for " + std::string(track.Text()));
        w.U32(WordOf(v.IsNumber() ? v : v.Operands().First(), track));
        return;
      }
      float f[4];
      RealsOf(v, track, f, width);
      PutReals(w, f, width);
    };
    for (Item key : track.Body()) {
      if (!key.IsKey()) continue;
      w.U32(WordOf(key.Frame(), track));
      // With a width of 0 a key is its frame alone, and no value is expected in the text.
      if (width) value(key.Value(), key);
      if (tangents) {
        for (std::string_view which : {"InTan", "OutTan"}) {
          const Item t = key.Tangent(which);
          if (!t) {
            Note(key, "a key of " + Quoted(track.Text()) + " has no " + std::string(which) +
                          "; it is read as 0");
            // The missing tangent still needs its place. The keys of a track all have the same
            // size, and leaving these bytes out would make the next key start too early.
            const float zero[4] = {};
            if (words)
              w.U32(0);
            else
              PutReals(w, zero, width);
            continue;
          }
          // For a single real the operand itself is passed, so RealsOf takes its path for bare
          // numbers. For wider values and for integers the statement goes in whole, and its
          // operands are read there.
          value(width == 1 && !words ? t.Operands().First() : t, t);
        }
      }
    }
  }

  // A statement of a fixed value: `static`, or without braces.
  static bool IsFixed(Item s) { return s.IsStatic() || !s.HasBody(); }
  // A statement that is a track: one with braces that is not `static`.
  static Item TrackIn(Item block, std::string_view keyword) {
    // The counterpart of IsFixed: for a statement that exists, exactly one of the two holds.
    // `Alpha 0.5` and `static Alpha 0.5` are fixed, `Alpha 2 { Linear, ... }` is a track. Fixed
    // and TableTracks can therefore both look at the same keyword without reading one value twice.
    const Item s = block.Find(keyword);
    return s && s.HasBody() && !s.IsStatic() ? s : Item();
  }

  // The record's tracks by its table, in the table's order, each found by
  // `where(entry)` (its keyword in the block, by default).
  template <typename Record, typename Where>
  void TableTracks(ByteWriter& w, Where where) {
    // Tag, width, interpolation and the choice between reals and integers all come from the table
    // entry. `where` only picks the statement, and an empty Item from it leaves the track out of
    // the record altogether, with no empty track written.
    Record::Tracks().ForEach([&](const auto& entry) {
      using Entry = std::decay_t<decltype(entry)>;
      if (const Item t = where(entry))
        PutTrack(w, entry.tag, t, Entry::kWidth, Entry::kInterpolated,
                 entry.animates == Animates::kWord);
    });
  }
  template <typename Record>
  void TableTracks(ByteWriter& w, Item block) {
    TableTracks<Record>(w, [&](const auto& entry) { return TrackIn(block, entry.mdl); });
  }

  // ---- Nodes ----
  // The node object of a block: size, name, ids, type, its tracks. The type
  // is the block's kind bit and the bits its words name, or the whole word
  // from its line.
  void PutNode(ByteWriter& w, Item block, const std::string& place, std::uint32_t kindBit,
               std::span<const FlagWord> words = {}) {
    // Put together apart from w because the node starts with its own size. That size covers the
    // node and its tracks only; what a record adds after its node is counted by the record's size,
    // if it has one.
    ByteWriter b;
    Chars(b, place, block.Text(), block.Values().First(), NodeObject::kNameSize, kNameChars);
    // A missing ObjectId gets a finding, while a missing Parent is read as -1 without one, since a
    // node at the root has no parent.
    const Item id = block.Find("ObjectId");
    if (!id) Note(block, Quoted(block.Text()) + " has no ObjectId; it is read as -1");
    b.U32(id ? WordOf(ValueOf(id), id) : 0xFFFFFFFFu);
    b.I32(Int(block, "Parent", -1));
    std::uint32_t type = kindBit;
    for (Item item : block.Body()) {
      if (!item.IsStatement()) continue;
      if (item.Text() == "DontInherit") {
        // The words add up: on a bone, DontInherit with Translation and Scaling gives 0x100 | 0x1
        // | 0x4 = 0x105.
        for (Item word : item.Body()) {
          if (Is(word, "Translation"))
            type |= 0x1;
          else if (Is(word, "Rotation"))
            type |= 0x2;
          else if (Is(word, "Scaling"))
            type |= 0x4;
          else
            Note(word, "DontInherit takes Translation, Rotation or Scaling; this is skipped");
        }
        continue;
      }
      // The first table holds the words shared by all nodes, the second those of this kind. Both
      // are searched for every statement, and a word found in neither adds no bit; AllowNode
      // reports the strange ones.
      for (const FlagWord& f : kNodeWords)
        if (item.Text() == f.word) type |= f.bit;
      for (const FlagWord& f : words)
        if (item.Text() == f.word) type |= f.bit;
    }
    // The line replaces the whole word, kind bit included, and is not merged with the bits
    // gathered from the text.
    b.U32(LineWordOr(place, "NodeType", type));
    TableTracks<NodeObject>(b, block);
    PutSized(w, b);
  }
  static constexpr std::string_view kNodeKeywords[] = {
      "ObjectId",         "Parent",           "DontInherit",    "Billboarded",
      "BillboardedLockX", "BillboardedLockY", "BillboardedLockZ", "CameraAnchored",
      "Translation",      "Rotation",         "Scaling"};
  void AllowNode(Item block, std::initializer_list<std::string_view> more) {
    // Works as Allow does, with the shared node keywords in front of those of the caller, so each
    // caller lists only what its own kind adds.
    std::vector<std::string_view> all(std::begin(kNodeKeywords), std::end(kNodeKeywords));
    all.insert(all.end(), more.begin(), more.end());
    for (Item item : block.Body()) {
      if (item.IsStatement() && std::find(all.begin(), all.end(), item.Text()) != all.end())
        continue;
      Note(item, (item.IsStatement() ? Quoted(item.Text()) : std::string("a value")) +
                     " is not a statement of " + std::string(block.Text()) + "; it is skipped");
    }
  }

  // One word of a list standing for a value: its index, or `otherwise`.
  static std::int32_t Choice(Item block, std::span<const std::string_view> words,
                             std::int32_t otherwise) {
    // The order of `words` decides and not the order in the block: if a block holds two of them,
    // the one that stands first in the table wins. The index found is the number written to the
    // file, so the tables must keep their order.
    std::int32_t i = 0;
    for (std::string_view word : words) {
      if (block.Find(word)) return i;
      ++i;
    }
    return otherwise;
  }
  static std::uint32_t Flags(Item block, std::span<const FlagWord> words) {
    std::uint32_t flags = 0;
    for (const FlagWord& f : words)
      if (block.Find(f.word)) flags |= f.bit;
    return flags;
  }

  // ---- Chunks ----
  using Bytes = std::vector<std::uint8_t>;
  // Tag, size, the records, the bytes kept after them. The size is the
  // line's when it has one, else the length of what follows.
  Bytes Chunk(const char* tag, const ByteWriter& records) {
    // A `bytes` line stands for the whole chunk with its tag and size, and the records built from
    // the text are dropped. Without one the size counts the records and the kept bytes but not the
    // eight bytes of tag and size: 40 bytes of records and 4 kept give 44.
    Bytes whole;
    if (LineBytes(std::string(tag) + " bytes", whole)) return whole;
    Bytes kept;
    LineBytes(std::string(tag) + " kept", kept);
    ByteWriter w;
    w.Tag(tag);
    w.U32(LineWordOr(tag, "size", static_cast<std::uint32_t>(records.Size() + kept.size())));
    w.Kept(records.Buffer());
    w.Kept(kept);
    return std::move(w.Buffer());
  }
  // A record carried whole by its line.
  bool RecordLine(ByteWriter& w, const std::string& place) {
    // w is untouched when this returns false, so the caller can go on to build the record from the
    // text.
    Bytes bytes;
    if (!LineBytes(place + " bytes", bytes)) return false;
    w.Kept(bytes);
    return true;
  }
  // The first part of the keys in lines_ and bits_, such as GEOS[2] for the third geoset of the
  // text. Indices start at 0.
  static std::string Place(const char* tag, std::size_t i) {
    return std::string(tag) + "[" + std::to_string(i) + "]";
  }
  // Records one block each.
  template <typename Each>
  void EachRecord(ByteWriter& w, const char* tag, const std::vector<Item>& blocks, Each each) {
    // The loop runs over the blocks, so a `bytes` line replaces a record only where a block stands
    // for it. A block replaced like this still uses up its index, which keeps the places of the
    // later blocks right.
    for (std::size_t i = 0; i < blocks.size(); ++i) {
      const std::string place = Place(tag, i);
      if (!RecordLine(w, place)) each(blocks[i], place);
    }
  }
  // The statements of a block with this keyword, in order.
  static std::vector<Item> All(Item block, std::string_view keyword) {
    std::vector<Item> out;
    for (Item item : block.Body())
      if (Is(item, keyword)) out.push_back(item);
    return out;
  }

  void Modl(ByteWriter& w, Item block);
  void Seqs(ByteWriter& w, Item block);
  void Glbs(ByteWriter& w, Item block);
  void Texs(ByteWriter& w, Item block);
  void Mtls(ByteWriter& w, Item block);
  void Layer(ByteWriter& w, Item layer, const std::string& place);
  void Geoset(ByteWriter& w, Item g, const std::string& place);
  void Geoa(ByteWriter& w, Item g, const std::string& place);
  void Bone(ByteWriter& w, Item b, const std::string& place);
  void Help(ByteWriter& w, Item b, const std::string& place);
  void Lite(ByteWriter& w, Item b, const std::string& place);
  void Atch(ByteWriter& w, Item b, const std::string& place);
  void Pivt(ByteWriter& w, Item block);
  void Pre2(ByteWriter& w, Item b, const std::string& place);
  void Evts(ByteWriter& w, Item b, const std::string& place);
  void Cams(ByteWriter& w, Item b, const std::string& place);
  void Clid(ByteWriter& w, Item b, const std::string& place);
  void Txan(ByteWriter& w, Item block);
  void Prem(ByteWriter& w, Item b, const std::string& place);
  void Ribb(ByteWriter& w, Item b, const std::string& place);
  void Corn(ByteWriter& w, Item b, const std::string& place);
  void Fafx(ByteWriter& w, Item b);
  void Bpos(ByteWriter& w, Item b);

  void ReadOwnLines();

  const Tree& tree_;
  std::vector<Finding>& findings_;
  std::size_t unkept_ = 0;
  // Set by Run from the Version block before the first chunk is built. The 800 remains for a text
  // without that block.
  std::int32_t version_ = 800;
  // Changes how the rest is read: Run takes TXAN, PREM, RIBB, CORN, FAFX and BPOS from stray lines
  // instead of their blocks, and Geoa does not infer a flag from Color.
  bool ours_ = false;  // the text has our header line: it is our own writer's
  // Keyed "PLACE WORD", or "PLACE KEYWORD chars" for text fields. The values are views into the
  // payloads of the tree's own lines and not copies. When two lines have the same key, the later
  // one wins.
  std::unordered_map<std::string, std::string_view> lines_;
  // Keyed "PLACE KEYWORD". Each entry gathers the pairs of index and float bits for that statement
  // in text order, so of two lines for the same index the later one takes effect.
  std::unordered_map<std::string, std::vector<std::pair<std::size_t, std::uint32_t>>> bits_;
  // Written as they stand when the text has no header line: the two tags, and 4 as the size of the
  // version number that follows.
  std::array<char, 8> signature_{'M', 'D', 'L', 'X', 'V', 'E', 'R', 'S'};
  std::uint32_t modelSize_ = 4;
  struct StrayLine {
    // Both are kinds of chunk or one of the Stray constants. Where `before` names a chunk, Run
    // writes the bytes just ahead of it and does not look at `after`.
    int after = Model::Stray::kNone;
    int before = Model::Stray::kNone;
    Bytes bytes;
  };
  std::vector<StrayLine> strays_;
};

// ---- The own lines, read into keys ----------------------------------------------

void Reader::ReadOwnLines() {
  for (const OwnLine& own : tree_.OwnLines()) {
    // The forms are told apart by their number of words and a fixed word at a known position. A
    // line of three words is the general one: `SEQS[0] NonLooping 1` is stored under "SEQS[0]
    // NonLooping".
    const std::vector<std::string_view> w = Words(own.payload);
    bool read = false;
    if (w.size() == 4 && w[0] == "file" && w[1] == "header") {
      Bytes sig;
      std::uint32_t size = 0;
      // Signature and size must both read before either is stored. A damaged header line therefore
      // leaves the defaults in place and ours_ false.
      if (FromHex(w[2], sig) && sig.size() == 8 && LineWord(w[3], size)) {
        std::memcpy(signature_.data(), sig.data(), 8);
        modelSize_ = size;
        ours_ = read = true;
      }
    } else if (w.size() == 6 && w[0] == "stray") {
      StrayLine s;
      // Gives a position as a number: `header` and `-` both mean kNone, `end` means kEnd, and the
      // rest must be tags listed in kTags. The two words between the positions and the bytes are
      // not used.
      auto kind = [](std::string_view tag, int& out) {
        if (tag == "header" || tag == "-") return out = Model::Stray::kNone, true;
        if (tag == "end") return out = Model::Stray::kEnd, true;
        out = KindOfTag(tag);
        return out >= 0;
      };
      if (kind(w[1], s.after) && kind(w[2], s.before) && FromHex(w[5], s.bytes)) {
        strays_.push_back(std::move(s));
        read = true;
      }
    } else if (w.size() == 4 && w[2] == "bits") {
      // PLACE KEYWORD[k] bits HHHHHHHH
      const std::string_view what = w[1];
      // `MODL MinimumExtent[2] bits 7FC00000` is stored under "MODL MinimumExtent" with index 2.
      // Both from_chars calls must use up all their characters and the bits need exactly eight
      // digits, so a shortened line is refused as a whole. back() is allowed here because Words
      // gives no empty word.
      const std::size_t open = what.find('[');
      std::size_t index = 0;
      std::uint32_t bits = 0;
      if (open != std::string_view::npos && what.back() == ']' && w[3].size() == 8) {
        const auto [e1, c1] = std::from_chars(what.data() + open + 1, what.data() + what.size() - 1,
                                              index);
        const auto [e2, c2] = std::from_chars(w[3].data(), w[3].data() + 8, bits, 16);
        if (c1 == std::errc() && e1 == what.data() + what.size() - 1 && c2 == std::errc() &&
            e2 == w[3].data() + 8) {
          bits_[std::string(w[0]) + " " + std::string(what.substr(0, open))].push_back(
              {index, bits});
          read = true;
        }
      }
    } else if (w.size() == 4 && w[2] == "chars") {
      // The suffix in the key keeps a line for the raw field apart from a line of three words
      // about the same keyword.
      lines_[std::string(w[0]) + " " + std::string(w[1]) + " chars"] = w[3];
      read = true;
    } else if (w.size() == 3) {
      lines_[std::string(w[0]) + " " + std::string(w[1])] = w[2];
      read = true;
    }
    if (!read)
      NoteAt(own.line, own.column, "a line of this program's own that does not read; it is skipped");
  }
}

// ---- The blocks -------------------------------------------------------------

void Reader::Modl(ByteWriter& w, Item block) {
  // The Num... counts are accepted so that they draw no finding, but they are not read: the number
  // of geosets, bones and so on follows from their blocks.
  Allow(block, "Model",
        {"NumGeosets", "NumGeosetAnims", "NumHelpers", "NumBones", "NumLights", "NumAttachments",
         "NumEvents", "NumParticleEmitters", "NumParticleEmitters2", "NumRibbonEmitters",
         "BlendTime", "MinimumExtent", "MaximumExtent", "BoundsRadius", "AnimationFile"});
  const std::string place = "MODL";
  // The name's field runs on into the animation file's, and the word after
  // them closes the 340 bytes.
  ByteWriter head;
  Chars(head, place, "Model", block.Values().First(), ModlChunk::kNameSize, kNameChars);
  // A chars line for the name gives the whole field including the part under the animation file,
  // so the path must not be laid over it.
  if (!Line("MODL Model chars"))
    if (const Item file = block.Find("AnimationFile")) {
      // The 260 bytes of the path start at byte 80 and end at 340. The field ends four bytes
      // earlier, so 256 of them go into it and the last four become the word behind it, unless a
      // line for unknown1 gives that word.
      ByteWriter path;
      Chars(path, place, "AnimationFile", ValueOf(file), kPathChars, kPathChars);
      std::memcpy(head.Buffer().data() + kNameChars, path.Buffer().data(),
                  ModlChunk::kNameSize - kNameChars);
      std::uint32_t tail;
      std::memcpy(&tail, path.Buffer().data() + (ModlChunk::kNameSize - kNameChars), 4);
      head.U32(LineWordOr(place, "unknown1", tail));
    }
  // Only true when the branch above has not added the word already, so it is written exactly once
  // on either path.
  if (head.Size() == ModlChunk::kNameSize) head.U32(LineWordOr(place, "unknown1", 0));
  w.Kept(head.Buffer());
  PutRealsOf(w, block, place, "BoundsRadius", 1);
  PutRealsOf(w, block, place, "MinimumExtent", 3);
  PutRealsOf(w, block, place, "MaximumExtent", 3);
  w.I32(Int(block, "BlendTime", 0));
}

void Reader::Seqs(ByteWriter& w, Item block) {
  const std::vector<Item> anims = All(block, "Anim");
  Allow(block, "Sequences", {"Anim"});
  CheckCount(block, anims.size(), "sequences");
  for (std::size_t i = 0; i < anims.size(); ++i) {
    const Item a = anims[i];
    const std::string place = Place("SEQS", i);
    Allow(a, "Anim",
          {"Interval", "Rarity", "MoveSpeed", "NonLooping", "MinimumExtent", "MaximumExtent",
           "BoundsRadius"});
    // From here on the writes follow the order of the fields in the file, whatever order the
    // statements have in the text. The records have a fixed length and no size in front, so each
    // field must be written even when its statement is missing.
    Chars(w, place, "Anim", a.Values().First(), 80, kNameChars);
    std::uint32_t interval[2] = {0, 0};
    if (const Item s = a.Find("Interval")) {
      const Items v = s.Operands();
      // The check keeps the loop within the two elements of `interval`. A missing Interval gives 0
      // and 0.
      if (v.Count() != 2) Fail(s, "expected two frames for Interval");
      std::size_t k = 0;
      for (Item frame : v) interval[k++] = WordOf(frame, s);
    }
    w.U32(interval[0]);
    w.U32(interval[1]);
    PutRealsOf(w, a, place, "MoveSpeed", 1);
    // The text can only say yes or no, giving 1 or 0; any other value of the word comes from its
    // line.
    w.U32(LineWordOr(place, "NonLooping", a.Find("NonLooping") ? 1 : 0));
    PutRealsOf(w, a, place, "Rarity", 1);
    w.U32(LineWordOr(place, "unknown", 0));
    PutRealsOf(w, a, place, "BoundsRadius", 1);
    PutRealsOf(w, a, place, "MinimumExtent", 3);
    PutRealsOf(w, a, place, "MaximumExtent", 3);
  }
}

void Reader::Glbs(ByteWriter& w, Item block) {
  const std::vector<Item> durations = All(block, "Duration");
  Allow(block, "GlobalSequences", {"Duration"});
  CheckCount(block, durations.size(), "durations");
  // A duration is a bare word with no record around it, so the chunk is simply four bytes for each
  // statement.
  for (Item d : durations) w.U32(WordOf(ValueOf(d), d));
}

void Reader::Texs(ByteWriter& w, Item block) {
  const std::vector<Item> bitmaps = All(block, "Bitmap");
  Allow(block, "Textures", {"Bitmap"});
  CheckCount(block, bitmaps.size(), "textures");
  for (std::size_t i = 0; i < bitmaps.size(); ++i) {
    const Item b = bitmaps[i];
    const std::string place = Place("TEXS", i);
    Allow(b, "Bitmap", {"Image", "ReplaceableId", "WrapWidth", "WrapHeight"});
    // Each texture takes 4 + 260 + 4 = 268 bytes with no size in front, so the path is always
    // written at its full width.
    w.U32(Word(b, "ReplaceableId", 0));
    // The text's Image is the path and the word after it.
    CharsOf(w, b, place, "Image", kPathChars, kPathChars);
    w.U32(LineWordOr(place, "flags", Flags(b, kTextureWords)));
  }
}

void Reader::Mtls(ByteWriter& w, Item block) {
  const std::vector<Item> materials = All(block, "Material");
  Allow(block, "Materials", {"Material"});
  CheckCount(block, materials.size(), "materials");
  for (std::size_t i = 0; i < materials.size(); ++i) {
    const Item m = materials[i];
    const std::string place = Place("MTLS", i);
    // Materials share one block and do not pass through EachRecord, so their `bytes` lines are
    // looked up here. The statements of a material replaced in this way are not checked either.
    if (RecordLine(w, place)) continue;
    Allow(m, "Material",
          {"ConstantColor", "TwoSided", "SortPrimsNearZ", "SortPrimsFarZ", "FullResolution",
           "RenderMode", "PriorityPlane", "Shader", "Layer"});
    ByteWriter b;
    b.I32(Int(m, "PriorityPlane", 0));
    // RenderMode gives bits as a number, which are added to those of the words. A `flags` line
    // then replaces the sum.
    std::uint32_t flags = Flags(m, kMaterialWordsRead);
    if (const Item mode = m.Find("RenderMode")) flags |= WordOf(ValueOf(mode), mode);
    b.U32(LineWordOr(place, "flags", flags));
    // The field is there or not depending on the version. Writing it for a version without it
    // would shift the layers, so the text's Shader is dropped with a finding instead.
    if (Material::HasShaderName(version_))
      CharsOf(b, m, place, "Shader", Material::kShaderNameSize, kNameChars);
    else if (const Item shader = m.Find("Shader"))
      Note(shader, "a material of version " + std::to_string(version_) +
                       " holds no Shader; it is skipped");
    const std::vector<Item> layers = All(m, "Layer");
    b.Tag("LAYS");
    b.U32(static_cast<std::uint32_t>(layers.size()));
    // The place is nested, as in MTLS[0].Layer[1], so that own lines can address a single layer.
    for (std::size_t j = 0; j < layers.size(); ++j)
      Layer(b, layers[j], place + ".Layer[" + std::to_string(j) + "]");
    PutSized(w, b);
  }
}

void Reader::Layer(ByteWriter& w, Item l, const std::string& place) {
  static constexpr std::string_view kSlots[] = {"TextureID",         "NormalTextureID",
                                                "ORMTextureID",      "EmissiveTextureID",
                                                "TeamColorTextureID", "ReflectionsTextureID"};
  Allow(l, "Layer",
        {"FilterMode", "Alpha", "TextureID", "Unshaded", "SphereEnvMap", "TwoSided", "Unfogged",
         "NoDepthTest", "NoDepthSet", "Unlit", "CoordId", "TVertexAnimId", "EmissiveGain",
         "FresnelColor", "FresnelOpacity", "FresnelTeamColor", "ShaderTypeId", "NormalTextureID",
         "ORMTextureID", "EmissiveTextureID", "TeamColorTextureID", "ReflectionsTextureID"});
  // Allow accepts the keywords of every version, so that none of them is reported as unknown. This
  // reports those that the version being read has no field for.
  auto beyond = [&](std::initializer_list<std::string_view> keywords) {
    for (std::string_view k : keywords)
      if (const Item s = l.Find(k))
        Note(s, "a layer of version " + std::to_string(version_) + " holds no " +
                    std::string(k) + "; it is skipped");
  };
  ByteWriter b;
  std::uint32_t filter = 0;
  if (const Item mode = l.Find("FilterMode")) {
    const Item v = ValueOf(mode);
    bool found = false;
    for (std::uint32_t f = 0; f < std::size(kLayerFilterWords) && v; ++f)
      if (v.IsWord() && v.Text() == kLayerFilterWords[f]) filter = f, found = true;
    // A number is taken as the stored mode just as it is, so a mode without a word can still be
    // written in the text.
    if (!found && v && v.IsNumber()) filter = WordOf(v, mode), found = true;
    // Some writers leave the word out, or write one of their own, for a
    // mode they have no word for.
    if (!found)
      Note(v ? v : mode, "FilterMode takes None, Transparent, Blend, Additive, AddAlpha, "
                         "Modulate or Modulate2x; the layer is read as None");
  }
  b.U32(LineWordOr(place, "FilterMode", filter));
  b.U32(LineWordOr(place, "ShadingFlags", Flags(l, kShadingWordsRead)));
  const Item texture = l.Find("TextureID");
  // An animated texture leaves 0 in the fixed field and is written as a track further down. From
  // version 1100 on the ids go into the list of entries, and this field comes from its line or is
  // 0.
  const bool staticTexture = texture && IsFixed(texture);
  if (version_ >= 1100)
    b.U32(LineWordOr(place, "LayerTextureID", 0));
  else
    b.U32(LineWordOr(place, "TextureID", staticTexture ? WordOf(ValueOf(texture), texture) : 0));
  b.I32(Int(l, "TVertexAnimId", -1));
  b.U32(Word(l, "CoordId", 0));
  Fixed(b, l, place, "Alpha", {1});
  if (version_ >= 900)
    Fixed(b, l, place, "EmissiveGain", {1});
  else
    beyond({"EmissiveGain"});
  if (version_ >= 1000) {
    // Written in the order of the text. Unlike the colours of lights and geoset animations, this
    // one is not reversed.
    Fixed(b, l, place, "FresnelColor", {1, 1, 1});
    Fixed(b, l, place, "FresnelOpacity", {0});
    Fixed(b, l, place, "FresnelTeamColor", {0});
  } else {
    beyond({"FresnelColor", "FresnelOpacity", "FresnelTeamColor"});
  }
  if (version_ >= 1100) {
    b.U32(Word(l, "ShaderTypeId", 0));
    // The list: one entry per slot word present, each storing its position.
    std::vector<Item> entries;
    for (std::string_view slot : kSlots)
      if (const Item e = l.Find(slot)) entries.push_back(e);
    b.U32(static_cast<std::uint32_t>(entries.size()));
    // k is the position among the entries present and not the index in kSlots. A layer with only
    // TextureID and ORMTextureID stores 0 and 1, although the second stands third in kSlots.
    for (std::size_t k = 0; k < entries.size(); ++k) {
      const Item e = entries[k];
      if (IsFixed(e)) {
        b.U32(WordOf(ValueOf(e), e));
        b.U32(static_cast<std::uint32_t>(k));
      } else {
        // An animated slot has 0 for its id, with the track following directly inside the entry.
        // For that reason KMTF is left out of the track table below from version 1100 on;
        // otherwise the texture track would be written twice.
        b.U32(0);
        b.U32(static_cast<std::uint32_t>(k));
        PutTrack(b, "KMTF", e, 1, true, true);
      }
    }
  } else {
    beyond({"ShaderTypeId", "NormalTextureID", "ORMTextureID", "EmissiveTextureID",
            "TeamColorTextureID", "ReflectionsTextureID"});
  }
  TableTracks<quarvel::Layer>(b, [&](const auto& entry) -> Item {
    const std::string_view tag = entry.tag;
    if (tag == "KMTF" && version_ >= 1100) return Item();
    if (tag == "KMTE" && version_ < 900) return Item();
    if ((tag == "KFC3" || tag == "KFCA" || tag == "KFTC") && version_ < 1000) return Item();
    return TrackIn(l, entry.mdl);
  });
  PutSized(w, b);
}

void Reader::Geoset(ByteWriter& w, Item g, const std::string& place) {
  Allow(g, "Geoset",
        {"Vertices", "Normals", "TVertices", "VertexGroup", "Tangents", "SkinWeights", "Faces",
         "Groups", "MinimumExtent", "MaximumExtent", "BoundsRadius", "Anim", "MaterialID",
         "SelectionGroup", "Unselectable", "LevelOfDetail", "Name"});
  ByteWriter b;
  // A list of vectors of n reals each: tag, count, the reals.
  auto list = [&](const char* tag, Item s, std::size_t n, std::string_view what) {
    b.Tag(tag);
    // The count is known only after the loop, so 0 holds its place and is overwritten at the end.
    // An offset is kept and not a pointer, because the buffer may move as it grows. A missing
    // statement still gives the tag with a count of 0.
    const std::size_t countAt = b.Size();
    b.U32(0);
    std::size_t count = 0, k = 0;
    const bool bits = s && HasBits(place, s.Text());
    if (s)
      for (Item element : s.Body()) {
        float v[4];
        RealsOf(element, s, v, n);
        // k is the index of the element's first number within the whole list, as the bits lines
        // count. It moves on by n for each element, whether a line applies or not.
        if (bits) ApplyBits(place, s.Text(), v, n, k);
        PutReals(b, v, n);
        ++count;
        k += n;
      }
    if (s) CheckCount(s, count, what);
    const std::uint32_t c = static_cast<std::uint32_t>(count);
    std::memcpy(b.Buffer().data() + countAt, &c, 4);
  };
  const Item vertices = g.Find("Vertices");
  if (!vertices) Note(g, "a geoset without Vertices");
  list("VRTX", vertices, 3, "vertices");
  list("NRMS", g.Find("Normals"), 3, "normals");

  // One face group of triangles: every list of Triangles read as one.
  std::vector<std::uint16_t> indices;
  // Counts the brace lists inside the Triangles blocks and not the blocks, since the first number
  // after Faces states that figure. Their indices are joined in text order into one sequence.
  std::size_t lists = 0;
  const Item faces = g.Find("Faces");
  if (faces) {
    for (Item triangles : faces.Body()) {
      if (!Is(triangles, "Triangles")) {
        Note(triangles, "Faces holds Triangles only; this is skipped");
        continue;
      }
      for (Item entry : triangles.Body()) {
        ++lists;
        for (Item index : entry.Operands())
          indices.push_back(static_cast<std::uint16_t>(SmallOf(index, triangles, 65535)));
      }
    }
    const Items counts = faces.Values();
    std::size_t at = 0;
    for (Item n : counts) {
      std::uint32_t v = 0;
      // The first number is compared with the lists and the second with the indices: `Faces 1 36`
      // fits one list of 36 indices, which is 12 triangles. Further numbers are ignored.
      const std::size_t actual = at == 0 ? lists : indices.size();
      if (at < 2 && (n.Uint32(v) != NumberRead::kOk || v != actual))
        Note(n, std::string("Faces says ") + std::string(n.Text()) +
                    (at == 0 ? " lists" : " indices") + ", and " + std::to_string(actual) +
                    " follow: those are read");
      ++at;
    }
    if (lists > 1) Note(faces, "the " + std::to_string(lists) + " lists of Triangles are read as one");
  }
  b.Tag("PTYP");
  // One group of type 4. PCNT states the length of that single group, so its number must be the
  // same as the count in PVTX.
  b.U32(1);
  b.U32(4);
  b.Tag("PCNT");
  b.U32(1);
  b.U32(static_cast<std::uint32_t>(indices.size()));
  b.Tag("PVTX");
  b.U32(static_cast<std::uint32_t>(indices.size()));
  b.Bytes(indices.data(), 2 * indices.size());

  b.Tag("GNDX");
  const std::size_t gndxAt = b.Size();
  b.U32(0);
  std::uint32_t groups = 0;
  if (const Item s = g.Find("VertexGroup"))
    for (Item item : s.Body())
      for (Item v : item.Operands()) {
        // A vertex stores its matrix group in one byte, so an index above 255 ends the read and is
        // not cut down.
        const std::uint8_t byte = static_cast<std::uint8_t>(SmallOf(v, s, 255));
        b.Bytes(&byte, 1);
        ++groups;
      }
  std::memcpy(b.Buffer().data() + gndxAt, &groups, 4);

  // The groups of matrices: how many ids each, then the ids. The totals
  // after the keyword are checked on the first only: writers differ on the
  // second.
  std::vector<std::uint32_t> sizes, ids;
  if (const Item s = g.Find("Groups")) {
    for (Item m : s.Body()) {
      if (!Is(m, "Matrices")) {
        Note(m, "Groups holds Matrices only; this is skipped");
        continue;
      }
      std::uint32_t n = 0;
      // Matrices with 4 and 7 followed by Matrices with 9 give the sizes 2, 1 and the ids 4, 7, 9.
      // MTGC is needed to split MATS into groups again, so the sizes must add up to the number of
      // ids.
      for (Item id : m.Operands()) ids.push_back(WordOf(id, m)), ++n;
      sizes.push_back(n);
    }
    CheckCount(s, sizes.size(), "groups");
  }
  b.Tag("MTGC");
  b.U32(static_cast<std::uint32_t>(sizes.size()));
  b.Bytes(sizes.data(), 4 * sizes.size());
  b.Tag("MATS");
  b.U32(static_cast<std::uint32_t>(ids.size()));
  b.Bytes(ids.data(), 4 * ids.size());
  b.U32(Word(g, "MaterialID", 0));
  b.U32(Word(g, "SelectionGroup", 0));
  b.U32(LineWordOr(place, "SelectionFlags", g.Find("Unselectable") ? 4 : 0));
  // Only versions above 800 have the level of detail, the name, the tangents and the skin weights.
  // The same test guards both places, which must agree for the record to be readable.
  const bool detailed = version_ > 800;
  if (detailed) {
    b.I32(Int(g, "LevelOfDetail", 0));
    CharsOf(b, g, place, "Name", 80, kNameChars);
  }
  // Radius, minimum and maximum in file order, used for the geoset itself and then for each of its
  // Anim blocks. The place passed in keeps the bits lines of the two apart.
  auto extent = [&](Item block, const std::string& at) {
    PutRealsOf(b, block, at, "BoundsRadius", 1);
    PutRealsOf(b, block, at, "MinimumExtent", 3);
    PutRealsOf(b, block, at, "MaximumExtent", 3);
  };
  extent(g, place);
  const std::vector<Item> anims = All(g, "Anim");
  b.U32(static_cast<std::uint32_t>(anims.size()));
  for (std::size_t e = 0; e < anims.size(); ++e) {
    Allow(anims[e], "Anim", {"MinimumExtent", "MaximumExtent", "BoundsRadius"});
    extent(anims[e], place + ".Anim[" + std::to_string(e) + "]");
  }
  if (detailed) {
    // Unlike the vertices and normals, which are written even when empty, TANG and SKIN are left
    // out entirely when the text has no such statement.
    if (const Item t = g.Find("Tangents")) list("TANG", t, 4, "tangents");
    if (const Item s = g.Find("SkinWeights")) {
      // Eight bytes a vertex, bare or one brace list a vertex.
      b.Tag("SKIN");
      const std::size_t skinAt = b.Size();
      b.U32(0);
      std::uint32_t n = 0;
      for (Item item : s.Body())
        for (Item v : item.Operands()) {
          const std::uint8_t byte = static_cast<std::uint8_t>(SmallOf(v, s, 255));
          b.Bytes(&byte, 1);
          ++n;
        }
      std::memcpy(b.Buffer().data() + skinAt, &n, 4);
      // The bytes are written as given even when they do not divide into vertices. For the count
      // after the keyword the division rounds down: 24 numbers are 3 vertices, and so are 30.
      if (n % 8) Note(s, "SkinWeights holds " + std::to_string(n) + " numbers, not 8 a vertex");
      CheckCount(s, n / 8, "vertices");
    }
  } else {
    for (std::string_view k : {"Tangents", "SkinWeights", "LevelOfDetail", "Name"})
      if (const Item s = g.Find(k))
        Note(s, "a geoset of version 800 holds no " + std::string(k) + "; it is skipped");
  }
  const std::vector<Item> sets = All(g, "TVertices");
  b.Tag("UVAS");
  // The number of sets comes first, then each set as its own list with its own count.
  b.U32(static_cast<std::uint32_t>(sets.size()));
  for (Item set : sets) list("UVBS", set, 2, "texture coordinates");
  PutSized(w, b);
}

void Reader::Geoa(ByteWriter& w, Item g, const std::string& place) {
  Allow(g, "GeosetAnim", {"GeosetId", "Alpha", "Color", "DropShadow"});
  ByteWriter b;
  Fixed(b, g, place, "Alpha", {1});
  // Bit 1 is the drop shadow and bit 2 the use of the colour, so another writer's block with both
  // statements gives 3. A `flags` line replaces the result.
  std::uint32_t flags = g.Find("DropShadow") ? 1 : 0;
  // Another writer's text: the colour is used where one is given.
  if (!ours_ && g.Find("Color")) flags |= 2;
  b.U32(LineWordOr(place, "flags", flags));
  Fixed(b, g, place, "Color", {1, 1, 1}, true);
  b.I32(Int(g, "GeosetId", 0));
  TableTracks<GeosetAnimation>(b, g);
  PutSized(w, b);
}

void Reader::Bone(ByteWriter& w, Item b, const std::string& place) {
  AllowNode(b, {"GeosetId", "GeosetAnimId"});
  // The bone record has no size of its own: the node, which carries one, goes straight into the
  // output and the two ids follow it.
  PutNode(w, b, place, 0x100);
  // A word for none: `Multiple` geosets, `None` animation.
  for (const auto& [keyword, none] : {std::pair<std::string_view, std::string_view>{"GeosetId", "Multiple"},
                                      {"GeosetAnimId", "None"}}) {
    const Item s = b.Find(keyword);
    const Item v = s ? ValueOf(s) : Item();
    // The word for none and a missing statement both store the same 32 bits, -1. Any other word
    // that is not a number ends the read in WordOf.
    if (v && v.IsWord() && v.Text() == none)
      w.I32(-1);
    else
      w.U32(s ? WordOf(v, s) : 0xFFFFFFFFu);
  }
}

void Reader::Help(ByteWriter& w, Item b, const std::string& place) {
  AllowNode(b, {});
  // A helper is a node and nothing more, and adds no kind bit to the type.
  PutNode(w, b, place, 0);
}

void Reader::Lite(ByteWriter& w, Item l, const std::string& place) {
  AllowNode(l, {"Omnidirectional", "Directional", "Ambient", "AttenuationStart", "AttenuationEnd",
                "Color", "Intensity", "AmbColor", "AmbIntensity", "Visibility"});
  ByteWriter b;
  PutNode(b, l, place, 0x200);
  // Without any of the light type words the block is read as the first type in kLightTypeWords.
  b.U32(LineWordOr(place, "LightType",
                   static_cast<std::uint32_t>(Choice(l, kLightTypeWords, 0))));
  Fixed(b, l, place, "AttenuationStart", {0});
  Fixed(b, l, place, "AttenuationEnd", {0});
  Fixed(b, l, place, "Color", {1, 1, 1}, true);
  Fixed(b, l, place, "Intensity", {0});
  Fixed(b, l, place, "AmbColor", {1, 1, 1}, true);
  Fixed(b, l, place, "AmbIntensity", {0});
  if (version_ >= 1200) {
    // No statement of the text gives this value. It is 0 unless a bits line sets it, and is
    // written only from version 1200 on, where the record has the field.
    float shadow = 0;
    ApplyBits(place, "ShadowIntensity", &shadow, 1);
    b.F32(shadow);
  }
  TableTracks<Light>(b, l);
  PutSized(w, b);
}

void Reader::Atch(ByteWriter& w, Item a, const std::string& place) {
  AllowNode(a, {"AttachmentID", "Path", "Visibility"});
  ByteWriter b;
  PutNode(b, a, place, 0x800);
  CharsOf(b, a, place, "Path", kPathChars, kPathChars);
  b.U32(Word(a, "AttachmentID", 0));
  TableTracks<Attachment>(b, a);
  PutSized(w, b);
}

void Reader::Pivt(ByteWriter& w, Item block) {
  std::size_t count = 0;
  // Looked up once here, so that a long list without bits lines builds no key for each point. The
  // block stands once, so the place has no index.
  const bool bits = HasBits("PIVT", "PivotPoints");
  for (Item point : block.Body()) {
    float v[3];
    RealsOf(point, block, v, 3);
    // Three numbers a point: the second number of the fourth point has index 3 * 3 + 1 = 10.
    if (bits) ApplyBits("PIVT", "PivotPoints", v, 3, 3 * count);
    PutReals(w, v, 3);
    ++count;
  }
  CheckCount(block, count, "points");
}

void Reader::Pre2(ByteWriter& w, Item e, const std::string& place) {
  AllowNode(e, {"SortPrimsFarZ", "LineEmitter", "ModelSpace", "Unshaded", "Unfogged", "XYQuad",
                "Speed", "Variation", "Latitude", "Gravity", "Visibility", "Squirt", "LifeSpan",
                "EmissionRate", "Width", "Length", "Blend", "Additive", "Modulate", "Modulate2x",
                "AlphaKey", "Rows", "Columns", "TailLength", "Time", "SegmentColor", "Alpha",
                "ParticleScaling", "LifeSpanUVAnim", "DecayUVAnim", "TailUVAnim",
                "TailDecayUVAnim", "TextureID", "PriorityPlane", "ReplaceableId", "Head", "Tail",
                "Both"});
  ByteWriter b;
  // The words of this kind, such as those for sorting or shading, become bits of the node's type
  // and not a field of the emitter.
  PutNode(b, e, place, 0x1000, kPre2Words);
  for (const char* k : {"Speed", "Variation", "Latitude", "Gravity"}) Fixed(b, e, place, k, {0});
  PutRealsOf(b, e, place, "LifeSpan", 1);
  for (const char* k : {"EmissionRate", "Width", "Length"}) Fixed(b, e, place, k, {0});
  // The text names the mode by a bare word in the block. Without one the first entry of
  // kPre2FilterWords is taken, and a line can give a number that has no word.
  b.U32(LineWordOr(place, "FilterMode",
                   static_cast<std::uint32_t>(Choice(e, kPre2FilterWords, 0))));
  b.U32(Word(e, "Rows", 0));
  b.U32(Word(e, "Columns", 0));
  b.U32(LineWordOr(place, "HeadOrTail",
                   static_cast<std::uint32_t>(Choice(e, kHeadOrTailWords, 0))));
  PutRealsOf(b, e, place, "TailLength", 1);
  PutRealsOf(b, e, place, "Time", 1);
  // Three colours, each blue first; k counts the nine numbers.
  float colours[9] = {1, 1, 1, 1, 1, 1, 1, 1, 1};
  if (const Item s = e.Find("SegmentColor")) {
    std::size_t k = 0;
    for (Item c : s.Body()) {
      if (!Is(c, "Color")) {
        Note(c, "SegmentColor holds Color only; this is skipped");
        continue;
      }
      // Checked before the numbers are stored, as a fourth colour would go past the end of the
      // array. Together with the check after the loop this demands exactly three; a block without
      // SegmentColor gets all ones.
      if (k == 9) Fail(c, "expected three colours in SegmentColor");
      RealsOf(c, c, colours + k, 3);
      k += 3;
    }
    if (k != 9) Fail(s, "expected three colours in SegmentColor");
  }
  // Applied while the numbers are still in text order, since the lines count that way. The loop
  // below then swaps the first and third number of each colour and writes it.
  ApplyBits(place, "SegmentColor", colours, 9);
  for (std::size_t k = 0; k < 9; k += 3) {
    std::swap(colours[k], colours[k + 2]);
    PutReals(b, colours + k, 3);
  }
  std::uint8_t alpha[3] = {255, 255, 255};
  if (const Item s = e.Find("Alpha")) {
    std::size_t k = 0;
    for (Item v : s.Operands()) {
      if (k == 3) Fail(v, "expected three alphas");
      alpha[k++] = static_cast<std::uint8_t>(SmallOf(v, s, 255));
    }
    if (k != 3) Fail(s, "expected three alphas");
  }
  b.Bytes(alpha, 3);
  PutRealsOf(b, e, place, "ParticleScaling", 3);
  for (const char* k : {"LifeSpanUVAnim", "DecayUVAnim", "TailUVAnim", "TailDecayUVAnim"}) {
    // Three words for each of the four statements, 12 bytes each, written as zeros when the
    // statement is missing. A statement that is present must have exactly three.
    std::uint32_t v[3] = {0, 0, 0};
    if (const Item s = e.Find(k)) {
      std::size_t n = 0;
      for (Item x : s.Operands()) {
        if (n == 3) Fail(x, std::string("expected three numbers for ") + k);
        v[n++] = WordOf(x, s);
      }
      if (n != 3) Fail(s, std::string("expected three numbers for ") + k);
    }
    b.Bytes(v, 12);
  }
  b.I32(Int(e, "TextureID", 0));
  b.U32(LineWordOr(place, "Squirt", e.Find("Squirt") ? 1 : 0));
  b.I32(Int(e, "PriorityPlane", 0));
  b.U32(Word(e, "ReplaceableId", 0));
  TableTracks<ParticleEmitter2>(b, e);
  PutSized(w, b);
}

void Reader::Evts(ByteWriter& w, Item e, const std::string& place) {
  AllowNode(e, {"EventTrack"});
  PutNode(w, e, place, 0x400);
  const Item track = e.Find("EventTrack");
  // Written even without an EventTrack, then with a count of 0. Like a bone, the record has no
  // size around node and track.
  w.Tag("KEVT");
  std::vector<std::uint32_t> frames;
  std::uint32_t global = 0xFFFFFFFFu;
  if (track)
    for (Item item : track.Body()) {
      if (Is(item, "GlobalSeqId")) {
        global = WordOf(ValueOf(item), item);
        continue;
      }
      // A frame may stand bare or in a brace list; the operands of either are added in text order.
      for (Item v : item.Operands()) frames.push_back(WordOf(v, track));
    }
  if (track) CheckCount(track, frames.size(), "frames");
  w.U32(static_cast<std::uint32_t>(frames.size()));
  w.U32(LineWordOr(place, "GlobalSeqId", global));
  w.Bytes(frames.data(), 4 * frames.size());
}

void Reader::Cams(ByteWriter& w, Item c, const std::string& place) {
  Allow(c, "Camera",
        {"FieldOfView", "FarClip", "NearClip", "Position", "Translation", "Rotation", "Target"});
  ByteWriter b;
  // A camera is not a node: it has no ObjectId, parent or type, and so the plain Allow and its own
  // name field are used.
  Chars(b, place, "Camera", c.Values().First(), 80, kNameChars);
  PutRealsOf(b, c, place, "Position", 3);
  PutRealsOf(b, c, place, "FieldOfView", 1);
  PutRealsOf(b, c, place, "FarClip", 1);
  PutRealsOf(b, c, place, "NearClip", 1);
  const Item target = c.Find("Target");
  if (target) {
    Allow(target, "Target", {"Position", "Translation"});
    // The camera and its target both have a Position. The longer place, such as CAMS[0].Target,
    // keeps their bits lines apart.
    PutRealsOf(b, target, place + ".Target", "Position", 3);
  } else {
    const float zero[3] = {};
    PutReals(b, zero, 3);
  }
  TableTracks<Camera>(b, [&](const auto& entry) -> Item {
    // Camera and target use the same keyword, Translation, for different tracks, so the tag
    // decides which of the two blocks is searched. Without a Target its track is left out, and its
    // position above is zeros.
    if (std::string_view(entry.tag) == "KTTR") return target ? TrackIn(target, "Translation") : Item();
    return TrackIn(c, entry.mdl);
  });
  PutSized(w, b);
}

void Reader::Clid(ByteWriter& w, Item s, const std::string& place) {
  AllowNode(s, {"Box", "Plane", "Sphere", "Cylinder", "Vertices", "BoundsRadius"});
  PutNode(w, s, place, 0x2000);
  const std::int32_t type = Choice(s, kShapeWords, -1);
  if (type < 0) Note(s, "a collision shape names no Box, Plane, Sphere or Cylinder; it is a box");
  const std::uint32_t shape = type < 0 ? 0 : static_cast<std::uint32_t>(type);
  w.U32(shape);
  // Shape 2 is stored with one point and the others with two; shapes 2 and 3 have a radius after
  // the points. A wrong shape number would therefore change the length of the record, which has no
  // size of its own.
  const std::size_t points = shape == 2 ? 1 : 2;
  float v[6] = {};
  std::size_t n = 0;
  const Item vertices = s.Find("Vertices");
  if (vertices)
    for (Item point : vertices.Body()) {
      // Checked before the point is read, which keeps the writes within the six numbers of v.
      // Points that are missing stay 0, as v starts zeroed.
      if (n == points) {
        Note(point, "a collision shape of this kind has " + std::to_string(points) +
                        (points == 1 ? " point" : " points") + "; the others are skipped");
        break;
      }
      RealsOf(point, vertices, v + 3 * n, 3);
      ++n;
    }
  if (n < points)
    Note(vertices ? vertices : s, "a collision shape with fewer points than its kind has; the "
                                  "others are 0");
  ApplyBits(place, "Vertices", v, 3 * points);
  PutReals(w, v, 3 * points);
  if (shape == 2 || shape == 3) PutRealsOf(w, s, place, "BoundsRadius", 1);
}

void Reader::Txan(ByteWriter& w, Item block) {
  const std::vector<Item> anims = All(block, "TVertexAnim");
  Allow(block, "TextureAnims", {"TVertexAnim"});
  CheckCount(block, anims.size(), "animations");
  for (Item a : anims) {
    Allow(a, "TVertexAnim", {"Translation", "Rotation", "Scaling"});
    ByteWriter b;
    // A record consists of its tracks alone, so an animation without any is just the size 4.
    TableTracks<TextureAnimation>(b, a);
    PutSized(w, b);
  }
}

void Reader::Prem(ByteWriter& w, Item e, const std::string& place) {
  AllowNode(e, {"EmitterUsesMDL", "EmitterUsesTGA", "EmissionRate", "Gravity", "Longitude",
                "Latitude", "Visibility", "Particle"});
  ByteWriter b;
  PutNode(b, e, place, 0x1000, kPremWords);
  for (const char* k : {"EmissionRate", "Gravity", "Longitude", "Latitude"})
    Fixed(b, e, place, k, {0});
  const Item particle = e.Find("Particle");
  if (particle) Allow(particle, "Particle", {"LifeSpan", "InitVelocity", "Path"});
  // Without a Particle block its statements are looked for in the emitter itself. The two tracks
  // picked out by tag below are searched in the same block, so fixed value and track come from one
  // place.
  const Item p = particle ? particle : e;
  CharsOf(b, p, place, "Path", kPathChars, kPathChars);
  Fixed(b, p, place, "LifeSpan", {0});
  Fixed(b, p, place, "InitVelocity", {0});
  TableTracks<ParticleEmitter>(b, [&](const auto& entry) -> Item {
    const std::string_view tag = entry.tag;
    if (tag == "KPEL" || tag == "KPES") return TrackIn(p, entry.mdl);
    return TrackIn(e, entry.mdl);
  });
  PutSized(w, b);
}

void Reader::Ribb(ByteWriter& w, Item e, const std::string& place) {
  AllowNode(e, {"HeightAbove", "HeightBelow", "Alpha", "Color", "TextureSlot", "Visibility",
                "EmissionRate", "LifeSpan", "Gravity", "Rows", "Columns", "MaterialID"});
  ByteWriter b;
  PutNode(b, e, place, 0x4000);
  Fixed(b, e, place, "HeightAbove", {0});
  Fixed(b, e, place, "HeightBelow", {0});
  Fixed(b, e, place, "Alpha", {0});
  Fixed(b, e, place, "Color", {1, 1, 1}, true);
  PutRealsOf(b, e, place, "LifeSpan", 1);
  const Item slot = e.Find("TextureSlot");
  // An animated slot writes 0 here, and its track follows through TableTracks.
  b.U32(slot && IsFixed(slot) ? WordOf(ValueOf(slot), slot) : 0);
  b.U32(Word(e, "EmissionRate", 0));
  b.U32(Word(e, "Rows", 0));
  b.U32(Word(e, "Columns", 0));
  b.I32(Int(e, "MaterialID", 0));
  PutRealsOf(b, e, place, "Gravity", 1);
  TableTracks<RibbonEmitter>(b, e);
  PutSized(w, b);
}

void Reader::Corn(ByteWriter& w, Item e, const std::string& place) {
  AllowNode(e, {"Unshaded", "SortPrimsFarZ", "Unfogged", "LifeSpan", "EmissionRate", "Speed",
                "Color", "Alpha", "ReplaceableId", "Path", "AnimVisibilityGuide", "Visibility"});
  ByteWriter b;
  PutNode(b, e, place, 0x1000, kCornWords);
  Fixed(b, e, place, "LifeSpan", {0});
  Fixed(b, e, place, "EmissionRate", {0});
  Fixed(b, e, place, "Speed", {0});
  // Stored in the order of the text, unlike the ribbon's colour, which is reversed.
  Fixed(b, e, place, "Color", {1, 1, 1});
  Fixed(b, e, place, "Alpha", {1});
  b.U32(Word(e, "ReplaceableId", 0));
  CharsOf(b, e, place, "Path", kPathChars, kPathChars);
  CharsOf(b, e, place, "AnimVisibilityGuide", kPathChars, kPathChars);
  TableTracks<PopcornEmitter>(b, e);
  PutSized(w, b);
}

void Reader::Fafx(ByteWriter& w, Item f) {
  Allow(f, "FaceFX", {"Path"});
  // Each block gives 80 + 260 = 340 bytes with no size in front. The place is the bare tag,
  // without an index.
  Chars(w, "FAFX", "FaceFX", f.Values().First(), kNameChars, kNameChars);
  CharsOf(w, f, "FAFX", "Path", kPathChars, kPathChars);
}

void Reader::Bpos(ByteWriter& w, Item block) {
  Allow(block, "BindPose", {"Matrices"});
  const Item matrices = block.Find("Matrices");
  // The place of the count, filled in at the end when the matrices have been counted. Without
  // Matrices it stays 0. Each matrix is twelve reals, 48 bytes.
  const std::size_t countAt = w.Size();
  w.U32(0);
  std::uint32_t n = 0;
  if (matrices) {
    for (Item m : matrices.Body()) {
      float v[12];
      RealsOf(m, matrices, v, 12);
      PutReals(w, v, 12);
      ++n;
    }
    CheckCount(matrices, n, "matrices");
  }
  std::memcpy(w.Buffer().data() + countAt, &n, 4);
}

// ---- The whole file -----------------------------------------------------------

// The top-level blocks, by kind.
enum Top : int {
  kVersionBlock,
  kModelBlock,
  kSequencesBlock,
  kGlobalSequencesBlock,
  kTexturesBlock,
  kMaterialsBlock,
  kTextureAnimsBlock,
  kGeosetBlock,
  kGeosetAnimBlock,
  kBoneBlock,
  kLightBlock,
  kHelperBlock,
  kAttachmentBlock,
  kPivotPointsBlock,
  kParticleEmitterBlock,
  kParticleEmitter2Block,
  kRibbonEmitterBlock,
  kEventObjectBlock,
  kCameraBlock,
  kCollisionShapeBlock,
  kFaceFXBlock,
  kBindPoseBlock,
  kPopcornBlock,
  kBlockKinds
};
// In the order of Top: Run takes the index of a matching word as the kind of block. A new kind
// needs its enumerator and its word at the same position.
constexpr std::string_view kTopWords[kBlockKinds] = {
    "Version",       "Model",         "Sequences",        "GlobalSequences",
    "Textures",      "Materials",     "TextureAnims",     "Geoset",
    "GeosetAnim",    "Bone",          "Light",            "Helper",
    "Attachment",    "PivotPoints",   "ParticleEmitter",  "ParticleEmitter2",
    "RibbonEmitter", "EventObject",   "Camera",           "CollisionShape",
    "FaceFX",        "BindPose",      "ParticleEmitterPopcorn"};
// Blocks that stand once for their whole chunk.
constexpr bool Single(int top) {
  // A second block of these kinds is skipped with a finding, as only the first is passed to its
  // method. The other kinds may repeat, each block giving a record.
  return top == kVersionBlock || top == kModelBlock || top == kSequencesBlock || top == kGlobalSequencesBlock ||
         top == kTexturesBlock || top == kMaterialsBlock || top == kTextureAnimsBlock || top == kPivotPointsBlock ||
         top == kBindPoseBlock;
}

void Reader::Run(ByteWriter& file) {
  std::array<std::vector<Item>, kBlockKinds> blocks;
  for (Item item : tree_.Top()) {
    // A bare value at the top ends the read, while a block with an unknown keyword is only noted
    // and skipped.
    if (!item.IsStatement()) Fail(item, "expected a block such as Version, Model or Geoset");
    int top = -1;
    for (int k = 0; k < kBlockKinds; ++k)
      if (item.Text() == kTopWords[k]) top = k;
    if (top < 0) {
      Note(item, "a block " + Quoted(item.Text()) + " is not one this program knows; it is skipped");
      continue;
    }
    if (Single(top) && !blocks[top].empty()) {
      Note(item, "a second " + std::string(item.Text()) + " block; it is skipped");
      continue;
    }
    blocks[top].push_back(item);
  }
  // Must come before the chunks are built, as the methods consult these tables for nearly every
  // field, and before the side chunks, which depend on ours_ and strays_.
  ReadOwnLines();
  if (blocks[kVersionBlock].empty()) {
    // With no top-level item at all there is nothing to attach the finding to, and the version is
    // 800 without one.
    if (!tree_.Top().empty())
      Note(tree_.Top().First(), "the text has no Version block: it is read as version 800");
  } else {
    const Item v = blocks[kVersionBlock][0];
    Allow(v, "Version", {"FormatVersion"});
    const Item format = v.Find("FormatVersion");
    if (!format) Fail(v, "expected FormatVersion in Version");
    version_ = static_cast<std::int32_t>(WordOf(ValueOf(format), format));
  }

  // The recognised chunks, each from its blocks or its lines.
  std::array<Bytes, kChunkKinds> chunks;
  std::array<bool, kChunkKinds> present{};
  // Lets a chunk be written although the text has no block for it, as when only a line with its
  // bytes or its size tells that it was there.
  auto has = [&](const char* tag) {
    return Line(std::string(tag) + " bytes") || Line(std::string(tag) + " size");
  };
  auto single = [&](int kind, int top, auto read) {
    if (blocks[top].empty() && !has(kTags[kind])) return;
    ByteWriter w;
    // Without a block the writer stays empty, and Chunk then works from the lines alone.
    if (!blocks[top].empty()) (this->*read)(w, blocks[top][0]);
    chunks[kind] = Chunk(kTags[kind], w);
    present[kind] = true;
  };
  auto each = [&](int kind, int top, auto read) {
    if (blocks[top].empty() && !has(kTags[kind])) return;
    ByteWriter w;
    EachRecord(w, kTags[kind], blocks[top],
               [&](Item b, const std::string& place) { (this->*read)(w, b, place); });
    chunks[kind] = Chunk(kTags[kind], w);
    present[kind] = true;
  };
  // The results are stored by kind, so the order of these calls does not affect the file, only the
  // order of the findings. All of them must come before the side chunks, because after() looks at
  // `present`.
  single(kModl, kModelBlock, &Reader::Modl);
  single(kSeqs, kSequencesBlock, &Reader::Seqs);
  single(kGlbs, kGlobalSequencesBlock, &Reader::Glbs);
  single(kMtls, kMaterialsBlock, &Reader::Mtls);
  single(kTexs, kTexturesBlock, &Reader::Texs);
  each(kGeos, kGeosetBlock, &Reader::Geoset);
  each(kGeoa, kGeosetAnimBlock, &Reader::Geoa);
  each(kBone, kBoneBlock, &Reader::Bone);
  each(kLite, kLightBlock, &Reader::Lite);
  each(kHelp, kHelperBlock, &Reader::Help);
  each(kAtch, kAttachmentBlock, &Reader::Atch);
  single(kPivt, kPivotPointsBlock, &Reader::Pivt);
  each(kPre2, kParticleEmitter2Block, &Reader::Pre2);
  each(kCams, kCameraBlock, &Reader::Cams);
  each(kEvts, kEventObjectBlock, &Reader::Evts);
  each(kClid, kCollisionShapeBlock, &Reader::Clid);

  // The chunks the model keeps among its strays. Our own text carries them
  // in its stray lines, and their blocks are for other readers; another
  // writer's text has only the blocks. Each goes after the chunk it
  // follows in MDX files (or the last one before it that the text has).
  auto carried = [&](const char* tag) {
    // The header line alone settles it for every tag, so the blocks of our own text are not turned
    // into a second copy. For other texts a stray line counts when its bytes begin with the tag.
    if (ours_) return true;
    for (const StrayLine& s : strays_)
      if (s.bytes.size() >= 4 && std::memcmp(s.bytes.data(), tag, 4) == 0) return true;
    return false;
  };
  auto after = [&](int kind) {
    // Walks back in saving order to a chunk that is present. For a block that follows PIVT in a
    // text with only MODL and GEOS this gives GEOS; with no chunk at all the stray goes right
    // behind the header.
    for (int k = kind; k >= 0; --k)
      if (present[k]) return k;
    return static_cast<int>(Model::Stray::kNone);
  };
  auto side = [&](const char* tag, int top, int follows, auto read) {
    if (blocks[top].empty() || carried(tag)) return;
    ByteWriter w;
    read(w);
    // `before` keeps its default, kNone, so the chunk is placed by `after` alone.
    StrayLine s;
    s.after = after(follows);
    s.bytes = Chunk(tag, w);
    strays_.push_back(std::move(s));
  };
  side("TXAN", kTextureAnimsBlock, kTexs, [&](ByteWriter& w) { Txan(w, blocks[kTextureAnimsBlock][0]); });
  side("PREM", kParticleEmitterBlock, kPivt, [&](ByteWriter& w) {
    EachRecord(w, "PREM", blocks[kParticleEmitterBlock],
               [&](Item b, const std::string& place) { Prem(w, b, place); });
  });
  side("RIBB", kRibbonEmitterBlock, kPre2, [&](ByteWriter& w) {
    EachRecord(w, "RIBB", blocks[kRibbonEmitterBlock],
               [&](Item b, const std::string& place) { Ribb(w, b, place); });
  });
  // This, FAFX and BPOS all follow CLID. Strays behind the same chunk are written in the order
  // they were added, so the order of these three calls is their order in the file.
  side("CORN", kPopcornBlock, kClid, [&](ByteWriter& w) {
    EachRecord(w, "CORN", blocks[kPopcornBlock],
               [&](Item b, const std::string& place) { Corn(w, b, place); });
  });
  side("FAFX", kFaceFXBlock, kClid, [&](ByteWriter& w) {
    for (Item f : blocks[kFaceFXBlock]) Fafx(w, f);
  });
  side("BPOS", kBindPoseBlock, kClid, [&](ByteWriter& w) { Bpos(w, blocks[kBindPoseBlock][0]); });

  // The file: the header, then the chunks and strays in the order a save
  // writes them.
  file.Bytes(signature_.data(), 8);
  file.U32(modelSize_);
  file.I32(version_);
  auto straysAfter = [&](int kind) {
    for (const StrayLine& s : strays_)
      if (s.before == Model::Stray::kNone && s.after == kind) file.Kept(s.bytes);
  };
  // Those with kNone on both sides belong between the header and the first chunk.
  straysAfter(Model::Stray::kNone);
  for (int kind = 0; kind < kChunkKinds; ++kind) {
    if (!present[kind]) continue;
    // Strays tied to a following chunk come directly ahead of it, after those that follow the
    // chunk before.
    for (const StrayLine& s : strays_)
      if (s.before == kind) file.Kept(s.bytes);
    file.Kept(chunks[kind]);
    straysAfter(kind);
  }
  straysAfter(Model::Stray::kEnd);
}

}  // namespace

}  // namespace quarvel::mdl

namespace quarvel::mdl {

bool MdlToMdx(std::string_view text, std::vector<std::uint8_t>& mdx,
              std::vector<Finding>& findings, std::string& error, std::size_t* unkept) {
  // The outputs are reset first, so a failed parse leaves no bytes or findings from an earlier
  // call.
  mdx.clear();
  findings.clear();
  if (unkept) *unkept = 0;
  Tree tree;
  if (!Parse(text, tree, error)) return false;
  try {
    ByteWriter file;
    Reader reader(tree, findings);
    reader.Run(file);
    mdx = std::move(file.Buffer());
    if (unkept) *unkept = reader.Unkept();
  } catch (const TextError& e) {
    error = e.message;
    // A failed read gives only its error. The findings gathered up to that point are dropped, and
    // mdx is still empty because it is assigned after Run has finished.
    findings.clear();
    return false;
  }
  return true;
}

// The mark some text editors put at the start of a UTF-8 file.
std::size_t ByteOrderMark(const std::uint8_t* data, std::size_t size) {
  return size >= 3 && data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF ? 3 : 0;
}

bool IsMdlText(const std::uint8_t* data, std::size_t size) {
  // Tested first because the signature begins with a letter and would pass the check below as a
  // keyword.
  if (size >= 4 && std::memcmp(data, "MDLX", 4) == 0) return false;
  std::size_t at = ByteOrderMark(data, size);
  while (at < size) {
    const char c = static_cast<char>(data[at]);
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      ++at;
    } else if (c == '/' && at + 1 < size && data[at + 1] == '/') {
      while (at < size && data[at] != '\n') ++at;
    } else {
      // The first byte after blanks and comments decides, and a text has to open with a keyword.
      // Data that is empty or holds only blanks and comments gives false and goes to the binary
      // loader.
      return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    }
  }
  return false;
}

bool LoadModelFile(Model& model, const std::uint8_t* data, std::size_t size, TreeView* tree,
                   std::string& error) {
  // The only way to return false is a text that cannot be converted, and the model has not been
  // touched by then. For binary data the result is true whatever Load makes of it.
  if (!IsMdlText(data, size)) {
    model.Load(data, size, tree);
    return true;
  }
  std::vector<std::uint8_t> mdx;
  std::vector<Finding> findings;
  // The mark has to be cut off here, since the lexer takes a byte of 0x80 or above outside a
  // string as an error. Columns in the first line therefore count from after the mark.
  const std::size_t mark = ByteOrderMark(data, size);
  const std::string_view text(reinterpret_cast<const char*>(data) + mark, size - mark);
  std::size_t unkept = 0;
  if (!MdlToMdx(text, mdx, findings, error, &unkept)) return false;
  model.Load(mdx.data(), mdx.size(), tree);
  model.AddTextFindings(std::move(findings), unkept);
  return true;
}

}  // namespace quarvel::mdl
