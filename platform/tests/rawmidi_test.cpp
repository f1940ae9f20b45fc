#include "platform/backends/rawmidi.h"
#include "platform/backends/serial_line.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>

#include "platform/backends/midi_port.h"
#include "platform/clock.h"
#include "platform/mmsystem.h"
#include "platform/tests/midi_test_support.h"

namespace platform {
namespace {

using testing::Bytes;
using testing::CallbackLog;
using testing::MidiBuffer;

// Builds a SysEx message whose inner bytes count up from the seed, masked to 7 bits so that none
// can be taken for F0 or F7. Message(7, 0) is F0 01 02 03 04 05 F7. The length must be at least 2,
// to hold both end bytes.
Bytes Message(std::size_t length, std::uint8_t seed) {
  Bytes m(length);
  for (std::size_t i = 0; i < length; ++i) m[i] = static_cast<std::uint8_t>((seed + i) & 0x7F);
  m.front() = 0xF0;
  m.back() = 0xF7;
  return m;
}

// A pseudo-terminal pair: the test plays the instrument on the master side; the slave's
// path is registered as a rawmidi device.
class PseudoTerminal {
 public:
  PseudoTerminal() {
    // O_NOCTTY keeps the terminal from becoming the process's controlling terminal, whose hang-up
    // could signal the test.
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    // The slave can be opened only after grantpt and unlockpt. If a step fails the path stays
    // empty, and ok() reports it.
    if (master_ >= 0 && grantpt(master_) == 0 && unlockpt(master_) == 0) {
      // ptsname returns a buffer that later calls may overwrite, so the path is copied at once.
      slavePath_ = ptsname(master_);
    }
  }
  ~PseudoTerminal() { CloseMaster(); }
  bool ok() const { return master_ >= 0 && !slavePath_.empty(); }
  const std::string& slavePath() const { return slavePath_; }
  void CloseMaster() {
    if (master_ >= 0) ::close(master_);
    // Marks the master as closed, so the destructor doesn't close the same number again after a
    // test has hung up; by then it could belong to another file.
    master_ = -1;
  }

  // Reads one SysEx message (F0 to F7) from the master side, or what came before the
  // deadline.
  Bytes ReadMessage(int timeoutMs = 10'000) {
    Bytes got;
    // Ends when the last byte read is F7, so it relies on one message being under way at a time: a
    // second one in the same read would be returned along with the first.
    while (got.empty() || got.back() != 0xF7) {
      pollfd p{master_, POLLIN, 0};
      // The time-out starts afresh with each poll, so it limits the silence between pieces, not
      // the whole message.
      if (::poll(&p, 1, timeoutMs) <= 0) break;
      std::uint8_t buffer[512];
      const ssize_t n = ::read(master_, buffer, sizeof buffer);
      // A closed or failed line also ends the wait, and the caller gets whatever came before.
      if (n <= 0) break;
      got.insert(got.end(), buffer, buffer + n);
    }
    return got;
  }

  bool Write(const Bytes& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
      // A terminal may take only part of the bytes, so the rest is offered again from where it
      // stopped.
      const ssize_t n = ::write(master_, bytes.data() + done, bytes.size() - done);
      if (n <= 0) return false;
      done += static_cast<std::size_t>(n);
    }
    return true;
  }

 private:
  int master_ = -1;
  std::string slavePath_;
};

class RawMidi : public ::testing::Test {
 protected:
  void SetUp() override {
    // The other side is a real thread and a real descriptor, so the waits need time that passes by
    // itself.
    UseRealClock();
    CallbackLog::Clear();
    RemoveAllMidiDevices();
    ASSERT_TRUE(pty.ok());
    ids = RegisterRawMidiDevice(pty.slavePath(), "fz1 pty");
    ASSERT_EQ(midiOutOpen(&out, ids.output, &CallbackLog::Record, 0, CALLBACK_FUNCTION),
              MMSYSERR_NOERROR);
    ASSERT_EQ(midiInOpen(&in, ids.input, &CallbackLog::Record, 0, CALLBACK_FUNCTION),
              MMSYSERR_NOERROR);
  }
  void TearDown() override {
    // The resets hand back buffers still queued, for instance after a test that stopped early, so
    // that the closes can be expected to succeed.
    midiInReset(in);
    midiOutReset(out);
    EXPECT_EQ(midiInClose(in), MMSYSERR_NOERROR);
    EXPECT_EQ(midiOutClose(out), MMSYSERR_NOERROR);
    RemoveAllMidiDevices();
    CallbackLog::Clear();
  }

  // Waits until the header has left the queue, or gives false once ms milliseconds have passed.
  static bool WaitDone(const MidiBuffer& b, std::uint32_t ms) {
    const std::uint32_t deadline = GetTickCount() + ms;
    while (b.flags() & MHDR_INQUEUE) {
      // The 32-bit sum of tick count and wait can wrap round, so the comparison is left to
      // TickPassed instead of a plain "less than".
      if (TickPassed(GetTickCount(), deadline)) return false;
      // May wake for an event that concerns another buffer, which is why the flag is tested again
      // in the loop.
      SleepUntilEvent(deadline);
    }
    return true;
  }

  PseudoTerminal pty;
  MidiDeviceIds ids;
  HMIDIIN in = 0;
  HMIDIOUT out = 0;
};

TEST_F(RawMidi, SysexBothWaysAcrossAPseudoTerminal) {
  constexpr int kExchanges = 20;
  std::vector<Bytes> requests;
  std::vector<Bytes> replies;
  for (int i = 0; i < kExchanges; ++i) {
    // Requests are 7 to 26 bytes long and each has its own seed, so a lost, repeated or swapped
    // message would show in the comparison. Replies are all 136 bytes, the exact size of the reply
    // buffer.
    requests.push_back(Message(7 + i, static_cast<std::uint8_t>(i)));
    replies.push_back(Message(136, static_cast<std::uint8_t>(0x40 + i)));
  }
  // Filled by the instrument thread without a lock; the test reads it only after the join.
  std::vector<Bytes> seen;
  std::thread instrument([&] {
    for (int i = 0; i < kExchanges; ++i) {
      seen.push_back(pty.ReadMessage());
      // If this write fails the thread ends, and the main loop notices through the time-out of its
      // reply.
      if (!pty.Write(replies[i])) return;
    }
  });
  int answered = 0;
  for (int i = 0; i < kExchanges; ++i) {
    MidiBuffer reply(136);
    MidiBuffer request(static_cast<std::uint32_t>(requests[i].size()), requests[i]);
    // The reply buffer is queued and input started before the request goes out, so that the answer
    // can't arrive with no buffer to take it.
    ASSERT_EQ(midiInPrepareHeader(in, reply.header(), 28), MMSYSERR_NOERROR);
    ASSERT_EQ(midiInAddBuffer(in, reply.header(), 28), MMSYSERR_NOERROR);
    ASSERT_EQ(midiInStart(in), MMSYSERR_NOERROR);
    ASSERT_EQ(midiOutPrepareHeader(out, request.header(), 28), MMSYSERR_NOERROR);
    ASSERT_EQ(midiOutLongMsg(out, request.header(), 28), MMSYSERR_NOERROR);
    // Kept in a variable and not asserted, so that after a time-out both headers are still
    // unprepared and the thread is still joined.
    const bool done = WaitDone(reply, 10'000);
    midiInStop(in);
    // Gives back a reply buffer that was never filled; otherwise it would still be queued when it
    // is unprepared below.
    midiInReset(in);
    EXPECT_TRUE(WaitDone(request, 10'000));
    EXPECT_EQ(midiOutUnprepareHeader(out, request.header(), 28), MMSYSERR_NOERROR);
    EXPECT_EQ(midiInUnprepareHeader(in, reply.header(), 28), MMSYSERR_NOERROR);
    if (!done) break;
    EXPECT_EQ(reply.Recorded(), replies[i]) << "exchange " << i;
    ++answered;
  }
  instrument.join();
  EXPECT_EQ(answered, kExchanges);
  // Compares only as many requests as were seen, so a short run shows whether the ones that came
  // were right; the next line checks the number.
  EXPECT_EQ(seen, std::vector<Bytes>(requests.begin(), requests.begin() + seen.size()));
  EXPECT_EQ(seen.size(), static_cast<std::size_t>(kExchanges));
}

// Messages of one kind (one head) that come at a cable's pace, a few bytes every 2 ms, longer
// and shorter than the last of the kind: the reader hands every one over whole.
TEST_F(RawMidi, PacedMessagesComeWholeWhateverTheirLengths) {
  std::vector<Bytes> messages = {Message(136, 1), Message(136, 2), Message(300, 3), Message(7, 4), Message(136, 5)};
  // Gives every message the same first six bytes, so that the head doesn't tell them apart. In the
  // 7-byte one only the closing F7 remains of its own.
  for (Bytes& m : messages) std::copy_n(messages[0].begin(), 6, m.begin());
  std::vector<std::unique_ptr<MidiBuffer>> buffers;
  for (std::size_t i = 0; i < messages.size(); ++i) {
    // Each buffer holds the longest message, 300 bytes. All are queued before the instrument
    // starts and are filled in order, so buffer i has to hold message i.
    buffers.push_back(std::make_unique<MidiBuffer>(300));
    ASSERT_EQ(midiInPrepareHeader(in, buffers.back()->header(), 28), MMSYSERR_NOERROR);
    ASSERT_EQ(midiInAddBuffer(in, buffers.back()->header(), 28), MMSYSERR_NOERROR);
  }
  ASSERT_EQ(midiInStart(in), MMSYSERR_NOERROR);
  std::thread instrument([&] {
    for (const Bytes& m : messages) {
      // Six bytes at a time: 136 bytes go out as 22 full pieces and one of 4, and the 7-byte
      // message as 6 and then 1, its F7 alone.
      for (std::size_t at = 0; at < m.size(); at += 6) {
        pty.Write(Bytes(m.begin() + static_cast<std::ptrdiff_t>(at), m.begin() + static_cast<std::ptrdiff_t>(std::min(at + 6, m.size()))));
        // The cable being modelled, not a wait for the reader: whatever its pauses come to on
        // a busy machine, every message must come whole, and nothing here waits on them.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    }
  });
  for (std::size_t i = 0; i < messages.size(); ++i) {
    ASSERT_TRUE(WaitDone(*buffers[i], 10'000)) << "message " << i;
    EXPECT_EQ(buffers[i]->Recorded(), messages[i]) << "message " << i;
  }
  instrument.join();
  midiInStop(in);
  midiInReset(in);
  for (auto& b : buffers) EXPECT_EQ(midiInUnprepareHeader(in, b->header(), 28), MMSYSERR_NOERROR);
}

// A buffer that a SysEx fills is handed back full at once, its end not awaited: the FZ-1's
// 7-byte acknowledge into a send's 6-byte buffer is the reply after its sixth byte, whenever
// its F7 comes (the seventh byte is not kept).
TEST_F(RawMidi, ABufferThatASysexFillsIsHandedBackWithoutWaitingForItsEnd) {
  const Bytes acknowledge = {0xF0, 0x44, 0x02, 0x00, 0x70, 0x72, 0xF7};
  MidiBuffer reply(6);
  ASSERT_EQ(midiInPrepareHeader(in, reply.header(), 28), MMSYSERR_NOERROR);
  ASSERT_EQ(midiInAddBuffer(in, reply.header(), 28), MMSYSERR_NOERROR);
  ASSERT_EQ(midiInStart(in), MMSYSERR_NOERROR);
  ASSERT_TRUE(pty.Write(Bytes(acknowledge.begin(), acknowledge.end() - 1)));
  EXPECT_TRUE(WaitDone(reply, 10'000)) << "handed back with its six bytes, before the F7";
  EXPECT_EQ(reply.Recorded(), Bytes(acknowledge.begin(), acknowledge.end() - 1));
  EXPECT_EQ(CallbackLog::Of(MIM_LONGDATA).size(), 1u);
  ASSERT_TRUE(pty.Write({0xF7}));
  midiInStop(in);
  midiInReset(in);
  EXPECT_EQ(midiInUnprepareHeader(in, reply.header(), 28), MMSYSERR_NOERROR);
}

// A status byte inside a SysEx ends it (MIM_LONGERROR) as soon as it has come, whatever came
// before: the reader leaves no byte unread in the device while a message is under way, not
// even for a message of a kind whose length and pace it knows (a status byte among the unread
// bytes would wait there as long). Three times a paced message, then the head of another of
// its kind and, 5 ms later on the cable, a status byte: the quickest of the three is handed
// back well within the 40 ms that the rest of the message would have taken.
TEST_F(RawMidi, AStatusByteEndsASysexAsSoonAsItHasCome) {
  const Bytes whole = Message(136, 1);
  auto quickest = std::chrono::steady_clock::duration::max();
  for (int run = 0; run < 3; ++run) {
    MidiBuffer first(136), cut(136);
    for (MidiBuffer* b : {&first, &cut}) {
      ASSERT_EQ(midiInPrepareHeader(in, b->header(), 28), MMSYSERR_NOERROR);
      ASSERT_EQ(midiInAddBuffer(in, b->header(), 28), MMSYSERR_NOERROR);
    }
    ASSERT_EQ(midiInStart(in), MMSYSERR_NOERROR);
    // The cable being modelled, a few bytes at a time at its pace; nothing here waits on the
    // reader.
    for (std::size_t at = 0; at < whole.size(); at += 6) {
      pty.Write(Bytes(whole.begin() + static_cast<std::ptrdiff_t>(at),
                      whole.begin() + static_cast<std::ptrdiff_t>(std::min(at + 6, whole.size()))));
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_TRUE(pty.Write(Bytes(whole.begin(), whole.begin() + 8)));
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const auto sent = std::chrono::steady_clock::now();
    ASSERT_TRUE(pty.Write({0x90}));
    ASSERT_TRUE(WaitDone(cut, 10'000));
    quickest = std::min(quickest, std::chrono::steady_clock::now() - sent);
    EXPECT_EQ(first.Recorded(), whole);
    EXPECT_EQ(cut.Recorded(), Bytes(whole.begin(), whole.begin() + 8));
    midiInStop(in);
    midiInReset(in);
    for (MidiBuffer* b : {&first, &cut}) EXPECT_EQ(midiInUnprepareHeader(in, b->header(), 28), MMSYSERR_NOERROR);
  }
  EXPECT_EQ(CallbackLog::Of(MIM_LONGERROR).size(), 3u);
  EXPECT_LT(quickest, std::chrono::milliseconds(20));
}

TEST_F(RawMidi, AMessageLargerThanTheTerminalBufferGoesOutAsTheOtherSideReads) {
  const Bytes big = Message(60'000, 3);
  MidiBuffer request(static_cast<std::uint32_t>(big.size()), big);
  ASSERT_EQ(midiOutPrepareHeader(out, request.header(), 28), MMSYSERR_NOERROR);
  // Nobody reads the master yet, and the message is meant to exceed what the terminal holds, so
  // this call has to return before the bytes are out. The reader starts only afterwards.
  ASSERT_EQ(midiOutLongMsg(out, request.header(), 28), MMSYSERR_NOERROR);
  Bytes got;
  std::thread reader([&] { got = pty.ReadMessage(); });
  reader.join();
  EXPECT_TRUE(WaitDone(request, 10'000));
  EXPECT_TRUE(got == big) << "the bytes came in order";
  // One message gives one MOM_DONE, in however many pieces it was written.
  EXPECT_EQ(CallbackLog::Of(MOM_DONE).size(), 1u);
}

TEST_F(RawMidi, AHungUpLineLosesOutputButNeverHoldsAHeader) {
  pty.CloseMaster();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  MidiBuffer request(7, Message(7, 0));
  ASSERT_EQ(midiOutPrepareHeader(out, request.header(), 28), MMSYSERR_NOERROR);
  ASSERT_EQ(midiOutLongMsg(out, request.header(), 28), MMSYSERR_NOERROR);
  // The bytes have nowhere to go, but the header must still leave the queue, or a program waiting
  // for it would wait forever.
  EXPECT_TRUE(WaitDone(request, 10'000));
  EXPECT_EQ(midiOutUnprepareHeader(out, request.header(), 28), MMSYSERR_NOERROR);
}

// A pseudo-terminal carries no line: it is made raw and keeps its speed; only a serial line
// is set to MIDI's 31 250 baud.
TEST(RawMidiLine, APseudoTerminalIsMadeRawAndKeepsItsSpeed) {
  PseudoTerminal pty;
  ASSERT_TRUE(pty.ok());
  // Settings belong to the terminal and not to a descriptor, so this second descriptor shows what
  // the backend changes when it opens the same path.
  const int slave = ::open(pty.slavePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(slave, 0);
  termios cooked{};
  ASSERT_EQ(tcgetattr(slave, &cooked), 0);
  // Switches line editing, echo and output processing on first, so that finding them off later
  // proves that the open did it.
  cooked.c_lflag |= ICANON | ECHO;
  cooked.c_oflag |= OPOST;
  cfsetispeed(&cooked, B9600);
  cfsetospeed(&cooked, B9600);
  ASSERT_EQ(tcsetattr(slave, TCSANOW, &cooked), 0);
  EXPECT_EQ(KindOfTerminal(slave), TerminalKind::kPseudoTerminal);

  RemoveAllMidiDevices();
  const MidiDeviceIds ids = RegisterRawMidiDevice(pty.slavePath());
  HMIDIOUT out = 0;
  ASSERT_EQ(midiOutOpen(&out, ids.output, nullptr, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
  termios now{};
  ASSERT_EQ(tcgetattr(slave, &now), 0);
  EXPECT_EQ(cfgetospeed(&now), static_cast<speed_t>(B9600)) << "a pseudo-terminal keeps its speed";
  EXPECT_EQ(now.c_cflag & CBAUD, static_cast<tcflag_t>(B9600));
  EXPECT_EQ(now.c_lflag & (ICANON | ECHO), 0u) << "and is raw";
  EXPECT_EQ(now.c_oflag & OPOST, 0u);
  EXPECT_EQ(midiOutClose(out), MMSYSERR_NOERROR);
  RemoveAllMidiDevices();
  ::close(slave);

  const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  EXPECT_EQ(KindOfTerminal(null), TerminalKind::kNotATerminal);
  std::string why;
  EXPECT_TRUE(SetUpMidiLine(null, &why)) << "a node that is no terminal is left alone";
  ::close(null);
}

TEST(RawMidiLine, ARateWithinOnePercentOf31250CarriesMidi) {
  // One percent of 31,250 is 312.5, so the range is 30,937.5 to 31,562.5; 30,938 and 31,562 are
  // the outermost whole rates inside it.
  const std::pair<std::uint32_t, bool> cases[] = {
      {31'250, true}, {30'938, true}, {31'562, true},  // within 1 %
      {30'900, false}, {31'600, false}, {28'800, false}, {38'400, false}, {0, false},
  };
  for (auto [baud, ok] : cases) EXPECT_EQ(AcceptableMidiRate(baud), ok) << baud;
}

// The last message before a close reaches the other end, however slowly it reads.
TEST(RawMidiClose, OutputIsDrainedBeforeTheNodeCloses) {
  UseRealClock();
  PseudoTerminal pty;
  ASSERT_TRUE(pty.ok());
  auto device = MakeRawMidiDevice(pty.slavePath());
  ASSERT_EQ(device->OpenOutput(), MMSYSERR_NOERROR);
  const Bytes big = Message(200'000, 9);  // far more than the terminal holds
  // Set by the write's completion callback, which refers to this local: the callback has to be
  // finished before the test returns.
  bool sent = false;
  device->Write(big, [&sent] { sent = true; });
  Bytes got;
  std::thread reader([&] {
    // The late start makes CloseOutput begin while most of the message is still unsent, so it has
    // to wait for the reader and can't just close.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    got = pty.ReadMessage();
  });
  device->CloseOutput();
  reader.join();
  EXPECT_TRUE(sent);
  EXPECT_EQ(got.size(), big.size());
  EXPECT_TRUE(got == big) << "the bytes came in order";
}

TEST(RawMidiOpen, MissingAndUnusableNodesAreReportedWithTheirPath) {
  RemoveAllMidiDevices();
  try {
    RegisterRawMidiDevice("/nonexistent/midi9");
    ADD_FAILURE() << "registered a missing node";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "cannot open /nonexistent/midi9: No such file or directory");
  }
  // A directory passes the access check but cannot be opened as a device.
  char dir[] = "/tmp/fz1-rawmidi-XXXXXX";
  // mkdtemp writes the final name into the array, which is why it is a writable array and not a
  // pointer to a literal.
  ASSERT_NE(mkdtemp(dir), nullptr);
  const MidiDeviceIds ids = RegisterRawMidiDevice(dir);
  EXPECT_EQ(ListMidiDevices().at(0).description, std::string("rawmidi ") + dir);
  HMIDIOUT out = 0;
  // Registering the directory succeeded; the failure appears only on opening. The call returns a
  // bare error code, and the reason is kept in the device's LastError.
  EXPECT_EQ(midiOutOpen(&out, ids.output, nullptr, 0, CALLBACK_NULL), MMSYSERR_ERROR);
  EXPECT_EQ(MidiOutputDevice(ids.output)->LastError(),
            std::string("cannot open ") + dir + ": Is a directory");
  RemoveAllMidiDevices();
  rmdir(dir);
}

}  // namespace
}  // namespace platform

namespace platform {
namespace {

// A port that takes no bytes loses the message, and says why: the failure of the transfer
// then names the port's error, not only the instrument's silence.
TEST(RawMidiWrite, ANodeThatRefusesTheBytesSaysWhy) {
  UseRealClock();
  CallbackLog::Clear();
  RemoveAllMidiDevices();
  // On Linux /dev/full opens normally but refuses every write with "No space left on device", so
  // the failure comes in the write and not in the open.
  const MidiDeviceIds ids = RegisterRawMidiDevice("/dev/full");
  HMIDIOUT out = 0;
  ASSERT_EQ(midiOutOpen(&out, ids.output, &CallbackLog::Record, 0, CALLBACK_FUNCTION), MMSYSERR_NOERROR);
  EXPECT_EQ(MidiOutputDevice(ids.output)->LastError(), "") << "nothing went wrong yet";
  MidiBuffer request(7, Message(7, 0));
  ASSERT_EQ(midiOutPrepareHeader(out, request.header(), 28), MMSYSERR_NOERROR);
  ASSERT_EQ(midiOutLongMsg(out, request.header(), 28), MMSYSERR_NOERROR);
  const std::uint32_t deadline = GetTickCount() + 10'000;
  while ((request.flags() & MHDR_DONE) == 0 && !TickPassed(GetTickCount(), deadline)) SleepUntilEvent(deadline);
  EXPECT_TRUE(request.flags() & MHDR_DONE) << "the header is given back";
  // Read as soon as the header is marked done, so the device has to record its error before it
  // gives the header back.
  EXPECT_EQ(MidiOutputDevice(ids.output)->LastError(), "cannot write to /dev/full: No space left on device");
  EXPECT_EQ(midiOutUnprepareHeader(out, request.header(), 28), MMSYSERR_NOERROR);
  EXPECT_EQ(midiOutClose(out), MMSYSERR_NOERROR);
  RemoveAllMidiDevices();
  CallbackLog::Clear();
}

TEST(MidiPortNames, APathGoesToRawmidiAndAnRtmidiNameToTheSequencer) {
  RemoveAllMidiDevices();
  // The inner handler checks the text and throws the exception on, so that EXPECT_THROW can check
  // its type.
  EXPECT_THROW(
      {
        try {
          RegisterMidiPort("/nonexistent/midi9");
        } catch (const std::runtime_error& e) {
          EXPECT_STREQ(e.what(), "cannot open /nonexistent/midi9: No such file or directory");
          throw;
        }
      },
      std::runtime_error);
  // No sequencer port has this name (and a build without rtmidi refuses every name).
  try {
    RegisterMidiPort("rtmidi:no such port 4711");
    ADD_FAILURE() << "registered a port that does not exist";
  } catch (const std::runtime_error& e) {
    // rfind from position 0 asks whether the text starts with this prefix; the reason after it
    // depends on the build and the system.
    EXPECT_EQ(std::string(e.what()).rfind("cannot open rtmidi:no such port 4711: ", 0), 0u)
        << e.what();
  }
  // Neither refused name may leave a half-registered device in the list.
  EXPECT_TRUE(ListMidiDevices().empty());
}

}  // namespace
}  // namespace platform
