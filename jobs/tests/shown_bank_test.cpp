// The bank panel's instrument with no display: an image laid out by hand (a voice file, then
// a full dump of two banks) shown with each split's voice found in the list as fz1 restore
// numbers them; the panel's changes made through the commands' jobs and read back by hand;
// an instrument planned, its splits moved, built and read back by hand.
#include "jobs/shown_bank.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "hostapp/host.h"
#include "jobs/tests/recording_face.h"
#include "jobs/tests/wav_bytes.h"
#include "tests/support/file_bytes.h"
#include "tests/support/fz1_files_by_hand.h"
#include "tests/support/scratch_directory.h"

namespace jobs {
namespace {

namespace fs = std::filesystem;

using jobs_test::RecordingFace;
using tests::ReadFileBytes;
using tests::WriteFileBytes;

// Voices A (0-999), B (1000-1499) and C (1500-1999) of the wave memory; bank 1 "LOW" plays B
// up to B3 and A from C4, bank 2 "HIGH" plays C over C2-C7 at velocities 64 and up.
by_hand::Bytes TwoBankDump() {
  by_hand::Dump d;
  d.banks = {{2, "LOW"}, {1, "HIGH"}};
  for (auto [name, start, end] : {std::tuple{"A", 0u, 1000u}, {"B", 1000u, 1500u}, {"C", 1500u, 2000u}}) {
    by_hand::Voice v;
    v.name = name;
    v.waveStart = v.rangeStart = start;
    v.waveEnd = v.rangeEnd = end;
    d.voices.push_back(v);
  }
  by_hand::Bytes dump = by_hand::FullDump(d);
  by_hand::PutSplit(dump, 0, 0, {59, 0, 127, 1, 48, 0, 0xFF, 127, 1});
  by_hand::PutSplit(dump, 0, 1, {127, 60, 127, 1, 72, 0, 0xFF, 127, 0});
  by_hand::PutSplit(dump, 1, 0, {96, 36, 127, 64, 60, 0, 0xFF, 100, 2});
  return dump;
}

// A disk: file 1 the voice file "KICK", file 2 the dump.
by_hand::Bytes Disk() {
  by_hand::Bytes image = by_hand::Formatted("TEST DISK");
  by_hand::Voice kick;
  kick.name = "KICK";
  kick.waveEnd = kick.rangeEnd = 500;
  by_hand::Add(image, 0, {"KICK", 1, 0, {{2, 4}}, 0, 1, 1, by_hand::VoiceFile(kick, false)});
  by_hand::Add(image, 1, {"FULL-DATA-FZ", 0, 0, {{5, 12}}, 2, 3, 4, TwoBankDump()});
  return image;
}

class ShownBankTest : public ::testing::Test {
 protected:
  void SetUp() override {
    hostapp::TheHost().Reset();
    WriteFileBytes(image_, Disk());
  }
  std::string Wav(const std::string& name, const std::string& title) {
    jobs_test::WavContents contents;
    contents.samples.assign(3000, 500);
    contents.title = title;
    contents.loops = {{1000, 2999}};
    jobs_test::WriteWav(dir_.path() / name, contents);
    return (dir_.path() / name).string();
  }

  tests::ScratchDirectory dir_{"fz1-shown-bank"};
  fs::path image_ = dir_.path() / "disk.img";
  RecordingFace face_;
  WaveSlots slots_{face_};
  ShownBank bank_{face_};
};

TEST_F(ShownBankTest, AnImagesBanksNameTheVoicesOfTheList) {
  const ShownInstrument shown = InstrumentOfFile(image_.string());
  EXPECT_EQ(shown.source, ShownInstrument::Source::kImage);
  EXPECT_EQ(shown.label, "TEST DISK");
  EXPECT_TRUE(shown.unchangeable.empty());
  // The list: KICK (file 1), then the dump's A, B, C (file 2).
  ASSERT_EQ(shown.voices.size(), 4u);
  const std::vector<std::tuple<int, std::string, int, bool>> voices{{1, "KICK", 1, false}, {2, "A", 2, true},
                                                                    {3, "B", 2, true},     {4, "C", 2, true}};
  for (std::size_t k = 0; k < voices.size(); ++k) {
    const auto& [number, name, file, inDump] = voices[k];
    EXPECT_EQ(shown.voices[k].voice, number);
    EXPECT_EQ(shown.voices[k].name, name);
    EXPECT_EQ(shown.voices[k].file, file) << name;
    EXPECT_EQ(shown.voices[k].inDump, inDump) << name;
    EXPECT_TRUE(shown.voices[k].block) << name;
  }
  ASSERT_EQ(shown.banks.size(), 2u);
  EXPECT_EQ(shown.banks[0].name, "LOW");
  ASSERT_EQ(shown.banks[0].splits.size(), 2u);
  EXPECT_EQ(shown.banks[0].splits[0].split.highestKey, 59);
  EXPECT_EQ(shown.banks[0].splits[0].voice, 3) << "the dump's voice 2 (B) is the list's third";
  EXPECT_EQ(shown.banks[0].splits[1].voice, 2);
  EXPECT_EQ(shown.banks[1].name, "HIGH");
  ASSERT_EQ(shown.banks[1].splits.size(), 1u);
  EXPECT_EQ(shown.banks[1].splits[0].split.lowestVelocity, 64);
  EXPECT_EQ(shown.banks[1].splits[0].split.level, 100);
  EXPECT_EQ(shown.banks[1].splits[0].voice, 4);

  // The dump alone: its voices are the list's 1 to 3.
  WriteFileBytes(dir_.path() / "two.fzf", TwoBankDump());
  const ShownInstrument dump = InstrumentOfFile((dir_.path() / "two.fzf").string());
  EXPECT_EQ(dump.source, ShownInstrument::Source::kFullDump);
  ASSERT_EQ(dump.voices.size(), 3u);
  EXPECT_EQ(dump.banks[0].splits[0].voice, 2);
  EXPECT_EQ(dump.banks[1].splits[0].voice, 3);
  EXPECT_EQ(dump.voices[0].file, 0);
}

// Each change of the panel is the command's job on the image itself, read back by hand, and
// the panel shows the image again after it.
TEST_F(ShownBankTest, ThePanelsChangesAreMadeOnTheImage) {
  ASSERT_EQ(bank_.Show(image_.string()), "");
  EXPECT_EQ(face_.instrument.banks.size(), 2u);
  EXPECT_EQ(face_.listed.size(), 4u);

  slots_.Open(0, Wav("pad.wav", "PAD"));
  bank_.PutSlot(0, slots_);
  ASSERT_TRUE(face_.failures.empty()) << face_.failures.front();
  EXPECT_TRUE(face_.Said("Put slot 1 as file 3 \"PAD\" (36000 Hz, 3000 frames")) << face_.lines.back();
  by_hand::OnDisk pad = by_hand::Entry(ReadFileBytes(image_), 2);
  EXPECT_EQ(pad.name, "PAD         ");
  EXPECT_EQ(pad.type, 1);
  EXPECT_EQ(by_hand::Get32(pad.data, 4) - by_hand::Get32(pad.data, 0), 3000u) << "its samples";
  EXPECT_EQ(face_.listed.size(), 5u) << "shown again";
  bank_.PutSlot(1, slots_);
  EXPECT_TRUE(face_.Said("Cannot put slot 2 on " + image_.string() + ": it is empty.")) << face_.lines.back();

  // The envelope of the list's voice 3 (the dump's B).
  bank_.SetVoiceFields(3, {{"amp-env-level-1", "100"}, {"amp-env-rate-1", "20"}});
  ASSERT_TRUE(face_.failures.empty()) << face_.failures.front();
  EXPECT_TRUE(face_.Said("Voice 3 of " + image_.string() + ": amp-env-level-1 "));
  const by_hand::ReadDump changed = by_hand::DumpOf(by_hand::Entry(ReadFileBytes(image_), 1).data);
  EXPECT_EQ(changed.voiceList[1].block[130], 100);
  EXPECT_EQ(changed.voiceList[1].block[122], 20);
  EXPECT_EQ(changed.voiceList[0].block[130], 0) << "A is as it was";
  // A value beyond the field's limits changes nothing, and says why.
  const by_hand::Bytes before = ReadFileBytes(image_);
  bank_.SetVoiceFields(3, {{"amp-env-level-1", "300"}});
  ASSERT_EQ(face_.failures.size(), 1u);
  EXPECT_NE(face_.failures[0].find("Cannot change voice 3 of " + image_.string()), std::string::npos) << face_.failures[0];
  EXPECT_EQ(ReadFileBytes(image_), before);
  face_.failures.clear();

  bank_.Relabel("NEW LABEL");
  const by_hand::Bytes labelled = ReadFileBytes(image_);
  EXPECT_EQ(std::string(labelled.begin(), labelled.begin() + 12), "NEW LABEL   ");
  EXPECT_EQ(face_.instrument.label, "NEW LABEL");

  // Voice 1 (KICK) and voice 2 (of the dump): both files go.
  bank_.DeleteVoices({1, 2});
  const by_hand::Bytes after = ReadFileBytes(image_);
  EXPECT_EQ(by_hand::Entry(after, 0).name, "PAD         ");
  EXPECT_EQ(after[by_hand::kSector + 16], 0) << "the directory ends after PAD";
  EXPECT_TRUE(face_.Said("Deleted file 1 \"KICK\""));
  EXPECT_TRUE(face_.instrument.banks.empty()) << "the dump went with its banks";

  // A new image, shown; one of a name that is taken is refused.
  const fs::path fresh = dir_.path() / "fresh.img";
  bank_.NewImage(fresh.string());
  EXPECT_EQ(ReadFileBytes(fresh).size(), by_hand::kImage);
  EXPECT_EQ(face_.banksShown.back(), fresh.string());
  bank_.NewImage(image_.string());
  ASSERT_EQ(face_.failures.size(), 1u);
  EXPECT_NE(face_.failures[0].find("it exists"), std::string::npos) << face_.failures[0];
  EXPECT_EQ(ReadFileBytes(image_), after);
}

TEST_F(ShownBankTest, WhatCannotBeChangedIsSaidAndLeftAlone) {
  // A backup folder has no image to change.
  fs::create_directories(dir_.path() / "backup");
  bank_.Show((dir_.path() / "backup").string());
  slots_.Open(0, Wav("pad.wav", "PAD"));
  bank_.PutSlot(0, slots_);
  EXPECT_TRUE(face_.Said("Cannot put slot 1 on a disk: the bank panel shows no disk image"));
  bank_.SetVoiceFields(1, {{"amp-env-level-1", "1"}});
  EXPECT_TRUE(face_.Said("Cannot change a voice: the bank panel shows no disk image or full dump."));
  // An image in the earlier fz1 form: shown, never changed.
  by_hand::Bytes earlier = by_hand::Formatted("OLD");
  by_hand::Voice kick;
  kick.waveEnd = kick.rangeEnd = 500;
  by_hand::AddEarlierForm(earlier, 0, 9, {"KICK", 1, 0, {{2, 3}}, 0, 1, 1, by_hand::VoiceFile(kick, false)});
  WriteFileBytes(dir_.path() / "old.img", earlier);
  ASSERT_EQ(bank_.Show((dir_.path() / "old.img").string()), "");
  EXPECT_FALSE(face_.instrument.unchangeable.empty());
  bank_.Relabel("NEW");
  EXPECT_TRUE(face_.Said("Cannot relabel a disk: "));
  EXPECT_EQ(ReadFileBytes(dir_.path() / "old.img"), earlier);
}

// A folder of two WAVs planned around the notes in their names, a split's keys moved, built
// into a .fzf: the dump holds the splits as moved.
TEST_F(ShownBankTest, AnInstrumentPlannedItsSplitsMovedAndBuilt) {
  fs::create_directories(dir_.path() / "strings");
  for (const char* name : {"Str C3.wav", "Str C5.wav"}) fs::copy_file(Wav("w.wav", "STR"), dir_.path() / "strings" / name);
  bank_.DraftFromSource((dir_.path() / "strings").string());
  ASSERT_EQ(face_.instrument.source, ShownInstrument::Source::kDraft) << (face_.failures.empty() ? "" : face_.failures.front());
  ASSERT_EQ(face_.instrument.banks.size(), 1u);
  std::vector<disk::KeySplit> splits;
  for (const ShownSplit& s : face_.instrument.banks[0].splits) splits.push_back(s.split);
  ASSERT_EQ(splits.size(), 2u);
  EXPECT_EQ(splits[0].highestKey, 60) << "the midpoint of C3 and C5 goes to the lower";
  EXPECT_EQ(face_.listed.size(), 2u);

  splits[0].highestKey = 50;
  splits[1].lowestKey = 51;
  bank_.SetDraftSplits(0, splits);
  EXPECT_TRUE(face_.Said("Bank 1 \"STRINGS\": split 1 keys C-1-D3 (0-50), split 2 keys D#3-G9 (51-127)."))
      << face_.lines.back();
  // A split cut in two, its upper half given the other voice: every split said.
  std::vector<disk::KeySplit> four = splits;
  four.insert(four.begin() + 1, splits[0]);
  four[0].highestKey = 40;
  four[1].lowestKey = 41;
  four[1].voice = splits[1].voice;
  bank_.SetDraftSplits(0, four);
  EXPECT_TRUE(face_.Said("Bank 1 \"STRINGS\": 3 key splits (2 before): split 1 keys C-1-E2 (0-40), split 2 keys F2-D3 (41-50), "
                         "split 3 keys D#3-G9 (51-127)."))
      << face_.lines.back();
  ASSERT_EQ(face_.instrument.banks[0].splits.size(), 3u);
  EXPECT_EQ(face_.instrument.banks[0].splits[1].voice, face_.instrument.banks[0].splits[2].voice);
  // The highest split given the lowest one's voice: its root is that voice's note.
  ASSERT_NE(four[2].rootKey, four[0].rootKey);
  four[2].voice = splits[0].voice;
  bank_.SetDraftSplits(0, four);
  EXPECT_TRUE(face_.Said("Bank 1 \"STRINGS\": split 3 plays voice " + std::to_string(splits[0].voice + 1) + " \"Str C3\" (root C3)"))
      << face_.lines.back();
  EXPECT_EQ(face_.instrument.banks[0].splits[2].split.rootKey, four[0].rootKey);
  four[0].lowestVelocity = 64;
  bank_.SetDraftSplits(0, four);
  EXPECT_TRUE(face_.Said("Bank 1 \"STRINGS\": split 1 velocities 64-127.")) << face_.lines.back();
  four[0].lowestVelocity = 128;
  bank_.SetDraftSplits(0, four);
  EXPECT_TRUE(face_.Said("The key splits are as they were: ")) << face_.lines.back();
  bank_.SetDraftSplits(0, {});
  EXPECT_TRUE(face_.Said("The key splits are as they were: a bank holds 1 to 64 key splits."));
  bank_.SetDraftSplits(0, splits);

  // A split of a voice the plan lacks is refused; the plan stays.
  std::vector<disk::KeySplit> wrong = splits;
  wrong[1].voice = 7;
  bank_.SetDraftSplits(0, wrong);
  EXPECT_TRUE(face_.Said("The key splits are as they were: "));

  const fs::path out = dir_.path() / "strings.fzf";
  bank_.BuildDraft(out.string());
  ASSERT_TRUE(face_.failures.empty()) << face_.failures.front();
  const by_hand::ReadDump built = by_hand::DumpOf(ReadFileBytes(out));
  ASSERT_EQ(built.bankList.size(), 1u);
  ASSERT_EQ(built.bankList[0].splits.size(), 2u);
  EXPECT_EQ(built.bankList[0].splits[0].high, 50);
  EXPECT_EQ(built.bankList[0].splits[1].low, 51);
  EXPECT_EQ(built.voices, 2);
  EXPECT_EQ(face_.banksShown.back(), out.string()) << "the instrument built is shown";
  EXPECT_EQ(face_.instrument.source, ShownInstrument::Source::kFullDump);
  EXPECT_TRUE(face_.Said("Built " + out.string() + ": 2 voices, 1 bank, 2 key splits."));
  bank_.SetDraftSplits(0, splits);  // no draft any more: nothing
  EXPECT_EQ(face_.instrument.source, ShownInstrument::Source::kFullDump);

  // A draft let go gives the panel back to what it showed.
  bank_.DraftFromSource((dir_.path() / "strings").string());
  EXPECT_EQ(face_.instrument.source, ShownInstrument::Source::kDraft);
  bank_.DropDraft();
  EXPECT_EQ(face_.banksShown.back(), out.string());
  EXPECT_EQ(face_.instrument.source, ShownInstrument::Source::kFullDump);
}

// A planned instrument larger than a disk (one voice of 700 000 frames at 36 000 Hz: 1368
// sectors, a disk holds 1276): Build as planned refuses it with the sizes named, fitted it is
// one disk at a lower rate, on two disks it is two images, shown together.
TEST_F(ShownBankTest, AnInstrumentLargerThanADiskIsFittedOrSavedOnTwoDisksAsAsked) {
  fs::create_directories(dir_.path() / "long");
  jobs_test::WavContents contents;
  contents.samples.assign(700000, 300);
  jobs_test::WriteWav(dir_.path() / "long" / "Pad C3.wav", contents);
  struct Case {
    DiskFit fit;
    std::string out;
    std::vector<std::string> written;  // none: refused
    std::string said;
  };
  const std::string d = dir_.path().string() + "/";
  const std::vector<Case> cases = {
      {DiskFit::kAsPlanned, "plain.img", {}, ""},
      {DiskFit::kFit, "fitted.fzf", {"fitted.fzf"}, "Fitted voice 1 \"Pad C3\": 36000 Hz to 18000 Hz."},
      {DiskFit::kTwoDisks, "two.img", {"two-1.img", "two-2.img"}, "Built " + d + "two-1.img and " + d + "two-2.img: 1 voice"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.out);
    face_.failures.clear();
    bank_.DraftFromSource((dir_.path() / "long").string());
    ASSERT_EQ(face_.instrument.source, ShownInstrument::Source::kDraft);
    bank_.BuildDraft(d + c.out, c.fit);
    if (c.written.empty()) {
      ASSERT_EQ(face_.failures.size(), 1u);
      EXPECT_NE(face_.failures[0].find("more than a disk holds (1276)"), std::string::npos) << face_.failures[0];
      EXPECT_FALSE(fs::exists(d + c.out));
      bank_.DropDraft();
      continue;
    }
    ASSERT_TRUE(face_.failures.empty()) << face_.failures.front();
    EXPECT_TRUE(face_.Said(c.said)) << face_.lines.back();
    for (const std::string& w : c.written) EXPECT_TRUE(fs::exists(d + w)) << w;
    if (c.fit == DiskFit::kTwoDisks) {
      // Disk 1 is shown with disk 2 beside it: the voice is there, and neither disk is changed.
      EXPECT_TRUE(face_.Said("The bank panel shows " + d + "two-1.img and " + d + "two-2.img (1 voice"));
      ASSERT_EQ(face_.instrument.voices.size(), 1u);
      ASSERT_EQ(face_.instrument.banks.size(), 1u);
      EXPECT_EQ(face_.instrument.banks[0].splits[0].voice, 1);
      EXPECT_NE(face_.instrument.unchangeable.find("disk 1 of a full dump saved on two disks"), std::string::npos);
      // Alone, disk 1 says where its voices are.
      fs::rename(d + "two-2.img", d + "elsewhere.img");
      ASSERT_EQ(bank_.Show(d + "two-1.img"), "");
      EXPECT_TRUE(face_.instrument.voices.empty());
      EXPECT_NE(face_.instrument.unchangeable.find("no image of disk 2 is beside it"), std::string::npos);
    }
    if (c.fit == DiskFit::kFit) {
      const by_hand::ReadDump built = by_hand::DumpOf(ReadFileBytes(d + c.out));
      EXPECT_EQ(built.voices, 1);
      EXPECT_LE(built.blocks, 1276) << "the dump fits one disk";
    }
  }
}

}  // namespace
}  // namespace jobs
