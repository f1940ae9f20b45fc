/*
 * Draws a dialog window, or a box of text, as rows of terminal characters with escape sequences
 * for their look. DrawDialog hands the dialog to Layout, which gathers the visible child windows
 * and turns their pixel heights into text rows; Column does the same across. It then paints on a
 * Grid, whose Render makes the strings. The order of painting matters: lines come first, as text
 * replaces them and later lines leave text alone, and labels come before the controls that move
 * aside for them. DrawTextBox wraps its own text and uses the Grid without a Layout.
 */
#include "cli/frontends/dialog_screen.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <sstream>
#include <tuple>

#include "platform/bwcc.h"
#include "platform/gdi.h"

namespace frontends {

using platform::HWND;
using platform::WindowInfo;

bool IsRadio(const WindowInfo& w) {
  // The low four bits of a button's style are its kind and the rest are flags, hence the mask.
  return (w.className == "button" || w.className == "borradio") && (w.style & 0xF) == platform::BS_AUTORADIOBUTTON;
}
bool IsPushButton(const WindowInfo& w) {
  // Radio buttons share the class "button" and must be ruled out. A bitmap button is not counted
  // either, and DrawDialog then draws nothing for it.
  return (w.className == "button" || w.className == "borbtn") && !IsRadio(w) && !(w.style & platform::BBS_BITMAP);
}
bool IsList(const WindowInfo& w) { return w.className == "listbox"; }
bool IsCombo(const WindowInfo& w) { return w.className == "combobox"; }

std::string WithoutMnemonics(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Skips the mark and keeps what follows: "E&xit" gives "Exit" and "A && B" gives "A & B". A
    // lone "&" at the very end stays.
    if (text[i] == '&' && i + 1 < text.size()) ++i;
    out.push_back(text[i]);
  }
  return out;
}

namespace {

constexpr int kCellWidth = platform::kFontCellWidth;
constexpr int kCellHeight = platform::kFontCellHeight;
// Positions closer than this share a row.
constexpr double kSameRowPixels = 8.0;
// A drop-down list's closed box: one line of text.
constexpr int kClosedComboHeight = kCellHeight + 4;

// Box-drawing: a cell's lines go up, down, left and right from its middle.
constexpr unsigned kUp = 1, kDown = 2, kLeft = 4, kRight = 8;

// A cell with a line to one side only is drawn as a full line, so an open end has no gap. Doubling
// shows on horizontal lines alone; corners, crossings and verticals have one form.
std::string LineGlyph(unsigned lines, bool doubled) {
  switch (lines) {
    case kLeft | kRight:
    case kLeft:
    case kRight: return doubled ? "\u2550" : "\u2500";
    case kUp | kDown:
    case kUp:
    case kDown: return "\u2502";
    case kDown | kRight: return "\u250c";
    case kDown | kLeft: return "\u2510";
    case kUp | kRight: return "\u2514";
    case kUp | kLeft: return "\u2518";
    case kUp | kDown | kRight: return "\u251c";
    case kUp | kDown | kLeft: return "\u2524";
    case kDown | kLeft | kRight: return "\u252c";
    case kUp | kLeft | kRight: return "\u2534";
    case kUp | kDown | kLeft | kRight: return "\u253c";
    default: return " ";
  }
}

struct Look {
  bool reverse = false;
  bool dim = false;
  bool bold = false;
};

struct Cell {
  // Wins over lines when the cell is rendered.
  std::string text;  // a glyph of text; empty for lines or blank
  unsigned lines = 0;
  bool doubled = false;
  Look look;
};

// A canvas of character cells. Writes that fall outside it are dropped, so callers may let text
// run past the edge.
class Grid {
 public:
  Grid(int cols, int rows) : cols_(cols), rows_(rows), cells_(std::size_t(cols) * rows) {}
  int cols() const { return cols_; }
  int rows() const { return rows_; }

  // ASCII text, or UTF-8 glyphs of the box and shape ranges (three bytes each).
  void Text(int col, int row, const std::string& text, Look look = {}) {
    // The column moves on by one for each glyph, not for each byte, so a three-byte glyph fills
    // one cell.
    for (std::size_t i = 0; i < text.size(); ++col) {
      std::size_t n = static_cast<unsigned char>(text[i]) >= 0xE0 ? 3 : 1;
      // Replaces the whole cell, lines included; this is how a caption interrupts the frame edge
      // it sits on.
      if (Cell* c = At(col, row)) *c = Cell{text.substr(i, n), 0, false, look};
      i += n;
    }
  }
  // A doubled line stays single where it meets another one (a frame's edge).
  void Lines(int col, int row, unsigned lines, bool doubled = false) {
    if (Cell* c = At(col, row); c != nullptr && c->text.empty()) {
      c->doubled = c->lines == 0 ? doubled : c->doubled && doubled;
      // Lines add up: an edge's kLeft and kRight with a divider's kDown make the tee that
      // LineGlyph returns for the three together.
      c->lines |= lines;
    }
  }
  void HorizontalLine(int from, int to, int row, bool doubled = false) {
    // The end cells point inwards only. At the left end kRight joins the kDown that Box adds and
    // gives a corner; a kLeft there would make it a tee.
    for (int c = from; c <= to; ++c) Lines(c, row, (c > from ? kLeft : 0u) | (c < to ? kRight : 0u), doubled);
  }
  void Box(int left, int top, int right, int bottom) {
    HorizontalLine(left, right, top);
    HorizontalLine(left, right, bottom);
    Lines(left, top, kDown);
    Lines(right, top, kDown);
    Lines(left, bottom, kUp);
    Lines(right, bottom, kUp);
    for (int r = top + 1; r < bottom; ++r) {
      Lines(left, r, kUp | kDown);
      Lines(right, r, kUp | kDown);
    }
  }
  bool HasText(int col, int row) const {
    const Cell* c = At(col, row);
    // A blank put down as text does not count, so padding does not push a control aside.
    return c != nullptr && !c->text.empty() && c->text != " ";
  }

  std::vector<std::string> Render() const {
    std::vector<std::string> out;
    for (int r = 0; r < rows_; ++r) {
      std::string line;
      // Starts empty in each row, so a row opens with its own sequence and does not depend on the
      // row above. Within the row a sequence is written only where the look changes.
      std::string sgrInForce;
      for (int c = 0; c < cols_; ++c) {
        const Cell& cell = cells_[std::size_t(r) * cols_ + c];
        // Begins with a 0, which clears the look before, so the flags of this cell need not be
        // undone one by one.
        std::string sgr = "\x1b[0";
        if (cell.look.reverse) sgr += ";7";
        if (cell.look.dim) sgr += ";2";
        if (cell.look.bold) sgr += ";1";
        sgr += "m";
        if (sgr != sgrInForce) line += sgr;
        sgrInForce = sgr;
        line += cell.text.empty() ? LineGlyph(cell.lines, cell.doubled) : cell.text;
      }
      out.push_back(line + "\x1b[0m");
    }
    return out;
  }

 private:
  Cell* At(int col, int row) {
    if (col < 0 || col >= cols_ || row < 0 || row >= rows_) return nullptr;
    return &cells_[std::size_t(row) * cols_ + col];
  }
  const Cell* At(int col, int row) const { return const_cast<Grid*>(this)->At(col, row); }

  int cols_, rows_;
  std::vector<Cell> cells_;
};

// Column 0 belongs to the dialog's frame, so x = 0 falls on column 1 and an x of three cell widths
// on column 4.
int Column(int x) { return 1 + static_cast<int>(std::lround(x / double(kCellWidth))); }

bool IsGroupFrame(const WindowInfo& w) {
  return w.className == "borshade" && (w.style & 0xF) == platform::BSS_GROUP;
}
bool IsVerticalDip(const WindowInfo& w) {
  return w.className == "borshade" && (w.style & 0xF) == platform::BSS_VDIP;
}
bool Inside(const platform::RECT& inner, const platform::RECT& outer) {
  // Two equal rectangles are not inside each other. The search for nested frames compares a frame
  // with itself too and would otherwise drop them all.
  return inner.left >= outer.left && inner.right <= outer.right && inner.top >= outer.top &&
         inner.bottom <= outer.bottom && !(inner.left == outer.left && inner.right == outer.right &&
                                           inner.top == outer.top && inner.bottom == outer.bottom);
}
// The rectangle a control shows: a drop-down list only its closed box.
platform::RECT Shown(const WindowInfo& w) {
  platform::RECT r = w.rect;
  // The window's rectangle may reach down over the opened list, which would put the control
  // outside the frame it belongs to.
  if (w.className == "combobox") r.bottom = static_cast<std::int16_t>(std::min<int>(r.bottom, r.top + kClosedComboHeight));
  return r;
}
// The height of the line a control shows.
int LineHeight(const WindowInfo& w) {
  return std::min<int>(w.rect.Height(), IsCombo(w) ? kClosedComboHeight : kCellHeight + 4);
}
// At least one, so that even a very low list has a row between its edges.
int ListRows(const WindowInfo& w) { return std::max(1, (w.rect.Height() - 2) / kCellHeight); }

// Something that takes a row: an edge or a line of text, at its pixel position.
struct Feature {
  double y;
  std::size_t row = 0;  // the merged row it falls on
};

// Maps pixel positions to text rows. Its frames and features are pointers into its own controls_,
// so a Layout must not be copied, nor controls_ changed once the constructor has filled it.
class Layout {
 public:
  explicit Layout(HWND dialog) {
    for (HWND h : platform::GetChildren(dialog)) {
      std::optional<WindowInfo> w = platform::DescribeWindow(h);
      if (w && w->visible) controls_.push_back(*w);
    }
    for (const WindowInfo& w : controls_) {
      if (!IsGroupFrame(w)) continue;
      // A group frame within another is neither drawn nor given rows; its controls belong to the
      // outer one.
      bool nested = std::any_of(controls_.begin(), controls_.end(),
                                [&](const WindowInfo& o) { return IsGroupFrame(o) && Inside(w.rect, o.rect); });
      if (!nested) frames_.push_back(&w);
    }
    for (const WindowInfo& w : controls_) {
      // A caption shares the row of its frame's top edge and needs none of its own. CaptionOf
      // searches frames_, which is why that is filled first.
      if (w.className == "static" && CaptionOf(w) != nullptr) continue;
      if (IsGroupFrame(w)) {
        if (std::find(frames_.begin(), frames_.end(), &w) == frames_.end()) continue;
        Add(&w, 0, w.rect.top);
        // The bottom of a rectangle lies just past its last pixel, hence the 1.
        Add(&w, 1, w.rect.bottom - 1);
      } else if (IsList(w)) {
        Add(&w, 0, w.rect.top);
        Add(&w, 1, w.rect.bottom - 1);
      } else if (w.className == "static" || IsRadio(w) || IsCombo(w)) {
        // The middle of the line, not the top, so a label and a taller box beside it come out at
        // the same height. Push buttons add nothing here: DrawDialog places them with RowAt.
        Add(&w, 0, w.rect.top + LineHeight(w) / 2.0);
      }
    }
    MergeRows();
  }

  const std::vector<WindowInfo>& controls() const { return controls_; }
  const std::vector<const WindowInfo*>& frames() const { return frames_; }
  // The last row inside the dialog's frame.
  int LastRow() const { return rowOfMerged_.empty() ? 1 : rowOfMerged_.back(); }

  // The row of a control's feature (0: its top or its line, 1: its bottom).
  int Row(const WindowInfo* w, int which) const {
    for (const auto& [owner, part, f] : features_) {
      if (owner == w && part == which) return rowOfMerged_[f.row];
    }
    // For a control that has no feature of its own, such as a push button.
    return RowAt(w->rect.top + LineHeight(*w) / 2.0);
  }
  // Any position, between the rows laid out.
  int RowAt(double y) const {
    if (anchors_.empty()) return 1;
    // Above the first anchor and below the last one the row stays at that anchor's, so nothing
    // lands outside the rows laid out.
    if (y <= anchors_.front().first) return anchors_.front().second;
    for (std::size_t i = 1; i < anchors_.size(); ++i) {
      const auto& [y0, r0] = anchors_[i - 1];
      const auto& [y1, r1] = anchors_[i];
      // With anchors at pixel 10, row 1 and pixel 30, row 4, a y of 20 is halfway: 1.5 rounds to
      // 2, so it falls on row 3.
      if (y <= y1) return r0 + static_cast<int>(std::lround((y - y0) / std::max(1.0, y1 - y0) * (r1 - r0)));
    }
    return anchors_.back().second;
  }
  // The frame whose top edge a label sits on, as its caption.
  const WindowInfo* CaptionOf(const WindowInfo& label) const {
    for (const WindowInfo* f : frames_) {
      // The label's top may be half a cell above or below the frame's edge, and across it must lie
      // within the frame.
      if (std::abs(label.rect.top - f->rect.top) <= kCellHeight / 2 && label.rect.left > f->rect.left &&
          label.rect.right <= f->rect.right) {
        return f;
      }
    }
    return nullptr;
  }
  // The innermost drawn frame that holds a control.
  const WindowInfo* FrameOf(const WindowInfo& w) const {
    const WindowInfo* found = nullptr;
    for (const WindowInfo* f : frames_) {
      if (Inside(Shown(w), f->rect) && (found == nullptr || Inside(f->rect, found->rect))) found = f;
    }
    return found;
  }

 private:
  void Add(const WindowInfo* w, int part, double y) { features_.push_back({w, part, Feature{y}}); }

  // Turns the features into rows from top to bottom. Sorting goes through indexes, so features_
  // keeps its order and each feature only learns its merged row.
  void MergeRows() {
    std::vector<std::size_t> order(features_.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return std::get<2>(features_[a]).y < std::get<2>(features_[b]).y; });
    std::vector<double> firstY;
    std::vector<int> extraRows;  // rows that follow a merged row: a list's entries
    for (std::size_t i : order) {
      auto& [owner, part, f] = features_[i];
      // Measured from the first feature of the row, so a row cannot creep downwards: 10 and 15
      // share one, but 19 is 9 below 10 and starts the next.
      if (firstY.empty() || f.y - firstY.back() >= kSameRowPixels) {
        firstY.push_back(f.y);
        extraRows.push_back(0);
      }
      f.row = firstY.size() - 1;
      // Room for a list's entries under its top edge. Of two lists that start on the same row, the
      // taller decides.
      if (IsList(*owner) && part == 0) extraRows.back() = std::max(extraRows.back(), ListRows(*owner));
    }
    int row = 1;
    for (std::size_t m = 0; m < firstY.size(); ++m) {
      rowOfMerged_.push_back(row);
      anchors_.emplace_back(firstY[m], row);
      // A list with five entry rows and its top edge on row 1 moves the next merged row to 7,
      // leaving rows 2 to 6 free for the entries.
      row += 1 + extraRows[m];
    }
  }

  std::vector<WindowInfo> controls_;
  std::vector<const WindowInfo*> frames_;
  // The control, the part (0 top or line, 1 bottom) and its position.
  std::vector<std::tuple<const WindowInfo*, int, Feature>> features_;
  std::vector<int> rowOfMerged_;
  // Pixel position and text row of each merged row, ascending in both, as RowAt needs.
  std::vector<std::pair<double, int>> anchors_;
};

}  // namespace

DialogScreen DrawDialog(HWND dialog, HWND focus) {
  Layout layout(dialog);
  platform::RECT client;
  platform::GetClientRect(dialog, &client);
  // Two more for the left and right edges of the dialog's own frame.
  const int cols = static_cast<int>(std::lround(client.Width() / double(kCellWidth))) + 2;
  const int bottom = layout.LastRow() + 1;
  Grid grid(cols, bottom + 1);

  grid.Box(0, 0, cols - 1, bottom);
  for (const WindowInfo* f : layout.frames()) {
    // One column less on the right, as the rectangle's right side lies just past the frame.
    grid.Box(Column(f->rect.left), layout.Row(f, 0), Column(f->rect.right) - 1, layout.Row(f, 1));
  }
  for (const WindowInfo& w : layout.controls()) {
    if (!IsVerticalDip(w)) continue;
    const int col = Column(w.rect.left);
    // Runs from the top edge to the bottom edge and points inwards at both, so it joins the
    // dialog's frame with a tee at either end.
    for (int r = 0; r <= bottom; ++r) grid.Lines(col, r, (r > 0 ? kUp : 0u) | (r < bottom ? kDown : 0u));
  }
  for (const WindowInfo& w : layout.controls()) {
    if (!IsList(w)) continue;
    const bool focused = w.hwnd == focus;
    grid.HorizontalLine(Column(w.rect.left), Column(w.rect.right) - 1, layout.Row(&w, 0), focused);
    grid.HorizontalLine(Column(w.rect.left), Column(w.rect.right) - 1, layout.Row(&w, 1), focused);
  }

  std::optional<WindowInfo> d = platform::DescribeWindow(dialog);
  const std::string caption = " " + (d ? d->text : std::string()) + " ";
  // Centred on the top edge, but never before column 1, which keeps the corner.
  grid.Text(std::max(1, (cols - static_cast<int>(caption.size())) / 2), 0, caption, {false, false, true});

  // Labels first, so the controls beside them can keep clear of them.
  std::vector<const WindowInfo*> order;
  for (const WindowInfo& w : layout.controls()) {
    if (w.className == "static") order.push_back(&w);
  }
  for (const WindowInfo& w : layout.controls()) {
    if (w.className != "static") order.push_back(&w);
  }
  for (const WindowInfo* wp : order) {
    const WindowInfo& w = *wp;
    int col = Column(w.rect.left);
    // A label may run past its rectangle (a cell is wider than the font's average
    // character) up to the frame around it; a control stays within both.
    int last = w.className == "static" ? cols - 2 : Column(w.rect.right) - 1;
    // The frame's right edge is drawn at the column of its right side less 1, so the last free
    // cell is one before that.
    if (const WindowInfo* frame = layout.FrameOf(w)) last = std::min(last, Column(frame->rect.right) - 2);
    const Look look{w.hwnd == focus, !w.enabled, false};
    if (w.className == "static") {
      const std::string text = WithoutMnemonics(w.text);
      if (const WindowInfo* frame = layout.CaptionOf(w)) {
        // The blanks on both sides part the caption from the line it interrupts.
        grid.Text(col, layout.Row(frame, 0), " " + text + " ", {false, !w.enabled, false});
        continue;
      }
      const int row = layout.Row(&w, 0);
      std::string line = text.substr(0, std::max(0, last - col + 1));
      const int width = Column(w.rect.right) - col;  // centred or right-aligned in its own rectangle
      int at = col;
      // Centred by the shortened text: 8 characters in a width of 20 start 6 cells in.
      if ((w.style & 0x3) == platform::SS_CENTER) at = col + (width - static_cast<int>(line.size())) / 2;
      if ((w.style & 0x3) == platform::SS_RIGHT) at = col + width - static_cast<int>(line.size());
      grid.Text(at, row, line, {false, !w.enabled, false});
      continue;
    }
    const int row = layout.Row(&w, 0);
    while (grid.HasText(col - 1, row)) ++col;  // one cell clear of the label before it
    if (IsRadio(w)) {
      // The mark keeps its plain look; focus reverses the text beside it only.
      grid.Text(col, row, w.checked ? "\u25c6" : "\u25c7", {false, !w.enabled, false});
      grid.Text(col + 1, row, WithoutMnemonics(w.text), look);
    } else if (IsPushButton(w)) {
      const std::string label = "[" + WithoutMnemonics(w.text) + "]";
      const int width = Column(w.rect.right) - Column(w.rect.left);
      // The middle of the button, placed between the rows laid out, since buttons have no feature
      // of their own.
      const int centre = layout.RowAt(w.rect.top + w.rect.Height() / 2.0);
      grid.Text(Column(w.rect.left) + std::max(0, (width - static_cast<int>(label.size())) / 2), centre, label,
                {look.reverse, look.dim, (w.style & 0xF) == platform::BS_DEFPUSHBUTTON});
    } else if (IsList(w)) {
      const int top = layout.Row(&w, 0);
      // The rows between the two edges. There can be more than ListRows gave, when controls beside
      // the list take rows of their own.
      const int visible = layout.Row(&w, 1) - top - 1;
      const int count = static_cast<int>(w.items.size());
      // Keeps the selection near the middle and the window within the list: with 5 rows and 20
      // items, selection 10 shows items 8 to 12 and selection 19 shows 15 to 19. No selection (-1)
      // starts at 0.
      const int first = std::clamp(w.selection - visible / 2, 0, std::max(0, count - visible));
      for (int i = 0; i < visible && first + i < count; ++i) {
        const int at = first + i;
        const bool selected = at == w.selection;
        std::string line = (selected ? "> " : "  ") + w.items[at];
        // Pads or cuts to the full width, so the reversed bar of the selected line reaches across
        // the list.
        line.resize(std::max(0, last - col + 1), ' ');
        grid.Text(col, top + 1 + i, line, {selected && look.reverse, look.dim, selected});
      }
    } else if (IsCombo(w)) {
      const int width = last - col + 1;
      // No valid selection gives an empty value, and the box is still drawn.
      std::string value = w.selection >= 0 && w.selection < static_cast<int>(w.items.size()) ? w.items[w.selection] : "";
      // Three cells go to the brackets and the arrow: a width of 12 leaves 9 for the value.
      value.resize(std::max(0, width - 3), ' ');
      grid.Text(col, row, "[" + value + "\u25be]", look);
    }
  }
  return DialogScreen{grid.Render(), cols};
}

DialogScreen DrawTextBox(const std::string& text, const std::string& footer, int maxColumns) {
  // Lines longer than the box allows are broken at spaces, keeping their indent.
  const std::size_t room = static_cast<std::size_t>(std::max(20, maxColumns - 4));
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    // A line of blanks alone counts as having no indent.
    const std::string indent = line.substr(0, line.find_first_not_of(' ') == std::string::npos ? 0 : line.find_first_not_of(' '));
    while (line.size() > room) {
      // A space right at index room still counts, so a piece can be exactly room long. With room
      // 20, "  alpha beta gamma delta" breaks at index 18 and leaves "  delta".
      std::size_t cut = line.rfind(' ', room);
      // A space within the indent is no place to break, as no word would come off the line; the
      // text is then cut at the full width.
      if (cut == std::string::npos || cut <= indent.size()) cut = room;
      lines.push_back(line.substr(0, cut));
      // The space at the break is dropped; after a cut within a word nothing is lost.
      line = indent + line.substr(line[cut] == ' ' ? cut + 1 : cut);
    }
    lines.push_back(line);
  }
  // The footer is not wrapped, so it can make the box wider than the text needs.
  std::size_t width = footer.size();
  for (const std::string& l : lines) width = std::max(width, l.size());
  const int cols = static_cast<int>(width) + 4;
  // Four rows besides the text: the two edges, the footer and a blank row above it.
  Grid grid(cols, static_cast<int>(lines.size()) + 4);
  grid.Box(0, 0, cols - 1, grid.rows() - 1);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    grid.Text(2, static_cast<int>(i) + 1, lines[i], {false, false, i == 0});
  }
  grid.Text(2, grid.rows() - 2, footer, {false, true, false});
  return DialogScreen{grid.Render(), cols};
}

}  // namespace frontends
