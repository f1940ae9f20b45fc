// What the desktop knows of each of the FZ-1's 64 voices, shown beside the voice dialog's
// entries so that a person does not overwrite a voice blind: its name and length, or that it
// is empty, as last seen. Two sources, the newer winning: the backup folder the bank panel
// shows (its bank.tsv: a backup of the instrument, not a read-only disk image or dump), and
// what this window's receives and sends saw. A backup or restore of the panel makes the
// folder the newer for the voices it ran.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "wave/wave.h"
#include "jobs/bank_table.h"
#include "jobs/driver_session.h"
#include "jobs/transfer_end.h"
#include "jobs/wave_slots.h"

namespace jobs {

class KnownVoices {
 public:
  // The bank panel's folder shows these voices (those it does not list are not known from it).
  void FromBankFolder(const std::vector<BankVoice>& voices);
  // Voice 1..64 holds a wave of this name (may be empty), length and rate, or none.
  void Seen(int voice, const std::string& name, std::uint64_t frames, std::uint32_t rate);
  void SeenEmpty(int voice);
  // A receive of voice 1..64 that ended so, the slot then holding `wave` (a part, when the
  // end says so, of a voice of end.seen.framesTotal frames): a voice seen, or an empty one.
  void Received(int voice, const TransferEnd& end, const TransferResult& result, const hostapp::Wave& wave);
  // A send of `wave` into voice 1..64 that ended so: done whole, the voice holds the wave.
  void Sent(int voice, const TransferEnd& end, const hostapp::Wave& wave);
  // A backup of the bank panel over `voices` ("1-8,12"; empty: all): what the folder then
  // says of them is the newest.
  void BackedUp(const std::string& voices);
  // A restore of `voices` (empty: all) from the source shown, whose rows are `from` (a
  // folder, or a disk image or dump): the FZ-1 now holds what they say of those voices (an
  // empty row is left as the FZ-1 had it, as the restore leaves it).
  void Restored(const std::string& voices, const std::vector<BankVoice>& from);
  // One note a voice, index 0 for voice 1: "SINE 440 · 1.00 s", "1.00 s" for a wave with no
  // name, "empty", or "" when nothing is known.
  std::vector<std::string> Notes() const;

 private:
  struct Voice {
    bool empty = false;
    std::string name;
    std::uint64_t frames = 0;
    std::uint32_t rate = 0;
  };
  static std::string NoteOf(const Voice& v);

  std::array<std::optional<Voice>, kFz1Voices> folder_;
  std::array<std::optional<Voice>, kFz1Voices> seen_;
};

}  // namespace jobs
