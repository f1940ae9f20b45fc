/*
 * Carries a voice choice between a job and the driver's voice dialog in both directions, and
 * checks loop picks against the loops a wave really has. Jobs count voices from 1 and the list box
 * from 0, so the shift by one is made here each way. Loop positions pass unshifted, because
 * position 0 of a loop box is None.
 */
#include "jobs/dialog_choices.h"

#include <utility>

#include "host/records.h"
#include "resources/dialogs.h"

namespace jobs {

SampleListAnswers AnswersOf(const DialogChoices& c, bool sending) {
  SampleListAnswers answers;
  // Voice 1 becomes entry 0. Without a voice, the entry keeps the value SampleListAnswers starts
  // with.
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
  // LB_GETCURSEL gives -1 when nothing is selected, which becomes 0; entry 63 becomes voice 64.
  return entry < 0 ? 0 : static_cast<int>(entry) + 1;
}

VoiceDialogOutcome ReadVoiceDialog(platform::HWND dialog) {
  using namespace resources::sample_list;
  VoiceDialogOutcome out;
  if (platform::DialogEndCode(dialog) != platform::IDOK) return out;
  out.voice = ListedVoice(dialog);
  // The sustain box answers for both: when it is disabled, neither loop is read and both stay -1.
  if (platform::IsWindowEnabled(platform::GetDlgItem(dialog, kSustainLoop))) {
    out.sustain = static_cast<int>(platform::SendDlgItemMessage(dialog, kSustainLoop, platform::CB_GETCURSEL, 0, 0));
    out.release = static_cast<int>(platform::SendDlgItemMessage(dialog, kReleaseLoop, platform::CB_GETCURSEL, 0, 0));
  }
  return out;
}

std::optional<JobError> LoopChoiceProblem(const std::string& what, int choice, const std::string& file,
                                          const std::vector<hostapp::Loop>& loops) {
  // 0 is None, and a combo box without a selection gives -1.
  if (choice <= 0) return std::nullopt;
  const auto problem = [&](const std::string& why) {
    return JobError(JobError::Kind::kBadRequest, what + " " + std::to_string(choice) + ": " + why);
  };
  // Has to precede the indexing below: with 2 loops, choice 3 ends here and choice 2 reads
  // loops[1].
  if (static_cast<std::size_t>(choice) > loops.size())
    return problem(file + " has " + std::to_string(loops.size()) + (loops.size() == 1 ? " loop" : " loops") +
                   " (0 is None.)");
  if (loops[static_cast<std::size_t>(choice) - 1].type == host::loop::kTypeEmpty)
    return problem("loop " + std::to_string(choice) + " of " + file + " is in no use (0 is None.)");
  return std::nullopt;
}

std::optional<JobError> LoopBoxesProblem(platform::HWND dialog, const std::string& file,
                                         const std::vector<hostapp::Loop>& loops) {
  using namespace resources::sample_list;
  for (auto [box, what] : {std::pair{kSustainLoop, "Sustain Loop"}, std::pair{kReleaseLoop, "Release Loop"}}) {
    const platform::HWND h = platform::GetDlgItem(dialog, box);
    if (h == 0 || !platform::IsWindowEnabled(h)) continue;
    const auto at = static_cast<int>(platform::SendMessage(h, platform::CB_GETCURSEL, 0, 0));
    if (std::optional<JobError> problem = LoopChoiceProblem(what, at, file, loops)) return problem;
  }
  return std::nullopt;
}

}  // namespace jobs
