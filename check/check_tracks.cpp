// Every track of every record: key order, keys sharing a frame, keys no
// sequence plays, global sequence ids, interpolation kinds, and sequences
// whose keys do not begin at their start. One finding per track and kind of
// fault, with the count and the first key or sequence concerned.
#include <algorithm>
#include <span>
#include <string>
#include <vector>

#include "check_parts.h"
#include "model.h"

namespace quarvel::check_detail {

namespace {

// Checks the animation tracks of a model's records for keys that are out of order, share a frame,
// never play or leave the start of a sequence without a key, and for bad global sequence ids and
// interpolation. One checker object prepares the frame ranges of the sequences once, then takes
// the records one after another. For each record it visits the tracks present, derives from what a
// track animates which rules apply, and runs the same series of tests on it. Findings are thus
// listed in the order in which the records are walked.
enum class TrackKind : std::uint8_t {
  kValues,
  kVisibility,  // on or off: never meant to interpolate
  kEvents,      // moments: no interpolation, no value to begin a sequence with
};

// Its one caller has already ruled out 0 and values outside 0 to 3, so the default is not reached
// from there.
const char* InterpolationName(std::int32_t lineType) {
  switch (lineType) {
    case 1:
      return "linear";
    case 2:
      return "Hermite";
    case 3:
      return "Bezier";
    default:
      return "none";
  }
}

// Keeps references to the model and the finding list, so both must outlive it. The sequence tables
// are built in the constructor and stay as they are, while times_ is refilled for each track, so
// one object cannot check two tracks at the same time.
class TrackCheck {
 public:
  TrackCheck(const Model& model, FindingList& out) : model_(model), out_(out) {
    const auto& sequences = model.seqs.sequences;
    for (std::size_t i = 0; i < sequences.size(); ++i) {
      const Sequence& s = sequences[i];
      // A sequence that ends before it starts plays no frames and would break the merging below.
      // One that starts and ends on the same frame adds a span but is not playable: a key inside
      // it is at its start already.
      if (s.end < s.start) continue;
      spans_.emplace_back(s.start, s.end);
      if (s.end > s.start) playable_.push_back(i);
    }
    // Check cuts this list with a binary search on the start frame, so it has to be in that order.
    // The stable sort keeps sequences with equal starts in model order.
    std::stable_sort(playable_.begin(), playable_.end(), [&](std::size_t a, std::size_t b) {
      return sequences[a].start < sequences[b].start;
    });
    // The frames some sequence plays, as disjoint spans in frame order.
    std::sort(spans_.begin(), spans_.end());
    // Merges in place. Spans 0-100, 50-200 and 300-400 become 0-200 and 300-400. The write
    // position never passes the span being read, so no span is lost before it is seen.
    std::size_t kept = 0;
    for (const auto& span : spans_) {
      // Both ends are inclusive, so spans that share just one frame merge. Neighbours such as
      // 0-100 and 101-200 stay apart, which does no harm to the lookup.
      if (kept > 0 && span.first <= spans_[kept - 1].second) {
        spans_[kept - 1].second = std::max(spans_[kept - 1].second, span.second);
      } else {
        spans_[kept++] = span;
      }
    }
    // Drops the leftovers behind the merged spans; they would upset the order the lookup needs.
    spans_.resize(kept);
  }

  // Each kind of fault adds at most one finding per track. The global sequence id and the
  // interpolation are judged even for a track without keys; the later tests need at least one key.
  template <std::size_t kWidth, bool kInterpolated>
  void Check(const KeyedTrack<kWidth, kInterpolated>& track, const Where& record,
             std::string_view tag, TrackKind kind = TrackKind::kValues) {
    const Where where{record.place + " " + std::string(tag), record.chunk,
                      record.at.Block(tag.data())};
    const auto& globals = model_.glbs.globals;
    const std::int32_t id = track.globalSeqId;
    // True only for an id that exists. After a bad id is reported, the keys are judged against the
    // ordinary sequences, and globals is never indexed with it.
    const bool global = id >= 0 && static_cast<std::size_t>(id) < globals.size();
    if (id != -1 && !global)
      out_.Add(CheckLevel::kError, where,
               "Its global sequence id " + std::to_string(id) +
                   " names no global sequence (the model has " +
                   Count(globals.size(), "global sequence", "global sequences") +
                   "; -1 is none): the game may crash on it.");
    if constexpr (kInterpolated) {
      // The visibility test hangs on the else, so a value outside 0 to 3 gets one finding and not
      // two.
      if (track.lineType < 0 || track.lineType > 3)
        out_.Add(CheckLevel::kError, where,
                 "Its interpolation " + std::to_string(track.lineType) +
                     " is none of the game's 0 to 3 (none, linear, Hermite, Bezier): the game "
                     "reads its keys in no defined way.");
      else if (kind == TrackKind::kVisibility && track.lineType != 0)
        out_.Add(CheckLevel::kWarning, where,
                 std::string("It interpolates visibility (") + InterpolationName(track.lineType) +
                     "): the game shows a thing or hides it, so visibility keys are not meant "
                     "to interpolate (none).");
    }
    const auto& keys = track.keys;
    // Beyond this point times_.front() and times_.back() are used, which need a key.
    if (keys.empty()) return;

    // Counts the places where time steps back. Frames 0, 50, 30, 40, 10 give 2, and the first is
    // reported as frame 30 after frame 50.
    std::size_t descents = 0, firstDescent = 0;
    for (std::size_t k = 1; k < keys.size(); ++k)
      if (keys[k].time < keys[k - 1].time && descents++ == 0) firstDescent = k;
    if (descents)
      out_.Add(CheckLevel::kError, where,
               "Its keys are out of frame order in " + Count(descents, "place", "places") + " (" +
                   std::string(TheFirst(descents)) + "frame " +
                   std::to_string(keys[firstDescent].time) + " after frame " +
                   std::to_string(keys[firstDescent - 1].time) +
                   "): the game looks keys up in order and plays these wrong.");

    // A copy of the frames that is put in order, so the searches below work even when the keys
    // themselves are not. The sort is skipped when no descent was found.
    times_.clear();
    for (const auto& key : keys) times_.push_back(key.time);
    if (descents) std::sort(times_.begin(), times_.end());

    // Counts keys beyond the first on each frame: 10, 10, 10, 20, 20 gives 3, with 10 as the first
    // shared frame.
    std::size_t shared = 0;
    std::int32_t firstShared = 0;
    for (std::size_t k = 1; k < times_.size(); ++k)
      if (times_[k] == times_[k - 1] && shared++ == 0) firstShared = times_[k];
    if (shared)
      out_.Add(CheckLevel::kWarning, where,
               Count(shared, "key shares its frame", "keys share their frame") + " with another (" +
                   (shared == 1 ? "" : "the first ") + "at frame " + std::to_string(firstShared) +
                   "): the game shows only one of them.");

    std::size_t outside = 0;
    std::int32_t firstOutside = 0;
    auto out = [&](std::int32_t t) {
      if (outside++ == 0) firstOutside = t;
    };
    // The last frame of a global sequence counts as played: with a duration of 100, a key at 100
    // is inside and one at 101 is not.
    if (global) {
      // A global sequence of no length holds its frame 0.
      const std::int32_t duration = std::max(globals[static_cast<std::size_t>(id)], 0);
      for (std::int32_t t : times_)
        if (t < 0 || t > duration) out(t);
    } else {
      // The spans are disjoint and in order, so their ends are in order too.
      for (std::int32_t t : times_) {
        // Finds the first span that ends at or after the key, the only one that could hold it.
        // With spans 0-200 and 300-400, frame 250 finds 300-400 and lies before it, so it is
        // outside; frame 401 finds none. In a model without sequences every key is outside.
        const auto span = std::lower_bound(spans_.begin(), spans_.end(), t,
                                           [](const std::pair<std::int32_t, std::int32_t>& sp,
                                              std::int32_t f) { return sp.second < f; });
        if (span == spans_.end() || t < span->first) out(t);
      }
    }
    if (outside)
      out_.Add(CheckLevel::kUnused, where,
               std::to_string(outside) + " of its " + Count(keys.size(), "key", "keys") +
                   (outside == 1 ? " lies " : " lie ") +
                   (global ? "outside frames 0 to " +
                                 std::to_string(globals[static_cast<std::size_t>(id)]) +
                                 " of its global sequence"
                           : std::string("outside every sequence")) +
                   " (" + std::string(outside == 1 ? "" : "the first ") + "at frame " +
                   std::to_string(firstOutside) +
                   "): " + (outside == 1 ? "it never plays." : "they never play."));

    if (kind == TrackKind::kEvents) return;
    // Before its first key in a sequence the view (and the pose, and every
    // export of it) holds that key, while the game may take those frames
    // from keys outside the sequence: only a key at the start makes them
    // begin alike.
    auto keysWithoutStart = [&](std::int32_t start, std::int32_t end) {
      // Looks at the first key at or after the start. With keys at 10 and 40, a sequence 0-30
      // finds 10 and is told; 10-30 has its key at the start, and 50-60 has no key at all, so
      // neither is.
      const auto it = std::lower_bound(times_.begin(), times_.end(), start);
      return it != times_.end() && *it <= end && *it != start;
    };
    if (global) {
      const std::int32_t duration = globals[static_cast<std::size_t>(id)];
      // A duration of 0 leaves only frame 0, where no key can come after the start.
      if (duration > 0 && keysWithoutStart(0, duration))
        out_.Add(CheckLevel::kWarning, where,
                 "It has keys in its global sequence but none at its start (frame 0): the view "
                 "holds its first key until then, while the game may begin each round from "
                 "another value; add a key at frame 0.");
      // A track on a global sequence is not tested against the ordinary sequences.
      return;
    }
    // Only sequences that begin by the last key can hold one.
    std::size_t missing = 0, firstMissing = 0;
    const auto& sequences = model_.seqs.sequences;
    // The end of the sequences that start no later than the last key; a sequence that starts
    // exactly on that key is still included.
    const auto last =
        std::upper_bound(playable_.begin(), playable_.end(), times_.back(),
                         [&](std::int32_t t, std::size_t i) { return t < sequences[i].start; });
    for (auto it = playable_.begin(); it != last; ++it) {
      const Sequence& s = sequences[*it];
      // The comparison with the first key is a cheap way to skip sequences that end before it. The
      // count goes up only when both tests hold, and the first one named is the earliest by start
      // frame, not by position in the model.
      if (s.end >= times_.front() && keysWithoutStart(s.start, s.end) && missing++ == 0)
        firstMissing = *it;
    }
    if (missing) {
      const Sequence& s = model_.seqs.sequences[firstMissing];
      out_.Add(CheckLevel::kWarning, where,
               "It has keys in " + Count(missing, "sequence", "sequences") + " but none at " +
                   (missing == 1 ? "its" : "their") + " start (" + std::string(TheFirst(missing)) +
                   NamedPlace("SEQS", firstMissing, s.name) + " at frame " +
                   std::to_string(s.start) +
                   "): the view holds its first key until then, while the game may take "
                   "those frames from keys outside the sequence; add a key at the start.");
    }
  }

  // Every track the record holds, by its table.
  template <typename Record>
  void CheckAll(const Record& record, const Where& where) {
    // The lambda is generic because the tracks of one record can differ in key width and in
    // whether they interpolate.
    ForEachPresentTrack(record, [&](const auto& entry, const auto& track) {
      Check(track, where, entry.tag, KindOf(entry.animates));
    });
  }

 private:
  // What is neither visibility nor events gets the full set of tests for values.
  static TrackKind KindOf(Animates animates) {
    switch (animates) {
      case Animates::kVisibility:
        return TrackKind::kVisibility;
      case Animates::kEvents:
        return TrackKind::kEvents;
      default:
        return TrackKind::kValues;
    }
  }

  const Model& model_;
  FindingList& out_;
  // Inclusive first and last frames; after the constructor they are disjoint and in ascending
  // order.
  std::vector<std::pair<std::int32_t, std::int32_t>> spans_;
  std::vector<std::size_t> playable_;  // sequences of at least two frames, by start
  std::vector<std::int32_t> times_;    // the keys' frames of the track at hand, in order
};

// Only for records with a single node member, whose name goes into the place. Attachments and
// cameras keep their names elsewhere, so their places are built in the loops.
template <typename Record>
Where NodeRecordWhere(std::string_view tag, std::size_t i, const Record& r) {
  return {NamedPlace(tag, i, r.node.name), tag, Locator::Chunk(tag).Record(i)};
}

}  // namespace

// One checker serves all records, so the sequences are sorted and merged once. The order of the
// loops is the order of the findings.
void CheckTracks(const Model& model, const NodeTable& nodes, FindingList& out) {
  TrackCheck check(model, out);

  for (std::size_t m = 0; m < model.mtls.materials.size(); ++m) {
    const Material& material = model.mtls.materials[m];
    for (std::size_t l = 0; l < material.layers.size(); ++l) {
      const Layer& layer = material.layers[l];
      const Where where{RecordPlace("MTLS", m) + " layer " + std::to_string(l), "MTLS",
                        Locator::Chunk("MTLS").Record(m).Part(l)};
      // The texture entries of a layer are told under their slot number but share the layer's
      // locator, and they come before the layer's own tracks.
      for (const LayerTexture& t : layer.textures)
        check.CheckAll(t, {where.place + " texture " + std::to_string(t.slot), "MTLS", where.at});
      check.CheckAll(layer, where);
    }
  }

  for (std::size_t a = 0; a < model.txan.animations.size(); ++a)
    check.CheckAll(model.txan.animations[a],
                   {RecordPlace("TXAN", a), "TXAN", Locator::Chunk("TXAN").Record(a)});

  // The tree shows a geoset animation's first track by position, under the
  // tag it has.
  for (std::size_t a = 0; a < model.geoa.animations.size(); ++a)
    check.CheckAll(model.geoa.animations[a],
                   {RecordPlace("GEOA", a), "GEOA", Locator::Chunk("GEOA").Record(a)});

  // These are the tracks of the nodes themselves. The loops that follow pass the records around
  // them, such as lights and emitters.
  for (std::size_t i = 0; i < nodes.refs.size(); ++i)
    check.CheckAll(*nodes.refs[i].node, nodes.At(i));

  for (std::size_t i = 0; i < model.lite.lights.size(); ++i)
    check.CheckAll(model.lite.lights[i], NodeRecordWhere("LITE", i, model.lite.lights[i]));

  for (std::size_t i = 0; i < model.atch.attachments.size(); ++i) {
    const Attachment& a = model.atch.attachments[i];
    Where where{RecordPlace("ATCH", i), "ATCH", Locator::Chunk("ATCH").Record(i)};
    // The name comes from the first node; an attachment without nodes keeps its bare index as its
    // place.
    if (!a.nodes.empty()) where.place = NamedPlace("ATCH", i, a.nodes.front().name);
    check.CheckAll(a, where);
  }

  for (std::size_t i = 0; i < model.prem.emitters.size(); ++i)
    check.CheckAll(model.prem.emitters[i], NodeRecordWhere("PREM", i, model.prem.emitters[i]));

  for (std::size_t i = 0; i < model.pre2.emitters.size(); ++i)
    check.CheckAll(model.pre2.emitters[i], NodeRecordWhere("PRE2", i, model.pre2.emitters[i]));

  for (std::size_t i = 0; i < model.corn.emitters.size(); ++i)
    check.CheckAll(model.corn.emitters[i], NodeRecordWhere("CORN", i, model.corn.emitters[i]));

  for (std::size_t i = 0; i < model.ribb.emitters.size(); ++i)
    check.CheckAll(model.ribb.emitters[i], NodeRecordWhere("RIBB", i, model.ribb.emitters[i]));

  for (std::size_t i = 0; i < model.evts.events.size(); ++i) {
    const EventObject& e = model.evts.events[i];
    check.CheckAll(e,
                   {NamedPlace("EVTS", i, e.node.name), "EVTS", Locator::Chunk("EVTS").Record(i)});
  }

  for (std::size_t i = 0; i < model.cams.cameras.size(); ++i) {
    const Camera& c = model.cams.cameras[i];
    check.CheckAll(c, {NamedPlace("CAMS", i, c.name), "CAMS", Locator::Chunk("CAMS").Record(i)});
  }
}

}  // namespace quarvel::check_detail
