#include "jobs/unseen_transfer.h"

#include "jobs/scripted.h"
#include "resources/dialogs.h"

namespace jobs {

namespace {

using namespace resources::sample_list;

// The scripted frontend in place of the one in use for as long as it lives.
class InPlace {
 public:
  explicit InPlace(ScriptedFrontend& scripted) : previous_(platform::SetFrontend(&scripted)) {}
  ~InPlace() { platform::SetFrontend(previous_); }
  InPlace(const InPlace&) = delete;
  InPlace& operator=(const InPlace&) = delete;

 private:
  platform::Frontend* previous_;
};

}  // namespace

SendChoices ReadSendChoices(DriverSession& session, int slot) {
  SendChoices shown;
  ScriptedFrontend scripted;  // no answers: the dialog is cancelled after the hook
  scripted.SetModalHook([&shown](platform::HWND dialog) {
    auto position = [dialog](int id) {
      const platform::LRESULT at = platform::SendDlgItemMessage(dialog, id, platform::CB_GETCURSEL, 0, 0);
      return static_cast<std::uint16_t>(at < 0 ? 0 : at);  // no position: "None."
    };
    shown.marks = {position(kSustainLoop), position(kReleaseLoop)};
    for (int c = 0; c <= 2; ++c) {
      if (platform::IsDlgButtonChecked(dialog, kLeft + c)) shown.channel = c;
    }
  });
  InPlace inPlace(scripted);
  session.Send(slot, "");
  return shown;
}

TransferResult ReceiveUnseen(DriverSession& session, int slot, int voice) {
  SampleListAnswers answers;
  answers.entry = voice - 1;
  ScriptedFrontend scripted(answers);
  InPlace inPlace(scripted);
  return session.Receive(slot);
}

}  // namespace jobs
