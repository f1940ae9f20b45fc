// The sample list dialog: which of the FZ-1's 64 voices a transfer uses and, for a send,
// which channel of a stereo wave goes out and the two loop boxes' positions.
#pragma once

#include <cstdint>

#include "platform/memory.h"
#include "platform/owl.h"

namespace ui {

using platform::FarPtr;

// 0 Left, 1 Right, 2 Sum: the channel of a stereo wave that a send transmits; read from the
// setting "ChannelSelected" at every set-up and written back to it at every OK.
enum Channel : std::uint8_t { kLeftChannel = 0, kRightChannel = 1, kSumChannel = 2 };
extern std::uint8_t ChannelChoice;
// The channel a ChannelChoice stands for: a stored value above 2 (which the file may hold)
// counts as Left, the default, and the dialog shows it so; it is written back unchanged
// unless the user picks a button.
Channel EffectiveChannel(std::uint8_t choice);
// The list entry chosen with OK (-1 when none was selected).
extern std::int16_t listSelection;
// Where and with which context Help goes (set by each dialog's constructor).
extern std::uint16_t helpWindow;
extern std::uint16_t helpContext;

inline constexpr std::uint16_t kHelpMessage = 0x040F;  // the first application message + 15
inline constexpr std::uint16_t kHelpContextReceive = 1123;
inline constexpr std::uint16_t kHelpContextSend = 1124;

// The first level: its fields, and the Help button's answer.
class HelpListDialog : public platform::Dialog {
 public:
  // caption and prompt may be null far pointers; items addresses itemCount far pointers
  // (offset word, then segment word) to NUL-terminated texts, owned by the caller.
  HelpListDialog(platform::WindowsObject* parent, const char* resourceName, FarPtr captionText,
                 FarPtr promptText, std::int16_t count, FarPtr itemTable, std::int16_t initial,
                 bool sendingDirection, std::uint16_t helpTo);
  ~HelpListDialog() override;

  bool sending;
  std::uint8_t waveChannels = 0;
  FarPtr items;
  FarPtr prompt;   // 50 bytes, released at the end of the set-up
  FarPtr caption;  // 50 bytes, released at the end of the set-up
  std::int16_t initialIndex;
  std::int16_t itemCount;

  void ShowListHelp(platform::Message& message);

 protected:
  void ReleaseTexts();
};

// The second level: the voice list and the channel buttons.
class ChannelListDialog : public HelpListDialog {
 public:
  ChannelListDialog(platform::WindowsObject* parent, const char* resourceName, FarPtr captionText,
                    FarPtr promptText, std::int16_t count, FarPtr itemTable, std::int16_t initial,
                    bool sendingDirection, std::uint16_t helpTo);
  void SetupWindow() override;
  void SetUpChannelList();
  void AcceptChannelList(platform::Message& message);

 private:
  bool channelPicked_ = false;  // the user clicked one of the channel buttons
};

// The third level, the one that is run: the loop boxes.
class SampleListDialog : public ChannelListDialog {
 public:
  SampleListDialog(platform::WindowsObject* parent, const char* resourceName, FarPtr captionText,
                   FarPtr promptText, std::int16_t count, FarPtr itemTable, std::int16_t initial,
                   bool sendingDirection, std::uint16_t helpTo);
  void SetupWindow() override;
  void SetUpSampleList();
  void AcceptSampleList(platform::Message& message);
};

// Runs the dialog for the transfer under way (currentSlot set): the chosen entry 0..63, or
// -1 when the user cancelled or chose nothing.
std::int16_t ChooseVoice(bool receiving);

// Runs a SampleListDialog modally over `parent`; listSelection after OK (then the
// time-outs are saved), else -1.
std::int16_t RunSampleList(platform::WindowsObject* parent, FarPtr caption, FarPtr prompt,
                           std::int16_t itemCount, FarPtr items, std::int16_t initialIndex,
                           bool sending);

// Moves the window to the centre of the screen, keeping its size, without a repaint.
void CentreWindow(platform::HWND window);

}  // namespace ui
