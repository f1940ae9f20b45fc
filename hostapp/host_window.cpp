/*
 * Keeps one top-level window through which the driver reports status text and asks for help, and
 * records what arrives. Handle creates the window on demand; messages sent to it then reach
 * Procedure through the callback registered with the window class. Procedure stores a status text
 * or help context before it calls the hook, so a hook already sees the new state through the
 * accessors.
 */
#include "hostapp/host_window.h"

#include "platform/memory.h"

namespace hostapp {

namespace pl = platform;

namespace {

constexpr std::string_view kWindowClass = "FZ1HostWindow";

// The NUL-terminated text at p, up to kMaxStatusLength characters or the end of its block;
// "" for a pointer that names no memory.
std::string ReadStatusText(pl::FarPtr p) {
  std::string text;
  // The range is tested one byte at a time because the length is unknown until the NUL, so a text
  // that fills its block without one ends there.
  while (text.size() < kMaxStatusLength && pl::IsValidRange(p, static_cast<std::uint32_t>(text.size()), 1)) {
    char c = static_cast<char>(pl::ReadU8(p, static_cast<std::uint32_t>(text.size())));
    if (c == '\0') break;
    text.push_back(c);
  }
  return text;
}

}  // namespace

pl::HWND HostWindow::Handle() {
  // IsWindow catches a handle kept after its window was destroyed; such a handle falls through and
  // is replaced.
  if (hwnd_ != 0 && pl::IsWindow(hwnd_)) return hwnd_;
  // The class can outlast a destroyed window, so it is registered only when it is absent.
  if (!pl::IsClassRegistered(kWindowClass)) {
    // The host window lives as long as the process (TheHost is never destroyed).
    pl::RegisterClass(kWindowClass, [this](pl::HWND h, pl::UINT m, pl::WPARAM w, pl::LPARAM l) {
      return Procedure(h, m, w, l);
    });
  }
  hwnd_ = pl::CreateWindow(kWindowClass, "fz1", pl::WS_POPUP | pl::WS_CAPTION, 0, 0, 320, 200, 0, -1);
  return hwnd_;
}

// hwnd_ is left as it is, so a handle the driver already holds goes on reaching this object.
void HostWindow::Reset() {
  statusLine_.clear();
  statusMessages_.clear();
  helpRequests_.clear();
  statusHook_ = nullptr;
  helpHook_ = nullptr;
}

pl::LRESULT HostWindow::Procedure(pl::HWND hwnd, pl::UINT message, pl::WPARAM wParam, pl::LPARAM lParam) {
  if (message == pl::RegisterWindowMessage(kStatusMessageName)) {
    statusLine_ = ReadStatusText(pl::FarPtr::FromSegPtr(lParam));
    statusMessages_.push_back(statusLine_);
    if (statusHook_) statusHook_(statusLine_);
    return 0;
  }
  if (message == kHelpMessage) {
    helpRequests_.push_back(wParam);
    if (helpHook_) helpHook_(wParam);
    // With no frontend in use the request is still recorded and handed to the hook; just the
    // display is skipped.
    if (pl::Frontend* frontend = pl::GetFrontend()) frontend->ShowHelp(hwnd, DialogHelpText(wParam));
    return 0;
  }
  return pl::DefWindowProc(hwnd, message, wParam, lParam);
}

std::string_view DialogHelpText(std::uint16_t context) {
  switch (context) {
    case kHelpContextReceive:
      return "Select A Sample To Get\n"
             "  Pick the FZ-1 voice (1 to 64) to copy into the wave slot and\n"
             "  press OK. The FZ-1 is put into remote save mode and sends the\n"
             "  voice's parameters (name, rate, loops, unity note) and then its\n"
             "  samples. Cancel in the progress window stops the transfer; the\n"
             "  samples received so far are kept.\n";
    case kHelpContextSend:
      return "Select A Sample Location\n"
             "  Pick the FZ-1 voice (1 to 64) that the wave slot's sample\n"
             "  replaces. Left, Right or Sum: which channel of a stereo wave is\n"
             "  sent (Sum mixes both). Sustain and release loop: which of the\n"
             "  wave's loops the FZ-1 marks as such; \"None.\" marks none.\n"
             "  The FZ-1 plays at 36000, 18000 or 9000 Hz: a wave at another\n"
             "  rate plays off its pitch unless it is converted first\n"
             "  (fz1 send --resample). Cancel in the progress window stops\n"
             "  sending after the chunk under way.\n";
    default:
      return "FZ-1 sample list\n"
             "  Pick an FZ-1 voice (1 to 64) and press OK, or Cancel to do nothing.\n";
  }
}

}  // namespace hostapp
