#include "jobs/dialog_choices.h"

#include <utility>

#include "resources/dialogs.h"

namespace jobs {

frontends::SampleListAnswers AnswersOf(const DialogChoices& c, bool sending) {
  frontends::SampleListAnswers answers;
  if (c.voice) answers.entry = *c.voice - 1;
  if (sending) {
    answers.channel = c.channel;
    answers.sustain = c.sustain;
    answers.release = c.release;
  }
  return answers;
}

int ListedVoice(platform::HWND dialog) {
  const platform::LRESULT entry =
      platform::SendDlgItemMessage(dialog, resources::sample_list::kVoiceList, platform::LB_GETCURSEL, 0, 0);
  return entry < 0 ? 0 : static_cast<int>(entry) + 1;
}

std::string LoopChoiceProblem(const std::string& what, int choice, const std::string& file, std::size_t loops) {
  if (choice < 0 || static_cast<std::size_t>(choice) <= loops) return {};
  return what + " " + std::to_string(choice) + ": " + file + " has " + std::to_string(loops) +
         (loops == 1 ? " loop" : " loops") + " (0 is None.)";
}

std::string LoopBoxesProblem(platform::HWND dialog, const std::string& file, std::size_t loops) {
  using namespace resources::sample_list;
  for (auto [box, what] : {std::pair{kSustainLoop, "Sustain Loop"}, std::pair{kReleaseLoop, "Release Loop"}}) {
    const platform::HWND h = platform::GetDlgItem(dialog, box);
    if (h == 0 || !platform::IsWindowEnabled(h)) continue;
    const auto at = static_cast<int>(platform::SendMessage(h, platform::CB_GETCURSEL, 0, 0));
    if (std::string problem = LoopChoiceProblem(what, at, file, loops); !problem.empty()) return problem;
  }
  return {};
}

}  // namespace jobs
