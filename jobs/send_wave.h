// The wave a send puts into the host's slot: a WAV or AIFF file checked and made into what
// an FZ-1 voice can take, before anything goes to the instrument.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "jobs/job_error.h"
#include "wave/sound_file.h"
#include "wave/wave.h"

namespace jobs {

// The most frames any FZ-1 holds: 2 MiB of expanded memory, 16-bit samples.
inline constexpr std::uint64_t kMaxFz1Frames = 1u << 20;
// The characters of a voice name that the driver takes from the host's name record.
inline constexpr std::size_t kFz1NameLength = 12;

// The FZ-1 name of a wave's name: every character the instrument cannot show (anything but
// printable ASCII) replaced by one it can (a Latin letter without its accent, else '?'),
// bytes that are no UTF-8 counted as one character each, then cut to kFz1NameLength.
std::string Fz1VoiceName(std::string_view name);

// Why a send refuses `wave`, which comes from `file`: no frames, a loop in use that starts
// or ends beyond the wave or starts after its end, more than kMaxFz1Frames frames (counted
// after resampling, when `resample` and the rate is no FZ-1 rate); "cannot send FILE: ...".
// Nothing when it may be sent.
std::optional<JobError> SendRefusal(const hostapp::Wave& wave, const std::string& file, bool resample);

// Reads `file` for a send, resampling it first when asked. Refused with a JobError: a file
// that cannot be read, samples that are no numbers, what SendRefusal refuses, a rate too far
// to resample. Told on
// `warnings` and sent: a data chunk shorter than its header claims, a rate that is no FZ-1
// rate (without resampling), a name that the FZ-1 shows otherwise. The wave always has a
// name: its own or, without one, the file's name without its extension, as the FZ-1
// shows it. A restore gives `voiceName`, the name that the voice had on the FZ-1 (which
// the instrument shows as it is): it is kept byte for byte when the file has no name or
// that one.
//
// Marks in the file's comment that name a loop the file lacks or holds in no use refuse a
// send (the person gave the file and can mend it). A restore gives `backedUpMarks`, the
// marks its table recorded: marks equal to them are the instrument's own (an FZ-1 voice may
// carry a mark on a loop in no use) and are kept; others are told on `warnings` and left out.
hostapp::Wave PrepareSendWave(const std::string& file, bool resample, std::ostream& warnings,
                              const std::optional<std::string>& voiceName = std::nullopt,
                              const std::optional<hostapp::LoopMarks>& backedUpMarks = std::nullopt);
// The same of a file already read (from standard input, say), which `file` names.
hostapp::Wave PrepareSendWave(hostapp::WaveFileContents contents, const std::string& file, bool resample,
                              std::ostream& warnings, const std::optional<std::string>& voiceName = std::nullopt,
                              const std::optional<hostapp::LoopMarks>& backedUpMarks = std::nullopt);

}  // namespace jobs
