// A frontend that plays answers given in advance: for each modal dialog the next
// SampleListAnswers (Cancel when there are none left); for a modeless window with a Cancel
// button, a press on it after a given number of polls. It keeps a picture of every modal
// dialog as it stood when its loop began, so tests can look at what a person would have
// seen. Used by tests and by fz1 when the choices are on its command line.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <vector>

#include "jobs/answers.h"
#include "jobs/progress_lines.h"
#include "platform/user.h"

namespace jobs {

// A dialog and its controls (by control number; the first control of a number) as they
// stood.
struct DialogPicture {
  platform::WindowInfo dialog;
  std::map<int, platform::WindowInfo> controls;
  const platform::WindowInfo& Control(int id) const { return controls.at(id); }
};
DialogPicture PictureOf(platform::HWND dialog);

class ScriptedFrontend : public platform::Frontend {
 public:
  ScriptedFrontend() = default;
  explicit ScriptedFrontend(SampleListAnswers answers) { Answer(std::move(answers)); }

  // Answers for the next modal dialog (queued, one set a dialog).
  void Answer(SampleListAnswers answers) { answers_.push_back(std::move(answers)); }
  // Press Cancel (control 2) of a shown modeless window at its n-th poll (1 = the first);
  // nullopt never.
  void CancelProgressAtPoll(std::optional<int> poll) { cancelAtPoll_ = poll; }
  // Plain progress lines go here (none when null).
  void SetProgressOutput(std::ostream* out);
  // Runs inside each modal loop before the answers, with the dialog.
  void SetModalHook(std::function<void(platform::HWND)> hook) { modalHook_ = std::move(hook); }

  const std::vector<DialogPicture>& Dialogs() const { return dialogs_; }
  int Polls() const { return polls_; }
  bool CancelPressed() const { return cancelPressed_; }

  void RunModalLoop(platform::HWND dialog) override;
  void WindowShown(platform::HWND window) override;
  void WindowChanged(platform::HWND window) override;
  void WindowDestroyed(platform::HWND window) override;
  void PumpInput() override;

 private:
  std::deque<SampleListAnswers> answers_;
  std::optional<int> cancelAtPoll_;
  std::function<void(platform::HWND)> modalHook_;
  std::vector<DialogPicture> dialogs_;
  std::vector<platform::HWND> modeless_;
  platform::HWND modal_ = 0;
  int polls_ = 0;
  bool cancelPressed_ = false;
  std::optional<ProgressLines> lines_;
};

// A press and release of the left button in the middle of a control, as a person's click.
void Click(platform::HWND control);
// A press of the left button in the middle of a control, queued as a person's press is
// while the program is busy (the progress display's poll takes it from the queue).
void PostClick(platform::HWND control);

}  // namespace jobs
