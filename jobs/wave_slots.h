// The desktop host's four wave slots apart from any toolkit: what each holds beyond the host's
// records (its file, marks, whether it can be sent, whether it is saved, where it came from),
// its undo history, and what each of the window's requests does to it, said to a face as
// lines for the status area and pictures of the slots.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "editing/edit_history.h"
#include "fz1_files/voice_file.h"
#include "jobs/answers.h"
#include "jobs/dialog_choices.h"
#include "jobs/driver_session.h"
#include "jobs/transfer_end.h"
#include "wave/wave.h"

namespace jobs {

inline constexpr int kSlotCount = 4;

// A slot as the host's thread hands it to the face (immutable once made).
struct SlotPicture {
  std::shared_ptr<const hostapp::Wave> wave;  // null: the slot is empty
  std::string file;                           // where it was loaded from or saved to
  hostapp::LoopMarks marks;
  bool unsaved = false;  // it differs from its file, or has none
  std::string partial;   // "partial: 5152 of 21600 frames" for the part of a voice; else empty
  std::string origin;    // where unsaved work came from ("FZ-1 voice 4"), for the questions
};

// A voice of the bank panel's list as read from bank.tsv.
struct BankVoice {
  int voice = 0;
  std::string file;  // in the folder; empty for an empty or failed voice
  std::string name;
  std::uint32_t rate = 0;
  std::uint64_t frames = 0;
  std::string loops;  // "1:100-199 2:..." as bank.tsv has them
  std::string state;  // ok, empty, failed
};

// What the slots and the bank panel tell the face that shows them.
class SlotsFace {
 public:
  virtual ~SlotsFace() = default;
  // A line for the status area; with a summary, the two texts under it.
  virtual void Status(const std::string& line, const std::string& summary = {}, const std::string& detail = {}) = 0;
  // A failure: in the status area and in a message dialog, with the driver's two texts.
  virtual void Failure(const std::string& line, const std::string& summary, const std::string& detail) = 0;
  virtual void ShowSlot(int slot, const SlotPicture& picture) = 0;
  // The bank panel's voices, their files in `folder`, headed `shownAs` (the image or dump
  // they came from, when read-only).
  virtual void ShowBank(const std::string& folder, const std::string& shownAs, bool readOnly,
                        const std::vector<BankVoice>& voices) = 0;
  // A bank run's progress: part 0..1 and a line; `running` false once it has ended.
  virtual void ShowBankRun(double part, const std::string& line, bool running) = 0;
};

class WaveSlots {
 public:
  // Each slot's undo history holds at most `maxSteps` steps in `maxBytes` (editing/edit_history.h).
  explicit WaveSlots(SlotsFace& face, std::size_t maxSteps = editing::EditHistory::kDefaultSteps,
                     std::size_t maxBytes = editing::EditHistory::kDefaultBytes);

  // A file into the slot (its undo history begins anew); a failure leaves the slot as it was.
  void Open(int slot, const std::string& path);
  void SaveAs(int slot, const std::string& path);
  // An edit called `what` of the slot's wave, recorded in its undo history (the line says how
  // many steps the history keeps, and when its cap pushed the oldest out); an undo or redo.
  void Edit(int slot, const std::string& what, const std::function<void(hostapp::Wave&)>& edit);
  void StepHistory(int slot, bool undo);

  // A receive into the slot has ended with `result`; the voice dialog ended on `dialog`.
  void Received(DriverSession& session, int slot, const TransferResult& result, const TransferSeen& seen,
                const VoiceDialogOutcome& dialog);
  // Before a send of the slot: whether it may go (said when it may not), the slot resampled
  // first when `resample` (an edit that Ctrl+Z takes back).
  bool MaySend(int slot, bool resample);
  // The voice dialog's presets for a send of the slot (the loop boxes on its marks; `voice`
  // > 0: the list on that voice), and the file name the driver is given.
  SampleListAnswers SendPreset(int slot, int voice) const;
  std::string SendName(int slot) const;
  // A send of the slot has ended with `result`.
  void Sent(DriverSession& session, int slot, const TransferResult& result, const TransferSeen& seen,
            const VoiceDialogOutcome& dialog);

  bool Filled(int slot) const { return slots_[slot].filled; }
  // The waves of the filled slots, and those put back (a bank run goes through the slots).
  using Kept = std::array<std::optional<hostapp::Wave>, kSlotCount>;
  Kept Keep() const;
  static void PutBack(const Kept& kept);

 private:
  struct SlotFacts {
    std::string file;
    hostapp::LoopMarks marks;
    bool filled = false;
    bool marksKnown = false;  // from the file, a receive or a send's dialog: a save keeps them
    // Why a send refuses the slot's wave (the checks of fz1 send: no frames, samples that are
    // no numbers, a loop beyond the wave, more than an FZ-1 holds); empty: it may be sent.
    std::string sendProblem;
    // The parameter block of the FZ-1 voice file opened into the slot: a save as one keeps
    // the fields that the host does not map.
    std::optional<hostapp::VoiceParameterBlock> parameterBlock;
    bool unsaved = false;  // differs from its file, or has none
    std::string partial;   // "partial: 5152 of 21600 frames"
    std::string origin;    // "FZ-1 voice 4"
  };

  void Publish(int slot);
  // The slot's wave as an edit takes it: the host's records with the marks the slot shows.
  hostapp::Wave EditedWave(int slot) const;
  // The wave back into its slot after an edit, an undo or a redo.
  void StoreEdited(int slot, const hostapp::Wave& w);

  SlotsFace& face_;
  std::array<SlotFacts, kSlotCount> slots_;
  std::array<editing::EditHistory, kSlotCount> histories_;
  // The history's state when the slot was last its file (opened or saved); none after a
  // change outside the history (a receive, a resampling for a send).
  std::array<std::optional<std::uint64_t>, kSlotCount> savedState_;
};

}  // namespace jobs
