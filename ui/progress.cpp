#include "ui/progress.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "driver/application.h"
#include "driver/state.h"
#include "platform/resources.h"
#include "platform/user.h"
#include "resources/dialogs.h"
#include "resources/strings.h"
#include "ui/sample_list.h"

namespace ui {

using namespace resources::progress;
using platform::Real48;

ProgressDialog* progressDialog = nullptr;
bool cancelFlag = false;
platform::HBITMAP ledBitmap = 0;
std::int16_t lastPercent = 0;
Real48 percentage;
char percentText[6] = "";

namespace {

constexpr std::uint16_t kStatusTextSize = 15;
constexpr std::uint16_t kDirectionBufferSize = 50;
constexpr int kDirectionTextLimit = 40;

// The LED column in PCNTONLED (bitmap pixels) and where the copies go in the client area,
// relative to the origin (x0, y0) made from the dialog factors. Bitmap point (x, y) of the
// column lands on client point (x0 + 1 + x, y0 + 1 + y); the indicator LED one row higher.
constexpr int kOriginX = 11;  // x0 = 11 x dialogFactorX, rounded
constexpr int kOriginY = 10;  // y0 = 10 x dialogFactorY, rounded
constexpr int kSegmentLeft = 46;
constexpr int kSegmentWidth = 20;
constexpr int kSegmentHeight = 8;
constexpr int kBottomSegmentTop = 111;
constexpr int kColumnToClientX = 47;  // x0 + 47 takes bitmap column 46
constexpr int kColumnToClientY = 112;  // y0 + 112 takes bitmap row 111
constexpr int kIndicatorLeft = 51;
constexpr int kIndicatorTop = 9;
constexpr int kIndicatorWidth = 9;
constexpr int kIndicatorHeight = 10;
constexpr int kIndicatorToClientX = 52;
constexpr int kIndicatorToClientY = 9;

int OriginX() { return (Real48::FromInt(kOriginX) * driver::State().dialogFactorX).Round(); }
int OriginY() { return (Real48::FromInt(kOriginY) * driver::State().dialogFactorY).Round(); }

// The dialog is laid out in units of its own font, the copies in units made from the
// system's dialog base units; the two agree at the standard units but not at every size.
// So the LED picture is moved to (x0, y0): its face, one pixel inside, then lies exactly
// under the lit pieces that ShowPercent copies.
void PlaceLedPicture(platform::HWND dialog) {
  platform::HWND picture = platform::GetDlgItem(dialog, kLedPicture);
  auto info = platform::DescribeWindow(picture);
  if (!info) return;
  platform::MoveWindow(picture, OriginX(), OriginY(), info->rect.Width(), info->rect.Height(), true);
}

void SetPercentText(const std::string& text) {
  std::size_t n = std::min(text.size(), sizeof percentText - 1);
  std::memcpy(percentText, text.data(), n);
  percentText[n] = '\0';
}

}  // namespace

ProgressDialog::ProgressDialog(bool sendingDirection)
    : platform::Dialog(nullptr, resources::kProgressDialog), sending(sendingDirection) {
  cancelFlag = false;
  ledBitmap = platform::LoadBitmap(driver::State().module, resources::kLedLitBitmap);
  SetAnswer(kCancel, [this](platform::Message&) { CancelProgress(this); });
}

// A display released without CancelProgress (its window could not be made) takes its
// bitmap with it.
ProgressDialog::~ProgressDialog() {
  if (ledBitmap != 0) platform::DeleteObject(ledBitmap);
  ledBitmap = 0;
  if (progressDialog == this) progressDialog = nullptr;
}

void ProgressDialog::SetupWindow() { SetUpProgress(); }

void ProgressDialog::SetUpProgress() {
  cancelFlag = false;
  CentreWindow(HWindow);
  char direction[kDirectionBufferSize];
  platform::LoadString(driver::State().module, sending ? resources::kSendingSample : resources::kReceivingSample,
                       direction, kDirectionTextLimit);
  platform::SetDlgItemText(HWindow, kDirection, direction);
  platform::Dialog::SetupWindow();
  PlaceLedPicture(HWindow);
  percentage = Real48();
  platform::SetDlgItemText(HWindow, kPercentage, percentage.Format1());
  lastPercent = 0;
}

void OpenProgress(std::uint16_t window, bool sending) {
  driver::DriverState& state = driver::State();
  platform::DataSegment& ds = *state.dataSegment;
  std::uint16_t status = ds.LocalAlloc(platform::LMEM_ZEROINIT, kStatusTextSize);
  if (status != 0) {
    platform::WriteCString(ds.At(status), 0, sending ? kStatusSending : kStatusReceiving, kStatusTextSize);
    platform::SendMessage(window, state.statusMessage, 0, ds.At(status).SegPtr());
  }
  progressDialog = new ProgressDialog(sending);
  if (driver::Application() == nullptr) {
    delete progressDialog;
  } else {
    driver::Application()->MakeWindow(progressDialog);  // releases the object on failure
  }
  platform::UpdateWindow(state.hostWindow);
  if (status != 0) ds.LocalFree(status);
}

void ShowPercent(ProgressDialog* dialog, Real48 percent) {
  if (dialog == nullptr) return;
  platform::HWND window = dialog->HWindow;
  platform::HDC dc = platform::GetDC(window);
  platform::HDC memory = platform::CreateCompatibleDC(dc);
  platform::HGDIOBJ old = platform::SelectObject(memory, ledBitmap);

  std::int32_t p = percent.Trunc();
  SetPercentText(percent.Format1());
  if (p != lastPercent) {
    platform::SetDlgItemText(window, kPercentage, percentText);
    int x0 = OriginX();
    int y0 = OriginY();
    if (lastPercent == 0) {
      platform::BitBlt(dc, x0 + kColumnToClientX, y0 + kColumnToClientY, kSegmentWidth, kSegmentHeight,
                       memory, kSegmentLeft, kBottomSegmentTop, platform::SRCCOPY);
    }
    int e = (p / 10) * kSegmentHeight;
    int f = (lastPercent / 10) * kSegmentHeight;
    platform::BitBlt(dc, x0 + kColumnToClientX, y0 + kColumnToClientY - e, kSegmentWidth, e - f, memory,
                     kSegmentLeft, kBottomSegmentTop - e, platform::SRCCOPY);
    if (p >= 100) {
      platform::BitBlt(dc, x0 + kIndicatorToClientX, y0 + kIndicatorToClientY, kIndicatorWidth,
                       kIndicatorHeight, memory, kIndicatorLeft, kIndicatorTop, platform::SRCCOPY);
    }
    lastPercent = static_cast<std::int16_t>(p);
  }

  if (old != 0) platform::SelectObject(memory, old);
  platform::DeleteDC(memory);
  platform::ReleaseDC(window, dc);
}

bool PollCancel() {
  while (!cancelFlag && progressDialog != nullptr) {
    platform::HWND button = platform::GetDlgItem(progressDialog->HWindow, kCancel);
    platform::MSG msg;
    // (without a button, a window filter of 0 would take any window's press)
    if (button == 0 ||
        !platform::PeekMessage(&msg, button, platform::WM_LBUTTONDOWN, platform::WM_LBUTTONDOWN,
                               platform::PM_REMOVE)) {
      break;
    }
    platform::SendMessage(button, msg.message, msg.wParam, msg.lParam);
    CancelProgress(progressDialog);
  }
  return cancelFlag;
}

void CancelProgress(ProgressDialog* dialog) {
  if (dialog == nullptr) return;
  platform::DeleteObject(ledBitmap);
  ledBitmap = 0;
  cancelFlag = true;
  if (progressDialog == dialog) progressDialog = nullptr;
  platform::Message message;
  dialog->Cancel(message);  // destroys the window and releases the object
}

}  // namespace ui
