#include "jobs/transfer_end.h"

#include "host/records.h"
#include "hostapp/host.h"
#include "jobs/unseen_transfer.h"
#include "wave/loop_marks.h"

namespace jobs {

TransferSeen SeenBy(const hostapp::TransferWatch& watch, bool cancelled) {
  return {cancelled, watch.Stopped(), watch.DataPhaseBegan(), watch.FramesMovedInDataPhase(), watch.Report().framesTotal};
}

TransferEnd DecideTransferEnd(bool sending, const TransferResult& result, const TransferSeen& seen) {
  TransferEnd end;
  end.seen = seen;
  const bool stoppedInData = seen.stopped && seen.dataPhaseBegan;
  switch (result.result) {
    case host::kResultListCancelled: end.kind = TransferEnd::Kind::kListCancelled; break;
    case host::kResultDone: end.kind = TransferEnd::Kind::kDone; break;
    case host::kResultFailed:
      end.kind = stoppedInData ? TransferEnd::Kind::kDone
                 : seen.stopped ? TransferEnd::Kind::kStoppedBeforeData
                                : TransferEnd::Kind::kFailed;
      break;
    default: end.kind = TransferEnd::Kind::kUnknownResult; break;
  }
  if (end.kind != TransferEnd::Kind::kDone) return end;
  end.stoppedInData = sending && stoppedInData;
  // A receive stopped in its last wait, after every frame, has the voice whole.
  end.partial = seen.cancelled || end.stoppedInData || (seen.stopped && seen.framesMoved < seen.framesTotal);
  return end;
}

TransferEnd EndTransfer(DriverSession& session, bool sending, const TransferResult& result, const TransferSeen& seen) {
  if (sending && !seen.stopped) session.WaitForBuiltInInstrument();
  return DecideTransferEnd(sending, result, seen);
}

ReceivedWave WaveReceived(DriverSession& session, int slot, const TransferEnd& end) {
  ReceivedWave r{hostapp::TheHost().GetSlot(slot), {}};
  hostapp::Wave& w = r.wave;
  // After a stop the wave holds what came before it (the driver may not have cut it).
  if (end.seen.stopped && end.seen.framesMoved < static_cast<std::int64_t>(w.Frames()))
    w.data.resize(static_cast<std::size_t>(end.seen.framesMoved) * static_cast<std::size_t>(w.BytesPerFrame()));
  // What the driver found of the marks: the host's records have no place for them.
  w.marks = ReadSendChoices(session, slot).marks;
  // A part of the voice keeps only the loops that lie in it, so it can be sent again.
  r.loopsLeftOut = hostapp::KeepLoopsWithinWave(w);
  return r;
}

}  // namespace jobs
