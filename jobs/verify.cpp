/*
 * Checks a send by receiving the voice into another slot and comparing what came back with what
 * the sent wave should have become. VerifySend drives the session: an unseen receive, then a read
 * of that slot's send dialog for the marks, then FirstDifference. FirstDifference needs no
 * session. It first brings the sent wave to the form a send gives it, so a change that a send
 * makes by design does not count as a difference.
 */
#include "jobs/verify.h"

#include "jobs/driver_session.h"
#include "jobs/send_wave.h"
#include "jobs/unseen_transfer.h"

#include "fz1_files/sent_voice.h"
#include "host/records.h"
#include "hostapp/host.h"
#include "wave/resample.h"

namespace jobs {

namespace {

// The unity note of a wave with no sampler facts: a default sampler record's.
constexpr std::uint32_t kNoteWithoutSampler = hostapp::Sampler{}.unityNote;

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// A loop the FZ-1 holds as one: in use and not starting where it ends.
std::optional<hostapp::Loop> LoopAt(const std::vector<hostapp::Loop>& loops, std::size_t i, bool sending) {
  // A place past the end of the vector counts as not in use, so a wave with no loops agrees with
  // one whose table is full of empty entries.
  if (i >= loops.size() || loops[i].type == host::loop::kTypeEmpty) return std::nullopt;
  // Only the sent side drops a loop that starts where it ends; one that came back like that still
  // counts as a loop and shows up as a difference.
  if (sending && loops[i].start == loops[i].end) return std::nullopt;
  return loops[i];
}

std::string LoopText(const std::optional<hostapp::Loop>& l) {
  return l ? std::to_string(l->start) + " to " + std::to_string(l->end) : "not in use";
}

std::string MarkText(std::uint16_t position) { return position == 0 ? "none" : "loop " + std::to_string(position); }

}  // namespace

// The last slot wraps round to slot 0. The check receives into this slot, so what it held before
// does not outlast a check.
int VerifySlot(int sentFrom) { return (sentFrom + 1) % hostapp::kSlots; }

// The checks run from samples to marks and stop at the first that fails. The marks are passed by
// value, so adjusting them below leaves the caller's alone.
std::optional<std::string> FirstDifference(const hostapp::Wave& sent, int channel, hostapp::LoopMarks sentMarks,
                                           const hostapp::Wave& received, hostapp::LoopMarks receivedMarks) {
  const std::vector<std::int16_t> want = hostapp::SentSamples(sent, channel);
  const std::vector<std::int16_t> got = hostapp::SentSamples(received, 0);
  // Only the frames both sides have are compared here, so a wrong sample is reported ahead of a
  // wrong length. With 1000 frames sent and 900 given back, a mismatch at frame 500 is named; if
  // all 900 agree, the length is.
  for (std::size_t n = 0; n < want.size() && n < got.size(); ++n) {
    if (want[n] != got[n])
      return "frame " + std::to_string(n) + ": sent " + std::to_string(want[n]) + ", given back " +
             std::to_string(got[n]);
  }
  if (want.size() != got.size())
    return "the length: sent " + std::to_string(want.size()) + " frames, given back " + std::to_string(got.size());

  // The sent rate is mapped before comparing, because the voice comes back at an FZ-1 rate and not
  // necessarily at the wave's own.
  const std::uint32_t rate = hostapp::NearestFz1Rate(sent.samplesPerSec);
  if (received.samplesPerSec != rate)
    return "the rate: sent " + std::to_string(rate) + " Hz, given back " + std::to_string(received.samplesPerSec) +
           " Hz";

  std::string name = sent.name.value_or("");
  // The name is cut at its first NUL or at the FZ-1's length, whichever comes first; without a
  // NUL, find gives npos and the length wins. A missing name compares equal to an empty one.
  name = name.substr(0, std::min(name.find('\0'), kFz1NameLength));
  if (received.name.value_or("") != name)
    return "the name: sent " + Quoted(name) + ", given back " + Quoted(received.name.value_or(""));

  // Only the low byte of the sent note counts: 316 is 256 + 60, so 60 is expected back.
  const std::uint32_t note = sent.sampler ? sent.sampler->unityNote & 0xFF : kNoteWithoutSampler;
  const std::uint32_t noteBack = received.sampler ? received.sampler->unityNote : kNoteWithoutSampler;
  if (noteBack != note)
    return "the unity note: sent " + std::to_string(note) + ", given back " + std::to_string(noteBack);

  // Loops are compared place by place, so the same two loops in swapped places differ. Beyond
  // being in use, only start and end are compared.
  for (std::size_t i = 0; i < host::loop::kEntries; ++i) {
    const std::optional<hostapp::Loop> a = LoopAt(sent.loops, i, true);
    const std::optional<hostapp::Loop> b = LoopAt(received.loops, i, false);
    if (a.has_value() != b.has_value() || (a && (a->start != b->start || a->end != b->end)))
      return "loop " + std::to_string(i + 1) + ": sent " + LoopText(a) + ", given back " + LoopText(b);
  }

  // One loop carries one mark: chosen for both, it is the release loop.
  if (sentMarks.sustain == sentMarks.release) sentMarks.sustain = 0;
  // For marks sent as loop 2 and loop 2, the line above leaves sustain none and release loop 2,
  // which is what must come back.
  if (receivedMarks.sustain != sentMarks.sustain)
    return "the sustain mark: sent " + MarkText(sentMarks.sustain) + ", given back " + MarkText(receivedMarks.sustain);
  if (receivedMarks.release != sentMarks.release)
    return "the release mark: sent " + MarkText(sentMarks.release) + ", given back " + MarkText(receivedMarks.release);
  return std::nullopt;
}

std::optional<std::string> VerifySend(DriverSession& session, int slot, int voice, const hostapp::Wave& sent,
                                      int channel, hostapp::LoopMarks marks) {
  const int back = VerifySlot(slot);
  const TransferResult outcome = ReceiveUnseen(session, back, voice);
  if (outcome.result != host::kResultDone)
    return "it could not be received back: " + outcome.summary + " " + outcome.detail;
  // The marks are read after the receive, since the dialog offers those that the last receive into
  // the slot found; the wave in the slot is not relied on for them.
  const hostapp::LoopMarks found = ReadSendChoices(session, back).marks;
  return FirstDifference(sent, channel, marks, hostapp::TheHost().GetSlot(back), found);
}

}  // namespace jobs
