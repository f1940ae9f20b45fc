/*
 * Turns a bank's key splits into rectangles on a drawn piano, answers what lies under a point, and
 * works out the splits an edit would leave. KeyboardLayout's constructor does the placing once: it
 * deals the splits into lanes, shares the height between lanes and keys, then makes one zone for
 * each split. Its queries then only read that result, so a change of size or splits needs a new
 * layout. The editing functions need no layout: they take the splits by value and return the
 * changed list, or the same list when the edit cannot be made. StepOnKeyboard builds on
 * MoveSplitEdge, so an arrow key and a mouse drag obey the same limits.
 */
#include "desktop/keyboard_layout.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "editing/note_name.h"

namespace desktop {

namespace {

constexpr double kBlackWidth = 0.6;   // of a white key's width
constexpr double kBlackHeight = 0.62;  // of the keys' height

// Counted from A0, so it gives a white key its column and a black key the boundary it straddles.
// Both 22 and 23 give 1, as only key 21 is white below them.
int WhiteKeysBelow(int key) {
  int n = 0;
  for (int k = kFirstPianoKey; k < key; ++k) n += IsBlackKey(k) ? 0 : 1;
  return n;
}

int OnPiano(int key) { return std::clamp(key, kFirstPianoKey, kLastPianoKey); }

}  // namespace

// The second modulo keeps the remainder in 0..11 for negative keys too, as C++ lets % return a
// negative: -1 gives 11, a white key. Key 22 gives 10, a black one.
bool IsBlackKey(int key) {
  const int inOctave = ((key % 12) + 12) % 12;
  return inOctave == 1 || inOctave == 3 || inOctave == 6 || inOctave == 8 || inOctave == 10;
}

// Lanes are dealt before any height is worked out, because the number of lanes decides how much
// room the keys get. A height under the labels' own leaves 0 for lanes and keys, not a negative
// size.
KeyboardLayout::KeyboardLayout(double width, double height, const std::vector<disk::KeySplit>& splits)
    : width_(width), white_(width / kPianoWhiteKeys), splits_(splits) {
  labelsTop_ = std::max(0.0, height - kLabelsHeight);

  // Lanes: each split in the first lane where the keys it is drawn over are free, the splits
  // taken from the lowest key up (the fewest lanes that hold them).
  std::vector<int> order(splits.size());
  std::iota(order.begin(), order.end(), 0);
  const auto drawnLow = [&](int s) { return OnPiano(splits[static_cast<std::size_t>(s)].lowestKey); };
  const auto drawnHigh = [&](int s) { return OnPiano(splits[static_cast<std::size_t>(s)].highestKey); };
  // Of splits that start on one key, the louder first: velocity layers stand loud above soft.
  const auto loud = [&](int s) { return splits[static_cast<std::size_t>(s)].highestVelocity; };
  // Splits equal in all three respects keep their order in the bank, so the same bank is laid out
  // the same way each time.
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
    if (drawnLow(a) != drawnLow(b)) return drawnLow(a) < drawnLow(b);
    return loud(a) != loud(b) ? loud(a) > loud(b) : drawnHigh(a) < drawnHigh(b);
  });
  // Keys 21-40, 30-50 and 41-60 come in that order: the first opens lane 0, the second finds 40 >=
  // 30 and opens lane 1, the third fits lane 0 again since 40 < 41.
  std::vector<int> laneEnds;  // the highest key drawn in each lane so far
  std::vector<int> laneOf(splits.size(), 0);
  for (int s : order) {
    std::size_t lane = 0;
    while (lane < laneEnds.size() && laneEnds[lane] >= drawnLow(s)) ++lane;
    if (lane == laneEnds.size()) laneEnds.push_back(0);
    laneEnds[lane] = drawnHigh(s);
    laneOf[static_cast<std::size_t>(s)] = static_cast<int>(lane);
  }
  lanes_ = static_cast<int>(laneEnds.size());
  // The keys as tall as the lanes leave them, half the height at least.
  const double keys = std::min(kMostKeysHeight, std::max(labelsTop_ * 0.5, labelsTop_ - lanes_ * kMostLaneHeight));
  // With a height of 100, labelsTop_ is 86. One lane leaves the keys 60 and gets 26; three lanes
  // would leave them only 8, so the keys take half, 43, and the lanes share the other 43 at about
  // 14.3 each.
  keysTop_ = labelsTop_ - keys;
  laneHeight_ = lanes_ == 0 ? 0 : std::min(kMostLaneHeight, keysTop_ / lanes_);
  const double lanesTop = keysTop_ - lanes_ * laneHeight_;
  // Zones are added in the order of the splits, not of the lanes, so a zone's place in zones_ is
  // also its split's index.
  for (std::size_t s = 0; s < splits.size(); ++s) {
    const disk::KeySplit& split = splits[s];
    Zone z;
    z.split = static_cast<int>(s);
    z.lane = laneOf[s];
    z.goesOnBelow = split.lowestKey < kFirstPianoKey;
    z.goesOnAbove = split.highestKey > kLastPianoKey;
    // The keys are first brought onto the piano, so a split wholly off it would cover A0 or C8.
    // The next two lines replace that with a stub at the very end.
    double left = SlotLeft(OnPiano(split.lowestKey)), right = SlotRight(OnPiano(split.highestKey));
    if (split.highestKey < kFirstPianoKey) right = kStubWidth;
    if (split.lowestKey > kLastPianoKey) left = width_ - kStubWidth;
    z.box = {left, lanesTop + z.lane * laneHeight_, std::max(right - left, 0.0), laneHeight_};
    zones_.push_back(z);
  }
}

// The number of lanes depends on the keys and velocities and not on the size, so any size will do
// for the trial layout. No splits still reserve one lane: 14 + 60 + 26 = 100; three lanes make
// 152.
double KeyboardLayout::HeightFor(const std::vector<disk::KeySplit>& splits) {
  const int lanes = KeyboardLayout(100, 100, splits).Lanes();
  return kLabelsHeight + kMostKeysHeight + std::clamp(lanes, 1, 5) * kMostLaneHeight;
}

// A black key is centred on the line between two white ones. At a white width of 10, key 22 runs
// from 7 to 13, over key 21 (0 to 10) and key 23 (10 to 20).
Box KeyboardLayout::KeyBox(int key) const {
  const double x = WhiteKeysBelow(key) * white_;
  const double keys = labelsTop_ - keysTop_;
  if (!IsBlackKey(key)) return {x, keysTop_, white_, keys};
  const double w = white_ * kBlackWidth;
  return {x - w / 2, keysTop_, w, keys * kBlackHeight};
}

// A white key gives way to a black neighbour on that side, which is what makes the slots meet
// without overlap. At a white width of 10, key 21 has 0 to 7, key 22 has 7 to 13 and key 23 has 13
// to 20.
double KeyboardLayout::SlotLeft(int key) const {
  if (key < kFirstPianoKey) return 0;
  if (key > kLastPianoKey) return width_;
  if (!IsBlackKey(key) && key > kFirstPianoKey && IsBlackKey(key - 1)) {
    const Box before = KeyBox(key - 1);
    return before.x + before.width;
  }
  return KeyBox(key).x;
}

double KeyboardLayout::SlotRight(int key) const {
  if (key < kFirstPianoKey) return 0;
  if (key > kLastPianoKey) return width_;
  if (!IsBlackKey(key) && key < kLastPianoKey && IsBlackKey(key + 1)) return KeyBox(key + 1).x;
  const Box box = KeyBox(key);
  return box.x + box.width;
}

// Slots run left to right without gaps, so the first one that ends beyond x holds it. An x left of
// the keyboard gives A0, one past the right end C8, which lets a drag run off either side.
int KeyboardLayout::KeyAtX(double x) const {
  for (int key = kFirstPianoKey; key <= kLastPianoKey; ++key)
    if (x < SlotRight(key)) return key;
  return kLastPianoKey;
}

std::optional<int> KeyboardLayout::KeyAt(double x, double y) const {
  if (y < keysTop_ || y >= labelsTop_ || x < 0 || x >= width_) return std::nullopt;
  // Black keys are tried first because their boxes lie on top of the white ones, and a point there
  // is in both.
  for (int key = kFirstPianoKey; key <= kLastPianoKey; ++key)
    if (IsBlackKey(key) && KeyBox(key).Holds(x, y)) return key;
  for (int key = kFirstPianoKey; key <= kLastPianoKey; ++key)
    if (!IsBlackKey(key) && KeyBox(key).Holds(x, y)) return key;
  return std::nullopt;
}

std::optional<int> KeyboardLayout::SplitAt(double x, double y) const {
  for (const Zone& z : zones_)
    if (z.box.Holds(x, y)) return z.split;
  const std::optional<int> key = KeyAt(x, y);
  if (!key) return std::nullopt;
  // Several layers may play this key; the one in the lowest numbered lane wins, which is the one
  // drawn highest.
  std::optional<Zone> first;
  for (const Zone& z : zones_) {
    const disk::KeySplit& s = splits_[static_cast<std::size_t>(z.split)];
    if (s.lowestKey <= *key && *key <= s.highestKey && (!first || z.lane < first->lane)) first = z;
  }
  if (!first) return std::nullopt;
  return first->split;
}

// With two zones meeting at x = 100 and the pointer at 101, both edges are 1 away. The right zone
// holds the pointer, so its lowest key's edge is taken, whichever zone comes first in the list.
std::optional<KeyboardLayout::Edge> KeyboardLayout::EdgeAt(double x, double y, double reach) const {
  std::optional<Edge> found;
  double nearest = 0;
  bool inside = false;
  for (const Zone& z : zones_) {
    if (y < z.box.y || y >= z.box.y + z.box.height) continue;
    const bool holds = z.box.Holds(x, y);
    for (bool high : {false, true}) {
      const double d = std::abs(x - (high ? z.box.x + z.box.width : z.box.x));
      // The nearest edge; of two as near (zones edge to edge), the one of the zone the
      // pointer is in.
      if (d > reach || (found && (d > nearest || (d == nearest && (inside || !holds))))) continue;
      found = Edge{z.split, high};
      nearest = d;
      inside = holds;
    }
  }
  return found;
}

// Splits 40-45 and 46-50 of the same velocities, with the first one's high edge dragged to 60: the
// neighbour must keep key 50, so the edge stops at 49 and the result is 40-49 and 50-50.
std::vector<disk::KeySplit> MoveSplitEdge(std::vector<disk::KeySplit> splits, int index, bool high, int key) {
  if (index < 0 || static_cast<std::size_t>(index) >= splits.size()) return splits;
  disk::KeySplit& moved = splits[static_cast<std::size_t>(index)];
  const auto sameVelocities = [&](const disk::KeySplit& s) {
    return s.lowestVelocity == moved.lowestVelocity && s.highestVelocity == moved.highestVelocity;
  };
  // Neighbours are collected before anything moves, since they are recognised by touching the old
  // edge.
  std::vector<std::size_t> neighbours;
  for (std::size_t j = 0; j < splits.size(); ++j) {
    if (static_cast<int>(j) == index || !sameVelocities(splits[j])) continue;
    if (high ? splits[j].lowestKey == moved.highestKey + 1 : splits[j].highestKey + 1 == moved.lowestKey)
      neighbours.push_back(j);
  }
  if (high) {
    int most = disk::kMaxKey;
    for (std::size_t j : neighbours) most = std::min(most, splits[j].highestKey - 1);
    const auto to = static_cast<std::uint8_t>(std::clamp(key, static_cast<int>(moved.lowestKey), most));
    moved.highestKey = to;
    for (std::size_t j : neighbours) splits[j].lowestKey = static_cast<std::uint8_t>(to + 1);
  } else {
    int least = 0;
    for (std::size_t j : neighbours) least = std::max(least, splits[j].lowestKey + 1);
    const auto to = static_cast<std::uint8_t>(std::clamp(key, least, static_cast<int>(moved.highestKey)));
    moved.lowestKey = to;
    for (std::size_t j : neighbours) splits[j].highestKey = static_cast<std::uint8_t>(to - 1);
  }
  return splits;
}

// Cutting 40-45 at 43 leaves 40-42 and 43-45. A cut at 40 is refused because it would leave the
// lower part no keys.
std::vector<disk::KeySplit> SplitAtKey(std::vector<disk::KeySplit> splits, int index, int key) {
  if (index < 0 || static_cast<std::size_t>(index) >= splits.size() || splits.size() >= disk::bank_sector::kMaxKeySplits) return splits;
  const auto at = splits.begin() + index;
  if (key <= at->lowestKey || key > at->highestKey) return splits;
  disk::KeySplit upper = *at;
  upper.lowestKey = static_cast<std::uint8_t>(key);
  at->highestKey = static_cast<std::uint8_t>(key - 1);
  splits.insert(at + 1, upper);
  return splits;
}

std::vector<disk::KeySplit> RemoveSplit(std::vector<disk::KeySplit> splits, int index) {
  if (index < 0 || static_cast<std::size_t>(index) >= splits.size() || splits.size() == 1) return splits;
  // A copy, because erasing shifts the later splits down over this place and its keys and
  // velocities are still needed.
  const disk::KeySplit gone = splits[static_cast<std::size_t>(index)];
  splits.erase(splits.begin() + index);
  const auto sameVelocities = [&](const disk::KeySplit& s) {
    return s.lowestVelocity == gone.lowestVelocity && s.highestVelocity == gone.highestVelocity;
  };
  // With 30-39, 40-45 and 46-50 of the same velocities, removing the middle one gives 30-45 and
  // 46-50. Just one split is widened, and if none touches, the list is only shortened.
  for (disk::KeySplit& s : splits)
    if (sameVelocities(s) && s.highestKey + 1 == gone.lowestKey) {
      s.highestKey = gone.highestKey;
      return splits;
    }
  for (disk::KeySplit& s : splits)
    if (sameVelocities(s) && s.lowestKey == gone.highestKey + 1) {
      s.lowestKey = gone.lowestKey;
      return splits;
    }
  return splits;
}

KeyboardStep StepOnKeyboard(const std::vector<disk::KeySplit>& splits, int focused, KeyboardKey key, bool shift,
                            bool control, bool editable) {
  KeyboardStep step{focused, splits};
  if (splits.empty()) return step;
  const int last = static_cast<int>(splits.size()) - 1;
  step.focused = std::clamp(focused, 0, last);
  const bool sideways = key == KeyboardKey::kLeft || key == KeyboardKey::kRight;
  // Tested before the plain arrows, so in a bank that cannot be edited a modified arrow does
  // nothing instead of choosing another split. With both modifiers held, Shift wins and the
  // highest key moves.
  if ((shift || control) && sideways) {
    if (!editable) return step;
    const disk::KeySplit& s = splits[static_cast<std::size_t>(step.focused)];
    const int by = key == KeyboardKey::kLeft ? -1 : 1;
    const bool high = shift;
    step.splits = MoveSplitEdge(splits, step.focused, high, (high ? s.highestKey : s.lowestKey) + by);
    return step;
  }
  switch (key) {
    case KeyboardKey::kLeft: step.focused = std::max(step.focused - 1, 0); break;
    case KeyboardKey::kRight: step.focused = std::min(step.focused + 1, last); break;
    case KeyboardKey::kHome: step.focused = 0; break;
    case KeyboardKey::kEnd: step.focused = last; break;
  }
  return step;
}

// The number is printed as given, so callers count from 1, while the stored channel and voice
// count from 0 and get 1 added. A voice of 0 or less selects the wording for one that cannot be
// read.
std::string SplitText(const disk::KeySplit& s, int number, int count, int voice, const std::string& voiceName) {
  const auto key = [](int k) { return editing::NoteName(k); };
  std::string text = "Split " + std::to_string(number) + " of " + std::to_string(count) + ": keys " +
                     (s.lowestKey == s.highestKey ? key(s.lowestKey) : key(s.lowestKey) + "-" + key(s.highestKey)) + " (" +
                     std::to_string(s.lowestKey) + "-" + std::to_string(s.highestKey) + "), velocities " +
                     std::to_string(s.lowestVelocity) + "-" + std::to_string(s.highestVelocity) + ", root " +
                     key(s.rootKey) + ", channel " + std::to_string(s.channel + 1) + ", outputs " +
                     disk::OutputsName(s.outputs) + ", level " + std::to_string(s.level);
  if (voice > 0) text += " · voice " + std::to_string(voice) + " \"" + voiceName + "\"";
  else text += " · voice " + std::to_string(s.voice + 1) + " of the dump, which cannot be read";
  return text;
}

Colour VoiceColour(int voice) {
  // Hues a golden ratio apart, soft enough for black names on them.
  const double hue = std::fmod(voice * 0.618033988749895, 1.0) * 6;
  // An HSV to RGB conversion with fixed saturation and value: c is 0.414 and m 0.506. Voice 0 has
  // hue 0 and becomes (0.92, 0.506, 0.506), a soft red; voice 1 has hue 3.71 and becomes about
  // (0.506, 0.627, 0.92), a blue.
  const double s = 0.45, v = 0.92;
  const double c = v * s, x = c * (1 - std::abs(std::fmod(hue, 2.0) - 1)), m = v - c;
  double r = 0, g = 0, b = 0;
  switch (static_cast<int>(hue)) {
    case 0: r = c, g = x; break;
    case 1: r = x, g = c; break;
    case 2: g = c, b = x; break;
    case 3: g = x, b = c; break;
    case 4: r = x, b = c; break;
    default: r = c, b = x; break;
  }
  return {r + m, g + m, b + m};
}

}  // namespace desktop
