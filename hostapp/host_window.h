// The host program's window: the window whose handle the host gives the driver at open.
// The driver sends it the registered "Halvern Status Message" when a transfer's data phase
// starts (lParam: far pointer to a NUL-terminated text such as "receiving") and message
// 1039 when the user asks for help in the sample list (wParam: the help context). The
// window keeps the status text as the host's status line and hands both to hooks; it
// answers a help request by showing the host's help text for the context through the
// frontend in use (platform::Frontend::ShowHelp), whichever that is.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/user.h"

namespace hostapp {

inline constexpr std::string_view kStatusMessageName = "Halvern Status Message";
inline constexpr platform::UINT kHelpMessage = platform::WM_USER + 15;  // 1039
inline constexpr std::uint16_t kHelpContextReceive = 1123;
inline constexpr std::uint16_t kHelpContextSend = 1124;
// The longest status text the host takes; the rest is cut.
inline constexpr std::size_t kMaxStatusLength = 255;

class HostWindow {
 public:
  HostWindow() = default;
  HostWindow(const HostWindow&) = delete;
  HostWindow& operator=(const HostWindow&) = delete;

  // The window, made on first use, and made anew if it has been destroyed (a test that
  // resets the window table). A top-level window that is never shown.
  platform::HWND Handle();

  // The text of the last status message ("" before the first), and every one in order.
  const std::string& StatusLine() const { return statusLine_; }
  const std::vector<std::string>& StatusMessages() const { return statusMessages_; }
  // The help contexts asked for, in order.
  const std::vector<std::uint16_t>& HelpRequests() const { return helpRequests_; }

  // Called when a status message or a help request arrives (after it is recorded).
  void SetStatusHook(std::function<void(const std::string&)> hook) { statusHook_ = std::move(hook); }
  void SetHelpHook(std::function<void(std::uint16_t)> hook) { helpHook_ = std::move(hook); }

  // Forgets the status line, the requests and the hooks; the window stays.
  void Reset();

 private:
  platform::LRESULT Procedure(platform::HWND, platform::UINT, platform::WPARAM, platform::LPARAM);

  platform::HWND hwnd_ = 0;
  std::string statusLine_;
  std::vector<std::string> statusMessages_;
  std::vector<std::uint16_t> helpRequests_;
  std::function<void(const std::string&)> statusHook_;
  std::function<void(std::uint16_t)> helpHook_;
};

// A short help text for the sample list in the direction of the help context (1123 getting
// a sample, 1124 sending one); a general text for any other context.
std::string_view DialogHelpText(std::uint16_t context);

}  // namespace hostapp
