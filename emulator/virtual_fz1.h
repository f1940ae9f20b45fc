// The virtual FZ-1: the instrument's side of every exchange with the driver, free of any
// transport and of any clock. Bytes from the driver go in, in any split; the messages the
// instrument answers with come out, each with the delay after which it goes on the cable.
//
// What it does with each message on its own channel (others are ignored):
//
//   message from the driver       instrument's answer
//   remote save request, voice v  acknowledge, then the 15-byte voice announcement; then
//                                 each acknowledge gets the next of the 16 parameter dump
//                                 messages, then the next 32 samples; after the last block
//                                 acknowledges get nothing
//   remote load request, voice v  acknowledge; it now waits for the open request
//   open request (count, voice)   acknowledge, or the error reply when voice > 63 or the
//                                 count x 512 samples do not fit the free memory (the old
//                                 samples of the voice being overwritten count as free);
//                                 after an error reply every data message gets one too
//   data message 1..3 after open  acknowledge when its checksum holds and its payload is
//                                 nibbles, else the error reply; the three make the image
//   later data messages           acknowledge (the error reply when the checksum fails or the
//                                 announced chunks are full); 32 samples each
//   end message                   nothing; after a complete image the voice is stored: the
//                                 image, the voice's other 13 payloads as they were, and its
//                                 samples cut to sampleEnd (zero-filled if fewer came)
//   voice number above 63         the error reply
//   any message it cannot place   the error reply (wrong length, unknown type, data or open
//                                 outside a remote load); acknowledges with nothing to send
//                                 and end messages are never answered
//
// A remote request always starts afresh, whatever was under way.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "emulator/faults.h"
#include "emulator/sysex.h"
#include "emulator/voice.h"

namespace emulator {

namespace bank {
class BankLock;
}

struct Options {
  int channel = 1;                 // the instrument's MIDI channel, 1..16
  int memoryMiB = 1;               // sample memory: 1 (512 Ki samples) or 2 (1 Mi samples)
  std::uint32_t replyDelayMs = 0;  // processing time before each message it sends
  std::vector<Fault> faults;
  std::filesystem::path bankDirectory;  // empty: no bank on disk, factory voices in memory
  // Told about bank files that cannot be read or written, and when another process holds the
  // bank so that this one waits for it; nothing is told when unset.
  std::function<void(const std::string&)> report;
  // The bank is neither taken nor read until TakeBank asks for it (a face open for long that
  // holds it only for each request), so that a bank another program holds is not waited on
  // before anything is asked of it.
  bool bankTakenWhenAsked = false;
};

enum class Mode {
  kIdle,
  kSaving,              // remote save: sending parameters, then samples
  kLoadAwaitingOpen,    // remote load: waiting for the open request
  kLoadRejected,        // remote load: the open request was refused
  kLoadParameters,      // remote load: taking the three image messages
  kLoadData,            // remote load: taking sample data until the end message
};

class VirtualFz1 {
 public:
  // Loads the bank from options.bankDirectory; a missing or empty directory gets the factory
  // bank, written there. The bank stays locked for this process while the object lives (a
  // bank that another process holds is waited for). Throws std::invalid_argument for a
  // channel outside 1..16 or a memory size other than 1 or 2.
  explicit VirtualFz1(Options options = {});

  // Takes bytes from the driver and returns what the instrument sends back, after faults.
  std::vector<Outgoing> Receive(std::span<const std::uint8_t> bytes);

  // The voice at 0-based index v (0..63).
  const Voice& voice(int v) const;
  VoiceImage Image(int v) const { return voice(v).Image(); }
  std::span<const std::int16_t> Samples(int v) const { return voice(v).samples; }

  // The client on the cable has gone: a message it began and never ended is dropped, and so,
  // when it hung up (rather than fell silent), is the transfer it had under way. Returns the
  // bytes of the message dropped.
  std::size_t ForgetClient(bool transferToo);

  // Puts a voice at index v as if it had been sent to the instrument, and writes it to the
  // bank. False, with a reason, when v is out of range or its samples do not fit.
  bool StoreVoice(int v, Voice value, std::string* error = nullptr);

  std::size_t CapacitySamples() const { return capacity_; }
  std::size_t FreeSamples() const;

  Mode mode() const { return mode_; }
  // Messages produced so far (the count the faults go by).
  std::uint64_t OutgoingCount() const { return injector_.count(); }
  // Sample data messages taken with a failed checksum, over the emulator's life.
  std::uint64_t DataChecksumErrors() const { return dataChecksumErrors_; }
  // Bank files that could not be read or written, each with the reason.
  const std::vector<std::string>& BankProblems() const { return bankProblems_; }

  // The bank is held from the construction on. A host that lets other programs use it
  // between its transfers lets it go while the instrument is idle, and takes it again before
  // the next transfer: it is then loaded afresh, as another program may have changed it
  // (`waiting` is told when another program holds it; `givenUp`, asked while it waits, may
  // end the wait: false, and the bank not taken). A voice stored meanwhile holds the bank for
  // its write.
  void LetGoOfBank();
  bool TakeBank(const std::function<void(const std::string&)>& waiting, const std::function<bool()>& givenUp = {});
  bool HoldsBank() const { return bankLock_ != nullptr; }
  const Options& options() const { return options_; }

 private:
  void Handle(const sysex::Message& m, std::vector<Outgoing>& out);
  void Reply(sysex::Message m, std::vector<Outgoing>& out);
  void OnRemoteRequest(const sysex::Message& m, std::vector<Outgoing>& out);
  void OnAcknowledge(std::vector<Outgoing>& out);
  void OnOpenRequest(const sysex::Message& m, std::vector<Outgoing>& out);
  void OnDataMessage(const sysex::Message& m, std::vector<Outgoing>& out);
  void OnEndMessage();
  void CommitLoad();
  void LoadBankOrFactory();
  void Persist(int v);
  void Problem(std::string text);
  std::size_t UsedSamples() const;

  Options options_;
  std::uint8_t channel_;  // 0..15
  std::size_t capacity_;
  std::array<Voice, kVoiceCount> voices_;
  sysex::SysexSplitter splitter_;
  FaultInjector injector_;
  std::uint64_t dataChecksumErrors_ = 0;
  std::vector<std::string> bankProblems_;
  std::shared_ptr<bank::BankLock> bankLock_;

  Mode mode_ = Mode::kIdle;
  // The transfer under way.
  int sessionVoice_ = 0;
  Voice saving_;               // remote save: a copy of the voice taken at the request
  std::size_t nextParameter_ = 0;
  std::size_t nextBlock_ = 0;
  Voice loading_;              // remote load: the voice being built
  std::size_t imageMessages_ = 0;
  std::size_t reservedSamples_ = 0;
  std::vector<std::int16_t> received_;
};

}  // namespace emulator
