// The end of a transfer as the host sees it: what the face's watch saw of it.
#pragma once

#include <cstdint>

#include "hostapp/transfer_watch.h"

namespace jobs {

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

}  // namespace jobs
