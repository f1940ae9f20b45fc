// The desktop host's four wave slots apart from any toolkit: what each holds beyond the host's
// records (its file, marks, whether it can be sent, whether it is saved, where it came from),
// its undo history, the clipboard they share, what came of a receive that failed while it is
// offered, and what each of the window's requests does to them, said to a face as lines for
// the status area, pictures of the slots and the offers it asks about.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "editing/edit_history.h"
#include "editing/frame_range.h"
#include "fz1_files/voice_file.h"
#include "jobs/answers.h"
#include "jobs/dialog_choices.h"
#include "jobs/shown_instrument.h"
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
  // What Ctrl+Z and Ctrl+Shift+Z would undo and redo ("Trim: loop 1 and its sustain mark
  // removed"); empty for nothing.
  std::string undo;
  std::string redo;
  // The frames the edit just made asks the editor to select (those pasted); none otherwise.
  std::optional<editing::FrameRange> select;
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
  // What came of a receive that failed, offered as a new slot, `intoSlot`: the question and
  // what it means. The answer comes back as WaveSlots::KeepFragment.
  virtual void OfferFragment(int intoSlot, const std::string& question, const std::string& detail) = 0;
  // The banks and voice blocks of the image, dump or draft the bank panel shows (none for a
  // backup folder), after its ShowBank.
  virtual void ShowInstrument(const ShownInstrument&) {}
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
  // many steps the history keeps, and when its cap pushed the oldest out, and what the edit
  // did to the loops and marks); whether a step was recorded. `select`: the frames the editor
  // is asked to select after it. StepHistory is an undo or a redo.
  bool Edit(int slot, const std::string& what, const std::function<void(hostapp::Wave&)>& edit,
            std::optional<editing::FrameRange> select = std::nullopt);
  void StepHistory(int slot, bool undo);

  // Before a receive into the slot: what it holds is kept, so that one that fails leaves it so.
  void ReceiveBegins(int slot);
  // A receive into the slot has ended with `result`; the voice dialog ended on `dialog`. One
  // that failed leaves the slot as it was; the frames that came are offered as a new slot.
  void Received(DriverSession& session, int slot, const TransferResult& result, const TransferSeen& seen,
                const VoiceDialogOutcome& dialog);
  // The frames of the receive that failed last, offered by OfferFragment: into `slot` (an
  // empty one) marked partial and under no file's name, or let go when `keep` is false.
  void KeepFragment(int slot, bool keep);

  // The clipboard, shared by the slots: the frames of `range` copied from a slot (Cut also
  // takes them out, an edit like any other); pasted in place of `range` of a slot (at
  // range.first when it is empty), converted to the slot's format, or into an empty slot as
  // its wave; and a selection kept as a new slot, in the first empty one.
  void Copy(int slot, editing::FrameRange range);
  void Cut(int slot, editing::FrameRange range);
  void Paste(int slot, editing::FrameRange range);
  void KeepAsNewSlot(int slot, editing::FrameRange range);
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
  // The slot's wave as Save as writes it: its marks, and the voice block of the FZ-1 voice
  // file it came from; none for an empty slot.
  std::optional<hostapp::Wave> WaveToSave(int slot) const;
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

  // `select`: the frames the editor is asked to select.
  void Publish(int slot, std::optional<editing::FrameRange> select = std::nullopt);
  // A wave that no file holds into the slot, its undo history anew: received, what came of a
  // failed receive, a selection kept, a paste into an empty slot.
  void Fill(int slot, const hostapp::Wave& wave, std::string partial, std::string origin);
  // The first empty slot, or -1.
  int FirstEmptySlot() const;
  // The slot's wave as an edit takes it: the host's records with the marks the slot shows.
  hostapp::Wave EditedWave(int slot) const;
  // The wave back into its slot after an edit, an undo or a redo.
  void StoreEdited(int slot, const hostapp::Wave& w, std::optional<editing::FrameRange> select = std::nullopt);

  SlotsFace& face_;
  std::array<SlotFacts, kSlotCount> slots_;
  std::array<editing::EditHistory, kSlotCount> histories_;
  // The history's state when the slot was last its file (opened or saved); none after a
  // change outside the history (a receive, a resampling for a send).
  std::array<std::optional<std::uint64_t>, kSlotCount> savedState_;
  // The wave of the slot a receive goes into, as the receive began (none: it was empty).
  std::optional<hostapp::Wave> beforeReceive_;
  // What came of the receive that failed last, while it is offered.
  struct Fragment {
    hostapp::Wave wave;
    std::string partial;  // "partial: 672 of 54000 frames, the receive failed"
    std::string origin;   // "FZ-1 voice 4"
  };
  std::optional<Fragment> fragment_;
  std::optional<hostapp::Wave> clip_;
  std::string clipFrom_;  // "frames 100 to 199 of slot 1"
};

}  // namespace jobs
