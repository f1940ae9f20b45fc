// The mistakes people make with fz1, each run as a user would run it (a separate process, real
// time): the exit status, the words of the message that matter, and what became of the files
// involved. Nothing of the user's is lost: a refused command sends nothing and writes nothing.
#include <gtest/gtest.h>
#include <pwd.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cmath>
#include <limits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cli/tests/child_process.h"
#include "cli/tests/command_line.h"
#include "tests/support/folder_wait.h"
#include "tests/support/fz1_files_by_hand.h"
#include "tests/support/scratch_directory.h"

namespace {

namespace fs = std::filesystem;

using cli_test::Fz1Line;
using cli_test::kBin;
using tests::Outcome;
using tests::Read;
using tests::RunLine;

void Put32(std::string& b, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
void Put16(std::string& b, std::uint16_t v) {
  b.push_back(static_cast<char>(v & 0xFF));
  b.push_back(static_cast<char>(v >> 8));
}
std::string Chunk(const char* id, const std::string& body) {
  std::string c(id, 4);
  Put32(c, static_cast<std::uint32_t>(body.size()));
  c += body;
  if (body.size() % 2) c.push_back('\0');
  return c;
}

// A WAV file written byte by byte, so that it can be wrong in the ways files are.
struct WavContents {
  std::uint32_t rate = 36000;
  std::uint16_t bits = 16;
  std::uint16_t format = 1;  // 1 PCM, 3 IEEE float
  std::uint16_t channels = 1;
  std::uint32_t frames = 100;
  std::string data = {};                      // the sample bytes; empty: frames of silence
  std::optional<std::uint32_t> claimed = {};  // the data chunk's length word, when not the truth
  std::vector<std::pair<std::uint32_t, std::uint32_t>> loops = {};  // start, last frame
  std::string title = {};
  std::string comment = {};  // the INFO comment (ICMT), written as it is
};

void WriteWav(const fs::path& path, const WavContents& w) {
  const std::uint16_t align = static_cast<std::uint16_t>(w.channels * w.bits / 8);
  std::string data = w.data.empty() ? std::string(std::size_t{w.frames} * align, '\0') : w.data;
  std::string fmt;
  Put16(fmt, w.format);
  Put16(fmt, w.channels);
  Put32(fmt, w.rate);
  Put32(fmt, w.rate * align);
  Put16(fmt, align);
  Put16(fmt, w.bits);
  std::string body = "WAVE" + Chunk("fmt ", fmt);
  if (!w.loops.empty()) {
    std::string smpl;
    for (std::uint32_t v : {0u, 0u, 0u, 60u, 0u, 0u, 0u, static_cast<std::uint32_t>(w.loops.size()), 0u}) Put32(smpl, v);
    for (std::size_t i = 0; i < w.loops.size(); ++i)
      for (std::uint32_t v : {static_cast<std::uint32_t>(i), 0u, w.loops[i].first, w.loops[i].second, 0u, 0u})
        Put32(smpl, v);
    body += Chunk("smpl", smpl);
  }
  if (!w.title.empty() || !w.comment.empty()) {
    std::string info = "INFO";
    if (!w.title.empty()) info += Chunk("INAM", w.title + '\0');
    if (!w.comment.empty()) info += Chunk("ICMT", w.comment + '\0');
    body += Chunk("LIST", info);
  }
  body += "data";
  Put32(body, w.claimed.value_or(static_cast<std::uint32_t>(data.size())));
  body += data;
  std::string file = "RIFF";
  Put32(file, static_cast<std::uint32_t>(body.size()));
  std::ofstream(path, std::ios::binary) << file << body;
}

std::string Floats(std::initializer_list<float> values) {
  std::string b;
  for (float f : values) {
    std::uint32_t u;
    std::memcpy(&u, &f, 4);
    Put32(b, u);
  }
  return b;
}

// One mistake: the command, the exit status, the words that matter, and a look at the files
// afterwards (empty when the output says it all).
struct Row {
  std::string what;
  std::string command;
  int status;
  std::vector<std::string> words;
  std::function<void()> files = {};
  std::vector<std::string> absent = {};  // words that must not appear
};

// A copy of the driver module with short time-outs beside it (2 s), a temporary directory of
// its own, and a bank per row so that the rows run at once.
class MistakesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::copy_file(kBin / "libFZ1.so", dir_ / "libFZ1.so");
    std::ofstream(dir_ / "QZ.INI") << "[Wavoria]\r\nFZ1_LongTimeOut=200\r\nFZ1_ShortTimeOut=50\r\n";
  }
  std::string File(const std::string& name) const { return (dir_ / name).string(); }
  // fz1 against the built-in virtual FZ-1 with a bank of its own.
  std::string Fz1Bank(const std::string& args, const std::string& bank) const {
    return Fz1Line(args + " --bank " + File(bank) + " --driver " + File("libFZ1.so"));
  }

  // Runs every row at once and checks each.
  void RunRows(const std::vector<Row>& rows) {
    std::vector<std::future<Outcome>> runs;
    for (const Row& row : rows) runs.push_back(std::async(std::launch::async, RunLine, row.command));
    for (std::size_t i = 0; i < rows.size(); ++i) {
      const Row& row = rows[i];
      SCOPED_TRACE(row.what + ": " + row.command);
      Outcome got = runs[i].get();
      EXPECT_EQ(got.status, row.status) << got.out;
      for (const std::string& w : row.words) EXPECT_NE(got.out.find(w), std::string::npos) << "\"" << w << "\" in\n" << got.out;
      for (const std::string& w : row.absent) EXPECT_EQ(got.out.find(w), std::string::npos) << "no \"" << w << "\" in\n" << got.out;
      if (row.files) row.files();
    }
  }

  tests::ScratchDirectory scratch_{"fz1-mistakes"};
  const fs::path dir_ = scratch_.path();
};

TEST_F(MistakesTest, NumbersAreDecimalAndAnythingElseIsAUsageError) {
  WriteWav(dir_ / "tone.wav", {});
  const auto voiceFile = [&](const std::string& bank, int voice) {
    char name[32];
    std::snprintf(name, sizeof name, "voice-%02d.fz1v", voice);
    return dir_ / bank / name;
  };
  std::vector<Row> rows = {
      {"a leading zero", Fz1Bank("send " + File("tone.wav") + " --voice 012", "b1"), 0, {"to FZ-1 voice 12"},
       [&] {
         EXPECT_TRUE(fs::exists(voiceFile("b1", 12)));
         EXPECT_FALSE(fs::exists(voiceFile("b1", 10))) << "voice 10 (012 read as octal) is left alone";
       }},
      {"not an octal digit", Fz1Bank("send " + File("tone.wav") + " --voice 08", "b2"), 0, {"to FZ-1 voice 8"}},
  };
  const std::string tone = File("tone.wav");
  for (const char* bad : {"0x10", "+5", "' 5'", "1.5", "-3", "5x", "''"}) {
    rows.push_back({std::string("--voice ") + bad, Fz1Bank("send " + tone + " --voice " + bad, "b3"), 2, {"--voice"},
                    [&] { EXPECT_FALSE(fs::exists(dir_ / "b3")) << "nothing was sent"; }});
  }
  for (const char* option : {"--slot 0x1", "--sustain +1", "--release 0.0", "--baud 0x10", "--midi-channel ' 1'"}) {
    rows.push_back({option, Fz1Bank("send " + tone + " --voice 1 " + option, "b4"), 2, {"decimal"}});
  }
  rows.push_back({"a tone's rate in hex", Fz1Line("tone " + File("t.wav") + " --rate 0x9000"), 2, {"--rate", "decimal"}});
  rows.push_back({"a tone's length with an exponent", Fz1Line("tone " + File("t.wav") + " --seconds 1e0"), 2, {"--seconds"}});
  rows.push_back({"a fraction where one belongs", Fz1Line("tone " + File("t2.wav") + " --seconds 0.25"), 0, {"9000 frames"}});
  rows.push_back({"the emulator's baud", Fz1Line("emulator --pty --baud 031250x"), 2, {"--baud"}});
  RunRows(rows);
}

TEST_F(MistakesTest, WaveFilesThatCannotBeSentAreRefusedBeforeAnySysex) {
  WriteWav(dir_ / "zero.wav", {.frames = 0});
  WriteWav(dir_ / "rate0.wav", {.rate = 0});
  WriteWav(dir_ / "nan.wav", {.bits = 32, .format = 3, .frames = 4,
                              .data = Floats({0.5f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                                              -std::numeric_limits<float>::infinity()})});
  WriteWav(dir_ / "tiny-rate.wav", {.rate = 1, .frames = 1000});
  WriteWav(dir_ / "huge.wav", {.frames = 2'000'000});
  WriteWav(dir_ / "brief.wav", {.rate = 2'147'483'647u, .frames = 1000});
  WriteWav(dir_ / "beyond.wav", {.loops = {{10, 150}}});
  WriteWav(dir_ / "backwards.wav", {.loops = {{60, 20}}});
  WriteWav(dir_ / "unused.wav", {.loops = {{0xFFFFFFFFu, 0xFFFFFFFFu}}});
  WriteWav(dir_ / "one-loop.wav", {.loops = {{10, 50}}});
  WriteWav(dir_ / "no-loop.wav", {});
  const std::string refused = "cannot send ";
  const auto send = [&](const std::string& args) { return Fz1Bank("send " + args + " --voice 20", "bank"); };
  RunRows({
      {"no frames", send(File("zero.wav")), 2, {refused + File("zero.wav"), "no sample frames"}, {}, {"Sending"}},
      {"a rate of 0", send(File("rate0.wav")), 2, {File("rate0.wav"), "sample rate of 0"}},
      {"NaN and infinite samples", send(File("nan.wav")), 2, {File("nan.wav"), "3 of its samples are not numbers"}},
      {"resampled beyond the memory", send(File("tiny-rate.wav") + " --resample"), 2,
       {"9000000 frames", "at most 1048576"}, {}, {"Sending"}},
      {"longer than any FZ-1", send(File("huge.wav")), 2, {"2000000 frames", "at most 1048576"}, {}, {"Sending"}},
      {"resampled to less than a frame", send(File("brief.wav") + " --resample"), 2,
       {"cannot resample " + File("brief.wav"), "1000 frames at 2147483647 Hz last 0.47 microseconds, less than one frame at 36000 Hz"},
       {}, {"Sending"}},
      {"played as the FZ-1 resampled, less than a frame", Fz1Line("play " + File("brief.wav") + " --as-fz1 --resample"), 2,
       {"cannot play " + File("brief.wav"), "less than one frame at 36000 Hz"}, {}, {"no frames to play"}},
      {"a loop beyond the wave", send(File("beyond.wav")), 2, {"loop 1", "ends at frame 150", "100 frames"}},
      {"a loop that ends before it starts", send(File("backwards.wav")), 2, {"loop 1", "starts at frame 60", "after its end"}},
      {"a loop at 0xFFFFFFFF", send(File("unused.wav")), 2, {"loop 1", "4294967295", "100 frames"}},
      {"--sustain beyond the loops", send(File("one-loop.wav") + " --sustain 2"), 2, {"--sustain 2", "has 1 loop"}},
      {"--release with no loop", send(File("no-loop.wav") + " --release 1"), 2, {"--release 1", "has 0 loops"}},
  });
  EXPECT_FALSE(fs::exists(dir_ / "bank" / "voice-20.fz1v")) << "nothing reached voice 20";
}

TEST_F(MistakesTest, WavesThatCanBeSentSayWhatChanged) {
  WriteWav(dir_ / "short.wav", {.claimed = 2000});
  WriteWav(dir_ / "one-hertz.wav", {.rate = 1, .frames = 10});
  WriteWav(dir_ / "named.wav", {.title = "Größe Klänge über"});
  WriteWav(dir_ / "big.wav", {.frames = 600'000});  // more than the 1 MiB memory's 524 288 samples
  RunRows({
      {"a data chunk shorter than it claims", Fz1Bank("send " + File("short.wav") + " --voice 2", "b1"), 0,
       {"claims 1000 frames", "holds 100", "sent "}},
      {"a rate far below the FZ-1's", Fz1Bank("send " + File("one-hertz.wav") + " --voice 2 --resample", "b2"), 0,
       {"from 1 Hz to 9000 Hz", "(90000 frames at 9000 Hz)"}},
      {"a name the FZ-1 cannot show", Fz1Bank("send " + File("named.wav") + " --voice 2", "b3"), 0,
       {"\"Grose Klange\"", "Größe Klänge über"}},
      {"more than the free memory", Fz1Bank("send " + File("big.wav") + " --voice 2", "b4"), 1,
       {"\"ERR MIDI\"", "does not fit the FZ-1's free memory"}},
  });
  Outcome back = RunLine(Fz1Bank("receive " + File("back.wav") + " --voice 2", "b3"));
  ASSERT_EQ(back.status, 0) << back.out;
  EXPECT_NE(back.out.find("\"Grose Klange\""), std::string::npos) << back.out;
}

TEST_F(MistakesTest, InfoNamesTheRealSampleFormat) {
  WriteWav(dir_ / "u8.wav", {.bits = 8, .frames = 10});
  WriteWav(dir_ / "i24.wav", {.bits = 24, .frames = 10});
  WriteWav(dir_ / "i32.wav", {.bits = 32, .frames = 10});
  WriteWav(dir_ / "f32.wav", {.bits = 32, .format = 3, .frames = 10});
  WriteWav(dir_ / "stereo.wav", {.rate = 44100, .channels = 2, .frames = 10});
  RunRows({
      {"8-bit", Fz1Line("info " + File("u8.wav")), 0, {"8-bit integer", "16-bit ones"}},
      {"24-bit", Fz1Line("info " + File("i24.wav")), 0, {"24-bit integer", "rounds"}},
      {"32-bit", Fz1Line("info " + File("i32.wav")), 0, {"32-bit integer", "rounds"}},
      {"float", Fz1Line("info " + File("f32.wav")), 0, {"32-bit float", "rounds"}, {}, {"16-bit integer"}},
      {"stereo at 44.1 kHz", Fz1Line("info " + File("stereo.wav")), 0,
       {"16-bit integer, stereo, 44100 Hz", "--channel", "36000 Hz, off its pitch"}},
  });
}

// A bank holding a FIFO, a directory, a symlink to an endless device and a 1 GB sparse file
// under voice file names: a receive of another voice ends normally, quickly, in bounded
// memory, and leaves them all as they were.
TEST_F(MistakesTest, ABankWithStrangeEntriesStillServes) {
  ASSERT_EQ(RunLine(Fz1Bank("receive " + File("first.wav") + " --voice 1", "bank")).status, 0);
  const fs::path bank = dir_ / "bank";
  ASSERT_EQ(::mkfifo((bank / "voice-10.fz1v").c_str(), 0644), 0);
  fs::create_directory(bank / "voice-11.fz1v");
  fs::create_symlink("/dev/zero", bank / "voice-12.fz1v");
  { std::ofstream(bank / "voice-13.fz1v"); }
  fs::resize_file(bank / "voice-13.fz1v", 1u << 30);

  const auto start = std::chrono::steady_clock::now();
  Outcome got = RunLine(Fz1Bank("receive " + File("other.wav") + " --voice 3", "bank"));
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(got.status, 0) << got.out;
  EXPECT_NE(got.out.find("received FZ-1 voice 3"), std::string::npos) << got.out;
  for (const char* name : {"voice-10.fz1v: a FIFO", "voice-11.fz1v: a directory", "voice-12.fz1v: a character device",
                           "voice-13.fz1v: 1073741824 bytes"})
    EXPECT_NE(got.out.find(name), std::string::npos) << name << " in\n" << got.out;
  EXPECT_LT(took, std::chrono::seconds(15)) << "the driver's own waits are 2 s";
  rusage usage{};
  ASSERT_EQ(getrusage(RUSAGE_CHILDREN, &usage), 0);
  EXPECT_LT(usage.ru_maxrss, 200 * 1024) << "kilobytes at most in any fz1 run";
  EXPECT_TRUE(fs::is_fifo(bank / "voice-10.fz1v"));
  EXPECT_TRUE(fs::is_directory(bank / "voice-11.fz1v"));
  EXPECT_TRUE(fs::is_symlink(bank / "voice-12.fz1v"));
  EXPECT_EQ(fs::file_size(bank / "voice-13.fz1v"), 1u << 30);
}

// Two sends into one bank at once, which together do not fit its memory: one goes in, the
// other is refused by the instrument, and a later run finds every voice it holds.
TEST_F(MistakesTest, TwoSendsIntoOneBankAtOnceKeepItsMemoryRight) {
  WriteWav(dir_ / "a.wav", {.frames = 300'000});
  WriteWav(dir_ / "b.wav", {.frames = 300'000});
  auto first = std::async(std::launch::async, RunLine, Fz1Bank("send " + File("a.wav") + " --voice 30", "bank"));
  auto second = std::async(std::launch::async, RunLine, Fz1Bank("send " + File("b.wav") + " --voice 31", "bank"));
  Outcome a = first.get(), b = second.get();
  EXPECT_EQ(a.status + b.status, 1) << "one is sent, one refused:\n" << a.out << "\n" << b.out;
  const Outcome& refused = a.status == 1 ? a : b;
  EXPECT_NE(refused.out.find("waiting for fz1 send (process "), std::string::npos) << refused.out;
  EXPECT_NE(refused.out.find("does not fit the FZ-1's free memory"), std::string::npos) << refused.out;
  Outcome later = RunLine(Fz1Bank("receive " + File("later.wav") + " --voice 1", "bank"));
  EXPECT_EQ(later.status, 0) << later.out;
  EXPECT_EQ(later.out.find("left out"), std::string::npos) << later.out;
}

bool IsWav(const std::string& bytes) { return bytes.rfind("RIFF", 0) == 0 && bytes.find("WAVE") == 8; }

// Character devices made here, never the machine's own /dev nodes (making them needs root).
bool MakeDevices(const fs::path& dir) {
  return ::mknod((dir / "null").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0 &&
         ::mknod((dir / "full").c_str(), S_IFCHR | 0666, makedev(1, 7)) == 0;
}

// What a receive writes, as the user named it: a regular file beside and renamed over (its
// mode kept), a symlink's target, a device or FIFO straight, "-" standard output; a name
// that cannot be written is found out before the transfer.
TEST_F(MistakesTest, AReceiveWritesWhatWasNamedAndNothingElse) {
  if (!MakeDevices(dir_)) GTEST_SKIP() << "cannot make device nodes here (not root)";
  std::ofstream(dir_ / "keep.wav") << "old";
  fs::permissions(dir_ / "keep.wav", fs::perms(0600));
  std::ofstream(dir_ / "kept.wav") << "old";
  std::ofstream(dir_ / "real.wav") << "target";
  fs::create_symlink("real.wav", dir_ / "link.wav");
  fs::create_symlink("made.wav", dir_ / "dangling.wav");
  fs::create_directory(dir_ / "adir");
  ASSERT_EQ(::mkfifo((dir_ / "fifo").c_str(), 0644), 0);
  auto fromFifo = std::async(std::launch::async, [&] { return Read(dir_ / "fifo"); });
  const auto receive = [&](const std::string& out, const std::string& bank) {
    return Fz1Bank("receive " + out + " --voice 3", bank);
  };
  RunRows({
      {"an existing file keeps its mode", receive(File("keep.wav"), "b1"), 0, {"received FZ-1 voice 3"},
       [&] {
         EXPECT_TRUE(IsWav(Read(dir_ / "keep.wav")));
         EXPECT_EQ(fs::status(dir_ / "keep.wav").permissions(), fs::perms(0600));
       }},
      {"a failed receive keeps the old file", receive(File("kept.wav"), "b2") + " --fault silence@1", 1,
       {"Timeout Waiting For Sysex."}, [&] { EXPECT_EQ(Read(dir_ / "kept.wav"), "old"); }},
      {"a symlink has its target written", receive(File("link.wav"), "b3"), 0, {"received"},
       [&] {
         EXPECT_TRUE(fs::is_symlink(dir_ / "link.wav"));
         EXPECT_TRUE(IsWav(Read(dir_ / "real.wav")));
       }},
      {"a dangling symlink's target is made", receive(File("dangling.wav"), "b4"), 0, {"received"},
       [&] {
         EXPECT_TRUE(fs::is_symlink(dir_ / "dangling.wav"));
         EXPECT_TRUE(IsWav(Read(dir_ / "made.wav")));
       }},
      {"a full device is a failure", receive(File("full"), "b5"), 1, {"No space left on device"}, {}, {"received FZ-1 voice"}},
      {"a device is written, not replaced", receive(File("null"), "b6"), 0, {"received"},
       [&] { EXPECT_TRUE(fs::is_character_file(dir_ / "null")); }},
      {"a FIFO is written, not replaced", receive(File("fifo"), "b7"), 0, {"received"},
       [&] {
         EXPECT_TRUE(fs::is_fifo(dir_ / "fifo"));
         EXPECT_TRUE(IsWav(fromFifo.get()));
       }},
      {"- is standard output", receive("-", "b8") + " >" + File("stdout.wav"), 0, {"received"},
       [&] { EXPECT_TRUE(IsWav(Read(dir_ / "stdout.wav"))); }},
      {"- on a full device", receive("-", "b9") + " >" + File("full"), 1, {"standard output", "No space left"}},
      {"a directory", receive(File("adir"), "b10"), 2, {"it is a directory"}, {}, {"Receiving"}},
      {"no such directory", receive(File("nodir/x.wav"), "b11"), 2, {"no such directory"}, {}, {"Receiving"}},
  });
  for (const auto& entry : fs::directory_iterator(dir_))
    EXPECT_EQ(entry.path().filename().string().find(".wav."), std::string::npos) << "a temporary file left: " << entry.path();
}

// A receive writes the format its name says, and says what that format cannot keep; a name
// in no format it writes is refused before anything moves.
TEST_F(MistakesTest, AReceiveWritesTheFormatItsNameSays) {
  const auto receive = [&](const std::string& out, const std::string& bank) {
    return Fz1Bank("receive " + File(out) + " --voice 1", bank);
  };
  RunRows({
      {"FLAC", receive("out.flac", "b1"), 0, {"received FZ-1 voice 1", "out.flac: loop 1", "FLAC keeps no loops"},
       [&] { EXPECT_EQ(Read(dir_ / "out.flac").substr(0, 4), "fLaC"); }},
      {"AIFF, in capitals", receive("OUT.AIFF", "b2") + " && " + Fz1Line("info " + File("OUT.AIFF")), 0,
       {"(AIFF)", "loop 1   18000 to 18900", "marks    sustain loop 1, release none"}, {}, {"left out"}},
      {"a name in no format", receive("out.mp3", "b3"), 2,
       {"cannot write " + File("out.mp3") + ": .mp3 is no format", "WAV (.wav), AIFF (.aif, .aiff), FLAC (.flac)"},
       [&] {
         EXPECT_FALSE(fs::exists(dir_ / "out.mp3"));
         EXPECT_FALSE(fs::exists(dir_ / "b3")) << "nothing reached the FZ-1";
       },
       {"Receiving"}},
      {"a tone", Fz1Line("tone " + File("tone.ogg")), 2, {".ogg is no format"}},
  });
  EXPECT_EQ(Read(dir_ / "OUT.AIFF").substr(0, 4), "FORM");
}

// Words where another belongs: a command mistyped, a voice number given as the file, a
// folder that is not there, a disk image given to a send; and "-" for info's standard input.
TEST_F(MistakesTest, WordsOutOfPlaceAreNamedAsTheyWereTyped) {
  WriteWav(dir_ / "tone.wav", {});
  ASSERT_EQ(RunLine(Fz1Line("disk format " + File("my.img"))).status, 0);
  std::ofstream(dir_ / "image.bin", std::ios::binary) << std::string(1'310'720, '\0');
  const auto nothingSent = [&](const char* bank) {
    return [this, bank] { EXPECT_FALSE(fs::exists(dir_ / bank)) << "nothing reached the FZ-1"; };
  };
  RunRows({
      {"a command mistyped", Fz1Line("sned " + File("tone.wav") + " --voice 1"), 2,
       {"fz1: unknown command 'sned' (did you mean 'send'?)"}},
      {"a command begun", Fz1Line("rec " + File("x.wav")), 2, {"(did you mean 'receive'?)"}},
      {"a disk command mistyped", Fz1Line("disk lsit " + File("my.img")), 2, {"unknown command 'disk lsit' (did you mean 'disk list'?)"}},
      {"no command near it", Fz1Line("frobnicate"), 2, {"unknown command 'frobnicate'; the commands are receive, send,"},
       {}, {"did you mean"}},
      {"a voice number for the file", Fz1Bank("receive 3 " + File("out.wav"), "b1"), 2,
       {"receive: 3 is no file but a voice number", "fz1 receive " + File("out.wav") + " --voice 3"},
       [&] {
         EXPECT_FALSE(fs::exists(dir_ / "out.wav"));
         nothingSent("b1")();
       },
       {"not expected"}},
      {"a voice number alone", Fz1Bank("receive 12", "b2"), 2, {"give it as --voice 12 (fz1 receive OUT.wav --voice 12)"},
       nothingSent("b2")},
      {"a voice number after the file and a flag", Fz1Bank("send " + File("tone.wav") + " --resample 7", "b3"), 2,
       {"send: 7 is no file but a voice number", "fz1 send " + File("tone.wav") + " --voice 7"}, nothingSent("b3")},
      {"a folder that is not there", Fz1Bank("restore " + File("nothere"), "b4"), 2,
       {"cannot restore from " + File("nothere") + ": no such folder, disk image or full dump"}, nothingSent("b4"),
       {"bank.tsv"}},
      {"a disk image to send", Fz1Bank("send " + File("my.img") + " --voice 1", "b5"), 2,
       {"cannot send " + File("my.img") + ": it is an FZ-1 disk image", "fz1 restore " + File("my.img"),
        "fz1 disk get " + File("my.img")},
       nothingSent("b5"), {"Format not recognised"}},
      {"an image named otherwise", Fz1Bank("send " + File("image.bin") + " --voice 1", "b6"), 2,
       {"it is an FZ-1 disk image"}, nothingSent("b6")},
      {"info of standard input", Fz1Bank("receive - --voice 2", "b7") + " 2>/dev/null | " + Fz1Line("info -"), 0,
       {"standard input\n", "name     SAW C3", "loop 2   8280 to 9660", "names the voice \"SAW C3\""}},
      {"info of an empty standard input", Fz1Line("info - </dev/null"), 2, {"cannot read standard input: it is empty"}},
  });
}

// --port takes devices and FIFOs; a regular file, a directory or a missing path is refused
// before anything is opened, and the file is left as it was.
TEST_F(MistakesTest, APortMustBeADevice) {
  if (!MakeDevices(dir_)) GTEST_SKIP() << "cannot make device nodes here (not root)";
  std::ofstream(dir_ / "regular") << "mine";
  fs::create_directory(dir_ / "adir");
  ASSERT_EQ(::mkfifo((dir_ / "fifo").c_str(), 0644), 0);
  const auto receive = [&](const std::string& port) {
    return Fz1Line("receive " + File("out.wav") + " --voice 1 --port " + port + " --driver " + File("libFZ1.so"));
  };
  const std::string notADevice = "not a MIDI device";
  RunRows({
      {"a regular file", receive(File("regular")), 2, {"it is a regular file", notADevice},
       [&] { EXPECT_EQ(Read(dir_ / "regular"), "mine"); }},
      {"a directory", receive(File("adir")), 2, {"it is a directory", notADevice}},
      {"a missing path", receive(File("midi9")), 2, {"no such device"}},
      {"a character device is opened", receive(File("null")), 1, {"Timeout Waiting For Sysex."}, {}, {notADevice}},
      {"a FIFO is opened", receive(File("fifo")), 1, {"failed"}, {}, {notADevice}},
      {"the emulator on a regular file", Fz1Line("emulator --port " + File("regular")), 1, {"it is a regular file"},
       [&] { EXPECT_EQ(Read(dir_ / "regular"), "mine"); }},
  });
  EXPECT_FALSE(fs::exists(dir_ / "out.wav"));
}

// One rule for the user's folders, the settings' and the bank's alike: HOME counts when it
// is an absolute path, else the passwd entry's home; XDG_*_HOME only when absolute; a
// backslash in a folder's name is kept, so that the settings are where --version says.
TEST_F(MistakesTest, TheUsersFoldersFollowOneRule) {
  const fs::path prefix = dir_ / "prefix";
  fs::create_directories(prefix / "bin");
  fs::create_directories(prefix / "lib" / "fz1");
  fs::copy_file(kBin / "fz1", prefix / "bin" / "fz1");
  fs::copy_file(kBin / "libFZ1.so", prefix / "lib" / "fz1" / "libFZ1.so");
  const std::string installed = (prefix / "bin" / "fz1").string();
  const passwd* user = ::getpwuid(::getuid());
  ASSERT_NE(user, nullptr);
  const std::string home = user->pw_dir;
  const std::string here = "cd " + dir_.string() + " && env -u XDG_CONFIG_HOME -u XDG_DATA_HOME ";
  const std::string settings = "settings file: " + home + "/.config/fz1/QZ.INI\n";
  const std::string bank = "bank in " + home + "/.local/share/fz1/bank)";
  const std::string slashed = dir_.string() + "/cfg\\x";
  fs::create_directories(fs::path(slashed) / "fz1");
  std::ofstream(fs::path(slashed) / "fz1" / "QZ.INI") << "[Wavoria]\nFZ1_LongTimeOut=20\n";  // a short drain
  std::ofstream(dir_ / "a-file") << "no folder";
  const std::string notSaved = "fz1: warning: the settings are not saved: cannot write " + dir_.string() + "/a-file/fz1/QZ.INI: ";
  // A home that does not exist (HOME=/nonexistent, as system users have it): the bank is kept
  // in memory and the settings are not saved, and nothing is made there.
  const fs::path noHome = dir_ / "no-home";
  const std::string homeless = here + "HOME=" + noHome.string() + " " + installed + " ";
  WriteWav(dir_ / "tone.wav", {});
  const std::string inMemory = "the home folder " + noHome.string() + " does not exist, so the bank is kept in memory";
  RunRows({
      {"a HOME that does not exist: a send", homeless + "send " + File("tone.wav") + " --voice 3", 0,
       {"fz1: virtual FZ-1: " + inMemory, "the settings are not saved", "sent "},
       [&] { EXPECT_FALSE(fs::exists(noHome)) << "nothing is made where the user has no home"; }},
      {"a HOME that does not exist: the ports", homeless + "ports", 0, {inMemory}},
      // A bank that cannot be kept: the one asked for is refused before anything moves (a voice
      // sent would be said sent and lost); the default one is kept in memory, said once.
      {"--bank under a file: a send", installed + " send " + File("tone.wav") + " --voice 3 --bank " + File("a-file") + "/bank",
       2, {"fz1: --bank " + File("a-file") + "/bank: cannot create bank directory"}, {}, {"sent ", "Sending"}},
      {"--bank a file: the emulator", kBin.string() + "/fz1-emulator --pty --bank " + File("a-file"), 2,
       {"fz1-emulator: cannot create bank directory"}, {}, {"/dev/pts"}},
      {"XDG_DATA_HOME a file: a send", "XDG_DATA_HOME=" + File("a-file") + " " + installed + " send " + File("tone.wav") +
           " --voice 3 2>&1 | grep -c 'cannot create bank directory " + File("a-file") + "/fz1/bank: Not a directory, so the bank is kept in memory'",
       0, {"1\n"}},
      {"XDG_CONFIG_HOME a file: said once", "XDG_CONFIG_HOME=" + File("a-file") + " " + installed + " receive " +
           File("r7.wav") + " --voice 7 --bank " + File("b7") + " 2>&1 | grep -c 'settings are not saved'",
       0, {"1\n"}, [&] { EXPECT_EQ(Read(dir_ / "a-file"), "no folder"); }},
      {"XDG_CONFIG_HOME a file: what is said", "XDG_CONFIG_HOME=" + File("a-file") + " " + installed + " receive " +
           File("r8.wav") + " --voice 7 --bank " + File("b8"),
       1, {notSaved}},
      {"no HOME: the settings", here + "-u HOME " + installed + " --version", 0, {settings}},
      {"a relative HOME: the settings", here + "HOME=rel " + installed + " --version", 0, {settings}},
      {"no HOME: the bank", here + "-u HOME " + installed + " ports", 0, {bank}},
      {"a relative HOME: the bank", here + "HOME=rel XDG_DATA_HOME=data " + installed + " ports", 0, {bank}},
      {"a backslash in XDG_CONFIG_HOME", "XDG_CONFIG_HOME='" + slashed + "' " + installed + " receive " + File("r.wav") +
           " --voice 1 --bank " + File("b1") + " && XDG_CONFIG_HOME='" + slashed + "' " + installed + " --version",
       0, {"settings file: " + slashed + "/fz1/QZ.INI\n"},
       [&] {
         EXPECT_NE(Read(fs::path(slashed) / "fz1" / "QZ.INI").find("ChannelSelected=0"), std::string::npos)
             << "the driver wrote its settings there";
         EXPECT_FALSE(fs::exists(dir_ / "cfg")) << "no folder cfg/x/fz1";
       }},
  });
}

// A reader of the output that goes before the end (`| head`) ends no transfer: the printing
// stops, the work is done and the exit status is the work's.
TEST_F(MistakesTest, AReaderThatGoesEndsNoTransfer) {
  // A driver whose drain at the end of each receive is 0.2 s, so that a backup is quick.
  fs::create_directory(dir_ / "fast");
  fs::copy_file(kBin / "libFZ1.so", dir_ / "fast" / "libFZ1.so");
  std::ofstream(dir_ / "fast" / "QZ.INI") << "[Wavoria]\r\nFZ1_LongTimeOut=20\r\n";
  const auto statusOf = [&](const std::string& args, const std::string& redirect, const std::string& name) {
    return "(" + Fz1Line(args + " --bank " + File("b-" + name) + " --driver " + File("fast/libFZ1.so")) + " " + redirect +
           "; echo $? >" + File(name) + ") | head -2 >/dev/null; cat " + File(name);
  };
  RunRows({
      {"a receive's trace into head", statusOf("receive " + File("r.wav") + " --voice 1 --trace", "2>&1 >/dev/null", "st1"), 0,
       {}, [&] {
         EXPECT_EQ(Read(dir_ / "st1"), "0\n");
         EXPECT_TRUE(IsWav(Read(dir_ / "r.wav")));
       }},
      {"a backup into head", statusOf("backup " + File("saved") + " --voices 1-8", "2>&1", "st2"), 0, {},
       [&] {
         EXPECT_EQ(Read(dir_ / "st2"), "0\n");
         EXPECT_NE(Read(dir_ / "saved" / "bank.tsv").find("\n8\t"), std::string::npos) << Read(dir_ / "saved" / "bank.tsv");
       }},
  });
}

// The RIFF file without its chunks of that id, as an editor that drops them saves it.
std::string WithoutChunk(const std::string& riff, const char* id) {
  std::string out = riff.substr(0, 12);
  for (std::size_t at = 12; at + 8 <= riff.size();) {
    std::uint32_t size = 0;
    std::memcpy(&size, riff.data() + at + 4, 4);
    const std::size_t next = std::min(riff.size(), at + 8 + size + (size & 1));
    if (riff.compare(at, 4, id) != 0) out += riff.substr(at, next - at);
    at = next;
  }
  const std::uint32_t size = static_cast<std::uint32_t>(out.size() - 8);
  std::memcpy(out.data() + 4, &size, 4);
  return out;
}

// A backup's folder is the backup's own: what it writes there is a regular file made there
// under a name of its own and renamed over the entry, whatever the entry was; what it reads
// there is taken only as a regular file and never waited on. (Each run is cut off after 20 s,
// so that a run that would hang fails instead.)
TEST_F(MistakesTest, ABackupFolderIsWrittenAndReadAsTheBackupsOwn) {
  std::ofstream(dir_ / "victim.txt") << "mine";
  std::ofstream(dir_ / "victim2.txt") << "mine too";
  const fs::path links = dir_ / "links";
  fs::create_directory(links);
  fs::create_symlink("/dev/null", links / "02 SAW C3.wav");
  fs::create_symlink("../victim.txt", links / "01 SINE 440.wav");
  fs::create_symlink("../victim2.txt", links / "bank.tsv.tmp");
  for (const char* name : {"fifo", "zero", "sparse", "folder", "fifo-entry"}) fs::create_directory(dir_ / name);
  ASSERT_EQ(::mkfifo((dir_ / "fifo" / "bank.tsv").c_str(), 0644), 0);
  fs::create_symlink("/dev/zero", dir_ / "zero" / "bank.tsv");
  { std::ofstream(dir_ / "sparse" / "bank.tsv"); }
  fs::resize_file(dir_ / "sparse" / "bank.tsv", 3ull << 30);
  fs::create_directory(dir_ / "folder" / "bank.tsv");
  ASSERT_EQ(RunLine(Fz1Bank("backup " + File("fifo-entry") + " --voices 1", "b0")).status, 0);
  fs::remove(dir_ / "fifo-entry" / "01 SINE 440.wav");
  ASSERT_EQ(::mkfifo((dir_ / "fifo-entry" / "01 SINE 440.wav").c_str(), 0644), 0);
  ASSERT_EQ(::mkfifo((dir_ / "fifo.wav").c_str(), 0644), 0);
  const auto cut = [](const std::string& line) { return "timeout 20 " + line; };
  RunRows({
      {"symlinks in the folder", cut(Fz1Bank("backup " + links.string() + " --voices 1-2", "b1")), 0, {"2 received"},
       [&] {
         EXPECT_EQ(Read(dir_ / "victim.txt"), "mine");
         EXPECT_EQ(Read(dir_ / "victim2.txt"), "mine too");
         for (const char* name : {"01 SINE 440.wav", "02 SAW C3.wav", "bank.tsv"})
           EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(links / name))) << name << " is a file of its own";
         EXPECT_TRUE(IsWav(Read(links / "02 SAW C3.wav")));
       }},
      {"bank.tsv a FIFO", cut(Fz1Bank("backup " + File("fifo") + " --voices 1", "b2")), 2, {"bank.tsv: it is a FIFO"}},
      {"bank.tsv a link to /dev/zero", cut(Fz1Bank("restore " + File("zero"), "b3")), 2,
       {"bank.tsv: it is a character device"}},
      {"bank.tsv of 3 GB", cut(Fz1Bank("restore " + File("sparse"), "b4")), 2, {"longer than any table of 64 voices"},
       [&] { EXPECT_EQ(fs::file_size(dir_ / "sparse" / "bank.tsv"), 3ull << 30); }},
      {"bank.tsv a folder", cut(Fz1Bank("restore " + File("folder"), "b5")), 2, {"bank.tsv: it is a directory"},
       {}, {"empty"}},
      {"a voice's file a FIFO", cut(Fz1Bank("restore " + File("fifo-entry"), "b6")), 1,
       {"voice 1 failed", "01 SINE 440.wav: it is a FIFO, not a sound file"}},
      {"a FIFO to look at", cut(Fz1Line("info " + File("fifo.wav"))), 2, {"it is a FIFO"}},
  });
  EXPECT_TRUE(fs::is_fifo(dir_ / "fifo" / "bank.tsv"));
}

// A later backup of a voice that fails keeps the earlier one (its row and its file), with the
// failure noted beside it; a restore then sends the earlier one.
TEST_F(MistakesTest, ALaterFailedBackupKeepsTheEarlierVoice) {
  const std::string saved = File("saved");
  const Outcome again = RunLine(Fz1Bank("backup " + saved + " --voices 1", "bank") + " >/dev/null && " +
                                Fz1Bank("backup " + saved + " --voices 1 --fault silence@1", "bank"));
  EXPECT_EQ(again.status, 1) << again.out;
  EXPECT_NE(again.out.find("the earlier backup's 01 SINE 440.wav is kept"), std::string::npos) << again.out;
  const std::string table = Read(dir_ / "saved" / "bank.tsv");
  EXPECT_NE(table.find("\n1\t01 SINE 440.wav\tSINE 440\t"), std::string::npos) << table;
  EXPECT_NE(table.find("\tok\tA later backup failed: "), std::string::npos) << table;
  const Outcome restored = RunLine(Fz1Bank("restore " + saved, "other"));
  EXPECT_EQ(restored.status, 0) << restored.out;
  EXPECT_NE(restored.out.find("1 sent"), std::string::npos) << restored.out;
}

// What a file lost or names wrongly: a sampler chunk an editor dropped (the table's loops and
// note are sent, and said), marks on a loop the file lacks (refused by a send, dropped with a
// warning by info and restore), a comment longer than libsndfile keeps, loops beyond eight,
// and a file whose length the table does not know.
TEST_F(MistakesTest, WhatAFileLostOrNamesWronglyIsSaid) {
  const fs::path saved = dir_ / "saved";
  ASSERT_EQ(RunLine(Fz1Bank("backup " + saved.string() + " --voices 2", "bank")).status, 0);
  const std::string lost = WithoutChunk(Read(saved / "02 SAW C3.wav"), "smpl");
  std::ofstream(saved / "02 SAW C3.wav", std::ios::binary) << lost;
  const fs::path marked = dir_ / "marked";
  fs::create_directory(marked);
  WriteWav(marked / "a.wav", {.loops = {{10, 50}}, .comment = "fz1: sustain=5 release=0"});
  std::ofstream(marked / "bank.tsv") << "voice\tfile\tname\trate\tframes\tnote\tloops\tsustain\trelease\tstate\tsummary\tdetail\n"
                                        "7\ta.wav\tA\t36000\t18000\t60\t1:10-50\t1\t0\tok\t\t\n";
  WriteWav(dir_ / "one-loop.wav", {.loops = {{10, 50}}, .comment = "fz1: sustain=5 release=0"});
  WriteWav(dir_ / "gap.wav", {.loops = {{10, 50}, {60, 90}}, .comment = "fz1: sustain=1 release=1 loops=3,5"});
  WriteWav(dir_ / "long-comment.wav",
           {.loops = {{10, 50}, {60, 90}}, .comment = "fz1: sustain=2 release=1\n" + std::string(3000, 'x')});
  std::vector<std::pair<std::uint32_t, std::uint32_t>> ten;
  for (std::uint32_t i = 0; i < 10; ++i) ten.push_back({i * 10, i * 10 + 5});
  WriteWav(dir_ / "ten-loops.wav", {.loops = ten});
  RunRows({
      {"the sampler chunk lost", Fz1Bank("restore " + saved.string() + " --verify", "b1") + " && " +
                                     Fz1Bank("receive " + File("back.wav") + " --voice 2", "b1") + " && " +
                                     Fz1Line("info " + File("back.wav")),
       0, {"lacks its loops and its unity note (48); those of bank.tsv are sent", "verified", "note     48",
           "loop 1   4140 to 5520", "loop 2   8280 to 9660", "sustain loop 1, release loop 2"}},
      {"a mark beyond the loops: send", Fz1Bank("send " + File("one-loop.wav") + " --voice 9", "b2"), 2,
       {"sustain=5 names loop 5, which the file does not have (it has 1 loop)"}, {}, {"Sending"}},
      {"a mark on a loop in no use: send", Fz1Bank("send " + File("gap.wav") + " --voice 9", "b2"), 2,
       {"sustain=1 names loop 1, which the file holds in no use (it has 2 loops)"}},
      {"a mark beyond the loops: info", Fz1Line("info " + File("one-loop.wav")), 0,
       {"sustain=5 names loop 5", "the marks are ignored"}, {}, {"marks    sustain loop 5"}},
      {"a mark beyond the loops: restore", Fz1Bank("restore " + marked.string(), "b3") + " && " +
                                               Fz1Bank("receive " + File("back7.wav") + " --voice 7", "b3") + " && " +
                                               Fz1Line("info " + File("back7.wav")),
       0, {"sustain=5 names loop 5", "the marks are left out", "holds 100 frames, bank.tsv says 18000",
           "sustain loop 1, release none"}},
      {"a comment longer than libsndfile keeps", Fz1Line("info " + File("long-comment.wav")), 0,
       {"marks    sustain loop 2, release loop 1 (from its comment)"}},
      {"ten loops", Fz1Bank("send " + File("ten-loops.wav") + " --voice 9", "b4"), 0,
       {"2 of its loops are left out: an FZ-1 voice has 8 loops"}},
  });
}

// The smaller mistakes: names from the instrument printed escaped, lists and missing
// choices named as they are, one name for the emulator's MIDI channel.
TEST_F(MistakesTest, SmallerMistakesAreNamedAsTheyAre) {
  const fs::path escaped = dir_ / "escaped";
  fs::create_directory(escaped);
  WriteWav(escaped / "e.wav", {});
  std::ofstream(escaped / "bank.tsv") << "voice\tfile\tname\trate\tframes\tnote\tloops\tsustain\trelease\tstate\tsummary\tdetail\n"
                                         "5\te.wav\tA\\x1B[2JB\\x0A\\t\t36000\t100\t60\t\t0\t0\tok\t\t\n";
  // A stereo file, so that a send asks for a channel.
  WriteWav(dir_ / "stereo.wav", {.channels = 2});
  WriteWav(dir_ / "accents.wav", {.title = "\xC9t\xE9"});
  const std::string tone = File("stereo.wav");
  RunRows({
      {"a name with ESC, a line break and a tab", Fz1Bank("restore " + escaped.string(), "b1") + " && " +
                                                      Fz1Bank("receive " + File("r5.wav") + " --voice 5", "b1"),
       0, {"voice 5 \"A\\x1B[2JB\\x0A\\t\"", "received FZ-1 voice 5 \"A\\x1B[2JB\\x0A\\t\""}, {}, {"\x1B"}},
      {"a name a restore keeps", Fz1Line("info " + File("accents.wav")), 0,
       {"names the voice \"?t?\"", "a restore from its backup keeps \"\\xC9t\\xE9\""}},
      {"--voices 1--2", Fz1Bank("backup " + File("o1") + " --voices 1--2", "b2"), 2, {"\"1--2\" is not a voice number"},
       {}, {"no voice -2"}},
      {"--voices with a space", Fz1Bank("backup " + File("o2") + " --voices ' 4'", "b2"), 2, {"is not a voice number"}},
      {"--voices with a space after a comma", Fz1Bank("backup " + File("o3") + " --voices '1, 2'", "b2"), 2,
       {"\" 2\" is not a voice number"}},
      {"only the channel missing", Fz1Bank("send " + tone + " --voice 3", "b3"), 2, {"send: give --channel left|right|sum ("},
       {}, {"--voice N"}},
      {"both missing", Fz1Bank("send " + tone, "b3"), 2, {"send: give --voice N and --channel left|right|sum ("}},
      {"fz1-emulator --midi-channel", (kBin / "fz1-emulator").string() + " --pty --midi-channel 17", 2,
       {"--midi-channel", "17"}, {}, {"not expected"}},
  });
}

void WriteBytes(const fs::path& path, const by_hand::Bytes& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}
std::size_t EntriesIn(const fs::path& dir, const std::string& start) {
  std::size_t n = 0;
  for (const auto& e : fs::directory_iterator(dir)) n += e.path().filename().string().rfind(start, 0) == 0 ? 1 : 0;
  return n;
}
// A disk with one voice file of `v`, in sectors 3 to 3 + its sectors.
by_hand::Bytes DiskOf(const by_hand::Voice& v, const std::string& entryName) {
  by_hand::Bytes image = by_hand::Formatted("DISK");
  const by_hand::Bytes file = by_hand::VoiceFile(v, false);
  const auto sectors = static_cast<std::uint16_t>(file.size() / by_hand::kSector);
  by_hand::Add(image, 0, {.name = entryName, .runs = {{3, static_cast<std::uint16_t>(3 + sectors)}},
                          .waveSectors = static_cast<std::uint16_t>(sectors - 1), .data = file});
  return image;
}

// The FZ-1's files as a hostile or careless user hands them over: FIFOs, devices, sparse
// files far past any the instrument writes, a full dump of one byte, a run to sector 65535.
// Each is refused at once (every run is cut off after 20 s, so that one that would wait
// fails instead), and no image's lock is left held.
TEST_F(MistakesTest, Fz1FilesAreReadWithinTheirBoundsAndNeverWaitedOn) {
  WriteWav(dir_ / "a.wav", {});
  ASSERT_EQ(RunLine(Fz1Line("disk format " + File("x.img"))).status, 0);
  for (const char* fifo : {"f.img", "f.fzv", "f.fzf"}) ASSERT_EQ(::mkfifo((dir_ / fifo).c_str(), 0644), 0);
  fs::create_symlink("/dev/zero", dir_ / "z.fzv");
  for (auto [name, size] : {std::pair{"big.fzf", 16ull << 20}, std::pair{"big.fzv", 3ull << 30}, std::pair{"big.img", 3ull << 30}}) {
    std::ofstream(dir_ / name).close();
    fs::resize_file(dir_ / name, size);
  }
  WriteBytes(dir_ / "one.fzf", {1});
  by_hand::Bytes farRun = DiskOf({}, "FAR");
  by_hand::Put16(farRun, 3 * by_hand::kSector + 4, 200);  // a second run, 200 to 65535
  by_hand::Put16(farRun, 3 * by_hand::kSector + 6, 65535);
  WriteBytes(dir_ / "far.img", farRun);
  const auto cut = [](const std::string& args) { return "timeout 20 " + Fz1Line(args); };
  const std::string fifo = "it is a FIFO";
  std::vector<Row> rows;
  for (const char* command : {"disk list f.img", "disk get f.img", "disk extract f.img out", "disk put f.img a.wav",
                                     "disk delete f.img 1", "disk label f.img X", "disk repair f.img", "disk list f.fzv",
                                     "disk list f.fzf", "disk extract f.fzf out"}) {
    std::istringstream words(command);
    std::string line, word;
    while (words >> word) line += (line.empty() ? "" : " ") + (word.find('.') != std::string::npos || word == "out" ? File(word) : word);
    rows.push_back({command, cut(line), 2, {fifo}});
  }
  rows.push_back({"format --force of a FIFO", cut("disk format " + File("f.img") + " --force"), 2, {fifo},
                  [&] { EXPECT_TRUE(fs::is_fifo(dir_ / "f.img")); }});
  rows.push_back({"build --force onto a FIFO", cut("disk build " + File("f.img") + " " + File("nobackup") + " --force"), 2,
                  {"holds no bank.tsv"}});
  rows.push_back({"a FIFO put on an image, then a second put", cut("disk put " + File("x.img") + " " + File("f.fzv")) +
                      "; " + cut("disk put " + File("x.img") + " " + File("a.wav")),
                  0, {fifo, "x.img is as it was", "put " + File("a.wav") + " as file 1"}});
  rows.push_back({"a link to /dev/zero", cut("disk list " + File("z.fzv")), 2, {"it is a character device"}});
  rows.push_back({"a link to /dev/zero put", cut("disk put " + File("x.img") + " " + File("z.fzv")), 2, {"it is a character device"}});
  rows.push_back({"a 16 MB full dump", cut("disk list " + File("big.fzf")), 2,
                  {"16777216 bytes long, longer than any FZ-1 full dump (2121728 bytes)"}});
  rows.push_back({"a 16 MB full dump restored", "timeout 20 " + Fz1Bank("restore " + File("big.fzf"), "b1"), 2,
                  {"longer than any FZ-1 full dump"}});
  rows.push_back({"a 3 GB voice file", cut("disk put " + File("x.img") + " " + File("big.fzv")), 2,
                  {"3221225472 bytes long, longer than any FZ-1 file"}});
  rows.push_back({"a 3 GB image", cut("disk list " + File("big.img")), 2,
                  {"3221225472 bytes long, longer than an FZ-1 disk image (1310720 bytes)"}});
  rows.push_back({"a full dump of one byte 0x01", cut("disk list " + File("one.fzf")), 2,
                  {"it is 1 byte long, shorter than one 1024-byte sector"}, {}, {"first byte is 0"}});
  rows.push_back({"a run to sector 65535", cut("disk list " + File("far.img")), 2,
                  {"run 2 (sectors 200 to 65535) lies outside the disk's sectors 2 to 1279"}, {}, {"loops"}});
  RunRows(rows);
  EXPECT_EQ(EntriesIn(dir_, "out"), 0u) << "no folder made for what could not be read";
}

// One rule for a damaged voice, whoever reads it: a loop that does not make sense is dropped
// with a warning, a rate code the FZ-1 lacks refuses the voice, named; an image lists them as
// a file does, extract takes the good voices and names the bad one, and bank.tsv never calls
// it ok.
TEST_F(MistakesTest, ADamagedVoiceIsNeverTakenForAGoodOne) {
  const by_hand::Voice looped{.name = "LOOPED", .waveEnd = 1000, .rangeEnd = 1000, .sustain = 0, .loops = {{100, 5000}}};
  by_hand::Voice rate9 = looped;
  rate9.name = "RATE9";
  rate9.rateCode = 9;
  WriteBytes(dir_ / "looped.fzv", by_hand::VoiceFile(looped, true));
  WriteBytes(dir_ / "rate9.fzv", by_hand::VoiceFile(rate9, true));
  by_hand::Bytes image = DiskOf(looped, "LOOPED");
  by_hand::Add(image, 1, {.name = "RATE9", .runs = {{10, 13}}, .waveSectors = 2, .data = by_hand::VoiceFile(rate9, false)});
  WriteBytes(dir_ / "damaged.img", image);
  ASSERT_EQ(RunLine(Fz1Line("disk format " + File("p.img"))).status, 0);
  const std::string dropped = "its loop 1 (100 to 5000) does not lie within its range (0 to 1000): dropped";
  const std::string refused = "its rate code 9 is none of the FZ-1's";
  RunRows({
      {"a bad loop put", Fz1Line("disk put " + File("p.img") + " " + File("looped.fzv")) + " && " +
                             Fz1Line("disk list " + File("p.img")),
       0, {dropped, "\"LOOPED\": 18000 Hz, 1000 frames, no loops"}, {}, {"100-5000"}},
      {"a bad rate put", Fz1Line("disk put " + File("p.img") + " " + File("rate9.fzv")), 2, {refused, "1 file not put"}},
      {"a bad rate listed", Fz1Line("disk list " + File("rate9.fzv")), 2, {refused}},
      {"an image of both listed", Fz1Line("disk list " + File("damaged.img")), 1,
       {"warning: " + dropped, "\"RATE9\": cannot be read: " + refused, "holds what cannot be read"}},
      {"an image of both extracted", Fz1Line("disk extract " + File("damaged.img") + " " + File("ex")), 1,
       {"voice 2 \"RATE9\" (file 2 \"RATE9\") is left out: " + refused, "extracted 1 voice", "1 voice could not be read"},
       [&] {
         EXPECT_TRUE(fs::exists(dir_ / "ex" / "01 LOOPED.wav"));
         const std::string table = Read(dir_ / "ex" / "bank.tsv");
         EXPECT_NE(table.find("\n2\t\tRATE9\t"), std::string::npos) << table;
         EXPECT_NE(table.find("\tfailed\tThe voice could not be read.\t"), std::string::npos) << table;
         EXPECT_EQ(table.find("1:100-"), std::string::npos) << "no loop beyond the voice: " << table;
       }},
      {"an image of both got", Fz1Line("disk get " + File("damaged.img") + " --into " + File("got")), 1, {refused},
       [&] { EXPECT_TRUE(fs::exists(dir_ / "got" / "01 LOOPED.wav")); }},
      {"an image of both restored", Fz1Bank("restore " + File("damaged.img"), "b1"), 1, {"1 sent", "1 failed", refused}},
  });
}

// The names disk get writes are made up from the disk: an existing file of such a name is the
// user's and is kept unless --force is given, and a link there is never followed.
TEST_F(MistakesTest, DiskGetWritesOnlyIntoTheFolderAndOverNothingUnasked) {
  WriteBytes(dir_ / "d.img", DiskOf({.name = "TONE"}, "TONE"));
  fs::create_directories(dir_ / "g");
  std::ofstream(dir_ / "secret") << "mine";
  fs::create_symlink("../secret", dir_ / "g" / "01 TONE.wav");
  fs::create_directories(dir_ / "h");
  std::ofstream(dir_ / "h" / "01 TONE.wav") << "an earlier file";
  RunRows({
      {"a link where a file goes", Fz1Line("disk get " + File("d.img") + " --into " + File("g")), 1,
       {"01 TONE.wav exists (--force replaces files); nothing is written"},
       [&] { EXPECT_EQ(Read(dir_ / "secret"), "mine"); }},
      {"an existing file", Fz1Line("disk get " + File("d.img") + " 1 --into " + File("h")), 1, {"01 TONE.wav exists"},
       [&] { EXPECT_EQ(Read(dir_ / "h" / "01 TONE.wav"), "an earlier file"); }},
  });
  const Outcome forced = RunLine(Fz1Line("disk get " + File("d.img") + " --into " + File("g") + " --force"));
  EXPECT_EQ(forced.status, 0) << forced.out;
  EXPECT_EQ(Read(dir_ / "secret"), "mine") << "the link is replaced, not followed";
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir_ / "g" / "01 TONE.wav")));
  EXPECT_TRUE(IsWav(Read(dir_ / "g" / "01 TONE.wav")));
}

// Two writers of one new name at once, many times over: never both succeed, and what the
// name holds is one writer's whole.
TEST_F(MistakesTest, TwoWritersOfANewNameNeverBothSucceed) {
  const std::string backup = File("backup");
  ASSERT_EQ(RunLine(Fz1Bank("backup " + backup + " --voices 1-2", "bank")).status, 0);
  WriteBytes(dir_ / "src.fzv", by_hand::VoiceFile({.name = "SRC"}, true));
  for (int round = 0; round < 8; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const std::string image = File("nb" + std::to_string(round) + ".img"), folder = File("ex" + std::to_string(round));
    auto a = std::async(std::launch::async, RunLine, Fz1Line("disk build " + image + " " + backup));
    auto b = std::async(std::launch::async, RunLine, Fz1Line("disk format " + image + " --label OTHER"));
    auto c = std::async(std::launch::async, RunLine, Fz1Line("disk extract " + File("src.fzv") + " " + folder));
    auto d = std::async(std::launch::async, RunLine, Fz1Line("disk extract " + backup + "/../src.fzv " + folder));
    const Outcome built = a.get(), formatted = b.get(), first = c.get(), second = d.get();
    EXPECT_NE(built.status == 0, formatted.status == 0) << built.out << "\n" << formatted.out;
    const Outcome list = RunLine(Fz1Line("disk list " + image));
    EXPECT_NE(list.out.find(built.status == 0 ? "SINE 440" : "FZ-1 disk \"OTHER\""), std::string::npos) << list.out;
    EXPECT_NE(first.status == 0, second.status == 0) << first.out << "\n" << second.out;
    const Outcome loser = first.status == 0 ? second : first;
    EXPECT_NE(loser.out.find("it is not empty"), std::string::npos) << loser.out;
    EXPECT_EQ(EntriesIn(folder, ""), 2u) << "one voice and bank.tsv";
  }
}

// A restore of an image ended by SIGTERM or SIGHUP leaves nothing in the temporary folder, as
// Ctrl-C does; a disk put killed outright leaves at most its temporary image, which the next
// writer of the image removes.
TEST_F(MistakesTest, KilledWritersLeaveNothingBehind) {
  WriteBytes(dir_ / "r.img", DiskOf({.name = "SLOW", .waveEnd = 20000, .rangeEnd = 20000}, "SLOW"));
  for (int signal : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal);
    const fs::path tmp = dir_ / ("tmp" + std::to_string(signal));
    fs::create_directories(tmp);
    const fs::path log = dir_ / ("restore" + std::to_string(signal) + ".log");
    cli_test::ChildProcess restore({(kBin / "fz1").string(), "restore", File("r.img"), "--baud", "31250", "--bank",
                                    File("b" + std::to_string(signal)), "--driver", File("libFZ1.so")},
                                   {{"TMPDIR", tmp.string()}}, log);
    ASSERT_TRUE(restore.started());
    // Killed once the voices are extracted and the restore has begun: the virtual FZ-1 it
    // sends to has made its bank.
    ASSERT_TRUE(tests::WaitForFile(dir_ / ("b" + std::to_string(signal)), std::chrono::seconds(60))) << Read(log);
    ASSERT_EQ(EntriesIn(tmp, "fz1-restore-"), 1u);
    ::kill(restore.pid(), signal);
    EXPECT_EQ(restore.Wait(), "signal " + std::to_string(signal));
    EXPECT_EQ(EntriesIn(tmp, ""), 0u) << "the extracted voices are gone";
  }

  WriteWav(dir_ / "w.wav", {.frames = 200000});
  ASSERT_EQ(RunLine(Fz1Line("disk format " + File("k.img"))).status, 0);
  for (int kill = 0; kill < 20; ++kill) {
    cli_test::ChildProcess put({(kBin / "fz1").string(), "disk", "put", File("k.img"), File("w.wav")}, {}, dir_ / "put.log");
    ASSERT_TRUE(put.started());
    std::this_thread::sleep_for(std::chrono::milliseconds(kill * 3));  // the moment of the kill, not a wait for a state
    ::kill(put.pid(), SIGKILL);
    put.Wait();
  }
  ASSERT_EQ(RunLine(Fz1Line("disk label " + File("k.img") + " AFTER")).status, 0);
  EXPECT_EQ(EntriesIn(dir_, "k.img"), 1u) << "no temporary image beside k.img";
}

// disk put says a file is put only once the image holding it is written: a write that fails
// (here a limit on the size of the files it may write) puts nothing and says so.
TEST_F(MistakesTest, DiskPutSaysPutOnlyOnceTheImageIsWritten) {
  WriteWav(dir_ / "w1.wav", {});
  ASSERT_EQ(RunLine(Fz1Line("disk format " + File("x.img"))).status, 0);
  const std::string before = Read(dir_ / "x.img");
  RunRows({
      {"a write that fails", "trap '' XFSZ; ulimit -f 1000; " + Fz1Line("disk put " + File("x.img") + " " + File("w1.wav")), 1,
       {"cannot write", "1 file not put; " + File("x.img") + " is as it was"}, [&] { EXPECT_TRUE(Read(dir_ / "x.img") == before); },
       {"put " + File("w1.wav")}},
  });
}

// Names from a disk are escaped wherever fz1 prints them, extract too.
TEST_F(MistakesTest, DiskExtractPrintsNamesEscaped) {
  WriteBytes(dir_ / "n.img", DiskOf({.name = "a\nb \033[31m"}, "a\nb \033[31m"));
  RunRows({
      {"a name with a line break and ESC", Fz1Line("disk extract " + File("n.img") + " " + File("out")), 0,
       {"\"a\\x0Ab \\x1B[31m\""}, {}, {"\033"}},
  });
}

// The peak resident size, in kilobytes, of the program a shell command line runs (the shell
// becomes it), with AddressSanitizer (in a sanitizer build) keeping no freed memory aside, so
// that the figure is what the program holds.
long PeakKilobytes(const std::string& line) {
  const pid_t child = ::fork();
  if (child == 0) {
    ::setenv("ASAN_OPTIONS", "quarantine_size_mb=0", 1);
    ::execl("/bin/sh", "sh", "-c", ("exec " + line + " >/dev/null 2>&1").c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  rusage usage{};
  ::wait4(child, &status, 0, &usage);
  return usage.ru_maxrss;
}

// Reading the largest FZ-1 files fz1 takes costs a few times their size, however their voices
// point: a 16 MB dump is refused unread, and a dump of the largest size whose eight voices each
// cover all of its 2 MB of samples is listed and extracted one voice at a time. Each run is
// measured against fz1 doing nothing (--version).
TEST_F(MistakesTest, HostileDumpsAreReadInBoundedMemory) {
  std::ofstream(dir_ / "big.fzf").close();
  fs::resize_file(dir_ / "big.fzf", 16u << 20);
  by_hand::Dump d;
  d.banks = {{8, "HOSTILE"}};
  for (int v = 0; v < 8; ++v) d.voices.push_back({.name = "ALL", .waveStart = 0, .waveEnd = 1u << 20, .rangeEnd = 1u << 20});
  d.waveSectors = 2048;
  WriteBytes(dir_ / "wide.fzf", by_hand::FullDump(d));
  RunRows({
      {"a 16 MB dump", Fz1Line("disk list " + File("big.fzf")), 2, {"longer than any FZ-1 full dump"}},
      {"overlapping voices listed", Fz1Line("disk list " + File("wide.fzf")), 0, {"8  \"ALL\": 18000 Hz, 1048576 frames"}},
      {"overlapping voices extracted", Fz1Line("disk extract " + File("wide.fzf") + " " + File("wide")), 0, {"extracted 8 voices"}},
  });
  const long idle = PeakKilobytes(Fz1Line("--version"));
  for (const std::string& line : {Fz1Line("disk list " + File("big.fzf")), Fz1Bank("restore " + File("big.fzf"), "b1"),
                                   Fz1Line("disk list " + File("wide.fzf")),
                                   Fz1Line("disk extract " + File("wide.fzf") + " " + File("wide2"))}) {
    SCOPED_TRACE(line);
    EXPECT_LT(PeakKilobytes(line) - idle, 24 * 1024) << "kilobytes more than fz1 doing nothing (the largest dump is 2 MB)";
  }
  EXPECT_TRUE(fs::exists(dir_ / "wide2" / "08 ALL.wav")) << "the extract measured did its work";
}

// Each line on standard error goes out in one write, so that the lines of programs that share
// it never mix within a line ("fz1: fz1: waiting"). Standard error here is a socket that keeps
// each write a packet of its own, shared by three programs run at once (fz1 failing a
// receive, fz1-emulator refusing a fault, fz1 refusing a send): every packet holds whole lines.
TEST_F(MistakesTest, EachLineOnStandardErrorIsOneWrite) {
  int ends[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends), 0);
  ASSERT_EQ(::fcntl(ends[1], F_SETFD, 0), 0);  // the programs' standard error
  auto packets = std::async(std::launch::async, [fd = ends[0]] {
    std::vector<std::string> got;
    std::string buffer(256 * 1024, '\0');
    for (ssize_t n; (n = ::recv(fd, buffer.data(), buffer.size(), 0)) > 0;) got.emplace_back(buffer.data(), n);
    return got;
  });
  WriteWav(dir_ / "brief.wav", {.rate = 2'147'483'647u, .frames = 1000});
  const std::string err = " 2>&" + std::to_string(ends[1]);
  const Outcome ran = RunLine(Fz1Bank("receive " + File("r.wav") + " --voice 1 --fault silence@1", "b1") + err + " & " +
                              (kBin / "fz1-emulator").string() + " --pty --fault bogus" + err + " & " +
                              Fz1Bank("send " + File("brief.wav") + " --voice 2 --resample", "b2") + err + "; wait");
  ::close(ends[1]);
  const std::vector<std::string> got = packets.get();
  ::close(ends[0]);
  std::string all;
  for (const std::string& packet : got) {
    EXPECT_TRUE(packet.ends_with('\n')) << "a write of part of a line: \"" << packet << "\"";
    all += packet;
  }
  for (const char* line : {"fz1: receive failed: Could Not Get FZ-1 Into Remote Save Mode.\n",
                           "  Timeout Waiting For Sysex.\n", "fz1-emulator: bad fault \"bogus\": ", "fz1: cannot resample "})
    EXPECT_NE(all.find(line), std::string::npos) << line << " in\n" << all << ran.out;
}

}  // namespace

namespace {

// The disk commands given a sound file where an image belongs: the sound file is named as
// what it is (no directory read out of its samples), a put given the two the wrong way round
// says which comes first, and a label longer than a disk holds is said to be cut.
TEST_F(MistakesTest, TheDiskCommandsSayWhatTheyWereGivenInItsPlace) {
  WriteWav(dir_ / "a.wav", {});
  ASSERT_EQ(RunLine(Fz1Line("disk format " + File("my.img"))).status, 0);
  RunRows({
      {"a WAV listed as a disk", Fz1Line("disk list " + File("a.wav")), 2,
       {"it is a WAV file, not an FZ-1 disk image"}, {}, {"type ", "what it holds"}},
      {"the image second", Fz1Line("disk put " + File("a.wav") + " " + File("my.img")), 2,
       {"the image comes first (fz1 disk put " + File("my.img") + " " + File("a.wav") + ")"}},
      {"a label cut", Fz1Line("disk label " + File("my.img") + " \"A VERY LONG LABEL\""), 0,
       {"warning: a disk's label holds 12 characters: \"A VERY LONG LABEL\" is cut to \"A VERY LONG \"",
        "labelled \"A VERY LONG\""}},
  });
}

}  // namespace
