/*
 * Presents one transfer's dialogs through a DesktopFrontend installed as the platform's frontend
 * for as long as the transfer lasts. Start brings up the toolkit, then the frontend; Finish takes
 * them down in the reverse order and may be called more than once. What the person chose and
 * whether Cancel was pressed are copied out, so they can still be asked for after Finish.
 */
#include "desktop/desktop_dialogs.h"

#include "desktop/desktop_frontend.h"
#include "desktop/inbox.h"
#include "desktop/toolkit.h"
#include "hostapp/host.h"

namespace desktop {

namespace {

namespace pl = platform;

class DesktopDialogs : public jobs::TransferDialogs {
 public:
  bool Start(const jobs::DialogChoices& c, bool sending, Look look, std::string* why) {
    if (!toolkit_.Start(why)) return false;
    pl::SetScreenSize(toolkit_.ScreenWidth(), toolkit_.ScreenHeight());
    frontend_ = std::make_unique<DesktopFrontend>(toolkit_, inbox_, nullptr, look);
    frontend_->Preset(jobs::AnswersOf(c, sending));
    // Reads the choices as the modal loop ends, before it returns to its caller.
    frontend_->SetModalEndHook([this](pl::HWND dialog) { outcome_ = jobs::ReadVoiceDialog(dialog); });
    previous_ = pl::SetFrontend(frontend_.get());
    return true;
  }
  ~DesktopDialogs() override { Finish(); }

  int ChosenVoice() const override { return outcome_.voice; }
  void CheckLoopBoxes(const std::string& file, int slot) override {
    if (!frontend_) return;
    // The file and slot are captured by value, but the slot's loops are fetched anew at each press
    // of OK. An empty string lets the OK through.
    frontend_->SetOkCheck([file, slot](pl::HWND dialog) -> std::string {
      const std::optional<jobs::JobError> problem = jobs::LoopBoxesProblem(dialog, file, hostapp::TheHost().GetSlot(slot).loops);
      return problem ? problem->what() : "";
    });
  }
  // The desktop's dialogs do not watch the transfer: the Cancel pressed is all they see.
  jobs::TransferSeen Seen() const override {
    jobs::TransferSeen seen;
    seen.cancelled = frontend_ ? frontend_->CancelPressed() : cancelled_;
    return seen;
  }
  void Finish() override {
    if (!frontend_) return;
    // The previous frontend is put back only if this one is still installed, so one set since then
    // is not displaced.
    if (pl::GetFrontend() == frontend_.get()) pl::SetFrontend(previous_);
    cancelled_ = frontend_->CancelPressed();
    // The frontend goes before the toolkit stops, because its destructor posts the closing of its
    // windows to the toolkit.
    frontend_.reset();
    toolkit_.Stop();
  }

 private:
  Toolkit toolkit_;
  Inbox inbox_;
  std::unique_ptr<DesktopFrontend> frontend_;
  pl::Frontend* previous_ = nullptr;
  jobs::VoiceDialogOutcome outcome_;
  bool cancelled_ = false;
};

}  // namespace

std::unique_ptr<jobs::TransferDialogs> StartDesktopDialogs(const jobs::DialogChoices& choices, bool sending, Look look,
                                                           std::string* why) {
  auto dialogs = std::make_unique<DesktopDialogs>();
  if (!dialogs->Start(choices, sending, look, why)) return nullptr;
  return dialogs;
}

}  // namespace desktop
