#include "jobs/known_voices.h"

#include <gtest/gtest.h>

namespace jobs {
namespace {

BankVoice Row(int voice, const std::string& state, const std::string& name = {}, std::uint64_t frames = 0,
              std::uint32_t rate = 0) {
  BankVoice v;
  v.voice = voice;
  v.state = state;
  v.name = name;
  v.frames = frames;
  v.rate = rate;
  return v;
}

TEST(KnownVoices, NothingKnownGivesNoNotes) {
  const std::vector<std::string> notes = KnownVoices().Notes();
  ASSERT_EQ(notes.size(), 64u);
  for (const std::string& n : notes) EXPECT_EQ(n, "");
}

// The folder's voices as bank.tsv has them: full ones with name and length, empty ones as
// empty, failed ones and those it does not list as not known.
TEST(KnownVoices, ABackupFolderGivesNameAndLengthOrEmpty) {
  KnownVoices known;
  known.FromBankFolder({Row(1, "ok", "SINE 440", 36000, 36000), Row(2, "ok", "", 9000, 18000), Row(3, "empty"),
                        Row(4, "failed", "LOST", 100, 36000), Row(65, "ok", "NO SUCH", 1, 1)});
  const std::vector<std::string> notes = known.Notes();
  EXPECT_EQ(notes[0], "SINE 440 · 1.00 s");
  EXPECT_EQ(notes[1], "0.50 s") << "a voice without a name: its length";
  EXPECT_EQ(notes[2], "empty");
  EXPECT_EQ(notes[3], "") << "a failed voice is not known";
  EXPECT_EQ(notes[4], "");
  // Another folder shown: what the first said goes.
  known.FromBankFolder({Row(5, "ok", "PAD", 18000, 9000)});
  EXPECT_EQ(known.Notes()[0], "");
  EXPECT_EQ(known.Notes()[4], "PAD · 2.00 s");
}

// What the window's transfers saw is newer than a folder's backup, until a backup makes the
// folder the newer for the voices it ran; a restore makes the source's rows what the FZ-1
// holds, but for its empty rows, which the restore leaves alone.
TEST(KnownVoices, TransfersWinOverTheFolderUntilABankRunOverThoseVoices) {
  KnownVoices known;
  known.FromBankFolder({Row(1, "ok", "OLD", 36000, 36000), Row(2, "ok", "OLD TOO", 36000, 36000), Row(3, "empty")});
  known.Seen(1, "NEW", 18000, 36000);
  known.SeenEmpty(2);
  known.Seen(3, "SENT", 9000, 9000);
  known.FromBankFolder({Row(1, "ok", "OLD", 36000, 36000), Row(2, "ok", "OLD TOO", 36000, 36000), Row(3, "empty")});
  EXPECT_EQ(known.Notes()[0], "NEW · 0.50 s");
  EXPECT_EQ(known.Notes()[1], "empty");
  EXPECT_EQ(known.Notes()[2], "SENT · 1.00 s");
  known.BackedUp("1,3");
  EXPECT_EQ(known.Notes()[0], "OLD · 1.00 s");
  EXPECT_EQ(known.Notes()[1], "empty") << "voice 2 was not in the run";
  EXPECT_EQ(known.Notes()[2], "empty");
  known.BackedUp("");
  EXPECT_EQ(known.Notes()[1], "OLD TOO · 1.00 s") << "a run of all voices";

  known.Seen(2, "MINE", 9000, 9000);
  known.Seen(9, "KEPT", 9000, 9000);
  known.Restored("", {Row(1, "ok", "IMAGE ONE", 9000, 9000), Row(2, "ok", "IMAGE TWO", 18000, 9000), Row(9, "empty")});
  EXPECT_EQ(known.Notes()[0], "IMAGE ONE · 1.00 s");
  EXPECT_EQ(known.Notes()[1], "IMAGE TWO · 2.00 s");
  EXPECT_EQ(known.Notes()[8], "KEPT · 1.00 s") << "an empty row restores nothing";
}

hostapp::Wave WaveOf(const std::string& name, std::size_t frames, std::uint32_t rate) {
  hostapp::Wave w;
  w.name = name;
  w.samplesPerSec = rate;
  w.channels = 1;
  w.bitsPerSample = 16;
  w.data.assign(frames * 2, 0);
  return w;
}

// A receive done gives the voice; one cut short the whole voice's length; an empty voice the
// driver's "length of 0"; a failure nothing. A send done whole gives what was sent; one cut
// short leaves the voice not known.
TEST(KnownVoices, WhatTheTransfersSaw) {
  using Kind = TransferEnd::Kind;
  TransferEnd done;
  done.kind = Kind::kDone;
  TransferEnd part = done;
  part.partial = true;
  part.seen.framesTotal = 36000;
  TransferEnd failed;
  failed.kind = Kind::kFailed;
  TransferResult empty;
  empty.detail = std::string(kEmptyVoiceDetail);
  TransferResult timedOut;
  timedOut.detail = "Time Out.";

  KnownVoices known;
  known.FromBankFolder({Row(5, "ok", "KEPT", 9000, 9000)});
  known.Received(1, done, {}, WaveOf("BELL C5", 18000, 36000));
  known.Received(2, part, {}, WaveOf("SINE 440", 4512, 36000));
  known.Received(3, failed, empty, WaveOf("SLOT'S OWN", 100, 36000));
  known.Received(4, failed, timedOut, WaveOf("SLOT'S OWN", 100, 36000));
  known.Received(5, failed, timedOut, WaveOf("SLOT'S OWN", 100, 36000));
  known.Sent(6, done, WaveOf("LEAD", 9000, 18000));
  known.Sent(5, part, WaveOf("HALF", 9000, 18000));
  const std::vector<std::string> notes = known.Notes();
  EXPECT_EQ(notes[0], "BELL C5 · 0.50 s");
  EXPECT_EQ(notes[1], "SINE 440 · 1.00 s") << "the voice's own length, not the part's";
  EXPECT_EQ(notes[2], "empty");
  EXPECT_EQ(notes[3], "");
  EXPECT_EQ(notes[5], "LEAD · 0.50 s");
  EXPECT_EQ(notes[4], "") << "a send cut short: what the voice holds is not known";
}

}  // namespace
}  // namespace jobs
