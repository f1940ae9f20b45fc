// How a face presented the driver's dialogs of one transfer (the command line's, the
// terminal's, the desktop's), as the host reports the transfer afterwards.
#pragma once

#include <cstdint>
#include <string>

namespace jobs {

class TransferDialogs {
 public:
  virtual ~TransferDialogs() = default;
  // The voice the dialog ended on, 1..64 (0 when it was not confirmed).
  virtual int ChosenVoice() const = 0;
  // Whether the person pressed Cancel on the progress display.
  virtual bool Cancelled() const = 0;
  // Whether the person stopped the transfer (the MIDI devices were taken away), and whether
  // that came after the sample data had begun to move.
  virtual bool Stopped() const { return false; }
  virtual bool DataPhaseBegan() const { return false; }
  // Frames received or sent in the data phase (until it ended or was stopped) and the
  // wave's frames; 0 and 0 when the dialogs did not watch the transfer.
  virtual std::int64_t FramesMoved() const { return 0; }
  virtual std::int64_t FramesTotal() const { return 0; }
  // Puts the terminal or the desktop back as it was.
  virtual void Finish() = 0;
  // A send's voice dialog passes OK on only while its loop boxes name loops of the wave in
  // `slot`, which comes from `file` (the name the reason gives, as the command line's).
  virtual void CheckLoopBoxes(const std::string& file, int slot) = 0;
};

}  // namespace jobs
