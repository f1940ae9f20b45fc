// How a face presented the driver's dialogs of one transfer (the command line's, the
// terminal's, the desktop's), as the host reports the transfer afterwards.
#pragma once

#include <string>

#include "jobs/transfer_end.h"

namespace jobs {

class TransferDialogs {
 public:
  virtual ~TransferDialogs() = default;
  // The voice the dialog ended on, 1..64 (0 when it was not confirmed).
  virtual int ChosenVoice() const = 0;
  // What the face saw of the transfer: the Cancel pressed on the progress display, a stop
  // (the MIDI devices taken away) and whether it came after the sample data had begun to
  // move, the frames moved in the data phase and the wave's (0 and 0 when the dialogs did not
  // watch the transfer).
  virtual TransferSeen Seen() const = 0;
  // Puts the terminal or the desktop back as it was.
  virtual void Finish() = 0;
  // A send's voice dialog passes OK on only while its loop boxes name loops of the wave in
  // `slot`, which comes from `file` (the name the reason gives, as the command line's).
  virtual void CheckLoopBoxes(const std::string& file, int slot) = 0;
};

}  // namespace jobs
