// The progress display: a modeless dialog with a column of LEDs lit in steps of ten
// percent, the percentage, the direction of the transfer and a Cancel button; the status
// message that tells the host a data phase starts; and the poll for the Cancel button.
//
// When the display cannot be made, progressDialog stays null and ShowPercent, PollCancel
// and CancelProgress do nothing with it: the transfer goes on without a display.
#pragma once

#include <cstdint>

#include "platform/gdi.h"
#include "platform/owl.h"
#include "platform/real48.h"

namespace ui {

class ProgressDialog : public platform::Dialog {
 public:
  explicit ProgressDialog(bool sendingDirection);
  ~ProgressDialog() override;

  bool sending;

  void SetupWindow() override;
  void SetUpProgress();
};

// The display of the transfer under way, from OpenProgress until CancelProgress.
extern ProgressDialog* progressDialog;
// False from the display's construction until CancelProgress, then true.
extern bool cancelFlag;
// PCNTONLED, loaded by the display's constructor and deleted by CancelProgress.
extern platform::HBITMAP ledBitmap;
// The whole percentage last drawn.
extern std::int16_t lastPercent;
// The shared percentage that the transfers compute.
extern platform::Real48 percentage;
// The percentage's text, at most five characters.
extern char percentText[6];

inline constexpr const char* kStatusSending = "downloading";
inline constexpr const char* kStatusReceiving = "receiving";

// Sends the status message to `window` ("downloading" when sending, else "receiving"),
// then makes and shows the display.
void OpenProgress(std::uint16_t window, bool sending);
// Shows the percentage: the text, and the LED segments for the tens passed since the last
// drawing (the indicator LED at 100).
void ShowPercent(ProgressDialog* dialog, platform::Real48 percent);
// Takes a left-button press on the Cancel button from the queue, if there is one, and
// closes the display; leaves every other message queued. Returns cancelFlag.
bool PollCancel();
// Closes the display: deletes the bitmap, sets cancelFlag, destroys the window and
// releases the object.
void CancelProgress(ProgressDialog* dialog);

}  // namespace ui
