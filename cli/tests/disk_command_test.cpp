// fz1 disk as users run it: a backup built into an image and extracted again gives the same
// WAV files; a WAV put on a disk and got back keeps its samples, rate, name, loops and
// marks; a build that does not fit one disk goes on another; a full disk refuses a file and
// keeps the others; an image that is no FZ-1 disk is listed and never changed; images laid
// out by hand as the instrument writes them (tests/support/fz1_files_by_hand.h), one disk or two,
// are listed, got, extracted and restored exactly; what fz1 writes reads back by hand; and an
// image of the earlier fz1 form is repaired.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "cli/tests/child_process.h"
#include "cli/tests/command_line.h"
#include "emulator/bank_store.h"
#include "fz1_files/image_file.h"
#include "fz1_files/sent_voice.h"
#include "fz1_files/voice_file.h"
#include "host/records.h"
#include "jobs/bank_table.h"
#include "jobs/wave_file.h"
#include "tests/support/folder_wait.h"
#include "tests/support/fz1_files_by_hand.h"
#include "tests/support/scratch_directory.h"

namespace {

namespace fs = std::filesystem;

using Bytes = std::vector<std::uint8_t>;
using cli_test::Fz1;
using cli_test::kBin;
using tests::Outcome;
using tests::Read;

// Gives each test a scratch directory of its own, holding a copy of the driver library and its
// settings file, so the tests share no bank or image. A test makes WAVs or images there, runs fz1
// through a shell and checks exit status, output and files, reading images and waves directly as
// well. Path() quotes a name for a command line, while At() gives the plain path for file calls;
// mixing them up breaks names with spaces.
class DiskCommandTest : public ::testing::Test {
 protected:
  // The settings file is written beside the copied library. The stream is a temporary, so it is
  // flushed and closed at the end of its statement, before a program can read the file.
  void SetUp() override {
    fs::copy_file(kBin / "libFZ1.so", dir_ / "libFZ1.so");
    std::ofstream(dir_ / "QZ.INI") << "[Wavoria]\r\nFZ1_LongTimeOut=50\r\nFZ1_ShortTimeOut=50\r\n";
    // The text starts with a space because tests append it straight to a command line.
    bank_ = " --bank " + Path("bank") + " --driver " + Path("libFZ1.so");
  }
  // The single quotes keep the shell from splitting names such as "fzv/01 LOOPS GAPS.fzv". A name
  // that itself holds a single quote would end the quoting early, so don't use one.
  std::string Path(const std::string& name) const { return "'" + (dir_ / name).string() + "'"; }
  fs::path At(const std::string& name) const { return dir_ / name; }

  // Must stay declared before dir_: members are initialised in order of declaration, and dir_
  // copies its path.
  tests::ScratchDirectory scratch_{"fz1-disk"};
  const fs::path dir_ = scratch_.path();
  std::string bank_;
};

// Makes the same wave for the same arguments. The i / 11 term keeps the bytes from repeating every
// 256: byte 0 is 0, byte 256 is 23 and byte 1024 is 93, so data displaced by a whole sector
// doesn't compare equal. The pattern repeats only after 2816 bytes.
hostapp::Wave Ramp(int channels, int bits, std::uint32_t rate, std::size_t frames) {
  hostapp::Wave w;
  w.channels = channels;
  w.bitsPerSample = bits;
  w.samplesPerSec = rate;
  w.data.resize(frames * w.BytesPerFrame());
  for (std::size_t i = 0; i < w.data.size(); ++i) w.data[i] = static_cast<std::uint8_t>(i * 29 + i / 11);
  return w;
}
// Lays 16-bit samples out as WAV data, low byte first: -2 is 0xFFFE and becomes FE FF.
Bytes DataOf(const std::vector<std::int16_t>& samples) {
  Bytes data;
  for (std::int16_t s : samples) {
    data.push_back(static_cast<std::uint8_t>(s));
    data.push_back(static_cast<std::uint8_t>(static_cast<std::uint16_t>(s) >> 8));
  }
  return data;
}
// The loops in use, each as its FZ-1 loop number, start and end.
std::vector<std::array<std::uint32_t, 3>> LoopsInUse(const hostapp::Wave& w) {
  // An unused loop is skipped but still counts, so a loop that moved to another slot shows up as a
  // difference. The gaps wave below gives {1, 10, 900} and {3, 1000, 2999}.
  std::vector<std::array<std::uint32_t, 3>> loops;
  for (std::size_t i = 0; i < w.loops.size(); ++i)
    if (w.loops[i].type != host::loop::kTypeEmpty) loops.push_back({static_cast<std::uint32_t>(i + 1), w.loops[i].start, w.loops[i].end});
  return loops;
}

// Goes from bank to folder to image to folder, then compares the two folders byte for byte and row
// for row.
TEST_F(DiskCommandTest, ABackupBuiltIntoAnImageAndExtractedGivesTheSameWavFiles) {
  const Outcome backup = Fz1("backup " + Path("backup") + bank_);
  ASSERT_EQ(backup.status, 0) << backup.out;
  const Outcome build = Fz1("disk build " + Path("bank.img") + " " + Path("backup"));
  ASSERT_EQ(build.status, 0) << build.out;
  EXPECT_NE(build.out.find("bank.img: voices 1-6 of"), std::string::npos) << build.out;
  const Outcome extract = Fz1("disk extract " + Path("bank.img") + " " + Path("extracted"));
  ASSERT_EQ(extract.status, 0) << extract.out;

  const jobs::BankTable backedUp = jobs::ReadBankTable(At("backup"));
  const jobs::BankTable extracted = jobs::ReadBankTable(At("extracted"));
  int voices = 0;
  for (const auto& [v, row] : backedUp) {
    // Rows in another state are neither counted nor compared.
    if (row.state != jobs::BankRow::State::kOk) continue;
    ++voices;
    SCOPED_TRACE(row.file);
    ASSERT_TRUE(fs::exists(At("extracted") / row.file));
    EXPECT_TRUE(Read(At("extracted") / row.file) == Read(At("backup") / row.file)) << "the same bytes";
    // Has to be an ASSERT, because at() on the next line throws for a missing key.
    ASSERT_TRUE(extracted.count(v));
    EXPECT_EQ(extracted.at(v), row);
  }
  // Guards against a loop that compared nothing; the size check after it catches extra rows in the
  // extracted table, which the loop over the backup wouldn't see.
  EXPECT_EQ(voices, 6) << "every voice of the factory bank";
  EXPECT_EQ(extracted.size(), 6u);
}

// Puts three waves that differ in channels, width, rate and loops on one disk, and checks them
// first as WAV files, then as voice files, then in the list after a deletion.
TEST_F(DiskCommandTest, AWavPutOnADiskAndGotBackKeepsSamplesRateNameLoopsAndMarks) {
  hostapp::Wave gaps = Ramp(1, 16, 18000, 3000);
  gaps.name = "LOOPS GAPS";
  gaps.sampler = hostapp::Sampler{};
  gaps.sampler->unityNote = 50;
  // The unused loop in the middle checks that loop 3 keeps its number instead of closing up to 2.
  // The last loop ends at 2999, the last of 3000 frames.
  gaps.loops = {hostapp::Loop{0, 0, 10, 900, 0, 0}, hostapp::UnusedLoop(1), hostapp::Loop{2, 0, 1000, 2999, 0, 0}};
  // Sustain on loop 3 and release on loop 1, counted from 1; the list at the end shows them as 3
  // and 1.
  gaps.marks = hostapp::LoopMarks{3, 1};
  hostapp::Wave stereo = Ramp(2, 16, 36000, 1500);
  stereo.name = "STEREO";
  hostapp::Wave eight = Ramp(1, 8, 9000, 700);
  eight.name = "EIGHT";
  jobs::SaveWaveFile(At("gaps.wav"), gaps);
  jobs::SaveWaveFile(At("stereo.wav"), stereo);
  jobs::SaveWaveFile(At("eight.wav"), eight);

  ASSERT_EQ(Fz1("disk format " + Path("d.img") + " --label WAVES").status, 0);
  const Outcome noChannel = Fz1("disk put " + Path("d.img") + " " + Path("stereo.wav"));
  // The refused put must also leave nothing on the disk: the files put afterwards are expected to
  // be numbered from 01.
  EXPECT_EQ(noChannel.status, 2) << "a missing choice is a usage error, as for fz1 send: " << noChannel.out;
  EXPECT_NE(noChannel.out.find("is stereo: give --channel left, right or sum"), std::string::npos) << noChannel.out;
  const Outcome put = Fz1("disk put " + Path("d.img") + " " + Path("gaps.wav") + " " + Path("eight.wav"));
  ASSERT_EQ(put.status, 0) << put.out;
  // The name option replaces the wave's own name, STEREO, and the right channel is channel 1 in
  // the table below.
  ASSERT_EQ(Fz1("disk put " + Path("d.img") + " " + Path("stereo.wav") + " --channel right --name RIGHT").status, 0);
  const Outcome got = Fz1("disk get " + Path("d.img") + " --into " + Path("got"));
  ASSERT_EQ(got.status, 0) << got.out;

  // The waves are held by reference, so they must outlive the table. The channel is 0 for the mono
  // waves.
  const struct {
    std::string file;
    const hostapp::Wave& sent;
    int channel;
    std::string name;
  } cases[] = {{"01 LOOPS GAPS.wav", gaps, 0, "LOOPS GAPS"}, {"02 EIGHT.wav", eight, 0, "EIGHT"}, {"03 RIGHT.wav", stereo, 1, "RIGHT"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const hostapp::Wave back = jobs::LoadWaveFile((At("got") / c.file).string());
    // Compared with the 16-bit samples that fz1 sends, not with the source data, since the stereo
    // wave loses a channel and the 8-bit wave changes width.
    EXPECT_EQ(back.data, DataOf(hostapp::SentSamples(c.sent, c.channel)));
    EXPECT_EQ(back.samplesPerSec, c.sent.samplesPerSec);
    EXPECT_EQ(back.name, c.name);
    EXPECT_EQ(LoopsInUse(back), LoopsInUse(c.sent));
    // A wave without marks counts as equal to one with default marks, so EIGHT and RIGHT pass
    // whichever way their files express it.
    EXPECT_EQ(back.marks.value_or(hostapp::LoopMarks{}), c.sent.marks.value_or(hostapp::LoopMarks{}));
  }
  ASSERT_TRUE(fs::exists(At("got/01 LOOPS GAPS.wav")));
  EXPECT_EQ(jobs::LoadWaveFile(At("got/01 LOOPS GAPS.wav").string()).sampler.value_or(hostapp::Sampler{}).unityNote, 50u);

  // As voice files, they are what the disk holds; and a voice file is put as it is.
  ASSERT_EQ(Fz1("disk get " + Path("d.img") + " 1 --fzv --into " + Path("fzv")).status, 0);
  const std::string voiceFile = Read(At("fzv/01 LOOPS GAPS.fzv"));
  // Encoded from the saved WAV rather than from the wave in memory, so both sides start from the
  // same file the command read.
  const Bytes expected = hostapp::EncodeVoiceFile(jobs::LoadWaveFile(At("gaps.wav").string()), "gaps.fzv");
  EXPECT_TRUE(voiceFile == std::string(expected.begin(), expected.end()));
  // The copy becomes file 4, after the three already there, which is why the next get asks for 4.
  ASSERT_EQ(Fz1("disk put " + Path("d.img") + " " + Path("fzv/01 LOOPS GAPS.fzv")).status, 0);
  ASSERT_EQ(Fz1("disk get " + Path("d.img") + " 4 --fzv --into " + Path("again")).status, 0);
  EXPECT_TRUE(Read(At("again/04 LOOPS GAPS.fzv")) == voiceFile);

  // Deleted by name and by number, the files after move up.
  const Outcome deleted = Fz1("disk delete " + Path("d.img") + " eight 4");
  // The name matches in another case, and 4 counts in the list as it stood before the command. Had
  // EIGHT's removal shifted the numbers first, the copy would have been file 3 and 4 would have
  // named nothing.
  ASSERT_EQ(deleted.status, 0) << deleted.out;
  const Outcome list = Fz1("disk list " + Path("d.img") + " --tsv");
  ASSERT_EQ(list.status, 0) << list.out;
  // The sectors column counts the information sector, the voice sector and the samples. 3000
  // frames are 6000 bytes, so 6 sectors and 8 in all; RIGHT's 1500 frames take 3 and make 5.
  EXPECT_EQ(list.out,
            "number\ttype\tname\tsectors\tvoices\trate\tframes\tloops\tsustain\trelease\n"
            "1\tvoice\tLOOPS GAPS\t8\t1\t18000\t3000\t1:10-900 3:1000-2999\t3\t1\n"
            "2\tvoice\tRIGHT\t5\t1\t36000\t1500\t\t0\t0\n");
}

TEST_F(DiskCommandTest, VoicesThatDoNotFitOneDiskGoOnTheNextAndTheBuildSaysWhere) {
  fs::create_directory(At("big"));
  jobs::BankTable table;
  // In sectors of 1024 bytes, with two more per voice for its information and header, these take
  // 784, 784, 198 and 1370 of a disk's 1277. Voice 2 doesn't fit beside voice 1, and voice 3
  // follows it onto the second disk, although the first still has room for it.
  const std::size_t lengths[] = {400000, 400000, 100000, 700000};  // the last fits no disk
  for (int v = 1; v <= 4; ++v) {
    hostapp::Wave w = Ramp(1, 16, 36000, lengths[v - 1]);
    w.name = "BIG " + std::to_string(v);
    const std::string file = jobs::VoiceFileName(v, *w.name);
    jobs::SaveWaveFile((At("big") / file).string(), w);
    // The row must name the file just saved, so both use the same generated file name.
    table[v] = jobs::RowOf(v, file, w);
  }
  jobs::WriteBankTable(At("big"), table);

  const Outcome build = Fz1("disk build " + Path("big.img") + " " + Path("big"));
  // Status 1 says that something was left out, while the images for the other voices are still
  // written; the refusal to overwrite further down gives 2.
  EXPECT_EQ(build.status, 1) << build.out;
  EXPECT_NE(build.out.find("big.img: voice 1 of"), std::string::npos) << build.out;
  EXPECT_NE(build.out.find("big-2.img: voices 2-3 of"), std::string::npos) << build.out;
  EXPECT_NE(build.out.find("voice 4 left out: its voice file takes 1370 sectors, more than a disk's 1277"),
            std::string::npos)
      << build.out;
  // An image has its full size however little it holds: 1280 sectors of 1024 bytes.
  EXPECT_EQ(fs::file_size(At("big.img")), 1310720u);
  EXPECT_EQ(fs::file_size(At("big-2.img")), 1310720u);
  // A voice that fits no disk must not leave an empty image behind.
  EXPECT_FALSE(fs::exists(At("big-3.img")));
  const Outcome list = Fz1("disk list " + Path("big-2.img"));
  EXPECT_NE(list.out.find("BIG 3"), std::string::npos) << list.out;

  const Outcome again = Fz1("disk build " + Path("big.img") + " " + Path("big"));
  EXPECT_EQ(again.status, 2) << again.out;
  EXPECT_NE(again.out.find("exists (--force replaces it)"), std::string::npos) << again.out;
}

TEST_F(DiskCommandTest, AFullDiskRefusesTheFileThatDoesNotFitAndKeepsTheOthers) {
  jobs::SaveWaveFile(At("long.wav"), Ramp(1, 16, 36000, 500000));  // 978 sectors
  // 400000 bytes take 391 sectors, and 393 with the two added. The long file fills 979 of 1277
  // with its information sector, leaving the 298 that the message names.
  jobs::SaveWaveFile(At("longer.wav"), Ramp(1, 16, 36000, 200000));
  jobs::SaveWaveFile(At("short.wav"), Ramp(1, 16, 36000, 1000));
  ASSERT_EQ(Fz1("disk format " + Path("f.img")).status, 0);
  ASSERT_EQ(Fz1("disk put " + Path("f.img") + " " + Path("long.wav")).status, 0);
  // The file that doesn't fit comes first, to show that its refusal doesn't stop the one after it.
  const Outcome put = Fz1("disk put " + Path("f.img") + " " + Path("longer.wav") + " " + Path("short.wav"));
  EXPECT_EQ(put.status, 1) << put.out;
  EXPECT_NE(put.out.find("cannot add \"longer\": it needs 393 sectors, the disk has 298 free"), std::string::npos) << put.out;
  const Outcome list = Fz1("disk list " + Path("f.img"));
  EXPECT_NE(list.out.find("short"), std::string::npos) << list.out;
  // Searching for "longer" doesn't match the file "long", which is on the disk.
  EXPECT_EQ(list.out.find("longer"), std::string::npos) << list.out;

  const std::string before = Read(At("f.img"));
  EXPECT_EQ(Fz1("disk put " + Path("f.img") + " " + Path("longer.wav")).status, 1);
  EXPECT_TRUE(Read(At("f.img")) == before) << "nothing put, nothing written";
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(dir_)) left.push_back(e.path().filename().string());
  // rfind with position 0 tests for a prefix, so a leftover such as f.img.tmp would be counted
  // too.
  EXPECT_EQ(std::count_if(left.begin(), left.end(), [](const std::string& n) { return n.rfind("f.img", 0) == 0; }), 1)
      << "no temporary image beside it";
}

TEST_F(DiskCommandTest, AnImageThatIsNoFz1DiskIsListedAsFarAsItGoesAndNeverChanged) {
  jobs::SaveWaveFile(At("short.wav"), Ramp(1, 16, 36000, 1000));
  ASSERT_EQ(Fz1("disk format " + Path("x.img")).status, 0);
  ASSERT_EQ(Fz1("disk put " + Path("x.img") + " " + Path("short.wav") + " " + Path("short.wav")).status, 0);
  // The second file's first sector beyond the disk.
  std::string bytes = Read(At("x.img"));
  // The directory starts at byte 1024 with 16 bytes per file, so this is the second entry. Its
  // last two bytes hold the information sector, low byte first: 10 05 is 0x0510, or 1296, past the
  // last sector 1279.
  bytes[1024 + 16 + 14] = static_cast<char>(0x10);
  bytes[1024 + 16 + 15] = static_cast<char>(0x05);
  // "short" takes bytes 0 to 4 of the name, so the ESC lands right behind it.
  bytes[1024 + 16 + 5] = '\x1b';  // "short" + ESC: a name from a disk may hold any byte
  std::ofstream(At("x.img"), std::ios::binary) << bytes;

  const Outcome list = Fz1("disk list " + Path("x.img"));
  EXPECT_EQ(list.status, 2) << list.out;
  EXPECT_NE(list.out.find("no FZ-1 disk"), std::string::npos) << list.out;
  EXPECT_NE(list.out.find("file 2 \"short\\x1B\": its information sector 1296 lies outside the disk's sectors 2 to 1279"),
            std::string::npos)
      << list.out;
  EXPECT_EQ(list.out.find('\x1b'), std::string::npos) << "a name's control bytes never reach the terminal raw";
  EXPECT_NE(list.out.find("36000 Hz, 1000 frames"), std::string::npos) << "the first file is listed: " << list.out;
  // Each command that changes an image is tried on the damaged one; the byte comparison after the
  // loop covers all three together.
  for (const std::string& change : {"put " + Path("x.img") + " " + Path("short.wav"), "delete " + Path("x.img") + " 1",
                                    "label " + Path("x.img") + " NEW"}) {
    const Outcome refused = Fz1("disk " + change);
    EXPECT_EQ(refused.status, 2) << refused.out;
    EXPECT_NE(refused.out.find("it is no FZ-1 disk"), std::string::npos) << refused.out;
  }
  EXPECT_TRUE(Read(At("x.img")) == bytes);
  EXPECT_EQ(Fz1("disk extract " + Path("x.img") + " " + Path("out")).status, 2);

  // A fresh, valid image, so that only the missing WAV can cause the failure.
  ASSERT_EQ(Fz1("disk format " + Path("y.img")).status, 0);
  const Outcome missing = Fz1("disk put " + Path("y.img") + " " + Path("nothere.wav"));
  EXPECT_EQ(missing.status, 2) << "an unreadable file is a usage failure, as for fz1 send: " << missing.out;
}

// Holds the image's lock in the test itself, starts a relabelling in a child process, and checks
// that the child waits and then finishes.
TEST_F(DiskCommandTest, ASecondProgramChangingAnImageWaitsForTheFirst) {
  ASSERT_EQ(Fz1("disk format " + Path("l.img") + " --label FIRST").status, 0);
  const std::string image = At("l.img").string();
  // Kept in a pointer so that the lock can be released in the middle of the test.
  auto held = std::make_unique<disk::ImageLock>(image, nullptr);
  // The arguments go to the program as a list, not through a shell, so the image path is given
  // unquoted.
  cli_test::ChildProcess label({(kBin / "fz1").string(), "disk", "label", image, "SECOND"}, {}, At("label.log"));
  ASSERT_TRUE(label.started());
  // Its notice, then it waits as long as the image is held.
  EXPECT_TRUE(tests::WaitForText(At("label.log"), "waiting for another program", std::chrono::seconds(60)));
  const std::string told = Read(At("label.log"));
  EXPECT_NE(told.find("waiting for another program that changes " + image), std::string::npos) << told;
  // Checked only after the notice has appeared, when the child is known to have reached the lock.
  // Before that, an unchanged label would prove nothing.
  EXPECT_TRUE(label.Running());
  EXPECT_EQ(disk::ReadImageFile(image).Label(), "FIRST");
  // Must come before Wait(): the child waits as long as the lock is held, so the other order would
  // hang.
  held.reset();
  EXPECT_EQ(label.Wait(), "exit 0");
  EXPECT_EQ(disk::ReadImageFile(image).Label(), "SECOND");
}

void WriteBytes(const fs::path& path, const Bytes& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}
// Bytes above 127 survive the conversion even where char is signed: -1 becomes 255.
Bytes ReadBytes(const fs::path& path) {
  const std::string text = Read(path);
  return Bytes(text.begin(), text.end());
}

// An image as the instrument writes one: a voice file in runs apart (sustaining on loop 1 by
// byte 18 alone, releasing on loop 2), and a full dump of two voices whose samples start at
// sectors of their own, one with a loop that ends at its range end.
Bytes InstrumentImage() {
  Bytes image = by_hand::Formatted("LIBRARY");
  // Loop marks count from 0 here, so sustain 0 and endLoop 1 are listed as loops 1 and 2.
  const by_hand::Voice cello{.name = "CELLO", .waveEnd = 3000, .rangeEnd = 3000, .rateCode = 1, .note = 45, .sustain = 0,
                             .endLoop = 1, .loops = {{200, 1200}, {1500, 2900}}, .times = {100, 1024}};
  // Runs include both ends: 3-4 and 20-25 make 8 sectors, one for information, one for the voice
  // and 6 for 6000 bytes of samples. A reader that ignored the gap would pick up wrong samples.
  by_hand::Add(image, 0, {.name = "CELLO", .runs = {{3, 4}, {20, 25}}, .waveSectors = 6,
                          .data = by_hand::VoiceFile(cello, false, 5000)});
  by_hand::Dump dump;
  dump.banks = {{2, "PIANO"}};
  // Positions count samples from the start of the dump's wave data. LOW's 600 samples reach into
  // the second sector; HIGH starts at sample 1024, which is byte 2048 and so the third sector.
  dump.voices = {{.name = "LOW", .waveStart = 0, .waveEnd = 600, .rangeEnd = 600, .rateCode = 2},
                 {.name = "HIGH", .waveStart = 1024, .waveEnd = 1424, .rangeStart = 1024, .rangeEnd = 1424, .rateCode = 0,
                  .sustain = 0, .endLoop = 0, .loops = {{1124, 1424}}, .times = {1024}}};
  dump.waveSectors = 3;
  dump.head = false;
  // Sectors 40 to 45 hold the information, one bank sector, one voice sector and 3 of samples.
  by_hand::Add(image, 1, {.name = "FULL-DATA-FZ", .type = 0, .runs = {{40, 45}}, .banks = 1, .voices = 2, .waveSectors = 3,
                          .data = by_hand::FullDump(dump)});
  return image;
}

TEST_F(DiskCommandTest, AnImageAsTheInstrumentWritesItIsListedGotExtractedAndRestoredExactly) {
  WriteBytes(At("lib.img"), InstrumentImage());
  const Outcome list = Fz1("disk list " + Path("lib.img"));
  ASSERT_EQ(list.status, 0) << list.out;
  // HIGH's loop is listed relative to its own start: 1124 - 1024 is 100. Its end, 1424 - 1024,
  // would be 400, one past the last frame, so it is listed as 399.
  for (const char* line : {"1  voice      CELLO            8 sectors  \"CELLO\": 18000 Hz, 3000 frames, loops 1:200-1200 "
                           "2:1500-2900, sustain 1, release 2",
                           "2  full dump  FULL-DATA-FZ     6 sectors  \"PIANO\": 1 bank, 2 voices\n",
                           "voice 1 \"LOW\": 9000 Hz, 600 frames, no loops",
                           "voice 2 \"HIGH\": 36000 Hz, 400 frames, loops 1:100-399, sustain 1, release 1"})
    EXPECT_NE(list.out.find(line), std::string::npos) << line << " in\n" << list.out;

  ASSERT_EQ(Fz1("disk get " + Path("lib.img") + " 1 --into " + Path("got")).status, 0);
  const hostapp::Wave cello = jobs::LoadWaveFile(At("got/01 CELLO.wav").string());
  // The voice file was built with its samples starting at 5000 in the by-hand pattern, so the
  // expected data starts there too.
  EXPECT_EQ(cello.data, by_hand::WaveData(5000, 3000));
  EXPECT_EQ(cello.samplesPerSec, 18000u);
  EXPECT_EQ(cello.name, "CELLO");
  EXPECT_EQ(cello.sampler.value_or(hostapp::Sampler{}).unityNote, 45u);
  EXPECT_EQ(LoopsInUse(cello), (std::vector<std::array<std::uint32_t, 3>>{{1, 200, 1200}, {2, 1500, 2900}}));
  EXPECT_EQ(cello.marks, (hostapp::LoopMarks{1, 2}));

  const Outcome extract = Fz1("disk extract " + Path("lib.img") + " " + Path("lib"));
  ASSERT_EQ(extract.status, 0) << extract.out;
  EXPECT_TRUE(Read(At("lib/01 CELLO.wav")) == Read(At("got/01 CELLO.wav")));
  // Extracted files are numbered by voice, not by disk file: the dump is file 2, but its voices
  // come out as 02 and 03.
  const hostapp::Wave high = jobs::LoadWaveFile(At("lib/03 HIGH.wav").string());
  EXPECT_EQ(high.data, by_hand::WaveData(1024, 400)) << "its samples at its own start";
  EXPECT_EQ(LoopsInUse(high), (std::vector<std::array<std::uint32_t, 3>>{{1, 100, 399}}));
  EXPECT_EQ(jobs::LoadWaveFile(At("lib/02 LOW.wav").string()).data, by_hand::WaveData(0, 600));

  // Restored (one voice: each send waits for the instrument to get ready), with both marks.
  const Outcome restore = Fz1("restore " + Path("lib.img") + " --voices 1" + bank_);
  ASSERT_EQ(restore.status, 0) << restore.out;
  const emulator::bank::LoadedBank bank = emulator::bank::LoadBank(At("bank"));
  ASSERT_TRUE(bank.voices[0]);
  EXPECT_EQ(bank.voices[0]->Name(), "CELLO");
  EXPECT_EQ(bank.voices[0]->samples, hostapp::SentSamples(cello, 0));
  EXPECT_EQ(bank.voices[0]->Read16(emulator::image::kLoopMode), emulator::image::kSustainMode) << "loop 1 sustains";
  EXPECT_EQ(bank.voices[0]->Read16(emulator::image::kLoopMode + 2), emulator::image::kReleaseMode) << "loop 2 releases";
}

// What fz1 writes, read back by hand: runs that begin at the information sector, the counts,
// FULL-DATA-FZ, names padded with spaces, both forms of the marks, and the head in the files
// that it writes.
TEST_F(DiskCommandTest, WhatFz1WritesIsLaidOutAsTheInstrumentLaysItOut) {
  // The wave carries loops but no marks, so the marks found on the disk can come only from the
  // options of the put.
  hostapp::Wave tone = Ramp(1, 16, 18000, 3000);
  tone.name = "TONE";
  tone.loops = {hostapp::Loop{0, 0, 10, 900, 0, 0}, hostapp::Loop{1, 0, 1000, 2999, 0, 0}};
  jobs::SaveWaveFile(At("tone.wav"), tone);
  by_hand::Dump d;
  d.banks = {{1, "ORGAN"}};
  d.voices = {{.name = "PIPE", .waveStart = 0, .waveEnd = 900, .rangeEnd = 900}};
  d.waveSectors = 2;
  const Bytes dump = by_hand::FullDump(d);
  WriteBytes(At("organ.fzf"), dump);
  ASSERT_EQ(Fz1("disk format " + Path("w.img")).status, 0);
  const Outcome put = Fz1("disk put " + Path("w.img") + " " + Path("tone.wav") + " " + Path("organ.fzf") + " --sustain 2 --release 1");
  ASSERT_EQ(put.status, 0) << put.out;
  EXPECT_NE(put.out.find("as file 2 \"FULL-DATA-FZ\" (full dump \"ORGAN\" of 1 voice"), std::string::npos) << put.out;

  const Bytes image = ReadBytes(At("w.img"));
  const by_hand::OnDisk voice = by_hand::Entry(image, 0), full = by_hand::Entry(image, 1);
  EXPECT_EQ(voice.name, "TONE        ");
  EXPECT_EQ(voice.type, 1);
  EXPECT_EQ(voice.info, 3);
  // One information sector, one for the voice and 6 of samples fill sectors 3 to 10 in a single
  // run, so the dump's information sector is 11.
  EXPECT_EQ(voice.runs, (by_hand::Runs{{3, 10}}));
  EXPECT_EQ(std::tie(voice.banks, voice.voices, voice.waveSectors), std::make_tuple(0, 1, 6));
  // The length 14 is needed: without it the string would end at the first zero byte and the two
  // zeros after the padded name would go unchecked.
  EXPECT_EQ(std::string(voice.data.begin() + 178, voice.data.begin() + 192), std::string("TONE        \0\0", 14));
  EXPECT_EQ(voice.data[18], 1) << "the sustain loop, loop 2";
  EXPECT_EQ(voice.data[19], 0) << "the release loop, loop 1";
  EXPECT_EQ(by_hand::Get16(voice.data, 100), 1024u);
  EXPECT_EQ(by_hand::Get16(voice.data, 102), 0u);
  EXPECT_EQ(by_hand::Get32(voice.data, 1000), 0x1C679068u) << "the head";
  EXPECT_EQ(voice.data[1006], 1);
  // 7 data sectors in all, of which the next field counts the 6 with samples.
  EXPECT_EQ(by_hand::Get16(voice.data, 1010), 7u);
  EXPECT_EQ(by_hand::Get16(voice.data, 1012), 6u);
  // The samples start one sector in, after the voice's header. Only the 6000 bytes of the wave are
  // compared, not the rest of the sixth sector.
  EXPECT_EQ(Bytes(voice.data.begin() + 1024, voice.data.begin() + 1024 + 6000), tone.data);
  EXPECT_EQ(full.name, "FULL-DATA-FZ");
  EXPECT_EQ(full.type, 0);
  EXPECT_EQ(full.info, 11);
  EXPECT_EQ(std::tie(full.banks, full.voices, full.waveSectors), std::make_tuple(1, 1, 2));
  EXPECT_EQ(full.data, dump) << "stored as it is";

  // Got as files, both carry the head; the dump is named by its first bank.
  ASSERT_EQ(Fz1("disk get " + Path("w.img") + " --fzv --into " + Path("out")).status, 0);
  const Bytes fzv = ReadBytes(At("out/01 TONE.fzv")), fzf = ReadBytes(At("out/02 ORGAN.fzf"));
  EXPECT_EQ(fzv, voice.data);
  EXPECT_EQ(fzf, dump);
}

// A full dump larger than a disk, saved on two: disk 1 alone says what is missing; the two
// together give every voice, one of them on both disks.
TEST_F(DiskCommandTest, ATwoDiskFullDumpIsReadFromBothImages) {
  // The bank and voice sectors come first, so disk 1 holds 1274 sectors of samples, which is
  // 652288 samples. ACROSS, from 600000 to 700000, therefore has 52288 of its samples there and
  // 47712 on disk 2.
  by_hand::Dump d;
  d.banks = {{2, "HUGE"}};
  d.voices = {{.name = "FIRST", .waveStart = 0, .waveEnd = 1000, .rangeEnd = 1000},
              {.name = "ACROSS", .waveStart = 600000, .waveEnd = 700000, .rangeStart = 600000, .rangeEnd = 700000}};
  d.waveSectors = 1600;
  d.head = false;
  const Bytes dump = by_hand::FullDump(d);  // 1602 sectors: 1276 on the first disk, 326 on the second
  const Bytes onFirst(dump.begin(), dump.begin() + 1276 * 1024), onSecond(dump.begin() + 1276 * 1024, dump.end());
  Bytes first = by_hand::Formatted("HUGE 1"), second = by_hand::Formatted("HUGE 2");
  // The information sector and 1276 of data fill sectors 3 to 1279. Both entries state the 1600
  // sample sectors of the whole dump, not their own share.
  by_hand::Add(first, 0, {.name = "FULL-DATA-FZ", .type = 0, .runs = {{3, 1279}}, .banks = 1, .voices = 2, .waveSectors = 1600,
                          .data = onFirst});
  // The disk number counts from 0, so 1 marks the second disk.
  by_hand::Add(second, 0, {.name = "FULL-DATA-FZ", .type = 0, .disk = 1, .runs = {{3, 329}}, .banks = 1, .voices = 2,
                           .waveSectors = 1600, .data = onSecond});
  WriteBytes(At("a.img"), first);
  WriteBytes(At("b.img"), second);

  const Outcome list = Fz1("disk list " + Path("a.img"));
  EXPECT_EQ(list.status, 0) << list.out;
  EXPECT_NE(list.out.find("disk 1 of a full dump saved on two disks"), std::string::npos) << list.out;
  // The voice headers lie at the front of the dump, so disk 1 can list a voice's full length even
  // though part of its samples is elsewhere.
  EXPECT_NE(list.out.find("\"ACROSS\": 18000 Hz, 100000 frames"), std::string::npos) << list.out;
  const Outcome alone = Fz1("disk extract " + Path("a.img") + " " + Path("alone"));
  EXPECT_NE(alone.status, 0) << alone.out;
  EXPECT_NE(alone.out.find("it is disk 1 of a full dump saved on two disks; give the image of disk 2 too"), std::string::npos)
      << alone.out;

  // The images are given in reverse order on purpose: the parts must be joined by their disk
  // numbers, not by their place on the command line.
  const Outcome both = Fz1("disk extract " + Path("b.img") + " " + Path("a.img") + " " + Path("both"));
  ASSERT_EQ(both.status, 0) << both.out;
  EXPECT_EQ(jobs::LoadWaveFile(At("both/01 FIRST.wav").string()).data, by_hand::WaveData(0, 1000));
  EXPECT_EQ(jobs::LoadWaveFile(At("both/02 ACROSS.wav").string()).data, by_hand::WaveData(600000, 100000))
      << "its samples from both disks, the first given second";
  const Outcome restore = Fz1("restore " + Path("a.img") + " " + Path("b.img") + " --voices 1" + bank_);
  EXPECT_EQ(restore.status, 0) << restore.out;
}

// An image that an earlier fz1 wrote: read with a warning, changed only by its repair, and
// then in the instrument's form.
TEST_F(DiskCommandTest, AnImageOfTheEarlierFormIsReadWithAWarningAndRepaired) {
  Bytes old = by_hand::Formatted("OLD");
  by_hand::MarkInUse(old, 2);
  const by_hand::Voice v{.name = "KICK", .waveEnd = 900, .rangeEnd = 900};
  // In this form the information sector, 3, stands outside the run 4-6 that holds the voice sector
  // and 2 of samples. The repaired entry has the run 3-6, which begins at the information sector.
  by_hand::AddEarlierForm(old, 0, 3, {.name = "KICK", .runs = {{4, 6}}, .waveSectors = 2, .data = by_hand::VoiceFile(v, false)});
  WriteBytes(At("old.img"), old);
  jobs::SaveWaveFile(At("t.wav"), Ramp(1, 16, 36000, 100));

  const Outcome list = Fz1("disk list " + Path("old.img"));
  EXPECT_EQ(list.status, 0) << list.out;
  EXPECT_NE(list.out.find("\"KICK\": 18000 Hz, 900 frames"), std::string::npos) << list.out;
  EXPECT_NE(list.out.find("as earlier fz1 builds wrote files; the instrument misreads it"), std::string::npos) << list.out;
  EXPECT_NE(list.out.find("fz1 disk repair " + At("old.img").string()), std::string::npos) << list.out;
  // The image can be listed but not changed, and the refusal has to name the command that helps.
  const Outcome put = Fz1("disk put " + Path("old.img") + " " + Path("t.wav"));
  EXPECT_EQ(put.status, 2) << put.out;
  EXPECT_NE(put.out.find("fz1 disk repair"), std::string::npos) << put.out;
  EXPECT_TRUE(ReadBytes(At("old.img")) == old) << "not changed";

  const Outcome repair = Fz1("disk repair " + Path("old.img"));
  ASSERT_EQ(repair.status, 0) << repair.out;
  const by_hand::OnDisk kick = by_hand::Entry(ReadBytes(At("old.img")), 0);
  EXPECT_EQ(kick.runs, (by_hand::Runs{{3, 6}}));
  // The repair changes how the file is recorded; its contents must stay the same.
  EXPECT_EQ(kick.data, by_hand::VoiceFile(v, false));
  const Outcome again = Fz1("disk list " + Path("old.img"));
  EXPECT_EQ(again.out.find("earlier fz1"), std::string::npos) << again.out;
  // A second repair finds nothing to do, and then the put that was refused above succeeds.
  EXPECT_NE(Fz1("disk repair " + Path("old.img")).out.find("nothing to repair"), std::string::npos);
  EXPECT_EQ(Fz1("disk put " + Path("old.img") + " " + Path("t.wav")).status, 0);
}

}  // namespace
