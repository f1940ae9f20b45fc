// fz1 disk as users run it: a backup built into an image and extracted again gives the same
// WAV files; a WAV put on a disk and got back keeps its samples, rate, name, loops and
// marks; a build that does not fit one disk goes on another; a full disk refuses a file and
// keeps the others; an image that is no FZ-1 disk is listed and never changed; a full dump
// made here from its layout is listed, extracted, put on a disk and restored.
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
#include "disk/image_file.h"
#include "emulator/bank_store.h"
#include "host/records.h"
#include "hostapp/sent_voice.h"
#include "hostapp/voice_file.h"
#include "hostapp/wave_file.h"
#include "jobs/bank_table.h"
#include "tests/folder_wait.h"
#include "tests/scratch_directory.h"

namespace {

namespace fs = std::filesystem;

using Bytes = std::vector<std::uint8_t>;
using cli_test::Fz1;
using cli_test::kBin;
using tests::Outcome;
using tests::Read;

// Each test works in a scratch folder of its own, so images, WAV files and the bank of one test
// never meet another's. The tests drive the fz1 program through its command line and then look at
// what it left, either as files or through the disk, jobs, hostapp and emulator libraries.
class DiskCommandTest : public ::testing::Test {
 protected:
  // The settings are written beside a copy of the driver module, and the copy is what the tests
  // name, so the module in the build folder keeps its own QZ.INI. The string built last starts
  // with a space and carries both --bank and --driver, so it can be appended directly to a backup
  // or restore command.
  void SetUp() override {
    fs::copy_file(kBin / "libFZ1.so", dir_ / "libFZ1.so");
    std::ofstream(dir_ / "QZ.INI") << "[Wavoria]\r\nFZ1_LongTimeOut=50\r\nFZ1_ShortTimeOut=50\r\n";
    bank_ = " --bank " + Path("bank") + " --driver " + Path("libFZ1.so");
  }
  // Quoted for the shell that runs the command line, because the tests use names with spaces such
  // as "01 LOOPS GAPS.wav"; a name holding a single quote would end the quoting early. File system
  // and library calls, and a ChildProcess argument list, need the unquoted path from At instead.
  std::string Path(const std::string& name) const { return "'" + (dir_ / name).string() + "'"; }
  fs::path At(const std::string& name) const { return dir_ / name; }

  tests::ScratchDirectory scratch_{"fz1-disk"};
  // Initialised from scratch_, which must therefore stay declared above it.
  const fs::path dir_ = scratch_.path();
  std::string bank_;
};

// A wave whose bytes follow a fixed pattern, so that shifted, swapped or lost data shows in a
// comparison. The i / 11 term keeps the pattern from repeating every 256 bytes: byte 0 is 0, while
// byte 256 is 23 (256 * 29 leaves 0 in a byte, and 256 / 11 is 23).
hostapp::Wave Ramp(int channels, int bits, std::uint32_t rate, std::size_t frames) {
  hostapp::Wave w;
  w.channels = channels;
  w.bitsPerSample = bits;
  w.samplesPerSec = rate;
  w.data.resize(frames * w.BytesPerFrame());
  for (std::size_t i = 0; i < w.data.size(); ++i) w.data[i] = static_cast<std::uint8_t>(i * 29 + i / 11);
  return w;
}
// The samples as the data of a 16-bit mono wave, low byte first: -2 becomes FE FF. The cast to
// unsigned before the shift keeps the sign out of the high byte's calculation.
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
  std::vector<std::array<std::uint32_t, 3>> loops;
  // The number is the position in the list plus one, and an unused entry is skipped without
  // closing the gap: a used, an unused and a used loop give numbers 1 and 3. A comparison thus
  // fails if a loop moved to another number.
  for (std::size_t i = 0; i < w.loops.size(); ++i)
    if (w.loops[i].type != host::loop::kTypeEmpty) loops.push_back({static_cast<std::uint32_t>(i + 1), w.loops[i].start, w.loops[i].end});
  return loops;
}

// The bank folder does not exist yet, so the backup reads the bank that a new virtual FZ-1 starts
// with. Its voices then pass through an image and come out again, and both folders' tables are
// compared row by row.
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
  // Rows in another state have no WAV file to compare and are skipped. The count of compared
  // voices is checked after the loop, so that a table without usable rows cannot pass unnoticed.
  for (const auto& [v, row] : backedUp) {
    if (row.state != jobs::BankRow::State::kOk) continue;
    ++voices;
    SCOPED_TRACE(row.file);
    ASSERT_TRUE(fs::exists(At("extracted") / row.file));
    EXPECT_TRUE(Read(At("extracted") / row.file) == Read(At("backup") / row.file)) << "the same bytes";
    // Must stop the test here, since at() throws for a voice that the extracted table lacks.
    ASSERT_TRUE(extracted.count(v));
    EXPECT_EQ(extracted.at(v), row);
  }
  EXPECT_EQ(voices, 6) << "every voice of the factory bank";
  EXPECT_EQ(extracted.size(), 6u);
}

// The three waves differ in what a disk could lose: one has an unused loop between two used ones,
// marks and a unity note, one has two channels, and one has 8-bit samples at a low rate.
TEST_F(DiskCommandTest, AWavPutOnADiskAndGotBackKeepsSamplesRateNameLoopsAndMarks) {
  hostapp::Wave gaps = Ramp(1, 16, 18000, 3000);
  gaps.name = "LOOPS GAPS";
  gaps.sampler = hostapp::Sampler{};
  gaps.sampler->unityNote = 50;
  // Loop 1 covers frames 10 to 900 and loop 3 frames 1000 to 2999, the last of the 3000 frames;
  // loop 2 is the gap that must survive.
  gaps.loops = {hostapp::Loop{0, 0, 10, 900, 0, 0}, hostapp::UnusedLoop(1), hostapp::Loop{2, 0, 1000, 2999, 0, 0}};
  // Sustain loop 3 and release loop 1, as the last two columns of the listing below show.
  gaps.marks = hostapp::LoopMarks{3, 1};
  hostapp::Wave stereo = Ramp(2, 16, 36000, 1500);
  stereo.name = "STEREO";
  hostapp::Wave eight = Ramp(1, 8, 9000, 700);
  eight.name = "EIGHT";
  hostapp::SaveWaveFile(At("gaps.wav"), gaps);
  hostapp::SaveWaveFile(At("stereo.wav"), stereo);
  hostapp::SaveWaveFile(At("eight.wav"), eight);

  ASSERT_EQ(Fz1("disk format " + Path("d.img") + " --label WAVES").status, 0);
  // This refused put must add nothing to the disk: the file numbers 01 to 03 expected below count
  // only the puts that follow it.
  const Outcome noChannel = Fz1("disk put " + Path("d.img") + " " + Path("stereo.wav"));
  EXPECT_EQ(noChannel.status, 2) << "a missing choice is a usage error, as for fz1 send: " << noChannel.out;
  EXPECT_NE(noChannel.out.find("is stereo: give --channel left, right or sum"), std::string::npos) << noChannel.out;
  const Outcome put = Fz1("disk put " + Path("d.img") + " " + Path("gaps.wav") + " " + Path("eight.wav"));
  ASSERT_EQ(put.status, 0) << put.out;
  ASSERT_EQ(Fz1("disk put " + Path("d.img") + " " + Path("stereo.wav") + " --channel right --name RIGHT").status, 0);
  const Outcome got = Fz1("disk get " + Path("d.img") + " --into " + Path("got"));
  ASSERT_EQ(got.status, 0) << got.out;

  // The struct refers to the waves instead of copying them. The channel is the one handed to
  // SentSamples; 1 goes with the --channel right used above, and the mono waves pass 0.
  const struct {
    std::string file;
    const hostapp::Wave& sent;
    int channel;
    std::string name;
  } cases[] = {{"01 LOOPS GAPS.wav", gaps, 0, "LOOPS GAPS"}, {"02 EIGHT.wav", eight, 0, "EIGHT"}, {"03 RIGHT.wav", stereo, 1, "RIGHT"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const hostapp::Wave back = hostapp::LoadWaveFile((At("got") / c.file).string());
    // What comes back is compared with the samples as sent, not with the source bytes: the stereo
    // wave returns as one channel, and the 8-bit wave as 16-bit samples.
    EXPECT_EQ(back.data, DataOf(hostapp::SentSamples(c.sent, c.channel)));
    EXPECT_EQ(back.samplesPerSec, c.sent.samplesPerSec);
    EXPECT_EQ(back.name, c.name);
    EXPECT_EQ(LoopsInUse(back), LoopsInUse(c.sent));
    // Missing marks count as equal to default ones, so a wave saved without marks may come back
    // with or without an explicit default.
    EXPECT_EQ(back.marks.value_or(hostapp::LoopMarks{}), c.sent.marks.value_or(hostapp::LoopMarks{}));
  }
  ASSERT_TRUE(fs::exists(At("got/01 LOOPS GAPS.wav")));
  EXPECT_EQ(hostapp::LoadWaveFile(At("got/01 LOOPS GAPS.wav").string()).sampler.value_or(hostapp::Sampler{}).unityNote, 50u);

  // As voice files, they are what the disk holds; and a voice file is put as it is.
  ASSERT_EQ(Fz1("disk get " + Path("d.img") + " 1 --fzv --into " + Path("fzv")).status, 0);
  // The expected bytes are encoded from the original WAV without going through a disk, so this
  // also pins down that the disk adds nothing to the voice file.
  const std::string voiceFile = Read(At("fzv/01 LOOPS GAPS.fzv"));
  const Bytes expected = hostapp::EncodeVoiceFile(hostapp::LoadWaveFile(At("gaps.wav").string()), "gaps.fzv");
  EXPECT_TRUE(voiceFile == std::string(expected.begin(), expected.end()));
  // With three files on the disk this one becomes number 4. Its name there is the one inside the
  // voice file, without the "01 " of the file name, as the next get shows.
  ASSERT_EQ(Fz1("disk put " + Path("d.img") + " " + Path("fzv/01 LOOPS GAPS.fzv")).status, 0);
  ASSERT_EQ(Fz1("disk get " + Path("d.img") + " 4 --fzv --into " + Path("again")).status, 0);
  EXPECT_TRUE(Read(At("again/04 LOOPS GAPS.fzv")) == voiceFile);

  // Deleted by name and by number, the files after move up.
  const Outcome deleted = Fz1("disk delete " + Path("d.img") + " eight 4");
  ASSERT_EQ(deleted.status, 0) << deleted.out;
  const Outcome list = Fz1("disk list " + Path("d.img") + " --tsv");
  ASSERT_EQ(list.status, 0) << list.out;
  // "eight" matches EIGHT whatever the case, and number 4 still means the file that was fourth
  // before the deletion; RIGHT then moves from 3 to 2. The sectors follow from the samples: 3000
  // frames are 6000 bytes, or 6 sectors of 1024, plus 2 more gives 8; 1500 frames give 3 + 2 = 5.
  EXPECT_EQ(list.out,
            "number\ttype\tname\tsectors\tvoices\trate\tframes\tloops\tsustain\trelease\n"
            "1\tvoice\tLOOPS GAPS\t8\t1\t18000\t3000\t1:10-900 3:1000-2999\t3\t1\n"
            "2\tvoice\tRIGHT\t5\t1\t36000\t1500\t\t0\t0\n");
}

// Voices keep their order across disks. 400000 frames take 782 + 2 = 784 sectors, so voices 1 and
// 2 cannot share the 1277 of one disk. Voice 3, with 196 + 2 = 198, would still fit beside voice
// 1, but it follows voice 2 onto the second disk. Voice 4 needs 1368 + 2 = 1370 and is left out,
// which makes the status 1 although both images are written.
TEST_F(DiskCommandTest, VoicesThatDoNotFitOneDiskGoOnTheNextAndTheBuildSaysWhere) {
  fs::create_directory(At("big"));
  jobs::BankTable table;
  const std::size_t lengths[] = {400000, 400000, 100000, 700000};  // the last fits no disk
  for (int v = 1; v <= 4; ++v) {
    hostapp::Wave w = Ramp(1, 16, 36000, lengths[v - 1]);
    w.name = "BIG " + std::to_string(v);
    const std::string file = jobs::VoiceFileName(v, *w.name);
    hostapp::SaveWaveFile((At("big") / file).string(), w);
    table[v] = jobs::RowOf(v, file, w);
  }
  // Gives the folder the bank table that a backup leaves, so that the build can be tested without
  // sending such long voices through the driver.
  jobs::WriteBankTable(At("big"), table);

  const Outcome build = Fz1("disk build " + Path("big.img") + " " + Path("big"));
  EXPECT_EQ(build.status, 1) << build.out;
  EXPECT_NE(build.out.find("big.img: voice 1 of"), std::string::npos) << build.out;
  EXPECT_NE(build.out.find("big-2.img: voices 2-3 of"), std::string::npos) << build.out;
  EXPECT_NE(build.out.find("voice 4 left out: its voice file takes 1370 sectors, more than a disk's 1277"),
            std::string::npos)
      << build.out;
  // 1280 sectors of 1024 bytes: an image has the full size of a disk however little it holds.
  EXPECT_EQ(fs::file_size(At("big.img")), 1310720u);
  EXPECT_EQ(fs::file_size(At("big-2.img")), 1310720u);
  EXPECT_FALSE(fs::exists(At("big-3.img")));
  const Outcome list = Fz1("disk list " + Path("big-2.img"));
  EXPECT_NE(list.out.find("BIG 3"), std::string::npos) << list.out;

  // The same command again meets its own first image and must be refused before it replaces
  // anything.
  const Outcome again = Fz1("disk build " + Path("big.img") + " " + Path("big"));
  EXPECT_EQ(again.status, 2) << again.out;
  EXPECT_NE(again.out.find("exists (--force replaces it)"), std::string::npos) << again.out;
}

// A file that does not fit is skipped, not the end of the command: "longer" needs 391 + 2 = 393
// sectors and is refused, while "short", named after it, needs only 4 and is still put. The status
// 1 reports the partial result.
TEST_F(DiskCommandTest, AFullDiskRefusesTheFileThatDoesNotFitAndKeepsTheOthers) {
  hostapp::SaveWaveFile(At("long.wav"), Ramp(1, 16, 36000, 500000));  // 978 sectors
  hostapp::SaveWaveFile(At("longer.wav"), Ramp(1, 16, 36000, 200000));
  hostapp::SaveWaveFile(At("short.wav"), Ramp(1, 16, 36000, 1000));
  ASSERT_EQ(Fz1("disk format " + Path("f.img")).status, 0);
  ASSERT_EQ(Fz1("disk put " + Path("f.img") + " " + Path("long.wav")).status, 0);
  const Outcome put = Fz1("disk put " + Path("f.img") + " " + Path("longer.wav") + " " + Path("short.wav"));
  EXPECT_EQ(put.status, 1) << put.out;
  EXPECT_NE(put.out.find("cannot add \"longer\": it needs 393 sectors, the disk has 298 free"), std::string::npos) << put.out;
  const Outcome list = Fz1("disk list " + Path("f.img"));
  EXPECT_NE(list.out.find("short"), std::string::npos) << list.out;
  EXPECT_EQ(list.out.find("longer"), std::string::npos) << list.out;

  // When the only file is refused there is nothing to write, so the image must stay the same byte
  // for byte.
  const std::string before = Read(At("f.img"));
  EXPECT_EQ(Fz1("disk put " + Path("f.img") + " " + Path("longer.wav")).status, 1);
  EXPECT_TRUE(Read(At("f.img")) == before) << "nothing put, nothing written";
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(dir_)) left.push_back(e.path().filename().string());
  // Counts the image itself and every name that begins with it, so a leftover temporary file named
  // after the image would make it more than one.
  EXPECT_EQ(std::count_if(left.begin(), left.end(), [](const std::string& n) { return n.rfind("f.img", 0) == 0; }), 1)
      << "no temporary image beside it";
}

// The damage is limited to the second directory entry, so the test can tell listing what is
// readable from refusing to change the image.
TEST_F(DiskCommandTest, AnImageThatIsNoFz1DiskIsListedAsFarAsItGoesAndNeverChanged) {
  hostapp::SaveWaveFile(At("short.wav"), Ramp(1, 16, 36000, 1000));
  ASSERT_EQ(Fz1("disk format " + Path("x.img")).status, 0);
  ASSERT_EQ(Fz1("disk put " + Path("x.img") + " " + Path("short.wav") + " " + Path("short.wav")).status, 0);
  // The second file's first sector beyond the disk.
  std::string bytes = Read(At("x.img"));
  // The directory starts at byte 1024 with entries of 16 bytes, so the second begins at 1040 and
  // its last two bytes hold the first sector, low byte first: 10 05 is 0x0510, or 1296, past the
  // last sector 1279.
  bytes[1024 + 16 + 14] = static_cast<char>(0x10);
  bytes[1024 + 16 + 15] = static_cast<char>(0x05);
  bytes[1024 + 16 + 5] = '\x1b';  // "short" + ESC: a name from a disk may hold any byte
  // The stream is a temporary, closed at the end of this statement, so the bytes are in the file
  // before fz1 reads it.
  std::ofstream(At("x.img"), std::ios::binary) << bytes;

  const Outcome list = Fz1("disk list " + Path("x.img"));
  EXPECT_EQ(list.status, 2) << list.out;
  EXPECT_NE(list.out.find("no FZ-1 disk"), std::string::npos) << list.out;
  EXPECT_NE(list.out.find("file 2 \"short\\x1B\": its first sector 1296 lies outside the disk's sectors 2 to 1279"),
            std::string::npos)
      << list.out;
  EXPECT_EQ(list.out.find('\x1b'), std::string::npos) << "a name's control bytes never reach the terminal raw";
  EXPECT_NE(list.out.find("36000 Hz, 1000 frames"), std::string::npos) << "the first file is listed: " << list.out;
  // Each command that would change the image is tried, and the comparison after the loop covers
  // all three at once.
  for (const std::string& change : {"put " + Path("x.img") + " " + Path("short.wav"), "delete " + Path("x.img") + " 1",
                                    "label " + Path("x.img") + " NEW"}) {
    const Outcome refused = Fz1("disk " + change);
    EXPECT_EQ(refused.status, 2) << refused.out;
    EXPECT_NE(refused.out.find("it is no FZ-1 disk"), std::string::npos) << refused.out;
  }
  EXPECT_TRUE(Read(At("x.img")) == bytes);
  EXPECT_EQ(Fz1("disk extract " + Path("x.img") + " " + Path("out")).status, 2);

  // A well-formed disk, so that the status 2 can only come from the file that cannot be read.
  ASSERT_EQ(Fz1("disk format " + Path("y.img")).status, 0);
  const Outcome missing = Fz1("disk put " + Path("y.img") + " " + Path("nothere.wav"));
  EXPECT_EQ(missing.status, 2) << "an unreadable file is a usage failure, as for fz1 send: " << missing.out;
}

// The test itself plays the first program by holding the image's lock. The second has to be a
// ChildProcess, because Fz1 returns only when the command has ended, and this command cannot end
// while the lock is held.
TEST_F(DiskCommandTest, ASecondProgramChangingAnImageWaitsForTheFirst) {
  ASSERT_EQ(Fz1("disk format " + Path("l.img") + " --label FIRST").status, 0);
  const std::string image = At("l.img").string();
  // Held through a pointer so that it can be released in the middle of the test.
  auto held = std::make_unique<disk::ImageLock>(image, nullptr);
  cli_test::ChildProcess label({(kBin / "fz1").string(), "disk", "label", image, "SECOND"}, {}, At("label.log"));
  ASSERT_TRUE(label.started());
  // Its notice, then it waits as long as the image is held.
  EXPECT_TRUE(tests::WaitForText(At("label.log"), "waiting for another program", std::chrono::seconds(60)));
  const std::string told = Read(At("label.log"));
  EXPECT_NE(told.find("waiting for another program that changes " + image), std::string::npos) << told;
  // The notice is already in the log, so the program has reached the lock: it must be alive and
  // must not have touched the label.
  EXPECT_TRUE(label.Running());
  EXPECT_EQ(disk::ReadImageFile(image).Label(), "FIRST");
  // Has to come before Wait, or the test and the program would wait for each other.
  held.reset();
  EXPECT_EQ(label.Wait(), "exit 0");
  EXPECT_EQ(disk::ReadImageFile(image).Label(), "SECOND");
}

// A full dump as the layout gives it: one bank sector, one voice sector of two voice records
// (addresses in the wave memory), and two sectors of wave memory (1024 samples).
Bytes FullDumpByHand() {
  // Sector 0 is the bank, sector 1 the voice records of 256 bytes each, and sectors 2 and 3 the
  // wave memory. Starting from zeros leaves each field that is not set below at 0, including the
  // bytes after a name.
  Bytes b(4 * 1024, 0);
  b[0] = 1;
  auto put32 = [&](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
  };
  // The start and end are sample addresses in the shared wave memory, and the end is the first
  // address past the voice: 600 to 1000 gives 400 frames. Rate 1 is expected back as 18000 Hz and
  // rate 2 as 9000 Hz.
  auto voice = [&](std::size_t at, std::uint32_t start, std::uint32_t end, std::uint8_t rate, const std::string& name) {
    put32(at, start);
    put32(at + 4, end);
    for (std::size_t i = 0; i < 8; ++i) b[at + 100 + 2 * i] = 100;
    b[at + 176] = 60;
    b[at + 177] = rate;
    std::copy(name.begin(), name.end(), b.begin() + at + 178);
  };
  voice(1024, 0, 600, 1, "LOW");
  voice(1024 + 256, 600, 1000, 2, "HIGH");
  // Loop addresses count from the start of the wave memory too, but the end is the loop's last
  // sample: less the voice's start of 600, 700 and 899 become the frames 100 to 299 that the
  // listing must show.
  put32(1024 + 256 + 20, 700);  // loop 1 of HIGH, its sustain loop
  put32(1024 + 256 + 52, 899);
  b[1024 + 256 + 100] = 0;
  // Because 61 is odd, no two of the 1024 samples have the same 16-bit value, so a voice cut at a
  // wrong address is noticed at its first sample.
  for (std::size_t n = 0; n < 1024; ++n) {
    const auto s = static_cast<std::uint16_t>(n * 61 - 9000);
    b[2048 + 2 * n] = static_cast<std::uint8_t>(s);
    b[2048 + 2 * n + 1] = static_cast<std::uint8_t>(s >> 8);
  }
  return b;
}

// Follows one dump through each command that accepts it; the voices' absolute addresses must be
// turned into frames of separate waves on extraction and on restore.
TEST_F(DiskCommandTest, AFullDumpIsListedExtractedPutOnADiskAndRestored) {
  const Bytes dump = FullDumpByHand();
  std::ofstream(At("lib.fzf"), std::ios::binary).write(reinterpret_cast<const char*>(dump.data()), dump.size());
  const Outcome list = Fz1("disk list " + Path("lib.fzf"));
  ASSERT_EQ(list.status, 0) << list.out;
  EXPECT_NE(list.out.find("full dump of 2 voices"), std::string::npos) << list.out;
  EXPECT_NE(list.out.find("\"HIGH\": 9000 Hz, 400 frames, loops 1:100-299, sustain 1"), std::string::npos) << list.out;

  ASSERT_EQ(Fz1("disk extract " + Path("lib.fzf") + " " + Path("lib")).status, 0);
  const hostapp::Wave low = hostapp::LoadWaveFile(At("lib/01 LOW.wav").string());
  EXPECT_EQ(low.Frames(), 600u);
  EXPECT_EQ(low.samplesPerSec, 18000u);
  // LOW begins at address 0, the first byte after the bank and voice sectors, and its 600 samples
  // take 1200 bytes.
  EXPECT_EQ(low.data, Bytes(dump.begin() + 2048, dump.begin() + 2048 + 1200));

  ASSERT_EQ(Fz1("disk format " + Path("d.img")).status, 0);
  ASSERT_EQ(Fz1("disk put " + Path("d.img") + " " + Path("lib.fzf")).status, 0);
  const Outcome onDisk = Fz1("disk list " + Path("d.img") + " --tsv");
  // The name on the disk comes from the file name lib.fzf in capitals, since the dump was built
  // without one; its 4 sectors take 5 on the disk.
  EXPECT_NE(onDisk.out.find("1\tfull dump\tLIB\t5\t2\t"), std::string::npos) << onDisk.out;

  const Outcome restore = Fz1("restore " + Path("d.img") + bank_);
  ASSERT_EQ(restore.status, 0) << restore.out;
  const emulator::bank::LoadedBank bank = emulator::bank::LoadBank(At("bank"));
  // Both slots are checked before they are dereferenced; voice 1 of the instrument is element 0.
  ASSERT_TRUE(bank.voices[0] && bank.voices[1]);
  EXPECT_EQ(bank.voices[0]->Name(), "LOW");
  EXPECT_EQ(bank.voices[1]->Name(), "HIGH");
  EXPECT_EQ(bank.voices[1]->samples.size(), 400u);
  // HIGH must begin with the sample at wave address 600, which is 600 * 61 - 9000 = 27600;
  // starting at address 0 would give -9000, the first sample of LOW.
  EXPECT_EQ(bank.voices[1]->samples[0], static_cast<std::int16_t>(600 * 61 - 9000));
}

}  // namespace
