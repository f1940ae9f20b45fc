/*
 * Keeps two layers of knowledge for each FZ-1 voice, both indexed by voice number less one: what a
 * backup folder's table says, and what transfers have since shown. Sends, receipts and restores
 * write the second layer, and the notes read it first, falling back to the folder's entry where it
 * holds nothing. Clearing a voice's second entry therefore uncovers the folder's, and a voice
 * becomes unknown only when both are cleared.
 */
#include "jobs/known_voices.h"

#include <cstdio>

#include "jobs/bank_table.h"
#include "jobs/job_error.h"

namespace jobs {

namespace {

bool IsVoice(int voice) { return voice >= 1 && voice <= kFz1Voices; }

std::vector<int> VoicesOf(const std::string& list);

}  // namespace

// Replaces the folder layer whole, so nothing of an earlier folder lingers; what transfers showed
// stays and still wins. A row whose state is neither "empty" nor "ok" leaves its voice unknown.
void KnownVoices::FromBankFolder(const std::vector<BankVoice>& voices) {
  folder_.fill(std::nullopt);
  for (const BankVoice& v : voices) {
    if (!IsVoice(v.voice)) continue;
    auto& known = folder_[static_cast<std::size_t>(v.voice - 1)];
    if (v.state == "empty") known = Voice{true, {}, 0, 0};
    else if (v.state == "ok") known = Voice{false, v.name, v.frames, v.rate};
  }
}

void KnownVoices::Seen(int voice, const std::string& name, std::uint64_t frames, std::uint32_t rate) {
  if (IsVoice(voice)) seen_[static_cast<std::size_t>(voice - 1)] = Voice{frames == 0, name, frames, rate};
}

void KnownVoices::SeenEmpty(int voice) {
  if (IsVoice(voice)) seen_[static_cast<std::size_t>(voice - 1)] = Voice{true, {}, 0, 0};
}

void KnownVoices::Received(int voice, const TransferEnd& end, const TransferResult& result, const hostapp::Wave& wave) {
  // A voice found empty arrives as a failed transfer, so this must come before the return for
  // transfers that are not done.
  if (end.kind == TransferEnd::Kind::kFailed && result.detail == kEmptyVoiceDetail) {
    SeenEmpty(voice);
    return;
  }
  if (end.kind != TransferEnd::Kind::kDone) return;
  // A part received is a part of the voice, which stays whole in the FZ-1.
  const std::uint64_t frames = end.partial && end.seen.framesTotal > 0 ? static_cast<std::uint64_t>(end.seen.framesTotal)
                                                                       : wave.Frames();
  Seen(voice, wave.name.value_or(""), frames, wave.samplesPerSec);
}

void KnownVoices::Sent(int voice, const TransferEnd& end, const hostapp::Wave& wave) {
  if (end.kind != TransferEnd::Kind::kDone) return;
  if (end.partial) {
    // The FZ-1 holds what came of a send cut short, or nothing new: not known.
    if (IsVoice(voice)) {
      seen_[static_cast<std::size_t>(voice - 1)].reset();
      // With only the seen entry cleared, the folder's older entry would show through as if it
      // still held.
      folder_[static_cast<std::size_t>(voice - 1)].reset();
    }
    return;
  }
  Seen(voice, wave.name.value_or(""), wave.Frames(), wave.samplesPerSec);
}

namespace {

// The voices of a list ("1-8,12"), or every voice for an empty one.
std::vector<int> VoicesOf(const std::string& list) {
  if (!list.empty()) {
    try {
      return ParseVoiceList(list);
    } catch (const JobError&) {
      // a list that is none stands for every voice, as an empty one does
    }
  }
  std::vector<int> all;
  for (int v = 1; v <= kFz1Voices; ++v) all.push_back(v);
  return all;
}

}  // namespace

void KnownVoices::BackedUp(const std::string& voices) {
  // Clearing the seen entries lets the folder's rows speak for these voices again.
  for (int voice : VoicesOf(voices)) seen_[static_cast<std::size_t>(voice - 1)].reset();
}

void KnownVoices::Restored(const std::string& voices, const std::vector<BankVoice>& from) {
  for (int voice : VoicesOf(voices)) {
    for (const BankVoice& v : from) {
      // Rows marked "empty" change nothing here: what was known of the voice stands.
      if (v.voice != voice || v.state == "empty") continue;
      auto& known = seen_[static_cast<std::size_t>(voice - 1)];
      if (v.state == "ok") known = Voice{false, v.name, v.frames, v.rate};
      else known.reset();
    }
  }
}

std::string KnownVoices::NoteOf(const Voice& v) {
  if (v.empty) return "empty";
  std::string note = v.name;
  // A rate of 0 would divide by zero, so the length is left out. Else 18000 frames at 36000 give
  // "0.50 s", set after the name if there is one.
  if (v.rate > 0) {
    char length[32];
    std::snprintf(length, sizeof length, "%.2f s", static_cast<double>(v.frames) / v.rate);
    note += (note.empty() ? "" : " · ") + std::string(length);
  }
  return note;
}

std::vector<std::string> KnownVoices::Notes() const {
  std::vector<std::string> notes(kFz1Voices);
  for (std::size_t i = 0; i < notes.size(); ++i) {
    // A voice seen to be empty still has a value here, so it hides the folder's entry.
    if (const std::optional<Voice>& v = seen_[i].has_value() ? seen_[i] : folder_[i]) notes[i] = NoteOf(*v);
  }
  return notes;
}

}  // namespace jobs
