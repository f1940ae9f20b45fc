// The host's side of the driver: where the FZ-1 is (a MIDI port, or the built-in virtual
// FZ-1 on a loopback cable), the driver module loaded, and the calls of CALLSAMPDLL a host
// sample editor makes: open with the host's window, the MIDI set-up, receives and sends of
// a slot, and close. fz1 receive and send make one session a run; fz1 gui one for its life.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "emulator/loopback_peer.h"
#include "jobs/driver_module.h"
#include "jobs/job_error.h"
#include "jobs/port_options.h"
#include "platform/backends/device_table.h"

namespace jobs {

// What a receive or a send ended with: the driver's result word and, after a failure, its
// summary and detail texts.
struct TransferResult {
  std::uint16_t result = 0;
  std::string summary;
  std::string detail;
  std::string portError;  // after a failure: why a side of the port did not open, if it did not
};

// What is wrong with the port options before any port is opened (options that cannot go
// together, a fault form that does not parse), or nothing.
std::optional<JobError> PortOptionsProblem(const std::string& command, const PortOptions& ports);

// What a session reports while it lives, for its face to show: each MIDI message in and out
// (when the port options ask for a trace) and a problem of the built-in virtual FZ-1 (a bank
// file it cannot keep, say). Either may be left empty.
struct SessionReports {
  std::function<void(const std::string& line)> traced;
  std::function<void(const std::string& problem)> builtInProblem;
};

// How long the built-in virtual FZ-1 holds its bank: for the session's life (a command), or
// only for each request (fz1 gui, open for long: another program can use the bank between
// requests, and the session starts without waiting for a bank another program holds).
enum class BankHeld { kForTheSession, kForEachRequest };

class DriverSession {
 public:
  // Connects the FZ-1 (its messages traced to `reports` when the options ask) and loads the
  // driver module; throws JobError (failed) with what failed (a port that cannot be opened,
  // a module that cannot be loaded).
  DriverSession(const PortOptions& ports, SessionReports reports, BankHeld held = BankHeld::kForTheSession);
  ~DriverSession();
  DriverSession(const DriverSession&) = delete;
  DriverSession& operator=(const DriverSession&) = delete;

  // Open (command 0) with the host's window, then the MIDI set-up (command 2).
  void Open(std::uint16_t hostWindow);
  // Receive (0x20) into the slot, or send (0x21) the slot with the file name the host
  // passes (the fallback voice name; "" for none).
  TransferResult Receive(int slot);
  TransferResult Send(int slot, const std::string& fileName);
  // Close (command 1); also done by the destructor after Open.
  void Close();
  // The end message of a send awaits no reply: gives the built-in instrument the moment it
  // needs to take it off the cable and store the voice.
  void WaitForBuiltInInstrument();
  // The FZ-1's MIDI devices, as the driver was given them.
  platform::MidiDeviceIds Devices() const { return ids_; }

  // With BankHeld::kForEachRequest, each request holds the built-in instrument's bank (loaded
  // afresh) with HoldBuiltInBank.
  // Holds the built-in instrument's bank until it goes, and then, once the instrument is idle
  // (a voice sent is stored), lets it go again; `waiting` is told when another program holds
  // it. Does nothing for a MIDI port or a session that holds its bank anyway.
  class BankHold {
   public:
    ~BankHold();
    BankHold(const BankHold&) = delete;
    BankHold& operator=(const BankHold&) = delete;

   private:
    friend class DriverSession;
    explicit BankHold(DriverSession* session) : session_(session) {}
    DriverSession* session_;
  };
  // `givenUp` is asked while it waits, and may give the wait up: then nothing is held and
  // `*gaveUp` is set.
  std::unique_ptr<BankHold> HoldBuiltInBank(const std::function<void(const std::string&)>& waiting,
                                            const std::function<bool()>& givenUp = {}, bool* gaveUp = nullptr);

 private:
  class Request;
  TransferResult Transfer(std::uint8_t command, int slot, const std::string* fileName);

  PortOptions ports_;
  std::shared_ptr<emulator::VirtualFz1Peer> builtIn_;
  platform::MidiDeviceIds ids_{};
  std::unique_ptr<DriverModule> driver_;
  std::unique_ptr<Request> request_;
  bool open_ = false;
  bool bankLetGoWhileIdle_ = false;
};

}  // namespace jobs
