// The desktop frontend: the platform's top-level windows (the driver's voice dialog and
// progress display) shown as desktop windows by the toolkit's thread, and the person's
// presses and keys, which reach the host's thread through the inbox, turned into the window
// messages the dialogs answer. Everything here but the toolkit's own side runs on the
// host's thread, inside the platform's calls (PeekMessage, the modal loop, the window
// notifications), so nothing on the toolkit's thread ever calls into the driver.
//
// A press lands on the control under it (ChildWindowFromPoint) as WM_LBUTTONDOWN and its
// release on the same control as WM_LBUTTONUP; the wheel is WM_MOUSEWHEEL; keys go to the
// dialog's keyboard (IsDialogMessage). A press on a drop-down list shows its entries in a
// desktop menu, and the entry chosen is selected in the box. On the progress display, which
// has no modal loop, Escape, Enter, Space and closing the window are a press on its Cancel
// button, queued for the driver's own poll as a click would be. F1 presses Help. While the
// driver shows its wait cursor (the platform's cursor observer says so), every window shows
// the desktop's busy cursor. The host's help opens in a window of its own.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "desktop/dialog_scene.h"
#include "desktop/help_window.h"
#include "desktop/inbox.h"
#include "desktop/presented_window.h"
#include "desktop/toolkit.h"
#include "jobs/answers.h"
#include "platform/cursor.h"
#include "platform/user.h"

namespace desktop {

class DesktopFrontend : public platform::Frontend {
 public:
  // `owner` (toolkit thread): the desktop window the dialogs stay above; null for none.
  // `look`: how the driver's windows are drawn.
  DesktopFrontend(Toolkit& toolkit, Inbox& inbox, std::function<GtkWindow*()> owner, Look look = Look::kTheme);
  ~DesktopFrontend() override;
  DesktopFrontend(const DesktopFrontend&) = delete;
  DesktopFrontend& operator=(const DesktopFrontend&) = delete;

  // Choices set in the next voice dialog before the person acts.
  void Preset(jobs::SampleListAnswers preset) { preset_ = std::move(preset); }
  // Asked before OK is pressed in a modal dialog (a click, Enter, Space or Alt+O): a reason
  // not to pass it on, shown in a message over the dialog, which stays; empty: pass it.
  void SetOkCheck(std::function<std::string(platform::HWND dialog)> check) { okCheck_ = std::move(check); }
  // Called with each modal dialog when its loop has ended (the window still exists).
  void SetModalEndHook(std::function<void(platform::HWND)> hook) { modalEnd_ = std::move(hook); }
  // Called as the driver polls for input (its message loop), and with each top-level
  // window that goes: where the host follows a transfer.
  void SetPollHook(std::function<void()> hook) { pollHook_ = std::move(hook); }
  void SetWindowGoneHook(std::function<void(platform::HWND)> hook) { goneHook_ = std::move(hook); }
  // Lines beside the progress display while one is up (the host's figures); empty: none.
  void ShowBesideProgress(const std::string& text);
  // What the host knows of each voice, 1 to 64, shown beside the voice dialog's entries in
  // the theme's look ("" for a voice it knows nothing of); empty: nothing.
  void SetVoiceNotes(std::vector<std::string> notes) { extras_.voiceNotes = std::move(notes); }
  // Every frame of the data phase has moved: the progress display stands at 100 (the
  // theme's look), as the host's own figures do.
  void SetDataComplete(bool complete);
  // Whether the person pressed Cancel on a progress display since the last Reset.
  bool CancelPressed() const { return cancelPressed_; }
  void ResetCancel() { cancelPressed_ = false; }
  // The host's own message loop, between its requests: input is routed and what is queued
  // is dispatched.
  void DispatchQueued();

  void RunModalLoop(platform::HWND dialog) override;
  void WindowShown(platform::HWND window) override;
  void WindowChanged(platform::HWND window) override;
  void WindowDestroyed(platform::HWND window) override;
  void PumpInput() override;
  // The host's help in a window of its own, over the owner; the dialog stays usable.
  void ShowHelp(platform::HWND owner, std::string_view text) override;

 private:
  using Presented = std::map<platform::HWND, std::unique_ptr<PresentedWindow>>;
  void Publish(platform::HWND window, bool shown);
  void Route(const InputEvent& e);
  void PressCancel(platform::HWND window);
  // Whether OK may be pressed in the dialog; when not, says why over it.
  bool OkAllowed(platform::HWND dialog);
  void CursorShown(platform::HCURSOR cursor);

  Toolkit& toolkit_;
  Inbox& inbox_;
  std::function<GtkWindow*()> owner_;
  Look look_;
  SceneExtras extras_;
  std::shared_ptr<Presented> presented_;  // used on the toolkit's thread only
  std::shared_ptr<HelpWindow> help_;       // likewise
  platform::CursorObserver previousObserver_;
  bool busy_ = false;
  std::optional<jobs::SampleListAnswers> preset_;
  std::function<void(platform::HWND)> modalEnd_;
  std::function<void()> pollHook_;
  std::function<void(platform::HWND)> goneHook_;
  std::function<std::string(platform::HWND)> okCheck_;
  bool swallowUp_ = false;  // the release of a press on OK that was not passed on
  platform::HWND pressed_ = 0;
  bool cancelPressed_ = false;
};

}  // namespace desktop
