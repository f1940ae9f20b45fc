/*
 * Lets the user pick one of 64 numbered voices, and when sending also a channel and two loop
 * positions, before a transfer. ChooseVoice builds the texts in the driver's local heap and hands
 * them to RunSampleList, which runs the dialog and gives back the chosen index, or -1. The three
 * dialog classes stack: each set-up or accept step of SampleListDialog also runs that of
 * ChannelListDialog. Results leave the dialog through the globals below and the current slot, not
 * through the dialog object. Local heap buffers are freed by hand, and a full heap ends in an
 * empty list, disabled boxes or -1.
 */
#include "ui/sample_list.h"

#include <string>

#include "driver/application.h"
#include "driver/settings.h"
#include "driver/state.h"
#include "host/wave_services.h"
#include "platform/profile.h"
#include "platform/resources.h"
#include "platform/user.h"
#include "resources/dialogs.h"
#include "resources/strings.h"

namespace ui {

using namespace resources::sample_list;
using platform::HWND;
using platform::Message;

// The raw value from the settings file, which may lie above kSumChannel; EffectiveChannel turns it
// into a channel that can be used.
std::uint8_t ChannelChoice = kLeftChannel;
// Written only when a dialog is accepted. A cancelled one leaves the earlier choice here, so
// RunSampleList reads it only after IDOK.
std::int16_t listSelection = -1;
// Set by each HelpListDialog constructor and shared, so Help follows the dialog made last.
std::uint16_t helpWindow = 0;
std::uint16_t helpContext = 0;

namespace {

constexpr int kVoiceCount = 64;
constexpr std::uint16_t kItemTextSize = 10;
constexpr std::uint16_t kPromptSize = 10;
constexpr std::uint16_t kCopySize = 50;  // the dialog's copies of caption and prompt
constexpr std::uint16_t kWorkSize = 80;
constexpr std::uint16_t kLoopTextSize = 10;
constexpr int kLoopPositions = 8;  // "None." then "1" .. "8"
// The step between entries of an item table: 64 voices take 256 bytes.
constexpr std::uint32_t kFarPtrSize = 4;

// Buffers from the driver's local heap; a null pointer when the heap is full.
FarPtr LocalBuffer(std::uint16_t size) {
  // Offset 0 is the heap's sign of failure, so it must not be passed to At(). The memory starts
  // zeroed, which ReleaseItems relies on for tables filled only in part.
  platform::DataSegment& ds = *driver::State().dataSegment;
  std::uint16_t offset = ds.LocalAlloc(platform::LMEM_ZEROINIT, size);
  return offset == 0 ? FarPtr() : ds.At(offset);
}

// Takes the pointer by reference and nulls it, so a second call on the same variable does nothing.
// Only the offset goes back to the heap, so the buffer must have come from LocalBuffer.
void FreeLocal(FarPtr& buffer) {
  if (!buffer.IsNull()) driver::State().dataSegment->LocalFree(buffer.offset);
  buffer = FarPtr();
}

// The capacity counts the terminator and must be at least 1: a 50-byte buffer gives at most 49
// characters.
std::string TextOf(FarPtr p, std::size_t capacity) {
  return p.IsNull() ? std::string() : platform::ReadCString(p, 0, capacity - 1);
}

// The entries go before the table, which holds the only pointers to them. If the text for voice 41
// could not be allocated, entries 0 to 39 are freed and the zeroed entries 40 to 63 are skipped as
// null.
void ReleaseItems(FarPtr& table, int count) {
  if (table.IsNull()) return;
  for (int i = 0; i < count; ++i) {
    FarPtr item = platform::ReadFarPtr(table, i * kFarPtrSize);
    FreeLocal(item);
  }
  FreeLocal(table);
}

}  // namespace

// Leaves the stored value alone: a choice of 7 acts as left here while ChannelChoice stays 7.
Channel EffectiveChannel(std::uint8_t choice) {
  return choice <= kSumChannel ? static_cast<Channel>(choice) : kLeftChannel;
}

// ---- HelpListDialog -------------------------------------------------------------------------

HelpListDialog::HelpListDialog(platform::WindowsObject* parent, const char* resourceName,
                               FarPtr captionText, FarPtr promptText, std::int16_t count,
                               FarPtr itemTable, std::int16_t initial, bool sendingDirection,
                               std::uint16_t helpTo)
    : platform::Dialog(parent, resourceName), sending(sendingDirection), items(itemTable) {
  // The dialog keeps copies of its own for set-up to show. The item table is not copied: the
  // caller owns it and must keep it until the dialog has ended.
  prompt = LocalBuffer(kCopySize);
  caption = LocalBuffer(kCopySize);
  if (!promptText.IsNull() && !prompt.IsNull()) {
    platform::WriteCString(prompt, 0, TextOf(promptText, kCopySize), kCopySize);
  }
  if (!captionText.IsNull() && !caption.IsNull()) {
    platform::WriteCString(caption, 0, TextOf(captionText, kCopySize), kCopySize);
  }
  itemCount = count;
  initialIndex = initial;
  helpWindow = helpTo;
  helpContext = sending ? kHelpContextSend : kHelpContextReceive;
  SetAnswer(kHelp, [this](Message& m) { ShowListHelp(m); });
}

HelpListDialog::~HelpListDialog() { ReleaseTexts(); }

// Called at the end of set-up and again by the destructor, which covers a dialog whose set-up
// never ran.
void HelpListDialog::ReleaseTexts() {
  FreeLocal(prompt);
  FreeLocal(caption);
}

void HelpListDialog::ShowListHelp(Message&) {
  platform::SendMessage(helpWindow, kHelpMessage, helpContext, 0);
}

// ---- ChannelListDialog ----------------------------------------------------------------------

ChannelListDialog::ChannelListDialog(platform::WindowsObject* parent, const char* resourceName,
                                     FarPtr captionText, FarPtr promptText, std::int16_t count,
                                     FarPtr itemTable, std::int16_t initial, bool sendingDirection,
                                     std::uint16_t helpTo)
    : HelpListDialog(parent, resourceName, captionText, promptText, count, itemTable, initial,
                     sendingDirection, helpTo) {
  SetAnswer(kOk, [this](Message& m) { AcceptChannelList(m); });
}

void ChannelListDialog::SetupWindow() { SetUpChannelList(); }

// Shows the copied texts, fills the list, then decides whether the channel buttons can be used.
// SetUpSampleList calls this first and adds the loop boxes afterwards.
void ChannelListDialog::SetUpChannelList() {
  driver::DriverState& state = driver::State();
  CentreWindow(HWindow);
  platform::SetWindowText(HWindow, TextOf(caption, kCopySize));
  FarPtr work = LocalBuffer(kWorkSize);
  platform::Dialog::SetupWindow();
  platform::SetDlgItemText(HWindow, kPrompt, TextOf(prompt, kCopySize));
  for (int i = 0; i < itemCount && !work.IsNull(); ++i) {
    FarPtr item = platform::ReadFarPtr(items, i * kFarPtrSize);
    platform::WriteCString(work, 0, TextOf(item, kWorkSize), kWorkSize);
    // Index 0xFFFF is -1 in 16 bits: append without sorting. List positions therefore equal table
    // indexes, with "10" after "9" at index 9.
    platform::SendDlgItemMessage(HWindow, kVoiceList, platform::LB_INSERTSTRING, 0xFFFF, work.SegPtr());
  }
  platform::SendDlgItemMessage(HWindow, kVoiceList, platform::LB_SETCURSEL,
                               static_cast<platform::WPARAM>(initialIndex), 0);

  // The wave's channel count; a wave description that cannot be read counts as mono.
  waveChannels = 0;
  try {
    FarPtr desc = host::GetWaveDesc(state.currentSlot);
    waveChannels = static_cast<std::uint8_t>(platform::ReadU16(desc, host::wave::kChannels));
  } catch (const platform::BadPointer&) {
  }

  ChannelChoice = static_cast<std::uint8_t>(platform::GetPrivateProfileInt(
      driver::kSettingsSection, driver::kChannelSelectedKey, 0, driver::SettingsPath()));
  // A channel can be chosen only when sending a wave of two or more channels.
  if (!sending || waveChannels < 2) {
    for (int id : {kLeft, kRight, kSum}) platform::EnableWindow(platform::GetDlgItem(HWindow, id), false);
  } else {
    // Relies on the ids of left, right and sum being consecutive and in the order of the Channel
    // values.
    platform::CheckRadioButton(HWindow, kLeft, kSum, kLeft + EffectiveChannel(ChannelChoice));
    // A stored value above kSumChannel shows the left button checked, so the button state alone
    // cannot tell a click from that default. This flag records the click.
    for (int id : {kLeft, kRight, kSum}) SetAnswer(id, [this](Message&) { channelPicked_ = true; });
  }
  FreeLocal(work);
  // The controls now hold the texts, so the heap space is given back while the dialog is still
  // open.
  ReleaseTexts();
}

// The controls are read before Dialog::Ok, which ends the dialog.
void ChannelListDialog::AcceptChannelList(Message& message) {
  listSelection = static_cast<std::int16_t>(
      platform::SendDlgItemMessage(HWindow, kVoiceList, platform::LB_GETCURSEL, 0, 0));
  // A stored value above 2 stays unless the user picked a button.
  bool readButtons = ChannelChoice <= kSumChannel || channelPicked_;
  if (sending && waveChannels > 1 && readButtons) {
    if (platform::IsDlgButtonChecked(HWindow, kLeft)) ChannelChoice = kLeftChannel;
    else if (platform::IsDlgButtonChecked(HWindow, kRight)) ChannelChoice = kRightChannel;
    else if (platform::IsDlgButtonChecked(HWindow, kSum)) ChannelChoice = kSumChannel;
  }
  // Written on every Ok. When the buttons were not read, the value loaded at set-up goes back
  // unchanged.
  platform::WritePrivateProfileString(driver::kSettingsSection, driver::kChannelSelectedKey,
                                      std::to_string(ChannelChoice), driver::SettingsPath());
  platform::Dialog::Ok(message);
  platform::UpdateWindow(driver::State().hostWindow);
}

// ---- SampleListDialog -----------------------------------------------------------------------

SampleListDialog::SampleListDialog(platform::WindowsObject* parent, const char* resourceName,
                                   FarPtr captionText, FarPtr promptText, std::int16_t count,
                                   FarPtr itemTable, std::int16_t initial, bool sendingDirection,
                                   std::uint16_t helpTo)
    : ChannelListDialog(parent, resourceName, captionText, promptText, count, itemTable, initial,
                        sendingDirection, helpTo) {
  SetAnswer(kOk, [this](Message& m) { AcceptSampleList(m); });
}

void SampleListDialog::SetupWindow() { SetUpSampleList(); }

void SampleListDialog::SetUpSampleList() {
  SetUpChannelList();
  driver::DriverState& state = driver::State();
  FarPtr text = LocalBuffer(kWorkSize);
  if (sending && !text.IsNull()) {
    for (int id : {kSustainLoop, kReleaseLoop}) {
      // The boxes are emptied first so that the positions added below count from 0.
      platform::EnableWindow(platform::GetDlgItem(HWindow, id), true);
      platform::SendDlgItemMessage(HWindow, id, platform::CB_RESETCONTENT, 0, 0);
    }
    platform::LoadString(state.module, resources::kLoopNone, text, kLoopTextSize);
    platform::SendDlgItemMessage(HWindow, kSustainLoop, platform::CB_ADDSTRING, 0, text.SegPtr());
    platform::SendDlgItemMessage(HWindow, kReleaseLoop, platform::CB_ADDSTRING, 0, text.SegPtr());
    for (int k = 1; k <= kLoopPositions; ++k) {
      platform::WriteCString(text, 0, std::to_string(k), kWorkSize);
      platform::SendDlgItemMessage(HWindow, kSustainLoop, platform::CB_ADDSTRING, 0, text.SegPtr());
      platform::SendDlgItemMessage(HWindow, kReleaseLoop, platform::CB_ADDSTRING, 0, text.SegPtr());
    }
    // The stored choice is the box index itself: 0 is "None." and 3 is the text "3".
    platform::SendDlgItemMessage(HWindow, kSustainLoop, platform::CB_SETCURSEL,
                                 state.CurrentSlot().sustainLoopChoice, 0);
    platform::SendDlgItemMessage(HWindow, kReleaseLoop, platform::CB_SETCURSEL,
                                 state.CurrentSlot().releaseLoopChoice, 0);
  } else {
    // Reached when receiving, and also when sending with no heap left for the text buffer.
    for (int id : {kSustainLoop, kReleaseLoop}) {
      platform::SendDlgItemMessage(HWindow, id, platform::CB_RESETCONTENT, 0, 0);
      platform::EnableWindow(platform::GetDlgItem(HWindow, id), false);
    }
  }
  FreeLocal(text);
}

// Stores the loop choices in the current slot first, because AcceptChannelList closes the dialog.
void SampleListDialog::AcceptSampleList(Message& message) {
  if (sending) {
    driver::SlotState& slot = driver::State().CurrentSlot();
    // A box with no position chosen counts as "None." (0).
    auto position = [this](int id) {
      platform::LRESULT at = platform::SendDlgItemMessage(HWindow, id, platform::CB_GETCURSEL, 0, 0);
      return static_cast<std::uint16_t>(at < 0 ? 0 : at);
    };
    slot.sustainLoopChoice = position(kSustainLoop);
    slot.releaseLoopChoice = position(kReleaseLoop);
  }
  AcceptChannelList(message);
}

// ---- Running the dialog ---------------------------------------------------------------------

std::int16_t RunSampleList(platform::WindowsObject* parent, FarPtr caption, FarPtr prompt,
                           std::int16_t itemCount, FarPtr items, std::int16_t initialIndex,
                           bool sending) {
  auto* dialog = new SampleListDialog(parent, resources::kSampleListDialog, caption, prompt, itemCount,
                                      items, initialIndex, sending, driver::State().hostWindow);
  int code = platform::IDCANCEL;
  if (driver::Application() != nullptr) {
    code = driver::Application()->ExecDialog(dialog);
  } else {
    // Without an application nothing has run the dialog, so it is deleted here, and the code stays
    // IDCANCEL.
    delete dialog;
  }
  if (code != platform::IDOK) return -1;
  std::int16_t result = listSelection;
  driver::SaveTimeouts();
  return result;
}

// Returns the voice counted from 0, so "1" gives 0, or -1 when cancelled or when a buffer or the
// parent could not be made. Failures fall through to the same clean-up, which accepts null and
// partly filled buffers.
std::int16_t ChooseVoice(bool receiving) {
  driver::DriverState& state = driver::State();
  driver::HostWindowWrapper* parent = driver::MakeHostWindowWrapper(state.hostWindow);

  FarPtr items = LocalBuffer(kVoiceCount * kFarPtrSize);
  FarPtr prompt = LocalBuffer(kPromptSize);
  bool ready = parent != nullptr && !items.IsNull() && !prompt.IsNull();
  for (int i = 1; i <= kVoiceCount && ready; ++i) {
    FarPtr text = LocalBuffer(kItemTextSize);
    if (text.IsNull()) {
      ready = false;
      break;
    }
    platform::WriteCString(text, 0, std::to_string(i), kItemTextSize);
    platform::WriteFarPtr(items, (i - 1) * kFarPtrSize, text);
  }

  std::int16_t result = -1;
  if (ready) {
    platform::LoadString(state.module, resources::kPromptVoice, prompt, kPromptSize);
    // Shared scratch space is enough for the caption, since the dialog's constructor copies it.
    FarPtr caption = state.ScratchText();
    std::uint16_t initial;
    if (receiving) {
      platform::LoadString(state.module, resources::kCaptionReceive, caption, driver::kTextSize);
      initial = state.CurrentSlot().lastReceiveVoice;
    } else {
      platform::LoadString(state.module, resources::kCaptionSend, caption, driver::kTextSize);
      initial = state.CurrentSlot().lastSendVoice;
    }
    result = RunSampleList(parent, caption, prompt, kVoiceCount, items, static_cast<std::int16_t>(initial),
                           !receiving);
  }
  // Freed only after RunSampleList returns, as the dialog reads the table during its set-up.
  ReleaseItems(items, kVoiceCount);
  FreeLocal(prompt);
  delete parent;  // safe: the wrapper leaves the host's window alone
  return result;
}

// Keeps the size and moves the window without a repaint. On a 640 by 480 screen, a 300 by 200
// window goes to (170, 140); one wider than the screen gets a negative left edge.
void CentreWindow(HWND window) {
  platform::RECT r;
  if (!platform::GetWindowRect(window, &r)) return;
  int width = r.Width(), height = r.Height();
  int left = (platform::GetSystemMetrics(platform::SM_CXSCREEN) - width) / 2;
  int top = (platform::GetSystemMetrics(platform::SM_CYSCREEN) - height) / 2;
  platform::MoveWindow(window, left, top, width, height, false);
}

}  // namespace ui
