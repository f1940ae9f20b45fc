#include "jobs/dialog_choices.h"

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

}  // namespace jobs
