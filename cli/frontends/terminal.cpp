/*
 * Runs modal dialogs and shows a transfer's progress on a text terminal by writing escape
 * sequences and reading single keys, and falls back to plain lines when the terminal is absent or
 * too small. A dialog has its own loop in RunModalLoop; progress is drawn when the host calls
 * Refresh, which also reads the cancel keys. Both share one raw mode, entered on demand and left
 * when neither a transfer nor a progress window needs it. The members ending in Shown_ remember
 * what is on the screen so that unchanged content is not written again; code that clears the
 * screen must reset them.
 */
#include "cli/frontends/terminal.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <sstream>
#include <vector>

#include "cli/frontends/dialog_screen.h"
#include "jobs/scripted.h"
#include "platform/gdi.h"
#include "resources/dialogs.h"

namespace frontends {

using platform::HWND;
using platform::WindowInfo;

// The terminal settings to put back on leaving raw mode. The pointer raw_ doubles as the state:
// non-null means raw mode is on.
struct TerminalFrontend::Impl {
  termios saved;
};

namespace {

// Its size in bytes is used as its width in columns when it is centred, so it must stay plain
// ASCII.
const char kDialogFooter[] = " Tab: next  arrows: choose  Enter: OK  Esc: Cancel  F1 or ?: Help";

// kNone means that no key came in time, kInterrupted that a signal ended the wait; neither is a
// key.
enum class Key { kNone, kUp, kDown, kLeft, kRight, kPageUp, kPageDown, kHome, kEnd, kTab, kBackTab,
                 kEnter, kEscape, kSpace, kDigit, kF1, kOther, kInterrupted };
// ch is set for kDigit and for a kOther that came as a single byte; otherwise it is 0.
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
  // An end of input must count as a key: poll keeps reporting it as ready, so kNone here would
  // make the callers' loops spin without end.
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
    // The length test is needed because "OA" begins with a letter and would otherwise end at the
    // O. "[5~" ends at the tilde, its third byte, and "[[A" passes the second bracket and ends at
    // the A.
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
  if (seq == "OP" || seq == "[11~" || seq == "[[A") return {Key::kF1, 0};
  // An unknown sequence carries ch 0, so a letter inside it cannot be taken for a shortcut such as
  // h or c.
  return {Key::kOther, 0};
}

// Columns first, then rows. A zero in either counts as an unknown size, and the callers then put
// in a size of their own.
std::optional<std::pair<int, int>> TerminalSize(int fd) {
  winsize size{};
  if (ioctl(fd, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0) return std::nullopt;
  return std::pair<int, int>{size.ws_col, size.ws_row};
}

bool Focusable(const WindowInfo& w) {
  return w.enabled && w.visible && (IsPushButton(w) || IsRadio(w) || IsList(w) || IsCombo(w));
}

std::vector<HWND> FocusOrder(HWND dialog) {
  std::vector<HWND> order;
  for (HWND h : platform::GetChildren(dialog)) {
    std::optional<WindowInfo> w = platform::DescribeWindow(h);
    if (!w || !Focusable(*w)) continue;
    // The radio buttons of one group are one stop: its checked button, else its first.
    if (IsRadio(*w) && !order.empty()) {
      // Compared with the last stop taken, not the last child, so a label or a disabled button
      // between two radio buttons does not split their group.
      std::optional<WindowInfo> prev = platform::DescribeWindow(order.back());
      if (prev && IsRadio(*prev) && !(w->style & platform::WS_GROUP)) {
        // The checked button takes over the group's place: for A, B (checked) and C, A is added, B
        // replaces it and C is skipped, leaving B as the one stop.
        if (w->checked) order.back() = h;
        continue;
      }
    }
    order.push_back(h);
  }
  return order;
}

// Passes over a zero handle or a disabled button, so the result of a lookup can be handed in
// unchecked.
void Press(HWND button) {
  if (button != 0 && platform::IsWindowEnabled(button)) jobs::Click(button);
}

// Moves a list's or a box's selection by `delta`, within its entries.
void MoveSelection(HWND h, bool list, int delta, bool absolute = false) {
  std::optional<WindowInfo> w = platform::DescribeWindow(h);
  int count = static_cast<int>(w->items.size());
  if (count == 0) return;
  // With absolute, delta is the index itself. A negative selection counts as entry 0, so Down then
  // goes to entry 1. The clamp below stops movement at both ends.
  int at = absolute ? delta : std::max(0, w->selection) + delta;
  at = std::clamp(at, 0, count - 1);
  platform::SendMessage(h, list ? platform::LB_SETCURSEL : platform::CB_SETCURSEL,
                        static_cast<platform::WPARAM>(at), 0);
}

// The radio buttons of the group that h belongs to.
std::vector<HWND> RadioGroup(HWND h) {
  // Collects radio buttons and starts afresh at each WS_GROUP until h is in the list, then stops
  // at the next group or other control. With A (group), B, C (group), D, asking for B gives A and
  // B; asking for D drops those at C and gives C and D.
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

// Rows and columns count from 0 in this code and from 1 in the escape sequence: (0, 0) gives
// "1;1".
std::string MoveTo(int row, int col) { return "\x1b[" + std::to_string(row + 1) + ";" + std::to_string(col + 1) + "H"; }

// Rows of a screen placed at (top, left), each written over what was there.
std::string Place(const std::vector<std::string>& rows, int top, int left) {
  std::string out;
  for (std::size_t r = 0; r < rows.size(); ++r) out += MoveTo(top + static_cast<int>(r), left) + rows[r];
  return out;
}

}  // namespace

// Unlike TerminalSize, this accepts a terminal that reports no rows, since the width is all it
// returns.
std::optional<int> TerminalColumns(int fd) {
  winsize size{};
  if (!isatty(fd) || ioctl(fd, TIOCGWINSZ, &size) != 0 || size.ws_col == 0) return std::nullopt;
  return size.ws_col;
}

// The note is written only when a known size is too small; it may be null, and it stays untouched
// for something that is no terminal.
bool TerminalFits(int fd, std::string* note) {
  if (!isatty(fd)) return false;
  std::optional<std::pair<int, int>> size = TerminalSize(fd);
  if (!size) return true;  // a terminal that does not say its size: take it as large enough
  const bool fits = size->first >= kMinTerminalColumns && size->second >= kMinTerminalRows;
  if (!fits && note != nullptr) {
    *note = "the terminal is " + std::to_string(size->first) + " x " + std::to_string(size->second) +
            ", smaller than the " + std::to_string(kMinTerminalColumns) + " x " + std::to_string(kMinTerminalRows) +
            " that the dialogs need";
  }
  return fits;
}

TerminalFrontend::TerminalFrontend(int inFd, int outFd, std::ostream& plain)
    : in_(inFd), out_(outFd), terminal_(isatty(inFd) && isatty(outFd)), plain_(plain), lines_(plain) {}

// Without this, a frontend destroyed while drawing would leave the shell with no echo and a hidden
// cursor. LeaveRawMode also nulls raw_, so the delete then does nothing.
TerminalFrontend::~TerminalFrontend() {
  LeaveRawMode();
  delete raw_;
}

// The size is asked anew at each call, so a resized terminal can change the answer, but the note
// about it is printed once.
bool TerminalFrontend::Usable() {
  if (!terminal_) return false;
  std::string note;
  if (TerminalFits(out_, &note)) return true;
  if (!noted_) {
    plain_ << "fz1: " << note << ": plain lines instead\n";
    plain_.flush();
    noted_ = true;
  }
  return false;
}

void TerminalFrontend::EnterRawMode() {
  if (!terminal_ || raw_ != nullptr) return;
  raw_ = new Impl;
  // On failure raw_ goes back to null, so the rest of the class sees raw mode as off and there are
  // no settings to restore.
  if (tcgetattr(in_, &raw_->saved) != 0) {
    delete raw_;
    raw_ = nullptr;
    return;
  }
  termios t = raw_->saved;
  // Bytes arrive without waiting for Enter and are not echoed over the drawing. ISIG is left as it
  // was, so Ctrl-C can still raise its signal, which ReadKey reports as kInterrupted.
  t.c_lflag &= ~(ICANON | ECHO);
  // Without ICRNL, Enter arrives as a carriage return, which ReadKey takes as well as a newline.
  // Without IXON, Ctrl-S cannot freeze the output.
  t.c_iflag &= ~(ICRNL | IXON);
  // A read waits for one byte and has no timer of its own; the timeouts are poll's.
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  tcsetattr(in_, TCSANOW, &t);
  Write("\x1b[?25l\x1b[0m\x1b[H\x1b[2J");  // hide the cursor, start from a clear screen
  dialogShown_.clear();
  statusShown_.clear();
  pictureColumns_ = 0;
}

void TerminalFrontend::LeaveRawMode() {
  if (raw_ == nullptr) return;
  tcsetattr(in_, TCSANOW, &raw_->saved);
  delete raw_;
  raw_ = nullptr;
  Write("\x1b[0m\x1b[H\x1b[2J\x1b[?25h");
}

// A terminal may take part of the bytes, so the rest is sent in turn. An error other than an
// interruption drops what is left, which costs no more than the drawing.
void TerminalFrontend::Write(const std::string& bytes) const {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(out_, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

void TerminalFrontend::RunModalLoop(HWND dialog) {
  // A preset serves one dialog: it is cleared here so that the next one starts with its own
  // values.
  if (preset_) {
    jobs::ApplyPreset(dialog, *preset_);
    preset_.reset();
  }
  // With no screen to answer on, the dialog is cancelled rather than left waiting.
  if (!Usable()) {
    platform::EndDialog(dialog, platform::IDCANCEL);
    return;
  }
  // Noted before raw mode is entered, so that the end of the loop knows whether a screen was
  // already in use and must be kept.
  const bool wasRaw = raw_ != nullptr;
  EnterRawMode();
  dialogShown_.clear();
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
  std::string refused;  // why OK was not passed on, shown under the dialog until the next key
  // OK goes on only when the check lets it.
  auto press = [&](HWND button) {
    // An empty answer from the check lets OK through. Other buttons, and OK when no check is set,
    // go straight to Press.
    if (button != 0 && platform::GetDlgCtrlID(button) == platform::IDOK && okCheck_) {
      refused = okCheck_(dialog);
      if (!refused.empty()) return;
    }
    Press(button);
  };
  std::pair<int, int> size{kMinTerminalColumns, kMinTerminalRows};
  while (!platform::IsDialogEnded(dialog)) {
    // Built again each round, since a key may have enabled, disabled or checked controls. The
    // focus is an index into this list, hence the bound below.
    order = FocusOrder(dialog);
    // With nothing to focus there is nothing to work the dialog with, so it is cancelled.
    if (order.empty()) {
      platform::EndDialog(dialog, platform::IDCANCEL);
      break;
    }
    focus = std::min(focus, order.size() - 1);
    HWND h = order[focus];
    // Drawn again only when it changed, or when the terminal changed its size.
    std::pair<int, int> now = TerminalSize(out_).value_or(size);
    DialogScreen screen = DrawDialog(dialog, h);
    // The dialog in the middle of the screen, the keys' line centred under it.
    const int footerColumns = static_cast<int>(sizeof kDialogFooter) - 1;
    // The extra 1 is the keys' line. With 24 rows and a dialog of 20, top is (24 - 20 - 1) / 2 =
    // 1: the dialog takes rows 1 to 20, the keys row 21 and a refusal row 22.
    const int top = std::max(0, (now.second - static_cast<int>(screen.rows.size()) - 1) / 2);
    const int left = std::max(0, (now.first - screen.columns) / 2);
    std::string drawn = Place(screen.rows, top, left) +
                        Place({"\x1b[0;2m" + std::string(kDialogFooter) + "\x1b[0m"},
                              top + static_cast<int>(screen.rows.size()), std::max(0, (now.first - footerColumns) / 2));
    // The reason OK was refused, in bold red under the keys, else that row cleared.
    const std::string reason = refused.substr(0, static_cast<std::size_t>(std::max(0, now.first - 2)));
    drawn += MoveTo(top + static_cast<int>(screen.rows.size()) + 1, 0) + "\x1b[0m\x1b[2K";
    if (!reason.empty())
      drawn += MoveTo(top + static_cast<int>(screen.rows.size()) + 1,
                      std::max(0, (now.first - static_cast<int>(reason.size())) / 2)) +
               "\x1b[1;31m" + reason + "\x1b[0m";
    // After a resize the old drawing may lie anywhere, so the screen is cleared and the remembered
    // text dropped, which forces the write below.
    if (now != size) {
      size = now;
      dialogShown_.clear();
      Write("\x1b[0m\x1b[2J");
    }
    if (drawn != dialogShown_) {
      Write(drawn);
      dialogShown_ = drawn;
    }
    // The timeout brings the loop round twice a second without a key, so that a resize or a
    // changed control shows up.
    KeyPress k = ReadKey(in_, 500);
    std::optional<WindowInfo> w = platform::DescribeWindow(h);
    // A timeout also counts as no digit, so a pause of half a second ends a number being typed. A
    // refusal, by contrast, outlasts timeouts and goes at the next key.
    if (k.key != Key::kDigit) digits.clear();
    if (k.key != Key::kNone) refused.clear();
    switch (k.key) {
      case Key::kNone: break;
      case Key::kTab: focus = (focus + 1) % order.size(); break;
      // Adding size - 1 steps back without going below zero in unsigned arithmetic: from 0 of 5
      // stops, (0 + 4) % 5 = 4.
      case Key::kBackTab: focus = (focus + order.size() - 1) % order.size(); break;
      case Key::kEscape:
      case Key::kInterrupted: Press(platform::GetDlgItem(dialog, platform::IDCANCEL)); break;
      case Key::kF1: Press(platform::GetDlgItem(dialog, resources::sample_list::kHelp)); break;
      case Key::kEnter:
        // On a push button Enter means that button, so Enter on Cancel cancels; on any other
        // control it means OK.
        if (IsPushButton(*w)) press(h);
        else press(platform::GetDlgItem(dialog, platform::IDOK));
        break;
      case Key::kSpace:
        if (IsPushButton(*w) || IsRadio(*w)) press(h);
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
          // Arrows stop at the ends of a group and at a disabled neighbour; they do not wrap. The
          // group is a single stop in the focus order, so the focus index itself stays.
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
          // 0xFFFF is merely past the end of the list; MoveSelection brings it down to the last
          // entry.
          MoveSelection(h, IsList(*w), k.key == Key::kHome ? 0 : 0xFFFF, true);
        }
        break;
      case Key::kDigit:
        // Typing a number in the list goes to the entry with that text.
        if (IsList(*w)) {
          digits.push_back(k.ch);
          // First the digits gathered so far are tried, then the newest alone. With entries "1" to
          // "12", typing 1, 2, 3 selects "1", then "12", and then, as "123" is not there, "3".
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
        if (k.ch == '?' || k.ch == 'h' || k.ch == 'H') Press(platform::GetDlgItem(dialog, resources::sample_list::kHelp));
        break;
    }
  }
  if (wasRaw || inTransfer_) {
    Write("\x1b[0m\x1b[2J");  // the transfer's screen follows
    statusShown_.clear();
  } else {
    LeaveRawMode();
  }
}

void TerminalFrontend::ShowHelp(HWND, std::string_view text) {
  // Outside raw mode there is no screen to draw over, so the text goes out as it is and no key is
  // awaited.
  if (raw_ == nullptr) {
    plain_ << text;
    plain_.flush();
    return;
  }
  std::pair<int, int> size = TerminalSize(out_).value_or(std::pair{kMinTerminalColumns, kMinTerminalRows});
  DialogScreen box = DrawTextBox(std::string(text), "Press any key to go back.", size.first - 2);
  const int top = std::max(0, (size.second - static_cast<int>(box.rows.size())) / 2);
  const int left = std::max(0, (size.first - box.columns) / 2);
  Write(Place(box.rows, top, left));
  KeyPress k;
  while ((k = ReadKey(in_, -1)).key == Key::kNone) {
  }
  // What lay under the box is drawn again.
  Write("\x1b[0m\x1b[2J");
  // The screen is blank now, so the dialog loop must find its remembered drawing different and
  // write it whole.
  dialogShown_.clear();
}

void TerminalFrontend::BeginTransfer() {
  if (!Usable()) return;
  inTransfer_ = true;
  EnterRawMode();
  DrawStatus();
}

void TerminalFrontend::EndTransfer() {
  inTransfer_ = false;
  // A progress window still open keeps the screen; WindowDestroyed then leaves raw mode. Whichever
  // of the two ends last restores the terminal.
  if (progress_ == 0) LeaveRawMode();
}

void TerminalFrontend::WindowShown(HWND window) {
  // Modal dialogs are drawn by RunModalLoop, so their window events are ignored here and in
  // WindowChanged.
  if (platform::IsModalDialog(window)) return;
  if (!Usable()) {
    lines_.Update(window);
    return;
  }
  progress_ = window;
  EnterRawMode();
  Write("\x1b[0m\x1b[2J");
  statusShown_.clear();
  DrawProgress();
}

void TerminalFrontend::WindowChanged(HWND window) {
  if (platform::IsModalDialog(window)) return;
  if (window == progress_) {
    // Drawing is left to Refresh, so a burst of changes costs one picture. Changes of other
    // windows print no lines while the picture is up on a terminal, as they would run through it.
    dirty_ = true;
  } else if (!terminal_ || progress_ == 0) {
    lines_.Update(window);
  }
}

void TerminalFrontend::WindowDestroyed(HWND window) {
  if (window != progress_) {
    lines_.Closed(window);
    return;
  }
  progress_ = 0;
  // Zero tells DrawStatus that there is no picture to stand beside, so the lines move to the top
  // left.
  pictureColumns_ = 0;
  if (inTransfer_) {
    // The transfer goes on (a receive's drain): its lines are shown alone.
    Write("\x1b[0m\x1b[2J");
    statusShown_.clear();
    DrawStatus();
  } else {
    LeaveRawMode();
  }
}

void TerminalFrontend::PumpInput() { Refresh(); }

void TerminalFrontend::Refresh() {
  if (raw_ == nullptr) return;
  const bool complete = complete_ && complete_();
  // The switch to or from complete alters the percentage shown without any window changing, so it
  // has to ask for a redraw itself.
  if (complete != completeShown_) dirty_ = true;
  // Pictures are at least 40 ms apart. One that comes too soon is not lost: dirty_ stays set and a
  // later Refresh draws it.
  if (progress_ != 0 && dirty_ && std::chrono::steady_clock::now() - lastDraw_ > std::chrono::milliseconds(40)) {
    DrawProgress();
  }
  DrawStatus();
  ReadProgressKeys();
}

void TerminalFrontend::ReadProgressKeys() {
  for (;;) {
    // A timeout of 0 returns at once when no key waits, so the transfer is not held up, apart from
    // the short wait that tells an Escape from a sequence.
    KeyPress k = ReadKey(in_, 0);
    if (k.key == Key::kNone || k.key == Key::kInterrupted) break;
    // Other keys are read and dropped, so they do not pile up in front of a later cancel.
    if (k.key != Key::kEscape && k.ch != 'c' && k.ch != 'C') continue;
    // The host's handler, when set, takes the place of the window's Cancel button.
    if (cancelKey_) {
      cancelKey_();
    } else if (progress_ != 0) {
      jobs::PostClick(platform::GetDlgItem(progress_, resources::progress::kCancel));
    }
    break;
  }
}

// The host's lines: beside the progress picture, else alone at the top of the screen.
void TerminalFrontend::DrawStatus() {
  std::vector<std::string> lines;
  if (statusLines_) {
    for (std::string& l : statusLines_()) {
      if (!l.empty()) lines.push_back(std::move(l));
    }
  }
  if (lines == statusShown_) return;
  // Beside a picture the lines start at row 9, below the four captions that DrawProgress puts on
  // rows 1, 3, 5 and 7. On 80 columns with a picture of 40, col is 42 and width 80 - 42 - 1 = 37.
  const int col = pictureColumns_ > 0 ? pictureColumns_ + 2 : 2;
  const int top = pictureColumns_ > 0 ? 9 : 1;
  const int width = TerminalSize(out_).value_or(std::pair{kMinTerminalColumns, kMinTerminalRows}).first - col - 1;
  // Each line broken at spaces into rows that fit; rows no longer used are cleared.
  std::vector<std::string> rows;
  for (const std::string& l : lines) {
    std::istringstream fitted(jobs::FitToWidth(l, width, "  "));
    for (std::string row; std::getline(fitted, row);) rows.push_back(row.substr(0, std::max(0, width)));
  }
  std::string out = "\x1b[0m";
  // Runs to the larger of the new and the old row count: going from 5 rows to 3 also blanks the
  // last two. The erase works from the cursor rightwards, so the picture on the left stays.
  for (std::size_t i = 0; i < std::max(rows.size(), statusRows_); ++i) {
    out += MoveTo(top + static_cast<int>(i), col) + "\x1b[K";
    if (i < rows.size()) out += rows[i];
  }
  Write(out);
  statusRows_ = rows.size();
  statusShown_ = std::move(lines);
}

// The framebuffer in half blocks (upper half the foreground colour, lower half the
// background), each cell the average of its pixels, scaled to the terminal's height.
void TerminalFrontend::DrawProgress() {
  dirty_ = false;
  completeShown_ = complete_ && complete_();
  lastDraw_ = std::chrono::steady_clock::now();
  const platform::Framebuffer* fb = platform::WindowFramebuffer(progress_);
  // With no pixels there is nothing to scale, and the screen stays as it is.
  if (fb == nullptr || fb->width == 0) return;
  int rows = TerminalSize(out_).value_or(std::pair{kMinTerminalColumns, kMinTerminalRows}).second;
  int usable = rows - 1;
  // A cell shows two blocks of pixels, one above the other, so the height is divided by twice the
  // rows and rounded up. For 640 x 480 pixels on 24 rows, usable is 23, scale (480 + 45) / 46 =
  // 11, cols 59 and cells 22.
  int scale = std::max(1, (fb->height + 2 * usable - 1) / (2 * usable));
  int cols = (fb->width + scale - 1) / scale;
  int cells = (fb->height + 2 * scale - 1) / (2 * scale);
  auto average = [&](int cx, int py) {
    long r = 0, g = 0, b = 0, n = 0;
    // py counts half rows, two to a cell. The bounds cut off blocks that reach past the right or
    // bottom edge, and n counts the pixels really summed.
    for (int y = py * scale; y < std::min(fb->height, (py + 1) * scale); ++y) {
      for (int x = cx * scale; x < std::min(fb->width, (cx + 1) * scale); ++x) {
        platform::COLORREF c = fb->At(x, y);
        r += platform::GetRValue(c);
        g += platform::GetGValue(c);
        b += platform::GetBValue(c);
        ++n;
      }
    }
    // The lower half of the last row can lie wholly below the picture: 11 pixels at scale 1 give 6
    // cells, whose last half row is 11, past the end. Grey fills it and avoids a division by zero.
    if (n == 0) return std::string("192;192;192");
    return std::to_string(r / n) + ";" + std::to_string(g / n) + ";" + std::to_string(b / n);
  };
  std::string out;
  for (int row = 0; row < cells; ++row) {
    out += MoveTo(row, 0);
    for (int c = 0; c < cols; ++c) {
      out += "\x1b[38;2;" + average(c, 2 * row) + "m\x1b[48;2;" + average(c, 2 * row + 1) + "m\u2580";
    }
    out += "\x1b[0m";
  }
  using namespace resources::progress;
  const std::string texts[] = {
      platform::GetWindowText(progress_),
      platform::GetDlgItemText(progress_, kDirection),
      (completeShown_ ? std::string("100.0") : platform::GetDlgItemText(progress_, kPercentage)) + " % completed",
      "[Cancel]  Esc or c",
  };
  // The erase after each move removes the rest of a longer earlier text, such as a wider
  // percentage.
  for (int i = 0; i < 4; ++i) out += MoveTo(1 + 2 * i, cols + 2) + "\x1b[K" + texts[i];
  // Kept for DrawStatus, which places the host's lines to the right of this picture.
  pictureColumns_ = cols;
  Write(out);
}

}  // namespace frontends
