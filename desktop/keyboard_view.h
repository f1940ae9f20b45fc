// The bank panel's keyboard (toolkit thread only): a bank's key splits drawn over the 88 keys
// as zones coloured by their voice and named by it (desktop/keyboard_layout.h lays them
// out), the zones of the voice selected in the list outlined and their keys tinted, each
// split's root key dotted. The split under the pointer is told (the panel says its keys and
// velocities and selects its voice in the list); a click chooses it. In a draft, an edge of a
// zone dragged sideways moves that split's lowest or highest key (and the neighbour it
// meets), told when let go; a right-click on a zone offers to cut it in two at the key under
// the pointer, to remove it (its neighbour takes its keys), to type its velocities and to
// choose the voice it plays, each told as the splits after it. From the keys (Tab reaches
// it): Left and Right choose a split, Shift or Ctrl with them move its highest or lowest key
// in a draft, Enter chooses it, the Menu key opens its menu.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "desktop/keyboard_layout.h"

namespace desktop {

class KeyboardView {
 public:
  struct Hooks {
    // The split under the pointer as it changes, and the split dragged as its keys change.
    std::function<void(std::optional<int> split)> pointed;
    std::function<void(int split)> chosen;                   // clicked
    std::function<void(const std::vector<disk::KeySplit>& splits)> moved;  // an edge let go at a new key
  };
  explicit KeyboardView(Hooks hooks);
  GtkWidget* Widget() const { return area_; }

  // The splits of a bank, each with the name of its voice and its voice's number in the list
  // (0 for none); `editable`: its edges may be dragged.
  void Show(std::vector<disk::KeySplit> splits, std::vector<std::string> names, std::vector<int> voices, bool editable);
  // The voices a split of a draft may play, by their place (a split's voice field) and name.
  void SetVoiceChoices(std::vector<std::string> names) { voiceChoices_ = std::move(names); }
  // The list's voice whose splits are outlined, none for none.
  void Select(std::optional<int> voice);
  // The splits as drawn: during a drag, as the edge moves them.
  const std::vector<disk::KeySplit>& Splits() const { return splits_; }

  static constexpr double kMargin = 6;

 private:
  KeyboardLayout Layout() const;
  void Draw(cairo_t* cr) const;
  void DrawZones(cairo_t* cr, const KeyboardLayout& k) const;
  void Moved(double x, double y);
  // The right-click menu of split `split` with the key `key` under the pointer.
  void OfferChanges(int split, int key, GdkEvent* event);
  // Asks for split `split`'s velocity range, and tells the splits after it.
  void AskVelocities(int split);
  // The keys on the keyboard (desktop/keyboard_layout.h, StepOnKeyboard); Enter chooses the
  // split, the Menu key or Shift+F10 opens its menu in a draft. Whether the key was taken.
  bool KeyPressed(const GdkEventKey* e);
  // The split the keys work on, told as the pointer's is.
  void Point(int split);

  Hooks hooks_;
  GtkWidget* area_ = nullptr;
  std::vector<disk::KeySplit> splits_;
  std::vector<std::string> names_;
  std::vector<int> voices_;
  bool editable_ = false;
  std::optional<int> selectedVoice_;
  std::optional<int> pointed_;
  // An edge being dragged: the splits as they were, which edge, and where it is now.
  struct Drag {
    std::vector<disk::KeySplit> before;
    KeyboardLayout::Edge edge;
  };
  std::optional<Drag> drag_;
  std::vector<std::string> voiceChoices_;
  // What each item of the open right-click menu makes of the splits.
  std::vector<std::vector<disk::KeySplit>> offered_;
};

}  // namespace desktop
