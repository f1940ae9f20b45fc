/*
 * Puts the preset choices into an open sample list dialog by sending its controls the messages
 * that a selection or a click would cause, passing over choices not given.
 */
#include "jobs/answers.h"

#include "resources/dialogs.h"

namespace jobs {

using platform::HWND;

void ApplyPreset(HWND dialog, const SampleListAnswers& p) {
  using namespace resources::sample_list;
  auto enabled = [dialog](int id) {
    HWND h = platform::GetDlgItem(dialog, id);
    return h != 0 && platform::IsWindowEnabled(h) ? h : HWND{0};
  };
  if (p.entry) {
    if (HWND h = enabled(kVoiceList)) platform::SendMessage(h, platform::LB_SETCURSEL, *p.entry, 0);
  }
  // The button's id is kLeft plus the channel, so 2 gives kLeft + 2; a value outside 0..2 would
  // reach some other control and is ignored.
  if (p.channel && *p.channel >= 0 && *p.channel <= 2) {
    if (HWND h = enabled(kLeft + *p.channel)) {
      platform::SendMessage(h, platform::WM_LBUTTONDOWN, 0, 0);
      platform::SendMessage(h, platform::WM_LBUTTONUP, 0, 0);
    }
  }
  if (p.sustain) {
    if (HWND h = enabled(kSustainLoop)) platform::SendMessage(h, platform::CB_SETCURSEL, *p.sustain, 0);
  }
  if (p.release) {
    if (HWND h = enabled(kReleaseLoop)) platform::SendMessage(h, platform::CB_SETCURSEL, *p.release, 0);
  }
}

}  // namespace jobs
