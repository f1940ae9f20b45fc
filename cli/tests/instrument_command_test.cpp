// fz1 dump as users run it, its results read back by hand (tests/fz1_files_by_hand.h, from
// the instrument's documented offsets alone): instruments built from hand-made WAV folders, SFZ files and
// backup folders hold the banks, key splits, voices, samples, loops and counts their sources
// say, on a disk as FULL-DATA-FZ; a dump larger than a disk is refused, fitted (--fit) or
// saved on two disks (--two-disks), every sample once; dump export --sfz then dump build of
// that SFZ gives the same key map and samples back.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "cli/tests/command_line.h"
#include "tests/support/file_bytes.h"
#include "jobs/tests/wav_bytes.h"
#include "tests/support/fz1_files_by_hand.h"
#include "tests/support/scratch_directory.h"

namespace {

namespace fs = std::filesystem;

using by_hand::Bytes;
using by_hand::Split;
using cli_test::Fz1;
using tests::Outcome;


// A sound file of a case: mono or stereo 16-bit samples of its own at `rate`.
struct Wav {
  // The name does double duty: it is the path below the source folder, and SamplesOf seeds the
  // samples from it. Two files of different names thus get different waves, so a voice that holds
  // the wrong file's samples shows up in a comparison.
  std::string file;
  std::size_t frames = 1000;
  std::optional<std::uint32_t> note = std::nullopt;  // a sampler chunk with this unity note
  // First and last frame of each loop, counted from the start of the file, as in {10, 600};
  // Voice::loop1 uses the same count.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> loops = {};
  int channels = 1;
  // The default is the rate that Check demands of a voice (byte 177 equal to 0). Check compares
  // sample by sample, so a case at another rate could not be checked by it.
  std::uint32_t rate = 36000;
};

// Gives frames times channels values, interleaved for stereo, the same on each call, so a test can
// recompute what it wrote. Each value is a ramp of step 97 from a hash of the name, wrapped to
// -30000..29999. The subtraction is unsigned: a remainder of 0 wraps far above the 16-bit range,
// and the cast brings it back to -30000.
std::vector<std::int16_t> SamplesOf(const Wav& w) {
  std::vector<std::int16_t> s(w.frames * static_cast<std::size_t>(w.channels));
  std::uint32_t seed = 0;
  for (char c : w.file) seed = seed * 31 + static_cast<unsigned char>(c);
  for (std::size_t n = 0; n < s.size(); ++n) s[n] = static_cast<std::int16_t>((n * 97 + seed) % 60000 - 30000);
  return s;
}
void Write(const fs::path& dir, const Wav& w) {
  // A name may hold a folder of its own, as samples/low.wav does, so the parent is made and not
  // just `dir`.
  fs::create_directories((dir / w.file).parent_path());
  jobs_test::WavContents contents;
  contents.rate = w.rate;
  contents.channels = w.channels;
  contents.samples = SamplesOf(w);
  contents.loops = w.loops;
  // The 60 only fills the field when the case gives no note; the next line then turns the sampler
  // chunk off.
  contents.unityNote = w.note.value_or(60);
  contents.sampler = w.note.has_value();
  jobs_test::WriteWav(dir / w.file, contents);
}
// The voice's samples as a send takes them: one channel, a stereo wave's halves summed.
std::vector<std::int16_t> VoiceSamples(const Wav& w) {
  // Each half is divided before the sum, so the result fits 16 bits, and the rounding is part of
  // what is expected: 3 and 5 give 1 + 2 = 3, where (3 + 5) / 2 would give 4.
  const std::vector<std::int16_t> s = SamplesOf(w);
  if (w.channels == 1) return s;
  std::vector<std::int16_t> mono;
  for (std::size_t n = 0; n + 1 < s.size(); n += 2) mono.push_back(static_cast<std::int16_t>(s[n] / 2 + s[n + 1] / 2));
  return mono;
}

// What Check expects of one voice block. The defaults describe a voice without a loop that spans
// the whole keyboard, so a case spells out only what differs.
struct Voice {
  std::string name;  // as the block holds it, 12 characters
  // An index into Case::wavs, not a voice number: voices follow the build's order and the files
  // the order in which the case lists them. In the chromatic case "hat 2" is voice 1 but holds
  // file 2.
  std::size_t wav;   // the case's sound file it holds
  std::uint8_t note = 60;
  // The cases use three pairs: 8, 8 without a loop, 0, 8 for a loop that holds while the key is
  // down, and 8, 0 for one that runs on, such as loop_continuous or a 1 in the release column of
  // bank.tsv.
  std::uint8_t sustain = 8, endLoop = 8;  // bytes 18 and 19
  std::pair<std::uint32_t, std::uint32_t> loop1 = {0, 0};  // from its wave start; 0, 0: none in use
  // Compared only when loop1 is set; for a voice without a loop this value is not looked at.
  std::uint16_t loop1Time = 100;
  std::int16_t pitch = 0;
  std::uint8_t filter = 0, resonance = 0;
  // The span over the splits that play the voice, gaps included: keys 0-40 and 50-59 in the
  // bank.tsv case give 0 and 59.
  std::uint8_t lowestKey = 0, highestKey = 127;  // bytes 175 and 174
};

struct Bank {
  std::string name;  // 12 characters
  // A split lists its high key before its low one and its high velocity before its low one, then
  // root, channel, outputs, level and voice. Channel and voice count from 0, and outputs is a bit
  // mask: mutegroup=3 is 0x04.
  std::vector<Split> splits;
};

// The name must have at most 12 characters: with 13 the unsigned subtraction wraps to a huge
// length and std::string throws.
std::string Padded(const std::string& name) { return name + std::string(12 - name.size(), ' '); }

// One build and what it must give. `wavs` and `extra` are written to src/, `from` and `out` make
// up the command line, and `banks` and `voices` are compared with the dump in their order.
struct Case {
  const char* what;
  std::vector<Wav> wavs;  // in src/
  std::string extra;      // a file's name in src/ and its text (an SFZ, a bank.tsv)
  std::string extraText;
  std::string from;       // the arguments after OUT
  // The extension decides how DumpIn reads the result. The cases share one scratch directory and
  // an existing file is refused without --force, so each case needs a name of its own.
  const char* out;        // x.fzf or x.img
  std::vector<Bank> banks;
  std::vector<Voice> voices;
  std::string says = "";  // a line the run prints
};

class InstrumentCommandTest : public ::testing::Test {
 protected:
  // The quotes keep a path with a space one argument on the command line, so the name itself must
  // not hold a single quote.
  std::string Path(const std::string& name) const { return "'" + (dir_ / name).string() + "'"; }
  fs::path At(const std::string& name) const { return dir_ / name; }

  // The dump of a .fzf, or of the one full dump of an image.
  by_hand::ReadDump DumpIn(const std::string& name) const {
    // A .fzf is the dump itself, while in an image the dump has to be found through the first
    // directory entry. The checks on the way are EXPECTs because gtest's ASSERT macros work only
    // in functions that return void.
    const Bytes bytes = tests::ReadFileBytes(At(name));
    if (fs::path(name).extension() != ".img") return by_hand::DumpOf(bytes);
    const by_hand::OnDisk f = by_hand::Entry(bytes, 0);
    EXPECT_EQ(f.name, "FULL-DATA-FZ");
    EXPECT_EQ(f.type, 0);
    EXPECT_EQ(f.disk, 0);
    for (auto [first, last] : f.runs) {
      EXPECT_GE(first, 2);
      EXPECT_LE(last, 1279);
    }
    const by_hand::ReadDump d = by_hand::DumpOf(f.data);
    // The directory entry carries counts of its own beside those in the dump, and the two must
    // agree.
    EXPECT_EQ(f.banks, d.banks);
    EXPECT_EQ(f.voices, d.voices);
    EXPECT_EQ(f.waveSectors, d.waveBlocks);
    return d;
  }

  // Must stay above dir_: members are initialised in the order of their declaration, and dir_
  // takes its path from this one.
  tests::ScratchDirectory scratch_{"fz1-instrument"};
  const fs::path dir_ = scratch_.path();
};

// The counts, banks, voices and samples of a dump against a case.
void Check(const by_hand::ReadDump& d, const Case& c) {
  EXPECT_EQ(d.headMark, 0x1C679068u);
  EXPECT_EQ(d.type, 0) << "a full dump";
  // The counts are ASSERTs because the loops below index both lists by them. A failure here leaves
  // Check alone, not the test that called it, so the cases after it still run.
  ASSERT_EQ(d.banks, c.banks.size());
  for (std::size_t b = 0; b < c.banks.size(); ++b) {
    EXPECT_EQ(d.bankList[b].name, Padded(c.banks[b].name)) << "bank " << b + 1;
    ASSERT_EQ(d.bankList[b].splits.size(), c.banks[b].splits.size()) << "bank " << b + 1;
    for (std::size_t k = 0; k < c.banks[b].splits.size(); ++k) {
      const Split& got = d.bankList[b].splits[k];
      const Split& want = c.banks[b].splits[k];
      EXPECT_EQ(got, want) << "bank " << b + 1 << " split " << k + 1 << ": keys " << int(got.low) << "-" << int(got.high)
                           << " velocities " << int(got.lowVelocity) << "-" << int(got.highVelocity) << " root "
                           << int(got.root) << " channel " << int(got.channel) << " outputs " << int(got.outputs)
                           << " level " << int(got.level) << " voice " << got.voice;
    }
  }
  ASSERT_EQ(d.voices, c.voices.size());
  // `sectors` adds up the room the voices need, for the count at the end; `end` is where the last
  // voice stopped. It starts at 0, so the first voice may lie anywhere.
  std::uint32_t sectors = 0;
  std::uint32_t end = 0;
  for (std::size_t v = 0; v < c.voices.size(); ++v) {
    SCOPED_TRACE("voice " + std::to_string(v + 1));
    const by_hand::ReadVoice& got = d.voiceList[v];
    const Voice& want = c.voices[v];
    EXPECT_EQ(got.name, Padded(want.name));
    EXPECT_EQ(got.block[177], 0) << "36000 Hz";
    EXPECT_EQ(got.block[176], want.note);
    EXPECT_EQ(got.samples, VoiceSamples(c.wavs[want.wav])) << "its samples, as its file holds them";
    // Positions count 16-bit samples, so 512 of them are one sector of 1024 bytes.
    EXPECT_EQ(got.waveStart % 512, 0u) << "at a sector of its own";
    EXPECT_GE(got.waveStart, end) << "after the voice before it: each sample once";
    end = got.waveEnd;
    // Two bytes a sample, rounded up to whole sectors: 700 samples are 1400 bytes, and (1400 +
    // 1023) / 1024 gives 2.
    sectors += (2 * (got.waveEnd - got.waveStart) + 1023) / 1024;
    EXPECT_EQ(got.block[18], want.sustain);
    EXPECT_EQ(got.block[19], want.endLoop);
    if (want.loop1 != std::pair<std::uint32_t, std::uint32_t>{0, 0}) {
      // Loop points are stored as positions in the wave memory, so the voice's start is added to
      // the expected ones. Only the low 24 bits are the position; the mask keeps the top byte out
      // of the comparison.
      EXPECT_EQ(by_hand::Get32(got.block, 20) & 0xFFFFFF, got.waveStart + want.loop1.first);
      EXPECT_EQ(by_hand::Get32(got.block, 52) & 0xFFFFFF, got.waveStart + want.loop1.second);
      EXPECT_EQ(by_hand::Get16(got.block, 100), want.loop1Time);
    } else {
      // An unused loop is known by its equal start and end, wherever in the wave memory that point
      // lies.
      EXPECT_EQ(by_hand::Get32(got.block, 20), by_hand::Get32(got.block, 52)) << "loop 1 in no use";
    }
    // Stored as 16 bits in two's complement: without the cast, -256 would read as 65280.
    EXPECT_EQ(static_cast<std::int16_t>(by_hand::Get16(got.block, 116)), want.pitch);
    EXPECT_EQ(got.block[118], want.filter);
    EXPECT_EQ(got.block[119], want.resonance);
    EXPECT_EQ(got.block[175], want.lowestKey);
    EXPECT_EQ(got.block[174], want.highestKey);
  }
  EXPECT_EQ(d.waveBlocks, sectors) << "the wave memory holds the voices alone";
  // A bank takes a sector and four voices share one, hence the rounding up: 1 bank, 3 voices and
  // 1758 wave sectors make 1 + 1 + 1758 = 1760.
  EXPECT_EQ(d.blocks, d.banks + (d.voices + 3) / 4 + d.waveBlocks);
}

// An SFZ of three groups over three sound files: two regions that play one sample alike are
// one voice; a loop, a mono output, a channel, a level, tuning and a filter.
const char* kSfz = R"(// hand-made
<control> default_path=samples/
<global> ampeg_release=0.3
<group> group_label=Soft lovel=1 hivel=100
<region> sample=low.wav lokey=c2 hikey=b2 pitch_keycenter=48 tune=50 volume=-6
<region> sample=low.wav key=c3 pitch_keycenter=48 tune=50 volume=-6 lochan=2 hichan=2
<region> sample=high.wav key=72 transpose=-1 cutoff=2000 resonance=20 mutegroup=3 loop_mode=loop_continuous loop_start=100 loop_end=899
<group> lovel=101
<region> sample=high.wav key=72 transpose=-1 cutoff=2000 resonance=20 mutegroup=3 loop_mode=loop_continuous loop_start=100 loop_end=899
<group>
<region> sample=STEREO.wav lokey=0 hikey=35 loop_mode=loop_sustain trigger=attack
)";

// The SFZ asks for STEREO.wav while the file is stereo.wav, so on a file system that tells case
// apart the build has to find it regardless of case. Its region gives no loop points either: the
// 200 and 799 expected of kStereo are those of this file.
const std::vector<Wav> kSfzWavs = {{"samples/low.wav", 1200}, {"samples/high.wav", 1000},
                                   {"samples/stereo.wav", 900, std::nullopt, {{200, 799}}, 2}};
// Pitch counts 256 to the semitone, so tune=50, half a semitone, is 128. The keys join the two
// regions that share the voice: c2 to b2 is 36-47 and c3 is 48. The volume is not here but in the
// splits: -6 dB of 127 is about 63.7, so level 64.
const Voice kLow{"low", 0, 48, 8, 8, {0, 0}, 100, 128, 0, 0, 36, 48};
// transpose=-1 is one semitone down, -256. The two regions that play it differ only in velocity,
// 1-100 and 101-127, so they stay two splits of one voice, even when --bank-per-group puts them in
// different banks.
const Voice kHigh{"high", 1, 72, 8, 0, {100, 899}, 1024, -256, 82, 128, 72, 72};
// The region names no pitch_keycenter, and the root is then 60.
const Voice kStereo{"stereo", 2, 60, 0, 8, {200, 799}, 0, 0, 0, 0, 0, 35};

// Worked from the first case: the roots are 36, 52 and 67, and the splits meet at (36 + 52) / 2 =
// 44 and (52 + 67) / 2 = 59, rounded down. "Lead G4" has 40 in its sampler chunk but is expected
// at 67, so a note in the name wins over the chunk. Names sort by the value of their numbers, "hat
// 2" before "hat 10". A bank without a given name takes that of the folder or SFZ in capitals.
TEST_F(InstrumentCommandTest, InstrumentsBuiltFromWavFoldersSfzFilesAndBackupFoldersHoldWhatTheirSourcesSay) {
  const Case cases[] = {
      {"a folder of WAVs over the keys around its unity notes, split at the midpoints",
       {{"b.wav", 700, 52, {{10, 600}}}, {"Bass C2.wav", 1500}, {"Lead G4.wav", 300, 40}},
       "", "", "src", "a.img",
       {{"SRC", {{44, 0, 127, 1, 36, 0, 0xFF, 127, 1}, {59, 45, 127, 1, 52, 0, 0xFF, 127, 0}, {127, 60, 127, 1, 67, 0, 0xFF, 127, 2}}}},
       {{"b", 0, 52, 0, 8, {10, 600}, 0, 0, 0, 0, 45, 59}, {"Bass C2", 1, 36, 8, 8, {0, 0}, 100, 0, 0, 0, 0, 44},
        {"Lead G4", 2, 67, 8, 8, {0, 0}, 100, 0, 0, 0, 60, 127}}},
      {"two WAVs on one note split its velocities, one WAV plays every key",
       {{"Pad C4 1.wav", 500}, {"Pad C4 2.wav", 400}},
       "", "", "src", "b.fzf",
       {{"SRC", {{127, 0, 63, 1, 60, 0, 0xFF, 127, 0}, {127, 0, 127, 64, 60, 0, 0xFF, 127, 1}}}},
       {{"Pad C4 1", 0, 60}, {"Pad C4 2", 1, 60}}, "share a unity note"},
      {"WAVs that say no note take a key each from C2, in the order of their names",
       {{"kick.wav", 300}, {"hat 10.wav", 200}, {"hat 2.wav", 250}},
       "", "", "src", "c.fzf",
       {{"SRC", {{36, 36, 127, 1, 36, 0, 0xFF, 127, 0}, {37, 37, 127, 1, 37, 0, 0xFF, 127, 1}, {38, 38, 127, 1, 38, 0, 0xFF, 127, 2}}}},
       {{"hat 2", 2, 36, 8, 8, {0, 0}, 100, 0, 0, 0, 36, 36}, {"hat 10", 1, 37, 8, 8, {0, 0}, 100, 0, 0, 0, 37, 37},
        {"kick", 0, 38, 8, 8, {0, 0}, 100, 0, 0, 0, 38, 38}},
       "one key of its own from C2"},
      {"--keys chromatic lays named notes a key each too, under the name given",
       {{"Tom A3.wav", 300}, {"Tom C3.wav", 300}},
       "", "", "src --keys chromatic --name KIT", "d.fzf",
       {{"KIT", {{36, 36, 127, 1, 36, 0, 0xFF, 127, 0}, {37, 37, 127, 1, 37, 0, 0xFF, 127, 1}}}},
       {{"Tom A3", 0, 36, 8, 8, {0, 0}, 100, 0, 0, 0, 36, 36}, {"Tom C3", 1, 37, 8, 8, {0, 0}, 100, 0, 0, 0, 37, 37}}},
      {"an SFZ: its regions the key splits, regions that play a sample alike one voice, one bank",
       kSfzWavs, "inst.sfz", kSfz, "src/inst.sfz", "e.img",
       {{"INST",
         {{47, 36, 100, 1, 48, 0, 0xFF, 64, 0},
          {48, 48, 100, 1, 48, 1, 0xFF, 64, 0},
          {72, 72, 100, 1, 72, 0, 0x04, 127, 1},
          {72, 72, 127, 101, 72, 0, 0x04, 127, 1},
          {35, 0, 127, 1, 60, 0, 0xFF, 127, 2}}}},
       {kLow, kHigh, kStereo}, "opcodes that fz1 maps to nothing of the FZ-1's, left out: ampeg_release, trigger"},
      {"an SFZ's groups each a bank of their own (--bank-per-group), named by group_label",
       kSfzWavs, "inst.sfz", kSfz, "src/inst.sfz --bank-per-group", "f.fzf",
       {{"Soft", {{47, 36, 100, 1, 48, 0, 0xFF, 64, 0}, {48, 48, 100, 1, 48, 1, 0xFF, 64, 0}, {72, 72, 100, 1, 72, 0, 0x04, 127, 1}}},
        {"INST 2", {{72, 72, 127, 101, 72, 0, 0x04, 127, 1}}},
        {"INST 3", {{35, 0, 127, 1, 60, 0, 0xFF, 127, 2}}}},
       {kLow, kHigh, kStereo}},
      {"a backup folder plays its voices over the keys and velocities of its bank.tsv",
       {{"01 LOW.wav", 600, 40}, {"02 HIGH.wav", 800, 70, {{5, 700}}}},
       "bank.tsv",
       "voice\tfile\tname\trate\tframes\tnote\tloops\tsustain\trelease\tstate\tsummary\tdetail\tkeys\tvelocities\n"
       "1\t01 LOW.wav\tLOW\t36000\t600\t40\t\t0\t0\tok\t\t\t0-40 50-59\t1-127 1-64\n"
       "2\t02 HIGH.wav\tHIGH\t36000\t800\t70\t1:5-700\t0\t1\tok\t\t\t60-127\t1-127\n",
       "src", "g.fzf",
       {{"SRC", {{40, 0, 127, 1, 40, 0, 0xFF, 127, 0}, {59, 50, 64, 1, 40, 0, 0xFF, 127, 0}, {127, 60, 127, 1, 70, 0, 0xFF, 127, 1}}}},
       {{"LOW", 0, 40, 8, 8, {0, 0}, 100, 0, 0, 0, 0, 59}, {"HIGH", 1, 70, 8, 0, {5, 700}, 1024, 0, 0, 0, 60, 127}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A folder build takes the sound files it finds, so those of the case before must go.
    fs::remove_all(At("src"));
    fs::create_directories(At("src"));
    for (const Wav& w : c.wavs) Write(At("src"), w);
    // The stream is a temporary, closed at the end of the statement, so the text is on disk before
    // fz1 runs.
    if (!c.extra.empty()) std::ofstream(At("src") / c.extra) << c.extraText;
    std::string from = c.from;
    const std::size_t space = from.find(' ');
    // Only the first word of `from` is a path to be placed in the scratch directory and quoted;
    // the rest are options, passed on as they are. "src --keys chromatic" is cut at position 3.
    // The path in a case can therefore hold no space.
    from = Path(from.substr(0, space)) + (space == std::string::npos ? "" : from.substr(space));
    const Outcome run = Fz1("dump build " + Path(c.out) + " " + from);
    ASSERT_EQ(run.status, 0) << run.out;
    if (!c.says.empty()) {
      EXPECT_NE(run.out.find(c.says), std::string::npos) << run.out;
    }
    Check(DumpIn(c.out), c);
  }
}

// A folder of three voices of 300 000 frames at 36000 Hz: 1758 sectors, more than a disk's
// 1276 and within the FZ-1's 2048 sectors of memory.
class LargeInstrumentTest : public InstrumentCommandTest {
 protected:
  // Each file is 600 000 bytes, 586 sectors after rounding up. The Wav is kept in wavs_ so that
  // the test can work out its samples again.
  void SetUp() override {
    for (const char* name : {"Strings C3.wav", "Strings C4.wav", "Strings C5.wav"}) {
      wavs_.push_back({name, 300000});
      Write(At("big"), wavs_.back());
    }
  }
  std::vector<Wav> wavs_;
};

TEST_F(LargeInstrumentTest, ADumpLargerThanADiskIsRefusedWithItsSizesUnlessFittedOrSavedOnTwoDisks) {
  const Outcome refused = Fz1("dump build " + Path("big.img") + " " + Path("big"));
  EXPECT_EQ(refused.status, 2) << refused.out;
  EXPECT_NE(refused.out.find("it takes 1760 sectors (1758 of them samples), more than a disk holds (1276)"), std::string::npos)
      << refused.out;
  EXPECT_NE(refused.out.find("--fit"), std::string::npos);
  // The next build writes to this same name without --force, so it too relies on the refusal
  // leaving no file.
  EXPECT_FALSE(fs::exists(At("big.img")));

  // Fitted: the fewest voices go down to 18000 Hz, the first of the longest first.
  const Outcome fitted = Fz1("dump build " + Path("big.img") + " " + Path("big") + " --fit");
  ASSERT_EQ(fitted.status, 0) << fitted.out;
  EXPECT_NE(fitted.out.find("fitted voice 1 \"Strings C3\": 36000 Hz -> 18000 Hz"), std::string::npos) << fitted.out;
  EXPECT_NE(fitted.out.find("fitted voice 2 \"Strings C4\": 36000 Hz -> 18000 Hz"), std::string::npos) << fitted.out;
  // At half the rate a voice takes 293 sectors instead of 586. One halved voice still leaves 293 +
  // 586 + 586 + 2 = 1467 sectors, over 1276; two leave 293 + 293 + 586 + 2 = 1174, which fits, so
  // the third must not be touched.
  EXPECT_EQ(fitted.out.find("fitted voice 3"), std::string::npos) << "the third is left as it was\n" << fitted.out;
  const by_hand::ReadDump d = DumpIn("big.img");
  ASSERT_EQ(d.voices, 3);
  EXPECT_EQ(d.voiceList[0].block[177], 1) << "18000 Hz";
  EXPECT_EQ(d.voiceList[0].samples.size(), 150000u);
  EXPECT_EQ(d.voiceList[2].block[177], 0);
  EXPECT_EQ(d.voiceList[2].samples, VoiceSamples(wavs_[2]));
  EXPECT_LE(1u + d.blocks, 1277u) << "within sectors 3 to 1279 with its information sector";

  // On two disks: the whole wave memory over both, each sample once.
  const Outcome two = Fz1("dump build " + Path("two.img") + " " + Path("big") + " --two-disks");
  ASSERT_EQ(two.status, 0) << two.out;
  EXPECT_NE(two.out.find("two-1.img and "), std::string::npos) << two.out;
  // OUT only gives the stem here: the two images are two-1.img and two-2.img.
  EXPECT_FALSE(fs::exists(At("two.img")));
  Bytes data;
  for (int k = 1; k <= 2; ++k) {
    SCOPED_TRACE("disk " + std::to_string(k));
    const by_hand::OnDisk f = by_hand::Entry(tests::ReadFileBytes(At("two-" + std::to_string(k) + ".img")), 0);
    EXPECT_EQ(f.name, "FULL-DATA-FZ");
    EXPECT_EQ(f.disk, k - 1);
    EXPECT_EQ(f.banks, 1);
    EXPECT_EQ(f.voices, 3);
    EXPECT_EQ(f.waveSectors, 1758) << "both carry the whole dump's counts";
    for (auto [first, last] : f.runs) {
      EXPECT_GE(first, 2);
      EXPECT_LE(last, 1279);
    }
    // The order matters: the joined data is read as one dump, whose banks and voices come first,
    // so disk 1 has to lead.
    data.insert(data.end(), f.data.begin(), f.data.end());
  }
  const by_hand::ReadDump whole = by_hand::DumpOf(data);
  ASSERT_EQ(whole.voices, 3);
  for (std::size_t v = 0; v < 3; ++v) EXPECT_EQ(whole.voiceList[v].samples, VoiceSamples(wavs_[v])) << "voice " << v + 1;
  // One bank sector, one voice sector and the samples: the second disk carries on with the data
  // and repeats none of it.
  EXPECT_EQ(data.size(), 1024u * (1 + 1 + 1758));

  // Nothing holds more than the instrument's memory, one disk or two.
  Write(At("big"), {"Strings C6.wav", 300000});
  // The fourth file makes 4 x 586 = 2344 sectors of samples. Two disks of 1276 would have room for
  // them, so it is the memory limit that refuses this build.
  const Outcome beyond = Fz1("dump build " + Path("huge.img") + " " + Path("big") + " --two-disks");
  EXPECT_EQ(beyond.status, 2) << beyond.out;
  EXPECT_NE(beyond.out.find("more than the FZ-1's memory of 2048 sectors (2 MB of samples)"), std::string::npos) << beyond.out;
  EXPECT_FALSE(fs::exists(At("huge-1.img")));
}

// Two banks over four voices laid out by hand: a split that shares a voice, velocity layers, a
// mono output, a MIDI channel, levels, a voice with a release loop.
Bytes HandInstrument() {
  // Voices start 1024 samples apart, two sectors each. The longest has 930 samples, 1860 bytes, so
  // each fits its two sectors and four make the 8 of waveSectors. The lengths differ (900, 910,
  // 920, 930), as do the notes, so voices that change places are noticed. The last has rate code
  // 1, 18000 Hz.
  by_hand::Dump d;
  d.banks = {{4, "PIANO"}, {2, "LAYERS"}};
  for (std::uint32_t k = 0; k < 4; ++k)
    d.voices.push_back({.name = "V" + std::to_string(k + 1), .waveStart = 1024 * k, .waveEnd = 1024 * k + 900 + 10 * k,
                        .rangeStart = 1024 * k, .rangeEnd = 1024 * k + 900 + 10 * k,
                        .rateCode = static_cast<std::uint8_t>(k == 3 ? 1 : 0), .note = static_cast<std::uint8_t>(40 + 10 * k)});
  // Positions in the wave memory, not in the voice: voice 2 starts at 1024, so this is its frames
  // 100 to 800.
  d.voices[1].loops = {{1024 + 100, 1024 + 800}};
  d.voices[1].endLoop = 0;
  d.voices[1].times = {1024};
  d.waveSectors = 8;
  // The dump has to be laid out first: PutSplit then fills in the splits in its bytes, by bank and
  // split number, both from 0. Each bank gets as many as its count above says, 4 and 2.
  Bytes b = by_hand::FullDump(d);
  by_hand::PutSplit(b, 0, 0, {39, 0, 127, 1, 40, 0, 0xFF, 127, 0});
  by_hand::PutSplit(b, 0, 1, {59, 40, 127, 1, 50, 0, 0xFF, 100, 1});
  by_hand::PutSplit(b, 0, 2, {127, 60, 127, 1, 60, 0, 0xFF, 127, 2});
  by_hand::PutSplit(b, 0, 3, {30, 20, 127, 1, 40, 0, 0xFF, 90, 0});  // voice 1 again
  by_hand::PutSplit(b, 1, 0, {96, 36, 63, 1, 70, 1, 0x08, 127, 3});
  by_hand::PutSplit(b, 1, 1, {96, 36, 127, 64, 60, 1, 0xFF, 1, 2});
  return b;
}

// The way through SFZ must lose nothing that a split holds. The export writes both banks into one
// file named after the first, and --bank-per-group turns its groups back into banks; without it
// they would come back as a single one.
TEST_F(InstrumentCommandTest, AnExportedSfzBuiltAgainGivesTheSameKeyMapAndSamples) {
  const Bytes made = HandInstrument();
  tests::WriteFileBytes(At("hand.fzf"), made);
  const Outcome out = Fz1("dump export " + Path("hand.fzf") + " " + Path("out") + " --sfz");
  ASSERT_EQ(out.status, 0) << out.out;
  ASSERT_TRUE(fs::exists(At("out/PIANO.sfz"))) << out.out;
  EXPECT_NE(out.out.find("out/PIANO.sfz of 6 key splits"), std::string::npos) << out.out;
  const Outcome back = Fz1("dump build " + Path("back.fzf") + " " + Path("out/PIANO.sfz") + " --bank-per-group");
  ASSERT_EQ(back.status, 0) << back.out;

  const by_hand::ReadDump was = by_hand::DumpOf(made), now = by_hand::DumpOf(tests::ReadFileBytes(At("back.fzf")));
  ASSERT_EQ(now.banks, 2);
  for (std::size_t b = 0; b < 2; ++b) {
    EXPECT_EQ(now.bankList[b].name, was.bankList[b].name);
    ASSERT_EQ(now.bankList[b].splits.size(), was.bankList[b].splits.size());
    for (std::size_t k = 0; k < was.bankList[b].splits.size(); ++k)
      EXPECT_EQ(now.bankList[b].splits[k], was.bankList[b].splits[k]) << "bank " << b + 1 << " split " << k + 1;
  }
  // Six splits but four voices: voices 1 and 3 are each played by two splits.
  ASSERT_EQ(now.voices, was.voices) << "a voice that two splits play is one voice again";
  for (std::size_t v = 0; v < was.voices; ++v) {
    SCOPED_TRACE("voice " + std::to_string(v + 1));
    EXPECT_EQ(now.voiceList[v].samples, was.voiceList[v].samples);
    EXPECT_EQ(now.voiceList[v].block[177], was.voiceList[v].block[177]) << "its rate";
    EXPECT_EQ(now.voiceList[v].name, was.voiceList[v].name);
  }
  EXPECT_EQ(now.voiceList[1].block[19], 0) << "the release loop";
  // Compared from the voice's own start, since the new dump may place its waves elsewhere than the
  // old one did.
  EXPECT_EQ(by_hand::Get32(now.voiceList[1].block, 20) - now.voiceList[1].waveStart, 100u);
  EXPECT_EQ(by_hand::Get32(now.voiceList[1].block, 52) - now.voiceList[1].waveStart, 800u);
  EXPECT_EQ(by_hand::Get16(now.voiceList[1].block, 100), 1024u);
}

// A full dump extracted into a folder and built again from it: its banks.tsv holds every bank
// and split as the dump does (laid out here from the dump's own fields), and the build gives
// back the same banks, split for split, with their channels, outputs and levels.
TEST_F(InstrumentCommandTest, AnExtractedDumpBuiltAgainFromItsFolderGivesTheSameBanks) {
  // The table counts banks, channels and voices from 1 where the splits count channels and voices
  // from 0, and writes outputs in decimal: the split {96, 36, 63, 1, 70, 1, 0x08, 127, 3} is the
  // row with channel 2, outputs 8 and voice 4.
  const Bytes made = HandInstrument();
  tests::WriteFileBytes(At("hand.fzf"), made);
  const Outcome out = Fz1("disk extract " + Path("hand.fzf") + " " + Path("folder"));
  ASSERT_EQ(out.status, 0) << out.out;
  const Bytes tableBytes = tests::ReadFileBytes(At("folder/banks.tsv"));
  const std::string table(tableBytes.begin(), tableBytes.end());
  EXPECT_EQ(table,
            "bank\tname\tkeys\tvelocities\troot\tchannel\toutputs\tlevel\tvoice\n"
            "1\tPIANO\t0-39\t1-127\t40\t1\t255\t127\t1\n"
            "1\tPIANO\t40-59\t1-127\t50\t1\t255\t100\t2\n"
            "1\tPIANO\t60-127\t1-127\t60\t1\t255\t127\t3\n"
            "1\tPIANO\t20-30\t1-127\t40\t1\t255\t90\t1\n"
            "2\tLAYERS\t36-96\t1-63\t70\t2\t8\t127\t4\n"
            "2\tLAYERS\t36-96\t64-127\t60\t2\t255\t1\t3\n");
  const Outcome back = Fz1("dump build " + Path("back.fzf") + " " + Path("folder"));
  ASSERT_EQ(back.status, 0) << back.out;
  const by_hand::ReadDump was = by_hand::DumpOf(made), now = by_hand::DumpOf(tests::ReadFileBytes(At("back.fzf")));
  ASSERT_EQ(now.banks, was.banks);
  for (std::size_t b = 0; b < was.banks; ++b) {
    EXPECT_EQ(now.bankList[b].name, was.bankList[b].name);
    EXPECT_EQ(now.bankList[b].splits, was.bankList[b].splits) << "bank " << b + 1;
  }
  EXPECT_EQ(now.voices, was.voices);

  // Without its banks.tsv the folder is one bank of the first bank's splits, as before.
  fs::remove(At("folder/banks.tsv"));
  // Building to a new name keeps back.fzf from being in the way.
  ASSERT_EQ(Fz1("dump build " + Path("one.fzf") + " " + Path("folder")).status, 0);
  EXPECT_EQ(by_hand::DumpOf(tests::ReadFileBytes(At("one.fzf"))).banks, 1);
}

// Each command has to end with status 2 and a message that names its own cause. The folder "mixed"
// serves several of them: one of its files has a note in its name and the other has none.
TEST_F(InstrumentCommandTest, MistakesAreRefusedWithWhatToDoAndNothingWritten) {
  fs::create_directories(At("mixed"));
  Write(At("mixed"), {"Piano C4.wav", 300});
  Write(At("mixed"), {"noise.wav", 300});
  fs::create_directories(At("empty"));
  std::ofstream(At("bad.sfz")) << "<region> sample=x.wav\n<group lovel=1\n";
  // This case adds --keys chromatic, which needs no unity notes, so that the existing file is what
  // gets reported and not noise.wav.
  std::ofstream(At("exists.fzf")) << "mine";
  const struct {
    std::string args;
    const char* says;
  } mistakes[] = {
      {"dump build " + Path("x.fzf") + " " + Path("mixed"), "1 of 2 sound files says no unity note (noise.wav)"},
      {"dump build " + Path("x.fzf") + " " + Path("empty"), "holds no WAV, AIFF, FLAC or FZ-1 voice file"},
      {"dump build " + Path("x.fzf") + " " + Path("nothing"), "there is no such file or folder"},
      {"dump build " + Path("x.fzf") + " " + Path("bad.sfz"), "bad.sfz line 2: the header \"<group lovel=1\" is not closed"},
      {"dump build " + Path("x.wav") + " " + Path("mixed"), "give a full dump (.fzf) or a disk image (.img)"},
      {"dump build " + Path("x.fzf") + " " + Path("mixed") + " --two-disks", "--two-disks writes two disk images"},
      {"dump build " + Path("exists.fzf") + " " + Path("mixed") + " --keys chromatic", "exists (--force replaces it)"},
      {"dump build " + Path("x.img") + " " + Path("mixed") + " --fit --two-disks", "excludes"},
      {"dump export " + Path("mixed/noise.wav") + " " + Path("out"), "cannot read"},
  };
  for (const auto& m : mistakes) {
    const Outcome run = Fz1(m.args);
    EXPECT_EQ(run.status, 2) << m.args << "\n" << run.out;
    EXPECT_NE(run.out.find(m.says), std::string::npos) << m.args << "\n" << run.out;
  }
  EXPECT_FALSE(fs::exists(At("x.fzf")));
  EXPECT_FALSE(fs::exists(At("x.img")));
  // The refused build must leave the old file's bytes alone, not merely leave a file of that name.
  EXPECT_EQ(tests::ReadFileBytes(At("exists.fzf")), (Bytes{'m', 'i', 'n', 'e'}));
}

}  // namespace
