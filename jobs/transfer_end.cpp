#include "jobs/transfer_end.h"

namespace jobs {

TransferSeen SeenBy(const hostapp::TransferWatch& watch, bool cancelled) {
  return {cancelled, watch.Stopped(), watch.DataPhaseBegan(), watch.FramesMovedInDataPhase(), watch.Report().framesTotal};
}

}  // namespace jobs
