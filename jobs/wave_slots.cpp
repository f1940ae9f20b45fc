/*
 * Keeps what the program knows about its wave slots and carries out the work on them: opening,
 * saving, receiving, sending and editing. The waves themselves live in hostapp::TheHost(), while
 * files, marks, send problems and undo histories are kept here per slot. An edit copies the slot's
 * wave, runs through its history and is stored by StoreEdited; a new wave comes in through Open or
 * Fill, which clear the history. Publish then shows the slot through SlotsFace. A receive needs
 * ReceiveBegins first, then Received, and KeepFragment when a fragment was offered.
 */
#include "jobs/wave_slots.h"

#include <sstream>
#include <utility>

#include "editing/clip_edits.h"
#include "editing/loop_changes.h"
#include "editing/wave_edits.h"
#include "host/records.h"
#include "hostapp/host.h"
#include "jobs/send_wave.h"
#include "jobs/wave_file.h"
#include "wave/resample.h"

namespace jobs {

namespace {

std::string Slot(int slot) { return "slot " + std::to_string(slot + 1); }

std::string Frames(const hostapp::Wave& w) {
  return std::to_string(w.Frames()) + " frames at " + std::to_string(w.samplesPerSec) + " Hz";
}

// The driver's two texts of a failure; a result word no host expects of it, said as such.
std::pair<std::string, std::string> Texts(const TransferResult& r) {
  if (r.result == host::kResultFailed) return {r.summary, r.detail};
  return {"The driver answered " + std::to_string(r.result), r.summary};
}

// "256 MiB", "64 KiB", "100 bytes".
std::string Amount(std::size_t bytes) {
  if (bytes >= (std::size_t{1} << 20) && bytes % (std::size_t{1} << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
  if (bytes >= 1024 && bytes % 1024 == 0) return std::to_string(bytes >> 10) + " KiB";
  return std::to_string(bytes) + " bytes";
}

// What the undo history keeps after an edit: "3 steps kept", and when its cap pushed the
// oldest out, which cap.
std::string HistoryKept(const editing::EditHistory& h) {
  const std::size_t steps = h.UndoSteps();
  std::string kept = std::to_string(steps) + (steps == 1 ? " step kept" : " steps kept");
  if (h.StepsDropped() == 0) return kept;
  // Two caps can push a step out. With the step count at its maximum the message names that one,
  // and with fewer steps it names the cap on bytes.
  const bool byCount = steps >= h.MaxSteps();
  return kept + ": the oldest went, the undo history holds at most " +
         (byCount ? std::to_string(h.MaxSteps()) + " steps" : Amount(h.MaxBytes()));
}

// What an edit of the frames did to the loops and marks, after its name: ": loop 1 and its
// sustain mark removed". The edits of the loops alone are named for what they do.
std::string LoopsTold(const hostapp::Wave& before, const hostapp::Wave& after) {
  if (before.data == after.data) return {};
  const std::string changes = editing::LoopChanges(before, after);
  return changes.empty() ? std::string() : ": " + changes;
}

// The range's end is one past its last frame, so 100 to 200 reads as frames 100 to 199. The range
// must hold a frame; Paste checks for an empty one before coming here.
std::string FramesOf(editing::FrameRange r) {
  return "frames " + std::to_string(r.first) + " to " + std::to_string(r.end - 1);
}

}  // namespace

WaveSlots::WaveSlots(SlotsFace& face, std::size_t maxSteps, std::size_t maxBytes) : face_(face) {
  histories_.fill(editing::EditHistory(maxSteps, maxBytes));
}

// Builds a full picture each time rather than a difference. The wave in it is a copy of its own,
// so later changes to the slot do not reach a picture the face still holds.
void WaveSlots::Publish(int slot, std::optional<editing::FrameRange> select) {
  SlotPicture p;
  p.undo = histories_[slot].UndoName();
  p.redo = histories_[slot].RedoName();
  p.select = select;
  if (slots_[slot].filled) p.wave = std::make_shared<const hostapp::Wave>(hostapp::TheHost().GetSlot(slot));
  p.file = slots_[slot].file;
  p.marks = slots_[slot].marks;
  p.unsaved = slots_[slot].filled && slots_[slot].unsaved;
  p.partial = slots_[slot].partial;
  p.origin = slots_[slot].origin;
  face_.ShowSlot(slot, p);
}

// The file is loaded and tried for a send before the slot is touched, so a failure up to there
// leaves the old wave, history and facts in place. Only a JobError from PrepareSendWave is taken
// as a reason not to send; another exception ends the opening.
void WaveSlots::Open(int slot, const std::string& path) {
  try {
    hostapp::Wave wave = LoadWaveFile(path);
    // The wave is shown and can be saved whatever it holds; a send takes it only if the
    // command line's send would.
    std::ostringstream warnings;
    std::string sendProblem;
    try {
      PrepareSendWave(path, false, warnings);
    } catch (const JobError& e) {
      sendProblem = e.what();
    }
    hostapp::TheHost().SetSlot(slot, wave);
    histories_[slot].Clear();
    // Taken after the clearing, this state stands for the file. StoreEdited compares with it to
    // see whether undoing has led back to the saved wave.
    savedState_[slot] = histories_[slot].State();
    // Filled by position, here and in Fill, so a change in the order of SlotFacts must be made in
    // both.
    slots_[slot] = SlotFacts{path, {}, true, false, sendProblem, wave.parameterBlock, false, {}, {}};
    // The file's marks; without them, until the person picks others in a send's dialog,
    // the sustain mark is the first loop.
    if (wave.marks) {
      slots_[slot].marks = *wave.marks;
      slots_[slot].marksKnown = true;
    } else if (!wave.loops.empty()) {
      // A presumed mark: marksKnown stays false, so saving does not write it to the file, though
      // the face shows it and a send's dialog starts from it.
      slots_[slot].marks.sustain = 1;
    }
    Publish(slot);
    std::string line = "Opened " + path + " into " + Slot(slot) + " (" + Frames(wave) + ")";
    const std::string playback = hostapp::Fz1PlaybackNote(wave.samplesPerSec);
    if (!playback.empty()) line += "; not an FZ-1 rate: " + playback;
    if (!sendProblem.empty()) line += "; it cannot be sent: " + sendProblem;
    face_.Status(line + ".");
  } catch (const std::exception& e) {
    face_.Failure("Slot " + std::to_string(slot + 1) + " is as it was.", "Cannot open " + path, e.what());
  }
}

// Puts the marks and the parameter block, which are kept here, back on the wave. Presumed marks
// are left off.
std::optional<hostapp::Wave> WaveSlots::WaveToSave(int slot) const {
  if (!slots_[slot].filled) return std::nullopt;
  hostapp::Wave wave = hostapp::TheHost().GetSlot(slot);
  if (slots_[slot].marksKnown) wave.marks = slots_[slot].marks;
  wave.parameterBlock = slots_[slot].parameterBlock;
  return wave;
}

void WaveSlots::SaveAs(int slot, const std::string& path) {
  try {
    hostapp::Wave wave = hostapp::TheHost().GetSlot(slot);
    if (slots_[slot].marksKnown) wave.marks = slots_[slot].marks;
    wave.parameterBlock = slots_[slot].parameterBlock;
    const std::string leftOut = LeftOutOnSaving(wave, path);
    SaveWaveFile(path, wave);
    if (!leftOut.empty()) {
      // The file holds less than the slot (its loops, a channel, its rate): the slot stays
      // what it was, unsaved, so that nothing of it is lost at Quit or taken for the file.
      face_.Status("Saved " + Slot(slot) + " to " + path + "; " + leftOut + "; so " + Slot(slot) +
                   " stays as it was, not saved.");
      return;
    }
    slots_[slot].file = path;
    slots_[slot].unsaved = false;
    // From here on this is the state that counts as saved: undoing past it marks the slot unsaved,
    // and redoing up to it clears that again.
    savedState_[slot] = histories_[slot].State();
    slots_[slot].partial.clear();
    Publish(slot);
    face_.Status("Saved " + Slot(slot) + " to " + path + ".");
  } catch (const std::exception& e) {
    face_.Failure(Slot(slot) + " was not saved.", "Cannot save " + path, e.what());
  }
}

// Must run before the driver starts on the slot, as it keeps the copy that Received puts back. An
// empty slot leaves nothing here, and Received then restores an empty wave.
void WaveSlots::ReceiveBegins(int slot) {
  beforeReceive_.reset();
  if (slots_[slot].filled) beforeReceive_ = hostapp::TheHost().GetSlot(slot);
}

// EndTransfer sorts the outcome. If it is not done, the old wave goes back and what arrived may be
// offered as a fragment; if it is, even in part, the wave becomes the slot's through Fill.
void WaveSlots::Received(DriverSession& session, int slot, const TransferResult& r, const TransferSeen& seen,
                         const VoiceDialogOutcome& dialog) {
  const TransferEnd end = EndTransfer(session, false, r, seen);
  const std::string where = Slot(slot);
  const std::string voice = "FZ-1 voice " + std::to_string(dialog.voice);
  using Kind = TransferEnd::Kind;
  if (end.kind != Kind::kDone) {
    // The driver rewrites the slot's wave as the voice comes: what came of a receive that
    // failed is only offered, and the slot holds what it held (its file, its history).
    std::optional<hostapp::Wave> came;
    if (end.kind == Kind::kFailed || end.kind == Kind::kUnknownResult) {
      // Read before the slot is restored below, which would overwrite what arrived.
      hostapp::Wave w = WaveReceived(session, slot, end).wave;
      if (w.Frames() > 0) came = std::move(w);
    }
    hostapp::TheHost().SetSlot(slot, beforeReceive_.value_or(hostapp::Wave{}));
    beforeReceive_.reset();
    // The slot's facts and history were not changed by the receive, so with the wave restored they
    // fit it again.
    Publish(slot);
    if (end.kind == Kind::kListCancelled) {
      face_.Status("Receive cancelled in the voice dialog; " + where + " is as it was.");
    } else if (end.kind == Kind::kStoppedBeforeData) {
      face_.Status("Stopped before any sample data moved; " + where + " is as it was.");
    } else {
      face_.Failure("Receive into " + where + " failed.", Texts(r).first, Texts(r).second);
    }
    if (!came) return;
    // Counted before the wave is moved into fragment_. It gives, say, 1200 of 4000 frames, or just
    // 1200 frames when the total is not known.
    const std::string frames = std::to_string(came->Frames()) +
                               (seen.framesTotal > 0 ? " of " + std::to_string(seen.framesTotal) : std::string()) + " frames";
    fragment_ = Fragment{std::move(*came), "partial: " + frames + ", the receive failed", voice};
    const int into = FirstEmptySlot();
    const std::string named = voice + (fragment_->wave.name ? " \"" + *fragment_->wave.name + "\"" : std::string());
    if (into < 0) {
      face_.Status("Receive into " + where + " failed; it is as it was. The " + frames + " of " + named +
                   " that came were let go: every slot holds a wave.");
      fragment_.reset();
      return;
    }
    face_.OfferFragment(into, "Keep what came as a new slot?",
                        "The receive of " + named + " failed after " + frames + "; " + where +
                            " is as it was. What came can go into " + Slot(into) +
                            ", marked partial and not saved, to listen to or save under a name of its own.");
    return;
  }
  ReceivedWave received = WaveReceived(session, slot, end);
  beforeReceive_.reset();
  const hostapp::Wave& w = received.wave;
  std::string partial;
  if (end.partial && seen.framesTotal > 0)
    partial = "partial: " + std::to_string(w.Frames()) + " of " + std::to_string(seen.framesTotal) + " frames";
  Fill(slot, w, partial, voice);
  const std::string named = voice + " \"" + w.name.value_or("") + "\"";
  if (end.partial)
    face_.Status(std::string(seen.cancelled ? "Cancelled" : "Stopped") + ": " + where + " holds the part of " + named +
                 " received (" + Frames(w) + ").");
  else
    face_.Status("Received " + named + " into " + where + " (" + Frames(w) + ").");
}

// Moving the fragment out first means a second answer does nothing. The offered slot may have been
// filled while the question stood, so another empty one is looked for, and without one the
// fragment is dropped.
void WaveSlots::KeepFragment(int slot, bool keep) {
  if (!fragment_) return;
  Fragment f = std::move(*fragment_);
  fragment_.reset();
  if (!keep) {
    face_.Status("What came of the receive of " + f.origin + " was let go.");
    return;
  }
  if (slots_[slot].filled) slot = FirstEmptySlot();
  if (slot < 0) {
    face_.Status("What came of the receive of " + f.origin + " was let go: every slot holds a wave now.");
    return;
  }
  Fill(slot, f.wave, f.partial, f.origin);
  face_.Status("Slot " + std::to_string(slot + 1) + " holds what came of the receive of " + f.origin + " (" + Frames(f.wave) +
               "), marked partial and not saved.");
}

// Puts a wave that has no file yet into a slot, dropping what was there with its history.
void WaveSlots::Fill(int slot, const hostapp::Wave& w, std::string partial, std::string origin) {
  hostapp::TheHost().SetSlot(slot, w);
  histories_[slot].Clear();
  // No state counts as saved, so undoing every later edit still leaves the slot unsaved until
  // SaveAs writes it.
  savedState_[slot].reset();
  // The marks have no place in the slot's records: the slot keeps them (the driver found
  // those of a voice received).
  slots_[slot] = SlotFacts{{}, w.marks.value_or(hostapp::LoopMarks{}), true, true, {}, {}, true, std::move(partial),
                           std::move(origin)};
  // Comes after the facts are replaced, because SendName reads the slot's file: with that empty,
  // slot index 2 is named slot3.wav and not after the file it held before.
  const std::optional<JobError> refusal = SendRefusal(w, SendName(slot), false);
  slots_[slot].sendProblem = refusal ? refusal->what() : "";
  Publish(slot);
}

int WaveSlots::FirstEmptySlot() const {
  for (int i = 0; i < kSlotCount; ++i)
    if (!slots_[i].filled) return i;
  return -1;
}

// True means the send may go ahead, with any conversion already made. An empty slot, a known send
// problem or a failed conversion gives false, with the reason shown.
bool WaveSlots::MaySend(int slot, bool resample) {
  if (!slots_[slot].filled) {
    face_.Status("Slot " + std::to_string(slot + 1) + " is empty: open a file into it or receive a voice first.");
    return false;
  }
  if (!slots_[slot].sendProblem.empty()) {
    face_.Status("Slot " + std::to_string(slot + 1) + " was not sent: " + slots_[slot].sendProblem + ".");
    return false;
  }
  if (!resample) return true;
  // Converted in the slot, so what is shown is what goes; the slot is then not saved.
  try {
    const hostapp::Wave before = hostapp::TheHost().GetSlot(slot);
    // An edit of the slot like any other, so Ctrl+Z takes it back.
    hostapp::Wave w = EditedWave(slot);
    histories_[slot].Apply(w, "Resample for the send", [](hostapp::Wave& x) { x = hostapp::ResampleToNearestFz1Rate(x); });
    hostapp::TheHost().SetSlot(slot, w);
    slots_[slot].unsaved = true;
    Publish(slot);
    face_.Status("Resampled " + Slot(slot) + " from " + std::to_string(before.samplesPerSec) + " Hz to " +
                 std::to_string(hostapp::TheHost().GetSlot(slot).samplesPerSec) + " Hz.");
  } catch (const std::exception& e) {
    face_.Failure(Slot(slot) + " was not sent.", "Cannot resample it", e.what());
    return false;
  }
  return true;
}

SampleListAnswers WaveSlots::SendPreset(int slot, int voice) const {
  // The loop boxes open on the marks the slot shows.
  SampleListAnswers preset;
  const hostapp::LoopMarks& m = slots_[slot].marks;
  // With both marks 0 and not settled, the preset keeps its defaults; a known 0 is passed on as a
  // choice of none.
  if (m.sustain || m.release || slots_[slot].marksKnown) {
    preset.sustain = m.sustain;
    preset.release = m.release;
  }
  // Voices count from 1 and list entries from 0: voice 5 presets entry 4, and 0 leaves the entry
  // unset.
  if (voice > 0) preset.entry = voice - 1;
  return preset;
}

std::string WaveSlots::SendName(int slot) const {
  return slots_[slot].file.empty() ? "slot" + std::to_string(slot + 1) + ".wav" : slots_[slot].file;
}

void WaveSlots::Sent(DriverSession& session, int slot, const TransferResult& r, const TransferSeen& seen,
                     const VoiceDialogOutcome& dialog) {
  const TransferEnd end = EndTransfer(session, true, r, seen);
  const std::string where = Slot(slot);
  // A negative sustain is taken as no choice of marks. Marks that were chosen are kept even when
  // the send fails or is cancelled, since this comes before the outcome is looked at.
  if (dialog.sustain >= 0) {
    slots_[slot].marks = {static_cast<std::uint16_t>(dialog.sustain), static_cast<std::uint16_t>(dialog.release)};
    slots_[slot].marksKnown = true;
    Publish(slot);
  }
  hostapp::Wave w = hostapp::TheHost().GetSlot(slot);
  const std::string playback = hostapp::Fz1PlaybackNote(w.samplesPerSec);
  const std::string sentAs = Frames(w) + (playback.empty() ? "" : ": " + playback);
  using Kind = TransferEnd::Kind;
  if (end.kind == Kind::kListCancelled) {
    face_.Status("Send cancelled in the voice dialog; nothing was sent.");
  } else if (end.kind == Kind::kStoppedBeforeData) {
    face_.Status("Stopped before any sample data moved; nothing was sent.");
  } else if (end.kind != Kind::kDone) {
    face_.Failure("Send of " + where + " failed.", Texts(r).first, Texts(r).second);
  } else if (end.stoppedInData) {
    face_.Status("Stopped: sent " + std::to_string(seen.framesMoved) + " of " + std::to_string(seen.framesTotal) +
                 " frames of " + where + " to FZ-1 voice " + std::to_string(dialog.voice) +
                 "; the FZ-1 did not get the end message of the send.");
  } else {
    const hostapp::LoopMarks& m = slots_[slot].marks;
    auto mark = [](std::uint16_t loop) { return loop == 0 ? std::string("none") : "loop " + std::to_string(loop); };
    face_.Status(std::string(seen.cancelled ? "Cancelled: sent part of " : end.partial ? "Stopped: sent part of " : "Sent ") + where + " to FZ-1 voice " +
                 std::to_string(dialog.voice) + " (" + sentAs + "; sustain " + mark(m.sustain) + ", release " +
                 mark(m.release) + ").");
  }
}

// Unlike WaveToSave, this includes presumed marks, so an edit can adjust them along with the loops
// and StoreEdited can tell whether they changed.
hostapp::Wave WaveSlots::EditedWave(int slot) const {
  hostapp::Wave w = hostapp::TheHost().GetSlot(slot);
  w.marks = slots_[slot].marks;
  return w;
}

// The shared end of Edit and StepHistory. The history must have taken its step already, because
// its state is compared with the saved one here.
void WaveSlots::StoreEdited(int slot, const hostapp::Wave& w, std::optional<editing::FrameRange> select) {
  hostapp::TheHost().SetSlot(slot, w);
  // Its marks become the slot's, and what a send would refuse of it is asked again.
  const hostapp::LoopMarks marks = w.marks.value_or(hostapp::LoopMarks{});
  // Marks that an edit changed are no longer a guess. If they come back the same, a presumed
  // sustain on loop 1 stays presumed and is still left out of a save.
  if (!(marks == slots_[slot].marks)) slots_[slot].marksKnown = true;
  slots_[slot].marks = marks;
  const std::optional<JobError> refusal = SendRefusal(w, SendName(slot), false);
  slots_[slot].sendProblem = refusal ? refusal->what() : "";
  // Undone back to the wave last opened or saved, the slot is its file again.
  slots_[slot].unsaved = !savedState_[slot] || *savedState_[slot] != histories_[slot].State();
  Publish(slot, select);
}

// Works on a copy, and the slot's wave changes only in StoreEdited, so an edit that throws leaves
// it as it was. The result is true only when the edit was stored, which Cut relies on; refusals
// are reported here, so callers need not do it.
bool WaveSlots::Edit(int slot, const std::string& what, const std::function<void(hostapp::Wave&)>& edit,
                     std::optional<editing::FrameRange> select) {
  const std::string where = "Slot " + std::to_string(slot + 1);
  if (!slots_[slot].filled) {
    face_.Status(where + " is empty: there is nothing to edit.");
    return false;
  }
  try {
    hostapp::Wave w = EditedWave(slot);
    editing::EditHistory& h = histories_[slot];
    if (!h.Apply(w, what, edit, LoopsTold)) {
      face_.Status(where + ": " + what + " changed nothing.");
      return false;
    }
    StoreEdited(slot, w, select);
    face_.Status(where + ": " + h.UndoName() + " (" + Frames(w) + "; Ctrl+Z undoes it; " + HistoryKept(h) + ").");
    return true;
  } catch (const std::exception& e) {
    face_.Status(where + ": cannot " + what + ": " + e.what() + ".");
    return false;
  }
}

// The old clip and its origin stay if CopyRange throws. The new clip is moved into clip_ last,
// after its frames are counted for the status.
void WaveSlots::Copy(int slot, editing::FrameRange range) {
  const std::string where = "Slot " + std::to_string(slot + 1);
  if (!slots_[slot].filled) {
    face_.Status(where + " is empty: there is nothing to copy.");
    return;
  }
  try {
    hostapp::Wave clip = editing::CopyRange(EditedWave(slot), range);
    clipFrom_ = FramesOf(range) + " of " + Slot(slot);
    face_.Status(where + ": copied " + FramesOf(range) + " (" + Frames(clip) + "); Ctrl+V pastes them into any slot.");
    clip_ = std::move(clip);
  } catch (const std::exception& e) {
    face_.Status(where + ": cannot copy: " + e.what() + ".");
  }
}

void WaveSlots::Cut(int slot, editing::FrameRange range) {
  if (!slots_[slot].filled) {
    face_.Status("Slot " + std::to_string(slot + 1) + " is empty: there is nothing to cut.");
    return;
  }
  try {
    // Copied first, as the frames are gone from the slot once Edit has run.
    hostapp::Wave clip = editing::CopyRange(EditedWave(slot), range);
    // The clip is taken only when the frames could be cut.
    if (!Edit(slot, "Cut " + FramesOf(range), [range](hostapp::Wave& w) { editing::DeleteRange(w, range); })) return;
    clip_ = std::move(clip);
    clipFrom_ = FramesOf(range) + " of " + Slot(slot);
  } catch (const std::exception& e) {
    face_.Status("Slot " + std::to_string(slot + 1) + ": cannot cut: " + e.what() + ".");
  }
}

// An empty slot takes the whole clip as a new wave, without loops or marks, and the range is
// ignored. In a filled slot the clip goes in at range.first, or replaces the range when that is
// not empty. clip_ is only read, so it can be pasted again.
void WaveSlots::Paste(int slot, editing::FrameRange range) {
  const std::string where = "Slot " + std::to_string(slot + 1);
  if (!clip_) {
    face_.Status(where + ": nothing to paste: copy (Ctrl+C) or cut (Ctrl+X) a selection first.");
    return;
  }
  if (!slots_[slot].filled) {
    hostapp::Wave w = *clip_;
    w.marks.reset();
    w.loops.clear();
    Fill(slot, w, {}, clipFrom_);
    face_.Status(where + " holds the " + clipFrom_ + " pasted (" + Frames(w) + "), not saved.");
    return;
  }
  try {
    const hostapp::Wave target = hostapp::TheHost().GetSlot(slot);
    const std::string converted = editing::FormatDifference(*clip_, target);
    // The clip is fitted to the slot's format and not the other way round. Its frame count may
    // change in this, so the name and the new selection use the converted clip: 500 frames pasted
    // at 1200 select 1200 up to, not including, 1700.
    const hostapp::Wave clip = editing::ConvertedLike(*clip_, target);
    const std::string what = "Paste " + std::to_string(clip.Frames()) + " frames" +
                             (range.Empty() ? " at frame " + std::to_string(range.first) : " over " + FramesOf(range)) +
                             (converted.empty() ? "" : " (converted from " + converted + ")");
    Edit(slot, what, [range, clip](hostapp::Wave& w) { editing::Paste(w, range, clip); },
         editing::FrameRange{range.first, range.first + clip.Frames()});
  } catch (const std::exception& e) {
    face_.Status(where + ": cannot paste: " + e.what() + ".");
  }
}

// The source slot is read and not changed. It is filled, so the empty slot found can never be the
// same one.
void WaveSlots::KeepAsNewSlot(int slot, editing::FrameRange range) {
  const std::string where = "Slot " + std::to_string(slot + 1);
  if (!slots_[slot].filled) {
    face_.Status(where + " is empty: there is nothing to keep.");
    return;
  }
  const int into = FirstEmptySlot();
  if (into < 0) {
    face_.Status(where + ": every slot holds a wave: save one and open another into it, or paste there.");
    return;
  }
  try {
    const hostapp::Wave kept = editing::CopyRange(EditedWave(slot), range);
    Fill(into, kept, {}, FramesOf(range) + " of " + Slot(slot));
    face_.Status("Slot " + std::to_string(into + 1) + " holds " + FramesOf(range) + " of " + Slot(slot) + " (" +
                 Frames(kept) + "), not saved.");
  } catch (const std::exception& e) {
    face_.Status(where + ": cannot keep the selection: " + e.what() + ".");
  }
}

void WaveSlots::StepHistory(int slot, bool undo) {
  const std::string where = "Slot " + std::to_string(slot + 1);
  editing::EditHistory& h = histories_[slot];
  // Read before the step, as afterwards the history names the next one: with a cut and then a
  // paste made, undoing takes back the paste and UndoName then gives the cut.
  const std::string what = undo ? h.UndoName() : h.RedoName();
  if (what.empty()) {
    face_.Status(where + ": nothing to " + (undo ? "undo." : "redo."));
    return;
  }
  try {
    hostapp::Wave w = EditedWave(slot);
    if (undo) h.Undo(w);
    else h.Redo(w);
    StoreEdited(slot, w);
    face_.Status(where + ": " + (undo ? "undid " : "redid ") + what + " (" + Frames(w) + ").");
  } catch (const std::exception& e) {
    face_.Status(where + ": cannot " + (undo ? "undo " : "redo ") + what + ": " + e.what() + ".");
  }
}

WaveSlots::Kept WaveSlots::Keep() const {
  Kept kept;
  for (int i = 0; i < kSlotCount; ++i)
    if (slots_[i].filled) kept[i] = hostapp::TheHost().GetSlot(i);
  return kept;
}

// Writes the waves back to the host and nothing else. Files, marks and histories are left alone,
// so they must still be those from when Keep ran, and slots that were empty then are not touched.
void WaveSlots::PutBack(const Kept& kept) {
  for (int i = 0; i < kSlotCount; ++i)
    if (kept[i]) hostapp::TheHost().SetSlot(i, *kept[i]);
}

}  // namespace jobs
