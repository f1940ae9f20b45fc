/*
 * Takes a snapshot of one of the driver's windows as plain data, from which it can be drawn
 * without asking the platform again. SceneOf describes the window and its visible children,
 * ControlOf turns each child into a SceneControl of the kind KindOf finds, and the progress
 * display and the voice dialog get what the host knows besides. Frames and separators are put
 * ahead of the other controls, so the order of the list is the order of drawing. ThemeScale stands
 * apart and gives the size for the theme's look.
 */
#include "desktop/dialog_scene.h"

#include <algorithm>
#include <cstdlib>
#include <optional>

#include "jobs/progress_lines.h"
#include "platform/bwcc.h"
#include "resources/dialogs.h"

namespace desktop {

namespace pl = platform;

namespace {

using Kind = SceneControl::Kind;

// What a control of the driver's templates is, by its class and style; kPixels for what the
// scene does not know.
Kind KindOf(const pl::WindowInfo& w) {
  // The low four bits hold the button's or shade's type, a number and not flags, so they are
  // compared whole.
  const pl::DWORD low = w.style & 0xF;
  if (w.className == "static") return Kind::kLabel;
  if (w.className == "listbox") return Kind::kList;
  if (w.className == "combobox") return Kind::kDropDown;
  if (w.className == "borradio") return Kind::kRadioButton;
  if (w.className == "button") return low == pl::BS_AUTORADIOBUTTON ? Kind::kRadioButton : Kind::kPushButton;
  // A bitmap button has its face in a picture, so it is shown from the platform's pixels.
  if (w.className == "borbtn") return (w.style & pl::BBS_BITMAP) != 0 ? Kind::kPixels : Kind::kPushButton;
  if (w.className == "borshade") return low == pl::BSS_HDIP || low == pl::BSS_VDIP ? Kind::kSeparator : Kind::kGroupFrame;
  return Kind::kPixels;
}

SceneControl ControlOf(const pl::WindowInfo& w) {
  SceneControl c;
  c.kind = KindOf(w);
  c.hwnd = w.hwnd;
  c.controlId = w.controlId;
  c.rect = w.rect;
  c.text = w.text;
  // The low two bits give a static text's alignment; a value that is neither centre nor right
  // counts as left.
  const pl::DWORD align = w.style & 0x3;
  c.align = align == pl::SS_CENTER ? SceneControl::Align::kCentre
            : align == pl::SS_RIGHT ? SceneControl::Align::kRight
                                    : SceneControl::Align::kLeft;
  c.enabled = w.enabled;
  c.focused = w.focused;
  c.pushed = w.pushed;
  c.checked = w.checked != 0;
  // The type numbers overlap between classes, so the kind is checked before the bits are read as a
  // default button or, below, as a vertical separator.
  c.isDefault = c.kind == Kind::kPushButton && (w.style & 0xF) == pl::BS_DEFPUSHBUTTON;
  c.vertical = c.kind == Kind::kSeparator && (w.style & 0xF) == pl::BSS_VDIP;
  c.items = w.items;
  c.selection = w.selection;
  c.topIndex = w.topIndex;
  // Rows, scroll bar and thumb are asked for list boxes only; other kinds keep the defaults.
  if (c.kind == Kind::kList) {
    c.rows = pl::ListBoxVisibleRows(w.hwnd);
    c.rowHeight = pl::kFontCellHeight;
    c.scrollBar = (w.style & pl::WS_VSCROLL) != 0;
    c.thumb = pl::ListBoxScrollThumb(w.hwnd);
  }
  // The window's rectangle can be taller than the closed box, so the smaller height is taken.
  if (c.kind == Kind::kDropDown) c.closedHeight = std::min(w.rect.Height(), pl::ComboBoxClosedHeight());
  return c;
}

// Frames enclose other controls; drawn later, they could cover what lies inside them.
bool DrawnFirst(const SceneControl& c) { return c.kind == Kind::kGroupFrame || c.kind == Kind::kSeparator; }

// The client area's pixels as the platform drew them.
pl::Framebuffer ClientPixels(pl::HWND window) {
  // The pixels are copied, so the scene does not depend on the window's later drawing; a window
  // without a framebuffer gives an empty one.
  const pl::Framebuffer* fb = pl::WindowFramebuffer(window);
  return fb != nullptr ? *fb : pl::Framebuffer{};
}

}  // namespace

DialogScene SceneOf(pl::HWND window, const SceneExtras& extras) {
  DialogScene scene;
  std::optional<pl::WindowInfo> top = pl::DescribeWindow(window);
  // A window that cannot be described gives a default scene with no controls.
  if (!top) return scene;
  scene.title = top->text;
  pl::RECT client;
  pl::GetClientRect(window, &client);
  scene.width = client.Width();
  scene.height = client.Height();
  scene.classic = ClientPixels(window);
  const bool progress = jobs::IsProgressWindow(window);
  // The voice dialog is known by having both of these controls, not by its title.
  const bool voiceDialog = pl::GetDlgItem(window, resources::sample_list::kVoiceList) != 0 &&
                           pl::GetDlgItem(window, resources::sample_list::kPrompt) != 0;
  std::vector<SceneControl> first, rest;
  for (pl::HWND h : pl::GetChildren(window)) {
    std::optional<pl::WindowInfo> w = pl::DescribeWindow(h);
    if (!w || !w->visible) continue;
    SceneControl c = ControlOf(*w);
    if (progress && c.controlId == resources::progress::kLedPicture) {
      // The column of LEDs: the driver's percentage, in its own text.
      c.kind = Kind::kMeter;
      const std::string percent = pl::GetDlgItemText(window, resources::progress::kPercentage);
      // "37.5" gives 0.375. Text that is not a number reads as 0, and the clamp keeps the meter
      // between empty and full.
      c.fraction = extras.dataComplete ? 1.0 : std::clamp(std::strtod(percent.c_str(), nullptr) / 100.0, 0.0, 1.0);
    }
    if (progress && extras.dataComplete && c.controlId == resources::progress::kPercentage) c.text = "100.0";
    if (voiceDialog && c.controlId == resources::sample_list::kVoiceList && !extras.voiceNotes.empty()) {
      // One note per entry, matched by position: entries beyond the host's notes keep an empty
      // one, and notes beyond the entries are left out.
      c.notes.resize(c.items.size());
      for (std::size_t i = 0; i < c.items.size() && i < extras.voiceNotes.size(); ++i) c.notes[i] = extras.voiceNotes[i];
    }
    (DrawnFirst(c) ? first : rest).push_back(std::move(c));
  }
  // The LED picture reaches down behind the percentage and its words, which the driver draws
  // over its blank foot: the meter ends above them.
  for (SceneControl& meter : rest) {
    // The meter ends at the highest control that overlaps it sideways and starts inside it. With a
    // meter from 10 to 200 and controls at 165 and 150, its bottom goes to 165 and then to 150; in
    // the other order 150 stays, as 165 is no longer inside.
    if (meter.kind != Kind::kMeter) continue;
    for (const SceneControl& c : rest) {
      const bool across = c.rect.left < meter.rect.right && c.rect.right > meter.rect.left;
      if (&c != &meter && across && c.rect.top > meter.rect.top && c.rect.top < meter.rect.bottom) {
        meter.rect.bottom = c.rect.top;
      }
    }
  }
  scene.controls = std::move(first);
  scene.controls.insert(scene.controls.end(), rest.begin(), rest.end());
  return scene;
}

double ThemeScale(int wholeScale, int themeLineHeight) {
  // The larger of the whole scale, at least 1, and the theme's line height over the font cell's.
  // If the cell were 16 high, a scale of 2 and a line of 40 would give 2.5, while a line of 24
  // would leave it at 2. The casts keep the fraction.
  return std::max(static_cast<double>(std::max(1, wholeScale)),
                  static_cast<double>(themeLineHeight) / static_cast<double>(pl::kFontCellHeight));
}

}  // namespace desktop
