/*
 * Runs the voice dialog with scripted answers and checks what it showed, what it returned and what
 * it left behind. A test fills a SampleListAnswers, and Choose puts a wave in a slot, makes that
 * slot current, hands over the answers and calls ui::ChooseVoice. Afterwards the recorded dialog
 * picture, the ui globals, the driver's slots and the settings file are compared with the expected
 * values. The fixture empties the slots and settings folder before a test, so defaults apply
 * unless the test writes its own. Window centring is tested directly, without the dialog.
 */
#include "ui/sample_list.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "pictures/png_file.h"
#include "platform/gdi.h"
#include "resources/dialogs.h"
#include "ui/tests/ui_fixture.h"

namespace ui_test {
namespace {

using jobs::Button;
using jobs::SampleListAnswers;
using namespace resources::sample_list;

class SampleListTest : public UiTest {
 protected:
  // Runs ChooseVoice for the slot with a wave of `channels` channels.
  std::int16_t Choose(bool receiving, int slot, int channels, SampleListAnswers answers) {
    // The wave, the current slot and the answers must all be in place before ChooseVoice, which
    // returns only once the dialog has ended. The channel count matters because a send offers the
    // channel buttons for a stereo wave only.
    hostapp::TheHost().SetSlot(slot, WaveOf(channels));
    driver::State().currentSlot = static_cast<std::uint8_t>(slot);
    frontend.Answer(std::move(answers));
    return ui::ChooseVoice(receiving);
  }
  // The newest dialog is the last one, so inside a loop this is the picture of the current case.
  // It needs at least one dialog to have been shown.
  const jobs::DialogPicture& Shown() const { return frontend.Dialogs().back(); }
};

// The texts count from 1 while entries and selections count from 0: entry 4 is the text "5".
std::vector<std::string> VoiceTexts() {
  std::vector<std::string> v;
  for (int i = 1; i <= 64; ++i) v.push_back(std::to_string(i));
  return v;
}

TEST_F(SampleListTest, ReceiveOffersNoChannelOrLoopsAndHelpAsksForContext1123) {
  // Taken before the dialog runs, as the check below is for exactly one update more than this
  // count.
  int repaints = platform::UpdateCount(driver::State().hostWindow);
  SampleListAnswers a;
  a.entry = 4;
  // Help does not end the dialog, so a second button has to follow it.
  a.buttons = {Button::kHelp, Button::kOk};
  // The wave is stereo on purpose: the disabled channel buttons below then come from the direction
  // and not from a mono wave.
  EXPECT_EQ(Choose(true, 0, 2, a), 4);

  const jobs::DialogPicture& d = Shown();
  EXPECT_EQ(d.dialog.text, "Select A Sample To Get");
  EXPECT_EQ(d.dialog.parent, driver::State().hostWindow);
  EXPECT_EQ(d.Control(kPrompt).text, "Voice");
  EXPECT_EQ(d.Control(kVoiceList).items, VoiceTexts());
  EXPECT_EQ(d.Control(kVoiceList).selection, 0);
  for (int id : {kLeft, kRight, kSum}) {
    EXPECT_FALSE(d.Control(id).enabled) << id;
    EXPECT_EQ(d.Control(id).checked, 0) << id;
  }
  for (int id : {kSustainLoop, kReleaseLoop}) {
    EXPECT_FALSE(d.Control(id).enabled) << id;
    EXPECT_TRUE(d.Control(id).items.empty()) << id;
  }
  for (int id : {kOk, kCancel, kHelp, kVoiceList}) EXPECT_TRUE(d.Control(id).enabled) << id;

  EXPECT_EQ(hostapp::TheHost().Window().HelpRequests(), std::vector<std::uint16_t>{1123});
  EXPECT_EQ(ui::helpContext, 1123);
  EXPECT_EQ(ui::helpWindow, driver::State().hostWindow);
  EXPECT_EQ(platform::UpdateCount(driver::State().hostWindow), repaints + 1);
  // OK with no file before: the channel and both time-outs, with their defaults.
  EXPECT_EQ(Setting("ChannelSelected"), "0");
  EXPECT_EQ(Setting("FZ1_ShortTimeOut"), "50");
  EXPECT_EQ(Setting("FZ1_LongTimeOut"), "500");
  EXPECT_EQ(platform::TopLevelWindows().size(), 1u) << "only the host's window is left";
}

TEST_F(SampleListTest, StereoSendShowsStoredChannelAndLoopsAndTakesTheUsersChoices) {
  WriteSettings("[Wavoria]\nChannelSelected=1\n");
  // Two different values, so that swapped lists would be noticed; 8 is also the last entry of the
  // loop lists.
  driver::State().slots[2].sustainLoopChoice = 3;
  driver::State().slots[2].releaseLoopChoice = 8;
  SampleListAnswers a;
  a.entry = 9;
  a.channel = ui::kSumChannel;
  // Entry 0 is "None.", so this checks that a stored choice of 3 can be cleared as well as
  // changed.
  a.sustain = 0;
  a.release = 5;
  a.buttons = {Button::kHelp, Button::kOk};
  // With the variable set, the dialog is also drawn into a PNG at that path. This has to happen in
  // the modal hook, while the dialog's window still exists.
  if (const char* out = std::getenv("FZ1_SAMPLE_LIST_PNG")) {
    frontend.SetModalHook([out](platform::HWND dialog) {
      EXPECT_TRUE(pictures::SaveFramebufferPNG(platform::RenderWindow(dialog), out));
    });
  }
  EXPECT_EQ(Choose(false, 2, 2, a), 9);

  const jobs::DialogPicture& d = Shown();
  EXPECT_EQ(d.dialog.text, "Select A Sample Location");
  EXPECT_EQ(d.Control(kLeft).checked, 0);
  EXPECT_EQ(d.Control(kRight).checked, 1);
  EXPECT_EQ(d.Control(kSum).checked, 0);
  // "None." takes index 0, so a list index equals the loop number: the stored 3 selects the text
  // "3".
  std::vector<std::string> loops{"None.", "1", "2", "3", "4", "5", "6", "7", "8"};
  for (int id : {kLeft, kRight, kSum, kSustainLoop, kReleaseLoop}) EXPECT_TRUE(d.Control(id).enabled) << id;
  EXPECT_EQ(d.Control(kSustainLoop).items, loops);
  EXPECT_EQ(d.Control(kReleaseLoop).items, loops);
  EXPECT_EQ(d.Control(kSustainLoop).selection, 3);
  EXPECT_EQ(d.Control(kReleaseLoop).selection, 8);

  EXPECT_EQ(hostapp::TheHost().Window().HelpRequests(), std::vector<std::uint16_t>{1124});
  EXPECT_EQ(ui::ChannelChoice, ui::kSumChannel);
  EXPECT_EQ(Setting("ChannelSelected"), "2");
  EXPECT_EQ(driver::State().slots[2].sustainLoopChoice, 0);
  EXPECT_EQ(driver::State().slots[2].releaseLoopChoice, 5);
}

// The stored channel (ChannelSelected) as the dialog shows it, takes it and writes it back.
// A stored value's low byte is the choice (258 is Sum); a value above 2 counts as Left and
// stays in the file unless the user picks a button. The buttons are offered only for a send
// of a stereo wave; when they are not, OK writes back what was read.
TEST_F(SampleListTest, StoredChannelIsShownTakenAndWrittenBack) {
  constexpr int kNotOffered = 0;
  struct Case {
    const char* stored;
    bool receiving;
    int channels;
    std::optional<int> click;  // the channel button the user clicks (none can click a disabled one)
    int shownChecked;          // the button checked when the dialog shows, or kNotOffered
    std::uint8_t choice;
    const char* written;
  } cases[] = {
      {"1", false, 1, ui::kLeftChannel, kNotOffered, 1, "1"},
      {"2", true, 2, ui::kLeftChannel, kNotOffered, 2, "2"},
      {"258", false, 1, ui::kLeftChannel, kNotOffered, 2, "2"},
      {"258", true, 1, ui::kLeftChannel, kNotOffered, 2, "2"},
      {"258", false, 2, std::nullopt, kSum, ui::kSumChannel, "2"},
      {"7", false, 2, std::nullopt, kLeft, 7, "7"},
      {"7", false, 2, ui::kRightChannel, kLeft, ui::kRightChannel, "1"},
  };
  // For example, 258 is 0x0102, whose low byte 2 checks Sum and is written back as "2". In the
  // first case the script clicks Left, but a mono wave leaves the button disabled, so the stored 1
  // survives.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("stored ") + c.stored + (c.receiving ? ", receive" : ", send") + ", " +
                 std::to_string(c.channels) + " channel(s)");
    // Replaces the whole file, so nothing written by the case before carries over.
    WriteSettings(std::string("[Wavoria]\nChannelSelected=") + c.stored + "\n");
    SampleListAnswers a;
    a.entry = 0;
    a.channel = c.click;
    EXPECT_EQ(Choose(c.receiving, 1, c.channels, a), 0);
    for (int id : {kLeft, kRight, kSum}) {
      EXPECT_EQ(Shown().Control(id).enabled, c.shownChecked != kNotOffered) << id;
      if (c.shownChecked != kNotOffered) {
        EXPECT_EQ(Shown().Control(id).checked, id == c.shownChecked ? 1 : 0) << id;
      }
    }
    EXPECT_EQ(ui::ChannelChoice, c.choice);
    // ChannelChoice keeps an out-of-range value such as 7 as it was read; only EffectiveChannel
    // turns it into Left. That is how 7 can show Left and still be written back as "7".
    if (c.choice > ui::kSumChannel) {
      EXPECT_EQ(ui::EffectiveChannel(c.choice), ui::kLeftChannel);
    }
    EXPECT_EQ(Setting("ChannelSelected"), c.written);
  }
}

TEST_F(SampleListTest, CancelReturnsMinusOneAndWritesNothing) {
  const std::string before = "[Wavoria]\nChannelSelected=1\n";
  for (bool receiving : {true, false}) {
    WriteSettings(before);
    SampleListAnswers a;
    // An entry and a channel are chosen before Cancel, so the test shows that both are discarded.
    a.entry = 12;
    a.channel = ui::kSumChannel;
    a.buttons = {Button::kCancel};
    EXPECT_EQ(Choose(receiving, 0, 2, a), -1);
    // The whole text is compared, which also proves that the default time-outs were not added.
    EXPECT_EQ(SettingsText(), before);
  }
  // No answer at all (the frontend cannot ask): the dialog ends as cancelled.
  std::filesystem::remove(SettingsFile());
  // Choose would hand over an answer, so the slot is filled and ChooseVoice called directly. The
  // file was removed first to show that a cancelled dialog does not create one.
  hostapp::TheHost().SetSlot(0, WaveOf(1));
  EXPECT_EQ(ui::ChooseVoice(true), -1);
  EXPECT_FALSE(SettingsText().has_value());
}

// Cancel returns -1 too, so the return value alone cannot tell the two endings apart; the written
// settings can.
TEST_F(SampleListTest, OkWithNoEntryGivesMinusOneButWritesTheSettings) {
  SampleListAnswers a;
  a.entry = -1;
  EXPECT_EQ(Choose(true, 0, 1, a), -1);
  EXPECT_EQ(ui::listSelection, -1);
  EXPECT_EQ(Setting("ChannelSelected"), "0");
  EXPECT_EQ(Setting("FZ1_LongTimeOut"), "500");
}

TEST_F(SampleListTest, TheLastEntryReturns63) {
  SampleListAnswers a;
  a.entry = 63;
  EXPECT_EQ(Choose(false, 3, 1, a), 63);
  EXPECT_EQ(Shown().Control(kVoiceList).items[63], "64");
}

// The entry preselected comes from the slot's last voice of that direction.
TEST_F(SampleListTest, PreselectsTheSlotsLastVoiceOfTheDirection) {
  // The two directions get different values and slot 1 keeps its zeros, so mixing up either
  // directions or slots would fail. A last voice of 40 selects index 40, whose text is "41".
  driver::State().slots[2].lastSendVoice = 16;
  driver::State().slots[2].lastReceiveVoice = 40;
  struct Case {
    bool receiving;
    int slot;
    int selected;
  } cases[] = {{false, 2, 16}, {true, 2, 40}, {false, 1, 0}, {true, 1, 0}};
  for (const Case& c : cases) {
    SampleListAnswers a;
    a.buttons = {Button::kCancel};
    Choose(c.receiving, c.slot, 2, a);
    EXPECT_EQ(Shown().Control(kVoiceList).selection, c.selected) << c.slot << " " << c.receiving;
    EXPECT_EQ(Shown().Control(kVoiceList).items[c.selected], std::to_string(c.selected + 1));
  }
}

TEST_F(SampleListTest, FreesEveryBufferItMade) {
  platform::DataSegment& ds = *driver::State().dataSegment;
  // The count is compared after OK and Cancel in both directions, so a block kept on any of these
  // four paths shows up.
  int before = ds.LiveLocalBlocks();
  for (bool receiving : {true, false}) {
    SampleListAnswers a;
    a.entry = 5;
    Choose(receiving, 0, 2, a);
    SampleListAnswers c;
    c.buttons = {Button::kCancel};
    Choose(receiving, 0, 2, c);
  }
  EXPECT_EQ(ds.LiveLocalBlocks(), before);
}

TEST_F(SampleListTest, CentreWindowUsesSignedHalvesAndKeepsTheSize) {
  struct Case {
    int screenW, screenH, left, top;
  } cases[] = {{640, 480, (640 - 151) / 2, (480 - 97) / 2}, {100, 50, -25, -23}};
  for (const Case& c : cases) {
    platform::SetScreenSize(c.screenW, c.screenH);
    platform::HWND w = platform::CreateWindow("static", "", platform::WS_POPUP, 5, 7, 151, 97, 0, 0);
    ui::CentreWindow(w);
    platform::RECT r;
    ASSERT_TRUE(platform::GetWindowRect(w, &r));
    EXPECT_EQ(r.left, c.left);
    EXPECT_EQ(r.top, c.top);
    EXPECT_EQ(r.Width(), 151);
    EXPECT_EQ(r.Height(), 97);
    platform::DestroyWindow(w);
  }
}

}  // namespace
}  // namespace ui_test
