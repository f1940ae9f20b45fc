// A wave's file by the kind its name chooses: the format a name saves in or the refusal,
// what each format leaves out, a reader chosen by the name (an FZ-1 voice file and a WAV
// file laid out byte by byte), and a save that fails leaving the old file as it was.
#include "jobs/wave_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "jobs/tests/refusal_words.h"
#include "jobs/tests/wav_bytes.h"
#include "tests/support/file_bytes.h"
#include "tests/support/fz1_files_by_hand.h"
#include "tests/support/scratch_directory.h"
#include "wave/tests/test_waves.h"

namespace jobs {
namespace {

namespace fs = std::filesystem;
using test_waves::Ramp;
using test_waves::Sawtooth;

using tests::ReadFileBytes;
using tests::WriteFileBytes;

// The last extension decides, in any case, and a name with none is a WAV. The dot in "take.1/out"
// belongs to the folder and does not count, while "x.wav.bak" is refused for its .bak.
TEST(SavedFormat, TheNamesExtensionChoosesOrTheNameIsRefused) {
  const std::vector<std::pair<std::string, SavedFormat>> chosen = {
      {"out.wav", SavedFormat::kWav},       {"TAKE.WAV", SavedFormat::kWav},   {"a.wave", SavedFormat::kWav},
      {"-", SavedFormat::kWav},             {"/dev/stdout", SavedFormat::kWav}, {"take.1/out", SavedFormat::kWav},
      {"a.aif", SavedFormat::kAiff},        {"B.AIFF", SavedFormat::kAiff},    {"c.flac", SavedFormat::kFlac},
      {"d.Flac", SavedFormat::kFlac},       {"v.fzv", SavedFormat::kVoiceFile},
  };
  for (const auto& [name, format] : chosen) EXPECT_EQ(SavedFormatOf(name), format) << name;
  for (const char* name : {"out.mp3", "out.ogg", "out.aifc", "bank.tsv", "my.img", "x.wav.bak"}) {
    SCOPED_TRACE(name);
    // Caught by hand rather than with EXPECT_THROW because the kind and the words are checked too.
    // ADD_FAILURE marks the case where nothing was thrown.
    try {
      SavedFormatOf(name);
      ADD_FAILURE() << "not refused";
    } catch (const JobError& e) {
      EXPECT_EQ(e.kind(), JobError::Kind::kBadRequest);
      const std::string what = e.what();
      // rfind with position 0 can only match at the start, so this asks whether the message begins
      // with these words.
      EXPECT_EQ(what.rfind(std::string("cannot write ") + name + ": ", 0), 0u) << what;
      // The refusal has to list what can be written, so a new format needs its entry here as well
      // as in the table of chosen names.
      for (const char* listed : {"WAV (.wav)", "AIFF (.aif, .aiff)", "FLAC (.flac)", "(.fzv)"})
        EXPECT_NE(what.find(listed), std::string::npos) << what;
    }
  }
  // Encoding must refuse the same name and not fall back to some format.
  EXPECT_THROW(EncodeWaveFile(Ramp(16), "out.mp3"), JobError);
}

// LeftOutOnSaving returns the sentence a user reads, or an empty string when nothing is lost.
// Ramp(16) comes with three loops, both marks and unity note 57, which is what the FLAC row lists.
TEST(SavedFormat, WhatEachFormatLeavesOutIsSaid) {
  hostapp::Wave twoLoops = Ramp(16);
  // With two loops left and a mark on each, AIFF has room for all of them. The marks count loops
  // from 1, so {1, 2} names both.
  twoLoops.loops.pop_back();
  twoLoops.marks = hostapp::LoopMarks{1, 2};
  hostapp::Wave backward = twoLoops;
  // Index 1 is the loop the message calls loop 2.
  backward.loops[1].type = 2;
  hostapp::Wave bare = Ramp(16);
  // Loops, marks and sampler data must all go, since the FLAC sentence mentions each kind; with
  // none of them there is nothing to say.
  bare.loops.clear();
  bare.marks.reset();
  bare.sampler.reset();
  hostapp::Wave stereo = Ramp(16);
  // The pitch in the message follows from the rates: 12 * log2(44100 / 36000) is about 3.5
  // semitones, low because the samples are played more slowly than they were taken.
  stereo.channels = 2;
  stereo.samplesPerSec = 44100;
  struct Case {
    const char* what;
    hostapp::Wave wave;
    const char* name;
    std::string leftOut;
  };
  // The last row shows that a name no format takes gives an empty string here and no exception;
  // the refusal belongs to SavedFormatOf and EncodeWaveFile. An empty answer therefore does not
  // mean that the name can be saved.
  const std::vector<Case> cases = {
      {"WAV keeps all", Ramp(16), "a.wav", ""},
      {"a voice file", Ramp(16), "a.fzv", ""},
      {"a voice file of a stereo wave off the FZ-1's rates", stereo, "a.fzv",
       "the right channel is left out: an FZ-1 voice file holds one channel, the left; its rate of 44100 Hz is no "
       "FZ-1 rate: the voice file says 36000 Hz, and the FZ-1 plays it at 36000 Hz, 3.5 semitones low"},
      {"AIFF: the loop no mark names", Ramp(16), "a.aiff", "loop 1 is left out: AIFF keeps two loops (a WAV file keeps all eight)"},
      {"AIFF: two loops are kept", twoLoops, "a.aif", ""},
      {"AIFF: a backward loop", backward, "a.aiff",
       "loop 2 plays backward, which AIFF cannot say: it is saved as a forward loop"},
      {"FLAC", Ramp(16), "a.flac",
       "loops 1, 2 and 3, the sustain and release marks and the unity note (57) are left out: FLAC keeps no loops and "
       "no unity note (a WAV or AIFF file keeps them)"},
      {"FLAC of a wave with nothing of that", bare, "a.flac", ""},
      {"a refused name", Ramp(16), "a.mp3", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(LeftOutOnSaving(c.wave, c.name), c.leftOut) << c.what;
}

// The name chooses the reader, in any case: the same voice file's bytes are an FZ-1 voice
// named .FZV and no sound file named .wav; a WAV file is read as one.
TEST(WaveFile, TheNameChoosesTheReader) {
  tests::ScratchDirectory dir("fz1-wave-file");
  by_hand::Voice voice;
  voice.name = "CELLO";
  // The end of the wave and of its range move together, so that the voice is 600 frames long and
  // the range does not reach beyond them.
  voice.waveEnd = voice.rangeEnd = 600;
  const by_hand::Bytes voiceFile = by_hand::VoiceFile(voice, true);
  const std::string fzv = (dir.path() / "CELLO.FZV").string();
  WriteFileBytes(fzv, voiceFile);
  const hostapp::WaveFileContents read = ReadWaveFile(fzv);
  EXPECT_EQ(read.facts.container, "FZ-1 voice");
  EXPECT_EQ(read.wave.name, "CELLO");
  EXPECT_EQ(read.wave.data, by_hand::WaveData(0, 600));
  // No rate is set above, so this is the rate of the hand-laid voice's default code.
  EXPECT_EQ(read.wave.samplesPerSec, 18000u);

  const std::string misnamed = (dir.path() / "cello.wav").string();
  WriteFileBytes(misnamed, voiceFile);
  // The kind tells a file whose content is no use (kUnusable) from a name that was never
  // acceptable (kBadRequest).
  const std::optional<JobError> unread = jobs_test::Thrown([&] { ReadWaveFile(misnamed); });
  ASSERT_TRUE(unread);
  EXPECT_EQ(unread->kind(), JobError::Kind::kUnusable);

  const std::string wav = (dir.path() / "tone.wav").string();
  jobs_test::WavContents tone;
  tone.rate = 9000;
  // The negative sample shows that the 16-bit values go through the hand-laid file with their
  // sign.
  tone.samples = {1, -2, 3};
  tone.title = "TONE";
  jobs_test::WriteWav(wav, tone);
  const hostapp::WaveFileContents sound = ReadWaveFile(wav);
  EXPECT_EQ(sound.facts.container, "WAV");
  EXPECT_EQ(sound.wave.name, "TONE");
  EXPECT_EQ(sound.wave.samplesPerSec, 9000u);

  // Written, each name gets its own kind: a voice file's head at byte 1000, a RIFF file.
  const std::vector<std::uint8_t> asVoice = EncodeWaveFile(read.wave, "out.fzv");
  // Must stop the test if it fails: the next check makes iterators up to byte 1004, which would
  // run past the end of a shorter file.
  ASSERT_GE(asVoice.size(), 1024u);
  EXPECT_EQ(std::vector<std::uint8_t>(asVoice.begin() + 1000, asVoice.begin() + 1004),
            (std::vector<std::uint8_t>{0x68, 0x90, 0x67, 0x1C}));
  // The same wave as above, so only the name can account for the different file.
  const std::vector<std::uint8_t> asWav = EncodeWaveFile(read.wave, "out.wav");
  EXPECT_EQ(std::string(asWav.begin(), asWav.begin() + 4), "RIFF");
}

// The old file's bytes and the number of files in the folder are checked after the failures, and
// the number once more after a save that works.
TEST(WaveFile, AFailedSaveLeavesTheOldFileAndNoTemporaryOne) {
  tests::ScratchDirectory scratch("fz1-wave-file");
  const fs::path& dir_ = scratch.path();
  const auto Path = [&](const std::string& name) { return (dir_ / name).string(); };
  hostapp::Wave good = Sawtooth(1, 8, 100);
  SaveWaveFile(Path("keep.wav"), good);
  std::vector<std::uint8_t> before = ReadFileBytes(Path("keep.wav"));
  // Two separate faults, a rate of 0 and three channels. Taking a fresh copy of the good wave
  // between them keeps the second refusal from being owed to the first fault.
  hostapp::Wave bad = good;
  bad.samplesPerSec = 0;
  EXPECT_THROW(SaveWaveFile(Path("keep.wav"), bad), JobError);
  bad = good;
  bad.channels = 3;
  EXPECT_THROW(SaveWaveFile(Path("keep.wav"), bad), JobError);
  EXPECT_EQ(ReadFileBytes(Path("keep.wav")), before);
  // Counts the folder's entries: one means keep.wav alone, with no temporary file beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
  // A successful save replaces it and leaves only the file.
  SaveWaveFile(Path("keep.wav"), Sawtooth(2, 16, 10));
  EXPECT_EQ(LoadWaveFile(Path("keep.wav")).channels, 2);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
  // The mask can only be read by setting it, so it is set to 0 and put back at once. It belongs to
  // the whole process, and a file another thread made in between would get the wrong mode.
  mode_t mask = ::umask(0);
  ::umask(mask);
  // With a mask of 022, for example, this expects 0644.
  EXPECT_EQ(static_cast<mode_t>(fs::status(Path("keep.wav")).permissions()), 0666 & ~mask)
      << "an ordinary file, not the temporary file's private mode";

  // The name is a good one but the folder is missing, so the kind is kFailed and not kBadRequest,
  // and the message still opens with the full path.
  try {
    SaveWaveFile(Path("no/such/dir/out.wav"), good);
    ADD_FAILURE() << "saved into a folder that is not there";
  } catch (const JobError& e) {
    EXPECT_EQ(e.kind(), JobError::Kind::kFailed);
    EXPECT_EQ(std::string(e.what()).rfind("cannot write " + Path("no/such/dir/out.wav") + ": ", 0), 0u) << e.what();
  }
}

}  // namespace
}  // namespace jobs
