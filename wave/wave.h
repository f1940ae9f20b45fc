// A wave as the host program keeps it in a slot: its format, its bytes, and the side
// records beside it (name, sampler information, loops). The same value goes into a slot,
// comes out of one, and is what the WAV/AIFF files load and save.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/records.h"

namespace hostapp {

// The most sample data a wave holds (the FZ-1's memory is at most 2 MiB): a slot refuses
// more, and so does loading a file.
inline constexpr std::uint32_t kMaxWaveBytes = 64u << 20;

// One loop, as the RIFF 'smpl' loop record holds it: start and end are frame numbers and
// the end is the last frame of the loop. Type 0 forward, 1 alternating, 2 backward;
// host::loop::kTypeEmpty (255) marks an entry in no use.
struct Loop {
  std::uint32_t identifier = 0;
  std::uint32_t type = host::loop::kTypeForward;
  std::uint32_t start = 0;
  std::uint32_t end = 0;
  std::uint32_t fraction = 0;
  std::uint32_t playCount = 0;
  bool operator==(const Loop&) const = default;
};

// Entry i of a loop table when it holds no loop, as the driver writes one: start and end -1.
inline Loop UnusedLoop(std::uint32_t i) {
  return {host::loop::kFirstIdentifier + i, host::loop::kTypeEmpty, 0xFFFFFFFFu, 0xFFFFFFFFu, 0, 0};
}

// The fields of the sampler record after its 8-byte head (the 'smpl' chunk header).
struct Sampler {
  std::uint32_t manufacturer = 0;
  std::uint32_t product = 0;
  std::uint32_t samplePeriod = 0;  // nanoseconds
  std::uint32_t unityNote = 60;
  std::uint32_t pitchFraction = 0;
  std::uint32_t smpteFormat = 0;
  std::uint32_t smpteOffset = 0;
  std::uint32_t loopCount = 0;
  std::uint32_t samplerDataLength = 0;
  bool operator==(const Sampler&) const = default;
};

// Which loops carry the FZ-1's sustain and release marks, as FZ-1 loop numbers (the send
// dialog's loop box positions): k is the loop in entry k - 1 of the wave's loop table, 0
// none. The host's records have no place for them: the driver keeps the marks it found
// itself, and a file keeps them in its comment (wave/loop_marks.h).
struct LoopMarks {
  std::uint16_t sustain = 0;
  std::uint16_t release = 0;
  bool operator==(const LoopMarks&) const = default;
};

// An FZ-1 voice's 192-byte parameter block, as a voice file holds it (fz1_files/voice_file.h).
using VoiceParameterBlock = std::array<std::uint8_t, 192>;

// PCM as the driver expects it: 8-bit unsigned (128 the zero line) or 16-bit signed
// little-endian, frames of interleaved channels (left first).
struct Wave {
  int channels = 1;
  int bitsPerSample = 16;
  std::uint32_t samplesPerSec = 36000;
  std::vector<std::uint8_t> data;
  std::optional<std::string> name;     // absent: no name record
  std::optional<Sampler> sampler;      // absent: no sampler record
  // The loop table, entry i the FZ-1's loop i + 1, at most 8; none: no loop table. An entry
  // in no use (type 255) keeps the place of the loops after it.
  std::vector<Loop> loops;
  std::optional<LoopMarks> marks;      // absent: nothing is known of them
  // The parameter block of the FZ-1 voice file the wave was read from, so that writing the
  // wave as one again keeps the fields the host does not map (envelopes, filter, key range);
  // absent for a wave from anywhere else. The wave slots do not keep it.
  std::optional<VoiceParameterBlock> parameterBlock;

  int BytesPerFrame() const { return channels * (bitsPerSample / 8); }
  std::size_t Frames() const {
    return BytesPerFrame() > 0 ? data.size() / static_cast<std::size_t>(BytesPerFrame()) : 0;
  }
  bool operator==(const Wave&) const = default;
};

}  // namespace hostapp
