// Every field of a voice's 192-byte parameter block (fz1_files/voice_file.h gives the layout),
// by name, with its meaning, the value it holds as the instrument shows it, and the limits a
// change of it keeps to.
//
// A field's value is what `fz1 voice show` prints and `fz1 voice set --NAME VALUE` takes:
//   steps           1 to 8 (the byte holds 0 to 7)
//   loop numbers    1 to 8, or "none" (sustain loop, byte 8) and "all" (end loop, byte 8)
//   keys            a key name (MIDI 60 is C4) or a number, 0 to 127
//   rate            36000, 18000 or 9000 (the rate code 0, 1, 2)
//   name            up to 12 printable characters
//   skip            "skip" or "trace" (the top bit of a loop end)
//   playback mode   the 16-bit value, in hex or decimal
//   addresses       range and loop points in frames from the voice's first sample; the wave's
//                   own start and end are shown as the block holds them and not set (they
//                   move with the samples)
//   the rest        the number the bytes hold; the meaning says what it stands for where
//                   that is known (a loop time in steps of 16 ms, a pitch offset in 1/256
//                   semitone)
// Where the instrument's file layout gives a field's range (loop crossfade 0-1023, loop times 1-1022 and the
// two marks 0 and 1024, steps, keys, rate codes) a change keeps to it; elsewhere the whole
// range of the field's bytes is taken, as nothing narrower is known.
//
// A change writes only the bytes of the field named: the marks (bytes 18 and 19, and the
// loop times 0 and 1024) are set as they are named.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "wave/wave.h"

namespace jobs {

struct VoiceField {
  enum class Kind {
    kNumber,      // unsigned, `bytes` wide
    kSigned,      // a signed 16-bit number
    kStep,        // an envelope step
    kSustainLoop, // byte 18
    kEndLoop,     // byte 19
    kLoopTime,    // 1..1022, or a mark
    kKey,
    kRate,
    kName,
    kHex,         // the playback mode
    kWaveAddress, // wave start or end: shown, never set
    kFrame,       // a range or loop address, in frames from the wave start (its low 24 bits)
    kLoopFine,    // the top byte of a loop start
    kSkip,        // the top bit of a loop end
  };
  std::string name;
  std::string meaning;
  std::uint32_t at = 0;     // its first byte in the block
  std::uint32_t bytes = 1;  // 1, 2 or 4; 12 for the name
  Kind kind = Kind::kNumber;
  std::int64_t least = 0, most = 255;  // the limits of its value (in steps and keys, as shown)
};

// The fields in the order of their bytes, but for each loop's start and end (with their
// flags), which stand together.
const std::vector<VoiceField>& VoiceFields();
// The field of a name, or nothing.
const VoiceField* FieldNamed(std::string_view name);

// The field's value as it is shown and set ("C4", "3", "none", "0x01D7").
std::string ValueOf(const VoiceField& field, const hostapp::VoiceParameterBlock& block);
// What the value stands for, where more is known than the value says ("1600 ms", "+0.50
// semitones", "rate 64, falling", "frame 4000 of 4000"); empty where nothing more is.
std::string DisplayOf(const VoiceField& field, const hostapp::VoiceParameterBlock& block);
// The field's limits in words: "1 to 8", "1 to 8 or none", "0 to 255".
std::string LimitsOf(const VoiceField& field);

// Sets the field to `text`, read as its value is shown, within its limits. Nothing, with the
// block changed; or why it cannot be set ("the rate is 36000, 18000 or 9000, not 44100"),
// with the block as it was.
std::optional<std::string> SetField(const VoiceField& field, hostapp::VoiceParameterBlock& block, std::string_view text);

// The fields of the block that differ from a new voice's of its length and that a WAV file
// does not keep (a WAV keeps the samples, the rate, the name, the unity note, the range, the
// loops and the marks; the key range is made again from the key splits by a build): the
// envelopes, the filter, the LFO, the follow depths, ... by name.
std::vector<std::string> FieldsBeyondAWave(const hostapp::VoiceParameterBlock& block);

}  // namespace jobs
