/*
 * Plays a person's part by sending window messages to the controls of a dialog. RunModalLoop takes
 * one queued set of answers for a dialog, applies the choices before the buttons, and closes what
 * is still open afterwards. Modeless windows are held from WindowShown to WindowDestroyed, and
 * PumpInput counts polls on them to time the press on Cancel. The same window events feed the
 * progress lines when an output is set.
 */
#include "jobs/scripted.h"

#include <algorithm>

#include "resources/dialogs.h"

namespace jobs {

using namespace resources::sample_list;
using platform::HWND;

DialogPicture PictureOf(HWND dialog) {
  DialogPicture picture;
  if (auto info = platform::DescribeWindow(dialog)) picture.dialog = *info;
  for (HWND child : platform::GetChildren(dialog)) {
    auto info = platform::DescribeWindow(child);
    if (info && info->controlId >= 0) picture.controls.emplace(info->controlId, *info);
  }
  return picture;
}

void Click(HWND control) {
  auto info = platform::DescribeWindow(control);
  if (!info) return;
  // The position is relative to the control: one of 80 by 24 is clicked at 40, 12.
  platform::LPARAM centre = platform::MAKELONG(static_cast<std::uint16_t>(info->rect.Width() / 2),
                                               static_cast<std::uint16_t>(info->rect.Height() / 2));
  platform::SendMessage(control, platform::WM_LBUTTONDOWN, 0, centre);
  // The press alone may destroy the control, so the release goes only to one that still exists.
  if (platform::IsWindow(control)) platform::SendMessage(control, platform::WM_LBUTTONUP, 0, centre);
}

void PostClick(HWND control) {
  auto info = platform::DescribeWindow(control);
  if (!info) return;
  platform::PostMessage(control, platform::WM_LBUTTONDOWN, 0,
                        platform::MAKELONG(static_cast<std::uint16_t>(info->rect.Width() / 2),
                                           static_cast<std::uint16_t>(info->rect.Height() / 2)));
}

void ScriptedFrontend::SetProgressOutput(std::ostream* out) {
  if (out == nullptr) lines_.reset();
  else lines_.emplace(*out);
}

void ScriptedFrontend::RunModalLoop(HWND dialog) {
  modal_ = dialog;
  // Taken before the hook runs, so what the hook changes is not in the picture.
  dialogs_.push_back(PictureOf(dialog));
  if (modalHook_) modalHook_(dialog);
  // When the hook has ended the dialog, the queued answers are left for the next one.
  if (answers_.empty() || platform::IsDialogEnded(dialog)) {
    if (!platform::IsDialogEnded(dialog)) Click(platform::GetDlgItem(dialog, kCancel));
    modal_ = 0;
    return;
  }
  // Taken off the queue before any message is sent, so a modal loop entered from one of the clicks
  // below would get the next set, not this one again.
  SampleListAnswers a = std::move(answers_.front());
  answers_.pop_front();
  // Only what a person could reach: disabled controls take nothing.
  auto enabled = [dialog](int id) {
    HWND h = platform::GetDlgItem(dialog, id);
    // A control that is missing or disabled gives 0, and its answer is dropped without an error.
    return h != 0 && platform::IsWindowEnabled(h) ? h : HWND{0};
  };
  if (a.entry) {
    if (HWND list = enabled(kVoiceList)) {
      platform::SendMessage(list, platform::LB_SETCURSEL, static_cast<platform::WPARAM>(*a.entry), 0);
    }
  }
  if (a.channel && *a.channel >= 0 && *a.channel <= 2) {
    // Relies on the three radio buttons having consecutive numbers from kLeft up.
    if (HWND radio = enabled(kLeft + *a.channel)) Click(radio);
  }
  if (a.sustain) {
    if (HWND box = enabled(kSustainLoop)) {
      platform::SendMessage(box, platform::CB_SETCURSEL, static_cast<platform::WPARAM>(*a.sustain), 0);
    }
  }
  if (a.release) {
    if (HWND box = enabled(kReleaseLoop)) {
      platform::SendMessage(box, platform::CB_SETCURSEL, static_cast<platform::WPARAM>(*a.release), 0);
    }
  }
  for (Button b : a.buttons) {
    // Buttons listed after the one that ended the dialog are not pressed.
    if (platform::IsDialogEnded(dialog)) break;
    int id = b == Button::kOk ? kOk : b == Button::kCancel ? kCancel : kHelp;
    if (HWND button = enabled(id)) Click(button);
  }
  if (!platform::IsDialogEnded(dialog)) Click(platform::GetDlgItem(dialog, kCancel));
  // The last resort when the click on Cancel did not end the dialog, so that the loop does not
  // return with it open.
  if (!platform::IsDialogEnded(dialog)) platform::EndDialog(dialog, platform::IDCANCEL);
  modal_ = 0;
}

void ScriptedFrontend::WindowShown(HWND window) {
  if (platform::IsModalDialog(window)) return;  // answered in its loop
  modeless_.push_back(window);
  // The count starts again with each modeless window shown, so CancelProgressAtPoll counts from
  // the latest one.
  polls_ = 0;
  if (lines_) lines_->Update(window);
}

void ScriptedFrontend::WindowChanged(HWND window) {
  if (lines_) lines_->Update(window);
}

void ScriptedFrontend::WindowDestroyed(HWND window) {
  std::erase(modeless_, window);
  if (lines_) lines_->Closed(window);
}

void ScriptedFrontend::PumpInput() {
  for (HWND window : modeless_) {
    // Windows that are gone, and those without a Cancel control, are passed over and do not count
    // as a poll.
    if (window == modal_ || !platform::IsWindow(window)) continue;
    HWND cancel = platform::GetDlgItem(window, resources::progress::kCancel);
    if (cancel == 0) continue;
    ++polls_;
    // With 3 set, polls 1 and 2 do nothing, the third queues the press, and later polls no longer
    // match.
    if (cancelAtPoll_ && polls_ == *cancelAtPoll_) {
      PostClick(cancel);
      cancelPressed_ = true;
    }
    return;  // one window polled at a time
  }
}

}  // namespace jobs
