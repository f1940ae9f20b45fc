// Fault injection: the ways a real instrument or cable fails, applied to the virtual FZ-1's
// outgoing messages.
//
// A fault is KIND@N, N counting the emulator's outgoing messages from 1 over its whole life
// (a VirtualFz1 object, or one run of fz1-emulator); the messages that faults add are not
// counted:
//
//   silence@N     sends nothing from the N-th message on
//   error@N       the N-th message is the error reply (type 0x73) instead
//   short@N:K     the N-th message cut after K bytes
//   badsum@N      a wrong checksum in the N-th message (no effect on a message without one)
//   status@N      a status byte (0x90) inside the N-th message, at its middle
//   garbage@N     the N-th message replaced by bytes that are no SysEx (a note on and off)
//   extra@N       the N-th message is followed by an unrequested copy of itself
//   delay@N:MS    the N-th message MS milliseconds late (and the ones after it with it)
//   misstore@N    the N-th message is the acknowledge of a sample data message whose first
//                 sample the instrument stores with its lowest bit flipped, as a failing
//                 memory would (no effect when the N-th message answers anything else)
//
// Several faults may name the same message; they act in the order error, garbage, badsum,
// status, short, delay, extra (the copy is of the message as the protocol made it).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace emulator {

// One message for the driver. delayMs: how long after the previous message of the same list
// (the first: after the input that caused it) the message is handed to the cable.
struct Outgoing {
  std::vector<std::uint8_t> bytes;
  std::uint32_t delayMs = 0;

  bool operator==(const Outgoing&) const = default;
};

enum class FaultKind { kSilence, kError, kShort, kBadSum, kStatus, kGarbage, kExtra, kDelay, kMisstore };

struct Fault {
  FaultKind kind = FaultKind::kError;
  std::uint64_t message = 1;  // N, from 1
  std::uint32_t argument = 0; // K of short, MS of delay

  bool operator==(const Fault&) const = default;
};

// Parses KIND@N or KIND@N:ARG. On a bad form returns nothing and, when `error` is given,
// puts there a text that says what is wrong and what the forms are.
std::optional<Fault> ParseFault(std::string_view form, std::string* error = nullptr);

// The written form of a fault (KIND@N or KIND@N:ARG), as ParseFault reads it.
std::string FormatFault(const Fault& fault);

// Counts outgoing messages and applies the faults that name them.
class FaultInjector {
 public:
  explicit FaultInjector(std::vector<Fault> faults = {});

  // Counts one message the protocol produced and appends what the faults make of it
  // (nothing, the message, a changed message, or it and an extra copy) to `out`.
  void Emit(std::vector<std::uint8_t> message, std::uint32_t delayMs,
            std::vector<Outgoing>& out);

  // Messages counted so far.
  std::uint64_t count() const { return count_; }
  // Whether a fault of this kind names the message that Emit counts next.
  bool NamesNext(FaultKind kind) const;

 private:
  std::vector<Fault> faults_;
  std::uint64_t count_ = 0;
};

}  // namespace emulator
