#include "cli/frontends/terminal.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "platform/gdi.h"
#include "resources/dialogs.h"

namespace frontends {

using platform::HWND;
using platform::WindowInfo;

struct TerminalFrontend::Impl {
  termios saved;
};

namespace {

enum class Key { kNone, kUp, kDown, kLeft, kRight, kPageUp, kPageDown, kHome, kEnd, kTab, kBackTab,
                 kEnter, kEscape, kSpace, kDigit, kOther, kInterrupted };
struct KeyPress {
  Key key = Key::kNone;
  char ch = 0;
};

// Reads one key within `timeoutMs` (-1: wait); an Escape alone is told from an escape
// sequence by what follows within 50 ms. A signal caught during the wait (Ctrl-C, when the
// program has a handler for it) gives kInterrupted.
KeyPress ReadKey(int fd, int timeoutMs) {
  pollfd p{fd, POLLIN, 0};
  int ready = poll(&p, 1, timeoutMs);
  if (ready < 0 && errno == EINTR) return {Key::kInterrupted, 0};
  if (ready <= 0) return {};
  unsigned char c = 0;
  if (read(fd, &c, 1) != 1) return {Key::kEscape, 0};  // the terminal went away: cancel
  switch (c) {
    case '\t': return {Key::kTab, 0};
    case '\r':
    case '\n': return {Key::kEnter, 0};
    case ' ': return {Key::kSpace, 0};
    case 0x1b: break;
    default:
      if (c >= '0' && c <= '9') return {Key::kDigit, static_cast<char>(c)};
      return {Key::kOther, static_cast<char>(c)};
  }
  std::string seq;
  for (;;) {
    pollfd q{fd, POLLIN, 0};
    if (poll(&q, 1, 50) <= 0) break;
    unsigned char d = 0;
    if (read(fd, &d, 1) != 1) break;
    seq.push_back(static_cast<char>(d));
    if (seq.size() >= 2 && ((d >= 'A' && d <= 'Z') || d == '~' || (d >= 'a' && d <= 'z'))) break;
    if (seq.size() > 6) break;
  }
  if (seq.empty()) return {Key::kEscape, 0};
  if (seq == "[A" || seq == "OA") return {Key::kUp, 0};
  if (seq == "[B" || seq == "OB") return {Key::kDown, 0};
  if (seq == "[C" || seq == "OC") return {Key::kRight, 0};
  if (seq == "[D" || seq == "OD") return {Key::kLeft, 0};
  if (seq == "[H" || seq == "OH" || seq == "[1~") return {Key::kHome, 0};
  if (seq == "[F" || seq == "OF" || seq == "[4~") return {Key::kEnd, 0};
  if (seq == "[5~") return {Key::kPageUp, 0};
  if (seq == "[6~") return {Key::kPageDown, 0};
  if (seq == "[Z") return {Key::kBackTab, 0};
  return {Key::kOther, 0};
}

std::string WithoutMnemonics(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '&' && i + 1 < text.size()) ++i;
    out.push_back(text[i]);
  }
  return out;
}

bool IsClass(const WindowInfo& w, std::initializer_list<const char*> names) {
  for (const char* n : names) {
    if (w.className == n) return true;
  }
  return false;
}
bool IsRadio(const WindowInfo& w) { return (w.style & 0xF) == platform::BS_AUTORADIOBUTTON; }
bool IsPushButton(const WindowInfo& w) {
  return IsClass(w, {"button", "borbtn"}) && !IsRadio(w) && !(w.style & 0x8000);
}
bool IsList(const WindowInfo& w) { return w.className == "listbox"; }
bool IsCombo(const WindowInfo& w) { return w.className == "combobox"; }
bool Focusable(const WindowInfo& w) {
  return w.enabled && w.visible && (IsPushButton(w) || IsRadio(w) || IsList(w) || IsCombo(w));
}

// A screen of character cells, each with its own look.
struct Cell {
  std::string glyph = " ";
  bool reverse = false;
  bool dim = false;
  bool bold = false;
};
class Screen {
 public:
  Screen(int cols, int rows) : cols_(cols), rows_(rows), cells_(std::size_t(cols) * rows) {}
  void Put(int col, int row, const std::string& text, bool reverse = false, bool dim = false,
           bool bold = false) {
    // (text is ASCII, or one multi-byte glyph given alone)
    bool single = !text.empty() && static_cast<unsigned char>(text[0]) >= 0x80;
    std::vector<std::string> glyphs;
    if (single) glyphs.push_back(text);
    else for (char c : text) glyphs.emplace_back(1, c);
    for (std::size_t i = 0; i < glyphs.size(); ++i) {
      int c = col + static_cast<int>(i);
      if (c < 0 || c >= cols_ || row < 0 || row >= rows_) continue;
      cells_[std::size_t(row) * cols_ + c] = Cell{glyphs[i], reverse, dim, bold};
    }
  }
  std::string Render() const {
    std::string out = "\x1b[H\x1b[2J";
    for (int r = 0; r < rows_; ++r) {
      out += "\x1b[" + std::to_string(r + 1) + ";1H";
      for (int c = 0; c < cols_; ++c) {
        const Cell& cell = cells_[std::size_t(r) * cols_ + c];
        std::string sgr = "\x1b[0";
        if (cell.reverse) sgr += ";7";
        if (cell.dim) sgr += ";2";
        if (cell.bold) sgr += ";1";
        out += sgr + "m" + cell.glyph;
      }
      out += "\x1b[0m";
    }
    return out;
  }

 private:
  int cols_, rows_;
  std::vector<Cell> cells_;
};

int Round(double v) { return static_cast<int>(v + 0.5); }

// The dialog drawn in cells: a framed box with the caption in its top line.
std::string DrawDialog(HWND dialog, HWND focus, const std::string& footer) {
  std::optional<WindowInfo> d = platform::DescribeWindow(dialog);
  platform::RECT client;
  platform::GetClientRect(dialog, &client);
  int cols = Round(client.Width() / double(platform::kFontCellWidth)) + 2;
  int rows = Round(client.Height() / double(platform::kFontCellHeight)) + 2;
  Screen screen(std::max(cols, static_cast<int>(footer.size())) + 1, rows + 1);
  for (int c = 1; c < cols - 1; ++c) {
    screen.Put(c, 0, "\u2500");
    screen.Put(c, rows - 1, "\u2500");
  }
  for (int r = 1; r < rows - 1; ++r) {
    screen.Put(0, r, "\u2502");
    screen.Put(cols - 1, r, "\u2502");
  }
  screen.Put(0, 0, "\u250c");
  screen.Put(cols - 1, 0, "\u2510");
  screen.Put(0, rows - 1, "\u2514");
  screen.Put(cols - 1, rows - 1, "\u2518");
  std::string caption = " " + d->text + " ";
  screen.Put(std::max(1, (cols - static_cast<int>(caption.size())) / 2), 0, caption, false, false, true);

  for (HWND h : platform::GetChildren(dialog)) {
    std::optional<WindowInfo> w = platform::DescribeWindow(h);
    if (!w || !w->visible) continue;
    const platform::RECT& r = w->rect;
    int col = 1 + Round(r.left / double(platform::kFontCellWidth));
    int width = std::max(1, Round(r.Width() / double(platform::kFontCellWidth)));
    int lineHeight = std::min<int>(r.Height(), platform::kFontCellHeight + 4);
    int row = 1 + Round((r.top + lineHeight / 2.0) / platform::kFontCellHeight - 0.5);
    bool focused = h == focus;
    bool dim = !w->enabled;
    if (w->className == "static") {
      std::string text = WithoutMnemonics(w->text);
      std::vector<std::string> lines{text};
      if (static_cast<int>(text.size()) > width && r.Height() > platform::kFontCellHeight + 4) {
        std::size_t space = text.rfind(' ', width);
        if (space != std::string::npos) lines = {text.substr(0, space), text.substr(space + 1)};
      }
      for (std::size_t i = 0; i < lines.size(); ++i) {
        std::string line = lines[i].substr(0, std::max(width, 0));
        int at = col;
        if ((w->style & 0x3) == platform::SS_CENTER) at = col + (width - static_cast<int>(line.size())) / 2;
        if ((w->style & 0x3) == platform::SS_RIGHT) at = col + width - static_cast<int>(line.size());
        screen.Put(at, row + static_cast<int>(i), line, false, dim);
      }
    } else if (IsRadio(*w)) {
      screen.Put(col, row, w->checked ? "\u25c6" : "\u25c7", false, dim);
      screen.Put(col + 1, row, WithoutMnemonics(w->text), focused, dim);
    } else if (IsPushButton(*w)) {
      std::string label = "[" + WithoutMnemonics(w->text) + "]";
      int centre = 1 + Round((r.top + r.Height() / 2.0) / platform::kFontCellHeight - 0.5);
      screen.Put(col + std::max(0, (width - static_cast<int>(label.size())) / 2), centre, label, focused,
                 dim, (w->style & 0xF) == platform::BS_DEFPUSHBUTTON);
    } else if (IsList(*w)) {
      int top = 1 + Round(r.top / double(platform::kFontCellHeight));
      int bottom = 1 + Round(r.bottom / double(platform::kFontCellHeight));
      int visible = std::max(1, bottom - top - 1);
      int first = std::clamp(w->selection - visible / 2, 0,
                             std::max(0, static_cast<int>(w->items.size()) - visible));
      for (int c = col; c < col + width; ++c) {
        screen.Put(c, top, focused ? "\u2550" : "\u2500", false, dim);
        screen.Put(c, bottom, focused ? "\u2550" : "\u2500", false, dim);
      }
      for (int i = 0; i < visible && first + i < static_cast<int>(w->items.size()); ++i) {
        int at = first + i;
        bool selected = at == w->selection;
        std::string line = (selected ? "> " : "  ") + w->items[at];
        line.resize(std::max(0, width), ' ');
        screen.Put(col, top + 1 + i, line, selected && focused, dim, selected);
      }
    } else if (IsCombo(*w)) {
      std::string value = w->selection >= 0 && w->selection < static_cast<int>(w->items.size())
                              ? w->items[w->selection] : "";
      value.resize(std::max(0, width - 3), ' ');
      screen.Put(col, row, "[" + value + "v]", focused, dim);
    }
  }
  screen.Put(0, rows, footer, false, true);
  return screen.Render();
}

std::vector<HWND> FocusOrder(HWND dialog) {
  std::vector<HWND> order;
  for (HWND h : platform::GetChildren(dialog)) {
    std::optional<WindowInfo> w = platform::DescribeWindow(h);
    if (!w || !Focusable(*w)) continue;
    // The radio buttons of one group are one stop: its checked button, else its first.
    if (IsRadio(*w) && !order.empty()) {
      std::optional<WindowInfo> prev = platform::DescribeWindow(order.back());
      if (prev && IsRadio(*prev) && !(w->style & platform::WS_GROUP)) {
        if (w->checked) order.back() = h;
        continue;
      }
    }
    order.push_back(h);
  }
  return order;
}

void Press(HWND button) {
  if (!platform::IsWindowEnabled(button)) return;
  platform::SendMessage(button, platform::WM_LBUTTONDOWN, 0, 0);
  if (platform::IsWindow(button)) platform::SendMessage(button, platform::WM_LBUTTONUP, 0, 0);
}

// Moves a list's or a box's selection by `delta`, within its entries.
void MoveSelection(HWND h, bool list, int delta, bool absolute = false) {
  std::optional<WindowInfo> w = platform::DescribeWindow(h);
  int count = static_cast<int>(w->items.size());
  if (count == 0) return;
  int at = absolute ? delta : std::max(0, w->selection) + delta;
  at = std::clamp(at, 0, count - 1);
  platform::SendMessage(h, list ? platform::LB_SETCURSEL : platform::CB_SETCURSEL,
                        static_cast<platform::WPARAM>(at), 0);
}

// The radio buttons of the group that h belongs to.
std::vector<HWND> RadioGroup(HWND h) {
  std::vector<HWND> group;
  for (HWND s : platform::GetChildren(platform::GetParent(h))) {
    std::optional<WindowInfo> w = platform::DescribeWindow(s);
    if (!w || !IsRadio(*w)) {
      if (!group.empty() && std::find(group.begin(), group.end(), h) != group.end()) break;
      continue;
    }
    if (w->style & platform::WS_GROUP) {
      if (std::find(group.begin(), group.end(), h) != group.end()) break;
      group.clear();
    }
    group.push_back(s);
  }
  return group;
}

}  // namespace

TerminalFrontend::TerminalFrontend(int inFd, int outFd, std::ostream& plain)
    : in_(inFd), out_(outFd), terminal_(isatty(inFd) && isatty(outFd)), lines_(plain) {}

TerminalFrontend::~TerminalFrontend() {
  LeaveRawMode();
  delete raw_;
}

void TerminalFrontend::EnterRawMode() {
  if (!terminal_ || raw_ != nullptr) return;
  raw_ = new Impl;
  if (tcgetattr(in_, &raw_->saved) != 0) {
    delete raw_;
    raw_ = nullptr;
    return;
  }
  termios t = raw_->saved;
  t.c_lflag &= ~(ICANON | ECHO);
  t.c_iflag &= ~(ICRNL | IXON);
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  tcsetattr(in_, TCSANOW, &t);
  Write("\x1b[?25l");  // hide the cursor
}

void TerminalFrontend::LeaveRawMode() {
  if (raw_ == nullptr) return;
  tcsetattr(in_, TCSANOW, &raw_->saved);
  delete raw_;
  raw_ = nullptr;
  Write("\x1b[0m\x1b[H\x1b[2J\x1b[?25h");
}

void TerminalFrontend::Write(const std::string& bytes) const {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(out_, bytes.data() + done, bytes.size() - done);
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

void TerminalFrontend::RunModalLoop(HWND dialog) {
  if (preset_) {
    ApplyPreset(dialog, *preset_);
    preset_.reset();
  }
  if (!terminal_) {
    platform::EndDialog(dialog, platform::IDCANCEL);
    return;
  }
  EnterRawMode();
  const std::string footer = " Tab: next  arrows: choose  Enter: OK  Esc: Cancel";
  // The focus starts on the list, the control the dialog is about.
  std::vector<HWND> order = FocusOrder(dialog);
  std::size_t focus = 0;
  for (std::size_t i = 0; i < order.size(); ++i) {
    if (IsList(*platform::DescribeWindow(order[i]))) {
      focus = i;
      break;
    }
  }
  std::string digits;
  while (!platform::IsDialogEnded(dialog)) {
    order = FocusOrder(dialog);
    if (order.empty()) {
      platform::EndDialog(dialog, platform::IDCANCEL);
      break;
    }
    focus = std::min(focus, order.size() - 1);
    HWND h = order[focus];
    Write(DrawDialog(dialog, h, footer));
    KeyPress k = ReadKey(in_, 500);
    std::optional<WindowInfo> w = platform::DescribeWindow(h);
    if (k.key != Key::kDigit) digits.clear();
    switch (k.key) {
      case Key::kNone: break;
      case Key::kTab: focus = (focus + 1) % order.size(); break;
      case Key::kBackTab: focus = (focus + order.size() - 1) % order.size(); break;
      case Key::kEscape:
      case Key::kInterrupted: Press(platform::GetDlgItem(dialog, platform::IDCANCEL)); break;
      case Key::kEnter:
        if (IsPushButton(*w)) Press(h);
        else Press(platform::GetDlgItem(dialog, platform::IDOK));
        break;
      case Key::kSpace:
        if (IsPushButton(*w) || IsRadio(*w)) Press(h);
        break;
      case Key::kUp:
      case Key::kDown:
      case Key::kLeft:
      case Key::kRight: {
        int delta = (k.key == Key::kUp || k.key == Key::kLeft) ? -1 : 1;
        if (IsList(*w) || IsCombo(*w)) {
          MoveSelection(h, IsList(*w), delta);
        } else if (IsRadio(*w)) {
          std::vector<HWND> group = RadioGroup(h);
          auto it = std::find(group.begin(), group.end(), h);
          int at = static_cast<int>(it - group.begin()) + delta;
          if (at >= 0 && at < static_cast<int>(group.size()) && platform::IsWindowEnabled(group[at])) {
            Press(group[at]);
            order[focus] = group[at];
          }
        } else {
          focus = (focus + (delta > 0 ? 1 : order.size() - 1)) % order.size();
        }
        break;
      }
      case Key::kPageUp:
      case Key::kPageDown:
        if (IsList(*w) || IsCombo(*w)) MoveSelection(h, IsList(*w), k.key == Key::kPageUp ? -10 : 10);
        break;
      case Key::kHome:
      case Key::kEnd:
        if (IsList(*w) || IsCombo(*w)) {
          MoveSelection(h, IsList(*w), k.key == Key::kHome ? 0 : 0xFFFF, true);
        }
        break;
      case Key::kDigit:
        // Typing a number in the list goes to the entry with that text.
        if (IsList(*w)) {
          digits.push_back(k.ch);
          for (int attempt = 0; attempt < 2; ++attempt) {
            auto found = std::find(w->items.begin(), w->items.end(), digits);
            if (found != w->items.end()) {
              MoveSelection(h, true, static_cast<int>(found - w->items.begin()), true);
              break;
            }
            digits = std::string(1, k.ch);
          }
        }
        break;
      case Key::kOther:
        break;
    }
  }
  LeaveRawMode();
}

void TerminalFrontend::WindowShown(HWND window) {
  if (platform::IsModalDialog(window)) return;
  if (!terminal_) {
    lines_.Update(window);
    return;
  }
  progress_ = window;
  EnterRawMode();
  DrawProgress(window);
}

void TerminalFrontend::WindowChanged(HWND window) {
  if (platform::IsModalDialog(window)) return;
  if (!terminal_) {
    lines_.Update(window);
    return;
  }
  if (window == progress_) dirty_ = true;
}

void TerminalFrontend::WindowDestroyed(HWND window) {
  if (!terminal_) {
    lines_.Closed(window);
    return;
  }
  if (window == progress_) {
    progress_ = 0;
    LeaveRawMode();
  }
}

void TerminalFrontend::PumpInput() {
  if (!terminal_ || progress_ == 0) return;
  if (dirty_ && std::chrono::steady_clock::now() - lastDraw_ > std::chrono::milliseconds(40)) {
    DrawProgress(progress_);
  }
  for (;;) {
    KeyPress k = ReadKey(in_, 0);
    if (k.key == Key::kNone || k.key == Key::kInterrupted) break;
    if (k.key == Key::kEscape || k.ch == 'c' || k.ch == 'C') {
      HWND cancel = platform::GetDlgItem(progress_, resources::progress::kCancel);
      if (std::optional<WindowInfo> w = platform::DescribeWindow(cancel)) {
        platform::PostMessage(cancel, platform::WM_LBUTTONDOWN, 0,
                              platform::MAKELONG(static_cast<std::uint16_t>(w->rect.Width() / 2),
                                                 static_cast<std::uint16_t>(w->rect.Height() / 2)));
      }
      break;
    }
  }
}

// The framebuffer in half blocks (upper half the foreground colour, lower half the
// background), each cell the average of its pixels, scaled to the terminal's height.
void TerminalFrontend::DrawProgress(HWND window) {
  dirty_ = false;
  lastDraw_ = std::chrono::steady_clock::now();
  const platform::Framebuffer* fb = platform::WindowFramebuffer(window);
  if (fb == nullptr || fb->width == 0) return;
  winsize size{};
  int rows = 24;
  if (ioctl(out_, TIOCGWINSZ, &size) == 0 && size.ws_row > 4) rows = size.ws_row;
  int usable = rows - 1;
  int scale = std::max(1, (fb->height + 2 * usable - 1) / (2 * usable));
  int cols = (fb->width + scale - 1) / scale;
  int cells = (fb->height + 2 * scale - 1) / (2 * scale);
  auto average = [&](int cx, int py) {
    long r = 0, g = 0, b = 0, n = 0;
    for (int y = py * scale; y < std::min(fb->height, (py + 1) * scale); ++y) {
      for (int x = cx * scale; x < std::min(fb->width, (cx + 1) * scale); ++x) {
        platform::COLORREF c = fb->At(x, y);
        r += platform::GetRValue(c);
        g += platform::GetGValue(c);
        b += platform::GetBValue(c);
        ++n;
      }
    }
    if (n == 0) return std::string("192;192;192");
    return std::to_string(r / n) + ";" + std::to_string(g / n) + ";" + std::to_string(b / n);
  };
  std::string out = "\x1b[H\x1b[2J";
  for (int row = 0; row < cells; ++row) {
    out += "\x1b[" + std::to_string(row + 1) + ";1H";
    for (int c = 0; c < cols; ++c) {
      out += "\x1b[38;2;" + average(c, 2 * row) + "m\x1b[48;2;" + average(c, 2 * row + 1) + "m\u2580";
    }
    out += "\x1b[0m";
  }
  using namespace resources::progress;
  std::string texts[] = {
      platform::GetWindowText(window),
      platform::GetDlgItemText(window, kDirection),
      platform::GetDlgItemText(window, kPercentage) + " % completed",
      "[Cancel]  Esc or c",
  };
  for (int i = 0; i < 4; ++i) {
    out += "\x1b[" + std::to_string(2 + 2 * i) + ";" + std::to_string(cols + 3) + "H" + texts[i];
  }
  Write(out);
}

}  // namespace frontends
