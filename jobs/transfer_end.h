// How a receive or a send ended, decided once for every face from the driver's result and
// what the face's watch saw; each face only puts it into words.
//
// A stop is the person's (the MIDI devices taken away from the driver): after the sample data
// began to move, it ends the transfer as a Cancel does (the exchange it broke fails, and with
// it the transfer, but the transfer counts as done: a receive keeps the part that came, a
// send leaves the FZ-1 without the send's end message); before, nothing moved. A receive
// stopped or cancelled short keeps what came before it, and only the loops that lie in it.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "hostapp/transfer_watch.h"
#include "jobs/driver_session.h"
#include "wave/wave.h"

namespace jobs {

// The driver's detail text when the voice asked for holds no sample: an empty voice, not a
// fault.
inline constexpr std::string_view kEmptyVoiceDetail = "Selected sample has a length of 0.";

// What a face saw of a transfer that has ended.
struct TransferSeen {
  bool cancelled = false;       // Cancel was pressed on the progress display
  bool stopped = false;         // the MIDI devices were taken away from the driver
  bool dataPhaseBegan = false;  // the sample data had begun to move
  std::int64_t framesMoved = 0;  // in the data phase, until it ended or was stopped
  std::int64_t framesTotal = 0;  // the wave's, once known; 0 when the transfer was not watched
};

// What `watch` saw; `cancelled`: the face's Cancel press.
TransferSeen SeenBy(const hostapp::TransferWatch& watch, bool cancelled);

struct TransferEnd {
  enum class Kind {
    kDone,               // whole, or the part that a Cancel or a stop in the data phase left
    kListCancelled,      // the voice dialog was cancelled: nothing moved
    kStoppedBeforeData,  // stopped before any sample data moved: nothing moved
    kFailed,             // the driver's summary and detail say why
    kUnknownResult,      // a result word no host expects of the driver
  };
  Kind kind = Kind::kFailed;
  TransferSeen seen;
  bool stoppedInData = false;  // a send: the FZ-1 did not get the send's end message
  // Done with only a part of the voice moved (a Cancel, a stop short of the end).
  bool partial = false;
};

// The decision alone.
TransferEnd DecideTransferEnd(bool sending, const TransferResult& result, const TransferSeen& seen);

// Ends the transfer in the session: after a send that was not stopped, the built-in
// instrument is given the moment it needs to store the voice (a stopped one never got the end
// message). Returns the decision.
TransferEnd EndTransfer(DriverSession& session, bool sending, const TransferResult& result, const TransferSeen& seen);

// What a receive into `slot` that ended done leaves: the slot's wave cut to the frames that
// came when it was stopped short, with the marks the driver found, keeping only the loops
// that lie in it (those taken out, by FZ-1 loop number).
struct ReceivedWave {
  hostapp::Wave wave;
  std::vector<std::uint16_t> loopsLeftOut;
};
ReceivedWave WaveReceived(DriverSession& session, int slot, const TransferEnd& end);

}  // namespace jobs
