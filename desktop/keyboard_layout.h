// The bank panel's keyboard apart from the toolkit: a piano's 88 keys (A0 to C8, MIDI 21 to
// 108) laid across a width, and a bank's key splits over them as zones, each the width of
// its keys, in lanes above the keys so that splits that share keys (velocity layers, voices
// stacked) stand one above the other. Where each key and zone is, what lies under a point,
// and a zone's edge dragged to another key.
//
//   y 0             the zones' lanes, one a row (the first lane on top)
//     KeysTop()     the keys: white keys the whole height, black keys over them, narrower
//     LabelsTop()   the C keys' names (C1 ... C8), under their keys
//
// Every x across the keyboard belongs to exactly one key's slot: a black key's own width, a
// white key's the rest of its width. A zone runs from its lowest key's slot to its highest
// key's, so zones of neighbouring keys meet edge to edge; a split's keys beyond the 88 (the
// FZ-1 takes 0 to 127) are drawn to the keyboard's end and marked as going on.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "fz1_files/bank.h"

namespace desktop {

inline constexpr int kFirstPianoKey = 21;  // A0
inline constexpr int kLastPianoKey = 108;  // C8
inline constexpr int kPianoWhiteKeys = 52;

bool IsBlackKey(int key);

struct Box {
  double x = 0, y = 0, width = 0, height = 0;
  bool Holds(double px, double py) const { return px >= x && px < x + width && py >= y && py < y + height; }
};

struct Zone {
  int split = 0;  // its place in the splits laid out
  int lane = 0;
  Box box;
  bool goesOnBelow = false;  // its keys go on below A0
  bool goesOnAbove = false;  // and above C8
};

class KeyboardLayout {
 public:
  static constexpr double kLabelsHeight = 14;
  static constexpr double kMostKeysHeight = 60;
  static constexpr double kMostLaneHeight = 26;
  // The narrowest a zone is drawn (one that lies wholly beyond the 88 keys, at their end).
  static constexpr double kStubWidth = 6;

  KeyboardLayout(double width, double height, const std::vector<disk::KeySplit>& splits);
  // The height that shows the splits' lanes each at its most (up to five lanes; more share it).
  static double HeightFor(const std::vector<disk::KeySplit>& splits);

  double Width() const { return width_; }
  double KeysTop() const { return keysTop_; }
  double LabelsTop() const { return labelsTop_; }
  double LaneHeight() const { return laneHeight_; }
  int Lanes() const { return lanes_; }
  const std::vector<Zone>& Zones() const { return zones_; }

  // The key as drawn (21..108).
  Box KeyBox(int key) const;
  // The key's slot across the keyboard; keys beyond the 88 at its ends, no wider than nothing.
  double SlotLeft(int key) const;
  double SlotRight(int key) const;
  // The key whose slot holds x, the ends for an x beyond them.
  int KeyAtX(double x) const;
  // The key drawn at the point (a black key over the white ones), none off the keys.
  std::optional<int> KeyAt(double x, double y) const;
  // The split under the point: its zone, or on the keys the first (by lane) that plays the key
  // there.
  std::optional<int> SplitAt(double x, double y) const;
  // A zone's edge within `reach` pixels of the point, in the zone's lane: the split and
  // whether it is its highest key's edge (else its lowest's).
  struct Edge {
    int split = 0;
    bool high = false;
  };
  std::optional<Edge> EdgeAt(double x, double y, double reach = 5) const;

 private:
  double width_, white_;
  double keysTop_ = 0, labelsTop_ = 0, laneHeight_ = 0;
  int lanes_ = 0;
  std::vector<Zone> zones_;
  std::vector<disk::KeySplit> splits_;
};

// The splits after the lowest (`high` false) or highest key of split `index` is dragged to
// `key`, kept within 0..127 and on its own side of the split's other edge. A split of the
// same velocities whose keys met that edge (its highest key just below the lowest, or its
// lowest just above the highest) moves with it, so neighbours stay edge to edge; it keeps
// one key at least.
std::vector<disk::KeySplit> MoveSplitEdge(std::vector<disk::KeySplit> splits, int index, bool high, int key);

// The splits after split `index` is cut in two at `key`: it keeps the keys below `key`, and a
// copy of it (its voice, velocities and the rest) takes `key` and those above, placed after
// it. As they were when `key` is not within the split's keys above its lowest, or the bank
// holds its most splits (64).
std::vector<disk::KeySplit> SplitAtKey(std::vector<disk::KeySplit> splits, int index, int key);
// The splits without split `index`; a split of the same velocities that met it edge to edge
// takes its keys (the one below first), so no key goes silent that played before. As they
// were for the only split.
std::vector<disk::KeySplit> RemoveSplit(std::vector<disk::KeySplit> splits, int index);

// A key pressed on the keyboard with split `focused` chosen: Left and Right choose the split
// before or after it, Home and End the first and the last; in a draft (`editable`), Shift
// with Left or Right moves the split's highest key down or up a key, Ctrl its lowest (as a
// drag of that edge does, its neighbour with it). The split chosen after it, and the splits.
enum class KeyboardKey { kLeft, kRight, kHome, kEnd };
struct KeyboardStep {
  int focused = 0;
  std::vector<disk::KeySplit> splits;
};
KeyboardStep StepOnKeyboard(const std::vector<disk::KeySplit>& splits, int focused, KeyboardKey key, bool shift,
                            bool control, bool editable);

// What the panel says of a split under the pointer: "Split 2 of 7: keys E2-A2 (40-45),
// velocities 1-127, root G2, channel 1, outputs all, level 127 · voice 6 \"PNO G2\"".
std::string SplitText(const disk::KeySplit& split, int number, int count, int voice, const std::string& voiceName);

// The colour of a voice's zones (0..1 each): neighbouring voice numbers far apart in hue.
struct Colour {
  double red = 0, green = 0, blue = 0;
};
Colour VoiceColour(int voice);

}  // namespace desktop
