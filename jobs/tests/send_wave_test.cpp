// A wave made ready for a send: the FZ-1's name of a wave's name, what a send refuses of a
// file and what it warns of and sends, from WAV files laid out byte by byte.
#include "jobs/send_wave.h"

#include <gtest/gtest.h>

#include <sstream>

#include "jobs/tests/refusal_words.h"
#include "jobs/tests/wav_bytes.h"
#include "tests/support/scratch_directory.h"

namespace jobs {
namespace {

using jobs_test::WavContents;

TEST(Fz1VoiceName, WhatTheFz1CannotShowIsReplacedAndTheNameCutToTwelve) {
  const std::pair<std::string, std::string> cases[] = {
      {"KICK 01", "KICK 01"},
      {"Crème brûlée", "Creme brulee"},              // Latin-1 letters lose their accents
      {"Ærø ß ×", "Aro s ?"},                      // a letter to its nearest, a sign to '?'
      {"日本語", "???"},                              // one '?' a character, not a byte
      {"tab\there", "tab?here"},                     // a control character
      {"\xff\xfe", "??"},                            // bytes that are no UTF-8: one each
      {"\xC0\xAF", "??"},                            // an overlong form is no UTF-8
      {"ab\xC3", "ab?"},                             // a sequence cut at the end
      {"STRINGS ENSEMBLE 2", "STRINGS ENSE"},        // cut to twelve characters
      {"éééééééééééééé", "eeeeeeeeeeee"},            // counted in characters
      {"", ""},
  };
  for (const auto& [name, shown] : cases) EXPECT_EQ(Fz1VoiceName(name), shown) << name;
}

class PrepareSendWaveTest : public ::testing::Test {
 protected:
  std::string Write(const std::string& name, const WavContents& contents) {
    const std::string path = (dir_.path() / name).string();
    jobs_test::WriteWav(path, contents);
    return path;
  }
  static WavContents Frames(std::size_t frames, std::uint32_t rate = 36000) {
    WavContents s;
    s.rate = rate;
    s.samples.assign(frames, 0);
    for (std::size_t i = 0; i < frames; ++i) s.samples[i] = static_cast<std::int16_t>((i * 37) % 2000);
    return s;
  }
  tests::ScratchDirectory dir_{"fz1-send-wave"};
};

TEST_F(PrepareSendWaveTest, ARefusedFileNamesWhatIsWrong) {
  struct Case {
    const char* what;
    WavContents contents;
    bool resample;
    std::string refusal;  // after "cannot send FILE: ", {F} for the file
  };
  WavContents beyond = Frames(100);
  beyond.loops = {{10, 150}};
  WavContents late = Frames(100);
  late.loops = {{120, 130}};
  WavContents backwards = Frames(100);
  backwards.loops = {{50, 40}};
  WavContents marked = Frames(100);
  marked.loops = {{10, 20}};
  marked.comment = "fz1: sustain=3 release=0";
  const Case cases[] = {
      {"no frames", Frames(0), false, "it holds no sample frames"},
      {"a loop that ends beyond the wave", beyond, false,
       "loop 1 of {F} ends at frame 150, beyond the wave's 100 frames (0 to 99)"},
      {"a loop that starts beyond it", late, false,
       "loop 1 of {F} starts at frame 120, beyond the wave's 100 frames (0 to 99)"},
      {"a loop that starts after its end", backwards, false,
       "loop 1 of {F} starts at frame 50, after its end at frame 40 (the wave has 100 frames)"},
      {"more than an FZ-1 holds", Frames(kMaxFz1Frames + 1), false,
       "it is 1048577 frames long; an FZ-1 holds at most 1048576 frames"},
      {"more once resampled", Frames(1400000, 48000), true,
       "it is 1050000 frames long at 36000 Hz; an FZ-1 holds at most 1048576 frames"},
      {"marks that name a loop the file lacks", marked, false,
       "the FZ-1 marks in its comment: sustain=3 names loop 3, which the file does not have (it has 1 loop) (mend "
       "the comment, or give --sustain and --release with a file without it)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string file = Write("F", c.contents);
    std::ostringstream warnings;
    const std::optional<JobError> refused = jobs_test::Thrown([&] { PrepareSendWave(file, c.resample, warnings); });
    ASSERT_TRUE(refused);
    std::string refusal = c.refusal;
    if (const std::size_t at = refusal.find("{F}"); at != std::string::npos) refusal.replace(at, 3, file);
    EXPECT_EQ(refused->what(), "cannot send " + file + ": " + refusal);
    EXPECT_EQ(refused->kind(), JobError::Kind::kUnusable);
  }
  std::ostringstream warnings;
  const std::optional<JobError> missing =
      jobs_test::Thrown([&] { PrepareSendWave((dir_.path() / "missing.wav").string(), false, warnings); });
  ASSERT_TRUE(missing);
  EXPECT_NE(std::string(missing->what()).find("missing.wav"), std::string::npos) << missing->what();
  EXPECT_EQ(missing->kind(), JobError::Kind::kUnusable) << "a file that cannot be read";
}

TEST_F(PrepareSendWaveTest, WhatIsSentIsToldAndTheWaveAlwaysHasAName) {
  // 44100 Hz, sent as it is: said, and the FZ-1 rate it maps to named.
  WavContents cd = Frames(4410, 44100);
  cd.loops = {{100, 100}, {200, 399}};
  const std::string file = Write("pad one.wav", cd);
  std::ostringstream warnings;
  std::optional<hostapp::Wave> w = PrepareSendWave(file, false, warnings);
  EXPECT_EQ(w->samplesPerSec, 44100u);
  EXPECT_EQ(w->name, "pad one") << "the file's name without its extension";
  EXPECT_NE(warnings.str().find("is at 44100 Hz, not an FZ-1 rate"), std::string::npos) << warnings.str();
  EXPECT_NE(warnings.str().find("loop 1 of " + file + " starts and ends at frame 100"), std::string::npos)
      << warnings.str();

  // Resampled, the wave is at the nearest FZ-1 rate and its loops move with it.
  std::ostringstream resampled;
  w = PrepareSendWave(file, true, resampled);
  EXPECT_EQ(w->samplesPerSec, 36000u);
  EXPECT_EQ(w->Frames(), 3600u);
  EXPECT_NE(resampled.str().find("resampled " + file + " from 44100 Hz to 36000 Hz"), std::string::npos);
  EXPECT_EQ(resampled.str().find("not an FZ-1 rate"), std::string::npos);

  // The name the FZ-1 shows of the file's title, said when it differs.
  WavContents titled = Frames(100);
  titled.title = "Flûte à bec";
  std::ostringstream named;
  w = PrepareSendWave(Write("t.wav", titled), false, named);
  EXPECT_EQ(w->name, "Flute a bec");
  EXPECT_NE(named.str().find("the FZ-1 names the voice \"Flute a bec\""), std::string::npos) << named.str();

  // A restore keeps the voice's own name byte for byte when the file has none, and the
  // marks its table recorded on a loop the file lacks.
  WavContents restored = Frames(100);
  restored.loops = {{10, 20}};
  restored.comment = "fz1: sustain=3 release=0";
  std::ostringstream quiet;
  w = PrepareSendWave(Write("r.wav", restored), false, quiet, std::string("BASS\x7f"), hostapp::LoopMarks{3, 0});
  EXPECT_EQ(w->name, "BASS\x7f");
  EXPECT_EQ(w->marks, (hostapp::LoopMarks{3, 0}));
  EXPECT_EQ(quiet.str(), "");
}

TEST(SendRefusal, AnEditedWaveIsRefusedAsTheFileWouldBe) {
  hostapp::Wave w;
  w.samplesPerSec = 36000;
  w.data.assign(200, 0);  // 100 frames of 16-bit mono
  EXPECT_EQ(jobs_test::Words(SendRefusal(w, "slot1.wav", false)), "");
  w.loops = {hostapp::UnusedLoop(0), {host::loop::kFirstIdentifier + 1, host::loop::kTypeForward, 10, 99, 0, 0}};
  EXPECT_EQ(jobs_test::Words(SendRefusal(w, "slot1.wav", false)), "") << "a loop in no use keeps a place and is no refusal";
  w.loops[1].end = 100;
  EXPECT_EQ(jobs_test::Words(SendRefusal(w, "slot1.wav", false)),
            "cannot send slot1.wav: loop 2 of slot1.wav ends at frame 100, beyond the wave's 100 frames (0 to 99)");
  w.loops.clear();
  w.data.clear();
  EXPECT_EQ(jobs_test::Words(SendRefusal(w, "slot1.wav", true)), "cannot send slot1.wav: it holds no sample frames");
}

}  // namespace
}  // namespace jobs
