// The scenes the desktop's theme draws, of the driver's own dialogs made by the driver: every
// control where the template puts it, every text as the driver gives it, the voice list's
// entries with what the host knows beside them, and the progress display's meter at the
// driver's percentage.
#include "desktop/dialog_scene.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/user.h"
#include "resources/dialogs.h"
#include "ui/progress.h"
#include "ui/sample_list.h"
#include "ui/tests/ui_fixture.h"

namespace {

using desktop::DialogScene;
using desktop::SceneControl;
using Kind = SceneControl::Kind;
using platform::DialogUnitsToPixelsX;
using platform::DialogUnitsToPixelsY;

class DialogSceneTest : public ui_test::UiTest {
 protected:
  // The scene of the voice dialog of a send of a stereo wave with loops, as it stands when its
  // loop begins, with `extras`.
  DialogScene SendDialogScene(const desktop::SceneExtras& extras) {
    hostapp::TheHost().SetSlot(0, WaveOf(2));
    driver::State().currentSlot = 0;
    driver::State().slots[0].sustainLoopChoice = 1;
    DialogScene scene;
    frontend.SetModalHook([&](platform::HWND dialog) { scene = desktop::SceneOf(dialog, extras); });
    jobs::SampleListAnswers cancel;
    cancel.buttons = {jobs::Button::kCancel};
    frontend.Answer(cancel);
    ui::ChooseVoice(false);
    return scene;
  }
  static const SceneControl& Control(const DialogScene& scene, int id) {
    for (const SceneControl& c : scene.controls) {
      if (c.controlId == id) return c;
    }
    throw std::out_of_range("no control " + std::to_string(id));
  }
};

TEST_F(DialogSceneTest, TheVoiceDialogsControlsStandWhereTheTemplatePutsThemWithTheDriversTexts) {
  using namespace resources::sample_list;
  const DialogScene scene = SendDialogScene({});
  EXPECT_EQ(scene.title, "Select A Sample Location");
  EXPECT_EQ(scene.width, DialogUnitsToPixelsX(151));
  EXPECT_EQ(scene.height, DialogUnitsToPixelsY(168));
  // From the template (dialog units): kind, place, text.
  struct Expected {
    int id;
    Kind kind;
    int x, y, w, h;
    const char* text;
  } expected[] = {
      {kOk, Kind::kPushButton, 109, 8, 32, 20, "&OK"},
      {kCancel, Kind::kPushButton, 109, 36, 32, 20, "&Cancel"},
      {kHelp, Kind::kPushButton, 109, 64, 32, 20, "&Help"},
      {kVoiceList, Kind::kList, 8, 22, 85, 61, ""},
      {kPrompt, Kind::kLabel, 9, 9, 81, 8, "Voice"},
      {kLeft, Kind::kRadioButton, 9, 98, 23, 10, "Left"},
      {kRight, Kind::kRadioButton, 35, 98, 28, 10, "Right"},
      {kSum, Kind::kRadioButton, 66, 98, 25, 10, "Sum"},
      {kSustainLoop, Kind::kDropDown, 55, 123, 39, 50, ""},
      {kReleaseLoop, Kind::kDropDown, 55, 146, 39, 49, ""},
      {101, Kind::kSeparator, 103, -1, 1, 170, ""},
      {105, Kind::kGroupFrame, 7, 91, 87, 21, ""},
  };
  for (const Expected& e : expected) {
    const SceneControl& c = Control(scene, e.id);
    EXPECT_EQ(c.kind, e.kind) << e.id;
    EXPECT_EQ(c.rect.left, DialogUnitsToPixelsX(e.x)) << e.id;
    EXPECT_EQ(c.rect.top, DialogUnitsToPixelsY(e.y)) << e.id;
    EXPECT_EQ(c.rect.Width(), DialogUnitsToPixelsX(e.w)) << e.id;
    EXPECT_EQ(c.rect.Height(), DialogUnitsToPixelsY(e.h)) << e.id;
    if (e.kind != Kind::kList && e.kind != Kind::kDropDown) {
      EXPECT_EQ(c.text, e.text) << e.id;
    }
  }
  EXPECT_TRUE(Control(scene, kOk).isDefault);
  EXPECT_FALSE(Control(scene, kCancel).isDefault);
  EXPECT_TRUE(Control(scene, 101).vertical);
  // The labels without a number, as the driver gives them.
  std::vector<std::string> labels;
  for (const SceneControl& c : scene.controls) {
    if (c.kind == Kind::kLabel && c.controlId == -1) labels.push_back(c.text);
  }
  EXPECT_EQ(labels, (std::vector<std::string>{"Channel To Send", "Sustain Loop", "Release Loop"}));
  // The list: the driver's "1" to "64", its rows as the platform lays them out.
  const SceneControl& list = Control(scene, kVoiceList);
  ASSERT_EQ(list.items.size(), 64u);
  EXPECT_EQ(list.items.front(), "1");
  EXPECT_EQ(list.items.back(), "64");
  EXPECT_EQ(list.rows, (list.rect.Height() - 2) / platform::kFontCellHeight);
  EXPECT_EQ(list.rowHeight, platform::kFontCellHeight);
  EXPECT_TRUE(list.scrollBar);
  EXPECT_GT(list.thumb.Height(), 0) << "64 entries do not all show";
  EXPECT_TRUE(list.notes.empty()) << "nothing known, nothing beside the entries";
  const SceneControl& sustain = Control(scene, kSustainLoop);
  EXPECT_EQ(sustain.items.front(), "None.");
  EXPECT_EQ(sustain.selection, 1);
  EXPECT_EQ(sustain.closedHeight, platform::ComboBoxClosedHeight());
  // The frames and the dips first, so what lies in a frame is drawn over it.
  bool framesDone = false;
  for (const SceneControl& c : scene.controls) {
    const bool frame = c.kind == Kind::kGroupFrame || c.kind == Kind::kSeparator;
    EXPECT_FALSE(frame && framesDone) << "frame " << c.controlId << " after the other controls";
    if (!frame) framesDone = true;
  }
}

TEST_F(DialogSceneTest, TheVoiceListCarriesWhatTheHostKnowsOfEachVoice) {
  desktop::SceneExtras extras;
  extras.voiceNotes.assign(64, "");
  extras.voiceNotes[0] = "SINE 440 · 1.00 s";
  extras.voiceNotes[6] = "empty";
  const DialogScene scene = SendDialogScene(extras);
  const SceneControl& list = Control(scene, resources::sample_list::kVoiceList);
  ASSERT_EQ(list.notes.size(), 64u);
  EXPECT_EQ(list.notes[0], "SINE 440 · 1.00 s");
  EXPECT_EQ(list.notes[6], "empty");
  EXPECT_EQ(list.notes[1], "");
  EXPECT_EQ(list.items[0], "1") << "the driver's entry stays as it is";
  for (const SceneControl& c : scene.controls) {
    if (c.controlId != resources::sample_list::kVoiceList) {
      EXPECT_TRUE(c.notes.empty()) << c.controlId;
    }
  }
}

TEST_F(DialogSceneTest, TheProgressDisplaysMeterStandsAtTheDriversPercentage) {
  using namespace resources::progress;
  ui::OpenProgress(driver::State().hostWindow, true);
  ASSERT_NE(ui::progressDialog, nullptr);
  const platform::HWND window = ui::progressDialog->HWindow;
  ui::ShowPercent(ui::progressDialog, platform::Real48::FromInt(71) / platform::Real48::FromInt(10));
  DialogScene scene = desktop::SceneOf(window);
  EXPECT_EQ(scene.title, "Progress");
  const SceneControl& meter = Control(scene, kLedPicture);
  EXPECT_EQ(meter.kind, Kind::kMeter);
  EXPECT_DOUBLE_EQ(meter.fraction, 0.071);
  for (int over : {kPercentage, 146}) {
    EXPECT_LE(meter.rect.bottom, Control(scene, over).rect.top) << "the meter ends above control " << over;
  }
  EXPECT_GT(meter.rect.Height(), meter.rect.Width()) << "a column";
  EXPECT_EQ(Control(scene, kPercentage).text, "7.1");
  EXPECT_EQ(Control(scene, kDirection).text, "Sending Sample");
  EXPECT_EQ(Control(scene, kCancel).text, "&Cancel");
  // Once every frame is in, the meter and the percentage stand at 100, as the host's figures do.
  desktop::SceneExtras complete;
  complete.dataComplete = true;
  scene = desktop::SceneOf(window, complete);
  EXPECT_DOUBLE_EQ(Control(scene, kLedPicture).fraction, 1.0);
  EXPECT_EQ(Control(scene, kPercentage).text, "100.0");
  ui::CancelProgress(ui::progressDialog);
}

TEST(ThemeScale, TheThemesLineFitsWhereThePlatformsDoes) {
  EXPECT_DOUBLE_EQ(desktop::ThemeScale(2, 17), 2.0) << "the whole factor, where the theme's line fits";
  EXPECT_DOUBLE_EQ(desktop::ThemeScale(1, 17), 17.0 / platform::kFontCellHeight) << "more where it does not";
  EXPECT_DOUBLE_EQ(desktop::ThemeScale(3, 40), 40.0 / platform::kFontCellHeight);
}

}  // namespace
